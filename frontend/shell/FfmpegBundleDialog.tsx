// The FFmpeg input bundle dialog of the browser: whether the mixed sound goes
// in, the WAV of each sound when the project folder cannot give it, and the
// button that makes the ZIP. It steps in for the Export dialog and hands back
// to it when closed.
import { useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import { Dialog } from './dialogs';
import { bundleSoundPaths, cancelRunningExport, ffmpegBundleButton, type ExportSettings } from './exportRunners';
import { SoundExportFeedback, useSoundExportRun } from './SoundExportDialog';
import { WavChoosers } from './WavChoosers';
import './exportDialog.css';

export function FfmpegBundleDialog({ store, selected, save, settings, onClose }: { store: EditorStore; selected: boolean; save: boolean; settings: Readonly<ExportSettings>; onClose: () => void }) {
  const project = store.state.document.value;
  const saved = store.state.folder.value !== null;
  const paths = bundleSoundPaths(project);
  const [includeAudio, setIncludeAudio] = useState(false);
  const [picked, setPicked] = useState<ReadonlyMap<string, Blob>>(new Map());
  const { running, finishing, status, error, close, run } = useSoundExportRun(store, settings, onClose);
  const ready = !includeAudio || saved || paths.every((path) => picked.has(path));
  const verb = save ? 'Save' : 'Export';

  return (
    <Dialog kind="export-dialog ffmpeg-bundle-dialog" title={`${verb} FFmpeg input bundle`} refuseClose={running && !finishing} onClose={close}
      footer={<button type="button" disabled={running && !finishing} onClick={close}>Close</button>}>
      <p class="export-note">ZIP of PNG frames and a data-only FFmpeg job manifest. Extract to an empty folder and use your own FFmpeg installation. No video is encoded by this command.</p>
      <label>
        <input type="checkbox" checked={includeAudio} disabled={running || paths.length === 0} onChange={(event) => setIncludeAudio(event.currentTarget.checked)} />
        Include mixed 48 kHz PCM WAV
      </label>
      {includeAudio && <WavChoosers paths={paths} saved={saved} disabled={running} purpose="bundle" onPick={setPicked} />}
      <SoundExportFeedback error={error} status={status} finishing={finishing} />
      {running ? (
        !finishing && <button type="button" class="export-cancel" onClick={cancelRunningExport}>Cancel FFmpeg bundle</button>
      ) : (
        <button type="button" disabled={!ready} onClick={() => void run(ffmpegBundleButton(selected, save, includeAudio, picked))}>{`${verb} FFmpeg input ZIP`}</button>
      )}
    </Dialog>
  );
}

// The FFmpeg input bundle dialog of the browser: whether the mixed sound goes
// in, the WAV of each sound when the project folder cannot give it, and the
// button that makes the ZIP. It steps in for the Export dialog and hands back
// to it when closed.
import { useRef, useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import { selectedFrames } from '../timeline/timelineState';
import { Dialog } from './dialogs';
import { WavChoosers } from './WavChoosers';
import { bundleSoundPaths, cancelRunningExport, ffmpegBundleButton, runExportButton, type ExportSettings } from './exportRunners';
import './exportDialog.css';

export function FfmpegBundleDialog({ store, selected, save, settings, onClose }: { store: EditorStore; selected: boolean; save: boolean; settings: Readonly<ExportSettings>; onClose: () => void }) {
  const project = store.state.document.value;
  const saved = store.state.folder.value !== null;
  const paths = bundleSoundPaths(project);
  const [includeAudio, setIncludeAudio] = useState(false);
  const [picked, setPicked] = useState<ReadonlyMap<string, Blob>>(new Map());
  const [running, setRunning] = useState(false);
  const [finishing, setFinishing] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const open = useRef(true);
  /** Once the file is being finished, closing the dialog no longer stops the save. */
  const finishingRef = useRef(false);
  const ready = !includeAudio || saved || paths.every((path) => picked.has(path));
  const verb = save ? 'Save' : 'Export';

  const close = () => {
    if (running && !finishing) return;
    open.current = false;
    onClose();
  };

  const run = async () => {
    setError('');
    setStatus('');
    setRunning(true);
    try {
      const outcome = await runExportButton(ffmpegBundleButton(selected, save, includeAudio, picked), {
        store,
        settings,
        selected: selectedFrames(store),
        dialogOpen: () => open.current || finishingRef.current,
        status: (text) => {
          if (text.startsWith('Finishing')) {
            finishingRef.current = true;
            setFinishing(true);
          }
          setStatus(text);
        },
      });
      if (outcome?.ok) setStatus(outcome.summary);
      else if (outcome) {
        setStatus('');
        setError(outcome.message);
      }
    } finally {
      finishingRef.current = false;
      setRunning(false);
      setFinishing(false);
    }
  };

  return (
    <Dialog kind="export-dialog ffmpeg-bundle-dialog" title={`${verb} FFmpeg input bundle`} refuseClose={running && !finishing} onClose={close}
      footer={<button type="button" disabled={running && !finishing} onClick={close}>Close</button>}>
      <p class="export-note">ZIP of PNG frames and a data-only FFmpeg job manifest. Extract to an empty folder and use your own FFmpeg installation. No video is encoded by this command.</p>
      <label>
        <input type="checkbox" checked={includeAudio} disabled={running || paths.length === 0} onChange={(event) => setIncludeAudio(event.currentTarget.checked)} />
        Include mixed 48 kHz PCM WAV
      </label>
      {includeAudio && <WavChoosers paths={paths} saved={saved} disabled={running} purpose="bundle" onPick={setPicked} />}
      {error !== '' && (
        <div class="export-alert" role="alert">
          <span>{error}</span>
        </div>
      )}
      <p class="export-status" role="status">{finishing ? 'Finishing file. Saving continues if you close this dialog.' : status}</p>
      {running ? (
        !finishing && <button type="button" class="export-cancel" onClick={cancelRunningExport}>Cancel FFmpeg bundle</button>
      ) : (
        <button type="button" disabled={!ready} onClick={() => void run()}>{`${verb} FFmpeg input ZIP`}</button>
      )}
    </Dialog>
  );
}

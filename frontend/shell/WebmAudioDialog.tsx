// The WebM-with-sound dialog: what will be written, the WAV of each sound
// (loaded from the saved project, or chosen here), and the button that
// encodes the video and the sound into one file. It steps in for the Export
// dialog and hands back to it when closed.
import { useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import { selectedFrames } from '../timeline/timelineState';
import { Dialog } from './dialogs';
import { bundleSoundPaths, cancelRunningExport, type ExportSettings } from './exportRunners';
import { SoundExportFeedback, useSoundExportRun } from './SoundExportDialog';
import { WavFileInputs } from './WavChoosers';
import { webmAudioButton, webmAudioSummary } from './videoExportRunners';
import './exportDialog.css';

export function WebmAudioDialog({ store, selected, save, settings, onClose }: { store: EditorStore; selected: boolean; save: boolean; settings: Readonly<ExportSettings>; onClose: () => void }) {
  const project = store.state.document.value;
  const saved = store.state.folder.value !== null;
  const paths = bundleSoundPaths(project);
  const [picked, setPicked] = useState<ReadonlyMap<string, Blob>>(new Map());
  const { running, finishing, status, error, close, run } = useSoundExportRun(store, settings, onClose);
  const ready = saved || paths.every((path) => picked.has(path));
  const verb = save ? 'Save' : 'Export';
  const waiting = save ? 'Choose project WAV files, then save.' : 'Choose project WAV files, then export.';

  return (
    <Dialog kind="export-dialog webm-audio-dialog" title={`${verb} WebM with project audio`} refuseClose={running && !finishing} onClose={close}
      footer={<button type="button" disabled={running && !finishing} onClick={close}>Close</button>}>
      <p class="export-summary">{webmAudioSummary(settings, selected ? selectedFrames(store) : null)}</p>
      <p class="export-note">
        {saved ? 'Saved project WAVs will be loaded. Choose a file to override one for this output.' : 'Choose each referenced WAV for this output. Files stay separate from project artwork and are checked against saved audio metadata.'}
      </p>
      <fieldset>
        <WavFileInputs paths={paths} disabled={running} onPick={setPicked} />
      </fieldset>
      <SoundExportFeedback error={error} status={status === '' && !ready && !running ? waiting : status} finishing={finishing} />
      {running ? (
        !finishing && <button type="button" class="export-cancel" onClick={cancelRunningExport}>{save ? 'Cancel audio-video save' : 'Cancel audio-video encoding'}</button>
      ) : (
        <button type="button" disabled={!ready} onClick={() => void run(webmAudioButton(selected, save, picked))}>{`${verb} WebM with audio`}</button>
      )}
    </Dialog>
  );
}

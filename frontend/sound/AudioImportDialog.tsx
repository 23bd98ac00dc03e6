// The body of the "Import audio" dialog: one sound file, the import button,
// and while it runs a status and a cancel button. Unmounting the dialog
// aborts a running import.
import { useEffect, useRef, useState } from 'preact/hooks';
import { AUDIO_IMPORT_ACCEPT } from './audioImport';
import { SoundDialogFeedback } from './SoundDialogFeedback';

export function AudioImportDialog({ importFile, initialFile = null }: { importFile: (file: File, signal: AbortSignal) => Promise<void>; initialFile?: File | null }) {
  const [file, setFile] = useState<File | null>(initialFile);
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const controller = useRef<AbortController | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => () => controller.current?.abort(new DOMException('Audio import cancelled.', 'AbortError')), []);
  const run = async () => {
    if (!file || running) return;
    const abort = new AbortController();
    controller.current = abort;
    setError('');
    setRunning(true);
    setStatus('Preparing and saving audio…');
    try {
      await importFile(file, abort.signal);
      setStatus('Audio asset imported. Use Control › Edit audio clips... to place it on the timeline.');
      setFile(null);
      if (input.current) input.current.value = '';
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setStatus('Import did not update the project.');
    } finally {
      if (controller.current === abort) controller.current = null;
      setRunning(false);
    }
  };
  return (
    <form
      class="audio-import-form"
      onSubmit={(event) => {
        event.preventDefault();
        void run();
      }}
    >
      <p class="hint">Choose a mono or stereo WAV (16-bit PCM), MP3, or Ogg Opus file, up to 64 MiB. MP3 and Opus are converted to WAV in the project folder.</p>
      <label class="field">
        <span>Sound file</span>
        <input
          ref={input}
          type="file"
          class="audio-import-file"
          accept={AUDIO_IMPORT_ACCEPT}
          disabled={running}
          onChange={(event) => setFile(event.currentTarget.files?.[0] ?? null)}
        />
      </label>
      {file && <p class="audio-import-selected">{`Selected: ${file.name}`}</p>}
      <button type="submit" class="audio-import-button" disabled={!file || running}>
        Import audio asset
      </button>
      {running && (
        <button type="button" class="audio-import-cancel" onClick={() => controller.current?.abort(new DOMException('Audio import cancelled.', 'AbortError'))}>
          Cancel audio import
        </button>
      )}
      <SoundDialogFeedback error={error} status={status} />
    </form>
  );
}

// What the exports that carry the project's sound share (the FFmpeg input
// bundle, WebM with audio and the desktop FFmpeg encode): the run of the
// export's button with its status, its failure and its "finishing" stage,
// after which closing the dialog no longer stops the save.
import { useRef, useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import type { FrameRange } from '../export/frameRaster';
import { selectedFrames } from '../timeline/timelineState';
import { runExportButton, type ExportButton, type ExportSettings } from './exportRunners';

/**
 * The state of a sound export dialog's one run: running, finishing, its status and failure.
 * `selected` is the range the run exports when it is not the timeline's selection.
 */
export function useSoundExportRun(store: EditorStore, settings: Readonly<ExportSettings>, onClose: () => void, selected?: FrameRange) {
  const [running, setRunning] = useState(false);
  const [finishing, setFinishing] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const open = useRef(true);
  const finishingRef = useRef(false);

  const close = () => {
    if (running && !finishing) return;
    open.current = false;
    onClose();
  };

  const run = async (button: ExportButton) => {
    setError('');
    setStatus('');
    setRunning(true);
    try {
      const outcome = await runExportButton(button, {
        store,
        settings,
        selected: selected ?? selectedFrames(store),
        dialogOpen: () => open.current || finishingRef.current,
        status: (text) => {
          if (text.startsWith('Finishing')) {
            finishingRef.current = true;
            setFinishing(true);
          }
          setStatus(text);
        },
      });
      if (outcome.ok) setStatus(outcome.summary);
      else {
        setStatus('');
        setError(outcome.message);
      }
    } finally {
      finishingRef.current = false;
      setRunning(false);
      setFinishing(false);
    }
  };

  return { running, finishing, status, error, close, run };
}

/** The failure and status lines of a sound export dialog. */
export function SoundExportFeedback({ error, status, finishing }: { error: string; status: string; finishing: boolean }) {
  return (
    <>
      {error !== '' && (
        <div class="export-alert" role="alert">
          <span>{error}</span>
        </div>
      )}
      <p class="export-status" role="status">{finishing ? 'Finishing file. Saving continues if you close this dialog.' : status}</p>
    </>
  );
}

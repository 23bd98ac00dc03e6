// The body of "Preview live timeline": a frame field, the remembered-children
// box, and one rendered still of the sampled frame. Every change clears the
// shown pose and aborts a running render; only the latest render may show
// its result.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Project } from '../document/records';
import { errorText } from '../document/editPipeline';
import { renderLivePose } from './livePreview';

export interface LivePreviewDialogProps {
  snapshot: Project;
  at: number;
  validate(): void;
}

interface ShownPose {
  url: string;
  frame: number;
}

export function LivePreviewDialog({ snapshot, at, validate }: LivePreviewDialogProps) {
  const [frameText, setFrameText] = useState(String(at + 1));
  const [children, setChildren] = useState(false);
  const [rendering, setRendering] = useState(false);
  const [pose, setPose] = useState<ShownPose | null>(null);
  const [status, setStatus] = useState('Choose a frame and render the live recipes.');
  const changes = useRef(0);
  const running = useRef<AbortController | null>(null);
  const shown = useRef<ShownPose | null>(null);
  const open = useRef(true);
  const choices = useRef({ frameText, children });
  choices.current = { frameText, children };
  const renderButton = useRef<HTMLButtonElement>(null);
  const clearButton = useRef<HTMLButtonElement>(null);

  /** Drops the running render and the shown pose. */
  const clear = () => {
    changes.current += 1;
    running.current?.abort(new Error('Live preview choices changed. Render again.'));
    running.current = null;
    if (shown.current) URL.revokeObjectURL(shown.current.url);
    shown.current = null;
    if (document.activeElement === clearButton.current) renderButton.current?.focus();
    setRendering(false);
    setPose(null);
  };

  useEffect(
    () => () => {
      open.current = false;
      changes.current += 1;
      running.current?.abort(new Error('Live preview closed.'));
      if (shown.current) URL.revokeObjectURL(shown.current.url);
    },
    [],
  );

  const changed = () => {
    clear();
    setStatus('Ready to render. Artwork and history are unchanged.');
  };

  const render = async () => {
    clear();
    const controller = new AbortController();
    running.current = controller;
    const count = changes.current;
    const chosen = { ...choices.current };
    const frame = Number(chosen.frameText);
    setRendering(true);
    setStatus('Preparing live preview…');
    const check = () => {
      controller.signal.throwIfAborted();
      validate();
      if (!open.current || running.current !== controller || changes.current !== count || choices.current.frameText !== chosen.frameText || choices.current.children !== chosen.children) {
        throw new Error('Live preview choices changed. Render again.');
      }
    };
    try {
      const image = await renderLivePose({ snapshot, frame: frame - 1, rememberedChildren: chosen.children, signal: controller.signal, check });
      check();
      const url = URL.createObjectURL(image);
      shown.current = { url, frame: frame - 1 };
      setPose(shown.current);
      setStatus(`Live pose at frame ${frame}. Artwork and history are unchanged.`);
    } catch (error) {
      if (open.current && running.current === controller) {
        clear();
        setStatus(errorText(error));
      }
    } finally {
      if (open.current && running.current === controller) {
        running.current = null;
        setRendering(false);
      }
    }
  };

  return (
    <div class="live-command live-preview">
      <p>
        Samples saved live recipes from their current endpoint keys. This preview is read-only; ordinary stage editing and saved keys stay unchanged. Scripts do not run and buttons
        use Up artwork.
      </p>
      <label class="field">
        <span>Preview frame</span>
        <input
          type="number"
          aria-label="Live preview frame"
          class="live-preview-frame"
          min={1}
          max={snapshot.duration}
          step={1}
          value={frameText}
          onInput={(event) => {
            setFrameText(event.currentTarget.value);
            choices.current = { ...choices.current, frameText: event.currentTarget.value };
            changed();
          }}
        />
      </label>
      <label class="check">
        <input
          type="checkbox"
          checked={children}
          onChange={(event) => {
            setChildren(event.currentTarget.checked);
            choices.current = { ...choices.current, children: event.currentTarget.checked };
            changed();
          }}
        />
        Evaluate remembered child timelines
      </label>
      <p class="hint">Unchecked uses their stored artwork. Other root tracks keep their stored poses in either mode.</p>
      <div class="live-buttons">
        <button type="button" ref={renderButton} onClick={() => void render()}>
          Render live pose
        </button>
        <button
          type="button"
          ref={clearButton}
          disabled={!rendering && pose === null}
          onClick={() => {
            clear();
            setStatus('Live preview cleared.');
          }}
        >
          Clear live preview
        </button>
      </div>
      <p class="live-status" role="status">
        {status}
      </p>
      {pose && (
        <figure class="live-preview-pose">
          <figcaption>{`Live frame ${pose.frame + 1} · unapplied`}</figcaption>
          <img src={pose.url} alt="Live motion pose" draggable={false} />
        </figure>
      )}
    </div>
  );
}

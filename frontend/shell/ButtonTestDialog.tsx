// "Test button states": the draft tried as a button before it is placed.
// The pointer and Space or Enter drive the Up, Over and Down display frames,
// the Hit frame decides where it reacts, nested movie clips keep playing on
// their own clocks, and activations are counted. Optionally the remembered
// animation, nested children included, is evaluated first and shown instead.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Asset, SymbolDefinition } from '../document/records';
import { libraryWithSymbol } from '../document/symbols';
import { buttonStatePreviewProjects, createButtonStateMovieClock } from '../motion/movieClock';
import { drawPlayedFrame } from '../stage/frameArtwork';
import { drawShape } from '../stage/renderShape';
import { createRememberedButtonTest, type RememberedButtonTest } from '../symbols/rememberedSymbolCapture';
import { BUTTON_CANVAS, ButtonTestState, buttonCanvasPoint, buttonCanvasScale, buttonTestInstruction, checkButtonStateMapping, insideHitArea } from '../symbols/symbolButtonTest';
import { symbolPreviewProject } from '../symbols/symbolTimelinePreview';
import { Dialog } from './dialogs';

export const BUTTON_SOURCE_CHANGED = 'Button test source changed. Close and reopen the test.';

export interface ButtonTestDialogProps {
  definition: SymbolDefinition;
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  fps: number;
  /** Called before every remembered step; throws when the opener's source changed. */
  sourceCheck: () => void;
  onClose: () => void;
}

type Remembered = { kind: 'pending'; abort: AbortController } | { kind: 'ready'; test: RememberedButtonTest } | { kind: 'failed' };

export function ButtonTestDialog(props: ButtonTestDialogProps) {
  const { definition, symbols, assets, fps } = props;
  const latest = useRef(props);
  latest.current = props;
  const library = useMemo(() => libraryWithSymbol(symbols, definition), [definition, symbols]);
  const plain = useMemo(() => {
    try {
      const mapping = checkButtonStateMapping(definition);
      const clock = createButtonStateMovieClock(definition, library, fps, buttonStatePreviewProjects(definition, library, fps));
      return { mapping, clock, error: '' };
    } catch (error) {
      return { mapping: undefined, clock: undefined, error: (error as Error).message };
    }
  }, [definition, library, fps]);
  const [remembered, setRemembered] = useState<Remembered | null>(null);
  const rememberedRef = useRef<Remembered | null>(null);
  rememberedRef.current = remembered;
  const [alert, setAlert] = useState(plain.error);
  const [note, setNote] = useState('');
  const [input] = useState(
    () =>
      new ButtonTestState((point) => {
        const current = rememberedRef.current;
        if (current?.kind === 'ready') return current.test.contains(point);
        return plain.mapping !== undefined && insideHitArea(definition, plain.mapping, point);
      }),
  );
  const [status, setStatus] = useState(input.status);
  const canvas = useRef<HTMLCanvasElement>(null);
  const painted = useRef('');
  const captured = useRef(false);

  const fail = (error: unknown) => {
    const current = rememberedRef.current;
    if (current?.kind === 'ready') current.test.dispose();
    if (current?.kind === 'pending') current.abort.abort();
    const next: Remembered = { kind: 'failed' };
    rememberedRef.current = next;
    setRemembered(next);
    setNote('');
    setAlert(error instanceof Error ? error.message : String(error));
  };

  const drop = () => {
    const current = rememberedRef.current;
    if (current?.kind === 'pending') current.abort.abort();
    if (current?.kind === 'ready') current.test.dispose();
    rememberedRef.current = null;
    setRemembered(null);
  };

  const source = useRef({ definition, symbols, assets, fps });
  const startRemembered = () => {
    drop();
    const abort = new AbortController();
    const pending: Remembered = { kind: 'pending', abort };
    rememberedRef.current = pending;
    setRemembered(pending);
    setAlert('');
    setNote('Preparing remembered button states.');
    input.reset();
    source.current = { definition, symbols, assets, fps };
    const validate = () => {
      latest.current.sourceCheck();
      const now = latest.current;
      const start = source.current;
      if (now.definition !== start.definition || now.symbols !== start.symbols || now.assets !== start.assets || now.fps !== start.fps) throw new Error(BUTTON_SOURCE_CHANGED);
    };
    createRememberedButtonTest(() => ({ definition, symbols }), fps, { signal: abort.signal, validate }).then(
      (test) => {
        if (rememberedRef.current !== pending) {
          test.dispose();
          return;
        }
        const ready: Remembered = { kind: 'ready', test };
        rememberedRef.current = ready;
        setRemembered(ready);
        setNote('Remembered button states ready.');
        painted.current = '';
      },
      (error: unknown) => {
        if (rememberedRef.current !== pending) return;
        fail(error);
      },
    );
  };

  // A change of the definition, library, assets or frame rate fails an active preparation.
  useEffect(() => {
    const current = rememberedRef.current;
    if (!current || current.kind === 'failed') return;
    const start = source.current;
    if (definition !== start.definition || symbols !== start.symbols || assets !== start.assets || fps !== start.fps) fail(new Error(BUTTON_SOURCE_CHANGED));
  }, [definition, symbols, assets, fps]);

  useEffect(() => {
    let frame = requestAnimationFrame(function paint() {
      frame = requestAnimationFrame(paint);
      const element = canvas.current;
      const context = element?.getContext('2d');
      if (!element || !context) return;
      const current = rememberedRef.current;
      const blank = current?.kind === 'pending' || current?.kind === 'failed' || plain.mapping === undefined;
      const seconds = performance.now() / 1000;
      try {
        let key = 'blank';
        let draw: () => void = () => undefined;
        if (!blank && current?.kind === 'ready') {
          const sample = current.test.sample(input.state, seconds);
          key = JSON.stringify(['remembered', sample.frame, sample.frames]);
          draw = () => {
            for (const shape of sample.shapes) drawShape(context, shape, assets);
          };
        } else if (!blank) {
          const displayFrame = plain.mapping![input.state];
          const frames = plain.clock!.sample(displayFrame, seconds);
          key = JSON.stringify(['plain', displayFrame, frames]);
          draw = () => {
            const project = symbolPreviewProject(definition, library, assets, fps, displayFrame);
            drawPlayedFrame(context, project, 0, frames, undefined, (target, shape) => drawShape(target, shape, assets));
          };
        }
        if (key === painted.current) return;
        painted.current = key;
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.fillStyle = '#ffffff';
        context.fillRect(0, 0, element.width, element.height);
        const s = buttonCanvasScale(definition);
        context.setTransform(s, 0, 0, s, 20, 20);
        draw();
        context.setTransform(1, 0, 0, 1, 0, 0);
      } catch (error) {
        if (current?.kind === 'ready') fail(error);
        else {
          painted.current = '';
          setAlert((error as Error).message);
        }
      }
    });
    return () => cancelAnimationFrame(frame);
  }, [definition, library, plain]);

  useEffect(() => () => drop(), []);
  useEffect(() => {
    const reset = () => {
      input.reset();
      setStatus(input.status);
    };
    window.addEventListener('blur', reset);
    return () => window.removeEventListener('blur', reset);
  }, []);

  const reacts = () => {
    const current = rememberedRef.current;
    return plain.mapping !== undefined && current?.kind !== 'pending' && current?.kind !== 'failed';
  };
  const point = (event: PointerEvent) => buttonCanvasPoint(definition, canvas.current!.getBoundingClientRect(), event.clientX, event.clientY);
  const guarded = (run: () => void) => {
    if (!reacts()) return;
    try {
      run();
    } catch (error) {
      fail(error);
    }
    setStatus(input.status);
  };

  const mapping = plain.mapping;
  const preparing = remembered?.kind === 'pending';
  return (
    <Dialog
      kind="button-test"
      title={`Button state test: ${definition.name}`}
      closeLabel="Close button state test"
      focus="canvas"
      onClose={props.onClose}
      footer={
        <button type="button" onClick={props.onClose}>
          Close button test
        </button>
      }
    >
      {mapping && <p class="note">{buttonTestInstruction(mapping)}</p>}
      <canvas
        ref={canvas}
        class="button-test-canvas"
        width={BUTTON_CANVAS.width}
        height={BUTTON_CANVAS.height}
        tabIndex={0}
        aria-label="Button test preview"
        onPointerDown={(event) =>
          guarded(() => {
            if (input.pointerDown(point(event as unknown as PointerEvent), event.button === 0)) {
              captured.current = true;
              canvas.current!.setPointerCapture?.(event.pointerId);
            }
          })
        }
        onPointerMove={(event) => guarded(() => input.pointerMove(point(event as unknown as PointerEvent)))}
        onPointerUp={(event) => {
          captured.current = false;
          guarded(() => input.pointerUp(point(event as unknown as PointerEvent)));
        }}
        onPointerLeave={() => guarded(() => input.pointerLeave())}
        onPointerCancel={() => guarded(() => input.pointerLeave())}
        onLostPointerCapture={() => {
          // The capture ends by itself after a release; only a capture lost during a press resets.
          if (!captured.current) return;
          captured.current = false;
          guarded(() => input.reset());
        }}
        onKeyDown={(event) => {
          if (event.key !== ' ' && event.key !== 'Enter') return;
          event.preventDefault();
          guarded(() => input.keyDown(event.key, event.repeat));
        }}
        onKeyUp={(event) => {
          if (event.key !== ' ' && event.key !== 'Enter') return;
          event.preventDefault();
          guarded(() => input.keyUp(event.key));
        }}
      />
      <p role="status" class="button-test-status">
        {status}
      </p>
      <div class="symbol-tools-row">
        <label class="check">
          <input
            type="checkbox"
            checked={remembered !== null}
            onChange={(event) => {
              if ((event.currentTarget as HTMLInputElement).checked) startRemembered();
              else {
                drop();
                setNote('');
                setAlert(plain.error);
                painted.current = '';
              }
            }}
          />
          <span>Evaluate remembered button artwork and nested children</span>
        </label>
        {preparing && (
          <button
            type="button"
            onClick={() => {
              drop();
              const failed: Remembered = { kind: 'failed' };
              rememberedRef.current = failed;
              setRemembered(failed);
              setNote('Remembered preparation cancelled.');
            }}
          >
            Cancel remembered button preparation
          </button>
        )}
        {remembered !== null && !preparing && (
          <button type="button" onClick={startRemembered}>
            Restart remembered button test
          </button>
        )}
      </div>
      {note !== '' && <p class="note">{note}</p>}
      {alert !== '' && (
        <p class="feedback error" role="alert">
          {alert}
        </p>
      )}
    </Dialog>
  );
}

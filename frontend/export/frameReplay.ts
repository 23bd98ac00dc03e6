// Frame replay: exact frames of the finished animation, drawn by the exported
// player itself. The page is built in the player's sequence capture mode and
// loaded into a hidden frame; the player is stepped forward one frame per
// "capture-next" request, and the canvas pixels are read. Seeking forward keeps the player's state (movie
// clocks included); seeking backwards reloads it from frame 0.
import type { Project } from '../document/records';
import { compileAnimation, playerPageText } from './htmlPage';
import { hiddenFrame, pause } from './hiddenFrame';
import { CAPTURE_NEXT, runPlayer } from './playerRuntime';

export const REPLAY_TITLE = 'Detached frame replay';
export const REPLAY_DEFAULT_DEADLINE_MS = 10_000;
export const REPLAY_MAX_DEADLINE_MS = 60_000;
export const REPLAY_RASTER_BUDGET = 134_217_728;
export const REPLAY_STEP_LIMIT = 10_001;
const POLL_MS = 20;
const YIELD_EVERY = 32;

export const REPLAY_DISPOSED = 'Frame replay disposed.';
export const REPLAY_TIMED_OUT = 'Frame replay timed out.';

/** The capture canvas of a loaded player page, as the replay drives it. */
export interface CaptureCanvas {
  /** "waiting", "ready" or "error" once the player runs. */
  state(): string | undefined;
  /** The frame the player drew last. */
  frame(): number | undefined;
  /** Asks the player to draw its next frame. */
  next(): void;
  pixels(): ImageData;
}

/** A player page being loaded in a hidden frame. */
export interface CapturePage {
  /** The capture canvas, or null while the page is loading. */
  canvas(): CaptureCanvas | null;
  /** True once the page finished loading without a capture canvas. */
  failed(): boolean;
  dispose(): void;
}

function captureCanvas(element: HTMLCanvasElement): CaptureCanvas {
  return {
    state: () => element.dataset.captureState,
    frame: () => (element.dataset.captureFrame === undefined ? undefined : Number(element.dataset.captureFrame)),
    next: () => void element.dispatchEvent(new Event(CAPTURE_NEXT)),
    pixels() {
      const context = element.getContext('2d');
      if (!context) throw new Error('No drawing context.');
      return context.getImageData(0, 0, element.width, element.height);
    },
  };
}

/**
 * Where player pages are loaded; tests put a fake player in. The hidden frame
 * holds the exported page's canvas, and the player runs on it from here: the
 * editor's security policy refuses inline scripts in the pages it generates.
 */
export const frameReplayPlatform = {
  async open(project: Project): Promise<CapturePage> {
    const animation = compileAnimation(project, { capture: 'sequence', scale: 1 });
    const frame = hiddenFrame(REPLAY_TITLE);
    let loaded = false;
    let element: HTMLCanvasElement | null = null;
    frame.addEventListener(
      'load',
      () => {
        loaded = true;
        const view = frame.contentWindow as (Window & typeof globalThis) | null;
        element = frame.contentDocument?.querySelector<HTMLCanvasElement>('canvas[data-capture]') ?? null;
        if (view && element) void runPlayer(animation, element, view);
        else element = null;
      },
      { once: true },
    );
    frame.srcdoc = playerPageText(animation);
    document.body.append(frame);
    return {
      canvas: () => (element ? captureCanvas(element) : null),
      failed: () => loaded && element === null,
      dispose: () => frame.remove(),
    };
  },
};

export interface FrameReplayOptions {
  signal?: AbortSignal;
  /** Milliseconds one seek may take, loading included. */
  timeoutMs?: number;
  /** The caller's check of its source; throws its refusal. */
  validate?: () => void;
}

export interface FrameReplay {
  /** The pixels of a frame of the timeline. */
  seek(frame: number): Promise<ImageData>;
  dispose(): void;
}

const now = () => performance.now();

/** A replay of the project's frames; nothing is loaded until the first seek. */
export function createFrameReplay(project: Project, options: FrameReplayOptions = {}): FrameReplay {
  const timeoutMs = options.timeoutMs ?? REPLAY_DEFAULT_DEADLINE_MS;
  if (!(Number.isFinite(timeoutMs) && timeoutMs > 0 && timeoutMs <= REPLAY_MAX_DEADLINE_MS)) throw new Error('Invalid frame replay deadline.');
  if (project.width * project.height * 4 > REPLAY_RASTER_BUDGET) throw new Error('Frame replay exceeds the 128 MiB raster budget.');
  const { signal, validate } = options;
  let page: CapturePage | undefined;
  let canvas: CaptureCanvas | undefined;
  let shown = -1;
  let pending = false;
  let disposed = false;

  const dispose = () => {
    disposed = true;
    page?.dispose();
    page = undefined;
    canvas = undefined;
  };

  /** Throws when the replay went, the caller cancelled or its source changed, or the seek ran past its deadline. */
  const check = (deadline: number) => {
    if (disposed) throw new Error(REPLAY_DISPOSED);
    if (signal?.aborted) throw signal.reason;
    validate?.();
    if (now() >= deadline) throw new Error(REPLAY_TIMED_OUT);
  };

  const load = async (deadline: number): Promise<CaptureCanvas> => {
    page?.dispose();
    page = undefined;
    canvas = undefined;
    shown = -1;
    const opened = await frameReplayPlatform.open(project);
    if (disposed) {
      opened.dispose();
      throw new Error(REPLAY_DISPOSED);
    }
    page = opened;
    for (;;) {
      check(deadline);
      if (opened.failed()) throw new Error('Frame replay could not load.');
      const found = opened.canvas();
      const state = found?.state();
      if (found && state === 'waiting') return found;
      if (state === 'error') throw new Error('Frame replay bitmap/font rendering failed.');
      await pause(Math.min(POLL_MS, Math.max(0, deadline - now())), signal);
    }
  };

  return {
    async seek(frame) {
      if (disposed) throw new Error(REPLAY_DISPOSED);
      if (!Number.isSafeInteger(frame) || frame < 0 || frame >= project.duration) throw new Error('Invalid replay frame.');
      if (pending) throw new Error('Frame replay already has a pending seek.');
      const reload = canvas === undefined || frame < shown;
      const steps = reload ? frame + 1 : frame - shown;
      if (steps > REPLAY_STEP_LIMIT) throw new Error('Frame replay seek exceeds 10001 frame steps.');
      pending = true;
      const deadline = now() + timeoutMs;
      try {
        check(deadline);
        const target = reload ? await load(deadline) : canvas!;
        canvas = target;
        for (let step = 1; step <= steps; step += 1) {
          target.next();
          if (target.state() !== 'ready' || target.frame() !== shown + 1) throw new Error('Frame replay failed.');
          shown += 1;
          if (step % YIELD_EVERY === 0) {
            await pause(0);
            check(deadline);
          }
        }
        check(deadline);
        try {
          return target.pixels();
        } catch {
          throw new Error('Frame replay canvas unavailable.');
        }
      } catch (failure) {
        dispose();
        throw failure;
      } finally {
        pending = false;
      }
    },
    dispose,
  };
}

// Frames of the finished animation away from the editor's stage, drawn by the
// frame replay: a presentation that shows each sought frame and then seeks the
// latest frame asked for (one seek in flight, requests in between skipped),
// and the playing of a frame range at the document's frame rate.
import type { Project } from '../document/records';
import { createFrameReplay } from './frameReplay';

export interface FramePresentation {
  /** Asks for a frame; the latest request wins. */
  request(frame: number): void;
  dispose(): void;
}

/** Presents frames one seek at a time; a seek failure disposes the presentation and reports once. */
export function createFramePresentation(
  project: Project,
  onFrame: (frame: number, image: ImageData) => void,
  onError: (error: unknown) => void,
): FramePresentation {
  const replay = createFrameReplay(project);
  let pending: number | undefined;
  let shown: number | undefined;
  let running = false;
  let disposed = false;

  const dispose = () => {
    if (disposed) return;
    disposed = true;
    pending = undefined;
    replay.dispose();
  };

  const pump = async () => {
    running = true;
    try {
      while (!disposed && pending !== undefined) {
        const frame = pending;
        pending = undefined;
        const image = await replay.seek(frame);
        if (disposed) return;
        // The sought frame is shown even when newer requests came meanwhile:
        // dropping it would show nothing while requests keep coming faster
        // than the seeks. The newest of those is sought next.
        shown = frame;
        if (pending === frame) pending = undefined;
        onFrame(frame, image);
      }
    } catch (error) {
      if (disposed) return;
      dispose();
      onError(error);
    } finally {
      running = false;
    }
  };

  return {
    request(frame) {
      if (disposed) throw new Error('Frame presentation is disposed.');
      if (!Number.isSafeInteger(frame) || frame < 0 || frame >= project.duration) throw new Error('Invalid presentation frame.');
      if (frame === pending || (!running && frame === shown)) return;
      pending = frame;
      if (!running) void pump();
    },
    dispose,
  };
}

export interface FrameRangeOptions {
  signal?: AbortSignal;
  validate?: () => void;
  present: (image: ImageData, frame: number) => void;
}

export const PLAYBACK_RANGE_REFUSED = 'Choose a valid playback range and frame rate.';

/** Waits `ms`; rejects with the signal's reason as soon as it aborts. */
function wait(ms: number, signal?: AbortSignal): Promise<void> {
  if (signal?.aborted) return Promise.reject(signal.reason);
  return new Promise((resolve, reject) => {
    const aborted = () => {
      clearTimeout(timer);
      reject(signal!.reason);
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', aborted);
      resolve();
    }, ms);
    signal?.addEventListener('abort', aborted, { once: true });
  });
}

/** Plays frames first to last at the document's frame rate; answers how many were presented. */
export async function playFrameRange(project: Project, first: number, last: number, options: FrameRangeOptions): Promise<number> {
  const { signal, validate, present } = options;
  const check = () => {
    if (signal?.aborted) throw signal.reason;
    validate?.();
    if (signal?.aborted) throw signal.reason;
  };
  check();
  const range = Number.isSafeInteger(first) && Number.isSafeInteger(last) && first >= 0 && first <= last && last < project.duration;
  if (!range || !(Number.isFinite(project.fps) && project.fps > 0 && project.fps <= 240)) throw new Error(PLAYBACK_RANGE_REFUSED);
  check();
  const replay = createFrameReplay(project, { signal, validate });
  try {
    let count = 0;
    for (let frame = first; frame <= last; frame += 1) {
      const started = performance.now();
      const image = await replay.seek(frame);
      check();
      present(image, frame);
      count += 1;
      check();
      if (frame < last) {
        await wait(Math.max(0, 1000 / project.fps - (performance.now() - started)), signal);
        check();
      }
    }
    return count;
  } finally {
    replay.dispose();
  }
}

// Range capture: the remembered motion of chosen tracks over a range of
// frames, generated now from the recipes, for the remembered range preview.
// A revision sampler follows a source reader and rebuilds its sampler when the
// document or revision changes; the capture cache computes a range once per
// preview and drops it when invalidated.
import { cloneJson } from '../base/plainData';
import type { Project, Shape } from '../document/records';
import { createRememberedSampler, type RememberedSampler } from '../motion/rememberedMotion';
import { captureRememberedAnimation, checkStep, invalidatableReader, revisionSnapshot, yieldToEventLoop, type CaptureOptions } from '../motion/rememberedCapture';

export interface RevisionMotionSampler {
  /** One shape list per track at the frame. */
  sample(frame: number): Shape[][];
  invalidate(): void;
  dispose(): void;
}

const YIELD_EVERY = 16;

export function createRevisionMotionSampler(
  reader: () => { project: Project; revision: number },
  trackIds: readonly string[],
  start: number,
  end: number,
): RevisionMotionSampler {
  let built: { project: Project; revision: number; sampler: RememberedSampler } | undefined;
  let disposed = false;
  let sampling = false;
  const watched = invalidatableReader(reader, 'Motion source was invalidated while being read.');

  const drop = () => {
    built?.sampler.dispose();
    built = undefined;
  };

  const read = (): { project: Project; revision: number; stamp: string } =>
    revisionSnapshot(watched.read(), 'Motion source requires a project and a nonnegative safe integer revision.');

  const same = (a: { project: Project; revision: number; stamp: string }, b: { project: Project; revision: number; stamp: string }) =>
    a.project === b.project && a.revision === b.revision && a.stamp === b.stamp;

  return {
    sample(frame: number): Shape[][] {
      if (sampling) {
        drop();
        throw new Error('Motion sampling cannot reenter its source reader.');
      }
      if (disposed) throw new Error('Revision motion sampler is disposed.');
      sampling = true;
      try {
        const before = read();
        if (!built || built.project !== before.project || built.revision !== before.revision) {
          drop();
          const sampler = createRememberedSampler(before.project, trackIds, start, end);
          built = { project: before.project, revision: before.revision, sampler };
          if (!same(read(), before)) throw new Error('Motion source changed during preparation.');
        }
        const shapes = built.sampler.sample(frame);
        if (!same(read(), before)) throw new Error('Motion source changed during sampling.');
        return shapes;
      } catch (error) {
        drop();
        throw error;
      } finally {
        sampling = false;
      }
    },
    invalidate(): void {
      watched.invalidate();
      drop();
    },
    dispose(): void {
      disposed = true;
      drop();
    },
  };
}

/** A copy of the document with the tracks' keys from start to end written from their remembered recipes. */
export async function captureRememberedRange(
  project: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  options: CaptureOptions = {},
): Promise<Project> {
  checkStep(options);
  const copy = cloneJson(project);
  const sampler = createRevisionMotionSampler(() => ({ project, revision: 0 }), trackIds, start, end);
  const ids = [...new Set(trackIds)];
  try {
    const total = end - start + 1;
    for (let frame = start; frame <= end; frame += 1) {
      checkStep(options);
      const shapes = sampler.sample(frame);
      ids.forEach((id, index) => {
        const key = copy.layers.find((layer) => layer.id === id)?.keys.find((candidate) => candidate.frame === frame);
        if (!key) throw new Error('Captured motion key is missing.');
        key.shapes = shapes[index];
      });
      const done = frame - start + 1;
      options.progress?.(done, total);
      if (done % YIELD_EVERY === 0) await yieldToEventLoop();
    }
  } finally {
    sampler.dispose();
  }
  checkStep(options);
  return copy;
}

export interface MotionCaptureCache {
  get(signal?: AbortSignal, progress?: (done: number, total: number) => void): Promise<Project>;
  invalidate(): void;
  dispose(): void;
}

/** Computes the range (or the whole remembered animation) once and keeps it for later calls. */
export function createMotionCaptureCache(
  project: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  validate: () => void,
  mode: 'range' | 'timeline',
): MotionCaptureCache {
  let result: Project | undefined;
  let running: AbortController | undefined;
  let disposed = false;
  return {
    async get(signal, progress) {
      if (disposed) throw new Error('Motion capture cache is disposed.');
      if (running) throw new Error('Motion capture preparation is already running.');
      if (result) return result;
      const controller = new AbortController();
      running = controller;
      const follow = () => controller.abort(signal?.reason);
      if (signal?.aborted) follow();
      signal?.addEventListener('abort', follow);
      try {
        const options = { signal: controller.signal, validate, progress };
        const captured = mode === 'range' ? await captureRememberedRange(project, trackIds, start, end, options) : await captureRememberedAnimation(project, options);
        controller.signal.throwIfAborted();
        result = captured;
        return captured;
      } finally {
        signal?.removeEventListener('abort', follow);
        if (running === controller) running = undefined;
      }
    },
    invalidate() {
      result = undefined;
      running?.abort(new Error('Motion capture was invalidated.'));
      running = undefined;
    },
    dispose() {
      disposed = true;
      result = undefined;
      running?.abort(new Error('Motion capture cache is disposed.'));
      running = undefined;
    },
  };
}

// A presentation stepped through exact ticks (one frame per tick, time =
// tick ÷ fps) instead of the wall clock, so that layer-mask previews are
// reproducible frame by frame.
import { cloneJson, contentStamp, freezeSnapshot, isThenable } from '../base/plainData';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createProjectMovieClock } from '../motion/movieClock';
import { createPresentationSampler, type ResolvedPresentation } from './resolvedPresentation';
import { applyStageOpacityBindings } from '../motion/stageOpacity';

export interface MaskPhase {
  readonly tick: number;
  readonly frame: number;
  readonly seconds: number;
  readonly position: number;
  readonly presentation: ResolvedPresentation;
}

export interface MaskPresentationSession {
  current(): MaskPhase;
  step(): MaskPhase;
  restart(): MaskPhase;
  dispose(): void;
}

export function createMaskPresentationSession(project: Project, startFrame: number, options: { validate?: () => unknown } = {}): MaskPresentationSession {
  validateProject(project);
  const stamp = contentStamp(project);
  if (!Number.isSafeInteger(startFrame) || startFrame < 0 || startFrame >= project.duration) throw new Error('Choose an exact starting mask frame.');
  const validate = options.validate;
  if (validate !== undefined && typeof validate !== 'function') throw new Error('Invalid mask session validation.');

  const snapshot = freezeSnapshot(cloneJson(project));
  const opacity = applyStageOpacityBindings(snapshot);
  let sampler = createPresentationSampler(snapshot, true);
  const clock = createProjectMovieClock();
  let tick = 0;
  let phase: MaskPhase | undefined;
  let failed = false;
  let closed = false;
  let running = false;
  let reentered = false;

  const phaseAt = (x: number): MaskPhase => {
    const position = startFrame + x;
    if (!Number.isSafeInteger(x) || !Number.isSafeInteger(position)) throw new Error('Mask presentation time exceeds the exact tick range.');
    const seconds = x / snapshot.fps;
    const frame = position % snapshot.duration;
    const frames = clock.sample(snapshot, frame, seconds, position);
    const framed = opacity(frame);
    const { snapshot: view } = sampler.sample(frame, position, seconds, frames, clock.origins(), framed === snapshot ? undefined : framed);
    return Object.freeze({ tick: x, frame, seconds, position, presentation: view.presentation(undefined, view.stateClocks) });
  };

  const enter = <T>(restarting: boolean, work: () => T): T => {
    if (running) {
      reentered = true;
      throw new Error('Mask session cannot reenter.');
    }
    if (closed) throw new Error('Mask presentation session closed.');
    running = true;
    try {
      if (validate && isThenable(validate())) throw new Error('Mask session validation must be synchronous.');
      if (contentStamp(project) !== stamp) throw new Error('Mask presentation source changed. Reopen the preview.');
      if (failed && !restarting) throw new Error('Restart the mask session after a failed clock phase.');
      const result = work();
      if (reentered) throw new Error('Mask session reentered. Restart the session.');
      return result;
    } catch (error) {
      failed = true;
      phase = undefined;
      throw error;
    } finally {
      running = false;
      reentered = false;
    }
  };

  return {
    current: () => enter(false, () => (phase ??= phaseAt(tick))),
    step: () =>
      enter(false, () => {
        phase = phaseAt(tick + 1);
        tick += 1;
        return phase;
      }),
    restart: () =>
      enter(true, () => {
        clock.reset();
        sampler = createPresentationSampler(snapshot, true);
        tick = 0;
        failed = false;
        phase = phaseAt(0);
        return phase;
      }),
    dispose() {
      closed = true;
      phase = undefined;
    },
  };
}

// What a played frame shows: the movie clocks sampled at the frame's time and
// position and, when the document has buttons, the frame resolved with the
// buttons' poses and their state movies. Timeline playback on the editing
// stage and Test Movie present frames through it.
import type { Project, Shape } from '../document/records';
import type { ButtonStateTrees } from './buttonClocks';
import type { ButtonEntry, ButtonToken } from './buttonSamplers';
import { createProjectMovieClock } from '../motion/movieClock';
import { createPresentationSampler, type PresentationPointer } from './resolvedPresentation';
import type { PresentationClockRecord } from '../motion/symbolPlayback';

export interface PlayedFrameRequest {
  project: Project;
  frame: number;
  /** Absolute played frames; never goes back while the clocks are kept. */
  position: number;
  /** Seconds on the movie clocks. */
  seconds: number;
  /** The project drawn for this frame when it differs (opacity bindings applied). */
  frameProject?: Project;
  /** Test Movie's pointer; without it every button shows Up. */
  pointer?: PresentationPointer;
  /**
   * Buttons drawn as nothing (with whatever they hold), though still listed among the frame's buttons: their
   * tokens, or a choice among the frame's buttons.
   */
  hidden?: ReadonlySet<ButtonToken> | ((buttons: readonly ButtonEntry[]) => ReadonlySet<ButtonToken>);
}

export interface PlayedFrame {
  /** The project to draw at `frame` with `clocks`. */
  project: Project;
  frame: number;
  clocks: PresentationClockRecord;
  buttons: readonly ButtonEntry[];
  restarted: readonly ButtonToken[];
  /** Equal for two frames that draw the same (for the same project). */
  readonly signature: string;
}

export interface PlayedFrames {
  present(request: PlayedFrameRequest): PlayedFrame;
  /** Restarts every movie clock, state clock and lifetime tracker. */
  reset(): void;
}

export const hasButtons = (project: Project): boolean => (project.symbols ?? []).some((symbol) => symbol.buttonStates !== undefined);
export const hasSymbols = (project: Project): boolean => (project.symbols?.length ?? 0) > 0;

/** Plays frames; `stateTrees` brings the buttons' state clock trees already compiled. */
export function createPlayedFrames(stateTrees?: ButtonStateTrees): PlayedFrames {
  let clock = createProjectMovieClock();
  let sampler: { project: Project; sampler: ReturnType<typeof createPresentationSampler> } | undefined;
  return {
    present({ project, frame, position, seconds, frameProject, pointer, hidden }) {
      const frames = clock.sample(project, frame, seconds, position);
      const visibility = project.layers.map((layer) => layer.visible);
      if (!hasButtons(project)) {
        return { project: frameProject ?? project, frame, clocks: frames, buttons: [], restarted: [], signature: JSON.stringify([frame, visibility, frames]) };
      }
      if (sampler?.project !== project) sampler = { project, sampler: createPresentationSampler(project, false, stateTrees) };
      const sample = sampler.sampler.sample(frame, position, seconds, frames, clock.origins(), frameProject, pointer);
      const view = sample.snapshot;
      const tokens = typeof hidden === 'function' ? hidden(view.buttons) : hidden;
      const bank = tokens && tokens.size > 0 ? new Map([...tokens].map((token) => [token, [] as Shape[]])) : undefined;
      const drawn = view.render(pointer?.hover ?? null, pointer?.pressed ?? null, bank, view.stateClocks);
      let signature: string | undefined;
      return {
        project: drawn,
        frame,
        clocks: frames,
        buttons: view.buttons,
        restarted: sample.restarted,
        // Made when read: a frame drawn from a new project is drawn whatever its signature.
        get signature() {
          signature ??= JSON.stringify([frame, visibility, frames, view.signature]);
          return signature;
        },
      };
    },
    reset() {
      clock = createProjectMovieClock();
      sampler = undefined;
    },
  };
}

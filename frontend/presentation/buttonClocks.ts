// The clocks of buttons: per token the movie clock of the state it shows, the
// restarts of their lifetimes, and the moment a button entered the stage.
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { symbolDuration } from '../document/symbols';
import { buttonStatesOf, lifetimeCycle, shownState, type ButtonEntry, type ButtonToken } from './buttonSamplers';
import { buttonStatePreviewProjects, createButtonStateMovieClock, type MovieTree } from '../motion/movieClock';
import { expandSymbolArtwork, NESTING_LIMIT, type PresentationClockRecord } from '../motion/symbolPlayback';

/** The clock-record prefix of movies inside a button's state artwork. */
export const STATE_CLOCK_PREFIX = 'root/preview/';

/** The clock key of a movie instance placed inside a button instance's state artwork. */
export function stateClockKey(button: Shape, instance: Shape): string {
  return `${STATE_CLOCK_PREFIX}${instance.id.slice(button.id.length + 1)}/${instance.symbolId}`;
}

/** The button instance expanded at a state frame with the movies inside running on the state clock. */
export function stateArtwork(project: Pick<Project, 'symbols'>, button: Shape, frame: number, frames: PresentationClockRecord): Shape[] {
  return expandSymbolArtwork(project, [{ ...button, symbolPlayback: { mode: 'single', firstFrame: frame } }], 0, (instance) => frames[stateClockKey(button, instance)] ?? 0);
}

export interface ButtonStateClockSample {
  artwork: Map<ButtonToken, Shape[]>;
  stateFrames: Map<ButtonToken, PresentationClockRecord>;
  stateOrigins: Map<ButtonToken, PresentationClockRecord>;
  signature: string;
}

export interface ButtonStateClocks {
  sample(
    project: Project,
    buttons: readonly ButtonEntry[],
    hover: ButtonToken | null | undefined,
    pressed: ButtonToken | null | undefined,
    seconds: number,
    prune: boolean,
    entrySeconds?: (token: ButtonToken) => number | undefined,
  ): ButtonStateClockSample;
  entrySeconds(token: ButtonToken): number | undefined;
  invalidate(tokens: Iterable<ButtonToken>): void;
  reset(): void;
}

interface StateEntry {
  clock: ReturnType<typeof createButtonStateMovieClock>;
  frames: PresentationClockRecord;
  origins: PresentationClockRecord;
  frame: number;
  artworkKey?: string;
  artwork: Shape[];
  signature: string;
}

/** Per button symbol id, the movie clock tree of each of its display frames. */
export type ButtonStateTrees = ReadonlyMap<string, Map<number, MovieTree>>;

/**
 * Per button token the movie clock of the state it shows; the state clock
 * trees are compiled from the definitions when first needed, unless `compiled`
 * brings them.
 */
export function createButtonStateClocks(compiled?: ButtonStateTrees): ButtonStateClocks {
  let source: Project | undefined;
  let entries = new Map<ButtonToken, StateEntry>();
  let trees = new Map(compiled);
  const reset = () => {
    source = undefined;
    entries = new Map();
    trees = new Map(compiled);
  };
  return {
    reset,
    entrySeconds: (token) => entries.get(token)?.clock.entrySeconds(),
    invalidate(tokens) {
      for (const token of tokens) entries.delete(token);
    },
    sample(project, buttons, hover, pressed, seconds, prune, entrySeconds) {
      if (project !== source) {
        reset();
        source = project;
      }
      const definitions = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
      if (prune) {
        const kept = new Set(buttons.map((entry) => entry.token));
        for (const token of [...entries.keys()]) if (!kept.has(token)) entries.delete(token);
      }
      const out: ButtonStateClockSample = { artwork: new Map(), stateFrames: new Map(), stateOrigins: new Map(), signature: '' };
      const signatures: [ButtonToken, string][] = [];
      for (const button of buttons) {
        const definition: SymbolDefinition | undefined = button.shape.symbolId === undefined ? undefined : definitions.get(button.shape.symbolId);
        if (!definition) throw new Error('Missing symbol definition.');
        const states = buttonStatesOf(definition);
        const state = shownState(button.token, hover, pressed);
        const frame = Math.min(states[state], symbolDuration(definition) - 1);
        let entry = entries.get(button.token);
        if (!entry) {
          let symbolTrees = trees.get(definition.id);
          if (!symbolTrees) trees.set(definition.id, (symbolTrees = buttonStatePreviewProjects(definition, project.symbols ?? [], project.fps)));
          const clock = createButtonStateMovieClock(definition, project.symbols ?? [], project.fps, symbolTrees);
          const entered = entrySeconds?.(button.token);
          if (entered !== undefined && state === 'up') clock.sample(Math.min(states.up, symbolDuration(definition) - 1), entered);
          entry = { clock, frames: {}, origins: {}, frame, artwork: [], signature: '' };
          entries.set(button.token, entry);
        }
        entry.frame = frame;
        entry.frames = entry.clock.sample(frame, seconds);
        entry.origins = entry.clock.origins();
        const key = JSON.stringify([frame, entry.frames, button.shape]);
        if (key !== entry.artworkKey) {
          entry.artwork = stateArtwork(project, button.shape, frame, entry.frames);
          entry.artworkKey = key;
        }
        entry.signature = JSON.stringify([frame, entry.frames]);
        out.artwork.set(button.token, entry.artwork);
        out.stateFrames.set(button.token, entry.frames);
        out.stateOrigins.set(button.token, entry.origins);
        signatures.push([button.token, entry.signature]);
      }
      out.signature = JSON.stringify(signatures);
      return out;
    },
  };
}

/** One level of a button's ancestry: its lifetime on the timeline that owns it. */
export interface LifetimeLink {
  id: string;
  start: number;
  end: number;
  duration: number;
  position: number;
  /** A lifetime on the root timeline, whose position is the presentation's position. */
  root?: boolean;
}

export interface LifetimeEntry {
  token: ButtonToken;
  /** The button itself first, then its ancestors. */
  links: readonly LifetimeLink[];
}

/** Reports the buttons whose lifetimes restarted (or vanished) between samples. */
export function createButtonLifetimeTracker(): { sample(entries: readonly LifetimeEntry[], duration: number, position: number): ButtonToken[]; reset(): void } {
  let last = new Map<ButtonToken, { signature: string; positions: number[] }>();
  let lastPosition: number | undefined;
  return {
    reset() {
      last = new Map();
      lastPosition = undefined;
    },
    sample(entries, duration, position) {
      const next = new Map<ButtonToken, { signature: string; positions: number[] }>();
      const restarted: ButtonToken[] = [];
      const wentBack = lastPosition !== undefined && position < lastPosition;
      for (const entry of entries) {
        if (entry.links.length > NESTING_LIMIT + 1) throw new Error('Button ancestry exceeds the depth limit.');
        // Root lifetimes run on the presented timeline, whose duration the caller gives.
        const signature = JSON.stringify(
          entry.links.map((link) => {
            const span = link.root ? duration : link.duration;
            return [link.id, link.start, link.end, span, lifetimeCycle(link.start, link.end, span, link.position)];
          }),
        );
        const positions = entry.links.map((link) => link.position);
        const before = last.get(entry.token);
        if (before && (wentBack || before.signature !== signature || positions.some((value, index) => value < (before.positions[index] ?? -Infinity)))) {
          restarted.push(entry.token);
        }
        next.set(entry.token, { signature, positions });
      }
      for (const token of last.keys()) if (!next.has(token)) restarted.push(token);
      last = next;
      lastPosition = position;
      return restarted;
    },
  };
}

/** When a button inside a movie clip entered: the movie's origin, shifted to the latest start of its lifetime. */
export function lifetimeEntrySeconds(start: number, end: number, duration: number, firstFrame: number, elapsed: number, origin: number, fps: number): number {
  if (start <= 0 && end >= duration) return origin;
  const c = start + Math.floor((firstFrame + elapsed - start) / duration) * duration;
  return origin + Math.max(0, c - firstFrame) / fps;
}

/** When a root button re-entered during playback, or undefined when it did not since the last position. */
export function restartEntrySeconds(start: number, end: number, duration: number, lastPosition: number | undefined, position: number, seconds: number, fps: number): number | undefined {
  if (lastPosition === undefined || position <= lastPosition || (start <= 0 && end >= duration)) return undefined;
  const c = start + Math.floor((position - start) / duration) * duration;
  if (c <= lastPosition) return undefined;
  return Math.max(0, seconds - (position - c) / fps);
}

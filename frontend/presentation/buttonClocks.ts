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
  readonly artwork: Map<ButtonToken, Shape[]>;
  stateFrames: Map<ButtonToken, PresentationClockRecord>;
  stateOrigins: Map<ButtonToken, PresentationClockRecord>;
  readonly signature: string;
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
  /** One button's state clock records, sampled as `sample` does without pruning. */
  sampleOne(
    project: Project,
    button: ButtonEntry,
    hover: ButtonToken | null | undefined,
    pressed: ButtonToken | null | undefined,
    seconds: number,
    entrySeconds?: (token: ButtonToken) => number | undefined,
  ): { frames: PresentationClockRecord; origins: PresentationClockRecord };
  entrySeconds(token: ButtonToken): number | undefined;
  invalidate(tokens: Iterable<ButtonToken>): void;
  reset(): void;
}

interface StateEntry {
  clock: ReturnType<typeof createButtonStateMovieClock>;
  frames: PresentationClockRecord;
  origins: PresentationClockRecord;
  frame: number;
  /** The seconds the clock was last sampled at: sampling again at them answers the same records. */
  seconds?: number;
  artworkKey?: string;
  artworkShape?: Shape;
  artwork: Shape[];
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
  let definitions = new Map<string, SymbolDefinition>();
  let entries = new Map<ButtonToken, StateEntry>();
  let trees = new Map(compiled);
  const reset = () => {
    source = undefined;
    entries = new Map();
    trees = new Map(compiled);
  };
  const follow = (project: Project) => {
    if (project === source) return;
    reset();
    source = project;
    definitions = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  };
  return {
    reset,
    entrySeconds: (token) => entries.get(token)?.clock.entrySeconds(),
    invalidate(tokens) {
      for (const token of tokens) entries.delete(token);
    },
    sampleOne: (project, button, hover, pressed, seconds, entrySeconds) => sampleButton(project, button, hover, pressed, seconds, entrySeconds),
    sample(project, buttons, hover, pressed, seconds, prune, entrySeconds) {
      follow(project);
      if (prune) {
        const kept = new Set(buttons.map((entry) => entry.token));
        for (const token of [...entries.keys()]) if (!kept.has(token)) entries.delete(token);
      }
      const stateFrames = new Map<ButtonToken, PresentationClockRecord>();
      const stateOrigins = new Map<ButtonToken, PresentationClockRecord>();
      const sampled: [ButtonEntry, StateEntry][] = [];
      for (const button of buttons) {
        const entry = sampleButton(project, button, hover, pressed, seconds, entrySeconds);
        stateFrames.set(button.token, entry.frames);
        stateOrigins.set(button.token, entry.origins);
        sampled.push([button, entry]);
      }
      // The state artwork and the signature are made only for whoever reads them.
      let artwork: Map<ButtonToken, Shape[]> | undefined;
      let signature: string | undefined;
      return {
        stateFrames,
        stateOrigins,
        get artwork() {
          artwork ??= new Map(sampled.map(([button, entry]) => [button.token, artworkOf(project, button, entry)]));
          return artwork;
        },
        get signature() {
          signature ??= JSON.stringify(sampled.map(([button, entry]) => [button.token, JSON.stringify([entry.frame, entry.frames])]));
          return signature;
        },
      };
    },
  };

  function sampleButton(
    project: Project,
    button: ButtonEntry,
    hover: ButtonToken | null | undefined,
    pressed: ButtonToken | null | undefined,
    seconds: number,
    entrySeconds?: (token: ButtonToken) => number | undefined,
  ): StateEntry {
    follow(project);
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
      entry = { clock, frames: {}, origins: {}, frame, artwork: [] };
      entries.set(button.token, entry);
    }
    // A frame asks for a button's clock twice (while resolving and for every button at the end): the second answer is the first.
    if (entry.seconds !== seconds || entry.frame !== frame) {
      entry.frame = frame;
      entry.frames = entry.clock.sample(frame, seconds);
      entry.origins = entry.clock.origins();
      entry.seconds = seconds;
    }
    return entry;
  }
}

/** The state artwork of a sampled button, made again only when its frame, clock records or instance changed. */
function artworkOf(project: Pick<Project, 'symbols'>, button: ButtonEntry, entry: StateEntry): Shape[] {
  const key = JSON.stringify([entry.frame, entry.frames]);
  if (key !== entry.artworkKey || button.shape !== entry.artworkShape) {
    entry.artwork = stateArtwork(project, button.shape, entry.frame, entry.frames);
    entry.artworkKey = key;
    entry.artworkShape = button.shape;
  }
  return entry.artwork;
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

/** Ids and numbers of a button's lifetimes, compared value by value from one sample to the next. */
export type LifetimeSignature = (string | number)[];

/** Equal signatures; numbers that are not finite count as one value, as they would in JSON text. */
export function sameSignature(a: LifetimeSignature, b: LifetimeSignature): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) {
    const left = a[i];
    const right = b[i];
    if (left === right) continue;
    if (typeof left === 'number' && typeof right === 'number' && !Number.isFinite(left) && !Number.isFinite(right)) continue;
    return false;
  }
  return true;
}

/** Reports the buttons whose lifetimes restarted (or vanished) between samples. */
export function createButtonLifetimeTracker(): { sample(entries: readonly LifetimeEntry[], duration: number, position: number): ButtonToken[]; reset(): void } {
  let last = new Map<ButtonToken, { signature: LifetimeSignature; positions: number[] }>();
  let lastPosition: number | undefined;
  return {
    reset() {
      last = new Map();
      lastPosition = undefined;
    },
    sample(entries, duration, position) {
      const next = new Map<ButtonToken, { signature: LifetimeSignature; positions: number[] }>();
      const restarted: ButtonToken[] = [];
      const wentBack = lastPosition !== undefined && position < lastPosition;
      for (const entry of entries) {
        if (entry.links.length > NESTING_LIMIT + 1) throw new Error('Button ancestry exceeds the depth limit.');
        // Root lifetimes run on the presented timeline, whose duration the caller gives.
        const signature: LifetimeSignature = [];
        for (const link of entry.links) {
          const span = link.root ? duration : link.duration;
          signature.push(link.id, link.start, link.end, span, lifetimeCycle(link.start, link.end, span, link.position));
        }
        const positions = entry.links.map((link) => link.position);
        const before = last.get(entry.token);
        if (before && (wentBack || !sameSignature(before.signature, signature) || positions.some((value, index) => value < (before.positions[index] ?? -Infinity)))) {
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

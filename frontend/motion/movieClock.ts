// Movie clocks: movie clips are born when they first show up and advance with
// real time. The movie tree folds graphics away so that only movie clips remain.
import { freezeSnapshot, isRegisteredSnapshot } from '../base/plainData';
import { createProject, keyAtFrame } from '../document/project';
import type { Project, Shape, SymbolDefinition, SymbolPlayback } from '../document/records';
import { BASE_LAYER_ID, libraryWithSymbol, symbolDuration, symbolLayers } from '../document/symbols';
import {
  graphicSymbolFrame,
  NESTING_LIMIT,
  playbackOf,
  type PresentationClockRecord,
} from './symbolPlayback';

export interface MovieLeaf {
  /** The shape id at the top; inside graphics a JSON array of the ownership path. */
  id: string;
  /** Id path relative to its timeline: shape ids joined with inner layer ids ("@base" left out). */
  idPath: string;
  /** Id path and symbol id: the leaf's key relative to its timeline's layer. */
  instancePath: string;
  symbolId: string;
  playback: SymbolPlayback;
}

export interface MovieTreeLayer {
  id: string;
  visible: boolean;
  keys: { frame: number; shapes: MovieLeaf[] }[];
}

export interface MovieTimeline {
  id: string;
  duration: number;
  layers: MovieTreeLayer[];
}

export interface MovieTree extends MovieTimeline {
  fps: number;
  definitions: Map<string, MovieTimeline>;
}

const TREE_NODE_LIMIT = 2_000_000;
const NESTED_VISIT_LIMIT = 100_000;
const CLOCK_EPSILON = 0.0000001;

/** The movie leaves of one shape list at one age, frozen, with the nodes their walk counted. */
interface CompiledLeaves {
  leaves: readonly MovieLeaf[];
  change: number;
  nodes: number;
}

/**
 * What the compiles of documents sharing one frozen library remember: which
 * definitions hold movie clips (and the nodes that walk counted), and the
 * leaves of each frozen top-level shape list by age. Those depend only on the
 * shapes, the library and the age, so a document that keeps a key's shapes
 * and its library (a pose of live motion, an edit elsewhere) does not walk
 * them again.
 */
interface LibraryCompiles {
  contains?: { memo: Map<string, boolean>; nodes: number };
  leaves: WeakMap<readonly Shape[], Map<number, CompiledLeaves>>;
}

const libraryCompiles = new WeakMap<object, LibraryCompiles>();
/** The key of documents without a library. */
const NO_LIBRARY = Object.freeze({});

function compilesOf(symbols: Project['symbols']): LibraryCompiles | undefined {
  const key = symbols === undefined ? NO_LIBRARY : isRegisteredSnapshot(symbols) ? symbols : undefined;
  if (key === undefined) return undefined;
  let compiles = libraryCompiles.get(key);
  if (!compiles) libraryCompiles.set(key, (compiles = { leaves: new WeakMap() }));
  return compiles;
}

/** Compiles the document's movie tree; `budget` bounds the visited nodes further. */
export function compileMovieTree(project: Project, budget = TREE_NODE_LIMIT): MovieTree {
  const definitions = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const remembered = compilesOf(project.symbols);
  let nodes = 0;
  const charge = (count: number) => {
    nodes += count;
    if (nodes > TREE_NODE_LIMIT || nodes > budget) throw new Error('Movie clock plan exceeds its compilation budget.');
  };
  const count = () => charge(1);
  const containsMemo = new Map<string, boolean>(remembered?.contains?.memo ?? []);
  if (remembered?.contains) charge(remembered.contains.nodes);
  const containsMovie = (definition: SymbolDefinition, chain: string[]): boolean => {
    const known = containsMemo.get(definition.id);
    if (known !== undefined) return known;
    if (chain.includes(definition.id) || chain.length >= NESTING_LIMIT) throw new Error('Nested movie cycle or depth limit.');
    let found = false;
    for (const layer of symbolLayers(definition)) {
      for (const key of layer.keys) {
        for (const shape of key.shapes) {
          count();
          if (shape.kind !== 'symbol') continue;
          const inner = shape.symbolId === undefined ? undefined : definitions.get(shape.symbolId);
          if (!inner) throw new Error('Missing movie definition.');
          if (playbackOf(shape).mode === 'movie' || containsMovie(inner, [...chain, definition.id])) found = true;
        }
      }
    }
    containsMemo.set(definition.id, found);
    return found;
  };
  if (!remembered?.contains) {
    for (const definition of definitions.values()) containsMovie(definition, []);
    if (remembered) remembered.contains = { memo: new Map(containsMemo), nodes };
  }

  /** Leaves of a shape list at a local time and the frames until that answer can change. */
  const leavesAt = (shapes: readonly Shape[], age: number, owner: string[], prefix: string): { leaves: MovieLeaf[]; change: number } => {
    const leaves: MovieLeaf[] = [];
    let change = Infinity;
    for (const shape of shapes) {
      count();
      if (shape.kind !== 'symbol' || shape.symbolId === undefined) continue;
      const definition = definitions.get(shape.symbolId);
      if (!definition) throw new Error('Missing movie definition.');
      const playback = playbackOf(shape);
      const path = [...owner, shape.id];
      const idPath = `${prefix}${shape.id}`;
      if (playback.mode === 'movie') {
        leaves.push({
          id: owner.length === 0 ? shape.id : JSON.stringify(path),
          idPath,
          instancePath: `${idPath}/${shape.symbolId}`,
          symbolId: shape.symbolId,
          playback: { ...playback },
        });
        continue;
      }
      if (!containsMemo.get(definition.id)) continue;
      const duration = symbolDuration(definition);
      const frame = graphicSymbolFrame(duration, playback.mode, playback.firstFrame, age);
      const animates =
        duration > 1 && playback.mode !== 'single' && !(playback.mode === 'once' && frame === duration - 1);
      if (animates) change = Math.min(change, playback.mode === 'once' ? duration - 1 - frame : duration - frame);
      for (const layer of symbolLayers(definition)) {
        if (!layer.visible) continue;
        const key = keyAtFrame(layer, frame);
        const next = layer.keys.find((candidate) => candidate.frame > frame);
        if (next) change = Math.min(change, next.frame - frame);
        const inner = leavesAt(key.shapes, frame - key.frame, path, `${idPath}${layer.id === BASE_LAYER_ID ? '' : `/${layer.id}`}/`);
        leaves.push(...inner.leaves);
        change = Math.min(change, inner.change);
      }
    }
    return { leaves, change };
  };

  /** `leavesAt` of a timeline key's shapes, remembered for frozen shape lists. */
  const topLeaves = (shapes: readonly Shape[], age: number): { leaves: MovieLeaf[]; change: number } => {
    const byAge = remembered && isRegisteredSnapshot(shapes) ? remembered.leaves.get(shapes) : undefined;
    const known = byAge?.get(age);
    if (known) {
      charge(known.nodes);
      return { leaves: [...known.leaves], change: known.change };
    }
    const before = nodes;
    const found = leavesAt(shapes, age, [], '');
    if (remembered && isRegisteredSnapshot(shapes)) {
      const ages = byAge ?? new Map<number, CompiledLeaves>();
      if (!byAge) remembered.leaves.set(shapes, ages);
      ages.set(age, { leaves: freezeSnapshot([...found.leaves]), change: found.change, nodes: nodes - before });
    }
    return found;
  };

  const timelineOf = (id: string, layers: ReturnType<typeof symbolLayers>, duration: number): MovieTimeline => ({
    id,
    duration,
    layers: layers.map((layer) => {
      const keys: MovieTreeLayer['keys'] = [];
      let previous = '';
      let frame = 0;
      while (frame < duration) {
        const key = keyAtFrame(layer, frame);
        const { leaves, change } = topLeaves(key.shapes, frame - key.frame);
        const text = JSON.stringify(leaves);
        if (keys.length === 0 || text !== previous) keys.push({ frame, shapes: leaves });
        previous = text;
        const nextKey = layer.keys.find((candidate) => candidate.frame > frame);
        const step = Math.min(change, nextKey ? nextKey.frame - frame : Infinity);
        if (!Number.isFinite(step)) break;
        frame += Math.max(1, step);
      }
      return { id: layer.id, visible: layer.visible, keys };
    }),
  });

  const tree: MovieTree = {
    ...timelineOf(project.id, project.layers, project.duration),
    fps: project.fps,
    definitions: new Map(),
  };
  for (const definition of definitions.values()) {
    if (containsMemo.get(definition.id)) {
      tree.definitions.set(definition.id, timelineOf(definition.id, symbolLayers(definition), symbolDuration(definition)));
    }
  }
  return tree;
}

/** A movie tree as plain data: its `contentStamp` is the clock topology stamp. */
export type MovieClockPlan = Readonly<Omit<MovieTree, 'definitions'> & { definitions: readonly (readonly [string, MovieTimeline])[] }>;

/**
 * The plan of the document's nested movie-clip clocks: the movie tree with
 * its definitions listed, frozen. Edits that must keep every movie clip's
 * clock and exposure lifetimes compare its stamp before and after.
 */
export function compileMovieClockPlan(project: Project): MovieClockPlan {
  return movieClockPlanOf(compileMovieTree(project));
}

/** A movie tree as its plain plan, frozen. */
export function movieClockPlanOf(tree: MovieTree): MovieClockPlan {
  return freezeSnapshot({ ...tree, definitions: [...tree.definitions.entries()] });
}

/** The movie tree a nested clock runs, from its plan. */
export function movieTreeOf(plan: MovieClockPlan): MovieTree {
  return { ...plan, layers: plan.layers as MovieTree['layers'], definitions: new Map(plan.definitions as (readonly [string, MovieTimeline])[]) };
}

function keyAtTreeFrame(layer: MovieTreeLayer, frame: number): MovieTreeLayer['keys'][number] | undefined {
  let found: MovieTreeLayer['keys'][number] | undefined;
  for (const key of layer.keys) {
    if (key.frame <= frame) found = key;
    else break;
  }
  return found;
}

function birthKey(layerId: string, leaf: MovieLeaf): string {
  return `${layerId}\u0000${leaf.id}\u0000${leaf.symbolId}`;
}

export interface TrackedLeaf {
  layerId: string;
  leaf: MovieLeaf;
  frames: number;
  birth: number;
}

export interface MovieClockTracker {
  /** Movie frames of every leaf present at the frame, by layer id and leaf. */
  sample(timeline: MovieTimeline, frame: number, seconds: number, position?: number, fps?: number): TrackedLeaf[];
  origin(key: string): number | undefined;
  reset(): void;
}

/** Birth tracking of the movie clips of one timeline. */
export function createMovieClockTracker(defaultFps = 24): MovieClockTracker {
  let timelineIdentity: MovieTimeline | undefined;
  let lastSeconds = -Infinity;
  let lastPosition: number | undefined;
  let births = new Map<string, number>();
  let visibleLayers = new Set<string>();
  const reset = () => {
    births = new Map();
    lastSeconds = -Infinity;
    lastPosition = undefined;
    visibleLayers = new Set();
    timelineIdentity = undefined;
  };
  return {
    reset,
    origin: (key) => births.get(key),
    sample(timeline, frame, seconds, position, fps = defaultFps) {
      const t = Math.max(0, seconds);
      const p = position === undefined ? undefined : Math.floor(position);
      if (
        timeline !== timelineIdentity ||
        t < lastSeconds ||
        (p !== undefined && lastPosition !== undefined && p < lastPosition)
      ) {
        reset();
        timelineIdentity = timeline;
      }
      const result: TrackedLeaf[] = [];
      const nextBirths = new Map<string, number>();
      const nowVisible = new Set<string>();
      for (const layer of timeline.layers) {
        if (!layer.visible) continue;
        nowVisible.add(layer.id);
        const key = keyAtTreeFrame(layer, frame);
        if (!key) continue;
        const reborn = new Map<string, number>();
        if (visibleLayers.has(layer.id) && p !== undefined && lastPosition !== undefined && p > lastPosition) {
          layer.keys.forEach((candidate, index) => {
            const latest = candidate.frame + Math.floor((p - candidate.frame) / timeline.duration) * timeline.duration;
            if (!(latest > (lastPosition as number))) return;
            const previousKey = layer.keys[(index - 1 + layer.keys.length) % layer.keys.length];
            const before = new Set(previousKey.shapes.map((leaf) => birthKey(layer.id, leaf)));
            for (const leaf of candidate.shapes) {
              const id = birthKey(layer.id, leaf);
              if (before.has(id)) continue;
              if (!reborn.has(id) || (reborn.get(id) as number) < latest) reborn.set(id, latest);
            }
          });
        }
        for (const leaf of key.shapes) {
          const id = birthKey(layer.id, leaf);
          let birth: number;
          const entry = reborn.get(id);
          if (entry !== undefined && p !== undefined) birth = Math.max(0, t - (p - entry) / fps);
          else birth = births.get(id) ?? t;
          nextBirths.set(id, birth);
          result.push({ layerId: layer.id, leaf, birth, frames: Math.floor(Math.max(0, t - birth) * fps + CLOCK_EPSILON) });
        }
      }
      births = nextBirths;
      lastSeconds = t;
      if (p !== undefined) lastPosition = p;
      visibleLayers = nowVisible;
      return result;
    },
  };
}

export interface NestedMovieClock {
  sample(frame: number, seconds: number, position?: number): PresentationClockRecord;
  origins(): PresentationClockRecord;
  reset(): void;
}

/** The seconds and played position a nested clock was last sampled at: a sample before them starts the clock again. */
function sampleTime() {
  let lastSeconds = -Infinity;
  let lastPosition: number | undefined;
  return {
    goesBack: (seconds: number, position?: number) => seconds < lastSeconds || (position !== undefined && lastPosition !== undefined && position < lastPosition),
    record(seconds: number, position?: number) {
      lastSeconds = seconds;
      if (position !== undefined) lastPosition = position;
    },
    forget() {
      lastSeconds = -Infinity;
      lastPosition = undefined;
    },
  };
}

/**
 * A tree whose layers each hold at most one key, at frame 0, and whose movies
 * hold no movies: its clips are born when first seen and never reborn (a
 * lone key follows itself when the timeline loops), so one clock serves it
 * without tracking keys. A button state's tree is one of these.
 */
function isStillTree(tree: MovieTree): boolean {
  return tree.layers.every(
    (layer) => layer.keys.length === 0 || (layer.keys.length === 1 && layer.keys[0].frame === 0 && layer.keys[0].shapes.every((leaf) => !tree.definitions.has(leaf.symbolId))),
  );
}

/**
 * A nested clock over one way of sampling: a sample before the last one (in seconds or played
 * position) starts it again first (`forget` drops what the sampling keeps), and the origins of the
 * last sample are kept.
 */
function restartingClock(
  forget: () => void,
  sampleOnce: (frame: number, seconds: number, position?: number) => { frames: PresentationClockRecord; origins: PresentationClockRecord },
): NestedMovieClock {
  let origins: PresentationClockRecord = {};
  const time = sampleTime();
  const reset = () => {
    forget();
    origins = {};
    time.forget();
  };
  return {
    reset,
    origins: () => ({ ...origins }),
    sample(frame, seconds, position) {
      if (time.goesBack(seconds, position)) reset();
      time.record(seconds, position);
      const sampled = sampleOnce(frame, seconds, position);
      origins = sampled.origins;
      return sampled.frames;
    },
  };
}

/** The clock of a still tree: what the nested clock answers for it, without its per-sample bookkeeping. */
function createStillMovieClock(tree: MovieTree): NestedMovieClock {
  const leaves = tree.layers.map((layer) => ({
    layer,
    shapes: (layer.keys[0]?.shapes ?? []).map((leaf) => ({ birthKey: birthKey(layer.id, leaf), key: `${layer.id}/${leaf.idPath}/${leaf.symbolId}` })),
  }));
  let births = new Map<string, number>();
  return restartingClock(
    () => {
      births = new Map();
    },
    (frame, seconds) => {
      const t = Math.max(0, seconds);
      const frames: PresentationClockRecord = {};
      const nextOrigins: PresentationClockRecord = {};
      const nextBirths = new Map<string, number>();
      let visits = 0;
      for (const { layer, shapes } of leaves) {
        if (!layer.visible || !(frame >= 0)) continue;
        for (const leaf of shapes) {
          visits += 1;
          if (visits > NESTED_VISIT_LIMIT) throw new Error('Nested movie clock budget exceeded.');
          const birth = births.get(leaf.birthKey) ?? t;
          nextBirths.set(leaf.birthKey, birth);
          frames[leaf.key] = Math.floor(Math.max(0, t - birth) * tree.fps + CLOCK_EPSILON);
          nextOrigins[leaf.key] = birth;
        }
      }
      births = nextBirths;
      return { frames, origins: nextOrigins };
    },
  );
}

/** The movie clock of a whole tree: nested movies advance on their parent's frame grid. */
export function createNestedMovieClock(tree: MovieTree, trackerFactory?: (fps: number) => MovieClockTracker): NestedMovieClock {
  if (trackerFactory === undefined && isStillTree(tree)) return createStillMovieClock(tree);
  return createTrackedMovieClock(tree, trackerFactory ?? createMovieClockTracker);
}

function createTrackedMovieClock(tree: MovieTree, trackerFactory: (fps: number) => MovieClockTracker): NestedMovieClock {
  const root = trackerFactory(tree.fps);
  let nested = new Map<string, { tracker: MovieClockTracker; birth: number }>();
  return restartingClock(
    () => {
      root.reset();
      nested = new Map();
    },
    (frame, seconds, position) => {
      const frames: PresentationClockRecord = {};
      const nextOrigins: PresentationClockRecord = {};
      const visited = new Map<string, { tracker: MovieClockTracker; birth: number }>();
      let visits = 0;
      const descend = (leaves: TrackedLeaf[], pathPrefix: string, chain: string[]) => {
        for (const tracked of leaves) {
          visits += 1;
          if (visits > NESTED_VISIT_LIMIT) throw new Error('Nested movie clock budget exceeded.');
          const { leaf } = tracked;
          const key = `${pathPrefix}${leaf.idPath}/${leaf.symbolId}`;
          const G = tracked.frames;
          frames[key] = G;
          nextOrigins[key] = tracked.birth;
          const timeline = tree.definitions.get(leaf.symbolId);
          if (!timeline) continue;
          if (chain.includes(leaf.symbolId) || chain.length >= NESTING_LIMIT) throw new Error('Nested movie cycle or depth limit.');
          const f0 = Math.min(leaf.playback.firstFrame, timeline.duration - 1);
          let entry = nested.get(key);
          if (!entry || Math.abs(entry.birth - tracked.birth) > CLOCK_EPSILON) {
            entry = { tracker: trackerFactory(tree.fps), birth: tracked.birth };
            entry.tracker.sample(timeline, f0, tracked.birth, f0, tree.fps);
          }
          visited.set(key, entry);
          const u = f0 + G;
          const inner = entry.tracker.sample(timeline, u % timeline.duration, tracked.birth + G / tree.fps, u, tree.fps);
          const innerPrefix = `${pathPrefix}${leaf.idPath}/`;
          descend(
            inner.map((item) => ({
              ...item,
              leaf: { ...item.leaf, idPath: `${item.layerId === BASE_LAYER_ID ? '' : `${item.layerId}/`}${item.leaf.idPath}` },
            })),
            innerPrefix,
            [...chain, leaf.symbolId],
          );
        }
      };
      const rootLeaves = root.sample(tree, frame, seconds, position, tree.fps);
      for (const tracked of rootLeaves) descend([tracked], `${tracked.layerId}/`, []);
      nested = visited;
      return { frames, origins: nextOrigins };
    },
  );
}

export interface ProjectMovieClock {
  sample(project: Project, frame: number, seconds: number, position?: number): PresentationClockRecord;
  origins(): PresentationClockRecord;
  reset(): void;
}

/** A nested movie clock that follows one project; layer visibility is read at every sample. */
export function createProjectMovieClock(): ProjectMovieClock {
  let source: Project | undefined;
  let sourceId: string | undefined;
  let tree: MovieTree | undefined;
  let clock: NestedMovieClock | undefined;
  return {
    sample(project, frame, seconds, position) {
      if (project !== source || project.id !== sourceId || !tree || !clock) {
        source = project;
        sourceId = project.id;
        tree = compileMovieTree(project);
        clock = createNestedMovieClock(tree);
      }
      const visible = new Map(project.layers.map((layer) => [layer.id, layer.visible]));
      for (const layer of tree.layers) layer.visible = visible.get(layer.id) ?? false;
      return clock.sample(frame, seconds, position);
    },
    origins: () => clock?.origins() ?? {},
    reset: () => clock?.reset(),
  };
}

function previewDocument(
  id: string,
  definition: SymbolDefinition,
  library: readonly SymbolDefinition[],
  fps: number,
  playback: SymbolPlayback,
): Project {
  const project = createProject();
  project.id = id;
  project.fps = fps;
  project.duration = symbolDuration(definition);
  project.symbols = libraryWithSymbol(library, definition);
  project.layers = [{ id: 'root', name: 'root', visible: true, locked: false, keys: [{ frame: 0, shapes: [symbolPreviewShape(definition, playback)] }] }];
  return project;
}

/** A preview's one instance: the symbol at (0, 0) with its own size, playing as `playback` says. */
export function symbolPreviewShape(definition: SymbolDefinition, playback: SymbolPlayback): Shape {
  return {
    id: 'preview',
    kind: 'symbol',
    symbolId: definition.id,
    x: 0,
    y: 0,
    width: definition.width,
    height: definition.height,
    rotation: 0,
    strokeWidth: 0,
    fill: '#000000',
    stroke: '#000000',
    points: [],
    symbolPlayback: playback,
  };
}

function rebase(tree: MovieTree, first: number, last: number): MovieTree {
  tree.duration = last - first + 1;
  for (const layer of tree.layers) {
    const held = keyAtTreeFrame(layer, first);
    const later = layer.keys.filter((key) => key.frame > first && key.frame <= last);
    layer.keys = [...(held ? [{ ...held, frame: 0 }] : []), ...later.map((key) => ({ ...key, frame: key.frame - first }))];
  }
  return tree;
}

/** The movie tree of a symbol previewed over [first, last] of its own timeline. */
export function symbolPreviewClockProject(
  definition: SymbolDefinition,
  library: readonly SymbolDefinition[],
  fps: number,
  first: number,
  last: number,
  budget?: number,
): MovieTree {
  const duration = symbolDuration(definition);
  if (!(Number.isInteger(first) && Number.isInteger(last) && first >= 0 && first <= last && last < duration)) {
    throw new Error('Invalid symbol preview range.');
  }
  const project = previewDocument('symbol-preview-clock', definition, library, fps, { mode: 'loop', firstFrame: 0 });
  return rebase(compileMovieTree(project, budget), first, last);
}

/** The movie tree of one placed movie instance of the symbol. */
export function placedMovieClockProject(
  definition: SymbolDefinition,
  library: readonly SymbolDefinition[],
  fps: number,
  firstFrame: number,
  budget?: number,
): MovieTree {
  return compileMovieTree(previewDocument('placed-movie-clock', definition, library, fps, { mode: 'movie', firstFrame }), budget);
}

export function createSymbolRangeMovieClock(
  definition: SymbolDefinition,
  library: readonly SymbolDefinition[],
  fps: number,
  first: number,
  last: number,
  budget?: number,
): { sample(frame: number, seconds: number, position?: number): PresentationClockRecord; reset(): void } {
  const clock = createNestedMovieClock(symbolPreviewClockProject(definition, library, fps, first, last, budget));
  return {
    sample: (frame, seconds, position) => clock.sample(frame - first, seconds, position === undefined ? undefined : position - first),
    reset: () => clock.reset(),
  };
}

function displayFrames(definition: SymbolDefinition): number[] {
  const states = definition.buttonStates ?? { up: 0, over: 1, down: 2, hit: 0 };
  return [...new Set([states.up, states.over, states.down])];
}

/** One one-frame range tree per distinct display frame of the button. */
export function buttonStatePreviewProjects(
  definition: SymbolDefinition,
  library: readonly SymbolDefinition[],
  fps: number,
): Map<number, MovieTree> {
  const duration = symbolDuration(definition);
  const trees = new Map<number, MovieTree>();
  for (const frame of displayFrames(definition)) {
    if (frame < duration) trees.set(frame, symbolPreviewClockProject(definition, library, fps, frame, frame));
  }
  return trees;
}

export function createButtonStateMovieClock(
  _definition: SymbolDefinition,
  _library: readonly SymbolDefinition[],
  _fps: number,
  trees: Map<number, MovieTree>,
): { sample(displayFrame: number, seconds: number): PresentationClockRecord; origins(): PresentationClockRecord; entrySeconds(): number } {
  const clocks = new Map([...trees].map(([frame, tree]) => [frame, createNestedMovieClock(tree)]));
  let shown: number | undefined;
  let entry = 0;
  let lastSeconds = -Infinity;
  let current: NestedMovieClock | undefined;
  return {
    sample(displayFrame, seconds) {
      const clock = clocks.get(displayFrame);
      if (!clock) throw new Error('Unknown button display frame.');
      if (displayFrame !== shown || seconds < lastSeconds) {
        shown = displayFrame;
        entry = seconds;
        clock.reset();
      }
      lastSeconds = seconds;
      current = clock;
      return clock.sample(0, seconds - entry);
    },
    origins() {
      const shifted: PresentationClockRecord = {};
      for (const [key, value] of Object.entries(current?.origins() ?? {})) shifted[key] = value + entry;
      return shifted;
    },
    entrySeconds: () => entry,
  };
}

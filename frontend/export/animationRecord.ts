// The exported animation as plain data: the document compiled once per export
// into what the page's player draws. Root layers hold render shapes (graphic
// symbols expanded at every frame they change), movie clips stay placed
// instances drawn from their compiled frames by their own clocks, simple
// graphic symbols are shared poses placed by a matrix and bound opacities
// become channels. A document with buttons keeps its symbol instances placed:
// its buttons keep their four poses, and the symbols their state clocks and
// the movie clips around them run on are compiled timelines of render shapes.
import { keyAtFrame } from '../document/project';
import type { Layer, LayerKey, LayerMask, Matrix, OpacityBinding, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolDuration, symbolLayers } from '../document/symbols';
import type { ButtonStateTrees } from '../presentation/buttonClocks';
import { buttonStatePreviewProjects, compileMovieClockPlan, movieClockPlanOf, movieTreeOf, type MovieClockPlan } from '../motion/movieClock';
import { applyStageOpacityBindings } from '../motion/stageOpacity';
import {
  expandSymbolArtwork,
  graphicSymbolFrame,
  movieInstancePath,
  placedPrefix,
  playbackOf,
  symbolLayerArtworkAt,
  symbolPlacement,
  type MaskedSymbolItem,
  type RenderItem,
} from '../motion/symbolPlayback';
import { buttonPoses, buttonStatesOf } from '../presentation/buttonSamplers';
import { compileButtonLifetimes, compileGraphicPlan, compileSymbolPlan, sampleGraphicPlan, rootButtonToken, type ButtonLifetime } from '../presentation/graphicPlan';
import { hasDrawingEffects } from '../stage/frameArtwork';
import { toRenderShape, type RenderShape } from '../stage/renderShape';

export const COMPILED_SHAPE_LIMIT = 1_000_000;
export const COMPILED_SHAPES_EXCEEDED = 'Animated symbol export exceeds one million compiled shapes.';
const NO_GRAPHIC_EXPOSURE = 'Nested button has no matching original graphic exposure.';
const NO_STATE_PLACEMENT = 'Missing original button-state placement.';
const NO_MOVIE_PLACEMENT = 'Missing original movie-local button placement.';

/** Where a bound shape's opacity comes from: its channel, else its own opacity. */
export interface OpacityOwner {
  channel: number;
  /** The shape's own opacity (absent: none of its own). */
  base?: number;
}

/** A compiled shape: its path commands and pressure pieces ready, its opacity bound when it has an owner. */
export type RecordShape = RenderShape & { opacityOwner?: OpacityOwner };

/** A placed simple graphic symbol: a pose of `sharedArtwork[sharedSymbol]` under a matrix. */
export interface SharedPlacement {
  kind: 'shared';
  /** The instance's id: its leaves are named under it. */
  id: string;
  groups?: string[];
  sharedSymbol: number;
  placement: Matrix;
  /** The instance's opacity, multiplied into each leaf's (absent: none of its own). */
  opacity?: number;
  /** A graphic's local frame at this document frame. */
  localFrame?: number;
  /** A movie clip's clock path, symbol and first frame. */
  movieId?: string;
  symbolId?: string;
  firstFrame?: number;
}

/** A symbol drawn as one group with its masks or instance effects. */
export interface RecordGroup extends Omit<MaskedSymbolItem, 'layers'> {
  layers: { layerId: string; shapes: RecordItem[] }[];
}

/**
 * One item of a compiled key: a render shape, a group, a shared placement, or
 * a placed symbol instance left for the player (a movie clip, drawn at its
 * clock's frame, or a button, drawn in its state's pose).
 */
export type RecordItem = RecordShape | RecordGroup | SharedPlacement;

export interface RecordLayer extends Omit<Layer, 'keys' | 'motionSpans' | 'liveMotionSpans'> {
  keys: { frame: number; shapes: RecordItem[] }[];
}

/** A channel of bound opacity: one shape's bindings sorted by start frame. */
export interface OpacityChannel {
  layerId: string;
  shapeId: string;
  bindings: OpacityBinding[];
}

/** The distinct poses of a symbol and which one each frame of its timeline shows. */
export interface SharedArtwork {
  symbolId: string;
  frames: number[];
  poses: RecordShape[][];
}

/** One visible layer of a compiled symbol frame, with how long its key has shown. */
export interface FrameLayer {
  layerId: string;
  age: number;
  shapes: Shape[];
}

/** A symbol drawn inside movie clips: its frames' layers as poses, its size and masks. */
export interface MovieFrames {
  symbolId: string;
  width: number;
  height: number;
  button?: true;
  masks: LayerMask[];
  /** Without a timeline the one pose is shown at every time. */
  timeline: boolean;
  frames: number[];
  poses: FrameLayer[][];
}

/** A button symbol's four poses in its own space. */
export interface ButtonRecord {
  symbolId: string;
  name: string;
  poses: { up: RecordShape[]; over: RecordShape[]; down: RecordShape[]; hit: RecordShape[] };
}

/**
 * A symbol as the button runtime plays it: its size, button states and
 * playback, and its timeline's keys with their shapes compiled (symbol
 * instances kept placed); no scripts, labels, comments or motion spans.
 */
export type CompiledSymbol = SymbolDefinition;

/** A button's state clocks: the movie clock plan of each of its display frames. */
export interface ButtonStateClockPlan {
  symbolId: string;
  frames: [frame: number, plan: MovieClockPlan][];
}

/**
 * What the button runtime runs on: the compiled symbols in use (buttons,
 * the movie clips and graphics around them) and each button's state clock
 * plans.
 */
export interface ButtonPlans {
  symbols: CompiledSymbol[];
  stateClocks: ButtonStateClockPlan[];
}

/** The state clock trees of a record's buttons, as the button runtime takes them. */
export function buttonStateTrees(plans: ButtonPlans): ButtonStateTrees {
  return new Map(plans.stateClocks.map((entry) => [entry.symbolId, new Map(entry.frames.map(([frame, plan]) => [frame, movieTreeOf(plan)]))]));
}

/** An embedded font the page loads: its family and its data address or file. */
export interface RecordFont {
  family: string;
  dataUrl?: string;
  src?: string;
}

/** The document compiled for the player. */
export interface AnimationRecord
  extends Omit<Project, 'layers' | 'symbols' | 'frameComments' | 'frameScripts' | 'opacityBindings' | 'scenes' | 'libraryLinks' | 'libraryFolders' | 'libraryItems'> {
  layers: RecordLayer[];
  opacityChannels?: OpacityChannel[];
  clockPlan: MovieClockPlan;
  movieFrames: MovieFrames[];
  sharedArtwork?: SharedArtwork[];
  buttons: ButtonRecord[];
  buttonPlans: ButtonPlans | null;
  fonts?: RecordFont[];
}

const isGroup = (item: RenderItem | RecordItem): item is RecordGroup | MaskedSymbolItem => item.kind === 'masked-symbol';

/** A shape as the painter takes it: its path commands and pressure pieces compiled, its paints as stored. */
function compiledShape(shape: Shape): RecordShape {
  if (shape.kind === 'symbol') return shape as RecordShape;
  const render = toRenderShape(shape);
  if (!shape.paintBrightness) return render;
  // The painter brightens the paints when it draws; the record keeps them as they are.
  const stored: RecordShape = { ...render, fill: shape.fill, stroke: shape.stroke };
  if (shape.gradient) stored.gradient = shape.gradient;
  if (shape.text) stored.text = shape.text;
  return stored;
}

const compiledKey = (key: LayerKey): LayerKey => ({ frame: key.frame, shapes: key.shapes.map(compiledShape) });

/** A symbol's drawing data with its keys compiled: what the button runtime plays. */
function compiledSymbol(definition: SymbolDefinition): CompiledSymbol {
  const { id, name, width, height, buttonStates, defaultPlayback, baseLayer, timeline } = definition;
  const symbol: CompiledSymbol = { id, name, width, height, shapes: definition.shapes.map(compiledShape) };
  if (buttonStates !== undefined) symbol.buttonStates = buttonStates;
  if (defaultPlayback !== undefined) symbol.defaultPlayback = defaultPlayback;
  if (baseLayer !== undefined) symbol.baseLayer = baseLayer;
  if (timeline !== undefined) {
    symbol.timeline = { duration: timeline.duration, keys: timeline.keys.map(compiledKey) };
    if (timeline.layers !== undefined) {
      symbol.timeline.layers = timeline.layers.map(({ keys, motionSpans: _motion, liveMotionSpans: _live, ...rest }) => ({ ...rest, keys: keys.map(compiledKey) }));
    }
    if (timeline.layerMasks !== undefined) symbol.timeline.layerMasks = timeline.layerMasks;
  }
  return symbol;
}

const lifetimeKey = (lifetime: ButtonLifetime) => JSON.stringify([lifetime.id, lifetime.start, lifetime.end]);

/** Every button exposure of a timeline plan not found among the original's fails with `message`. */
function matchLifetimes(original: ButtonLifetime[], compiled: ButtonLifetime[], message: string): void {
  const known = new Set(original.map(lifetimeKey));
  if (compiled.some((lifetime) => !known.has(lifetimeKey(lifetime)))) throw new Error(message);
}

/**
 * Checks that every button the compiled document places matches its
 * placement in the original: on the root timeline (through the graphic
 * symbols around it), in each button state, and on each symbol's own
 * timeline, where movie clips keep their buttons' lifetimes.
 */
export function checkNestedButtons(original: Project, compiled: Project): void {
  matchLifetimes(compileButtonLifetimes(compileGraphicPlan(original)), compileButtonLifetimes(compileGraphicPlan(compiled)), NO_GRAPHIC_EXPOSURE);
  const originals = new Map((original.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const compiledSymbols = compiled.symbols ?? [];
  for (const symbol of compiledSymbols) {
    const source = originals.get(symbol.id);
    if (source === undefined) throw new Error(symbol.buttonStates === undefined ? NO_MOVIE_PLACEMENT : NO_STATE_PLACEMENT);
    const plan = compileSymbolPlan(symbol, compiledSymbols);
    const sourcePlan = compileSymbolPlan(source, original.symbols ?? []);
    if (symbol.buttonStates === undefined) {
      matchLifetimes(compileButtonLifetimes(sourcePlan), compileButtonLifetimes(plan), NO_MOVIE_PLACEMENT);
      continue;
    }
    const last = plan.root.duration - 1;
    const placed = (leaves: ReturnType<typeof sampleGraphicPlan>) => leaves.filter((leaf) => leaf.button).map(rootButtonToken);
    for (const frame of new Set(Object.values(buttonStatesOf(symbol)).map((state) => Math.min(state, last)))) {
      const known = new Set(placed(sampleGraphicPlan(sourcePlan, frame)));
      if (placed(sampleGraphicPlan(plan, frame)).some((token) => !known.has(token))) throw new Error(NO_STATE_PLACEMENT);
    }
  }
}

/** The symbols an instance list reaches, transitively. */
function reachedSymbols(definitions: ReadonlyMap<string, SymbolDefinition>, lists: Iterable<readonly Shape[]>): Set<string> {
  const reached = new Set<string>();
  const pending = [...lists];
  while (pending.length > 0) {
    for (const shape of pending.pop()!) {
      if (shape.kind !== 'symbol' || shape.symbolId === undefined || reached.has(shape.symbolId)) continue;
      const definition = definitions.get(shape.symbolId);
      if (!definition) continue;
      reached.add(definition.id);
      for (const layer of symbolLayers(definition)) for (const key of layer.keys) pending.push(key.shapes);
    }
  }
  return reached;
}

/** Shared artwork needs a timeline of its own, no masks, no placed symbols and no group blur, and must not be a button. */
function qualifiesForSharing(definition: SymbolDefinition): boolean {
  if (definition.buttonStates !== undefined || symbolDuration(definition) < 1) return false;
  if ((definition.timeline?.layerMasks?.length ?? 0) > 0) return false;
  return symbolLayers(definition).every((layer) => layer.keys.every((key) => key.shapes.every((shape) => shape.kind !== 'symbol' && shape.groupBlur === undefined)));
}

/** The layers a symbol shows at each frame of its timeline, equal frames sharing one pose. */
function symbolPoses(definition: SymbolDefinition): { frames: number[]; poses: FrameLayer[][] } {
  const duration = symbolDuration(definition);
  const frames: number[] = [];
  const poses: FrameLayer[][] = [];
  const known = new Map<string, number>();
  for (let frame = 0; frame < duration; frame += 1) {
    // How long a key has shown matters only to the symbols it places.
    const layers = symbolLayerArtworkAt(definition, frame, { mode: 'single', firstFrame: frame }).map((layer) =>
      layer.shapes.some((shape) => shape.kind === 'symbol') ? layer : { ...layer, age: 0 },
    );
    const text = JSON.stringify(layers);
    let index = known.get(text);
    if (index === undefined) {
      index = poses.length;
      known.set(text, index);
      poses.push(layers.map((layer) => ({ layerId: layer.layerId, age: layer.age, shapes: layer.shapes })));
    }
    frames.push(index);
  }
  return { frames, poses };
}

/** Counts compiled shapes against the limit. */
function shapeCounter(limit: number) {
  let count = 0;
  return {
    add(amount: number) {
      count += amount;
      if (count > limit) throw new Error(COMPILED_SHAPES_EXCEEDED);
    },
    get count() {
      return count;
    },
  };
}

const countItems = (items: readonly (RenderItem | RecordItem)[]): number =>
  items.reduce((sum, item) => sum + (isGroup(item) ? item.layers.reduce((inner, layer) => inner + countItems(layer.shapes), 0) : 1), 0);

export interface RecordOptions {
  /** The compiled-shape limit; tests lower it. */
  shapeLimit?: number;
  /** Keep every symbol instance placed, as with buttons, so that a page can change the document's layers as it draws. */
  placeInstances?: boolean;
}

/**
 * Compiles a validated, exported document (one scene, guides hidden, live
 * motion written out) into the player's record; refused past the
 * compiled-shape limit.
 */
export function compileAnimationRecord(project: Project, options: RecordOptions = {}): AnimationRecord {
  const counter = shapeCounter(options.shapeLimit ?? COMPILED_SHAPE_LIMIT);
  const definitions = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const bindings = project.opacityBindings ?? [];
  const used = reachedSymbols(definitions, project.layers.flatMap((layer) => layer.keys.map((key) => key.shapes)));
  const buttonsInUse = [...used].filter((id) => definitions.get(id)?.buttonStates !== undefined);
  // With buttons, instances stay placed: the button runtime finds the buttons inside them as it plays.
  const placedButtons = buttonsInUse.length > 0 || options.placeInstances === true;
  const sharing = bindings.length === 0 && !placedButtons && !hasDrawingEffects(project);

  // Opacity channels: per bound shape its bindings by start frame.
  const channels: OpacityChannel[] = [];
  const channelOf = new Map<string, number>();
  for (const binding of bindings) {
    const id = JSON.stringify([binding.layerId, binding.shapeId]);
    let index = channelOf.get(id);
    if (index === undefined) {
      index = channels.length;
      channelOf.set(id, index);
      channels.push({ layerId: binding.layerId, shapeId: binding.shapeId, bindings: [] });
    }
    channels[index].bindings.push(binding);
  }
  for (const channel of channels) channel.bindings.sort((a, b) => a.start - b.start);

  // Shared artwork: the qualifying symbols in use, their distinct poses flattened in layer order.
  const shared: SharedArtwork[] = [];
  const sharedIndex = new Map<string, number>();
  if (sharing) {
    for (const id of used) {
      const definition = definitions.get(id)!;
      if (!qualifiesForSharing(definition)) continue;
      const { frames, poses } = symbolPoses(definition);
      const flat = poses.map((layers) =>
        layers.flatMap((layer) =>
          layer.shapes.map((shape) => {
            const suffix = placedPrefix({ id: '' } as Shape, layer.layerId);
            const leaf: RecordShape = { ...compiledShape(shape), id: suffix + shape.id };
            if (shape.groups) leaf.groups = shape.groups.map((group) => suffix + group);
            return leaf;
          }),
        ),
      );
      counter.add(flat.reduce((sum, pose) => sum + pose.length, 0));
      sharedIndex.set(id, shared.length);
      shared.push({ symbolId: id, frames, poses: flat });
    }
  }

  /** A kept instance as a shared placement when its symbol is shared. */
  const sharedPlacement = (instance: Shape, layerId: string, age: number): SharedPlacement | undefined => {
    const index = instance.symbolId === undefined ? undefined : sharedIndex.get(instance.symbolId);
    if (index === undefined) return undefined;
    const definition = definitions.get(instance.symbolId!)!;
    const placement: SharedPlacement = { kind: 'shared', id: instance.id, sharedSymbol: index, placement: symbolPlacement(instance, definition) };
    if (instance.groups) placement.groups = instance.groups;
    if (instance.opacity !== undefined) placement.opacity = instance.opacity;
    const playback = playbackOf(instance);
    const duration = symbolDuration(definition);
    if (playback.mode === 'movie') {
      placement.movieId = movieInstancePath(layerId, instance);
      placement.symbolId = definition.id;
      placement.firstFrame = Math.min(playback.firstFrame, duration - 1);
    } else placement.localFrame = graphicSymbolFrame(duration, playback.mode, playback.firstFrame, age);
    return placement;
  };

  /** A root key's shapes at a frame: graphics expanded, movie clips, buttons and shared symbols kept. */
  const compileShapes = (layerId: string, shapes: readonly Shape[], elapsed: number): RecordItem[] => {
    const ages = new Map<Shape, number>();
    const list: RenderItem[] = [];
    expandSymbolArtwork(
      project,
      shapes,
      elapsed,
      undefined,
      () => true,
      (instance, definition, age) => {
        if (definition.buttonStates === undefined && !sharedIndex.has(definition.id)) return false;
        ages.set(instance, age);
        return true;
      },
      list,
    );
    const compileItems = (items: readonly (RenderItem | Shape)[]): RecordItem[] =>
      items.map((item): RecordItem => {
        if (isGroup(item)) return { ...item, layers: item.layers.map((layer) => ({ layerId: layer.layerId, shapes: compileItems(layer.shapes) })) };
        if (item.kind === 'symbol') {
          const age = ages.get(item) ?? 0;
          return sharedPlacement(item, layerId, age) ?? (item as RecordShape);
        }
        return compiledShape(item);
      });
    const compiled = compileItems(list);
    counter.add(countItems(compiled));
    return compiled;
  };

  const boundInstance = (layer: Layer) =>
    channels.some((channel) => channel.layerId === layer.id && layer.keys.some((key) => key.shapes.some((shape) => shape.id === channel.shapeId && shape.kind === 'symbol')));
  const animatesByFrame = (layer: Layer) =>
    layer.keys.some((key) =>
      key.shapes.some((shape) => {
        if (shape.kind !== 'symbol' || playbackOf(shape).mode === 'movie') return false;
        const definition = shape.symbolId === undefined ? undefined : definitions.get(shape.symbolId);
        return definition !== undefined && definition.buttonStates === undefined && definition.timeline !== undefined;
      }),
    );
  const framed = applyStageOpacityBindings(project);
  const byFrame = (layer: Layer) => boundInstance(layer) || animatesByFrame(layer);
  const frameShapes = (layer: Layer, frame: number) => {
    const drawn = boundInstance(layer) ? framed(frame).layers.find((candidate) => candidate.id === layer.id)! : layer;
    const key = keyAtFrame(drawn, frame);
    return { shapes: key.shapes, elapsed: frame - key.frame };
  };

  // Layers compiled frame by frame multiply their symbols' shapes: the layers are counted before any is compiled.
  const precount = shapeCounter(options.shapeLimit ?? COMPILED_SHAPE_LIMIT);
  precount.add(counter.count);
  const stop = (_instance: Shape, definition: SymbolDefinition) => definition.buttonStates !== undefined || sharedIndex.has(definition.id);
  for (const layer of placedButtons ? [] : project.layers) {
    if (!layer.visible || layer.keys.length === 0) continue;
    const lists = byFrame(layer)
      ? Array.from({ length: project.duration }, (_, frame) => frameShapes(layer, frame))
      : layer.keys.map((key) => ({ shapes: key.shapes, elapsed: 0 }));
    for (const { shapes, elapsed } of lists) precount.add(expandSymbolArtwork(project, shapes, elapsed, undefined, () => true, stop).length);
  }

  const layers: RecordLayer[] = project.layers.map((layer) => {
    const { keys, motionSpans: _motion, liveMotionSpans: _live, ...rest } = layer;
    if (!layer.visible || keys.length === 0) return { ...rest, keys: [] };
    let compiled: RecordLayer['keys'];
    if (placedButtons) {
      compiled = keys.map((key) => ({ frame: key.frame, shapes: key.shapes.map(compiledShape) }));
      counter.add(compiled.reduce((sum, key) => sum + key.shapes.length, 0));
    } else if (byFrame(layer)) {
      // Animated graphics change at every frame, and a bound symbol instance places its artwork at its bound opacity.
      compiled = [];
      for (let frame = 0; frame < project.duration; frame += 1) {
        const { shapes, elapsed } = frameShapes(layer, frame);
        compiled.push({ frame, shapes: compileShapes(layer.id, shapes, elapsed) });
      }
    } else compiled = keys.map((key) => ({ frame: key.frame, shapes: compileShapes(layer.id, key.shapes, 0) }));
    // Bound plain shapes take their opacity from their channel when they are drawn.
    for (const key of compiled) {
      key.shapes = key.shapes.map((item) => {
        if (isGroup(item) || item.kind === 'shared' || (item.kind === 'symbol' && !placedButtons)) return item;
        const channel = channelOf.get(JSON.stringify([layer.id, item.id]));
        if (channel === undefined) return item;
        const owner: OpacityOwner = { channel };
        if (item.opacity !== undefined) owner.base = item.opacity;
        return { ...item, opacity: 1, opacityOwner: owner };
      });
    }
    return { ...rest, keys: compiled };
  });

  // Movie clips that are not shared, and the symbols they place, as compiled frames.
  const movieRoots = new Set<string>();
  const collectMovies = (items: readonly RecordItem[]) => {
    for (const item of items) {
      if (isGroup(item)) item.layers.forEach((layer) => collectMovies(layer.shapes));
      else if (item.kind === 'symbol' && item.symbolId !== undefined && playbackOf(item).mode === 'movie') movieRoots.add(item.symbolId);
    }
  };
  // With buttons, the movie clips play from the compiled symbols instead.
  for (const layer of placedButtons ? [] : layers) for (const key of layer.keys) collectMovies(key.shapes);
  const inMovies = reachedSymbols(definitions, [[...movieRoots].map((symbolId) => ({ kind: 'symbol', symbolId }) as Shape)]);
  const movieFrames: MovieFrames[] = [...inMovies].map((id) => {
    const definition = definitions.get(id)!;
    const { frames, poses } = symbolPoses(definition);
    const compiledPoses = poses.map((pose) => pose.map((layer) => ({ ...layer, shapes: layer.shapes.map(compiledShape) })));
    counter.add(compiledPoses.reduce((sum, pose) => sum + pose.reduce((inner, layer) => inner + layer.shapes.length, 0), 0));
    const record: MovieFrames = {
      symbolId: id,
      width: definition.width,
      height: definition.height,
      masks: definition.timeline?.layerMasks ?? [],
      timeline: definition.timeline !== undefined,
      frames,
      poses: compiledPoses,
    };
    if (definition.buttonStates !== undefined) record.button = true;
    return record;
  });

  // Buttons: their four poses, and the definitions their state clocks run on.
  const buttons: ButtonRecord[] = buttonsInUse.map((id) => {
    const definition = definitions.get(id)!;
    const instance = { id: '', kind: 'symbol', symbolId: id, x: 0, y: 0, width: definition.width, height: definition.height, rotation: 0 } as unknown as Shape;
    const poses = buttonPoses(project, instance, definition);
    const pose = (shapes: readonly Shape[]) => shapes.map(compiledShape);
    const record: ButtonRecord = { symbolId: id, name: definition.name, poses: { up: pose(poses.up), over: pose(poses.over), down: pose(poses.down), hit: pose(poses.hit) } };
    counter.add(Object.values(record.poses).reduce((sum, list) => sum + list.length, 0));
    return record;
  });
  let buttonPlans: ButtonPlans | null = null;
  if (placedButtons) {
    const symbols = [...used].map((id) => compiledSymbol(definitions.get(id)!));
    counter.add(symbols.reduce((sum, symbol) => sum + symbolLayers(symbol).reduce((inner, layer) => inner + layer.keys.reduce((keys, key) => keys + key.shapes.length, 0), 0), 0));
    const stateClocks = buttonsInUse.map((id) => ({
      symbolId: id,
      frames: [...buttonStatePreviewProjects(definitions.get(id)!, project.symbols ?? [], project.fps)].map(([frame, tree]): [number, MovieClockPlan] => [frame, movieClockPlanOf(tree)]),
    }));
    buttonPlans = { symbols, stateClocks };
  }

  const {
    layers: _layers,
    symbols: _symbols,
    frameComments: _comments,
    frameScripts: _scripts,
    opacityBindings: _bindings,
    scenes: _scenes,
    libraryLinks: _links,
    libraryFolders: _libraryFolders,
    libraryItems: _items,
    ...document
  } = project;
  const record: AnimationRecord = { ...document, layers, clockPlan: compileMovieClockPlan(project), movieFrames, buttons, buttonPlans };
  if (channels.length > 0) record.opacityChannels = channels;
  if (shared.length > 0) record.sharedArtwork = shared;
  if (buttonPlans !== null) checkNestedButtons(project, buttonProject(record, buttonPlans));
  return record;
}

/**
 * The document the button runtime presents: the record's settings and
 * compiled layers (bound shapes at their own opacity, their bindings
 * restored from the channels) with the compiled symbols.
 */
export function buttonProject(record: AnimationRecord, plans: ButtonPlans): Project {
  const {
    layers: recordLayers,
    opacityChannels: channels,
    clockPlan: _plan,
    movieFrames: _movies,
    sharedArtwork: _shared,
    buttons: _buttons,
    buttonPlans: _plans,
    fonts: _fonts,
    ...document
  } = record;
  const own = (item: RecordItem): Shape => {
    const { opacityOwner, ...shape } = item as RecordShape;
    if (opacityOwner === undefined) return shape;
    if (opacityOwner.base === undefined) delete shape.opacity;
    else shape.opacity = opacityOwner.base;
    return shape;
  };
  // Hidden layers keep no artwork in the record; as document layers they hold one empty key.
  const keysOf = (layer: RecordLayer) => (layer.keys.length === 0 ? [{ frame: 0, shapes: [] }] : layer.keys.map((key) => ({ frame: key.frame, shapes: key.shapes.map(own) })));
  const layers = recordLayers.map((layer) => ({ ...layer, keys: keysOf(layer) })) as Layer[];
  const project = { ...(document as Omit<Project, 'layers'>), layers, symbols: plans.symbols } as Project;
  if (channels !== undefined) project.opacityBindings = channels.flatMap((channel) => channel.bindings);
  return project;
}

// The graphic clock and the expansion of symbol instances into drawable
// artwork at a frame.
import { keyAtFrame, hideGuideLayers } from '../document/project';
import type { Layer, LayerMask, Matrix, PlaybackMode, Project, Shape, SymbolDefinition, SymbolPlayback, Tint } from '../document/records';
import { multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { BASE_LAYER_ID, symbolLayers } from '../document/symbols';

/** Frames of movie clips, or their birth times in seconds, by instance path. */
export type PresentationClockRecord = Record<string, number>;

export const NESTING_LIMIT = 8;
const VISIT_LIMIT = 800_000;
/** Most drawable shapes one frame expands to. */
export const OUTPUT_LIMIT = 100_000;

export function playbackOf(shape: Shape): SymbolPlayback {
  return shape.symbolPlayback ?? { mode: 'loop', firstFrame: 0 };
}

/** Local frame of a symbol's timeline after `elapsed` parent frames. */
export function graphicSymbolFrame(duration: number, mode: PlaybackMode | string, firstFrame: number, elapsed: number): number {
  const f0 = Math.min(firstFrame, duration - 1);
  const e = Math.max(0, Math.floor(elapsed));
  if (mode === 'single') return f0;
  if (mode === 'once') return Math.min(f0 + e, duration - 1);
  return (f0 + e) % duration;
}

export interface SymbolLayerArtwork {
  shapes: Shape[];
  age: number;
  layerId: string;
}

/** The definition's visible layers at a local time: their key's shapes and how long the key has shown. */
export function symbolLayerArtworkAt(definition: SymbolDefinition, elapsed: number, playback: SymbolPlayback): SymbolLayerArtwork[] {
  if (!definition.timeline) {
    if (definition.baseLayer?.visible === false) return [];
    return [{ shapes: definition.shapes, age: 0, layerId: BASE_LAYER_ID }];
  }
  const frame = graphicSymbolFrame(definition.timeline.duration, playback.mode, playback.firstFrame, elapsed);
  return symbolLayers(definition)
    .filter((layer) => layer.visible)
    .map((layer) => {
      const key = keyAtFrame(layer, frame);
      return { shapes: key.shapes, age: frame - key.frame, layerId: layer.id };
    });
}

/** A group paint item for an instance drawn with masks or effects. */
export interface MaskedSymbolItem {
  kind: 'masked-symbol';
  opacity: number;
  masks: readonly LayerMask[];
  blur?: number;
  blend?: string;
  tint?: Tint;
  layers: { layerId: string; shapes: Shape[] }[];
}

export type RenderItem = Shape | MaskedSymbolItem;

export interface ExpansionHooks {
  /** Movie frames of a movie instance (its expanded id and symbol id); 0 when absent. */
  movieFrame?: (instance: Shape) => number | undefined;
  /** An instance played as a movie clip that this accepts stays unexpanded. */
  keepMovie?: (instance: Shape) => boolean;
  /** An instance that this accepts stays unexpanded; `age` is the frames its key has shown. */
  stop?: (instance: Shape, definition: SymbolDefinition, age: number) => boolean;
  /** Receives every paint item in order, with group items for instances drawn with masks or effects. */
  renderList?: RenderItem[];
  /** State frame of a button instance, if it shows one. */
  buttonState?: (instance: Shape, renderList: RenderItem[] | undefined) => number | undefined;
}

/** The instance is drawn with a blur, blend mode or tint of its own. */
export function hasInstanceEffects(shape: Shape): boolean {
  return (
    shape.instanceBlur !== undefined ||
    shape.instanceBlend !== undefined ||
    (shape.instanceTint !== undefined && shape.instanceTint.amount !== 0)
  );
}

/**
 * A symbol as the expander needs it: its size, whether it is a button, its
 * timeline's layer masks and its visible layers at a local time. Documents
 * answer their definitions; an exported animation answers its compiled frames.
 */
export interface ArtworkDefinition {
  id: string;
  width: number;
  height: number;
  button: boolean;
  masks: readonly LayerMask[];
  layersAt(elapsed: number, playback: SymbolPlayback): SymbolLayerArtwork[];
  /** The document's definition, when there is one. */
  source?: SymbolDefinition;
}

/** Where the expander finds the symbols that instances place. */
export interface ArtworkSource {
  definition(id: string): ArtworkDefinition | undefined;
}

/** The document's symbols as an artwork source. */
export function documentArtworkSource(project: Pick<Project, 'symbols'>): ArtworkSource {
  const definitions = new Map<string, ArtworkDefinition>();
  for (const symbol of project.symbols ?? []) {
    definitions.set(symbol.id, {
      id: symbol.id,
      width: symbol.width,
      height: symbol.height,
      button: symbol.buttonStates !== undefined,
      masks: symbol.timeline?.layerMasks ?? [],
      layersAt: (elapsed, playback) => symbolLayerArtworkAt(symbol, elapsed, playback),
      source: symbol,
    });
  }
  return { definition: (id) => definitions.get(id) };
}

const isArtworkSource = (value: Pick<Project, 'symbols'> | ArtworkSource): value is ArtworkSource =>
  typeof (value as Partial<ArtworkSource>).definition === 'function';

/** Drawable shapes with every symbol instance replaced by its placed artwork. */
export function expandSymbolArtwork(
  project: Pick<Project, 'symbols'> | ArtworkSource,
  shapes: readonly Shape[],
  elapsed: number,
  movieFrame?: ExpansionHooks['movieFrame'],
  keepMovie?: ExpansionHooks['keepMovie'],
  stop?: ExpansionHooks['stop'],
  renderList?: RenderItem[],
  buttonState?: ExpansionHooks['buttonState'],
): Shape[] {
  const source = isArtworkSource(project) ? project : documentArtworkSource(project);
  const output: Shape[] = [];
  let visits = 0;

  const emit = (shape: Shape, target: Shape[] | undefined) => {
    if (target) {
      target.push(shape);
      return;
    }
    output.push(shape);
    if (output.length > OUTPUT_LIMIT) throw new Error('Expanded symbol artwork exceeds the frame limit.');
    renderList?.push(shape);
  };

  const walk = (list: readonly Shape[], age: number, chain: string[], target: Shape[] | undefined): void => {
    for (const shape of list) {
      visits += 1;
      if (visits > VISIT_LIMIT) throw new Error('Expanded symbol artwork exceeds the frame limit.');
      if (shape.kind !== 'symbol') {
        emit(shape, target);
        continue;
      }
      const playback = playbackOf(shape);
      if (playback.mode === 'movie' && keepMovie?.(shape)) {
        emit(shape, target);
        continue;
      }
      const definition = shape.symbolId === undefined ? undefined : source.definition(shape.symbolId);
      if (!definition) throw new Error('Missing symbol definition.');
      if (chain.includes(definition.id) || chain.length >= NESTING_LIMIT) {
        throw new Error('Nested symbol cycle or depth limit.');
      }
      if (definition.source && stop?.(shape, definition.source, age)) {
        emit(shape, target);
        continue;
      }
      const button = definition.button;
      const stateFrame = button ? buttonState?.(shape, renderList) : undefined;
      const contentElapsed = playback.mode === 'movie' ? (movieFrame?.(shape) ?? 0) : age;
      const contentPlayback: SymbolPlayback = stateFrame !== undefined ? { mode: 'single', firstFrame: stateFrame } : playback;
      const layers = definition.layersAt(contentElapsed, contentPlayback);
      const masks = definition.masks;
      const grouped = renderList !== undefined && target === undefined && (masks.length > 0 || (!button && hasInstanceEffects(shape)));
      let group: MaskedSymbolItem | undefined;
      if (grouped) {
        group = { kind: 'masked-symbol', opacity: shape.opacity ?? 1, masks, layers: [] };
        if (shape.instanceBlur !== undefined) group.blur = shape.instanceBlur;
        if (shape.instanceBlend !== undefined) group.blend = shape.instanceBlend;
        if (shape.instanceTint !== undefined) group.tint = shape.instanceTint;
        renderList?.push(group);
      }
      const placement = symbolPlacement(shape, definition);
      for (const layer of layers) {
        const layerTarget = group ? [] : target;
        if (group && layerTarget) group.layers.push({ layerId: layer.layerId, shapes: layerTarget });
        const prefix = placedPrefix(shape, layer.layerId);
        const placed = placedLayer(layer.shapes, shape, definition.source ?? definition, placement, prefix, group === undefined);
        walk(placed, layer.age, [...chain, definition.id], layerTarget);
      }
    }
  };
  walk(shapes, elapsed, [], undefined);
  return output;
}

/** An instance's placement of its symbol's artwork: its matrix with the scale from the symbol's size to its own. */
export function symbolPlacement(instance: Shape, symbol: { width: number; height: number }): Matrix {
  const scaleX = symbol.width === 0 ? 1 : instance.width / symbol.width;
  const scaleY = symbol.height === 0 ? 1 : instance.height / symbol.height;
  return multiplyMatrix(shapeMatrix(instance), [scaleX, 0, 0, scaleY, 0, 0]);
}

/** Copies of a symbol layer's shapes placed for an instance, their ids and groups under `prefix`, their opacity times the instance's. */
export function placeSymbolShapes(contents: readonly Shape[], instance: Shape, placement: Matrix, prefix: string): Shape[] {
  return contents.map((content) => placeShape(content, instance, placement, prefix, true, false));
}

/** The id prefix of the shapes a symbol layer places for an instance. */
export function placedPrefix(instance: Shape, layerId: string): string {
  return `${instance.id}${layerId === BASE_LAYER_ID ? '' : `/${layerId}`}/`;
}

interface PlacedLayer {
  /** The document's definition (or the compiled one) the copies were placed for. */
  definition: object;
  prefix: string;
  carryOpacity: boolean;
  shapes: Shape[];
}

/**
 * Placed copies of a layer's shapes per frozen instance and frozen shape
 * list. Frozen records never change, so every expansion of the same
 * instance at the same definition frame answers the same (frozen) copies:
 * a stage repainting many instances builds them once, and its per-shape
 * caches of paths and bounds keep meeting the same objects.
 */
const placedLayers = new WeakMap<Shape, WeakMap<readonly Shape[], PlacedLayer>>();

function placedLayer(contents: readonly Shape[], instance: Shape, owner: object, placement: Matrix, prefix: string, carryOpacity: boolean): Shape[] {
  const frozen = Object.isFrozen(instance) && Object.isFrozen(contents);
  if (!frozen) return contents.map((content) => placeShape(content, instance, placement, prefix, carryOpacity, false));
  let byList = placedLayers.get(instance);
  if (!byList) {
    byList = new WeakMap();
    placedLayers.set(instance, byList);
  }
  const known = byList.get(contents);
  if (known && known.definition === owner && known.prefix === prefix && known.carryOpacity === carryOpacity) return known.shapes;
  const shapes = Object.freeze(contents.map((content) => placeShape(content, instance, placement, prefix, carryOpacity, true))) as Shape[];
  byList.set(contents, { definition: owner, prefix, carryOpacity, shapes });
  return shapes;
}

/**
 * A document symbol layer's shapes placed for an instance drawn without a
 * group, as the expander places them, each copy frozen (the copies of a
 * frozen instance and list are the expander's own).
 */
export function placedSymbolLayer(contents: readonly Shape[], instance: Shape, definition: SymbolDefinition, layerId: string): readonly Shape[] {
  const placement = symbolPlacement(instance, definition);
  const prefix = placedPrefix(instance, layerId);
  if (Object.isFrozen(instance) && Object.isFrozen(contents)) return placedLayer(contents, instance, definition, placement, prefix, true);
  return contents.map((content) => placeShape(content, instance, placement, prefix, true, true));
}

function placeShape(content: Shape, instance: Shape, placement: Matrix, prefix: string, carryOpacity: boolean, frozen: boolean): Shape {
  const m = multiplyMatrix(placement, shapeMatrix(content));
  const copy: Shape = { ...content, x: m[4], y: m[5], rotation: 0, transform: [m[0], m[1], m[2], m[3]], id: prefix + content.id };
  if (carryOpacity && instance.opacity !== undefined) copy.opacity = (content.opacity ?? 1) * instance.opacity;
  const groups = [...(instance.groups ?? []), ...(content.groups ?? []).map((group) => prefix + group)];
  if (groups.length > 0) copy.groups = groups;
  if (content.groupBlur) copy.groupBlur = { ...content.groupBlur, group: prefix + content.groupBlur.group };
  if (frozen) {
    Object.freeze(copy.transform);
    if (copy.groups) Object.freeze(copy.groups);
    if (copy.groupBlur) Object.freeze(copy.groupBlur);
    Object.freeze(copy);
  }
  return copy;
}

/** Instance path of a movie clip placed on a root layer under its expanded id. */
export function movieInstancePath(layerId: string, instance: Shape): string {
  return `${layerId}/${instance.id}/${instance.symbolId}`;
}

function layerShapesAt(project: Project, layer: Layer, frame: number, clock: PresentationClockRecord, renderList?: RenderItem[]): Shape[] {
  const key = keyAtFrame(layer, frame);
  return expandSymbolArtwork(
    project,
    key.shapes,
    frame - key.frame,
    (instance) => clock[movieInstancePath(layer.id, instance)] ?? 0,
    undefined,
    undefined,
    renderList,
  );
}

function clampFrame(project: Project, frame: number): number {
  return Math.min(Math.max(0, Math.floor(frame)), project.duration - 1);
}

/** The drawable shapes of all visible layers at a frame, bottom to top. */
export function frameArtwork(project: Project, frame: number, clock: PresentationClockRecord = {}, renderList?: RenderItem[]): Shape[] {
  const shown = hideGuideLayers(project);
  const at = clampFrame(shown, frame);
  return shown.layers.filter((layer) => layer.visible).flatMap((layer) => layerShapesAt(shown, layer, at, clock, renderList));
}

/** No shape of the list is a symbol instance, and it is short enough to be a frame's artwork. */
function holdsNoSymbol(shapes: readonly Shape[]): boolean {
  if (shapes.length > OUTPUT_LIMIT) return false;
  for (let index = 0; index < shapes.length; index += 1) if (shapes[index].kind === 'symbol') return false;
  return true;
}

/**
 * Per layer its drawable shapes at a frame (hidden layers yield no shapes).
 * With `share`, a key list that holds no symbol instance is answered itself
 * instead of a copy (for a caller that owns the document's lists).
 */
export function frameLayerArtwork(project: Project, frame: number, clock: PresentationClockRecord = {}, share = false): { layerId: string; shapes: Shape[] }[] {
  const shown = hideGuideLayers(project);
  const at = clampFrame(shown, frame);
  return shown.layers.map((layer) => {
    if (!layer.visible) return { layerId: layer.id, shapes: [] };
    const key = share ? keyAtFrame(layer, at) : undefined;
    return { layerId: layer.id, shapes: key && holdsNoSymbol(key.shapes) ? key.shapes : layerShapesAt(shown, layer, at, clock) };
  });
}

/** Timeline frame shown at a playback time. */
export function playbackFrameAt(seconds: number, fps: number, duration: number): number {
  return Math.floor(Math.max(0, seconds) * fps) % duration;
}

/** A frames record (safe integers ≥ 0) or, with fractions allowed, an origins record (finite ≥ 0). */
export function checkPresentationClockRecord(record: unknown, allowFractions = false): asserts record is PresentationClockRecord {
  if (typeof record !== 'object' || record === null || Array.isArray(record)) {
    throw new Error('Choose an original presentation clock record.');
  }
  const proto = Object.getPrototypeOf(record);
  if (proto !== Object.prototype && proto !== null) throw new Error('Choose an original presentation clock record.');
  for (const value of Object.values(record)) {
    const ok =
      typeof value === 'number' &&
      value >= 0 &&
      (allowFractions ? Number.isFinite(value) : Number.isSafeInteger(value));
    if (!ok) throw new Error('Invalid presentation clock position.');
  }
}

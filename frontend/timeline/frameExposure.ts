// What a layer shows over frames: a key is shown until the next key or the
// end of the timeline. Shared helpers of the frame range operations: the
// common checks, the artwork in effect at a frame (graphic symbols advanced),
// continuation keys and the shifting of a layer's records.
import { cloneJson, contentStamp } from '../base/plainData';
import { keyAtFrame } from '../document/project';
import { draftView } from '../document/documentValues';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { graphicSymbolFrame } from '../motion/symbolPlayback';
import { checkRememberedBaseline, checkRememberedReconstruction } from '../motion/rememberedMotion';
import type { RememberedMotionSpan } from '../document/motionRecords';
import { symbolLayers } from '../document/symbols';

export const DURATION_LIMIT = 100_000;
export const INVALID_RANGE = 'Invalid frame range.';
export const LAYERS_REFUSED = 'Select existing, unlocked timeline layers.';
export const LAYER_REFUSED = 'Timeline layer is locked or missing.';
export const DURATION_EXCEEDED = 'Timeline duration limit exceeded.';

export function isFrameIn(value: unknown, min: number, max: number): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= min && value <= max;
}

/** 0 ≤ start ≤ end < duration with integer bounds. */
export function checkRange(project: Project, start: number, end: number, message = INVALID_RANGE): void {
  if (!isFrameIn(start, 0, project.duration - 1) || !isFrameIn(end, start, project.duration - 1)) throw new Error(message);
}

/** The selected layers, which must exist, be distinct and be unlocked. */
export function selectedLayers(project: Project, layerIds: readonly string[], message = LAYERS_REFUSED): Layer[] {
  if (!Array.isArray(layerIds) || layerIds.length === 0 || new Set(layerIds).size !== layerIds.length) throw new Error(message);
  return layerIds.map((id) => {
    const layer = project.layers.find((candidate) => candidate.id === id);
    if (!layer || layer.locked) throw new Error(message);
    return layer;
  });
}

export function draftLayer(draft: Project, layerId: string): Layer {
  return draft.layers[draftView(draft.layers).findIndex((layer) => layer.id === layerId)] as Layer;
}

function copy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/**
 * A copy of a shape list shown `elapsed` frames after its key: graphic symbol
 * instances that play (loop or once, with a timeline, not buttons) start at
 * the symbol frame they showed there.
 */
export function advancedShapes(project: Project, shapes: readonly Shape[], elapsed: number): Shape[] {
  const result = copy(shapes as Shape[]);
  if (elapsed <= 0) return result;
  for (const shape of result) {
    if (shape.symbolId === undefined) continue;
    const symbol = (project.symbols ?? []).find((candidate) => candidate.id === shape.symbolId);
    const playback = shape.symbolPlayback ?? { mode: 'loop' as const, firstFrame: 0 };
    if (!symbol?.timeline || symbol.buttonStates || (playback.mode !== 'loop' && playback.mode !== 'once')) continue;
    const firstFrame = graphicSymbolFrame(symbol.timeline.duration, playback.mode, playback.firstFrame, elapsed);
    shape.symbolPlayback = { ...playback, firstFrame };
  }
  return result;
}

/** A copy of the shapes in effect at a frame, graphic symbols advanced to it. */
export function shapesInEffect(project: Project, layer: Layer, frame: number): Shape[] {
  const key = keyAtFrame(layer, frame);
  return advancedShapes(project, key.shapes, frame - key.frame);
}

export function keyIndexAt(layer: Layer, frame: number): number {
  return layer.keys.findIndex((key) => key.frame === frame);
}

/** Puts a key into a layer's sorted key list, replacing one at the same frame. */
export function putKey(layer: Layer, key: LayerKey): void {
  const keys = draftView(layer.keys).filter((candidate) => candidate.frame !== key.frame);
  keys.push(key);
  keys.sort((a, b) => a.frame - b.frame);
  layer.keys = keys;
}

/**
 * The continuation key: at `frame` (inside the timeline and holding no key)
 * a key with the shapes that `original` showed at `sourceFrame`.
 */
export function addContinuationKey(project: Project, layer: Layer, original: Layer, frame: number, duration: number, sourceFrame = frame): void {
  if (frame < 0 || frame >= duration || keyIndexAt(layer, frame) >= 0) return;
  putKey(layer, { frame, shapes: shapesInEffect(project, original, sourceFrame) });
}

/** Adds an empty key at `frame` unless one is there. */
export function addBlankKey(layer: Layer, frame: number): void {
  if (keyIndexAt(layer, frame) < 0) putKey(layer, { frame, shapes: [] });
}

/** The last frame a key is shown on (the frame before the next key, or the last frame). */
export function exposureEnd(layer: Layer, index: number, duration: number): number {
  return index + 1 < layer.keys.length ? layer.keys[index + 1].frame - 1 : duration - 1;
}

export function sameArtwork(a: readonly Shape[] | undefined, b: readonly Shape[] | undefined): boolean {
  return JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
}

/** The shapes of the key exactly at a frame. */
export function keyShapesAt(layer: Layer, frame: number): Shape[] | undefined {
  return layer.keys.find((key) => key.frame === frame)?.shapes;
}

/**
 * A remembered span whose generated keys are still exactly what it generated and what its recipe, sampled live,
 * reproduces; otherwise `message`. The layer may be a working copy of one of the project's layers.
 */
export function requireGeneratedArtwork(project: Project, layer: Layer, span: RememberedMotionSpan, message: string): void {
  let interior: LayerKey[];
  try {
    interior = checkRememberedBaseline(layer, span);
  } catch {
    throw new Error(message);
  }
  const plain = JSON.parse(JSON.stringify(layer)) as Layer;
  checkRememberedReconstruction({ ...project, layers: [plain] }, plain, span, interior, message);
}

const SYMBOL_ARTWORK_BUDGET = 100_000;

/**
 * In a symbol timeline (the document presenting the layers of symbol
 * `symbolId`, with the library in `symbols`): the shapes of every key of the
 * document's layers and of every other library symbol stay within the budget.
 */
export function checkSymbolArtworkBudget(project: Project, symbolId: string): void {
  let total = 0;
  const count = (layers: readonly Layer[]) => {
    for (const layer of layers) for (const key of layer.keys) total += key.shapes.length;
  };
  count(project.layers);
  for (const symbol of project.symbols ?? []) if (symbol.id !== symbolId) count(symbolLayers(symbol));
  if (total > SYMBOL_ARTWORK_BUDGET) throw new Error('Motion would exceed the existing project symbol artwork budget.');
}

/** The content stamp of a source that could change under a preparation; a deeply frozen document cannot. */
export function sourceStamp(value: unknown): string | undefined {
  return Object.isFrozen(value) ? undefined : contentStamp(value);
}

/**
 * Whether the parts of a candidate that differ from the document it was
 * prepared from (by identity: fields, layers, keys and span lists) are plain
 * data that a clone reproduces exactly.
 */
export function candidateIsPlain(before: Project, after: Project): boolean {
  const same = (value: unknown) => contentStamp(cloneJson(value)) === contentStamp(value);
  for (const field of Object.keys(after) as (keyof Project)[]) {
    if (field !== 'layers' && after[field] !== before[field] && !same(after[field])) return false;
  }
  for (let index = 0; index < after.layers.length; index += 1) {
    const layer = after.layers[index];
    if (layer === before.layers[index]) continue;
    const old = before.layers[index]?.id === layer.id ? before.layers[index] : before.layers.find((candidate) => candidate.id === layer.id);
    if (old === layer) continue;
    const { keys, ...settings } = layer;
    if (!same(settings)) return false;
    // Keys are ordered by frame: a key the old layer holds is the one in effect at its frame there.
    for (const key of keys) if (!(old && keyAtFrame(old, key.frame) === key) && !same(key)) return false;
  }
  return true;
}


// Tweens on the timeline: the timeline shows motion and shape tweens between
// keyframes, not spans. This module maps a frame to the tween that owns it,
// proposes the tween dialog's range and converts a range of a layer into a
// tween — a live span on the root timeline, a remembered span with automatic
// refresh on a symbol's own timeline, or an open motion tween on one key. The
// conversion answers a candidate document that the caller commits as one step.
import { assertPlainData, cloneJson, contentStamp, isPlainRecord } from '../base/plainData';
import { validateMotionEasing, type MotionEasing } from '../document/easing';
import {
  parseNodeHints,
  type LiveMotionSpan,
  type MotionRecipe,
  type MotionSpanOptions,
  type NodeMatchingRecipe,
  type OpenMotionTween,
  type RememberedMotionSpan,
  type TweenSettings,
} from '../document/motionRecords';
import { atan2, cos, sin } from '../base/deterministicMath';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, LayerKey, Matrix, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolLayers, symbolShapeLists } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { pairArtworkItems } from '../geometry/artworkMatching';
import { multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { addLiveMotionSpans, removeLiveMotionSpans } from './liveMotionAdmission';
import { createLiveMotionSampler } from './liveMotionSampler';
import { morphPairingSignature, motionSignature } from './motionSignature';
import { checkRememberedBaseline, checkRememberedReconstruction, createRememberedMotion } from './rememberedMotion';
import { checkMotionSymbolClocks } from './symbolClocks';

type AnySpan = LiveMotionSpan | RememberedMotionSpan;

/** A span is a shape tween when its options interpolate nodes or primitives. */
export function tweenKind(span: { options?: MotionSpanOptions }): 'shape' | 'motion' {
  return span.options?.nodes === true || span.options?.primitives === true ? 'shape' : 'motion';
}

/** The key shown at the frame: the last key at or before it, the first key when none is. */
export function exposedKey(layer: Layer, frame: number): LayerKey | undefined {
  return layer.keys.length === 0 ? undefined : keyAtFrame(layer, frame);
}

/** The exposed key's open motion tween, when that key has artwork. */
export function openTweenAtFrame(layer: Layer, frame: number): OpenMotionTween | undefined {
  const key = exposedKey(layer, frame);
  return key && key.shapes.length > 0 ? key.openMotionTween : undefined;
}

export type OwnedTween = { live: true; span: LiveMotionSpan } | { live?: undefined; span: RememberedMotionSpan };

/**
 * The tween owning a frame: a live span, then a remembered one, with
 * start ≤ frame < end; else a live, then a remembered span ending at the key
 * frame, so a span's last frame belongs to it only through its end key.
 */
export function tweenAtFrame(layer: Layer, frame: number, keyFrame = exposedKey(layer, frame)?.frame): OwnedTween | undefined {
  const live = layer.liveMotionSpans ?? [];
  const remembered = layer.motionSpans ?? [];
  const inside = (span: AnySpan) => span.start <= frame && frame < span.end;
  const ending = (span: AnySpan) => span.end === keyFrame;
  const a = live.find(inside);
  if (a) return { live: true, span: a };
  const b = remembered.find(inside);
  if (b) return { span: b };
  const c = live.find(ending);
  if (c) return { live: true, span: c };
  const d = remembered.find(ending);
  return d ? { span: d } : undefined;
}

/** The layer's tween label in its properties. */
export function tweenLabel(layer: Layer): string {
  const kinds = new Set([...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])].map(tweenKind));
  if (layer.keys.some((key) => key.openMotionTween !== undefined && key.shapes.length > 0)) kinds.add('motion');
  if (kinds.size === 2) return 'Motion / Shape tweens';
  if (kinds.has('shape')) return 'Shape tween';
  return kinds.has('motion') ? 'Motion tween' : '';
}

/** The range the tween dialog proposes at a frame. */
export function defaultTweenRange(document: Project, layerId: string, frame: number, current?: { start: number; end: number }): { start: number; end: number } {
  const layer = document.layers.find((candidate) => candidate.id === layerId);
  if (!layer) throw new Error('Choose an existing layer.');
  if (current && current.end - current.start >= 2) return { start: current.start, end: current.end };
  const owner = [...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])].find(
    (span) => (span.start <= frame && frame < span.end) || span.end === frame,
  );
  if (owner) return { start: owner.start, end: owner.end };
  const start = exposedKey(layer, frame)?.frame ?? frame;
  const next = layer.keys.find((key) => key.frame > start);
  if (next) return { start, end: next.shapes.length > 0 ? next.frame : next.frame - 1 };
  return { start, end: Math.min(document.duration - 1, start + Math.max(2, Math.round(document.fps))) };
}

// ------------------------------------------------------------ shape hints

const AUTOMATIC = 'Choose an existing shape tween with automatic contour matching.';
const HINT_KEYS = new Set(['spanId', 'text', 'pair']);

/** The typed node hints of a shape tween: the span they edit, their text and the artwork pair they belong to. */
export interface ShapeHintsRequest {
  spanId: string;
  text: string;
  pair?: { sourceId: string; targetId: string };
}

function isShapeHintsRequest(value: unknown): value is ShapeHintsRequest {
  if (!isPlainRecord(value) || !Object.keys(value).every((name) => HINT_KEYS.has(name))) return false;
  if (typeof value.spanId !== 'string' || typeof value.text !== 'string') return false;
  if (value.pair === undefined) return true;
  const pair = value.pair;
  return isPlainRecord(pair) && Object.keys(pair).length === 2 && typeof pair.sourceId === 'string' && typeof pair.targetId === 'string';
}

type AutomaticNodes = Exclude<NodeMatchingRecipe, boolean>;

/** The node matching of a span whose correspondence is automatic contour matching (shapes and curves, nothing else). */
export function automaticNodeMatching(span: AnySpan): AutomaticNodes | undefined {
  const correspondence = span.correspondence;
  if (tweenKind(span) !== 'shape' || !correspondence || Object.keys(correspondence).some((name) => name !== 'nodes')) return undefined;
  const nodes = correspondence.nodes;
  if (typeof nodes !== 'object' || nodes.shapes !== true || nodes.curves !== true || nodes.distance !== undefined) return undefined;
  return nodes;
}

export interface ShapeTweenPair {
  source: Shape;
  target: Shape;
}

/**
 * The artwork pairs of a shape tween with automatic matching, in end-key
 * stacking order: each start item with the end item it is matched to. Items
 * that grow from or shrink to nothing have no pair.
 */
export function shapeTweenPairs(span: AnySpan, startKey: LayerKey, endKey: LayerKey): ShapeTweenPair[] {
  const nodes = automaticNodeMatching(span);
  const options = span.options ?? {};
  const same = (a: Shape, b: Shape) => morphPairingSignature(a, options) === morphPairingSignature(b, options);
  const partners = pairArtworkItems(startKey.shapes, endKey.shapes, nodes?.hints, same, nodes?.artworkHints ?? []);
  return [...partners].sort(([a], [b]) => a - b).map(([target, { start }]) => ({ source: startKey.shapes[start], target: endKey.shapes[target] }));
}

/** The live shape tween with its node hints replaced as the settings' `shapeHints` ask. */
function withShapeHints(layer: Layer, existing: LiveMotionSpan | undefined, settings: TweenSettings): LiveMotionSpan {
  const request = settings.shapeHints;
  if (!isShapeHintsRequest(request)) throw new Error('Choose supported tween settings.');
  const nodes = existing && existing.id === request.spanId && settings.kind === 'shape' ? automaticNodeMatching(existing) : undefined;
  const startKey = layer.keys.find((key) => key.frame === settings.start);
  const endKey = layer.keys.find((key) => key.frame === settings.end);
  if (!existing || !nodes || !startKey || !endKey) throw new Error(AUTOMATIC);
  let parsed: NodeMatchingRecipe;
  try {
    parsed = parseNodeHints(request.text, false, true);
  } catch {
    throw new Error('Choose curved shape matching.');
  }
  if (typeof parsed !== 'object' || parsed.curves !== true) throw new Error('Choose curved shape matching.');
  const hints = parsed.hints;
  const next: AutomaticNodes = { ...cloneJson(nodes) };
  if (request.pair !== undefined) {
    const { sourceId, targetId } = request.pair;
    let pairs: ShapeTweenPair[];
    try {
      pairs = shapeTweenPairs(existing, startKey, endKey);
    } catch {
      throw new Error('Choose a matched pair from the original artwork.');
    }
    if (!pairs.some((pair) => pair.source.id === sourceId && pair.target.id === targetId)) {
      throw new Error('Choose a matched pair from the original artwork.');
    }
    const others = (next.artworkHints ?? []).filter((entry) => entry.sourceId !== sourceId && entry.targetId !== targetId);
    next.artworkHints = [...others, { sourceId, targetId, hints: hints ?? null }];
  } else {
    if (startKey.shapes.length !== 1 || endKey.shapes.length !== 1 || nodes.artworkHints !== undefined) {
      throw new Error('Choose an original artwork pair to edit.');
    }
    if (hints !== undefined) next.hints = hints;
    else delete next.hints;
  }
  return { ...cloneJson(existing), correspondence: { nodes: next } };
}

// ------------------------------------------------------------ symbolize

/**
 * Turns the selected artwork of a root layer's key into a new library symbol
 * named `name`, in place, and answers the instance that now stands for it.
 */
export type SymbolMaker = (document: Project, layerId: string, frame: number, selectedIds: readonly string[], name: string) => Shape;

const MIXED_SYMBOLS = 'Use one existing symbol per motion tween, or separate mixed symbol artwork onto its own layer.';
const SAME_ARTWORK = 'Motion tween endpoints must contain the same artwork. Use a shape tween for changing vector geometry or paint.';
const TOGETHER = 'Move the frame artwork together, or put independently moving objects on separate tween layers.';
const SINGULAR = 'Motion tween artwork needs an invertible transform.';
const TOLERANCE = 128 * Number.EPSILON;

/** "Tween " and the smallest number n ≥ 1 no symbol is named with yet. */
export function tweenSymbolName(document: Project): string {
  const names = new Set((document.symbols ?? []).map((symbol) => symbol.name));
  let n = 1;
  while (names.has(`Tween ${n}`)) n += 1;
  return `Tween ${n}`;
}

/** What an item is, apart from its id, position, rotation and transform. */
function artworkSignature(shape: Shape): string {
  const { id: _id, transform: _transform, ...rest } = shape;
  return `${shape.opacity ?? 1}|${motionSignature(rest as Shape, {})}`;
}

const determinant = (m: Matrix) => m[0] * m[3] - m[1] * m[2];

function invert(m: Matrix): Matrix {
  const det = determinant(m);
  return [m[3] / det, -m[1] / det, -m[2] / det, m[0] / det, (m[2] * m[5] - m[3] * m[4]) / det, (m[1] * m[4] - m[0] * m[5]) / det];
}

/** Equal within the relative tolerance, scaled by the largest entry of either matrix. */
function nearlyEqual(a: Matrix, b: Matrix): boolean {
  const scale = Math.max(1, ...a.map(Math.abs), ...b.map(Math.abs));
  return a.every((value, index) => Math.abs(value - b[index]) <= TOLERANCE * scale);
}

function invertible(shapes: readonly Shape[]): void {
  for (const shape of shapes) {
    const det = determinant(shapeMatrix(shape));
    if (!Number.isFinite(det) || det === 0) throw new Error(SINGULAR);
  }
}

/** The one affine map that carries every start item onto its end item, in stacking order. */
function commonMap(from: readonly Shape[], to: readonly Shape[]): Matrix {
  if (from.length !== to.length || from.some((shape, index) => artworkSignature(shape) !== artworkSignature(to[index]))) {
    throw new Error(SAME_ARTWORK);
  }
  invertible(from);
  invertible(to);
  const map = multiplyMatrix(shapeMatrix(to[0]), invert(shapeMatrix(from[0])));
  if (!map.every(Number.isFinite) || determinant(map) === 0) throw new Error(SINGULAR);
  if (!from.every((shape, index) => nearlyEqual(multiplyMatrix(map, shapeMatrix(shape)), shapeMatrix(to[index])))) throw new Error(TOGETHER);
  return map;
}

/** Where the instance shows the definition's items on the stage. */
function instancePlacement(instance: Shape, definition: SymbolDefinition): Matrix {
  const scaleX = definition.width === 0 ? 1 : instance.width / definition.width;
  const scaleY = definition.height === 0 ? 1 : instance.height / definition.height;
  return multiplyMatrix(shapeMatrix(instance), [scaleX, 0, 0, scaleY, 0, 0]);
}

/** The instance shows exactly the given items. */
function showsArtwork(instance: Shape, definition: SymbolDefinition, artwork: readonly Shape[]): boolean {
  const placement = instancePlacement(instance, definition);
  return (
    definition.shapes.length === artwork.length &&
    definition.shapes.every(
      (shape, index) =>
        artworkSignature(shape) === artworkSignature(artwork[index]) &&
        nearlyEqual(multiplyMatrix(placement, shapeMatrix(shape)), shapeMatrix(artwork[index])),
    )
  );
}

/**
 * The same instance (same id, so the tween pairs them) moved by the map: translation from the map, the
 * rotation of its linear part when that keeps orientation, and the rest as
 * its transform (left out when unchanged and unrotated).
 */
function placedByMap(instance: Shape, map: Matrix): Shape {
  const [a, b, c, d, x, y] = multiplyMatrix(map, shapeMatrix(instance));
  const theta = a * d - b * c > 0 ? atan2(b - c, a + d) : 0;
  const cs = cos(theta);
  const sn = sin(theta);
  const transform: [number, number, number, number] = [cs * a + sn * b, cs * b - sn * a, cs * c + sn * d, cs * d - sn * c];
  const placed: Shape = { ...cloneJson(instance), x, y, rotation: theta === 0 ? 0 : (theta * 180) / Math.PI };
  const old = instance.transform ?? [1, 0, 0, 1];
  const unchanged = transform.every((value, index) => Math.abs(value - old[index]) <= TOLERANCE * Math.max(1, Math.abs(old[index])));
  if (unchanged && placed.rotation === 0) {
    if (instance.transform) placed.transform = cloneJson(instance.transform);
    else delete placed.transform;
  } else {
    placed.transform = transform;
  }
  return placed;
}

const singleInstance = (key: LayerKey) => key.shapes.length === 1 && isInstance(key.shapes[0]);

/**
 * Turns the start key's artwork into a new library symbol and, when `end` is
 * given, puts one instance of it at the end key placed by the map that moves
 * the start artwork onto the end artwork. Keys that already hold exactly one
 * instance each stay as they are. Works on `work` (a root timeline) in place.
 */
function symbolizeEndpoints(work: Project, layerId: string, start: number, end: number | undefined, makeSymbol: SymbolMaker): void {
  const layerOf = () => work.layers.find((entry) => entry.id === layerId)!;
  const keyOf = (frame: number) => layerOf().keys.find((key) => key.frame === frame)!;
  const first = keyOf(start);
  const last = end === undefined ? undefined : keyOf(end);
  if (singleInstance(first) && (last === undefined || singleInstance(last))) return;
  if (first.shapes.some(isInstance) || last?.shapes.some(isInstance)) throw new Error(MIXED_SYMBOLS);
  const map = last ? commonMap(first.shapes, last.shapes) : undefined;
  if (!last) invertible(first.shapes);
  const startArtwork = cloneJson(first.shapes);
  const endArtwork = last ? cloneJson(last.shapes) : undefined;
  layerOf().drawingMode = 'object';
  const instance = makeSymbol(work, layerId, start, startArtwork.map((shape) => shape.id), tweenSymbolName(work));
  const definition = work.symbols?.find((symbol) => symbol.id === instance.symbolId);
  const made = keyOf(start);
  if (!definition || made.shapes.length !== 1 || made.shapes[0].id !== instance.id || !showsArtwork(instance, definition, startArtwork)) {
    throw new Error('Converted symbol artwork changed.');
  }
  if (map === undefined || endArtwork === undefined || end === undefined) return;
  const placed = placedByMap(instance, map);
  if (!showsArtwork(placed, definition, endArtwork)) throw new Error('Converted symbol endpoint changed.');
  keyOf(end).shapes = [placed];
}

// ------------------------------------------------------------ conversion

const RANGE = 'Choose start/end frames at least two frames apart within the timeline.';
const PROTECTED = 'Authored interior keys are protected. Choose adjacent endpoint keys.';
const SETTING_KEYS = new Set(['start', 'end', 'kind', 'affine', 'createEndpoints', 'ease', 'symbolize', 'shapeHints']);
const SYMBOL_SHAPE_BUDGET = 100_000;
const running = new Map<Project, { invalid: boolean }>();

function checkSettings(settings: TweenSettings, duration: number): void {
  const { start, end, kind, affine, createEndpoints, symbolize, ease } = settings;
  if (kind !== 'motion' && kind !== 'shape') throw new Error(RANGE);
  for (const flag of [affine, createEndpoints, symbolize]) if (flag !== undefined && typeof flag !== 'boolean') throw new Error(RANGE);
  if (symbolize === true && kind !== 'motion') throw new Error(RANGE);
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || start > end || end >= duration) throw new Error(RANGE);
  if (ease !== undefined) {
    try {
      validateMotionEasing(ease);
    } catch {
      throw new Error(RANGE);
    }
  }
}

const isInstance = (shape: Shape) => shape.symbolId !== undefined;
const hasSymbols = (key: LayerKey | undefined) => key?.shapes.some(isInstance) === true;

function removeFrom<T extends { id: string }>(list: T[] | undefined, id: string): T[] | undefined {
  const rest = (list ?? []).filter((entry) => entry.id !== id);
  return rest.length > 0 ? rest : undefined;
}

/** The symbol's timeline as a document of its layers (base layer first). */
function symbolTimelineDocument(document: Project, symbol: SymbolDefinition): Project {
  return { ...document, duration: symbol.timeline?.duration ?? 1, layers: symbolLayers(cloneJson(symbol)) };
}

/** The symbol with the layers of a converted timeline document written back. */
function writeSymbolTimeline(symbol: SymbolDefinition, timeline: Project): SymbolDefinition {
  const [base, ...others] = timeline.layers;
  const out = cloneJson(symbol);
  const first = base.keys.find((key) => key.frame === 0);
  out.shapes = first?.shapes ?? [];
  if (first?.openMotionTween) out.openMotionTween = first.openMotionTween;
  else delete out.openMotionTween;
  out.timeline = { ...(out.timeline ?? { duration: 1, keys: [] }), keys: base.keys.filter((key) => key.frame !== 0) };
  if (base.motionSpans) out.timeline.motionSpans = base.motionSpans;
  else delete out.timeline.motionSpans;
  if (others.length > 0 || symbol.timeline?.layers !== undefined) out.timeline.layers = others;
  return out;
}

/** The recipe of the new tween from the existing one and the settings. */
export function timelineTweenRecipe(existing: AnySpan | undefined, settings: TweenSettings, grouped: boolean): MotionRecipe {
  const options: MotionSpanOptions = { ...(existing?.options ?? {}), affine: settings.affine === true };
  if (!(settings.symbolize === true && existing !== undefined)) options.paint = true;
  let correspondence = existing?.correspondence ? cloneJson(existing.correspondence) : undefined;
  if (settings.kind === 'shape') {
    options.nodes = true;
    options.primitives = true;
    options.strokeWidth = true;
    const nodes = typeof correspondence?.nodes === 'object' ? correspondence.nodes : {};
    correspondence = { ...(correspondence ?? {}), nodes: { ...nodes, curves: true, shapes: true } };
  } else {
    for (const name of ['nodes', 'primitives', 'contourAreas', 'contourEdges', 'contourContacts', 'curveTangents', 'curveSelfContacts'] as const) delete options[name];
    if (correspondence !== undefined) {
      const { nodes, ...rest } = correspondence;
      const automatic = Object.keys(rest).length === 0 && typeof nodes === 'object' && Object.keys(nodes).every((name) => name === 'curves' || name === 'shapes');
      if (!automatic && !(Object.keys(rest).length === 0 && (nodes === undefined || nodes === true))) {
        throw new Error('This shape tween has saved contour correspondence. Use the detailed tween controls to preserve it.');
      }
      correspondence = undefined;
    }
  }
  const recipe: MotionRecipe = { ease: settings.ease ?? 'linear', options };
  if (existing?.rotation) recipe.rotation = cloneJson(existing.rotation);
  else if (grouped) recipe.rotation = { direction: 'shortest', turns: 0, rigidGroups: true };
  if (correspondence !== undefined) recipe.correspondence = correspondence;
  return recipe;
}

/**
 * Converts a range of a layer into a tween and answers the candidate
 * document; with `symbolId` the conversion works on that symbol's own timeline.
 */
export function convertTimelineTween(
  document: Project,
  layerId: string,
  settings: TweenSettings,
  validate: () => unknown = () => undefined,
  symbolId?: string,
  makeSymbol?: SymbolMaker,
): Project {
  const active = running.get(document);
  if (active) {
    active.invalid = true;
    throw new Error('Timeline tween conversion cannot reenter.');
  }
  const guard = { invalid: false };
  running.set(document, guard);
  try {
    return convert(document, layerId, settings, validate, symbolId, guard, makeSymbol);
  } finally {
    running.delete(document);
  }
}

function convert(
  document: Project,
  layerId: string,
  settings: TweenSettings,
  validate: () => unknown,
  symbolId: string | undefined,
  guard: { invalid: boolean },
  makeSymbol: SymbolMaker | undefined,
): Project {
  // 2. Plain data, the document's own checks and the stamps of both inputs.
  validateProject(document);
  if (!isPlainRecord(settings) || !Object.keys(settings).every((name) => SETTING_KEYS.has(name))) throw new Error('Choose supported tween settings.');
  try {
    assertPlainData(settings);
  } catch {
    throw new Error('Choose supported tween settings.');
  }
  const documentStamp = contentStamp(document);
  const settingsStamp = contentStamp(settings);
  const check = () => {
    const result = validate() as { then?: unknown } | undefined;
    if (typeof result === 'object' && result !== null && typeof result.then === 'function') throw new Error('Tween admission must be synchronous.');
    if (guard.invalid || contentStamp(document) !== documentStamp || contentStamp(settings) !== settingsStamp) {
      throw new Error('Original tween source or settings changed.');
    }
  };
  check();
  const { start, end, kind } = settings;
  const ease: MotionEasing = settings.ease ?? 'linear';
  // 3.–4. Settings (their end against the duration of the timeline they apply to), and the symbol timeline when one is named.
  checkSettings(settings, Infinity);
  let symbol: SymbolDefinition | undefined;
  let candidate = cloneJson(document);
  if (symbolId !== undefined) {
    symbol = candidate.symbols?.find((entry) => entry.id === symbolId);
    const timeline = symbol?.timeline;
    if (settings.symbolize === true || !symbol || (timeline?.duration ?? 1) > 10_000 || symbolLayers(symbol).some((layer) => layer.liveMotionSpans?.length)) {
      throw new Error('Choose a valid symbol timeline of at most 10,000 frames.');
    }
  }
  let work = symbol ? symbolTimelineDocument(candidate, symbol) : candidate;
  checkSettings(settings, work.duration);
  // 5. The layer.
  const layer = work.layers.find((entry) => entry.id === layerId);
  if (!layer || !layer.visible || layer.locked) throw new Error('Choose a visible, unlocked layer.');
  // 6. The existing tween: every overlapping tween has exactly this range, and there is at most one.
  const overlapping: AnySpan[] = [...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])].filter(
    (span) => span.start < end && span.end > start,
  );
  if (overlapping.length > 1 || overlapping.some((span) => span.start !== start || span.end !== end)) {
    throw new Error('Convert one complete tween range without overlapping other tweens.');
  }
  const existing = overlapping[0];
  const existingLive = existing !== undefined && (layer.liveMotionSpans ?? []).includes(existing as LiveMotionSpan);
  // 7. Shape hints of an existing live shape tween.
  if (settings.shapeHints !== undefined) {
    const hinted = withShapeHints(layer, existingLive ? (existing as LiveMotionSpan) : undefined, settings);
    layer.liveMotionSpans = (layer.liveMotionSpans ?? []).map((entry) => (entry.id === hinted.id ? hinted : entry));
    validateProject(candidate);
    const sampler = createLiveMotionSampler(candidate, layerId, hinted);
    try {
      sampler.sample(Math.floor((start + end) / 2));
    } finally {
      sampler.dispose();
    }
    return finish(candidate, undefined, candidate, check);
  }
  const symbolize = settings.symbolize === true;
  if (symbolize && makeSymbol === undefined) throw new Error('Choose supported tween settings.');
  const keyAt = (frame: number) => layer.keys.find((key) => key.frame === frame);
  // 8. An open motion tween on the start key.
  const endKey = keyAt(end);
  if (
    kind === 'motion' &&
    settings.createEndpoints !== true &&
    existing === undefined &&
    (start === end || !endKey || (end === start + 1 && endKey.shapes.length > 0))
  ) {
    const startKey = keyAt(start);
    if (!startKey || startKey.shapes.length === 0) throw new Error('Choose an authored keyframe with artwork to start the motion tween.');
    if (layer.keys.some((key) => key.frame > start && key.frame < end)) throw new Error(PROTECTED);
    if ([...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])].some((span) => span.start <= start && start < span.end)) {
      throw new Error('Choose an authored exposure outside another tween.');
    }
    if (symbolize) symbolizeEndpoints(work, layerId, start, undefined, makeSymbol!);
    work.layers.find((entry) => entry.id === layerId)!.keys.find((key) => key.frame === start)!.openMotionTween = { affine: settings.affine === true, ease };
    return finish(candidate, symbol, work, check);
  }
  // 9. A span needs two frames between its endpoints.
  if (end - start < 2) throw new Error(RANGE);
  // 10. Retire the existing tween.
  if (existing !== undefined && !existingLive) {
    const span = existing as RememberedMotionSpan;
    if (layer.keys.some((key) => key.frame >= start && key.frame <= end && hasSymbols(key))) {
      throw new Error('Use authored symbol endpoints before converting generated symbol animation.');
    }
    const message = 'Generated keys no longer match their recipe; detach to preserve edits.';
    let interior: LayerKey[];
    try {
      interior = checkRememberedBaseline(layer, span);
    } catch {
      throw new Error(message);
    }
    checkRememberedReconstruction(work, layer, span, interior, message);
    layer.keys = layer.keys.filter((key) => key.frame <= start || key.frame >= end);
    const rest = removeFrom(layer.motionSpans, span.id);
    if (rest) layer.motionSpans = rest;
    else delete layer.motionSpans;
  } else if (existing !== undefined) {
    work = removeLiveMotionSpans(work, [{ layerId, spanId: existing.id }], { validate: check });
    candidate = work;
  }
  const track = work.layers.find((entry) => entry.id === layerId)!;
  // 11. Endpoints.
  if (track.keys.some((key) => key.frame > start && key.frame < end)) throw new Error(PROTECTED);
  const clocks = symbol !== undefined || symbolize ? checkMotionSymbolClocks(work.symbols) : undefined;
  for (const frame of [start, end]) {
    const key = track.keys.find((entry) => entry.frame === frame);
    if (key) {
      if (key.shapes.length === 0) throw new Error('Blank authored endpoint keys are preserved. Choose nonempty endpoints.');
      continue;
    }
    if (settings.createEndpoints !== true) throw new Error('Create authored endpoint keys first or enable matching endpoint creation.');
    const shown = exposedKey(track, frame);
    if (!shown || shown.shapes.length === 0) throw new Error('Draw or place artwork before creating a tween.');
    if (shown.shapes.some(isInstance) && clocks === undefined) {
      throw new Error('Symbols need existing authored endpoint keys to preserve their playback clocks.');
    }
    const shapes = cloneJson(shown.shapes).map((shape) => {
      const maker = clocks?.(shape);
      return maker ? { ...shape, symbolPlayback: maker(frame - shown.frame) } : shape;
    });
    track.keys = [...track.keys, { frame, shapes }].sort((a, b) => a.frame - b.frame);
  }
  // 12. The frame's artwork becomes one symbol instance at each endpoint.
  if (symbolize) symbolizeEndpoints(work, layerId, start, end, makeSymbol!);
  const tweened = work.layers.find((entry) => entry.id === layerId)!;
  // 13. The start key loses its open tween; a shape tween needs ungrouped vector artwork.
  const first = tweened.keys.find((key) => key.frame === start)!;
  const last = tweened.keys.find((key) => key.frame === end)!;
  delete first.openMotionTween;
  const vector = (shape: Shape) => !isInstance(shape) && shape.text === undefined && shape.bitmap === undefined && !(shape.groups?.length);
  if (kind === 'shape' && !(first.shapes.every(vector) && last.shapes.every(vector))) {
    throw new Error('Shape tweens require ungrouped vector artwork; symbols, text and bitmaps stay untouched.');
  }
  // 14. The recipe.
  const grouped = [first, last].some((key) => key.shapes.some((shape) => (shape.groups?.length ?? 0) > 0));
  const recipe = timelineTweenRecipe(existing, settings, grouped);
  const id = existing?.id ?? newId();
  if (symbol !== undefined) {
    // 15. A remembered span with automatic refresh on the symbol's timeline, inside the library's artwork budget.
    const others = (work.symbols ?? []).filter((entry) => entry.id !== symbol!.id);
    let total = 0;
    for (const other of others) for (const list of symbolShapeLists(other)) total += list.length;
    for (const entry of work.layers) for (const key of entry.keys) total += key.shapes.length;
    total += (end - start - 1) * Math.max(first.shapes.length, last.shapes.length);
    if (total > SYMBOL_SHAPE_BUDGET) throw new Error('Motion would exceed the existing project symbol artwork budget.');
    const { ease: _ease, ...rest } = recipe;
    createRememberedMotion(work, [layerId], start, end, recipe.ease, rest);
    const spans = tweened.motionSpans!;
    const made = spans.find((span) => span.start === start && span.end === end)!;
    Object.assign(made, { ...made, id, autoRefresh: true });
    return finish(candidate, symbol, work, check);
  }
  // 16. A live span on the root timeline, in the first continuity mode admitted.
  const span: LiveMotionSpan = { id, start, end, ...recipe };
  const modes: (LiveMotionSpan['symbolContinuity'] | undefined)[] = existingLive && (existing as LiveMotionSpan).symbolContinuity
    ? [(existing as LiveMotionSpan).symbolContinuity]
    : [undefined, ...(first.shapes.some(isInstance) ? (['graphics', 'movies', 'movie-trees'] as const) : [])];
  let failure: unknown;
  let firstFailure: unknown;
  for (const mode of modes) {
    const request = mode === undefined ? span : { ...span, symbolContinuity: mode };
    try {
      const admitted = addLiveMotionSpans(work, [{ layerId, span: request }], { validate: check });
      return finish(admitted, undefined, admitted, check);
    } catch (error) {
      failure = error;
      firstFailure ??= error;
    }
  }
  if (symbolize && firstFailure !== undefined) failure = firstFailure;
  throw failure instanceof Error ? failure : new Error('These endpoint shapes cannot form this tween.');
}

/** 17. Writes a symbol timeline back, validates the candidate and checks the inputs once more. */
function finish(candidate: Project, symbol: SymbolDefinition | undefined, work: Project, check: () => void): Project {
  if (symbol !== undefined) {
    candidate.symbols = (candidate.symbols ?? []).map((entry) => (entry.id === symbol.id ? writeSymbolTimeline(symbol, work) : entry));
  }
  validateProject(candidate);
  check();
  return candidate;
}

// Motion key generation: two keys of a layer and a recipe admitted once, then
// one per-frame formula for every frame between them. Remembered motion writes
// every generated frame into the layer; live motion asks for one frame at a time.
import { atan2, cos, hypot, radians, sin } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import { applyMotionEasing, normalizeMotionEasing, validateMotionEasing, type MotionEasing } from '../document/easing';
import type { MotionPath } from '../document/motionPath';
import { validateMotionPath } from '../document/motionPath';
import {
  validateContourCorrespondence,
  validateNodeMatchingRecipe,
  type ContourCorrespondence,
  type MotionRecipe,
  type MotionSpanOptions,
} from '../document/motionRecords';
import type { ContourPoint, Gradient, Layer, LayerKey, Point, Project, Shape, SymbolDefinition } from '../document/records';
import { rotationDelta, validateMotionRotation, type MotionRotation } from '../document/rotation';
import { finishGroupWalk, newGroupWalk, validateShape, type ShapeContext } from '../document/shapeValidation';
import { expandSymbolBudgets } from '../document/symbols';
import { checkContourContacts, checkCurveSelfContacts, checkCurveTangents } from '../geometry/contourMotionProofs';
import { matchArtworkNodes } from '../geometry/artworkMatching';
import { matchContourNodes } from '../geometry/nodeMatching';
import { outlineFromBox } from '../geometry/shapeKinds/shapeKindTable';
import { isSixDigitColor, mixColors, mixStopColors } from './colorMix';
import { alignContours, checkContourAlignment, checkContourAreas, checkSegmentCollapse, contoursOf } from './contourMotion';
import { checkMatchableStops, matchGradientStops } from './gradientStops';
import { evaluateMotionPath, type PathSample, type PathSampler } from './motionPathSampler';
import { groupAxisTransform, resolveArtworkPivot, rigidGroupPose, solveRigidGroups, type RigidGroupMember } from './rigidGroups';
import { morphPairingSignature, motionSignature } from './motionSignature';
import { checkMotionSymbolClocks, type PlaybackMaker, type SymbolClockInspector } from './symbolClocks';

/** What a generation interpolates besides the easing of the whole motion. */
export type GenerationRecipe = Pick<MotionRecipe, 'opacityEase' | 'paintEase' | 'options' | 'path' | 'rotation' | 'correspondence'>;

/** The symbol library of a generation: its clock inspector and definitions. */
export interface MotionLibrary {
  clocks: SymbolClockInspector;
  symbols: readonly SymbolDefinition[];
}

export type FrameSampler = (frame: number) => LayerKey;

const GEOMETRY_LIMIT = 100_000;
const SHORTEST: MotionRotation = { direction: 'shortest', turns: 0 };

/** Start and end are integers with start ≥ 0, at least one frame between them (or distinct), and end < duration. */
export function checkMotionRange(start: number, end: number, duration: number, ease: unknown, distinct = false): void {
  const gap = distinct ? 1 : 2;
  if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || end - start < gap || end >= duration) {
    throw new Error(distinct ? 'Choose two distinct endpoint frames.' : 'Choose endpoint keys with at least one frame between them.');
  }
  validateMotionEasing(ease);
}

export function motionLibrary(symbols: readonly SymbolDefinition[] | undefined): MotionLibrary {
  return { clocks: checkMotionSymbolClocks(symbols), symbols: symbols ?? [] };
}

/**
 * Generates every frame strictly between start and end for each track; the
 * layers are changed only after every track generated.
 */
export function generateMotionKeys(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  ease: MotionEasing,
  recipe: GenerationRecipe,
): void {
  const normalized = normalizeRecipe(recipe);
  checkMotionRange(start, end, document.duration, ease);
  if (normalized.rotation) validateMotionRotation(normalized.rotation);
  if (normalized.path) validateMotionPath(normalized.path);
  const ids = [...new Set(trackIds)];
  if (ids.length === 0) throw new Error('Choose motion tracks.');
  const layers = ids.map((id) => {
    const layer = document.layers.find((candidate) => candidate.id === id);
    if (!layer) throw new Error('Motion track is missing.');
    return layer;
  });
  const library = motionLibrary(document.symbols);
  const generated = layers.map((layer) => generateTrackMotion(layer, start, end, ease, normalized, library)!);
  layers.forEach((layer, index) => {
    layer.keys = generated[index];
  });
}

function normalizeRecipe(recipe: GenerationRecipe): GenerationRecipe {
  const out: GenerationRecipe = { ...recipe };
  const opacityEase = normalizeMotionEasing(recipe.opacityEase);
  const paintEase = normalizeMotionEasing(recipe.paintEase);
  if (paintEase !== undefined && recipe.options?.paint !== true) throw new Error('Independent paint easing requires paint interpolation.');
  if (opacityEase === undefined) delete out.opacityEase;
  else out.opacityEase = opacityEase;
  if (paintEase === undefined) delete out.paintEase;
  else out.paintEase = paintEase;
  return out;
}

function isInstance(shape: Shape): boolean {
  return shape.kind === 'symbol' || shape.symbolId !== undefined;
}

function lerp(a: number, b: number, t: number): number {
  return a + (b - a) * t;
}

function finitePoint(point: Point | undefined): boolean {
  return point !== undefined && Number.isFinite(point.x) && Number.isFinite(point.y);
}

interface Decomposed {
  sx: number;
  sy: number;
  shear: number;
  /** Degrees. */
  angle: number;
}

/** Scale, shear and angle of a 2×2 transform (identity when absent) after a rotation in degrees. */
function decompose(transform: readonly number[] | undefined, rotation = 0): Decomposed | undefined {
  const [a, b, c, d] = transform ?? [1, 0, 0, 1];
  const sx = hypot(a, b);
  const det = a * d - b * c;
  const result = { sx, sy: det / sx, shear: (a * c + b * d) / sx, angle: rotation + (atan2(b, a) * 180) / Math.PI };
  const ok = [result.sx, result.sy, result.shear, result.angle].every(Number.isFinite) && sx !== 0 && Math.abs(det) >= 1e-10;
  return ok ? result : undefined;
}

function basis(angle: number, sx: number, sy: number, shear: number): [number, number, number, number] {
  const theta = radians(angle);
  const c = cos(theta);
  const s = sin(theta);
  return [c * sx, s * sx, c * shear - s * sy, s * shear + c * sy];
}

function eachContourNode(shape: Shape, visit: (node: ContourPoint) => void): void {
  for (const contour of contoursOf(shape)?.contours ?? []) contour.forEach(visit);
}

function shapeContext(layer: Layer, symbols: readonly SymbolDefinition[]): ShapeContext {
  return {
    mergeLayer: layer.drawingMode === 'merge',
    symbolIds: new Set(symbols.map((symbol) => symbol.id)),
    symbolGroupDepth: new Map([...expandSymbolBudgets(symbols)].map(([id, facts]) => [id, facts.groupDepth])),
  };
}

function isPathOrPolygon(shape: Shape): boolean {
  return shape.kind === 'bezier' || shape.kind === 'polygon';
}

/**
 * A shape tween pair with the end item as the start item's partner: it takes the start's identity and, unless pivots
 * move, its pivot; matched nodes give both their boxes. So the pair differs only in what the tween moves.
 */
function asPartners(start: Shape, end: Shape, options: MotionSpanOptions): [Shape, Shape] {
  const partner: Shape = { ...end, id: start.id };
  if (!options.pivots) {
    if (start.pivot) partner.pivot = { ...start.pivot };
    else delete partner.pivot;
  }
  if (!isPathOrPolygon(start)) return [start, partner];
  partner.width = start.width;
  partner.height = start.height;
  partner.controlBounds = true;
  return [{ ...start, controlBounds: true }, partner];
}

/** Ids made distinct in list order: an item that left and one that arrived under the same id both show in between. */
function distinctIds(shapes: Shape[]): Shape[] {
  const taken = new Set<string>();
  return shapes.map((shape) => {
    let id = shape.id;
    while (taken.has(id)) id = `${id}~`;
    taken.add(id);
    return id === shape.id ? shape : { ...shape, id };
  });
}

/** The shapes of the two keys paired by node matching, or unchanged without a matching recipe. */
function matchNodes(
  startShapes: Shape[],
  endShapes: Shape[],
  correspondence: ContourCorrespondence | undefined,
  options: MotionSpanOptions,
): [Shape[], Shape[]] {
  const recipe = correspondence?.nodes;
  if (recipe === undefined || recipe === false) return [startShapes, endShapes];
  if (typeof recipe === 'object' && recipe.shapes === true) {
    const sameArtwork = (a: Shape, b: Shape) => morphPairingSignature(a, options) === morphPairingSignature(b, options);
    const pairs = matchArtworkNodes(startShapes, endShapes, recipe.hints, recipe.distance === true, sameArtwork, recipe.artworkHints).map(
      ([a, b]) => asPartners(a, b, options),
    );
    return [distinctIds(pairs.map(([a]) => a)), distinctIds(pairs.map(([, b]) => b))];
  }
  if (startShapes.length !== endShapes.length) throw new Error('Node matching requires the same artwork count.');
  const hints = typeof recipe === 'object' ? recipe.hints : undefined;
  const curved = typeof recipe === 'object' && recipe.curves === true;
  const distance = typeof recipe === 'object' && recipe.distance === true;
  const a: Shape[] = [];
  const b: Shape[] = [];
  startShapes.forEach((shape, index) => {
    const other = endShapes[index];
    if (!isPathOrPolygon(shape) && !isPathOrPolygon(other)) {
      a.push(shape);
      b.push(other);
      return;
    }
    const [p, q] = matchContourNodes(shape, other, hints, curved, distance);
    a.push(p);
    b.push(q);
  });
  return [a, b];
}

function withMatchedStops(a: Shape, b: Shape, options: MotionSpanOptions): [Shape, Shape] {
  if (!options.gradientStops || !a.gradient || !b.gradient || a.fillEnabled === false || b.fillEnabled === false) return [a, b];
  const [sa, sb] = matchGradientStops(a.gradient, b.gradient, options.gradientStops, options.gradientPremultiplied === true);
  return [
    { ...a, gradient: { ...a.gradient, stops: sa } },
    { ...b, gradient: { ...b.gradient, stops: sb } },
  ];
}

function checkColors(shape: Shape, options: MotionSpanOptions): void {
  const colors: unknown[] = [];
  if (options.strokeColor || options.paint) colors.push(shape.stroke);
  if (options.paint) {
    colors.push(shape.fill);
    for (const stop of shape.gradient?.stops ?? []) colors.push(stop.color);
  }
  if (!colors.every(isSixDigitColor)) throw new Error('Motion paint requires six-digit RGB colors.');
  if (options.paint) {
    for (const stop of shape.gradient?.stops ?? []) {
      if (stop.opacity !== undefined && !(stop.opacity >= 0 && stop.opacity <= 1)) throw new Error('Motion gradient opacity must be between 0 and 1.');
    }
  }
}

function checkGradientGeometry(gradient: Gradient | undefined): void {
  if (!gradient) return;
  let previous = 0;
  const ok =
    finitePoint(gradient.from) &&
    finitePoint(gradient.to) &&
    gradient.stops.every((stop) => {
      const fine = Number.isFinite(stop.offset) && stop.offset >= previous && stop.offset <= 1;
      previous = stop.offset;
      return fine;
    });
  if (!ok) throw new Error('Motion gradient geometry requires finite endpoints and ordered stop offsets between 0 and 1.');
}

/** One endpoint pair after admission, with what its frames need. */
interface Pair {
  start: Shape;
  end: Shape;
  clock?: PlaybackMaker;
  path?: PathSampler;
  /** The saved pivots at both ends, with `pivots`. */
  pivots?: [Point, Point];
  /** The rigid group member record and the index of its leader's pair. */
  member?: RigidGroupMember;
  shape?: { start: Decomposed; end: Decomposed; delta: number };
  gradientBasis?: { start: Decomposed; end: Decomposed; delta: number };
  rotationDelta: number;
}

/**
 * Admits the endpoints of one track and answers its new key list, or, with a
 * sample consumer, hands the consumer the frame sampler and answers nothing.
 */
export function generateTrackMotion(
  layer: Layer,
  start: number,
  end: number,
  ease: MotionEasing,
  recipe: GenerationRecipe,
  library: MotionLibrary,
  consume?: (sample: FrameSampler) => void,
): LayerKey[] | undefined {
  const options = recipe.options ?? {};
  const rotation = recipe.rotation ?? SHORTEST;
  const correspondence = recipe.correspondence;
  // 1. Option types.
  if (options.strokeColor !== undefined && typeof options.strokeColor !== 'boolean') throw new Error('Stroke color interpolation requires a boolean.');
  if (options.defaultPivots === true && options.pivots !== true) throw new Error('Default pivot admission requires explicit saved pivot interpolation.');
  if ((options.pivots !== undefined && typeof options.pivots !== 'boolean') || (options.pivots === true && rotation.savedGroupPivots === true)) {
    throw new Error('Saved pivot interpolation requires an explicit boolean and cannot own rigid group pivot motion.');
  }
  if (options.curveSelfContacts && !options.nodes) throw new Error('Curve self-contact checking requires node interpolation.');
  if (options.curveTangents && !options.nodes) throw new Error('Curve tangent validation requires node interpolation.');
  if (correspondence?.nodes !== undefined) {
    validateNodeMatchingRecipe(correspondence.nodes);
    if (correspondence.nodes !== false && !options.nodes) throw new Error('Node matching requires node interpolation.');
  }
  // 2. The track.
  if (!layer.visible || layer.locked) throw new Error('Choose visible unlocked motion tracks.');
  // 3.
  if (options.gradientPremultiplied && !options.paint) throw new Error('Enable paint color interpolation for opacity-weighted gradients.');
  // 4. Contour correspondence and contour checks.
  if (correspondence !== undefined) {
    checkContourAlignment(correspondence);
    validateContourCorrespondence(correspondence);
    const aligned = correspondence.start !== undefined || correspondence.reverse !== undefined || correspondence.order !== undefined;
    if (aligned && !options.nodes) throw new Error('Enable node interpolation to match contour starts.');
  }
  if ((options.contourAreas || options.contourEdges || options.contourContacts) && !options.nodes) {
    throw new Error('Enable node interpolation to validate polygon contour areas.');
  }
  // 5. Endpoint keys.
  const startKey = layer.keys.find((key) => key.frame === start);
  const endKey = layer.keys.find((key) => key.frame === end);
  if (!startKey || !endKey || startKey.shapes.length === 0 || endKey.shapes.length === 0) {
    throw new Error('Motion requires nonblank keys at both range endpoints.');
  }
  if (layer.keys.some((key) => key.frame > start && key.frame < end)) {
    throw new Error('Motion would overwrite intermediate keys. Clear or move those keys first.');
  }
  // 6. Shape validation and finite placement.
  const context = shapeContext(layer, library.symbols);
  for (const key of [startKey, endKey]) {
    const walk = newGroupWalk();
    const ids = new Set<string>();
    for (const shape of key.shapes) validateShape(shape, context, walk, ids);
    finishGroupWalk(walk, ids);
    for (const shape of key.shapes) {
      if (![shape.x, shape.y, shape.rotation, shape.opacity ?? 1].every(Number.isFinite)) {
        throw new Error('Motion endpoint position, rotation and opacity must be finite.');
      }
    }
  }
  // 7. Saved pivots.
  if (options.pivots || rotation.savedGroupPivots) {
    for (const shape of [...startKey.shapes, ...endKey.shapes]) {
      const missing = shape.pivot === undefined && options.pivots === true && options.defaultPivots !== true;
      if (missing || (shape.pivot !== undefined && !finitePoint(shape.pivot))) throw new Error('Saved artwork pivots must have finite coordinates.');
    }
  }
  // 8. Symbol clocks.
  const clocks = startKey.shapes.map((shape) => library.clocks(shape));
  for (const shape of endKey.shapes) library.clocks(shape);
  // 9. Finite nodes.
  if (options.nodes) {
    for (const shape of [...startKey.shapes, ...endKey.shapes]) {
      eachContourNode(shape, (node) => {
        if (!finitePoint(node) || (node.in && !finitePoint(node.in)) || (node.out && !finitePoint(node.out))) {
          throw new Error('Node interpolation requires finite coordinates.');
        }
      });
    }
  }
  // 10. Contour correspondence of the end key.
  let endShapes = correspondence ? endKey.shapes.map((shape) => alignContours(shape, correspondence)) : endKey.shapes;
  // 11. Node matching.
  let startShapes = startKey.shapes;
  [startShapes, endShapes] = matchNodes(startShapes, endShapes, correspondence, options);
  // 12. Gradient stop matching.
  if (options.gradientStops) {
    if (!options.paint) throw new Error('Enable paint color interpolation to match gradient stops.');
    if (options.gradientStops !== true && !options.gradientGeometry) throw new Error('Enable gradient geometry interpolation for ordered stop matching.');
    if (startShapes.length === endShapes.length) {
      const matched = startShapes.map((shape, index) => withMatchedStops(shape, endShapes[index], options));
      startShapes = matched.map(([a]) => a);
      endShapes = matched.map(([, b]) => b);
    }
  }
  // 13. Same ordered artwork.
  if (
    startShapes.length !== endShapes.length ||
    startShapes.some((shape, index) => motionSignature(shape, options) !== motionSignature(endShapes[index], options))
  ) {
    throw new Error('Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.');
  }
  // 14. Stroke widths.
  if (options.strokeWidth && ![...startShapes, ...endShapes].every((shape) => Number.isFinite(shape.strokeWidth) && shape.strokeWidth >= 0 && shape.strokeWidth <= 200)) {
    throw new Error('Motion stroke widths must be between 0 and 200.');
  }
  // 15. Checks of the whole motion.
  startShapes.forEach((a, index) => {
    const b = endShapes[index];
    if (!isPathOrPolygon(a)) return;
    if (options.curveSelfContacts) checkCurveSelfContacts(a, b);
    if (options.curveTangents) checkCurveTangents(a, b);
    if (options.contourAreas) checkContourAreas(a, b);
    if (options.contourContacts) checkContourContacts(a, b);
    if (options.contourEdges || options.contourContacts) checkSegmentCollapse(a, b);
  });
  // 16. Primitive sizes and gradient geometry.
  if (options.primitives) {
    for (const shape of [...startShapes, ...endShapes]) {
      if (!outlineFromBox(shape)) continue;
      const values = [shape.width, shape.height, ...(shape.cornerRadius !== undefined ? [shape.cornerRadius] : [])];
      if (!values.every((value) => Number.isFinite(value) && value >= 0)) {
        throw new Error('Motion primitive dimensions and corner radii must be finite and nonnegative.');
      }
    }
  }
  if (options.gradientGeometry) for (const shape of [...startShapes, ...endShapes]) checkGradientGeometry(shape.gradient);
  // 17. Reflection of gradient bases and transforms.
  const pairs: Pair[] = startShapes.map((a, index) => ({ start: a, end: endShapes[index], clock: clocks[index], rotationDelta: 0 }));
  for (const pair of pairs) {
    if (options.gradientBasis && pair.start.gradient && pair.end.gradient) {
      const a = decompose(pair.start.gradient.transform);
      const b = decompose(pair.end.gradient.transform);
      if (!a || !b) throw new Error('Motion scale and skew require nonsingular endpoint transforms.');
      if (Math.sign(a.sy) !== Math.sign(b.sy)) throw new Error('Motion gradient bases cannot change reflection between endpoints.');
      pair.gradientBasis = { start: a, end: b, delta: rotationDelta(a.angle, b.angle, SHORTEST) };
    }
    if (options.affine) {
      const a = decompose(pair.start.transform, pair.start.rotation);
      const b = decompose(pair.end.transform, pair.end.rotation);
      if (!a || !b) throw new Error('Motion scale and skew require nonsingular endpoint transforms.');
      if (Math.sign(a.sy) !== Math.sign(b.sy)) throw new Error('Motion cannot change reflection between endpoints without collapsing artwork.');
      pair.shape = { start: a, end: b, delta: rotationDelta(a.angle, b.angle, rotation) };
    }
    pair.rotationDelta = rotationDelta(pair.start.rotation, pair.end.rotation, rotation);
  }
  // 18. Colours.
  if (options.strokeColor || options.paint) for (const shape of [...startShapes, ...endShapes]) checkColors(shape, options);
  if (options.paint && options.gradientStops) {
    for (const shape of [...startShapes, ...endShapes]) if (shape.gradient) checkMatchableStops(shape.gradient);
  }
  // 19. Group rules.
  if ((rotation.uniformGroupScale || rotation.axisGroupScale) && !options.affine) throw new Error('Enable scale/skew interpolation for group scaling.');
  if (rotation.rigidGroups) {
    const scaling = rotation.uniformGroupScale === true || rotation.axisGroupScale === true;
    if ((options.affine && !scaling) || options.nodes || options.primitives) {
      throw new Error('Disable scale/skew, node and primitive interpolation for rigid group motion.');
    }
    solveRigidGroups(startShapes, endShapes, rotation).forEach((member, index) => {
      if (member) pairs[index].member = member;
    });
  }
  if (options.pivots) {
    const defaults = options.defaultPivots === true;
    for (const pair of pairs) pair.pivots = [resolveArtworkPivot(pair.start, defaults), resolveArtworkPivot(pair.end, defaults)];
  }
  // 20. Paths, one sampler per leading shape.
  if (recipe.path) {
    const path = recipe.path;
    for (const pair of pairs) {
      if (!pair.member || pair.member.leader === pairs.indexOf(pair)) pair.path = evaluateMotionPath(pair.start, pair.end, path);
    }
  }

  const opacityEase = recipe.opacityEase;
  const paintEase = recipe.paintEase;
  const sample: FrameSampler = (frame) => {
    if (!Number.isSafeInteger(frame) || frame < start || frame > end) throw new Error('Sample frame must be an integer inside the motion range.');
    if (frame === start) return cloneJson(startKey);
    if (frame === end) return cloneJson(endKey);
    const r = (frame - start) / (end - start);
    const e = applyMotionEasing(r, ease);
    const eo = opacityEase !== undefined ? applyMotionEasing(r, opacityEase) : e;
    const ep = paintEase !== undefined ? applyMotionEasing(r, paintEase) : e;
    const routes = pairs.map((pair) => pair.path?.(e));
    return { frame, shapes: pairs.map((pair, index) => sampleShape(pairs, index, routes, frame - start, e, eo, ep, options)) };
  };
  if (consume) {
    consume(sample);
    return undefined;
  }
  const keys = [...layer.keys];
  for (let frame = start + 1; frame < end; frame += 1) keys.push(sample(frame));
  keys.sort((p, q) => p.frame - q.frame);
  return keys;
}

function lerpNodes(a: ContourPoint[], b: ContourPoint[], e: number): ContourPoint[] {
  const point = (p: Point, q: Point) => ({ x: lerp(p.x, q.x, e), y: lerp(p.y, q.y, e) });
  return a.map((node, index) => {
    const other = b[index];
    const out: ContourPoint = { ...node, ...point(node, other) };
    if (node.in) out.in = point(node.in, other.in ?? other);
    if (node.out) out.out = point(node.out, other.out ?? other);
    for (const value of [out, out.in, out.out]) {
      if (value && !finitePoint(value)) throw new Error('Curve motion generated invalid coordinates.');
    }
    return out;
  });
}

/**
 * The per-frame formula for the shape pair at `index` at eased progress e
 * (opacity eo, paint ep); `routes` holds each leading pair's path sample.
 */
function sampleShape(
  pairs: readonly Pair[],
  index: number,
  routes: readonly (PathSample | undefined)[],
  elapsed: number,
  e: number,
  eo: number,
  ep: number,
  options: MotionSpanOptions,
): Shape {
  const pair = pairs[index];
  const s = pair.start;
  const t = pair.end;
  const out = cloneJson(s);
  if (pair.pivots) {
    const [a, b] = pair.pivots;
    out.pivot = { x: lerp(a.x, b.x, e), y: lerp(a.y, b.y, e) };
    if (!finitePoint(out.pivot)) throw new Error('Interpolated saved pivot exceeds numeric limits.');
  }
  if (pair.clock) out.symbolPlayback = pair.clock(elapsed);
  if (isInstance(s)) {
    const blur = Math.round(lerp(s.instanceBlur ?? 0, t.instanceBlur ?? 0, e));
    if (blur === 0) delete out.instanceBlur;
    else out.instanceBlur = blur;
    if (s.instanceTint || t.instanceTint) {
      const a = s.instanceTint;
      const b = t.instanceTint;
      const color = a && b && a.color.toLowerCase() !== b.color.toLowerCase() ? mixColors(a.color, b.color, e) : (a ?? b)!.color;
      out.instanceTint = { color, amount: lerp(a?.amount ?? 0, b?.amount ?? 0, e) };
    }
  }
  if (options.strokeWidth) out.strokeWidth = lerp(s.strokeWidth, t.strokeWidth, e);
  if (options.nodes) {
    if (s.nodes && t.nodes) out.nodes = lerpNodes(s.nodes, t.nodes, e);
    if (s.contours && t.contours) out.contours = s.contours.map((contour, index) => lerpNodes(contour, t.contours![index], e));
  }
  if (options.primitives && outlineFromBox(s)) {
    out.width = lerp(s.width, t.width, e);
    out.height = lerp(s.height, t.height, e);
    if (s.cornerRadius !== undefined || t.cornerRadius !== undefined) out.cornerRadius = lerp(s.cornerRadius ?? 0, t.cornerRadius ?? 0, e);
  }
  const gradient = out.gradient;
  if (gradient && s.gradient && t.gradient) {
    if (options.gradientGeometry) {
      gradient.from = { x: lerp(s.gradient.from.x, t.gradient.from.x, e), y: lerp(s.gradient.from.y, t.gradient.from.y, e) };
      gradient.to = { x: lerp(s.gradient.to.x, t.gradient.to.x, e), y: lerp(s.gradient.to.y, t.gradient.to.y, e) };
      gradient.stops.forEach((stop, index) => {
        stop.offset = lerp(s.gradient!.stops[index].offset, t.gradient!.stops[index].offset, e);
      });
    }
    if (pair.gradientBasis) {
      const { start: a, end: b, delta } = pair.gradientBasis;
      const sx = lerp(a.sx, b.sx, e);
      const sy = lerp(a.sy, b.sy, e);
      const matrix = basis(a.angle + delta * e, sx, sy, lerp(a.shear, b.shear, e));
      const det = matrix[0] * matrix[3] - matrix[1] * matrix[2];
      if (
        !matrix.every((value) => Number.isFinite(value) && Math.abs(value) <= GEOMETRY_LIMIT) ||
        Math.abs(sx * sy) < 1e-10 ||
        Math.abs(det) < 1e-10 ||
        Math.sign(det) !== Math.sign(sy)
      ) {
        throw new Error('Motion gradient basis exceeds supported geometry limits.');
      }
      gradient.transform = matrix;
    }
  }
  out.x = lerp(s.x, t.x, e);
  out.y = lerp(s.y, t.y, e);
  const member = pair.member;
  const route = routes[member ? member.leader : index];
  if (member) {
    const leader = pairs[member.leader];
    const pose = rigidGroupPose(leader.start, leader.end, member, e, route);
    out.x = pose.x;
    out.y = pose.y;
  } else if (route) {
    out.x = route.x;
    out.y = route.y;
  }
  const tangent = route?.tangentAngle;
  out.rotation = s.rotation + pair.rotationDelta * e;
  if (pair.shape && !member) {
    const { start: a, end: b, delta } = pair.shape;
    out.rotation = a.angle + delta * e;
    const matrix: [number, number, number, number] = [lerp(a.sx, b.sx, e), 0, lerp(a.shear, b.shear, e), lerp(a.sy, b.sy, e)];
    if (!matrix.every((value) => Number.isFinite(value) && Math.abs(value) <= GEOMETRY_LIMIT) || Math.abs(matrix[0] * matrix[3]) < 1e-10) {
      throw new Error('Motion scale and skew exceed supported geometry limits.');
    }
    out.transform = matrix;
  }
  if (tangent !== undefined) out.rotation += tangent;
  if (member && (member.endScale !== 1 || member.endScaleX !== 1 || member.endScaleY !== 1 || member.endShear !== 0 || member.endShearY !== 0)) {
    const k = 1 - e + e * member.endScale;
    const matrix =
      member.endScale !== 1
        ? ((s.transform ?? [1, 0, 0, 1]).map((value) => value * k) as [number, number, number, number])
        : groupAxisTransform(s, 1 - e + e * member.endScaleX, 1 - e + e * member.endScaleY, e * member.endShear, e * member.endShearY);
    const det = matrix[0] * matrix[3] - matrix[1] * matrix[2];
    if (!matrix.every((value) => Number.isFinite(value) && Math.abs(value) <= GEOMETRY_LIMIT) || !(Math.abs(det) >= 1e-10)) {
      throw new Error('Group scale exceeds supported geometry limits.');
    }
    out.transform = matrix;
  }
  if (options.paint || options.strokeColor) out.stroke = mixColors(s.stroke, t.stroke, options.strokeColor ? e : ep);
  if (options.paint) {
    out.fill = mixColors(s.fill, t.fill, ep);
    if (gradient && s.gradient && t.gradient) {
      gradient.stops.forEach((stop, index) => {
        const a = s.gradient!.stops[index];
        const b = t.gradient!.stops[index];
        stop.color = options.gradientPremultiplied ? mixStopColors(a.color, a.opacity, b.color, b.opacity, ep) : mixColors(a.color, b.color, ep);
        if (a.opacity !== undefined || b.opacity !== undefined) stop.opacity = lerp(a.opacity ?? 1, b.opacity ?? 1, ep);
      });
    }
  }
  if (s.opacity !== undefined || t.opacity !== undefined) out.opacity = lerp(s.opacity ?? 1, t.opacity ?? 1, eo);
  if (![out.x, out.y, out.rotation, out.opacity ?? 1].every(Number.isFinite)) throw new Error('Motion generated an invalid numeric value.');
  return out;
}

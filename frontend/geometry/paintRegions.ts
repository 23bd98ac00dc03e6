// Paint regions on merge layers: lasso regions, their paint footprint, and cutting the key along them.
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { Shape } from '../document/records';
import { connectedGroups, pointsBox } from './boundsIndex';
import { stageStrokeOutline } from './strokeOutline';
import type { Box } from './geometryTypes';
import { BUDGET_FAILURE, withBudget } from './intersectionBudget';
import { clearOfArea, cutStrokeByRegion, grownArea, regionContains } from './regionCuts';
import { evenOddPaintRegion, isKnownSweepFailure, paintBoolean } from './paintBooleans';
import { CONNECTIVITY_MARGIN, multiPolygonArea, type PaintMultiPolygon, type PaintPolygon } from './paintPrecision';
import { makePolygonPieces } from './polygonPaintResolution';
import { isInkStroke, paddedStageBounds, shapeFillPolygons } from './shapeFillRegions';
import { applyMatrix, shapeMatrix } from './shapeMatrix';
import { shapePathCommands } from './shapePath';
import { sharedPaintPartition } from './sharedPaintPartition';
import { CURVE_REFUSAL, hasCurves, verifyCurvedSeams } from './curvedSeams';
import { restorePaintCurves } from './paintCurveRestoration';

export { BUDGET_FAILURE, chargeIntersectionBudget, INTERSECTION_BUDGET, intersectionBudgetLeft } from './intersectionBudget';

export type RegionMode = 'replace' | 'add' | 'subtract' | 'intersect';
export interface RegionRequest {
  current: PaintMultiPolygon;
  polygon: { x: number; y: number }[];
  mode: RegionMode;
}
export interface ClipRequest {
  keep: 'inside' | 'outside';
  eligible: string[];
  region?: PaintMultiPolygon;
  polygon?: { x: number; y: number }[];
  preserveStrokes?: boolean;
  preserveOutsideFillCurves?: boolean;
  preserveOutsideStroke?: boolean;
}
export interface SourceSlots {
  count: number;
  indices: number[];
}

/** Runs an operation under the intersection budget; sweep failures and stack exhaustion fail with the budget's sentence. */
export function withIntersectionBudget<T>(operation: () => T): T {
  try {
    return withBudget(operation);
  } catch (error) {
    if (isKnownSweepFailure(error) || error instanceof RangeError) throw new Error(BUDGET_FAILURE);
    throw error;
  }
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** A region value checked for shape and finite coordinates. */
export function checkRegion(region: unknown): PaintMultiPolygon {
  const message = 'Paint region requires finite coordinates.';
  if (!Array.isArray(region)) throw new Error(message);
  for (const polygon of region) {
    if (!Array.isArray(polygon)) throw new Error(message);
    for (const ring of polygon) {
      if (!Array.isArray(ring)) throw new Error(message);
      for (const pair of ring) if (!Array.isArray(pair) || pair.length !== 2 || !finite(pair[0]) || !finite(pair[1])) throw new Error(message);
    }
  }
  return region as PaintMultiPolygon;
}

/** A lasso outline closed and made a region with the even-odd rule. */
export function lassoRegion(polygon: unknown): PaintMultiPolygon {
  const points = Array.isArray(polygon) ? polygon.filter((p) => p && finite(p.x) && finite(p.y)) : [];
  if (!Array.isArray(polygon) || points.length !== polygon.length || points.length < 3) throw new Error('Paint region needs at least three finite points.');
  const ring = points.map((p: { x: number; y: number }): [number, number] => [p.x, p.y]);
  ring.push([ring[0][0], ring[0][1]]);
  const region = Math.abs(ringAreaOf(ring)) > 0 ? evenOddPaintRegion([[ring]]) : [];
  if (region.length === 0 || multiPolygonArea(region) <= 0) throw new Error('Paint region has no area.');
  return region;
}

function ringAreaOf(ring: [number, number][]): number {
  let sum = 0;
  for (let i = 1; i < ring.length; i += 1) sum += ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1];
  return sum / 2;
}

/** The `region` kind without `regionPaint`: the current region combined with a new lasso outline. */
export function combinePaintRegion(request: RegionRequest): PaintMultiPolygon {
  if (!request || typeof request !== 'object') throw new Error('Paint region requires finite coordinates.');
  const current = checkRegion(request.current ?? []);
  const lasso = lassoRegion(request.polygon);
  let result: PaintMultiPolygon;
  switch (request.mode) {
    case 'replace':
      result = lasso;
      break;
    case 'add':
      result = paintBoolean('union', current, lasso);
      break;
    case 'subtract':
      result = paintBoolean('difference', current, lasso);
      break;
    case 'intersect':
      result = paintBoolean('intersection', current, lasso);
      break;
    default:
      throw new Error('Paint region mode must be replace, add, subtract or intersect.');
  }
  return checkRegion(result);
}

export function regionBox(region: PaintMultiPolygon): Box {
  return pointsBox(region.flatMap((polygon) => polygon.flatMap((ring) => ring.map(([x, y]) => ({ x, y })))));
}

function boxesMeet(a: Box, b: Box): boolean {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

const INSIDE_MARGIN = 2 / 4096;

function segmentNearBox(a: [number, number], b: [number, number], box: Box): boolean {
  // Liang–Barsky clip of the segment against the box.
  let t0 = 0;
  let t1 = 1;
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const edges: [number, number][] = [
    [-dx, a[0] - box.left],
    [dx, box.right - a[0]],
    [-dy, a[1] - box.top],
    [dy, box.bottom - a[1]],
  ];
  for (const [p, q] of edges) {
    if (p === 0) {
      if (q < 0) return false;
    } else {
      const t = q / p;
      if (p < 0) t0 = Math.max(t0, t);
      else t1 = Math.min(t1, t);
      if (t0 > t1) return false;
    }
  }
  return true;
}

function isRectangleRegion(region: PaintMultiPolygon, box: Box): boolean {
  if (region.length !== 1 || region[0].length !== 1) return false;
  const ring = region[0][0];
  const open = ring.length > 1 && ring[0][0] === ring[ring.length - 1][0] && ring[0][1] === ring[ring.length - 1][1] ? ring.slice(0, -1) : ring;
  if (open.length !== 4) return false;
  return open.every(([x, y]) => (x === box.left || x === box.right) && (y === box.top || y === box.bottom)) && Math.abs(ringAreaOf(ring)) === (box.right - box.left) * (box.bottom - box.top);
}

/** Whether a shape with the given bounds lies wholly inside the region whose box is `box`. */
export function isInsideRegion(region: PaintMultiPolygon, box: Box, bounds: Box): boolean {
  const shrunk = { left: box.left + INSIDE_MARGIN, top: box.top + INSIDE_MARGIN, right: box.right - INSIDE_MARGIN, bottom: box.bottom - INSIDE_MARGIN };
  const within = bounds.left >= shrunk.left && bounds.right <= shrunk.right && bounds.top >= shrunk.top && bounds.bottom <= shrunk.bottom;
  if (!within) return false;
  if (isRectangleRegion(region, box)) return true;
  const limit = 2 ** 50 / 4096;
  if (box.right - box.left > limit || box.bottom - box.top > limit) return false;
  const grown = { left: bounds.left - INSIDE_MARGIN, top: bounds.top - INSIDE_MARGIN, right: bounds.right + INSIDE_MARGIN, bottom: bounds.bottom + INSIDE_MARGIN };
  for (const polygon of region) {
    for (const ring of polygon) {
      for (let i = 1; i < ring.length; i += 1) if (segmentNearBox(ring[i - 1], ring[i], grown)) return false;
    }
  }
  return regionContains(region, { x: (bounds.left + bounds.right) / 2, y: (bounds.top + bounds.bottom) / 2 }, false);
}

function clipRegionOf(request: ClipRequest): PaintMultiPolygon {
  if (request.region !== undefined) return checkRegion(request.region);
  return lassoRegion(request.polygon);
}

function freshPieces(shape: Shape, polygons: PaintMultiPolygon): Shape[] {
  return makePolygonPieces(shape, polygons, true).map((piece) => Object.assign(piece, { id: newId() }));
}

function strokePieces(shape: Shape, polygons: PaintMultiPolygon): Shape[] {
  if (polygons.length === 0) return [];
  const template: Shape = { ...shape, fill: shape.stroke, fillEnabled: true, strokeWidth: 0 };
  delete template.gradient;
  delete template.bitmap;
  return freshPieces(template, polygons);
}

/** A copy of the shape under a new id. */
function copyOf(shape: Shape, fields: Partial<Shape> = {}): Shape {
  return { ...cloneJson(shape), ...fields, id: newId() };
}

/** A curved fill split along a region into the pieces inside and outside it. */
export interface CurvedSplit {
  inside: Shape[];
  outside: Shape[];
}

/** How the callers of `clipPaint` want curved fills split. */
export interface ClipOptions {
  /** Splits of curved fills, kept per shape between the "inside" and "outside" passes of one split. */
  splits?: Map<Shape, CurvedSplit>;
  /** A curved fill that cannot be split without changing a curve is split with plain polygons instead of staying whole. */
  separate?: boolean;
  /** Shapes the caller flattened finely: their curves are matched at 1/64, and no fill is split with exact curves. */
  fine?: ReadonlySet<Shape>;
}

/** A split that would change a curve, reported to a clip's error handler as a precision failure. */
export class CurveChangeFailure extends Error {
  constructor() {
    super(CURVE_REFUSAL);
    this.name = 'PaintPrecisionFailure';
  }
}

const FINE_TOLERANCE = 1 / 64;

/** The `clip` kind and the cutting engine of region deletes and splits: each shape's answer replaces it in place. */
export function clipPaint(
  shapes: Shape[],
  request: ClipRequest,
  onError?: (shape: Shape, error: unknown) => Shape[],
  options: ClipOptions = {},
): Shape[][] {
  if (request.preserveStrokes !== undefined && typeof request.preserveStrokes !== 'boolean') throw new Error('Stroke preservation requires an explicit boolean.');
  if (request.preserveOutsideFillCurves !== undefined && typeof request.preserveOutsideFillCurves !== 'boolean') {
    throw new Error('Fill curve preservation requires an explicit boolean.');
  }
  if (request.keep !== 'inside' && request.keep !== 'outside') throw new Error('Paint cut must keep inside or outside.');
  const region = clipRegionOf(request);
  const inside = request.keep === 'inside';
  if (region.length === 0) return shapes.map((shape) => (inside ? [] : [shape]));
  const eligible = new Set(request.eligible ?? []);
  const box = regionBox(region);
  return shapes.map((shape) => {
    if (!eligible.has(shape.id) || shape.kind === 'text' || !boxesMeet(paddedStageBounds(shape), box)) return inside ? [] : [shape];
    try {
      return clipShape(shape, region, box, request, options, onError !== undefined);
    } catch (error) {
      if (onError) return onError(shape, error);
      throw error;
    }
  });
}

/**
 * A ring as text independent of where it starts and which way it runs: the closing point dropped,
 * started at its least point, in the direction whose text is smaller.
 */
export function canonicalRingText(ring: readonly (readonly [number, number])[]): string {
  const closed = ring.length > 1 && ring[0][0] === ring[ring.length - 1][0] && ring[0][1] === ring[ring.length - 1][1];
  const open = closed ? ring.slice(0, -1) : ring.slice();
  if (open.length === 0) return '[]';
  let least = 0;
  open.forEach(([x, y], i) => {
    if (x < open[least][0] || (x === open[least][0] && y < open[least][1])) least = i;
  });
  const forward = open.map((_, k) => open[(least + k) % open.length]);
  const backward = open.map((_, k) => open[(least - k + open.length) % open.length]);
  const a = JSON.stringify(forward);
  const b = JSON.stringify(backward);
  return a <= b ? a : b;
}

function canonicalRings(region: PaintMultiPolygon): string[] {
  return region.flatMap((polygon) => polygon.map(canonicalRingText)).sort();
}

/**
 * Cuts ink strokes by a region along their centre lines. Keeping the outside with `grow`, the cut
 * runs along the region grown by the stroke, so that no part of a kept stroke's width overlaps it.
 * A stroke whose two ends lie in the region's box and whose outline is exactly the region (the
 * region was made from that outline) is wholly inside.
 */
export function regionStrokeCutter(region: PaintMultiPolygon, box: Box = regionBox(region), grow = true): (shape: Shape, keep: 'inside' | 'outside') => Shape[] {
  const plain = cutStrokeByRegion(region);
  let regionRings: string[] | undefined;
  const wholeInside = (shape: Shape) => {
    const m = shapeMatrix(shape);
    const ends = shape.points.length > 0 ? [shape.points[0], shape.points[shape.points.length - 1]] : shape.nodes && shape.nodes.length > 0 ? [shape.nodes[0], shape.nodes[shape.nodes.length - 1]] : [];
    if (ends.length === 0) return false;
    const inBox = ends.map((p) => applyMatrix(m, p)).every((p) => p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom);
    if (!inBox) return false;
    regionRings ??= canonicalRings(region);
    const outline = canonicalRings(stageStrokeOutline(shape));
    return outline.length === regionRings.length && outline.every((text, i) => text === regionRings![i]);
  };
  return (shape, keep) => {
    if (wholeInside(shape)) return keep === 'inside' ? [shape] : [];
    const grown = () => cutStrokeByRegion(grownArea(region, shape))(shape, keep);
    if (grow && keep === 'outside') return grown();
    const cut = plain(shape, keep);
    // A stroke whose centre line misses the region while its width reaches into it is cut by the grown region.
    const untouched = keep === 'inside' ? cut.length === 0 : cut.length === 1 && cut[0] === shape;
    if (!grow || !untouched || paintBoolean('intersection', stageStrokeOutline(shape), region).length === 0) return cut;
    return grown();
  };
}

/** The region as one even-odd polygon shape in stage space, the upper shape of an exact split. */
function regionMask(region: PaintMultiPolygon): Shape {
  const contours = region.flatMap((polygon) =>
    polygon.map((ring) => {
      const closed = ring.length > 1 && ring[0][0] === ring[ring.length - 1][0] && ring[0][1] === ring[ring.length - 1][1];
      return (closed ? ring.slice(0, -1) : ring).map(([x, y]) => ({ x, y }));
    }),
  );
  const box = regionBox(region);
  return {
    id: 'selection-mask',
    kind: 'polygon',
    x: 0,
    y: 0,
    width: box.right - box.left,
    height: box.bottom - box.top,
    rotation: 0,
    strokeWidth: 0,
    fill: '#000000',
    stroke: '#000000',
    fillEnabled: true,
    fillRule: 'evenodd',
    closed: true,
    drawingMode: 'merge',
    points: [],
    contours,
  };
}

/** An unstroked fill with at least one curved segment, plain paint, not in object mode. */
function isCurvedPlainFill(shape: Shape): boolean {
  if (shape.strokeWidth > 0 || shape.fillEnabled === false || shape.gradient || shape.bitmap || shape.drawingMode === 'object') return false;
  return shapePathCommands(shape).some((command) => command[0] === 'C');
}

/**
 * The fill split along the region with polygons: the pieces inside and outside, or the shape itself
 * on the one side when it lies wholly there.
 */
function polygonSplit(shape: Shape, region: PaintMultiPolygon, tolerance: number): CurvedSplit {
  const fill = shapeFillPolygons(shape, tolerance);
  const inside = makePolygonPieces(shape, paintBoolean('intersection', fill, region), true);
  if (inside.length === 0) return { inside: [], outside: [shape] };
  const outside = makePolygonPieces(shape, paintBoolean('difference', fill, region), true);
  if (outside.length === 0) return { inside: [shape], outside: [] };
  return { inside, outside };
}

/**
 * The polygon split with the shape's curves restored on both sides at once, so that no restored
 * patch of one side overlaps one of the other; every straight edge left must lie on the region or
 * on a straight edge of the shape, else the split would change a curve and is refused.
 */
function restoredSplit(shape: Shape, region: PaintMultiPolygon, tolerance: number): CurvedSplit {
  const split = polygonSplit(shape, region, tolerance);
  if (split.inside.length === 0 || split.outside.length === 0) return split;
  const pieces = [...split.inside, ...split.outside];
  const restored = restorePaintCurves(pieces, [shape], undefined, true, () => tolerance);
  verifyCurvedSeams([shape, regionMask(region)], restored);
  return { inside: restored.slice(0, split.inside.length), outside: restored.slice(split.inside.length) };
}

/**
 * The curved fill split along the region with its own curves: exactly (the shared paint partition in
 * "selection" mode), failing that with polygons whose curves are restored and proved. A split that
 * would change a curve goes to the clip's error handler as a precision failure; without one it is
 * split with plain polygons where the caller takes separate pieces, and otherwise stays wholly outside.
 */
function curvedSplit(shape: Shape, region: PaintMultiPolygon, options: ClipOptions, handled: boolean, tolerance: number): CurvedSplit {
  const splits = (options.splits ??= new Map());
  const known = splits.get(shape);
  if (known) return known;
  let split: CurvedSplit | undefined = options.fine ? undefined : (sharedPaintPartition([shape], regionMask(region), 'selection')?.selection ?? undefined);
  if (!split) {
    try {
      split = restoredSplit(shape, region, tolerance);
    } catch (error) {
      if (!(error instanceof Error) || error.message !== CURVE_REFUSAL) throw error;
      if (handled) throw new CurveChangeFailure();
      split = options.separate ? polygonSplit(shape, region, tolerance) : { inside: [], outside: [shape] };
    }
  }
  splits.set(shape, split);
  return split;
}

function clipShape(shape: Shape, region: PaintMultiPolygon, box: Box, request: ClipRequest, options: ClipOptions, handled: boolean): Shape[] {
  const inside = request.keep === 'inside';
  if (request.preserveStrokes && isInkStroke(shape)) {
    if (paintBoolean('intersection', stageStrokeOutline(shape), region).length === 0) return inside ? [] : [shape];
    const kept = regionStrokeCutter(region, box, !request.preserveOutsideStroke)(shape, request.keep);
    return inside ? kept.map((piece) => (piece === shape ? copyOf(shape) : piece)) : kept;
  }
  const tolerance = options.fine?.has(shape) ? FINE_TOLERANCE : 0.25;
  const fill = shapeFillPolygons(shape, tolerance);
  const outline = stageStrokeOutline(shape);
  if (fill.length === 0 && outline.length === 0) return inside ? [] : [shape];
  if (request.preserveStrokes && isInsideRegion(region, box, paddedStageBounds(shape))) return inside ? [copyOf(shape)] : [];
  if (request.preserveStrokes && isCurvedPlainFill(shape)) {
    const split = curvedSplit(shape, region, options, handled, tolerance);
    const kept = inside ? split.inside : split.outside;
    // A shape that lies wholly on one side comes back itself: as a copy inside, unchanged outside.
    if (kept.length === 1 && kept[0] === shape) return inside ? [copyOf(shape)] : [shape];
    return kept.map((piece) => ({ ...cloneJson(piece), id: newId() }));
  }
  // Outside pieces of a curved fill get its curves back away from the region, as the eraser's do.
  const restoreOutside = !inside && request.preserveOutsideFillCurves === true && hasCurves(shape);
  const outsidePieces = (polygons: PaintMultiPolygon): Shape[] => {
    const pieces = freshPieces(shape, polygons);
    if (!restoreOutside || pieces.length === 0) return pieces;
    return restorePaintCurves(pieces, [shape], clearOfArea(region, { points: 0 }), false, () => tolerance);
  };
  const fillInside = fill.length > 0 ? paintBoolean('intersection', fill, region) : [];
  const outlineInside = outline.length > 0 ? paintBoolean('intersection', outline, region) : [];
  if (fillInside.length === 0 && outlineInside.length === 0) return inside ? [] : [shape];
  const fillOutside = () => (fill.length > 0 ? paintBoolean('difference', fill, region) : []);
  const withoutFill = (): Shape => copyOf(shape, { fillEnabled: false });
  if (!inside && request.preserveOutsideStroke && outline.length > 0 && outlineInside.length === 0) {
    return [...outsidePieces(fillOutside()), withoutFill()];
  }
  if (request.preserveStrokes && outline.length > 0 && paintBoolean('difference', outline, region).length === 0) {
    const outsideFill = fillOutside();
    if (outsideFill.length === 0) return inside ? [copyOf(shape)] : [];
    return inside ? [...freshPieces(shape, fillInside), withoutFill()] : outsidePieces(outsideFill);
  }
  if (inside) return [...freshPieces(shape, fillInside), ...strokePieces(shape, outlineInside)];
  const outlineOutside = outline.length > 0 ? paintBoolean('difference', outline, region) : [];
  return [...outsidePieces(fillOutside()), ...strokePieces(shape, outlineOutside)];
}

function isPrecisionFailure(error: unknown): boolean {
  const message = error instanceof Error ? error.message : '';
  return error instanceof CurveChangeFailure || /precision/i.test(message) || isKnownSweepFailure(error);
}

/** The `deleteRegion` kind: the key less the region, strokes and outside fill curves preserved. */
export function deletePaintRegion(shapes: Shape[], region: unknown, eligible: string[]): { artwork: Shape[]; changed: boolean; preserved?: number } {
  return withIntersectionBudget(() => {
    const checked = checkRegion(region);
    const box = checked.length > 0 ? regionBox(checked) : undefined;
    let preserved = 0;
    const answers = clipPaint(shapes, { keep: 'outside', eligible, region: checked, preserveStrokes: true, preserveOutsideFillCurves: true }, (shape, error) => {
      if (!isPrecisionFailure(error)) throw error;
      if (box && isInsideRegion(checked, box, paddedStageBounds(shape))) return [];
      preserved += 1;
      return [shape];
    });
    const artwork = answers.flat();
    const changed = artwork.length !== shapes.length || artwork.some((shape, i) => shape !== shapes[i]);
    return preserved > 0 ? { artwork, changed, preserved } : { artwork, changed };
  });
}

export interface SplitAnswer {
  inside: Shape[];
  outside: (Shape | number)[];
}

function checkSourceSlots(slots: unknown, sent: number): SourceSlots {
  const invalid = 'Paint cut source slots are invalid.';
  if (!slots || typeof slots !== 'object') throw new Error(invalid);
  const { count, indices } = slots as SourceSlots;
  if (!Number.isSafeInteger(count) || count < 0 || !Array.isArray(indices) || indices.length !== sent) throw new Error(invalid);
  let previous = -1;
  for (const index of indices) {
    if (!Number.isSafeInteger(index) || index <= previous || index >= count) throw new Error(invalid);
    previous = index;
  }
  return { count, indices };
}

/** The `splitPaintRegion` kind: the paint inside the region and the key outside it, unchanged shapes by index. */
export function splitPaintRegion(
  shapes: Shape[],
  request: { region: unknown; eligible: string[]; preserveOutsideFillCurves?: boolean; sourceSlots?: unknown },
): SplitAnswer {
  const slots = request.sourceSlots === undefined ? undefined : checkSourceSlots(request.sourceSlots, shapes.length);
  const region = checkRegion(request.region);
  const options: ClipOptions = { splits: new Map(), separate: true };
  const clip = (keep: 'inside' | 'outside') =>
    withIntersectionBudget(() =>
      clipPaint(shapes, { keep, eligible: request.eligible, region, preserveStrokes: true, preserveOutsideFillCurves: request.preserveOutsideFillCurves }, undefined, options),
    );
  const inside = clip('inside').flat();
  const perShape: (Shape | number)[][] =
    inside.length === 0 ? shapes.map((_shape, i) => [i]) : clip('outside').map((answer, i) => answer.map((shape) => (shape === shapes[i] ? i : shape)));
  if (!slots || inside.length === 0) return { inside, outside: perShape.flat() };
  const sentAt = new Map<number, number>();
  slots.indices.forEach((position, i) => sentAt.set(position, i));
  const outside: (Shape | number)[] = [];
  for (let position = 0; position < slots.count; position += 1) {
    const sent = sentAt.get(position);
    if (sent === undefined) outside.push(position);
    else for (const entry of perShape[sent]) outside.push(typeof entry === 'number' ? position : entry);
  }
  return { inside, outside };
}

/** Footprint parts united by groups of overlapping boxes, 32 at a time. */
function uniteParts(parts: PaintPolygon[]): PaintMultiPolygon {
  const boxes = parts.map((polygon) => regionBox([polygon]));
  const result: PaintMultiPolygon = [];
  for (const group of connectedGroups(boxes, CONNECTIVITY_MARGIN)) {
    let united: PaintMultiPolygon = [];
    for (let i = 0; i < group.length; i += 32) united = paintBoolean('union', united, ...group.slice(i, i + 32).map((index) => [parts[index]]));
    result.push(...united);
  }
  return result;
}

export type FootprintAnswer =
  | { mask: PaintMultiPolygon; footprint: PaintMultiPolygon; cutCandidates: string[]; omitted?: string[] }
  | { mask: PaintMultiPolygon; footprint: []; whole: string[] }
  | { mask: PaintMultiPolygon; footprint: PaintPolygon[]; cutCandidates: string[]; separate: true; omitted?: string[] };

/** The `region` kind with `regionPaint`: the combined region and the paint it selects. */
export function selectPaintFootprint(shapes: Shape[], request: RegionRequest, regionPaint: unknown, omissions: unknown): FootprintAnswer {
  return withIntersectionBudget(() => {
    const mask = combinePaintRegion(request);
    const allowed = new Set(Array.isArray(regionPaint) ? regionPaint.filter((id) => typeof id === 'string') : []);
    const omittedBefore = new Set(request.mode !== 'replace' && Array.isArray(omissions) ? omissions : []);
    const box = mask.length > 0 ? regionBox(mask) : undefined;
    const currentBox = request.current && request.current.length > 0 ? regionBox(request.current) : undefined;
    const candidates = box ? shapes.filter((shape) => allowed.has(shape.id) && shape.kind !== 'text' && boxesMeet(paddedStageBounds(shape), box)) : [];
    const cutCandidates = candidates.map((shape) => shape.id);
    const omitted: string[] = [];
    const parts: PaintPolygon[] = [];
    const rectangle = box ? isRectangleRegion(mask, box) : false;
    let cutter: ReturnType<typeof regionStrokeCutter> | undefined;
    for (const shape of candidates) {
      if (omittedBefore.has(shape.id)) {
        omitted.push(shape.id);
        continue;
      }
      try {
        const bounds = paddedStageBounds(shape);
        const whole = rectangle && box && isInsideRegion(mask, box, bounds);
        if (isInkStroke(shape)) {
          // The outlines of the parts of the stroke that a cut keeps inside.
          cutter ??= regionStrokeCutter(mask, box);
          for (const kept of cutter(shape, 'inside')) {
            const outline = stageStrokeOutline(kept);
            if (outline.length > 0) parts.push(...(whole ? outline : paintBoolean('intersection', outline, mask)));
          }
          continue;
        }
        for (const region of [shapeFillPolygons(shape), stageStrokeOutline(shape)]) {
          if (region.length > 0) parts.push(...(whole ? region : paintBoolean('intersection', region, mask)));
        }
      } catch (error) {
        const mayOmit = request.mode === 'replace' || (request.mode === 'add' && !(currentBox && boxesMeet(paddedStageBounds(shape), currentBox)));
        if (!mayOmit || error instanceof Error && error.message === BUDGET_FAILURE) throw error;
        omitted.push(shape.id);
      }
    }
    const allInside = () => request.mode === 'replace' && box !== undefined && candidates.every((shape) => isInsideRegion(mask, box, paddedStageBounds(shape)));
    if (omitted.length > 0 && allInside()) return { mask, footprint: [], whole: cutCandidates };
    const withOmitted = <T extends object>(answer: T) => (omitted.length > 0 ? { ...answer, omitted } : answer);
    try {
      return withOmitted({ mask, cutCandidates, footprint: uniteParts(parts) });
    } catch (error) {
      if (!isKnownSweepFailure(error) && !isPrecisionFailure(error)) throw error;
      if (omitted.length === 0 && allInside()) return { mask, footprint: [], whole: cutCandidates };
      return withOmitted({ mask, cutCandidates, footprint: parts, separate: true as const });
    }
  });
}

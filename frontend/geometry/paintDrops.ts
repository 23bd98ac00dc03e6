// Moved, pasted or edited paint dropping onto the paint below it: the destination is cut away under
// the moved fills, a moved fill that touches fills of its own paint joins them, and a result that
// would straighten a curve keeps the pieces overlapping instead.
import { newId } from '../document/project';
import type { ContourPoint, Shape } from '../document/records';
import { stageStrokeOutline } from './strokeOutline';
import { CURVE_REFUSAL, hasCurves, seamVerifier, verifyCurvedSeams } from './curvedSeams';
import { boxesTouch, isMergeInk, NEAR, safeBounds } from './inkCuts';
import { paintBoolean, paintIntersection } from './paintBooleans';
import type { PaintMultiPolygon } from './paintPrecision';
import { regionClearance, unionSplitTest, type RegionClearance } from './regionClearance';
import { clipPaint } from './paintRegions';
import { PARTITION_BUDGET, type PaintBudget } from './paintRings';
import { restorePaintCurves } from './paintCurveRestoration';
import { makePolygonPieces } from './polygonPaintResolution';
import { hasEffects, isSeamPaint, sameSeamPaint } from './seamPaint';
import { isFilledShape, shapeFillPolygons } from './shapeFillRegions';
import { shapePathCommands } from './shapePath';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';
import { mergeSameFillSeams } from './recolourSeams';
import { mergeTouchingPaint, partition, sharedPaintPartition } from './sharedPaintPartition';

export const MOVED_ARTWORK_CHANGED = 'The original moved artwork changed.';
const STACKING_LIMIT = 200_000;
const STACKING_MESSAGE = 'Paint stacking work limit reached.';
const FINE = 1 / 64;
export const SKIPPED_FAILURES = new Set([
  'Arrangement face is too narrow to resolve at this document origin.',
  CURVE_REFUSAL,
  'Intersection paint contour collapses at the supported precision.',
]);

export interface Absorption {
  moving: string;
  into: string;
}

export interface MovedPaintCut {
  artwork: Shape[];
  preservedDestination: boolean;
  absorbedFill?: Absorption;
}

export interface PaintDrop extends MovedPaintCut {
  absorbedFills?: Absorption[];
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function isMergeableFill(shape: Shape): boolean {
  return isSeamPaint(shape) && sameSeamPaint(shape, shape);
}

function cuttingFill(shape: Shape): boolean {
  return isFilledShape(shape) && shape.kind !== 'symbol' && shape.drawingMode !== 'object';
}

function checkMoved(shapes: readonly Shape[], movedIds: readonly string[]): Set<string> {
  const moved = new Set(movedIds);
  if (moved.size !== movedIds.length) throw new Error(MOVED_ARTWORK_CHANGED);
  for (const id of moved) if (shapes.filter((shape) => shape.id === id).length !== 1) throw new Error(MOVED_ARTWORK_CHANGED);
  return moved;
}

export function fillRegion(shape: Shape): PaintMultiPolygon {
  return shapeFillPolygons(shape, hasCurves(shape) ? FINE : 0.25);
}

function paintsOverlap(a: Shape, b: Shape): boolean {
  if (!boxesTouch(safeBounds(a), safeBounds(b), 0)) return false;
  const region = (shape: Shape) => [...fillRegion(shape), ...stageStrokeOutline(shape)];
  try {
    return paintIntersection(region(a), region(b)).length > 0;
  } catch {
    return true;
  }
}

/**
 * Whether fills of the moving fill's paint touch it: their regions overlap or share a stretch of
 * boundary. The moving fill's region is flattened once for all the fills asked about (a long Brush
 * stroke's fine region takes about a second), and a fill lying well clear of it is told apart
 * without a Boolean.
 */
function touchingFills(moving: Shape, movingRegion?: PaintMultiPolygon): (shape: Shape) => boolean {
  let reach: { region: PaintMultiPolygon; split: RegionClearance } | undefined;
  const movingBox = safeBounds(moving);
  return (shape) => {
    const box = safeBounds(shape);
    if (!boxesTouch(box, movingBox)) return false;
    try {
      if (!reach) {
        const region = movingRegion ?? fillRegion(moving);
        reach = { region, split: unionSplitTest(region) };
      }
      if (reach.split.box(box)) return false;
      const region = fillRegion(shape);
      if (reach.split.region(region)) return false;
      return paintBoolean('union', region, reach.region).length === 1;
    } catch {
      return false;
    }
  };
}

/**
 * Whether the moved fill, united with the touching fills, may take the place of the topmost of
 * them: nothing between them changes how it is covered, and nothing above that is not part of the
 * operation overlaps the moved fill unless it shares its paint.
 */
function stackingLegal(artwork: readonly Shape[], touching: readonly Shape[], moving: Shape, operation: ReadonlySet<string>): boolean {
  const positions = touching.map((shape) => artwork.indexOf(shape)).sort((a, b) => a - b);
  const first = positions[0];
  const last = positions[positions.length - 1];
  const members = new Set(touching);
  let work = 0;
  for (let k = first + 1; k < last; k += 1) {
    const between = artwork[k];
    if (members.has(between)) continue;
    if (!isVectorDrawing(between) || hasEffects(between)) return false;
    for (const pending of [...touching, moving]) {
      work += 1;
      if (work > STACKING_LIMIT) throw new Error(STACKING_MESSAGE);
      if (artwork.indexOf(pending) < k && paintsOverlap(between, pending) && !sameSeamPaint(between, pending)) return false;
    }
  }
  const movingBox = safeBounds(moving);
  for (let k = last + 1; k < artwork.length; k += 1) {
    const above = artwork[k];
    if (operation.has(above.id) || sameSeamPaint(above, moving)) continue;
    if (boxesTouch(safeBounds(above), movingBox, 0)) return false;
  }
  return true;
}

/** The union of the moved fill and the touching fills, with exact curves where it can be had. */
function unitedFill(moving: Shape, touching: Shape[], target: Shape): Shape | undefined {
  const budget: PaintBudget = { remaining: PARTITION_BUDGET };
  let merged: Shape | undefined = moving;
  for (const shape of [...touching].reverse()) {
    merged = merged ? mergeTouchingPaint(shape, merged, budget) : undefined;
  }
  if (merged) return { ...merged, id: target.id, drawingMode: 'merge' };
  // Otherwise the fills unite as polygons and get their curves back from all the sources (finely
  // flattened curves at their own tolerance); a union that still straightens a curve is refused.
  const union = paintBoolean('union', fillRegion(moving), ...touching.map(fillRegion));
  if (union.length !== 1) return undefined;
  const sources = [moving, ...touching];
  const [piece] = makePolygonPieces({ ...target, drawingMode: 'merge' }, union, true);
  const [restored] = restorePaintCurves([piece], sources, undefined, false, (shape) => (hasCurves(shape) ? FINE : 0.25));
  return restored && passesSeamCheck(sources, [restored]) ? restored : undefined;
}

/** The hole source's outline in the rectangle's local frame, as contours with handles. */
function holeContours(source: Shape, rectangle: Shape): ContourPoint[][] {
  const from = shapeMatrix(source);
  const to = shapeMatrix(rectangle);
  const map = (x: number, y: number) => applyInverseMatrix(to, applyMatrix(from, { x, y }));
  const contours: ContourPoint[][] = [];
  let current: ContourPoint[] = [];
  for (const command of shapePathCommands(source)) {
    if (command[0] === 'M') {
      if (current.length > 0) contours.push(current);
      current = [map(command[1], command[2])];
    } else if (command[0] === 'L') {
      current.push(map(command[1], command[2]));
    } else if (command[0] === 'C') {
      current[current.length - 1].out = map(command[1], command[2]);
      current.push({ ...map(command[5], command[6]), in: map(command[3], command[4]) });
    }
  }
  if (current.length > 0) contours.push(current);
  return contours.map((contour) => {
    const first = contour[0];
    const last = contour[contour.length - 1];
    if (contour.length > 1 && Math.abs(first.x - last.x) < 1e-9 && Math.abs(first.y - last.y) < 1e-9) {
      if (last.in) first.in = last.in;
      return contour.slice(0, -1);
    }
    return contour;
  });
}

function isPlainRectangle(shape: Shape): boolean {
  return shape.kind === 'rectangle' && !shape.cornerRadius && !shape.rotation && shape.transform === undefined && !shape.strokeWidth;
}

function strictlyInside(inner: Shape, outer: Shape): boolean {
  const a = safeBounds(inner);
  const b = safeBounds(outer);
  return !!a && !!b && a.left > b.left + NEAR && a.right < b.right - NEAR && a.top > b.top + NEAR && a.bottom < b.bottom - NEAR;
}

/** One destination shape cut by the moved fills: exact partitions for plain fills, region clips otherwise. */
function cutDestination(shape: Shape, movedFills: Shape[], region: PaintMultiPolygon): Shape[] {
  if (isMergeableFill(shape) && movedFills.every(isMergeableFill) && (hasCurves(shape) || movedFills.some(hasCurves))) {
    try {
      let pieces = [shape];
      for (const moved of movedFills) {
        pieces = pieces.flatMap((piece) => {
          const result = partition([piece], moved, 'paint', undefined, undefined, { remaining: PARTITION_BUDGET });
          return result?.background.get(piece) ?? [piece];
        });
      }
      return pieces;
    } catch {
      // The region clip below.
    }
  }
  const [pieces] = clipPaint([shape], {
    keep: 'outside',
    eligible: [shape.id],
    region,
    preserveStrokes: true,
    preserveOutsideFillCurves: true,
    preserveOutsideStroke: true,
  });
  return pieces;
}

/**
 * Moved pieces dropped onto destination shapes: the destination is cut under the moved fills, or,
 * with absorption, a single moved fill joins the destination fills of its paint that it touches.
 *
 * `whole` names the originals of a cut that is of use only whole and keeping their curves: when the
 * moved fills are not absorbed, the cut stops at the first destination it has to keep (answering
 * preserved paint) or whose pieces fail `verifyCurvedSeams` against those originals (throwing its
 * refusal), where the whole cut would be preserved or refused as well.
 */
export function cutUnderMovedPaint(
  shapes: Shape[],
  movedIds: readonly string[],
  destinationIds: readonly string[],
  absorb: boolean,
  holeSource?: Shape,
  whole?: readonly Shape[],
): MovedPaintCut {
  return cutUnder(shapes, movedIds, destinationIds, absorb, holeSource, unitedFill, whole);
}

type Unite = (moving: Shape, touching: Shape[], target: Shape) => Shape | undefined;

function cutUnder(
  shapes: Shape[],
  movedIds: readonly string[],
  destinationIds: readonly string[],
  absorb: boolean,
  holeSource: Shape | undefined,
  unite: Unite,
  whole?: readonly Shape[],
): MovedPaintCut {
  const movedSet = checkMoved(shapes, movedIds);
  const moved = shapes.filter((shape) => movedSet.has(shape.id));
  const unmoved = shapes.filter((shape) => !movedSet.has(shape.id));
  const movedFills = moved.filter(cuttingFill);
  const listed = new Set(destinationIds);
  const destination = unmoved.filter((shape) => listed.has(shape.id) && shape.kind !== 'symbol' && shape.kind !== 'text' && shape.drawingMode !== 'object');
  const untouched: MovedPaintCut = { artwork: [...unmoved, ...moved], preservedDestination: false };
  if (movedFills.length === 0 || destination.length === 0) return untouched;
  const near = movedFills.filter((fill) => destination.some((shape) => boxesTouch(safeBounds(shape), safeBounds(fill))));
  if (near.length === 0) return untouched;
  let region: PaintMultiPolygon;
  try {
    const regions = near.map(fillRegion);
    region = regions.length === 1 ? regions[0] : paintBoolean('union', regions[0], ...regions.slice(1));
  } catch {
    return { ...untouched, preservedDestination: true };
  }
  // A long stroke's box meets many shapes that its paint keeps well clear of: they stay as they are.
  const clearance = regionClearance(region);

  // Absorption into the topmost stacking-legal fill of the same paint.
  if (absorb && movedFills.length === 1 && isMergeableFill(movedFills[0])) {
    const moving = movedFills[0];
    // With one moved fill, the region is that fill's.
    const touchesMoving = touchingFills(moving, region);
    const touching = destination.filter((shape) => sameSeamPaint(shape, moving) && touchesMoving(shape));
    if (touching.length > 0) {
      const ordered = [...touching].sort((a, b) => unmoved.indexOf(a) - unmoved.indexOf(b));
      const target = ordered[ordered.length - 1];
      if (stackingLegal([...unmoved, moving], ordered, moving, movedSet)) {
        const united = unite(moving, ordered, target);
        if (united) {
          const gone = new Set(ordered);
          let preserved = false;
          const artwork: Shape[] = [];
          for (const shape of unmoved) {
            if (shape === target) artwork.push(takeGeometry(target, united));
            else if (gone.has(shape)) continue;
            else if (destination.includes(shape) && boxesTouch(safeBounds(shape), safeBounds(moving)) && !clearance.box(safeBounds(shape))) {
              try {
                artwork.push(...cutDestination(shape, [moving], region));
              } catch {
                preserved = true;
                artwork.push(shape);
              }
            } else artwork.push(shape);
          }
          artwork.push(...moved.filter((shape) => shape !== moving));
          return { artwork, preservedDestination: preserved, absorbedFill: { moving: moving.id, into: target.id } };
        }
      }
    }
  }

  // The pieces of each destination are checked as they come, in the order of the whole list and
  // spending one work count. A failure of the check other than its refusal (which the check of the
  // whole list meets at the same point) leaves the answer to that check.
  let checking = whole !== undefined;
  let check: ((results: readonly Shape[]) => void) | undefined;
  const checkPieces = (pieces: readonly Shape[]) => {
    if (!checking) return;
    try {
      check ??= seamVerifier(whole!);
      check(pieces);
    } catch (error) {
      if (messageOf(error) === CURVE_REFUSAL) throw error;
      checking = false;
    }
  };
  let preserved = false;
  const artwork: Shape[] = [];
  for (const shape of unmoved) {
    if (!destination.includes(shape)) {
      artwork.push(shape);
      continue;
    }
    const touching = near.filter((fill) => boxesTouch(safeBounds(shape), safeBounds(fill)));
    if (touching.length === 0 || clearance.box(safeBounds(shape))) {
      artwork.push(shape);
      continue;
    }
    if (holeSource && isPlainRectangle(shape) && strictlyInside(holeSource, shape)) {
      const corners: ContourPoint[] = [
        { x: 0, y: 0 },
        { x: shape.width, y: 0 },
        { x: shape.width, y: shape.height },
        { x: 0, y: shape.height },
      ];
      const holed: Shape = { ...shape, id: newId(), kind: 'polygon', fillRule: 'evenodd', closed: true, points: [], contours: [corners, ...holeContours(holeSource, shape)], drawingMode: 'merge' };
      delete holed.cornerRadius;
      checkPieces([holed]);
      artwork.push(holed);
      continue;
    }
    let pieces: Shape[];
    try {
      pieces = cutDestination(shape, touching, region);
    } catch {
      // Cut by each moved fill on its own; what still fails is kept whole.
      pieces = [shape];
      try {
        for (const fill of touching) pieces = pieces.flatMap((piece) => cutDestination(piece, [fill], fillRegion(fill)));
      } catch {
        if (whole) return { ...untouched, preservedDestination: true };
        pieces = [shape];
        preserved = true;
      }
    }
    checkPieces(pieces);
    artwork.push(...pieces);
  }
  artwork.push(...moved);
  return { artwork, preservedDestination: preserved };
}

function withMovedOnTop(shapes: Shape[], moved: ReadonlySet<string>): Shape[] {
  return [...shapes.filter((shape) => !moved.has(shape.id)), ...shapes.filter((shape) => moved.has(shape.id))];
}

/** Refusals a drop passes on rather than answering with a fallback. */
const rethrown = (error: unknown) => messageOf(error) === MOVED_ARTWORK_CHANGED || messageOf(error) === STACKING_MESSAGE;

function passesSeamCheck(originals: readonly Shape[], results: readonly Shape[]): boolean {
  try {
    verifyCurvedSeams(originals, results);
    return true;
  } catch {
    return false;
  }
}

/** Ink a moved fill may be partitioned with: merged ink of its group path, unrotated, untransformed, not a Brush. */
function isPartitionInk(shape: Shape, fill: Shape): boolean {
  return isMergeInk(shape, fill) && !shape.rotation && shape.transform === undefined && shape.kind !== 'brush';
}

/**
 * The target fill with the merged shape's geometry and placement. It keeps its id and paint, and
 * its pivot stays where it was on the stage.
 */
function takeGeometry(target: Shape, merged: Shape): Shape {
  const next: Shape = {
    ...target,
    kind: merged.kind,
    x: merged.x,
    y: merged.y,
    width: merged.width,
    height: merged.height,
    rotation: merged.rotation,
    points: merged.points,
    drawingMode: 'merge',
  };
  for (const field of ['transform', 'closed', 'fillRule', 'nodes', 'contours', 'cornerRadius', 'controlBounds'] as const) {
    if (merged[field] === undefined) delete next[field];
    else (next as unknown as Record<string, unknown>)[field] = merged[field];
  }
  delete next.brush;
  if (target.pivot) next.pivot = applyInverseMatrix(shapeMatrix(next), applyMatrix(shapeMatrix(target), target.pivot));
  return next;
}

interface PartitionedDrop {
  answer?: PaintDrop;
  fallback?: PaintDrop;
}

/**
 * One moved mergeable fill overlaid exactly on the destination shapes its bounds touch, when they
 * are all opaque seam paint or merged ink and a neighbour shares its paint (absorbing) or a curve
 * is involved. Sharing, the pieces of its paint join the moved fill across their seams and the
 * topmost of the fills it absorbed takes the merged shape; the cut neighbours under the moved fill
 * are kept aside as a fallback when that fails and several fills were cut.
 */
function partitionedDrop(shapes: Shape[], moving: Shape, movedSet: ReadonlySet<string>, destinationIds: readonly string[], allowMulti: boolean): PartitionedDrop {
  if (!isMergeableFill(moving)) return {};
  const listed = new Set(destinationIds);
  const box = safeBounds(moving);
  const unmoved = shapes.filter((shape) => shape !== moving);
  const neighbours = unmoved.filter((shape) => listed.has(shape.id) && shape.kind !== 'text' && shape.kind !== 'symbol' && boxesTouch(safeBounds(shape), box));
  if (neighbours.length === 0) return {};
  const isInk = (shape: Shape) => !isMergeableFill(shape) && isPartitionInk(shape, moving);
  if (!neighbours.every((shape) => isMergeableFill(shape) || isInk(shape))) return {};
  const sharing = allowMulti && neighbours.some((shape) => sameSeamPaint(shape, moving));
  if (!sharing && !hasCurves(moving) && !neighbours.some(hasCurves)) return {};
  const inkAmong = neighbours.some(isInk);
  const result = sharedPaintPartition(neighbours, moving, sharing ? 'union' : 'paint', inkAmong ? { removeCoveredInk: true } : undefined);
  if (!result) return {};
  const replaced = (shape: Shape) => result.background.get(shape) ?? [shape];
  const cutUnder: PaintDrop = { artwork: [...unmoved.flatMap(replaced), moving], preservedDestination: false };
  if (!passesSeamCheck(shapes, cutUnder.artwork)) return {};
  if (!sharing) return { answer: cutUnder };
  const fallback = neighbours.filter((shape) => !isInk(shape)).length > 1 ? cutUnder : undefined;

  // The pieces of the moved fill's paint, the ink among them and the partition's foreground, in stacking order.
  const foreground: Shape = { ...result.foreground, drawingMode: 'merge' };
  const sameFill = neighbours.filter((shape) => sameSeamPaint(shape, moving));
  const members = new Set([...neighbours.filter((shape) => sameSeamPaint(shape, moving) || isInk(shape)).flatMap(replaced), foreground]);
  const laid = [...unmoved.flatMap(replaced), foreground].filter((shape) => members.has(shape));
  const joined = mergeSameFillSeams(laid, [foreground.id]);
  const merged = joined.artwork.find((shape) => shape.id === foreground.id);
  const joinedIds = new Set([...joined.absorbed].filter(([, into]) => into === foreground.id).map(([from]) => from));
  const cut = sameFill.filter((shape) => result.background.has(shape));
  if (!merged || !cut.every((shape) => result.background.get(shape)!.every((piece) => joinedIds.has(piece.id)))) return { fallback };
  const absorbed = sameFill.filter((shape) => cut.includes(shape) || joinedIds.has(shape.id));
  if (absorbed.length === 0) return { fallback };
  const ordered = [...absorbed].sort((a, b) => unmoved.indexOf(a) - unmoved.indexOf(b));
  const target = ordered[ordered.length - 1];
  if (!stackingLegal([...unmoved, moving], ordered, moving, movedSet)) return { fallback };
  const artwork: Shape[] = [];
  for (const shape of unmoved) {
    if (shape === target) artwork.push(takeGeometry(target, merged));
    else if (!absorbed.includes(shape)) artwork.push(...replaced(shape));
  }
  if (!passesSeamCheck(shapes, artwork)) return { fallback };
  return { answer: { artwork, preservedDestination: false, absorbedFill: { moving: moving.id, into: target.id } } };
}

/**
 * The union of the moved fill and the touching fills of its paint by the union partition, its
 * pieces joined across their seams; nothing unless that gives one piece that keeps every curve.
 */
function seamHealedUnion(moving: Shape, touching: Shape[], target: Shape): Shape | undefined {
  const result = sharedPaintPartition(touching, moving, 'union');
  if (!result) return undefined;
  const foreground: Shape = { ...result.foreground, drawingMode: 'merge' };
  const pieces = [...touching.flatMap((shape) => result.background.get(shape) ?? [shape]), foreground];
  const joined = mergeSameFillSeams(pieces, [foreground.id]);
  if (joined.artwork.length !== 1) return undefined;
  const piece: Shape = { ...joined.artwork[0], id: target.id, drawingMode: 'merge' };
  return passesSeamCheck([moving, ...touching], [piece]) ? piece : undefined;
}

/**
 * Each destination shape dropped under each moved fill on its own; a pair that would straighten a
 * curve leaves that shape whole beneath the moved fill and marks the destination preserved.
 */
function dropPairwise(shapes: Shape[], moved: Shape[], movedSet: ReadonlySet<string>, destinationIds: readonly string[]): PaintDrop {
  let artwork = shapes;
  let preserved = false;
  const pieces = new Map(destinationIds.filter((id) => !movedSet.has(id)).map((id) => [id, [id]]));
  for (const fill of moved.filter(cuttingFill)) {
    for (const [origin, ids] of pieces) {
      const next: string[] = [];
      for (const id of ids) {
        const before = artwork;
        try {
          const step = cutUnderMovedPaint(before, [fill.id], [id], false);
          verifyCurvedSeams(before, step.artwork);
          const kept = new Set(before);
          const made = step.artwork.filter((shape) => !kept.has(shape)).map((shape) => shape.id);
          next.push(...(made.length > 0 ? made : step.artwork.some((shape) => shape.id === id) ? [id] : []));
          artwork = step.artwork;
          preserved ||= step.preservedDestination;
        } catch (error) {
          if (rethrown(error)) throw error;
          preserved = true;
          next.push(id);
        }
      }
      pieces.set(origin, next);
    }
  }
  return { artwork: withMovedOnTop(artwork, movedSet), preservedDestination: preserved };
}

/**
 * Drops moved paint onto the destination: several moved fills may each join fills of their paint
 * (with `allowMulti`), a single moved fill is overlaid exactly on its neighbours, the rest cut what
 * lies beneath. A drop that would straighten a curve is retried piece by piece, and failing that
 * keeps the destination whole beneath the moved paint and says so.
 */
export function dropPaint(shapes: Shape[], movedIds: readonly string[], destinationIds: readonly string[], allowMulti: boolean, budget?: number): PaintDrop {
  const movedSet = checkMoved(shapes, movedIds);
  const moved = shapes.filter((shape) => movedSet.has(shape.id));

  if (allowMulti && moved.length > 1) {
    const multi = dropSeveral(shapes, moved, destinationIds);
    if (multi) return multi;
  }
  let fallback: PaintDrop | undefined;
  if (moved.length === 1) {
    const partitioned = partitionedDrop(shapes, moved[0], movedSet, destinationIds, allowMulti);
    if (partitioned.answer) return partitioned.answer;
    fallback = partitioned.fallback;
  }
  // Several moved pieces join fills only through the multi-fill drop above.
  const absorb = allowMulti && moved.length === 1;
  try {
    const cut = cutUnderMovedPaint(shapes, movedIds, destinationIds, absorb);
    verifyCurvedSeams(shapes, cut.artwork);
    return cut.preservedDestination && fallback ? fallback : cut;
  } catch (error) {
    if (rethrown(error)) throw error;
  }
  // A curve refusal. A fill joining fills of its paint retries the union with seam healing.
  if (absorb) {
    try {
      const retried = cutUnder(shapes, movedIds, destinationIds, true, undefined, seamHealedUnion);
      if (retried.absorbedFill && !retried.preservedDestination && passesSeamCheck(shapes, retried.artwork)) return retried;
    } catch (error) {
      if (rethrown(error)) throw error;
    }
  }
  // Each moved fill on its own, the curved ones last.
  if (moved.length > 1) {
    const order = [...moved].sort((a, b) => Number(hasCurves(a)) - Number(hasCurves(b)));
    let artwork = shapes;
    let preserved = false;
    try {
      for (const shape of order) {
        const step = cutUnderMovedPaint(artwork, [shape.id], destinationIds, false);
        verifyCurvedSeams(artwork, step.artwork);
        artwork = step.artwork;
        preserved ||= step.preservedDestination;
      }
      return { artwork: withMovedOnTop(artwork, movedSet), preservedDestination: preserved };
    } catch (error) {
      if (rethrown(error)) throw error;
    }
  }
  if (budget === undefined) {
    const pairwise = dropPairwise(shapes, moved, movedSet, destinationIds);
    if (!pairwise.preservedDestination || !fallback) return pairwise;
  }
  return fallback ?? { artwork: withMovedOnTop(shapes, movedSet), preservedDestination: true };
}

/** Each moved fill that touches a destination fill of its paint joins it; the rest drop together. */
function dropSeveral(shapes: Shape[], moved: Shape[], destinationIds: readonly string[]): PaintDrop | undefined {
  const destination = new Set(destinationIds);
  let artwork = shapes;
  const absorptions: Absorption[] = [];
  const rest: string[] = [];
  for (const fill of moved) {
    const touchesFill = touchingFills(fill);
    const touchesOwnPaint = isMergeableFill(fill) && artwork.some((shape) => destination.has(shape.id) && sameSeamPaint(shape, fill) && touchesFill(shape));
    if (!touchesOwnPaint) {
      rest.push(fill.id);
      continue;
    }
    try {
      const step = cutUnderMovedPaint(artwork, [fill.id], [...destination], true);
      if (!step.absorbedFill) {
        rest.push(fill.id);
        continue;
      }
      verifyCurvedSeams(artwork, step.artwork);
      artwork = step.artwork;
      // A fill that absorbed others stays a destination; earlier absorptions into a fill that was
      // itself absorbed follow it.
      for (const earlier of absorptions) if (earlier.into === step.absorbedFill.moving) earlier.into = step.absorbedFill.into;
      absorptions.push(step.absorbedFill);
    } catch {
      return undefined;
    }
  }
  if (absorptions.length === 0) return undefined;
  if (!absorptions.every((absorption) => destination.has(absorption.into))) return undefined;
  let preserved = false;
  if (rest.length > 0) {
    try {
      const step = cutUnderMovedPaint(artwork, rest, [...destination], false);
      verifyCurvedSeams(artwork, step.artwork);
      artwork = step.artwork;
      preserved = step.preservedDestination;
    } catch {
      return undefined;
    }
  }
  if (preserved) return undefined;
  return { artwork, preservedDestination: false, absorbedFills: absorptions };
}

export interface MergeFillOptions {
  removeCoveredInk?: boolean;
}

/**
 * Merges a new fill (the last shape) into the fills below it with exact curves: the fills it covers
 * are cut, fills of its paint that it touches join it. Nothing when a curve would have to change.
 */
export function mergeFillCurves(shapes: Shape[], newFill: Shape, options?: MergeFillOptions): Shape[] | undefined {
  const others = shapes.filter((shape) => shape !== newFill);
  if (!isMergeableFill(newFill)) return undefined;
  if (!others.every((shape) => isMergeableFill(shape) || (options !== undefined && isMergeInk(shape, newFill)))) return undefined;
  const box = safeBounds(newFill);
  const fill: Shape = { ...newFill, drawingMode: 'merge' };
  const neighbours = others.filter((shape) => isFilledShape(shape) && boxesTouch(safeBounds(shape), box));
  const keptInk = options?.removeCoveredInk ? [] : others.filter((shape) => isMergeInk(shape, newFill) && boxesTouch(safeBounds(shape), box, 0));
  const place = (artwork: Shape[]): Shape[] => {
    if (keptInk.length === 0) return artwork;
    const without = artwork.filter((shape) => shape.id !== fill.id);
    const placed = artwork.find((shape) => shape.id === fill.id);
    if (!placed) return artwork;
    const lowest = Math.min(...keptInk.map((ink) => without.findIndex((shape) => shape.id === ink.id)).filter((index) => index >= 0));
    return Number.isFinite(lowest) ? [...without.slice(0, lowest), placed, ...without.slice(lowest)] : artwork;
  };
  const removed = options?.removeCoveredInk ? new Set(others.filter((shape) => isMergeInk(shape, newFill) && coveredBy(shape, newFill)).map((shape) => shape.id)) : new Set<string>();
  const base = others.filter((shape) => !removed.has(shape.id));
  if (neighbours.length === 0) return place([...base, fill]);
  // A new ellipse that covers the only two fills, overlapping rectangles of its paint, replaces them.
  if (
    fill.kind === 'ellipse' &&
    others.length === 2 &&
    others.every((shape) => isPlainRectangle(shape) && sameSeamPaint(shape, fill)) &&
    paintsOverlap(others[0], others[1]) &&
    paintBoolean('difference', paintBoolean('union', fillRegion(others[0]), fillRegion(others[1])), fillRegion(fill)).length === 0
  ) {
    return [fill];
  }
  const sharing = neighbours.some((shape) => sameSeamPaint(shape, fill));
  const allIn = [...base, fill];
  const settled = (artwork: Shape[]) => place(artwork.map((shape) => (shape.id === fill.id ? { ...shape, drawingMode: 'merge' as const } : shape)));
  const contours = fill.contours?.length ?? 1;
  const [only] = neighbours;
  if (neighbours.length === 1 && isAxisRectangle(only) && hasCurves(fill) && contours <= 1 && !sharing) {
    // A lone rectangle is cut along the new fill's exact curves, holding it as a hole when it lies strictly inside.
    const contouredInside = (fill.contours?.length ?? 0) === 1 && fill.fillRule === 'evenodd' && strictlyInside(fill, only);
    if (!contouredInside) {
      const holed = provedCut(() => cutUnderMovedPaint(allIn, [fill.id], [only.id], false, fill), allIn);
      if (holed) return settled(holed);
    }
  } else {
    const partitioned = partitionedFill(others, fill, neighbours, options);
    if (partitioned) return place(partitioned);
  }
  // Nothing above placed the new fill. Without a fill of its paint beside it, the neighbours are cut
  // along its outline; otherwise (or when that cut gives nothing) it drops with absorption.
  if (!sharing) {
    const cut = outlineCut(base, fill, neighbours);
    if (cut) return settled(cut);
  }
  let declined: boolean;
  try {
    const result = cutUnderMovedPaint(allIn, [fill.id], neighbours.map((shape) => shape.id), true, fill, allIn);
    if (!result.preservedDestination) {
      verifyCurvedSeams(allIn, result.artwork);
      return settled(result.artwork);
    }
    declined = true;
  } catch (error) {
    if (/precision/i.test(messageOf(error))) return undefined;
    if (messageOf(error) !== CURVE_REFUSAL) throw error;
    declined = true;
  }
  // The drop kept paint overlapping or would have straightened a curve: the outline cut, with the
  // new fill joined to the pieces of its paint across their seams.
  if (!sharing || !declined || !box) return undefined;
  const cut = outlineCut(base, fill, neighbours);
  if (!cut) return undefined;
  const joined = mergeSameFillSeams(cut, [fill.id], false, undefined, { box, budget: { remaining: PARTITION_BUDGET } });
  return passesSeamCheck(allIn, joined.artwork) ? settled(joined.artwork) : undefined;
}

/** A cut that must keep every curve and leave no destination overlapping; nothing otherwise. */
function provedCut(cut: () => MovedPaintCut, originals: Shape[]): Shape[] | undefined {
  try {
    const result = cut();
    if (result.preservedDestination) return undefined;
    verifyCurvedSeams(originals, result.artwork);
    return result.artwork;
  } catch {
    return undefined;
  }
}

/**
 * Each neighbour cut along the new fill's exact outline on its own, the new fill on top; nothing
 * when a neighbour cannot be cut so or a curve would change.
 */
function outlineCut(base: Shape[], fill: Shape, neighbours: Shape[]): Shape[] | undefined {
  try {
    const artwork: Shape[] = [];
    for (const shape of base) {
      if (!neighbours.includes(shape)) {
        artwork.push(shape);
        continue;
      }
      const result = partition([shape], fill, 'paint', undefined, undefined, { remaining: PARTITION_BUDGET });
      artwork.push(...(result?.background.get(shape) ?? [shape]));
    }
    artwork.push(fill);
    verifyCurvedSeams([...base, fill], artwork);
    return artwork;
  } catch {
    return undefined;
  }
}

function isAxisRectangle(shape: Shape): boolean {
  return shape.kind === 'rectangle' && !shape.cornerRadius && !shape.rotation && shape.transform === undefined && !hasCurves(shape);
}

/**
 * The exact overlay of a new fill with several contours or curves on its neighbours: the fills it
 * touches (and, when asked, the ink it covers) are partitioned under it, joining those of its paint;
 * the rest is cut under the result. Nothing when the partition declines.
 */
function partitionedFill(others: Shape[], fill: Shape, neighbours: Shape[], options?: MergeFillOptions): Shape[] | undefined {
  const contours = fill.contours?.length ?? 1;
  if (contours <= 1 && !hasCurves(fill) && !neighbours.some(hasCurves)) return undefined;
  const sharing = neighbours.some((shape) => sameSeamPaint(shape, fill));
  const box = safeBounds(fill);
  const removeInk = options?.removeCoveredInk === true;
  const lower = others.filter((shape) => neighbours.includes(shape) || (removeInk && isMergeInk(shape, fill) && boxesTouch(safeBounds(shape), box, 0)));
  const result = sharedPaintPartition(lower, fill, sharing ? 'union' : 'paint', removeInk ? { removeCoveredInk: true } : undefined);
  if (!result) return undefined;
  const foreground: Shape = { ...result.foreground, drawingMode: 'merge' };
  const artwork = [...others.flatMap((shape) => result.background.get(shape) ?? [shape]), foreground];
  const rest = others.filter((shape) => !lower.includes(shape) && isFilledShape(shape)).map((shape) => shape.id);
  try {
    let laid = rest.length > 0 ? cutUnderMovedPaint(artwork, [foreground.id], rest, false) : { artwork, preservedDestination: false };
    if (laid.preservedDestination) return undefined;
    if (sharing && box) {
      const joined = mergeSameFillSeams(laid.artwork, [foreground.id], false, undefined, { box, budget: { remaining: PARTITION_BUDGET } });
      laid = { artwork: joined.artwork, preservedDestination: false };
    }
    verifyCurvedSeams([...others, fill], laid.artwork);
    return laid.artwork;
  } catch {
    return undefined;
  }
}

function coveredBy(ink: Shape, fill: Shape): boolean {
  try {
    const outline = stageStrokeOutline(ink);
    return outline.length > 0 && paintBoolean('difference', outline, fillRegion(fill)).length === 0;
  } catch {
    return false;
  }
}


// Moved, pasted or edited paint dropping onto the paint below it: the destination is cut away under
// the moved fills, a moved fill that touches fills of its own paint joins them, and a result that
// would straighten a curve keeps the pieces overlapping instead.
import { assertLiveData, assertPlainData } from '../base/plainData';
import { newId } from '../document/project';
import type { ContourPoint, Shape } from '../document/records';
import { hasCurves, verifyCurvedSeams, CURVE_REFUSAL } from './curvedSeams';
import { boxesTouch, cutInkStroke, findStrokeMerges, hasEffects, isMergeInk, NEAR, safeBounds, type StrokeMerge } from './inkCuts';
import { paintBoolean, paintIntersection } from './paintBooleans';
import type { PaintMultiPolygon } from './paintPrecision';
import { clipPaint, withIntersectionBudget } from './paintRegions';
import { PARTITION_BUDGET, type PaintBudget } from './paintRings';
import { normalizePlanarArtwork } from './planarNormalization';
import { makePolygonPieces, normalizeMergedPaint } from './polygonPaintResolution';
import { isPlainInk, isSeamPaint, sameSeamPaint } from './seamPaint';
import { strokeOutlinePolygons } from './brushCommits';
import { isFilledShape, shapeFillPolygons } from './shapeFillRegions';
import { shapePathCommands } from './shapePath';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';
import { mergeTouchingPaint, partition } from './sharedPaintPartition';
import { boundsIndex } from './boundsIndex';
import { hitTestShapePart } from './hitTesting';
import { flattenShape } from './flattening';

export const MOVED_ARTWORK_CHANGED = 'The original moved artwork changed.';
const STACKING_LIMIT = 200_000;
const STACKING_MESSAGE = 'Paint stacking work limit reached.';
const FINE = 1 / 64;
const SKIPPED_FAILURES = new Set([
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

function fillRegion(shape: Shape): PaintMultiPolygon {
  return shapeFillPolygons(shape, hasCurves(shape) ? FINE : 0.25);
}

function paintsOverlap(a: Shape, b: Shape): boolean {
  if (!boxesTouch(safeBounds(a), safeBounds(b), 0)) return false;
  const region = (shape: Shape) => [...fillRegion(shape), ...strokeOutlinePolygons(shape)];
  try {
    return paintIntersection(region(a), region(b)).length > 0;
  } catch {
    return true;
  }
}

/** Fills of one paint whose regions overlap or share a stretch of boundary. */
function fillsTouch(a: Shape, b: Shape): boolean {
  if (!boxesTouch(safeBounds(a), safeBounds(b))) return false;
  try {
    const union = paintBoolean('union', fillRegion(a), fillRegion(b));
    return union.length === 1;
  } catch {
    return false;
  }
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
    if (between.kind === 'text' || between.kind === 'symbol' || hasEffects(between)) return false;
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
  // Straight fills unite as polygons; a union that would straighten a curve is refused by the seam proof.
  const union = paintBoolean('union', fillRegion(moving), ...touching.map(fillRegion));
  if (union.length !== 1) return undefined;
  const [piece] = makePolygonPieces({ ...target, drawingMode: 'merge' }, union, true);
  try {
    verifyCurvedSeams([moving, ...touching], [piece]);
  } catch {
    return undefined;
  }
  return piece;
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
 */
export function cutUnderMovedPaint(shapes: Shape[], movedIds: readonly string[], destinationIds: readonly string[], absorb: boolean, holeSource?: Shape): MovedPaintCut {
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

  // Absorption into the topmost stacking-legal fill of the same paint.
  if (absorb && movedFills.length === 1 && isMergeableFill(movedFills[0])) {
    const moving = movedFills[0];
    const touching = destination.filter((shape) => sameSeamPaint(shape, moving) && fillsTouch(shape, moving));
    if (touching.length > 0) {
      const ordered = [...touching].sort((a, b) => unmoved.indexOf(a) - unmoved.indexOf(b));
      const target = ordered[ordered.length - 1];
      if (stackingLegal([...unmoved, moving], ordered, moving, movedSet)) {
        const united = unitedFill(moving, ordered, target);
        if (united) {
          const gone = new Set(ordered);
          let preserved = false;
          const artwork: Shape[] = [];
          for (const shape of unmoved) {
            if (shape === target) artwork.push(united);
            else if (gone.has(shape)) continue;
            else if (destination.includes(shape) && boxesTouch(safeBounds(shape), safeBounds(moving))) {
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

  let preserved = false;
  const artwork: Shape[] = [];
  for (const shape of unmoved) {
    if (!destination.includes(shape)) {
      artwork.push(shape);
      continue;
    }
    const touching = near.filter((fill) => boxesTouch(safeBounds(shape), safeBounds(fill)));
    if (touching.length === 0) {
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
      artwork.push(holed);
      continue;
    }
    try {
      artwork.push(...cutDestination(shape, touching, region));
    } catch {
      // Cut by each moved fill on its own; what still fails is kept whole.
      let pieces = [shape];
      try {
        for (const fill of touching) pieces = pieces.flatMap((piece) => cutDestination(piece, [fill], fillRegion(fill)));
      } catch {
        pieces = [shape];
        preserved = true;
      }
      artwork.push(...pieces);
    }
  }
  artwork.push(...moved);
  return { artwork, preservedDestination: preserved };
}

function withMovedOnTop(shapes: Shape[], moved: ReadonlySet<string>): Shape[] {
  return [...shapes.filter((shape) => !moved.has(shape.id)), ...shapes.filter((shape) => moved.has(shape.id))];
}

/**
 * Drops moved paint onto the destination: several moved fills may each join fills of their paint
 * (with `allowMulti`), the rest cut what lies beneath. A drop that would straighten a curve keeps
 * the destination whole beneath the moved paint and says so.
 */
export function dropPaint(shapes: Shape[], movedIds: readonly string[], destinationIds: readonly string[], allowMulti: boolean, budget?: number): PaintDrop {
  const movedSet = checkMoved(shapes, movedIds);
  const moved = shapes.filter((shape) => movedSet.has(shape.id));
  const keptApart = (): PaintDrop => ({ artwork: withMovedOnTop(shapes, movedSet), preservedDestination: true });

  if (allowMulti && moved.length > 1) {
    const multi = dropSeveral(shapes, moved, destinationIds);
    if (multi) return multi;
  }
  let cut: MovedPaintCut;
  try {
    // Several moved pieces join fills only through the multi-fill drop above.
    cut = cutUnderMovedPaint(shapes, movedIds, destinationIds, allowMulti && moved.length === 1);
    verifyCurvedSeams(shapes, cut.artwork);
    return cut;
  } catch (error) {
    if (messageOf(error) === MOVED_ARTWORK_CHANGED || messageOf(error) === STACKING_MESSAGE) throw error;
  }
  // A curve refusal: each moved fill on its own, the curved ones last.
  if (budget === undefined && moved.length > 1) {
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
    } catch {
      // Kept apart below.
    }
  }
  return keptApart();
}

/** Each moved fill that touches a destination fill of its paint joins it; the rest drop together. */
function dropSeveral(shapes: Shape[], moved: Shape[], destinationIds: readonly string[]): PaintDrop | undefined {
  const destination = new Set(destinationIds);
  let artwork = shapes;
  const absorptions: Absorption[] = [];
  const rest: string[] = [];
  for (const fill of moved) {
    const touchesOwnPaint =
      isMergeableFill(fill) && artwork.some((shape) => destination.has(shape.id) && sameSeamPaint(shape, fill) && fillsTouch(shape, fill));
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
  try {
    const result = cutUnderMovedPaint([...base, fill], [fill.id], neighbours.map((shape) => shape.id), true, fill);
    if (result.preservedDestination) return undefined;
    verifyCurvedSeams([...base, fill], result.artwork);
    return place(result.artwork.map((shape) => (shape.id === fill.id ? { ...shape, drawingMode: 'merge' } : shape)));
  } catch (error) {
    if (messageOf(error) === CURVE_REFUSAL || /precision/i.test(messageOf(error))) return undefined;
    throw error;
  }
}

function coveredBy(ink: Shape, fill: Shape): boolean {
  try {
    const outline = strokeOutlinePolygons(ink);
    return outline.length > 0 && paintBoolean('difference', outline, fillRegion(fill)).length === 0;
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------- selections and edited pieces

export interface SelectedArtwork {
  artwork: Shape[];
  selected: string[];
  retainedOverlap?: true;
}

function isDistinctStrings(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((id) => typeof id === 'string') && new Set(value).size === value.length;
}

/** Whether a new piece carries paint of the shape: a point inside the piece is painted by it. */
function pieceFromShape(piece: Shape, source: Shape): boolean {
  try {
    const probe = flattenShape(piece, 0.25)[0];
    if (!probe || probe.length === 0) return false;
    if (isFilledShape(piece)) {
      const region = shapeFillPolygons(piece);
      const inner = region[0]?.[0];
      if (!inner) return false;
      const overlap = paintIntersection(region, fillRegion(source));
      return overlap.length > 0;
    }
    const middle = probe[Math.floor(probe.length / 2)];
    return hitTestShapePart(source, middle, 1e-3) === 'stroke';
  } catch {
    return false;
  }
}

/**
 * Normalises the key around the moved shapes (all shapes when none moved) and carries the selection
 * on to the pieces made from selected shapes. A result that would straighten a curve keeps the
 * artwork unchanged, marked `retainedOverlap`.
 */
export function resolveSelectedArtwork(shapes: Shape[], selected: unknown, preserveStrokeCurves: unknown, rebuildAll: unknown, moved?: unknown): SelectedArtwork {
  if (!isDistinctStrings(selected) || typeof preserveStrokeCurves !== 'boolean' || typeof rebuildAll !== 'boolean') {
    throw new Error('Invalid original artwork selection.');
  }
  const ids = new Set(shapes.map((shape) => shape.id));
  if (!selected.every((id) => ids.has(id))) throw new Error('The original selected artwork changed.');
  let movedIds: string[] | undefined;
  if (moved !== undefined) {
    try {
      assertPlainData(moved);
    } catch {
      throw new Error(MOVED_ARTWORK_CHANGED);
    }
    const list = Array.isArray(moved) ? moved.map((entry) => (typeof entry === 'string' ? entry : (entry as Shape)?.id)) : undefined;
    if (!isDistinctStrings(list) || !list.every((id) => ids.has(id)) || !selected.every((id) => list.includes(id))) throw new Error(MOVED_ARTWORK_CHANGED);
    movedIds = list;
  }
  const chosen = new Set(selected);
  const seeds = new Set<number>();
  shapes.forEach((shape, index) => {
    if (!movedIds || movedIds.includes(shape.id)) seeds.add(index);
  });
  try {
    const planar = normalizePlanarArtwork(shapes, seeds, { all: !movedIds });
    if (planar) {
      assertLiveData(planar.shapes);
      const selectedIndices = new Set(shapes.flatMap((shape, index) => (chosen.has(shape.id) ? [index] : [])));
      const fromSelected = new Set(planar.pieces.filter((_, k) => planar.contributors[k].some((index) => selectedIndices.has(index))));
      const next = planar.shapes.filter((shape, k) => fromSelected.has(shape) || (planar.origins[k] !== undefined && selectedIndices.has(planar.origins[k]!)));
      return { artwork: planar.shapes, selected: next.map((shape) => shape.id) };
    }
  } catch {
    // The polygon resolution below.
  }
  const chosenShapes = shapes.filter((shape) => chosen.has(shape.id));
  const unchanged = (): SelectedArtwork => ({ artwork: shapes, selected, retainedOverlap: true });
  try {
    let artwork: Shape[];
    if (movedIds) {
      const seedIndex = shapes.findIndex((shape) => movedIds!.includes(shape.id));
      const members = new Set<number>();
      for (const id of movedIds) for (const index of neighbourhood(shapes, shapes.findIndex((shape) => shape.id === id))) members.add(index);
      void seedIndex;
      const order = [...members].sort((a, b) => a - b);
      const resolved = normalizeMergedPaint(order.map((index) => shapes[index]));
      artwork = [];
      shapes.forEach((shape, index) => {
        if (index === order[0]) artwork.push(...resolved);
        else if (!members.has(index)) artwork.push(shape);
      });
    } else {
      artwork = normalizeMergedPaint(shapes);
    }
    verifyCurvedSeams(shapes, artwork);
    const before = new Set(shapes);
    const next = artwork.filter((shape) => (before.has(shape) ? chosen.has(shape.id) : chosen.has(shape.id) || chosenShapes.some((source) => pieceFromShape(shape, source))));
    return { artwork, selected: next.map((shape) => shape.id) };
  } catch (error) {
    const message = messageOf(error);
    if (message === CURVE_REFUSAL || (movedIds && SKIPPED_FAILURES.has(message))) return unchanged();
    throw error;
  }
}

/** Indices of the shapes whose bounds chain-overlap the seed's within the margin. */
function neighbourhood(shapes: readonly Shape[], seed: number): number[] {
  const boxes = shapes.map(safeBounds);
  const query = boundsIndex(boxes.map((box) => box ?? { left: 1, top: 1, right: 0, bottom: 0 }));
  const found = new Set([seed]);
  const queue = [seed];
  while (queue.length > 0) {
    const box = boxes[queue.pop()!];
    if (!box) continue;
    for (const index of query(box, NEAR)) {
      if (found.has(index)) continue;
      found.add(index);
      queue.push(index);
    }
  }
  return [...found].sort((a, b) => a - b);
}

/** Freshly made pieces merged into their key, around those pieces only where it can be. */
export function mergeNewPaint(shapes: Shape[], newShapes: readonly Shape[]): Shape[] {
  assertPlainData(shapes);
  if (newShapes.length === 0) return [...shapes];
  const fresh = new Set(newShapes);
  const seeds = new Set(shapes.flatMap((shape, index) => (fresh.has(shape) ? [index] : [])));
  try {
    const planar = normalizePlanarArtwork(shapes, seeds);
    if (planar) {
      assertPlainData(planar.shapes);
      return [...planar.shapes];
    }
  } catch {
    // The polygon resolution below.
  }
  try {
    const members = new Set<number>();
    for (const seed of seeds) for (const index of neighbourhood(shapes, seed)) members.add(index);
    if (members.size === shapes.length) return normalizeMergedPaint(shapes);
    const order = [...members].sort((a, b) => a - b);
    const resolved = normalizeMergedPaint(order.map((index) => shapes[index]));
    const result: Shape[] = [];
    shapes.forEach((shape, index) => {
      if (index === order[0]) result.push(...resolved);
      else if (!members.has(index)) result.push(shape);
    });
    return result;
  } catch (error) {
    if (SKIPPED_FAILURES.has(messageOf(error))) return [...shapes];
    throw error;
  }
}

/** No untouched shape comes near the destination mask. */
function clearMargin(shapes: readonly Shape[], edited: ReadonlySet<string>, mask: unknown): boolean {
  const box = maskBox(mask);
  if (!box) return true;
  return shapes.every((shape) => {
    if (edited.has(shape.id)) return true;
    const bounds = safeBounds(shape);
    if (!bounds) return false;
    const m = shapeMatrix(shape);
    const margin = NEAR + 1e-8 * Math.sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
    return !boxesTouch(bounds, box, margin);
  });
}

function maskBox(mask: unknown): { left: number; top: number; right: number; bottom: number } | undefined {
  const points: [number, number][] = [];
  const walk = (value: unknown) => {
    if (!Array.isArray(value)) return;
    if (value.length === 2 && typeof value[0] === 'number' && typeof value[1] === 'number') points.push([value[0], value[1]]);
    else for (const item of value) walk(item);
  };
  walk(mask);
  const finite = points.filter(([x, y]) => Number.isFinite(x) && Number.isFinite(y));
  if (finite.length === 0) return undefined;
  return {
    left: Math.min(...finite.map(([x]) => x)),
    top: Math.min(...finite.map(([, y]) => y)),
    right: Math.max(...finite.map(([x]) => x)),
    bottom: Math.max(...finite.map(([, y]) => y)),
  };
}

export interface EditedPiecesRequest {
  edited: string[];
  destinationMask?: unknown;
  dropEligible?: string[];
  strokeEdit?: unknown;
  keepFillIds?: string[];
  includeStraightPaint?: boolean;
}

export interface EditedPieces {
  artwork: (Shape | number)[];
  clearMargin: boolean;
  preservedDestination?: boolean;
  strokeMerges?: StrokeMerge[];
  inkCuts?: { source: number; pieces: Shape[] }[];
  absorbedFill?: Absorption;
  absorbedFills?: Absorption[];
}

function references(input: readonly Shape[], output: readonly Shape[]): (Shape | number)[] {
  const indices = new Map<Shape, number>();
  input.forEach((shape, index) => indices.set(shape, index));
  return output.map((shape) => indices.get(shape) ?? shape);
}

function inkCutAnswer(shapes: Shape[], piece: Shape, cut: NonNullable<ReturnType<typeof cutInkStroke>>, strokeEdit: boolean, margin: boolean): EditedPieces {
  const order = strokeEdit ? shapes.map((_, index) => index) : [...shapes.map((_, index) => index).filter((index) => shapes[index] !== piece), shapes.indexOf(piece)];
  const inkCuts = [{ source: shapes.indexOf(piece), pieces: cut.strokes }];
  shapes.forEach((shape, source) => {
    // Only the edited piece's first piece keeps an id; cut shapes are new pieces throughout.
    const pieces = cut.background.get(shape);
    if (pieces) inkCuts.push({ source, pieces: pieces.map((piece) => ({ ...piece, id: newId() })) });
  });
  return { artwork: order, inkCuts, clearMargin: margin, preservedDestination: false };
}

/** The `editedPieces` request: edited pieces merged into the key or dropped onto the drop-eligible paint. */
export function resolveEditedPieces(shapes: Shape[], request: EditedPiecesRequest): EditedPieces {
  const edited = new Set(request.edited);
  const margin = clearMargin(shapes, edited, request.destinationMask);
  const strokeEdit = Boolean(request.strokeEdit);
  if (request.dropEligible === undefined) {
    const merged = mergeNewPaint(shapes, shapes.filter((shape) => edited.has(shape.id)));
    return { artwork: references(shapes, merged), clearMargin: margin };
  }
  const eligible = request.dropEligible;
  const pieces = shapes.filter((shape) => edited.has(shape.id));
  if (pieces.length !== request.edited.length) throw new Error(MOVED_ARTWORK_CHANGED);
  const eligibleShapes = shapes.filter((shape) => eligible.includes(shape.id));
  if (pieces.length === 1 && request.keepFillIds === undefined && isPlainInk(pieces[0])) {
    const cut = cutInkStroke(eligibleShapes, pieces[0], safeBounds, eligible, request.includeStraightPaint === true);
    if (cut && [...cut.background.keys()].some(isFilledShape)) return inkCutAnswer(shapes, pieces[0], cut, strokeEdit, margin);
  }
  let drop: PaintDrop;
  if (strokeEdit) {
    drop = { artwork: shapes, preservedDestination: false };
  } else {
    drop = withIntersectionBudget(() => dropPaint(shapes, request.edited, eligible, request.keepFillIds === undefined));
  }
  const strokeMerges = findStrokeMerges(drop.artwork, request.edited, eligible);
  if (strokeEdit && strokeMerges.length === 0 && pieces.length === 1 && isPlainInk(pieces[0]) && request.keepFillIds === undefined) {
    const plainInk = eligibleShapes.filter(isPlainInk);
    const cut = cutInkStroke(plainInk, pieces[0], safeBounds, plainInk.map((shape) => shape.id), true, true);
    if (cut && (cut.strokes.length > 1 || [...cut.background.values()].some((list) => list.length > 1))) return inkCutAnswer(shapes, pieces[0], cut, true, margin);
  }
  const answer: EditedPieces = {
    artwork: references(shapes, drop.artwork),
    clearMargin: margin,
    preservedDestination: drop.preservedDestination,
    strokeMerges,
  };
  if (drop.absorbedFill) answer.absorbedFill = drop.absorbedFill;
  if (drop.absorbedFills) answer.absorbedFills = drop.absorbedFills;
  return answer;
}

/** The `selectedArtwork` request with drop-eligible paint: the selection dropped onto it. */
export function dropSelectedArtwork(shapes: Shape[], selected: string[], dropEligible: string[]): PaintDrop & { selected: string[] } {
  const drop = withIntersectionBudget(() => dropPaint(shapes, selected, dropEligible, true));
  const present = new Set(drop.artwork.map((shape) => shape.id));
  // A selected fill that joined a fill of its paint is selected as that fill.
  const into = new Map([...(drop.absorbedFill ? [drop.absorbedFill] : []), ...(drop.absorbedFills ?? [])].map((absorption) => [absorption.moving, absorption.into]));
  const next = selected.flatMap((id) => (present.has(id) ? [id] : into.has(id) && present.has(into.get(id)!) ? [into.get(id)!] : []));
  return { ...drop, selected: [...new Set(next)] };
}

export interface PlanarDrop {
  artwork: (Shape | number)[];
  replacements: [string, string[]][];
}

/** The curve-exact drop of the moved shapes among the eligible ones; nothing when it declines. */
export function planarDrop(shapes: Shape[], request: { moved: string[]; eligible: string[]; vacated?: Shape[] }): PlanarDrop | null {
  try {
    const byId = new Map(shapes.map((shape, index) => [shape.id, index]));
    if (!request.moved.every((id) => byId.has(id))) return null;
    const seeds = new Set(request.moved.map((id) => byId.get(id)!));
    const eligible = new Set(request.eligible.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : [])));
    const reach = (request.vacated ?? []).flatMap((shape) => {
      const box = safeBounds(shape);
      return box ? [box] : [];
    });
    const result = normalizePlanarArtwork(shapes, seeds, { eligible, reach });
    if (!result) return null;
    assertLiveData(result.shapes);
    const replacements: [string, string[]][] = request.moved.map((id) => {
      const index = byId.get(id)!;
      const pieces = new Set(result.pieces.filter((_, k) => result.sources[k] === index).map((piece) => piece.id));
      if (result.shapes.some((shape) => shape.id === id)) pieces.add(id);
      return [id, [...pieces]];
    });
    return { artwork: references(shapes, result.shapes), replacements };
  } catch {
    return null;
  }
}

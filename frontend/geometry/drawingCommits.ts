// Committing drawn shapes and Pencil strokes to a key: the merging ladder that tries the curve-exact
// ways first and ends, rather than straighten a curve, with the new shape kept on top unmerged.
import { assertLiveData, cloneJson } from '../base/plainData';
import type { Shape } from '../document/records';
import { boundsIndex, pointsBox } from './boundsIndex';
import type { PencilRequest } from './geometryProtocol';
import type { Box } from './geometryTypes';
import { smoothOrStraighten } from './nodeEditing';
import { optimizeStroke, SAMPLE_LIMIT, scaleStroke, smoothPencilStroke, smoothSymbolStroke, viewScaleOf } from './pencilFinishing';
import { hasCurves } from './curvedSeams';
import { boxesTouch, NEAR, safeBounds } from './inkCuts';
import { mergeFillCurves } from './paintDrops';
import { documentPath, normalizePlanarArtwork, planarBounds } from './planarNormalization';
import { normalizeMergedPaint } from './polygonPaintResolution';
import { hasEffects, isSeamPaint, sameSeamPaint } from './seamPaint';
import { normalizeShapeBounds } from './shapeBounds';
import { isFilledShape, isInkStroke, strokeOutset } from './shapeFillRegions';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { sharedPaintPartition } from './sharedPaintPartition';

export interface ShapeDrawingRequest {
  shape: Shape;
  merge: boolean;
  smoothPen?: boolean;
  removeCoveredStrokes: boolean;
}

export type { PencilRequest };

/**
 * With a part of a key (`within`), a merge answers with where each shape stands in the input's order
 * (see `PlanarNormalization.places`), or declines when its answer needs more of the key.
 */
export type DrawingCommit = { shapes: Shape[]; places?: number[] } | { shapes: Shape[]; retainedOverlap: true } | { shapes: Shape[]; declined: true };

const RETRY_MESSAGES = new Set([
  'Arrangement face is too narrow to resolve at this document origin.',
  'Could not resolve a shared paint boundary without changing its curve.',
]);

/**
 * The answer's shapes as plain live data; shapes passed through from the already checked input are
 * not walked again (on a large key the walk costs as much as the merge). With `replaced`, the input
 * shapes the answer no longer holds are checked too: their data went into the answer's new shapes.
 */
export function checkedShapes(shapes: Shape[], checked: readonly Shape[] = [], replaced = false): Shape[] | undefined {
  const known = new Set(checked);
  try {
    for (const shape of shapes) if (!known.has(shape)) assertLiveData(shape);
    if (replaced) {
      const kept = new Set(shapes);
      for (const shape of checked) if (!kept.has(shape)) assertLiveData(shape);
    }
    return shapes;
  } catch {
    return undefined;
  }
}

/** Indices of the shapes whose bounds chain-overlap the seed's within the margin. */
export function neighbourhood(shapes: Shape[], seed: number, margin = NEAR): number[] {
  const boxes = shapes.map(safeBounds);
  const candidates = boxes.map((_, i) => i).filter((i) => boxes[i]);
  const query = boundsIndex(candidates.map((i) => boxes[i]!));
  const found = new Set<number>([seed]);
  const queue = [seed];
  while (queue.length > 0) {
    const box = boxes[queue.pop()!];
    if (!box) continue;
    for (const k of query(box, margin)) {
      const i = candidates[k];
      if (!found.has(i)) {
        found.add(i);
        queue.push(i);
      }
    }
  }
  return [...found].sort((a, b) => a - b);
}

/**
 * The boxes the seed's paint lies in: its bounds, or for a line without fill the box of each segment
 * of its path widened by its stroke's reach (a long stroke's bounds meet far more than the stroke).
 */
function paintBoxes(shape: Shape): Box[] | undefined {
  const box = safeBounds(shape);
  if (!box || isFilledShape(shape)) return box && [box];
  const boxes = segmentBoxes(shape, strokeOutset(shape), false);
  return boxes.every((b) => [b.left, b.top, b.right, b.bottom].every(Number.isFinite)) ? boxes : [box];
}

/**
 * The boxes of the segments of a shape's path (a subpath's start point counts as one), widened by
 * `pad`; with `closeOpen`, an open subpath also gets the segment that would close it.
 */
export function segmentBoxes(shape: Shape, pad: number, closeOpen: boolean): Box[] {
  const boxes: Box[] = [];
  const add = (points: { x: number; y: number }[]) => {
    const b = pointsBox(points);
    boxes.push({ left: b.left - pad, top: b.top - pad, right: b.right + pad, bottom: b.bottom + pad });
  };
  let start: { x: number; y: number } | undefined;
  let cursor: { x: number; y: number } | undefined;
  const close = () => {
    if (start && cursor && (start.x !== cursor.x || start.y !== cursor.y)) add([cursor, start]);
  };
  for (const command of documentPath(shape)) {
    if (command[0] === 'M') {
      if (closeOpen) close();
      start = cursor = { x: command[1], y: command[2] };
      add([cursor]);
    } else if (command[0] === 'L' && cursor) {
      const next = { x: command[1], y: command[2] };
      add([cursor, next]);
      cursor = next;
    } else if (command[0] === 'C' && cursor) {
      const next = { x: command[5], y: command[6] };
      add([cursor, { x: command[1], y: command[2] }, { x: command[3], y: command[4] }, next]);
      cursor = next;
    } else if (command[0] === 'Z') {
      close();
      cursor = start;
    }
  }
  if (closeOpen) close();
  return boxes;
}

/**
 * The seed and the shapes whose bounds meet its paint's boxes, in key order, when resolving only
 * them leaves the stacking of every other shape as it was: no shape left out lies between them in
 * the key with bounds meeting one of theirs unless it is a plain merged fill (merged fills do not
 * overlap one another, so their order among fills shows nowhere). Nothing otherwise.
 */
export function touchingShapes(shapes: Shape[], seed: number, margin = NEAR): number[] | undefined {
  const boxes = shapes.map((shape, i) => (i === seed ? undefined : safeBounds(shape)));
  const seedBoxes = paintBoxes(shapes[seed]);
  if (!seedBoxes) return undefined;
  boxes[seed] = safeBounds(shapes[seed]);
  const seedQuery = boundsIndex(seedBoxes);
  const chosen = boxes.flatMap((other, i) => (i === seed || (other && seedQuery(other, margin).length > 0) ? [i] : []));
  const taken = new Set(chosen);
  const first = chosen[0];
  const last = chosen[chosen.length - 1];
  const between = boxes.map((_, i) => i).filter((i) => i > first && i < last && !taken.has(i) && !plainMergedFill(shapes[i]));
  if (between.some((i) => !boxes[i])) return undefined;
  if (between.length > 0) {
    const query = boundsIndex(between.map((i) => boxes[i]!));
    if (chosen.some((i) => boxes[i] && query(boxes[i]!, margin).length > 0)) return undefined;
  }
  return chosen;
}

export function plainMergedFill(shape: Shape): boolean {
  return shape.drawingMode === 'merge' && shape.kind === 'polygon' && !(shape.strokeWidth > 0) && shape.fillEnabled !== false && shape.blendMode === undefined && (shape.opacity ?? 1) === 1;
}

/**
 * Resolves the listed shapes of the key by polygon resolution and splices the result in place; with
 * `windowedCuts`, fills are cut by the part of long higher outlines near them.
 */
export function resolveInPlace(shapes: Shape[], chosen: number[], over?: ReadonlySet<Shape>, windowedCuts = false): Shape[] {
  const resolved = normalizeMergedPaint(chosen.map((i) => shapes[i]), undefined, true, undefined, over, undefined, windowedCuts);
  const taken = new Set(chosen);
  const result: Shape[] = [];
  shapes.forEach((shape, i) => {
    if (i === chosen[0]) result.push(...resolved);
    else if (!taken.has(i)) result.push(shape);
  });
  return result;
}

/** Where each shape of `resolveInPlace`'s answer stands in the input's order. */
function placesInPlace(count: number, chosen: number[], spliced: number): number[] {
  const taken = new Set(chosen);
  const resolved = spliced - (count - chosen.length);
  const places: number[] = [];
  for (let i = 0; i < count; i += 1) {
    if (i === chosen[0]) for (let k = 0; k < resolved; k += 1) places.push(i);
    else if (!taken.has(i)) places.push(i);
  }
  return places;
}

/** The widest margin a merge step looks beyond the new shape's boxes (the planar choice's). */
const PART_MARGIN = 2 / 1024;

function insideBox(box: Box | undefined, within: Box): boolean {
  return (
    box !== undefined &&
    box.left - PART_MARGIN >= within.left &&
    box.top - PART_MARGIN >= within.top &&
    box.right + PART_MARGIN <= within.right &&
    box.bottom + PART_MARGIN <= within.bottom
  );
}

/**
 * Whether a part of a key chosen for the box can answer the merge of the new shape: an unfilled shape
 * (a filled one may be painted over or merged with curves, steps that read the whole key) whose bounds
 * and paint lie inside the box.
 */
function answersFromPart(shape: Shape, within: Box): boolean {
  if (isFilledShape(shape)) return false;
  const boxes = [safeBounds(shape), planarBounds(shape), ...(paintBoxes(shape) ?? [undefined])];
  return boxes.every((box) => insideBox(box, within));
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The painted-over step: an opaque stroked shape painted over seam paint and plain ink around it. */
function paintOver(shapes: Shape[], shape: Shape, removeCoveredStrokes: boolean): Shape[] | undefined {
  if (shape.strokeWidth <= 0 || shape.rotation || shape.transform || shape.groups?.length) return undefined;
  const fillOnly: Shape = { ...shape, strokeWidth: 0 };
  if (!isSeamPaint(fillOnly) || !sameSeamPaint(fillOnly, fillOnly)) return undefined;
  if (shapes.some((s) => !isVectorDrawing(s))) return undefined;
  const box = safeBounds(shape);
  if (!box) return undefined;
  const touching = shapes.filter((s) => {
    const b = safeBounds(s);
    return b !== undefined && boxesTouch(b, box, 0);
  });
  if (touching.length === 0) return undefined;
  const curved = (s: Shape) => s.kind === 'ellipse' || s.kind === 'bezier' || (s.contours ?? []).some((c) => c.some((n) => n.in || n.out)) || (s.cornerRadius ?? 0) > 0;
  if (!curved(shape) && !touching.some(curved)) return undefined;
  // Opaque seam paint, or plain ink without placement, paint or effects of its own.
  const fits = (s: Shape) =>
    (sameSeamPaint(s, s) && !s.groups?.length) ||
    (isInkStroke(s) && !s.rotation && !s.transform && !s.gradient && !s.bitmap && s.kind !== 'brush' && s.drawingMode !== 'object' && !hasEffects(s));
  if (!touching.every(fits)) return undefined;
  const partition = sharedPaintPartition(touching, shape, 'paint', { stroke: true, removeCoveredInk: removeCoveredStrokes });
  if (!partition?.upperArtwork) return undefined;
  const result: Shape[] = [];
  for (const s of shapes) result.push(...(partition.background.get(s) ?? [s]));
  result.push(...partition.upperArtwork);
  return result;
}

/**
 * The exact-curve step: a new opaque fill merged into the shapes whose bounds chain-overlap it when a
 * curve is involved; the neighbourhood is replaced in place.
 */
function curvedFillMerge(keyed: Shape[], seed: number, removeCoveredStrokes: boolean): Shape[] | undefined {
  const shape = keyed[seed];
  if (!isSeamPaint(shape) || !sameSeamPaint(shape, shape) || !keyed.some(hasCurves)) return undefined;
  const near = neighbourhood(keyed, seed);
  const merged = mergeFillCurves(near.map((i) => keyed[i]), shape, { removeCoveredInk: removeCoveredStrokes });
  if (!merged) return undefined;
  const taken = new Set(near);
  const result: Shape[] = [];
  keyed.forEach((other, i) => {
    if (i === near[0]) result.push(...merged);
    else if (!taken.has(i)) result.push(other);
  });
  return result;
}

/**
 * The merging ladder of a drawn shape (rectangle, ellipse, line, star, Pen path, Pencil stroke). With
 * `within`, the shapes are a part of a key holding everything the merge of a shape inside that box
 * can look at (see `pencilKeyPart`); the part answers with places, or declines.
 */
export function commitShapeDrawing(shapes: Shape[], request: ShapeDrawingRequest, standalone = false, within?: Box): DrawingCommit {
  // The key comes from the editor's checked document: its shapes are checked where an answer
  // replaces them (their data goes into new shapes), the rest go back as they came. A planar answer's
  // pieces carry their sources' fields, so its new shapes alone are checked, as a Brush merge's are.
  assertLiveData(request.shape);
  const shape = cloneJson(request.shape);
  if (request.smoothPen === true) smoothOrStraighten(shape);
  if (request.smoothPen !== undefined) {
    normalizeShapeBounds(shape);
    assertLiveData(shape);
  }
  if (!request.merge) return { shapes: [shape] };
  shape.drawingMode = 'merge';
  const keyed = [...shapes, shape];
  const seed = shapes.length;
  if (within && !answersFromPart(shape, within)) return { shapes, declined: true };
  try {
    const planar = normalizePlanarArtwork(keyed, new Set([seed]), { keepCoveredLines: !request.removeCoveredStrokes });
    if (planar && checkedShapes(planar.shapes, shapes)) return within ? { shapes: planar.shapes, places: planar.places } : { shapes: planar.shapes };
  } catch {
    // The arrangement's refusal moves on to the next step.
  }
  try {
    const painted = paintOver(shapes, shape, request.removeCoveredStrokes);
    if (painted && checkedShapes(painted, shapes, true)) return { shapes: painted };
  } catch {
    // As above.
  }
  try {
    const curved = curvedFillMerge(keyed, seed, request.removeCoveredStrokes);
    if (curved && checkedShapes(curved, shapes, true)) return { shapes: curved };
  } catch {
    // As above.
  }
  // The new shape's fill hides the strokes it covers when covered strokes are removed.
  const over = request.removeCoveredStrokes ? new Set([shape]) : undefined;
  // Only the shapes the new shape's bounds meet are resolved when the rest of the key keeps its
  // stacking: the shapes of a normalised key beyond them do not overlap it or one another, and a
  // resolution of the whole key rebuilds them all (seconds on a large key, and it fails as often).
  // A part is always smaller than its key.
  const touching = touchingShapes(keyed, seed);
  if (touching && (within || touching.length < keyed.length)) {
    try {
      const spliced = resolveInPlace(keyed, touching, over);
      if (checkedShapes(spliced, shapes, true)) return within ? { shapes: spliced, places: placesInPlace(keyed.length, touching, spliced.length) } : { shapes: spliced };
    } catch {
      // Kept overlap below.
    }
    return retainedOverlap(shapes, shape, standalone);
  }
  // The resolution of the whole key reads all of it.
  if (within) return { shapes, declined: true };
  try {
    const resolved = normalizeMergedPaint(keyed, undefined, true, undefined, over);
    if (checkedShapes(resolved)) return { shapes: resolved };
  } catch (error) {
    if (RETRY_MESSAGES.has(messageOf(error))) {
      const near = neighbourhood(keyed, seed);
      if (near.length < keyed.length) {
        try {
          const spliced = resolveInPlace(keyed, near, over);
          if (checkedShapes(spliced, shapes, true)) return { shapes: spliced };
        } catch {
          // Kept overlap below.
        }
      }
    }
  }
  return retainedOverlap(shapes, shape, standalone);
}

/** The new shape kept on top unmerged; beside a copy of the key unless it stands alone. */
function retainedOverlap(shapes: Shape[], shape: Shape, standalone: boolean): DrawingCommit {
  if (standalone) return { shapes: [shape], retainedOverlap: true };
  assertLiveData(shapes);
  return { shapes: [...cloneJson(shapes), shape], retainedOverlap: true };
}

function isPlainBoolean(value: unknown): boolean {
  return value === undefined || typeof value === 'boolean';
}

function checkPencilRequest(request: PencilRequest): void {
  const invalid = 'Invalid incoming Pencil stroke.';
  const { stroke, smoothing } = request;
  if (smoothing !== undefined && (typeof smoothing !== 'number' || !Number.isFinite(smoothing) || smoothing < 0 || smoothing > 200)) {
    throw new Error(invalid);
  }
  if (!['ink', 'smooth', 'straight'].includes(request.mode)) throw new Error(invalid);
  if (typeof request.merge !== 'boolean' || !isPlainBoolean(request.optimize) || !isPlainBoolean(request.symbol)) throw new Error(invalid);
  if (
    typeof stroke !== 'object' ||
    stroke === null ||
    stroke.kind !== 'path' ||
    stroke.closed === true ||
    stroke.contours !== undefined ||
    !Array.isArray(stroke.points) ||
    stroke.points.length < 1 ||
    stroke.points.length > SAMPLE_LIMIT ||
    !stroke.points.every((p) => Number.isFinite(p?.x) && Number.isFinite(p?.y))
  ) {
    throw new Error(invalid);
  }
}

/** Finishes a Pencil stroke in its mode and merges it on a merge layer. */
export function commitPencilStroke(
  shapes: Shape[],
  request: PencilRequest,
): { shape: Shape; shapes: Shape[]; places?: number[] } | { shape: Shape; retainedOverlap: true } | { shape: Shape; declined: true } {
  checkPencilRequest(request);
  const scale = viewScaleOf(request.viewScale);
  let shape = cloneJson(request.stroke);
  shape.fillEnabled = false;
  scaleStroke(shape, scale);
  if (request.mode === 'smooth' && shape.points.length >= 2) {
    shape = request.symbol ? smoothSymbolStroke(shape) : smoothPencilStroke(shape, request.smoothing ?? 50);
  } else if (request.mode === 'straight' && shape.points.length >= 2) {
    shape.points = [shape.points[0], shape.points[shape.points.length - 1]];
  }
  if (shape.kind === 'path') normalizeShapeBounds(shape);
  if (request.optimize) shape = optimizeStroke(shape);
  if (shape === request.stroke) shape = cloneJson(shape);
  scaleStroke(shape, 1 / scale);
  if (![shape.x, shape.y, shape.width, shape.height].every(Number.isFinite)) throw new Error('Pencil finishing exceeds finite geometry.');
  if (request.merge) shape.drawingMode = 'merge';
  const within = request.merge ? request.within : undefined;
  if (!request.merge || shape.width + shape.height <= 2) return within ? { shape, shapes, places: shapes.map((_, i) => i) } : { shape, shapes: cloneJson(shapes) };
  const committed = commitShapeDrawing(shapes, { shape, merge: true, removeCoveredStrokes: true }, true, within);
  if ('declined' in committed) return { shape, declined: true };
  if ('retainedOverlap' in committed) return { shape: committed.shapes[0], retainedOverlap: true };
  return committed.places ? { shape, shapes: committed.shapes, places: committed.places } : { shape, shapes: committed.shapes };
}

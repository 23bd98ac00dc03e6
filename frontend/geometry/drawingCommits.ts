// Committing drawn shapes and Pencil strokes to a key: the merging ladder that tries the curve-exact
// ways first and ends, rather than straighten a curve, with the new shape kept on top unmerged.
import { assertLiveData, cloneJson } from '../base/plainData';
import type { Shape } from '../document/records';
import { boundsIndex } from './boundsIndex';
import type { PencilRequest } from './geometryProtocol';
import type { Box } from './geometryTypes';
import { smoothOrStraighten } from './nodeEditing';
import { optimizeStroke, SAMPLE_LIMIT, scaleStroke, smoothPencilStroke, smoothSymbolStroke, viewScaleOf } from './pencilFinishing';
import { hasCurves } from './curvedSeams';
import { mergeFillCurves } from './paintDrops';
import { normalizePlanarArtwork } from './planarNormalization';
import { normalizeMergedPaint } from './polygonPaintResolution';
import { hasEffects, isSeamPaint, sameSeamPaint } from './seamPaint';
import { normalizeShapeBounds } from './shapeBounds';
import { isInkStroke, paddedStageBounds } from './shapeFillRegions';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { sharedPaintPartition } from './sharedPaintPartition';

export interface ShapeDrawingRequest {
  shape: Shape;
  merge: boolean;
  smoothPen?: boolean;
  removeCoveredStrokes: boolean;
}

export type { PencilRequest };

export type DrawingCommit = { shapes: Shape[] } | { shapes: Shape[]; retainedOverlap: true };

const NEAR = 2 / 4096;
const RETRY_MESSAGES = new Set([
  'Arrangement face is too narrow to resolve at this document origin.',
  'Could not resolve a shared paint boundary without changing its curve.',
]);

/**
 * The answer's shapes as plain live data; shapes passed through from the already checked input are
 * not walked again (on a large key the walk costs as much as the merge).
 */
export function checkedShapes(shapes: Shape[], checked: readonly Shape[] = []): Shape[] | undefined {
  const known = new Set(checked);
  try {
    for (const shape of shapes) if (!known.has(shape)) assertLiveData(shape);
    return shapes;
  } catch {
    return undefined;
  }
}

function boxesTouch(a: Box, b: Box, margin: number): boolean {
  return a.left <= b.right + margin && b.left <= a.right + margin && a.top <= b.bottom + margin && b.top <= a.bottom + margin;
}

function safeBounds(shape: Shape): Box | undefined {
  try {
    const box = paddedStageBounds(shape);
    return [box.left, box.top, box.right, box.bottom].every(Number.isFinite) ? box : undefined;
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

/** Resolves the listed shapes of the key by polygon resolution and splices the result in place. */
function resolveInPlace(shapes: Shape[], chosen: number[], over?: ReadonlySet<Shape>): Shape[] {
  const resolved = normalizeMergedPaint(chosen.map((i) => shapes[i]), undefined, true, undefined, over);
  const taken = new Set(chosen);
  const result: Shape[] = [];
  shapes.forEach((shape, i) => {
    if (i === chosen[0]) result.push(...resolved);
    else if (!taken.has(i)) result.push(shape);
  });
  return result;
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

/** The merging ladder of a drawn shape (rectangle, ellipse, line, star, Pen path, Pencil stroke). */
export function commitShapeDrawing(shapes: Shape[], request: ShapeDrawingRequest, standalone = false): DrawingCommit {
  assertLiveData(shapes);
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
  try {
    const planar = normalizePlanarArtwork(keyed, new Set([seed]), { keepCoveredLines: !request.removeCoveredStrokes });
    if (planar && checkedShapes(planar.shapes, shapes)) return { shapes: planar.shapes };
  } catch {
    // The arrangement's refusal moves on to the next step.
  }
  try {
    const painted = paintOver(shapes, shape, request.removeCoveredStrokes);
    if (painted && checkedShapes(painted, shapes)) return { shapes: painted };
  } catch {
    // As above.
  }
  try {
    const curved = curvedFillMerge(keyed, seed, request.removeCoveredStrokes);
    if (curved && checkedShapes(curved, shapes)) return { shapes: curved };
  } catch {
    // As above.
  }
  // The new shape's fill hides the strokes it covers when covered strokes are removed.
  const over = request.removeCoveredStrokes ? new Set([shape]) : undefined;
  try {
    const resolved = normalizeMergedPaint(keyed, undefined, true, undefined, over);
    if (checkedShapes(resolved)) return { shapes: resolved };
  } catch (error) {
    if (RETRY_MESSAGES.has(messageOf(error))) {
      const near = neighbourhood(keyed, seed);
      if (near.length < keyed.length) {
        try {
          const spliced = resolveInPlace(keyed, near, over);
          if (checkedShapes(spliced, shapes)) return { shapes: spliced };
        } catch {
          // Kept overlap below.
        }
      }
    }
  }
  return { shapes: standalone ? [shape] : [...cloneJson(shapes), shape], retainedOverlap: true };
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
): { shape: Shape; shapes: Shape[] } | { shape: Shape; retainedOverlap: true } {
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
  if (!request.merge || shape.width + shape.height <= 2) return { shape, shapes: cloneJson(shapes) };
  const committed = commitShapeDrawing(shapes, { shape, merge: true, removeCoveredStrokes: true }, true);
  if ('retainedOverlap' in committed) return { shape: committed.shapes[0], retainedOverlap: true };
  return { shape, shapes: committed.shapes };
}

// Partitions of pieces that carry their own control bounds, run at one shared origin. Such pieces
// keep stage-sized local coordinates; moving every shape to the origin of the first of them keeps
// the partition's arithmetic near zero and lets the answer be placed back at that origin exactly.
import { newId } from '../document/project';
import type { ContourPoint, Point, Shape } from '../document/records';
import { EXACT_ONE, exactQuotient, exactValue } from './exactArithmetic';
import type { PaintPartition, PartitionMode } from './paintPartition';

const LIMIT = 10_000_000;
export const ORIGINAL_CONTROL_LIMIT = 'The original paint control exceeds document limits.';
export const ORIGIN_UNUSABLE = 'The original outline cannot use this common coordinate origin.';
const PLACED_CONTROL_LIMIT = 'The placed paint control exceeds document limits.';
const OUTLINE_LIMIT = 'The paint outline exceeds document limits.';

function plainPlaced(shape: Shape): boolean {
  return (
    Number.isFinite(shape.x) &&
    Number.isFinite(shape.y) &&
    Math.abs(shape.x) <= LIMIT &&
    Math.abs(shape.y) <= LIMIT &&
    shape.transform === undefined &&
    !shape.rotation &&
    !shape.groups?.length &&
    shape.bitmap === undefined &&
    shape.gradient === undefined &&
    shape.kind !== 'brush' &&
    shape.brush === undefined &&
    shape.blendMode === undefined &&
    shape.tint === undefined &&
    shape.blurRadius === undefined &&
    shape.groupBlur === undefined &&
    shape.drawingMode !== 'object'
  );
}

/** A straight two-point open line of ink with its fill off. */
function isStraightInk(shape: Shape): boolean {
  return shape.kind === 'path' && shape.points.length === 2 && shape.closed !== true && shape.fillEnabled === false && shape.strokeWidth > 0;
}

/** An even-odd contoured fill without a stroke. */
function isContourFill(shape: Shape): boolean {
  return (
    shape.kind === 'polygon' &&
    shape.fillRule === 'evenodd' &&
    Array.isArray(shape.contours) &&
    shape.contours.length > 0 &&
    !shape.strokeWidth &&
    shape.fillEnabled !== false
  );
}

/** The origin the partition runs at: the first lower shape, or else the upper one, with control bounds. */
function commonOrigin(lower: readonly Shape[], upper: Shape): Point | undefined {
  const anchor = lower.find((shape) => shape.controlBounds === true) ?? (upper.controlBounds === true ? upper : undefined);
  return anchor ? { x: anchor.x, y: anchor.y } : undefined;
}

/** Whether every shape has one of the two forms the common-origin partition accepts. */
function qualifiesForCommonOrigin(lower: readonly Shape[], upper: Shape, mode: PartitionMode): boolean {
  const cutter = mode === 'ink' ? isStraightInk(upper) : mode === 'paint' && isContourFill(upper);
  return cutter && plainPlaced(upper) && lower.every((shape) => plainPlaced(shape) && (isStraightInk(shape) || isContourFill(shape)));
}

/** Every mutable point record of a shape: line points, contour and node positions with their handles, the pivot. */
function pointsOf(shape: Shape): Point[] {
  const node = (p: ContourPoint): Point[] => [p, ...(p.in ? [p.in] : []), ...(p.out ? [p.out] : [])];
  return [
    ...shape.points,
    ...(shape.contours ?? []).flatMap((contour) => contour.flatMap(node)),
    ...(shape.nodes ?? []).flatMap(node),
    ...(shape.pivot ? [shape.pivot] : []),
  ];
}

/** base + local − origin, computed exactly; it must come back as a number within the document limits. */
function shifted(base: number, local: number, origin: number): number {
  const stage = exactValue(base) + exactValue(local);
  if (stage > exactValue(LIMIT) || stage < exactValue(-LIMIT)) throw new Error(ORIGINAL_CONTROL_LIMIT);
  const offset = stage - exactValue(origin);
  const value = exactQuotient(offset, EXACT_ONE);
  if (!Number.isFinite(value) || Math.abs(value) > LIMIT || exactValue(value) !== offset) throw new Error(ORIGIN_UNUSABLE);
  return value;
}

/** A copy of the shape with every point relative to the origin and the shape itself at 0, 0. */
export function moveToOrigin(shape: Shape, origin: Point): Shape {
  const moved = structuredClone(shape);
  for (const p of pointsOf(moved)) {
    p.x = shifted(shape.x, p.x, origin.x);
    p.y = shifted(shape.y, p.y, origin.y);
  }
  moved.x = 0;
  moved.y = 0;
  return moved;
}

/** A partition result (placed relative to the origin) as a piece at the origin with its own control bounds. */
function placeAtOrigin(piece: Shape, origin: Point, id: string): Shape {
  const placed = structuredClone(piece);
  placed.id = id;
  const relative = pointsOf(placed);
  for (const p of relative) {
    // The partition places each result so that its x, y plus a local point is that point exactly.
    p.x = shifted(piece.x, p.x, 0);
    p.y = shifted(piece.y, p.y, 0);
  }
  const outline = relative.filter((p) => p !== placed.pivot);
  for (const p of outline) {
    const x = origin.x + p.x;
    const y = origin.y + p.y;
    if (!Number.isFinite(x) || !Number.isFinite(y) || Math.abs(x) > LIMIT || Math.abs(y) > LIMIT) throw new Error(PLACED_CONTROL_LIMIT);
  }
  const xs = outline.map((p) => p.x);
  const ys = outline.map((p) => p.y);
  const width = Math.max(...xs) - Math.min(...xs);
  const height = Math.max(...ys) - Math.min(...ys);
  if (!Number.isFinite(width) || !Number.isFinite(height) || width > LIMIT || height > LIMIT) throw new Error(OUTLINE_LIMIT);
  Object.assign(placed, { x: origin.x, y: origin.y, rotation: 0, controlBounds: true, drawingMode: 'merge', width, height });
  delete placed.transform;
  if (placed.contours) {
    Object.assign(placed, { kind: 'polygon', fillRule: 'evenodd', closed: true });
  } else {
    placed.fillEnabled = false;
    if (placed.nodes) placed.kind = 'bezier';
    else placed.kind = 'path';
  }
  return placed;
}

/**
 * Runs a partition with every shape moved to the common origin and places the answer back there:
 * the upper shape's first stroke keeps its id, every other piece takes a new one. Nothing when no
 * shape carries control bounds or a shape has another form.
 */
export function partitionAtCommonOrigin(
  lower: Shape[],
  upper: Shape,
  mode: PartitionMode,
  run: (lower: Shape[], upper: Shape) => PaintPartition | undefined,
): PaintPartition | undefined {
  const origin = commonOrigin(lower, upper);
  if (!origin || !qualifiesForCommonOrigin(lower, upper, mode)) return undefined;
  const movedLower = lower.map((shape) => moveToOrigin(shape, origin));
  const movedUpper = moveToOrigin(upper, origin);
  const result = run(movedLower, movedUpper);
  if (!result) return undefined;
  const background = new Map<Shape, Shape[]>();
  movedLower.forEach((moved, k) => {
    const pieces = result.background.get(moved);
    if (pieces) background.set(lower[k], pieces.map((piece) => placeAtOrigin(piece, origin, newId())));
  });
  const strokes = result.strokes.map((stroke, k) => placeAtOrigin(stroke, origin, k === 0 && mode === 'ink' ? upper.id : newId()));
  const foreground = mode === 'ink' ? upper : placeAtOrigin(result.foreground, origin, upper.id);
  const answer: PaintPartition = { foreground, background, strokes };
  if (result.upperArtwork) answer.upperArtwork = result.upperArtwork.map((piece) => placeAtOrigin(piece, origin, piece.id === upper.id ? upper.id : newId()));
  return answer;
}

// The transform box of a selection: its frame (an oriented box in the first
// selected shape's coordinates), the handles, the handle hit test in screen
// pixels, the drag formulas for rotating, skewing and scaling, the pivot of
// the selection, and the numeric transform of the Transform fields.
import { atan, atan2, cos, hypot, radians, sin, tan } from '../base/deterministicMath';
import type { Matrix, Point, Shape } from '../document/records';
import type { Box } from '../geometry/geometryTypes';
import { authoringBox, stageBounds, stageCorners } from '../geometry/shapeBounds';
import { applyInverseMatrix, applyMatrix, IDENTITY, multiplyMatrix, pivotMatrix, shapeMatrix } from '../geometry/shapeMatrix';

export type TransformMode = 'free' | 'rotate-skew';
export type CornerHandle = 'nw' | 'ne' | 'se' | 'sw';
export type SideHandle = 'n' | 'e' | 's' | 'w';
export type BoxHandle = CornerHandle | SideHandle;
export type TransformHandle = BoxHandle | 'rotate' | 'pivot';

/** The selection's box: `box` in the local coordinates of `basis`, the full matrix of the first selected shape. */
export interface SelectionFrame {
  basis: Matrix;
  box: Box;
}

export interface TransformHit {
  kind: 'pivot' | 'rotate' | 'skew' | 'scale';
  handle: TransformHandle;
}

export interface ViewScale {
  x: number;
  y: number;
}

export interface TransformDrag {
  operation: Matrix;
  pivot: Point;
  degrees?: number;
}

export const INVALID_POINTER = 'Invalid selection transform pointer.';
export const PIVOT_DRAG = 'Pivot movement edits metadata separately.';
export const SKEW_EDGE_AT_PIVOT = 'Move the transformation point away from the dragged edge.';
export const SKEW_AT_90 = 'Skew cannot reach 90 degrees.';
export const NOT_FINITE = 'Selection transform exceeds finite geometry.';

export const BOX_HANDLES: readonly BoxHandle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
const CORNERS: ReadonlySet<TransformHandle> = new Set(['nw', 'ne', 'se', 'sw']);
const OPPOSITE: Record<BoxHandle, BoxHandle> = { nw: 'se', n: 's', ne: 'sw', e: 'w', se: 'nw', s: 'n', sw: 'ne', w: 'e' };
/** The sides of the box as [side, from corner, to corner]. */
const SIDES: readonly [SideHandle, CornerHandle, CornerHandle][] = [
  ['n', 'nw', 'ne'],
  ['e', 'ne', 'se'],
  ['s', 'sw', 'se'],
  ['w', 'nw', 'sw'],
];

const PIVOT_RADIUS = 7;
const HANDLE_RADIUS = 6;
const ROTATE_ZONE = 19;
const SKEW_EDGE = 4;
/** The rotate handle stands this many screen pixels beyond the "n" handle. */
export const ROTATE_HANDLE_OFFSET = 24;

export const isCorner = (handle: TransformHandle): handle is CornerHandle => CORNERS.has(handle);

function determinant(m: Matrix): number {
  return m[0] * m[3] - m[1] * m[2];
}

function union(a: Box, b: Box): Box {
  return { left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) };
}

/** The frame of shapes in stacking order; nothing for no shapes or a degenerate basis. */
export function selectionFrame(shapes: readonly Shape[]): SelectionFrame | null {
  if (shapes.length === 0) return null;
  const basis = shapeMatrix(shapes[0]);
  if (!basis.every(Number.isFinite) || !(Math.abs(determinant(basis)) >= 1e-10)) return null;
  let box = authoringBox(shapes[0]);
  for (const shape of shapes.slice(1)) {
    const local = stageCorners(shape).map((corner) => applyInverseMatrix(basis, corner));
    box = union(box, {
      left: Math.min(...local.map((p) => p.x)),
      top: Math.min(...local.map((p) => p.y)),
      right: Math.max(...local.map((p) => p.x)),
      bottom: Math.max(...local.map((p) => p.y)),
    });
  }
  if (![box.left, box.top, box.right, box.bottom].every(Number.isFinite)) return null;
  return { basis, box };
}

/** The frame of a paint region: the identity basis and the region's bounds. */
export function regionFrame(bounds: Box): SelectionFrame {
  return { basis: IDENTITY, box: { ...bounds } };
}

/** A handle's position in the frame's local coordinates. */
export function localHandle(box: Box, handle: BoxHandle): Point {
  const cx = (box.left + box.right) / 2;
  const cy = (box.top + box.bottom) / 2;
  const x = handle.includes('w') ? box.left : handle.includes('e') ? box.right : cx;
  const y = handle.includes('n') ? box.top : handle.includes('s') ? box.bottom : cy;
  return { x, y };
}

export function frameCentre(frame: SelectionFrame): Point {
  const { box } = frame;
  return applyMatrix(frame.basis, { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 });
}

/** The stage positions of the eight box handles, and of the rotate handle in Free transform mode. */
export function frameHandles(frame: SelectionFrame, scale: ViewScale, mode: TransformMode): Map<BoxHandle | 'rotate', Point> {
  const handles = new Map<BoxHandle | 'rotate', Point>();
  for (const handle of BOX_HANDLES) handles.set(handle, applyMatrix(frame.basis, localHandle(frame.box, handle)));
  if (mode === 'free') {
    const north = handles.get('n')!;
    const centre = frameCentre(frame);
    const dx = (north.x - centre.x) * scale.x;
    const dy = (north.y - centre.y) * scale.y;
    const length = hypot(dx, dy);
    const [ux, uy] = length > 1e-9 && Number.isFinite(length) ? [dx / length, dy / length] : [0, -1];
    handles.set('rotate', { x: north.x + (ux * ROTATE_HANDLE_OFFSET) / scale.x, y: north.y + (uy * ROTATE_HANDLE_OFFSET) / scale.y });
  }
  return handles;
}

function screenDistance(a: Point, b: Point, scale: ViewScale): number {
  return hypot((a.x - b.x) * scale.x, (a.y - b.y) * scale.y);
}

/** The point lies inside the frame's box. */
export function insideFrame(frame: SelectionFrame, point: Point): boolean {
  const local = applyInverseMatrix(frame.basis, point);
  const { box } = frame;
  return local.x >= Math.min(box.left, box.right) && local.x <= Math.max(box.left, box.right) && local.y >= Math.min(box.top, box.bottom) && local.y <= Math.max(box.top, box.bottom);
}

/** Which part of the transform box lies under a stage point; distances are screen pixels. */
export function hitTestTransformHandle(frame: SelectionFrame, pivot: Point, point: Point, scale: ViewScale, mode: TransformMode): TransformHit | null {
  if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return null;
  if (screenDistance(pivot, point, scale) <= PIVOT_RADIUS) return { kind: 'pivot', handle: 'pivot' };
  const handles = frameHandles(frame, scale, mode);
  let nearest: { handle: BoxHandle | 'rotate'; distance: number } | null = null;
  for (const [handle, position] of handles) {
    const distance = screenDistance(position, point, scale);
    if (distance <= HANDLE_RADIUS && (!nearest || distance < nearest.distance)) nearest = { handle, distance };
  }
  if (nearest) {
    const { handle } = nearest;
    if (handle === 'rotate') return { kind: 'rotate', handle };
    if (mode === 'rotate-skew') return { kind: isCorner(handle) ? 'rotate' : 'skew', handle };
    return { kind: 'scale', handle };
  }
  if (mode === 'free' && !insideFrame(frame, point)) {
    let corner: { handle: CornerHandle; distance: number } | null = null;
    for (const handle of ['nw', 'ne', 'se', 'sw'] as const) {
      const distance = screenDistance(handles.get(handle)!, point, scale);
      if (distance <= ROTATE_ZONE && (!corner || distance < corner.distance)) corner = { handle, distance };
    }
    if (corner) return { kind: 'rotate', handle: corner.handle };
  }
  for (const [side, from, to] of SIDES) {
    const a = handles.get(from)!;
    const b = handles.get(to)!;
    const ax = a.x * scale.x;
    const ay = a.y * scale.y;
    const dx = b.x * scale.x - ax;
    const dy = b.y * scale.y - ay;
    const length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) continue;
    const px = point.x * scale.x - ax;
    const py = point.y * scale.y - ay;
    const t = (px * dx + py * dy) / length2;
    if (t <= 0 || t >= 1) continue;
    if (Math.abs(px * dy - py * dx) / Math.sqrt(length2) <= SKEW_EDGE) return { kind: 'skew', handle: side };
  }
  return null;
}

/** With Ctrl/Cmd a side handle skews instead of scaling. */
export function withPrimaryModifier(hit: TransformHit): TransformHit {
  return hit.kind === 'scale' && !isCorner(hit.handle) ? { kind: 'skew', handle: hit.handle } : hit;
}

const ROTATION_CURSOR =
  'url("data:image/svg+xml,%3Csvg xmlns=\'http://www.w3.org/2000/svg\' width=\'24\' height=\'24\'%3E%3Cpath d=\'M18 12a6 6 0 1 1-2-4.5\' fill=\'none\' stroke=\'white\' stroke-width=\'4\'/%3E%3Cpath d=\'M18 12a6 6 0 1 1-2-4.5\' fill=\'none\' stroke=\'black\' stroke-width=\'2\'/%3E%3Cpath d=\'M13 5h5v5z\' fill=\'black\' stroke=\'white\'/%3E%3C/svg%3E") 12 12, alias';
const HORIZONTAL_SKEW_CURSOR =
  'url("data:image/svg+xml,%3Csvg xmlns=\'http://www.w3.org/2000/svg\' width=\'24\' height=\'24\'%3E%3Cpath d=\'M3 9h15l-3-3M21 15H6l3 3\' fill=\'none\' stroke=\'white\' stroke-width=\'4\'/%3E%3Cpath d=\'M3 9h15l-3-3M21 15H6l3 3\' fill=\'none\' stroke=\'black\' stroke-width=\'2\'/%3E%3C/svg%3E") 12 12, ew-resize';
const VERTICAL_SKEW_CURSOR =
  'url("data:image/svg+xml,%3Csvg xmlns=\'http://www.w3.org/2000/svg\' width=\'24\' height=\'24\'%3E%3Cpath d=\'M9 21V6L6 9M15 3v15l3-3\' fill=\'none\' stroke=\'white\' stroke-width=\'4\'/%3E%3Cpath d=\'M9 21V6L6 9M15 3v15l3-3\' fill=\'none\' stroke=\'black\' stroke-width=\'2\'/%3E%3C/svg%3E") 12 12, ns-resize';

const SCALE_CURSORS = ['ew-resize', 'nwse-resize', 'ns-resize', 'nesw-resize'] as const;

/** The CSS cursor over a hit. */
export function transformCursor(frame: SelectionFrame, hit: TransformHit, scale: ViewScale): string {
  if (hit.kind === 'pivot') return 'move';
  if (hit.kind === 'rotate') return ROTATION_CURSOR;
  if (hit.kind === 'skew') return hit.handle === 'n' || hit.handle === 's' ? HORIZONTAL_SKEW_CURSOR : VERTICAL_SKEW_CURSOR;
  const centre = frameCentre(frame);
  const position = applyMatrix(frame.basis, localHandle(frame.box, hit.handle as BoxHandle));
  const degrees = (atan2((position.y - centre.y) * scale.y, (position.x - centre.x) * scale.x) * 180) / Math.PI;
  const step = ((Math.round(degrees / 45) % 4) + 4) % 4;
  return SCALE_CURSORS[step];
}

const finitePoint = (p: Point) => Number.isFinite(p.x) && Number.isFinite(p.y);

/** Rounds an angle in degrees to a multiple of the increment. */
export function snapAngle(degrees: number, increment: number): number {
  return Math.round(degrees / increment) * increment;
}

function rotationAbout(centre: Point, degrees: number): Matrix {
  const theta = radians(degrees);
  const c = cos(theta);
  const s = sin(theta);
  return pivotMatrix(centre, c, s, -s, c);
}

/** Carries a local operation back to the stage through the basis. */
function throughBasis(basis: Matrix, local: Matrix): Matrix {
  const det = determinant(basis);
  const inverse: Matrix = [
    basis[3] / det,
    -basis[1] / det,
    -basis[2] / det,
    basis[0] / det,
    (basis[2] * basis[5] - basis[3] * basis[4]) / det,
    (basis[1] * basis[4] - basis[0] * basis[5]) / det,
  ];
  return multiplyMatrix(basis, multiplyMatrix(local, inverse));
}

function finished(operation: Matrix, pivot: Point, degrees?: number): TransformDrag {
  if (!operation.every(Number.isFinite)) throw new Error(NOT_FINITE);
  const moved = applyMatrix(operation, pivot);
  if (!finitePoint(moved)) throw new Error(NOT_FINITE);
  return degrees === undefined ? { operation, pivot: moved } : { operation, pivot: moved, degrees };
}

const isIdentity = (m: Matrix) => m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1 && m[4] === 0 && m[5] === 0;

/** The factor of a scale axis: at least 0.0001 in magnitude, zero counting as positive. */
function limitFactor(factor: number): number {
  const sign = factor < 0 ? -1 : 1;
  return sign * Math.max(Math.abs(factor), 0.0001);
}

/**
 * The operation of a handle drag from `start` to `current`. `increment` is
 * the angle increment in degrees, 0 for the tool defaults (45° for rotation,
 * 15° for skew).
 */
export function dragTransformHandle(
  frame: SelectionFrame,
  hit: TransformHit,
  pivot: Point,
  start: Point,
  current: Point,
  shift: boolean,
  alt: boolean,
  increment: number,
): TransformDrag {
  if (!finitePoint(start) || !finitePoint(current) || !finitePoint(pivot)) throw new Error(INVALID_POINTER);
  if (hit.kind === 'pivot') throw new Error(PIVOT_DRAG);
  const { basis, box } = frame;
  if (hit.kind === 'rotate') {
    const centre = alt && isCorner(hit.handle) ? applyMatrix(basis, localHandle(box, OPPOSITE[hit.handle])) : pivot;
    let degrees = ((atan2(current.y - centre.y, current.x - centre.x) - atan2(start.y - centre.y, start.x - centre.x)) * 180) / Math.PI;
    if (degrees > 180) degrees -= 360;
    if (degrees <= -180) degrees += 360;
    if (shift) degrees = snapAngle(degrees, increment > 0 ? increment : 45);
    if (degrees === 0) return finished(IDENTITY, pivot, 0);
    return finished(rotationAbout(centre, degrees), pivot, degrees);
  }
  const handle = hit.handle as BoxHandle;
  const localStart = applyInverseMatrix(basis, start);
  const localCurrent = applyInverseMatrix(basis, current);
  const localPivot = applyInverseMatrix(basis, pivot);
  const position = localHandle(box, handle);
  const fixed = alt ? localPivot : localHandle(box, OPPOSITE[handle]);
  const dx = localCurrent.x - localStart.x;
  const dy = localCurrent.y - localStart.y;
  if (![dx, dy, fixed.x, fixed.y].every(Number.isFinite)) throw new Error(NOT_FINITE);
  let local: Matrix;
  let degrees: number | undefined;
  if (hit.kind === 'skew') {
    const horizontal = handle === 'n' || handle === 's';
    const distance = horizontal ? position.y - fixed.y : position.x - fixed.x;
    if (distance === 0) throw new Error(SKEW_EDGE_AT_PIVOT);
    let factor = (horizontal ? dx : dy) / distance;
    degrees = (atan(factor) * 180) / Math.PI;
    if (shift) {
      degrees = snapAngle(degrees, increment > 0 ? increment : 15);
      if (Math.abs(degrees) >= 90) throw new Error(SKEW_AT_90);
      factor = tan(radians(degrees));
    }
    local = horizontal ? [1, 0, factor, 1, -factor * fixed.y, 0] : [1, factor, 0, 1, 0, -factor * fixed.x];
  } else {
    const movesX = handle.includes('e') || handle.includes('w');
    const movesY = handle.includes('n') || handle.includes('s');
    let sx = movesX ? (position.x + dx - fixed.x) / (position.x - fixed.x) : 1;
    let sy = movesY ? (position.y + dy - fixed.y) / (position.y - fixed.y) : 1;
    if (shift && isCorner(handle)) {
      const larger = Math.max(Math.abs(sx), Math.abs(sy));
      sx = (sx < 0 ? -1 : 1) * larger;
      sy = (sy < 0 ? -1 : 1) * larger;
    }
    sx = limitFactor(sx);
    sy = limitFactor(sy);
    local = [sx, 0, 0, sy, fixed.x * (1 - sx), fixed.y * (1 - sy)];
  }
  if (isIdentity(local)) return finished(IDENTITY, pivot, degrees);
  return finished(throughBasis(basis, local), pivot, degrees);
}

/** The stage bounds of shapes; nothing for none. */
export function selectionBounds(shapes: readonly Shape[]): Box | null {
  let box: Box | null = null;
  for (const shape of shapes) box = box ? union(box, stageBounds(shape)) : stageBounds(shape);
  return box;
}

/**
 * The pivot of selected shapes: their saved pivots on the stage when every
 * shape has one and all lie within 1e-5 of each other, else the centre of
 * the selection's bounds.
 */
export function selectionPivot(shapes: readonly Shape[]): Point | null {
  const bounds = selectionBounds(shapes);
  if (!bounds) return null;
  const saved = shapes.map((shape) => (shape.pivot ? applyMatrix(shapeMatrix(shape), shape.pivot) : null));
  const first = saved[0];
  if (first && finitePoint(first) && saved.every((p) => p !== null && Math.abs(p.x - first.x) <= 1e-5 && Math.abs(p.y - first.y) <= 1e-5)) return first;
  return { x: (bounds.left + bounds.right) / 2, y: (bounds.top + bounds.bottom) / 2 };
}

/** The Transform fields: scale in percent, rotation and skew in degrees. */
export interface TransformFields {
  scaleX: number;
  scaleY: number;
  rotation: number;
  skewX: number;
  skewY: number;
}

export const INITIAL_TRANSFORM_FIELDS: TransformFields = { scaleX: 100, scaleY: 100, rotation: 0, skewX: 0, skewY: 0 };

export function fieldsChanged(fields: TransformFields): boolean {
  return (Object.keys(INITIAL_TRANSFORM_FIELDS) as (keyof TransformFields)[]).some((key) => fields[key] !== INITIAL_TRANSFORM_FIELDS[key]);
}

/** R·Kx·Ky·S about the pivot; whether it scales or skews (the ink-stroke rule then applies). */
export function numericTransform(fields: TransformFields, pivot: Point): { matrix: Matrix; distorts: boolean } {
  const theta = radians(fields.rotation);
  const rotation: Matrix = [cos(theta), sin(theta), -sin(theta), cos(theta), 0, 0];
  const shearX: Matrix = [1, 0, tan(radians(fields.skewX)), 1, 0, 0];
  const shearY: Matrix = [1, tan(radians(fields.skewY)), 0, 1, 0, 0];
  const scaling: Matrix = [fields.scaleX / 100, 0, 0, fields.scaleY / 100, 0, 0];
  const [a, b, c, d] = multiplyMatrix(rotation, multiplyMatrix(shearX, multiplyMatrix(shearY, scaling)));
  const matrix = pivotMatrix(pivot, a, b, c, d);
  if (!matrix.every(Number.isFinite)) throw new Error(NOT_FINITE);
  return { matrix, distorts: fields.scaleX !== 100 || fields.scaleY !== 100 || fields.skewX !== 0 || fields.skewY !== 0 };
}

/** The mirror about the pivot. */
export function flipMatrix(axis: 'horizontal' | 'vertical', pivot: Point): Matrix {
  return axis === 'horizontal' ? pivotMatrix(pivot, -1, 0, 0, 1) : pivotMatrix(pivot, 1, 0, 0, -1);
}

/** The "POSITION AND SIZE" fields: the top-left corner and size of the selection's stage bounds. */
export interface Placement {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type PlacementField = keyof Placement;

export function placementOf(shapes: readonly Shape[]): Placement | null {
  const box = selectionBounds(shapes);
  return box ? { x: box.left, y: box.top, width: box.right - box.left, height: box.bottom - box.top } : null;
}

export const SIZE_NOT_POSITIVE = 'Enter a width and height greater than 0.';
export const NO_EXTENT = 'The selection has no extent along this axis to resize. Rotate or redraw it first.';

/**
 * The stage matrix that gives the selection the field's value: X and Y move
 * its top-left corner there; width and height stretch it along the stage
 * axis about that corner.
 */
export function placementMatrix(placement: Placement, field: PlacementField, value: number): Matrix {
  if (field === 'x') return [1, 0, 0, 1, value - placement.x, 0];
  if (field === 'y') return [1, 0, 0, 1, 0, value - placement.y];
  if (!(value > 0)) throw new Error(SIZE_NOT_POSITIVE);
  const old = placement[field];
  if (!(old > 1e-9)) throw new Error(NO_EXTENT);
  const factor = value / old;
  return field === 'width' ? [factor, 0, 0, 1, placement.x * (1 - factor), 0] : [1, 0, 0, factor, 0, placement.y * (1 - factor)];
}

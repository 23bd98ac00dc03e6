// The pointer arithmetic every handle drag of the sampled stage shares: which
// handle a press hits (within 9 canvas-box pixels, nearest first, ties by each
// kind's own order), the Shift constraint of a document displacement and the
// saved point a drag moves by it, the
// rotation that keeps counting past half a turn, the scale factors and shear
// angle a handle gives, and where the pose handles of a box and pivot sit.
import { atan, atan2, cos, hypot, sin, tan } from '../base/deterministicMath';

export interface Point {
  x: number;
  y: number;
}

/** A press within this many canvas-box pixels of a handle hits it. */
export const HANDLE_TOLERANCE = 9;

export interface PlacedHandle<Id extends string = string> {
  id: Id;
  /** Canvas-box pixels. */
  point: Point;
}

/** The handle under a press: the nearest within the tolerance; equal distances go to the handle `prefer` ranks first (else the earlier one). */
export function nearestHandle<Id extends string>(
  handles: readonly PlacedHandle<Id>[],
  press: Point,
  prefer: (a: PlacedHandle<Id>, b: PlacedHandle<Id>) => number = () => 0,
  tolerance = HANDLE_TOLERANCE,
): PlacedHandle<Id> | null {
  let best: { handle: PlacedHandle<Id>; distance: number } | null = null;
  for (const handle of handles) {
    const distance = hypot(handle.point.x - press.x, handle.point.y - press.y);
    if (!(distance <= tolerance)) continue;
    if (best === null || distance < best.distance || (distance === best.distance && prefer(handle, best.handle) < 0)) best = { handle, distance };
  }
  return best?.handle ?? null;
}

/** Scale handles: on equal distance an edge handle ("scale-…") wins over a corner. */
export const preferEdgeHandle = (a: PlacedHandle, b: PlacedHandle): number => Number(b.id.startsWith('scale-')) - Number(a.id.startsWith('scale-'));

/** With Shift only the larger component of a displacement stays; on equal magnitude x stays. */
export function constrainDisplacement(d: Point, shift: boolean): Point {
  if (!shift) return d;
  return Math.abs(d.x) >= Math.abs(d.y) ? { x: d.x, y: 0 } : { x: 0, y: d.y };
}

/** The pointer's document travel since the press (Shift keeping the larger axis) and the saved point moved by it. */
export function pointerTravel(press: Point, pointer: Point, saved: Point, shift: boolean): { d: Point; value: Point } {
  const d = constrainDisplacement({ x: pointer.x - press.x, y: pointer.y - press.y }, shift);
  return { d, value: { x: saved.x + d.x, y: saved.y + d.y } };
}

/** A rotation drag's running angle: `last` is the pointer's latest angle, `total` the turn so far (radians). */
export interface RotationTrack {
  last: number;
  total: number;
}

/** Adds the change from the last angle, wrapped into [−π, π], so that circling continues past half a turn. */
export function advanceRotation(track: RotationTrack, angle: number): RotationTrack {
  const change = angle - track.last;
  return { last: angle, total: track.total + atan2(sin(change), cos(change)) };
}

/** The degrees a rotation drag shows: Shift snaps the total to the snap step (15° when the step is 0). */
export function rotationDegrees(total: number, shift: boolean, snapDegrees: number): number {
  const degrees = (total * 180) / Math.PI;
  if (!shift) return degrees;
  const step = snapDegrees > 0 ? snapDegrees : 15;
  return Math.round(degrees / step) * step;
}

export type ScaleHandleId = 'nw' | 'ne' | 'se' | 'sw' | 'scale-n' | 'scale-e' | 'scale-s' | 'scale-w';
export type SkewHandleId = 'skew-n' | 'skew-e' | 'skew-s' | 'skew-w';

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const SCALE_ANCHORS: [ScaleHandleId, (box: Box) => Point][] = [
  ['nw', (b) => ({ x: b.left, y: b.top })],
  ['ne', (b) => ({ x: b.right, y: b.top })],
  ['se', (b) => ({ x: b.right, y: b.bottom })],
  ['sw', (b) => ({ x: b.left, y: b.bottom })],
  ['scale-n', (b) => ({ x: (b.left + b.right) / 2, y: b.top })],
  ['scale-e', (b) => ({ x: b.right, y: (b.top + b.bottom) / 2 })],
  ['scale-s', (b) => ({ x: (b.left + b.right) / 2, y: b.bottom })],
  ['scale-w', (b) => ({ x: b.left, y: (b.top + b.bottom) / 2 })],
];

/** The axes a scale handle changes: corners both, edges one. */
const scaleAxes = (id: ScaleHandleId): { x: boolean; y: boolean } =>
  id === 'scale-n' || id === 'scale-s' ? { x: false, y: true } : id === 'scale-e' || id === 'scale-w' ? { x: true, y: false } : { x: true, y: true };

const NEAR = 1e-8;

/** The scale handles of a box in document units, drawn at pivot + (anchor − pivot) × factors; a handle on the pivot along an axis it changes is not offered. */
export function scaleHandles(box: Box, pivot: Point, factors: Point): { id: ScaleHandleId; anchor: Point; point: Point }[] {
  return SCALE_ANCHORS.flatMap(([id, at]) => {
    const anchor = at(box);
    const axes = scaleAxes(id);
    if ((axes.x && Math.abs(anchor.x - pivot.x) < NEAR) || (axes.y && Math.abs(anchor.y - pivot.y) < NEAR)) return [];
    return [{ id, anchor, point: { x: pivot.x + (anchor.x - pivot.x) * factors.x, y: pivot.y + (anchor.y - pivot.y) * factors.y } }];
  });
}

const MIN_FACTOR = 1e-4;
const keepFactor = (factor: number) => (Math.abs(factor) < MIN_FACTOR ? (factor < 0 ? -MIN_FACTOR : MIN_FACTOR) : factor);

/** The factors a scale handle gives for a pointer (document units); Shift on a corner gives both the larger magnitude with their own signs. */
export function scaleFactors(id: ScaleHandleId, pivot: Point, press: Point, pointer: Point, shift: boolean): Point {
  const axes = scaleAxes(id);
  let x = axes.x ? (pointer.x - pivot.x) / (press.x - pivot.x) : 1;
  let y = axes.y ? (pointer.y - pivot.y) / (press.y - pivot.y) : 1;
  if (shift && axes.x && axes.y) {
    const larger = Math.max(Math.abs(x), Math.abs(y));
    x = x < 0 ? -larger : larger;
    y = y < 0 ? -larger : larger;
  }
  const factors = { x: keepFactor(x), y: keepFactor(y) };
  if (!Number.isFinite(factors.x) || !Number.isFinite(factors.y)) throw new Error('Scaling exceeds finite numerics.');
  return factors;
}

const SKEW_ANCHORS: [SkewHandleId, (box: Box) => Point][] = [
  ['skew-n', (b) => ({ x: (b.left + b.right) / 2, y: b.top })],
  ['skew-e', (b) => ({ x: b.right, y: (b.top + b.bottom) / 2 })],
  ['skew-s', (b) => ({ x: (b.left + b.right) / 2, y: b.bottom })],
  ['skew-w', (b) => ({ x: b.left, y: (b.top + b.bottom) / 2 })],
];

/** "skew-n" and "skew-s" shear along x, the side handles along y. */
export const skewAxisOf = (id: SkewHandleId): 'x' | 'y' => (id === 'skew-n' || id === 'skew-s' ? 'x' : 'y');

/** Where a point lands after a shear of the given degrees about the pivot. */
export function shearPoint(point: Point, pivot: Point, axis: 'x' | 'y', degrees: number): Point {
  const t = tan((degrees * Math.PI) / 180);
  return axis === 'x' ? { x: point.x + (point.y - pivot.y) * t, y: point.y } : { x: point.x, y: point.y + (point.x - pivot.x) * t };
}

/** The corners of a box (clockwise from the top left) after a shear of the given degrees about the pivot. */
export function shearedCorners(box: Box, pivot: Point, axis: 'x' | 'y', degrees: number): Point[] {
  const corners = [
    { x: box.left, y: box.top },
    { x: box.right, y: box.top },
    { x: box.right, y: box.bottom },
    { x: box.left, y: box.bottom },
  ];
  return corners.map((corner) => shearPoint(corner, pivot, axis, degrees));
}

/** The skew diamonds of a box in document units at their sheared positions; an edge through the pivot is not offered. */
export function skewHandles(box: Box, pivot: Point, axis: 'x' | 'y', degrees: number): { id: SkewHandleId; anchor: Point; point: Point }[] {
  return SKEW_ANCHORS.flatMap(([id, at]) => {
    const anchor = at(box);
    const across = skewAxisOf(id) === 'x' ? anchor.y - pivot.y : anchor.x - pivot.x;
    if (Math.abs(across) < NEAR) return [];
    return [{ id, anchor, point: skewAxisOf(id) === axis ? shearPoint(anchor, pivot, axis, degrees) : anchor }];
  });
}

/** The shear angle in degrees a skew handle gives: the pointer's travel along the edge over the press's distance across it; Shift rounds to 15°. */
export function skewDegrees(id: SkewHandleId, pivot: Point, press: Point, pointer: Point, shift: boolean): number {
  const alongX = skewAxisOf(id) === 'x';
  const across = alongX ? press.y - pivot.y : press.x - pivot.x;
  if (Math.abs(across) < NEAR) throw new Error('Choose a pivot away from the skew handle edge.');
  const shear = (alongX ? pointer.x - press.x : pointer.y - press.y) / across;
  let degrees = (atan(shear) * 180) / Math.PI;
  if (shift) degrees = Math.round(degrees / 15) * 15;
  if (Math.abs(degrees) >= 90) throw new Error('Skew cannot reach 90 degrees.');
  if (!Number.isFinite(degrees)) throw new Error('Skew exceeds finite numerics.');
  return degrees;
}

/** The rotation knob in canvas-box pixels: 32 pixels above the pivot (below it near the top edge), kept inside the canvas, turned by the pose's degrees. */
export function rotationKnob(center: Point, size: { width: number; height: number }, degrees: number): Point {
  const below = center.y < 40;
  let knob = { x: center.x, y: center.y + (below ? 32 : -32) };
  const outside = center.x < 0 || center.y < 0 || center.x > size.width || center.y > size.height;
  if (outside) {
    const inset = (extent: number) => Math.min(12, extent / 2);
    knob = {
      x: Math.min(Math.max(knob.x, inset(size.width)), size.width - inset(size.width)),
      y: Math.min(Math.max(knob.y, inset(size.height)), size.height - inset(size.height)),
    };
  }
  const radians = (degrees * Math.PI) / 180;
  const dx = knob.x - center.x;
  const dy = knob.y - center.y;
  return { x: center.x + dx * cos(radians) - dy * sin(radians), y: center.y + dx * sin(radians) + dy * cos(radians) };
}

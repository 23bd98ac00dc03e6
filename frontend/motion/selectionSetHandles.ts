// The stage handles of a sampled selection set and the drag mappings behind
// them. Handle sets are placed in canvas pixels from the selection's joint
// pivot, its box, the view and the current values: a rotation knob, eight
// scale handles and four skew diamonds with the sheared outline. The mappings
// turn a pointer gesture in document units into a move offset, a rotation
// change, scale factors or a skew angle. Everything here is plain data.
import { atan, atan2, cos, radians, sin, tan } from '../base/deterministicMath';
import type { Box } from '../geometry/geometryTypes';
import type { ScaleHandleId, SkewHandleId } from './sampledHandleGeometry';
import { isStageView, type DocumentPoint, type StageView } from './sampledStageView';

export type SkewAxis = 'x' | 'y';
export type { ScaleHandleId, SkewHandleId };

export interface RotationHandleSet {
  pivot: DocumentPoint;
  center: DocumentPoint;
  knob: DocumentPoint;
}

export interface ScaleHandle {
  id: ScaleHandleId;
  point: DocumentPoint;
  anchor: DocumentPoint;
}

export interface ScaleHandleSet {
  pivot: DocumentPoint;
  box: Box;
  handles: ScaleHandle[];
}

export interface SkewHandle {
  id: SkewHandleId;
  point: DocumentPoint;
  anchor: DocumentPoint;
  axis: SkewAxis;
}

export interface SkewHandleSet {
  pivot: DocumentPoint;
  box: Box;
  handles: SkewHandle[];
  outline: DocumentPoint[];
}

/** A coordinate this close to the pivot's gives no lever for a handle. */
export const PIVOT_TOLERANCE = 1e-8;
/** The knob's distance from the pivot, and the pivot's distance from the top edge below which the knob hangs under it. */
const KNOB_DISTANCE = 32;
const KNOB_FLIP = 40;
const KNOB_MARGIN = 12;

export const ROTATION_SENTENCES = {
  view: 'Invalid rotation view.',
  pivot: 'Invalid rotation pivot.',
};

export const SCALE_SENTENCES = {
  factors: 'Enter finite scale factors.',
  point: 'Scale handle exceeds finite coordinates.',
  members: 'Choose original selection members.',
  bounds: 'Invalid selection scaling bounds.',
  geometry: 'Invalid original selection scale geometry.',
  view: 'Invalid selection scale view.',
};

export const SKEW_SENTENCES = {
  angle: 'Invalid skew angle.',
  point: 'Skew handle exceeds finite coordinates.',
  geometry: 'Invalid original selection skew geometry.',
  view: 'Invalid selection skew view.',
};

const finitePoint = (point: DocumentPoint | null | undefined): point is DocumentPoint =>
  point !== null && point !== undefined && Number.isFinite(point.x) && Number.isFinite(point.y);

/** A document point in canvas pixels (the canvas box's own CSS pixels). */
export function canvasPointOf(view: StageView, point: DocumentPoint): DocumentPoint {
  return {
    x: ((point.x * view.zoom + view.origin.x) * view.cssWidth) / view.width,
    y: ((point.y * view.zoom + view.origin.y) * view.cssHeight) / view.height,
  };
}

/** The document point under a canvas pixel. */
export function documentPointOfCanvas(view: StageView, point: DocumentPoint): DocumentPoint {
  return {
    x: ((point.x * view.width) / view.cssWidth - view.origin.x) / view.zoom,
    y: ((point.y * view.height) / view.cssHeight - view.origin.y) / view.zoom,
  };
}

/** Turns a point about a center by degrees (y grows downwards, as on the stage). */
function turn(point: DocumentPoint, center: DocumentPoint, degrees: number): DocumentPoint {
  const angle = radians(degrees);
  const c = cos(angle);
  const s = sin(angle);
  const dx = point.x - center.x;
  const dy = point.y - center.y;
  return { x: center.x + dx * c - dy * s, y: center.y + dx * s + dy * c };
}

/** The rotation knob: above the pivot (below it near the top edge), kept inside the canvas, turned by the pose's degrees. */
export function rotationHandles(view: StageView, pivot: DocumentPoint, degrees: number): RotationHandleSet {
  if (!isStageView(view)) throw new Error(ROTATION_SENTENCES.view);
  if (!finitePoint(pivot) || !Number.isFinite(degrees)) throw new Error(ROTATION_SENTENCES.pivot);
  const center = canvasPointOf(view, pivot);
  if (!finitePoint(center)) throw new Error(ROTATION_SENTENCES.pivot);
  let knob = { x: center.x, y: center.y < KNOB_FLIP ? center.y + KNOB_DISTANCE : center.y - KNOB_DISTANCE };
  const outside = center.x < 0 || center.y < 0 || center.x > view.cssWidth || center.y > view.cssHeight;
  if (outside) {
    const marginX = Math.min(KNOB_MARGIN, view.cssWidth / 2);
    const marginY = Math.min(KNOB_MARGIN, view.cssHeight / 2);
    knob = { x: Math.min(Math.max(knob.x, marginX), view.cssWidth - marginX), y: Math.min(Math.max(knob.y, marginY), view.cssHeight - marginY) };
  }
  knob = turn(knob, center, degrees);
  if (!finitePoint(knob)) throw new Error(ROTATION_SENTENCES.pivot);
  return { pivot: { ...pivot }, center, knob };
}

const boxIsValid = (box: Box) => [box.left, box.top, box.right, box.bottom].every(Number.isFinite) && box.left <= box.right && box.top <= box.bottom;

const SCALE_ANCHORS: [ScaleHandleId, (box: Box) => DocumentPoint, 'both' | 'x' | 'y'][] = [
  ['nw', (box) => ({ x: box.left, y: box.top }), 'both'],
  ['ne', (box) => ({ x: box.right, y: box.top }), 'both'],
  ['se', (box) => ({ x: box.right, y: box.bottom }), 'both'],
  ['sw', (box) => ({ x: box.left, y: box.bottom }), 'both'],
  ['scale-n', (box) => ({ x: (box.left + box.right) / 2, y: box.top }), 'y'],
  ['scale-e', (box) => ({ x: box.right, y: (box.top + box.bottom) / 2 }), 'x'],
  ['scale-s', (box) => ({ x: (box.left + box.right) / 2, y: box.bottom }), 'y'],
  ['scale-w', (box) => ({ x: box.left, y: (box.top + box.bottom) / 2 }), 'x'],
];

/** Which axes a scale handle works on. */
export function scaleHandleAxes(id: ScaleHandleId): 'both' | 'x' | 'y' {
  return SCALE_ANCHORS.find(([candidate]) => candidate === id)![2];
}

const leverX = (anchor: DocumentPoint, pivot: DocumentPoint) => Math.abs(anchor.x - pivot.x) > PIVOT_TOLERANCE;
const leverY = (anchor: DocumentPoint, pivot: DocumentPoint) => Math.abs(anchor.y - pivot.y) > PIVOT_TOLERANCE;

/** The box's corners and edge midpoints scaled about the pivot; a handle without a lever on its axes is left out. */
export function scaleHandles(view: StageView, pivot: DocumentPoint, box: Box | null, factors: { x: number; y: number }): ScaleHandleSet {
  if (!Number.isFinite(factors.x) || !Number.isFinite(factors.y)) throw new Error(SCALE_SENTENCES.factors);
  if (box === null) throw new Error(SCALE_SENTENCES.members);
  if (!boxIsValid(box)) throw new Error(SCALE_SENTENCES.bounds);
  if (!finitePoint(pivot)) throw new Error(SCALE_SENTENCES.geometry);
  if (!isStageView(view)) throw new Error(SCALE_SENTENCES.view);
  const handles: ScaleHandle[] = [];
  for (const [id, place, axes] of SCALE_ANCHORS) {
    const anchor = place(box);
    const offered = axes === 'both' ? leverX(anchor, pivot) && leverY(anchor, pivot) : axes === 'x' ? leverX(anchor, pivot) : leverY(anchor, pivot);
    if (!offered) continue;
    const scaled = { x: pivot.x + (anchor.x - pivot.x) * factors.x, y: pivot.y + (anchor.y - pivot.y) * factors.y };
    const point = canvasPointOf(view, scaled);
    if (!finitePoint(scaled) || !finitePoint(point)) throw new Error(SCALE_SENTENCES.point);
    handles.push({ id, point, anchor });
  }
  return { pivot: { ...pivot }, box: { ...box }, handles };
}

/** The shear factor of an angle; refuses an axis other than x or y and angles whose cosine is too small. */
export function skewShear(axis: unknown, degrees: number): number {
  if ((axis !== 'x' && axis !== 'y') || !Number.isFinite(degrees) || !(cos(radians(degrees)) >= 1e-8)) throw new Error(SKEW_SENTENCES.angle);
  return tan(radians(degrees));
}

/** A point sheared about the pivot along an axis. */
export function shearPoint(point: DocumentPoint, pivot: DocumentPoint, axis: SkewAxis, shear: number): DocumentPoint {
  return axis === 'x' ? { x: point.x + shear * (point.y - pivot.y), y: point.y } : { x: point.x, y: point.y + shear * (point.x - pivot.x) };
}

const SKEW_ANCHORS: [SkewHandleId, (box: Box) => DocumentPoint, SkewAxis][] = [
  ['skew-n', (box) => ({ x: (box.left + box.right) / 2, y: box.top }), 'x'],
  ['skew-e', (box) => ({ x: box.right, y: (box.top + box.bottom) / 2 }), 'y'],
  ['skew-s', (box) => ({ x: (box.left + box.right) / 2, y: box.bottom }), 'x'],
  ['skew-w', (box) => ({ x: box.left, y: (box.top + box.bottom) / 2 }), 'y'],
];

/** Diamonds at the box's edge midpoints and the box's outline, sheared about the pivot along the axis. */
export function skewHandles(view: StageView, pivot: DocumentPoint, box: Box | null, axis: SkewAxis, degrees: number): SkewHandleSet {
  const shear = skewShear(axis, degrees);
  if (box === null || !boxIsValid(box) || !finitePoint(pivot)) throw new Error(SKEW_SENTENCES.geometry);
  if (!isStageView(view)) throw new Error(SKEW_SENTENCES.view);
  const place = (point: DocumentPoint) => {
    const sheared = shearPoint(point, pivot, axis, shear);
    const shown = canvasPointOf(view, sheared);
    if (!finitePoint(sheared) || !finitePoint(shown)) throw new Error(SKEW_SENTENCES.point);
    return shown;
  };
  const handles: SkewHandle[] = [];
  for (const [id, anchorOf, handleAxis] of SKEW_ANCHORS) {
    const anchor = anchorOf(box);
    const offered = handleAxis === 'x' ? leverY(anchor, pivot) : leverX(anchor, pivot);
    if (offered) handles.push({ id, point: place(anchor), anchor, axis: handleAxis });
  }
  const corners = [
    { x: box.left, y: box.top },
    { x: box.right, y: box.top },
    { x: box.right, y: box.bottom },
    { x: box.left, y: box.bottom },
  ];
  return { pivot: { ...pivot }, box: { ...box }, handles, outline: corners.map(place) };
}

// Drag mappings.

export const MOVE_DRAG_OFFSET = 'Invalid sampled selection drag offset.';

/** The drafted offset at the press plus the pointer's displacement (Shift: only its larger axis); null when nothing moves. */
export function dragOffset(atPress: DocumentPoint, press: DocumentPoint, pointer: DocumentPoint, shift: boolean, refusal = MOVE_DRAG_OFFSET): DocumentPoint | null {
  let dx = pointer.x - press.x;
  let dy = pointer.y - press.y;
  if (shift) {
    if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
    else dx = 0;
  }
  const offset = { x: atPress.x + dx, y: atPress.y + dy };
  if (![dx, dy, offset.x, offset.y].every(Number.isFinite)) throw new Error(refusal);
  if ((dx === 0 && dy === 0) || (offset.x === 0 && offset.y === 0)) return null;
  return offset;
}

export const ROTATION_DRAG_SENTENCES = {
  nearPivot: 'Keep the rotation pointer away from the original pivot.',
  angle: 'Invalid selection rotation angle.',
  unresolvable: 'The rotation pointer cannot be resolved safely.',
};

/** Degrees wrapped into (−180, 180]. */
export function wrapDegrees(degrees: number): number {
  let wrapped = degrees % 360;
  if (wrapped > 180) wrapped -= 360;
  else if (wrapped <= -180) wrapped += 360;
  return wrapped;
}

/** The turn, in (−180°, 180°], of the direction from the pivot between two pointer samples. */
export function rotationStep(pivot: DocumentPoint, previous: DocumentPoint, next: DocumentPoint): number {
  for (const point of [previous, next]) {
    if (Math.sqrt((point.x - pivot.x) ** 2 + (point.y - pivot.y) ** 2) <= 1e-6) throw new Error(ROTATION_DRAG_SENTENCES.nearPivot);
  }
  const before = atan2(previous.y - pivot.y, previous.x - pivot.x);
  const after = atan2(next.y - pivot.y, next.x - pivot.x);
  const step = wrapDegrees(((after - before) * 180) / Math.PI);
  if (!Number.isFinite(step)) throw new Error(ROTATION_DRAG_SENTENCES.angle);
  return step;
}

/** The snap of rotation and skew angles with Shift. */
export const SNAP_DEGREES = 15;
const snap = (degrees: number) => Math.round(degrees / SNAP_DEGREES) * SNAP_DEGREES;

/** The proposed degrees: the drafted degrees at the press plus the accumulated change, which Shift snaps to 15°. */
export function rotationDegrees(atPress: number, change: number, shift: boolean): number {
  const degrees = atPress + (shift ? snap(change) : change);
  if (!Number.isFinite(degrees)) throw new Error(ROTATION_DRAG_SENTENCES.angle);
  return degrees;
}

/** How far one pointer sample's direction can be off from rounding, in degrees. */
export function rotationAllowance(view: StageView, page: DocumentPoint, pivot: DocumentPoint, pointer: DocumentPoint): number {
  const distance = Math.sqrt((pointer.x - pivot.x) ** 2 + (pointer.y - pivot.y) ** 2);
  const reach =
    ((Math.abs(page.x) + Math.abs(view.left)) * view.width) / (view.cssWidth * view.zoom) +
    ((Math.abs(page.y) + Math.abs(view.top)) * view.height) / (view.cssHeight * view.zoom) +
    Math.abs(view.origin.x) / view.zoom +
    Math.abs(view.origin.y) / view.zoom +
    Math.abs(pivot.x) +
    Math.abs(pivot.y);
  const allowance = (((8 * Number.EPSILON * reach) / distance) * 180) / Math.PI;
  if (!Number.isFinite(allowance)) throw new Error(ROTATION_DRAG_SENTENCES.unresolvable);
  return allowance;
}

/** Whether the proposed degrees come to no turn: no change, or a whole number of turns within the allowance. */
export function rotationIsNone(atPress: number, change: number, proposed: number, allowance: number): boolean {
  if (change === 0) return true;
  const turns = Math.round(proposed / 360) * 360;
  const margin = allowance + 8 * Number.EPSILON * Math.max(Math.abs(atPress), Math.abs(change), Math.abs(proposed));
  return Math.abs(proposed - turns) <= margin;
}

export const SCALE_DRAG_SENTENCES = {
  pivot: 'Choose a pivot away from the scaling handle.',
  numerics: 'Scaling exceeds finite numerics.',
  factors: 'Invalid selection scale factors.',
};

/** The least magnitude a dragged factor keeps. */
export const MIN_DRAG_FACTOR = 1e-4;
const keepMagnitude = (factor: number) => (Math.abs(factor) >= MIN_DRAG_FACTOR ? factor : factor < 0 ? -MIN_DRAG_FACTOR : MIN_DRAG_FACTOR);

/**
 * The factors of a scale drag: (pointer − pivot) / (press − pivot) per axis; an edge handle changes only
 * its axis and keeps the other factor at the press; Shift on a corner gives both the larger magnitude.
 */
export function dragScaleFactors(
  id: ScaleHandleId,
  pivot: DocumentPoint,
  press: DocumentPoint,
  pointer: DocumentPoint,
  atPress: { x: number; y: number },
  shift: boolean,
): { x: number; y: number } {
  const axes = scaleHandleAxes(id);
  const ratio = (axis: 'x' | 'y') => {
    const lever = press[axis] - pivot[axis];
    if (Math.abs(lever) <= PIVOT_TOLERANCE) throw new Error(SCALE_DRAG_SENTENCES.pivot);
    const factor = (pointer[axis] - pivot[axis]) / lever;
    if (!Number.isFinite(factor)) throw new Error(SCALE_DRAG_SENTENCES.numerics);
    return factor;
  };
  let x = axes === 'y' ? atPress.x : ratio('x');
  let y = axes === 'x' ? atPress.y : ratio('y');
  if (shift && axes === 'both') {
    const larger = Math.max(Math.abs(x), Math.abs(y));
    x = x < 0 ? -larger : larger;
    y = y < 0 ? -larger : larger;
  }
  const factors = { x: keepMagnitude(x), y: keepMagnitude(y) };
  if (!Number.isFinite(factors.x) || !Number.isFinite(factors.y)) throw new Error(SCALE_DRAG_SENTENCES.factors);
  return factors;
}

export const SKEW_DRAG_SENTENCES = {
  pivot: 'Choose a pivot away from the skew handle edge.',
  right: 'Skew cannot reach 90 degrees.',
  numerics: 'Skew exceeds finite numerics.',
  angle: 'Invalid selection skew angle.',
};

/** The degrees of a skew drag: a top or bottom handle shears along x, a side handle along y; Shift snaps to 15°. */
export function dragSkewDegrees(axis: SkewAxis, pivot: DocumentPoint, press: DocumentPoint, pointer: DocumentPoint, shift: boolean): number {
  const across = axis === 'x' ? 'y' : 'x';
  const lever = press[across] - pivot[across];
  if (Math.abs(lever) <= PIVOT_TOLERANCE) throw new Error(SKEW_DRAG_SENTENCES.pivot);
  const shear = (pointer[axis] - press[axis]) / lever;
  if (!Number.isFinite(shear)) throw new Error(SKEW_DRAG_SENTENCES.numerics);
  let degrees = (atan(shear) * 180) / Math.PI;
  if (shift) {
    degrees = snap(degrees);
    if (Math.abs(degrees) >= 90) throw new Error(SKEW_DRAG_SENTENCES.right);
  }
  if (!Number.isFinite(degrees)) throw new Error(SKEW_DRAG_SENTENCES.angle);
  return degrees;
}

/** The nearest handle within a reach of a canvas point, or null. */
export function nearestHandle<H extends { point: DocumentPoint }>(handles: readonly H[], at: DocumentPoint, reach: number): H | null {
  let best: H | null = null;
  let bestDistance = Infinity;
  for (const handle of handles) {
    const distance = Math.sqrt((handle.point.x - at.x) ** 2 + (handle.point.y - at.y) ** 2);
    if (distance <= reach && distance < bestDistance) {
      best = handle;
      bestDistance = distance;
    }
  }
  return best;
}

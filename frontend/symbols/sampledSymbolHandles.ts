// The rotation knob, scale handles and skew diamonds of the sampled symbol
// stage's picked unit or complete group: the pose drafts they are placed at
// (placed and hit as on every sampled stage), and the pose drafts a drag of
// each gives. The shared handle arithmetic lives in the motion layer; this
// module maps it between element pixels and symbol units.
import type { Point, Shape } from '../document/records';
import { atan2, tan } from '../base/deterministicMath';
import { poseFrameOf } from '../motion/sharedEndpoints';
import { advanceRotation, rotationDegrees, scaleFactors, skewAxisOf, skewDegrees, type RotationTrack, type ScaleHandleId, type SkewHandleId } from '../motion/sampledHandleGeometry';
import { placePoseHandles, poseHandleAt as placedHandleAt, type PoseFrame, type PoseHandleKinds as PoseHandleOptions, type PoseHandleValues } from '../motion/sampledPoseHandles';
import { documentPointAt, type StageView } from '../motion/sampledStageView';
import type { PoseDrafts } from './sampledSymbolView';

export const ROTATION_AT_PIVOT = 'Rotation pointer is at its pivot.';
export const ROTATION_POINTER = 'Invalid rotation pointer coordinates.';
export const ROTATION_NOT_FINITE = 'Rotation exceeds finite angles.';

export const POSE_DRAG_STATUS = {
  rotate: 'Unapplied rotation. Valid release authors one local edit.',
  scale: 'Unapplied scale. Valid release authors one local edit.',
  skew: 'Unapplied skew. Valid release authors one local edit.',
} as const;

export type { PoseFrame, PoseHandleOptions };

export function poseFrame(shapes: readonly Shape[]): PoseFrame | null {
  return shapes.length === 0 ? null : poseFrameOf(shapes);
}

export type PoseHandle =
  | { kind: 'rotate'; id: 'rotate'; point: Point; center: Point }
  | { kind: 'scale'; id: ScaleHandleId; point: Point }
  | { kind: 'skew'; id: SkewHandleId; point: Point };

const finiteOr = (value: number, fallback: number) => (Number.isFinite(value) ? value : fallback);

/** Where the drafts place the handles: unusable drafts leave the knob unturned, a factor unscaled and the box unsheared. */
function placedAt(drafts: PoseDrafts): PoseHandleValues {
  const skew = finiteOr(drafts.skew, 0);
  return {
    degrees: finiteOr(drafts.degrees, 0),
    factors: { x: finiteOr(drafts.scaleX, 100) / 100 || 1, y: finiteOr(drafts.scaleY, 100) / 100 || 1 },
    skewAxis: drafts.axis,
    skewDegrees: skew % 180 === 0 ? 0 : skew,
  };
}

/** The shown handles in element pixels for the drafts: scale handles at the drafted factors, skew diamonds at the drafted shear, the knob turned by the drafted angle. */
export function poseHandles(view: StageView, frame: PoseFrame, drafts: PoseDrafts, options: PoseHandleOptions): PoseHandle[] {
  const placed = placePoseHandles(frame, view, options, placedAt(drafts));
  const handles: PoseHandle[] = (placed.skew?.handles ?? []).map((handle) => ({ kind: 'skew', ...handle }));
  for (const handle of placed.scale ?? []) handles.push({ kind: 'scale', ...handle });
  if (placed.rotation) handles.push({ kind: 'rotate', id: 'rotate', point: placed.rotation.knob, center: placed.rotation.center });
  return handles;
}

/** The handle a press (element pixels) takes: skew diamonds, then the nearest scale handle (an edge over a coinciding corner), then the knob. */
export function poseHandleAt(handles: readonly PoseHandle[], press: Point): PoseHandle | null {
  const knob = handles.find((handle) => handle.kind === 'rotate');
  const hit = placedHandleAt(
    {
      skew: { handles: handles.filter((handle) => handle.kind === 'skew'), outline: [] },
      scale: handles.filter((handle) => handle.kind === 'scale'),
      ...(knob ? { rotation: { center: knob.center, knob: knob.point } } : {}),
    },
    press,
  );
  return hit === null ? null : hit.kind === 'rotation' ? knob! : (hit.handle as PoseHandle);
}

/** A pose drag in progress, in symbol units: what was grabbed, where, and the drafts before it. */
export interface PoseDragStart {
  handle: PoseHandle;
  pivot: Point;
  press: Point;
  before: PoseDrafts;
}

/** The rotation drag's starting track: the press's angle about the pivot, the turn so far being the drafted angle. */
export function startRotation(start: PoseDragStart): RotationTrack {
  return { last: pointerAngle(start.pivot, start.press), total: (finiteOr(start.before.degrees, 0) * Math.PI) / 180 };
}

function pointerAngle(pivot: Point, pointer: Point): number {
  if (!Number.isFinite(pointer.x) || !Number.isFinite(pointer.y)) throw new Error(ROTATION_POINTER);
  if (pointer.x === pivot.x && pointer.y === pivot.y) throw new Error(ROTATION_AT_PIVOT);
  const angle = atan2(pointer.y - pivot.y, pointer.x - pivot.x);
  if (!Number.isFinite(angle)) throw new Error(ROTATION_NOT_FINITE);
  return angle;
}

/**
 * The drafts after the pointer moved to `element` (element pixels): the rotation follows the running turn (Shift
 * snaps it to 15°); a scale handle multiplies the drafted factors; a skew diamond adds its shear to the drafted
 * shear on its own axis. `track` is the rotation's running angle, advanced in place.
 */
export function poseDragDrafts(view: StageView, start: PoseDragStart, element: Point, shift: boolean, track: { current: RotationTrack }): PoseDrafts {
  const pointer = documentPointAt(view, element.x, element.y);
  const { handle, pivot, press, before } = start;
  if (handle.kind === 'rotate') {
    track.current = advanceRotation(track.current, pointerAngle(pivot, pointer));
    const degrees = rotationDegrees(track.current.total, shift, 15);
    if (!Number.isFinite(degrees)) throw new Error(ROTATION_NOT_FINITE);
    return { ...before, degrees };
  }
  if (handle.kind === 'scale') {
    const factors = scaleFactors(handle.id, pivot, press, pointer, shift);
    return { ...before, scaleX: finiteOr(before.scaleX, 100) * factors.x, scaleY: finiteOr(before.scaleY, 100) * factors.y };
  }
  const axis = skewAxisOf(handle.id);
  const drafted = before.axis === axis && Number.isFinite(before.skew) ? tan((before.skew * Math.PI) / 180) : 0;
  const across = axis === 'x' ? press.y - pivot.y : press.x - pivot.x;
  const from = axis === 'x' ? { x: press.x - drafted * across, y: press.y } : { x: press.x, y: press.y - drafted * across };
  return { ...before, axis, skew: skewDegrees(handle.id, pivot, from, pointer, shift) };
}

export const DRAG_NOT_FINITE = 'Drag offsets exceed finite coordinates.';

/** A handle drag whose drafts leave the pose as it is: no turn, 100 % both ways, or a whole half-turn of shear. */
export function poseLeftUnchanged(edit: PoseHandle['kind'], drafts: PoseDrafts): boolean {
  return edit === 'rotate' ? drafts.degrees % 360 === 0 : edit === 'scale' ? drafts.scaleX === 100 && drafts.scaleY === 100 : drafts.skew % 180 === 0;
}

/**
 * The offset drafts of a drag from `start` to `element` (element pixels) over the drafts from before it; Shift keeps
 * the longer of the two moves only.
 */
export function offsetDragDrafts(view: StageView, before: PoseDrafts, start: Point, element: Point, shift: boolean): PoseDrafts {
  let dx = ((element.x - start.x) * view.width) / (view.zoom * view.cssWidth);
  let dy = ((element.y - start.y) * view.height) / (view.zoom * view.cssHeight);
  if (shift) {
    if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
    else dx = 0;
  }
  const x = before.x + dx;
  const y = before.y + dy;
  if (!Number.isFinite(x) || !Number.isFinite(y)) throw new Error(DRAG_NOT_FINITE);
  return { ...before, x, y };
}

/** The corners of the pick's box sheared by the drafted skew, in element pixels; an unfinite or half-turn skew shears nothing. */
export function shearedPoseBox(view: StageView, frame: PoseFrame, drafts: PoseDrafts): Point[] {
  return placePoseHandles(frame, view, { rotation: false, scale: false, skew: true }, placedAt(drafts)).skew!.outline;
}

// What a pose drag on the sampled stage does, as plain functions of the
// picked unit, the view and the panel's drafts: the values the rotation knob,
// scale squares and skew diamonds are placed at (placed and hit as on every
// sampled stage), which of them a press hits, the drafts a pointer position
// writes, and the drafts a cancel puts back. The sentences a pose drag
// refuses with live here too.
import { atan2 } from '../base/deterministicMath';
import { poseFrameOf } from '../motion/sharedEndpoints';
import type { SampledStageSample } from '../motion/sampledCapture';
import { advanceRotation, constrainDisplacement, rotationDegrees, scaleFactors, skewAxisOf, skewDegrees, type Point } from '../motion/sampledHandleGeometry';
import { placePoseHandles, poseHandleAt, type PoseHandles } from '../motion/sampledPoseHandles';
import { documentPointAt } from '../motion/sampledStageView';
import type { StageView } from './liveHandleTypes';
import type { SampledPoseDraft, SampledPoseDrafts, SampledPoseKind, SampledPosePick } from './sampledPoseCommands';
import type { GesturePart, SampledGesture, SampledPointer, SampledUnitFrame } from './sampledGestureRecord';

export type { PoseHandles } from '../motion/sampledPoseHandles';

export const GESTURE_CHANGED: Record<SampledPoseKind, string> = {
  move: 'The original sampled translation changed. Pick it again.',
  rotation: 'The original sampled rotation changed. Pick it again.',
  scale: 'The original sampled scale changed. Pick it again.',
  skew: 'The original sampled skew changed. Pick it again.',
};

export const HANDLE_CHANGED: Record<Exclude<SampledPoseKind, 'move'>, string> = {
  rotation: 'The original sampled rotation handle changed.',
  scale: 'The original sampled scale handle changed.',
  skew: 'The original sampled skew handle changed.',
};

export const SOURCE_CHANGED: Record<SampledPoseKind, string> = {
  move: 'The sampled translation source changed.',
  rotation: 'The sampled rotation source changed.',
  scale: 'The sampled scale source changed.',
  skew: 'The sampled skew source changed.',
};

export const PREVIEW_REFUSED: Record<SampledPoseKind, string> = {
  move: 'Invalid translation preview request.',
  rotation: 'Invalid sampled rotation preview.',
  scale: 'Invalid sampled scale preview.',
  skew: 'Invalid sampled skew preview.',
};

/** The drafts each kind writes. */
export const WRITTEN: Record<SampledPoseKind, SampledPoseDraft[]> = {
  move: ['x', 'y'],
  rotation: ['angle'],
  scale: ['sx', 'sy'],
  skew: ['skewAxis', 'skewAngle'],
};

/** The members of the pick in the shown scene, their joint box and pivot; null when the pick is not shown. */
export function pickedUnitFrame(sample: SampledStageSample, pick: SampledPosePick): SampledUnitFrame | null {
  const key = sample.scene.find((item) => item.layerId === pick.layerId)?.key.shapes ?? [];
  const ids = new Set(pick.shapeIds ?? [pick.shapeId]);
  const members = key.filter((shape) => ids.has(shape.id));
  if (members.length !== ids.size) return null;
  return { members, ...poseFrameOf(members) };
}

/** Whole turns, allowing for the rounding the running angle collects. */
const wholeTurns = (degrees: number) => Math.abs(degrees - 360 * Math.round(degrees / 360)) < 1e-9;

/** The pose handles of a unit for the current option and drafts, in canvas-box pixels: unusable drafts place them unturned, unscaled and unsheared. */
export function poseHandles(unit: SampledUnitFrame, view: StageView, option: SampledPoseKind | null, drafts: SampledPoseDrafts): PoseHandles {
  const factors = { x: drafts.sx / 100, y: drafts.sy / 100 };
  return placePoseHandles(unit, view, { rotation: option === 'rotation', scale: option === 'scale', skew: option === 'skew' }, {
    degrees: Number.isFinite(drafts.angle) ? drafts.angle : 0,
    factors: Number.isFinite(factors.x) && Number.isFinite(factors.y) ? factors : { x: 1, y: 1 },
    skewAxis: drafts.skewAxis,
    skewDegrees: Number.isFinite(drafts.skewAngle) && Math.abs(drafts.skewAngle) < 90 ? drafts.skewAngle : 0,
  });
}

/** The pose parts of a gesture: a move or one of the transform handles. */
export type PosePart = Extract<GesturePart, { kind: SampledPoseKind }>;

/**
 * A pose drag at a pointer position: the drafts it writes, its part with the running values, and whether the values
 * differ from the press. A root move follows the pointer in document units at the press zoom; a group move in canvas
 * units, Shift keeping the larger axis. Rotation tracks whole turns and snaps with Shift; null when the pointer sits
 * on the pivot or the angle cannot be read.
 */
export function poseStep(
  gesture: Pick<SampledGesture, 'x' | 'y' | 'scale' | 'groups' | 'stageView'>,
  part: PosePart,
  event: Pick<SampledPointer, 'clientX' | 'clientY' | 'shiftKey'>,
  rotationSnap: number,
): { values: Partial<SampledPoseDrafts>; part: PosePart; changed: boolean } | null {
  const pointer = () => documentPointAt(gesture.stageView, event.clientX, event.clientY);
  switch (part.kind) {
    case 'move': {
      const raw = { x: event.clientX - gesture.x, y: event.clientY - gesture.y };
      let offset: Point;
      if (gesture.groups) {
        const view = gesture.stageView;
        const d = constrainDisplacement({ x: (raw.x * view.width) / view.cssWidth / gesture.scale, y: (raw.y * view.height) / view.cssHeight / gesture.scale }, event.shiftKey);
        offset = { x: part.offsetX + d.x, y: part.offsetY + d.y };
      } else {
        offset = { x: part.offsetX + raw.x / gesture.scale, y: part.offsetY + raw.y / gesture.scale };
      }
      if (!Number.isFinite(offset.x) || !Number.isFinite(offset.y)) throw new Error('Invalid translation preview request.');
      return { values: { x: offset.x, y: offset.y }, part, changed: raw.x !== 0 || raw.y !== 0 };
    }
    case 'rotation': {
      const point = pointer();
      const dx = point.x - part.pivot.x;
      const dy = point.y - part.pivot.y;
      const angle = atan2(dy, dx);
      if (Math.sqrt(dx * dx + dy * dy) < 1e-6 || !Number.isFinite(angle)) return null;
      const track = advanceRotation(part, angle);
      const degrees = rotationDegrees(track.total, event.shiftKey, rotationSnap);
      return { values: { angle: degrees }, part: { ...part, ...track, degrees }, changed: !wholeTurns(degrees) };
    }
    case 'scale': {
      const factors = scaleFactors(part.handle, part.pivot, part.press, pointer(), event.shiftKey);
      return { values: { sx: factors.x * 100, sy: factors.y * 100 }, part: { ...part, factors }, changed: factors.x !== 1 || factors.y !== 1 };
    }
    case 'skew': {
      const angle = skewDegrees(part.edge, part.pivot, part.press, pointer(), event.shiftKey);
      return { values: { skewAxis: part.axis, skewAngle: angle }, part: { ...part, angle }, changed: angle !== 0 };
    }
  }
}

/**
 * The drafts a cancelled pose drag puts back: each one it wrote that was neither typed into nor changed since; `all`
 * tells whether every one came back.
 */
export function restoredPoseDrafts(
  gesture: Pick<SampledGesture, 'written' | 'before' | 'beforeRevisions'>,
  drafts: SampledPoseDrafts,
  revisions: Record<SampledPoseDraft, number>,
): { back: Partial<SampledPoseDrafts>; all: boolean } {
  const back: Partial<SampledPoseDrafts> = {};
  let all = true;
  for (const draft of Object.keys(gesture.written) as SampledPoseDraft[]) {
    if (revisions[draft] === gesture.beforeRevisions[draft] && drafts[draft] === gesture.written[draft]) Object.assign(back, { [draft]: gesture.before[draft] });
    else all = false;
  }
  return { back, all };
}

/** The pose handle of a kind a press hits in canvas-box pixels, as the part its drag starts with; null when it misses. */
export function hitPoseHandle(kind: Exclude<SampledPoseKind, 'move'>, unit: SampledUnitFrame, view: StageView, drafts: SampledPoseDrafts, press: Point, at: Point): PosePart | null {
  const hit = poseHandleAt(poseHandles(unit, view, kind, drafts), press);
  if (hit === null) return null;
  if (hit.kind === 'skew') return { kind: 'skew', edge: hit.handle.id, axis: skewAxisOf(hit.handle.id), pivot: unit.pivot, press: at, angle: 0 };
  if (hit.kind === 'scale') return { kind: 'scale', handle: hit.handle.id, pivot: unit.pivot, press: at, factors: { x: 1, y: 1 } };
  const angle = atan2(at.y - unit.pivot.y, at.x - unit.pivot.x);
  return { kind: 'rotation', pivot: unit.pivot, last: angle, total: 0, degrees: 0 };
}

/** The pose drag a gesture stands for, as the pose commands take it. */
export const poseGestureOf = (gesture: Pick<SampledGesture, 'part' | 'groups' | 'owner'>) => ({ kind: gesture.part.kind as SampledPoseKind, group: gesture.groups, owner: gesture.owner });

// The pointer side of the sampled stage's handle drags: one press pipeline
// that tries a table of handle kinds in order (route and pivot markers, the
// anchors and handles of a picked path or compound polygon, skew diamonds,
// scale squares, the rotation knob, then the artwork under the pointer), one
// gesture record
// that remembers everything the drag relies on and is checked again before
// every step, pointer positions turned into the panel's pose drafts, previews
// coalesced per kind into one per animation frame, and a release that either
// publishes one undo step, leaves an unapplied proposal or cancels. A cancel
// puts back every draft the drag wrote that the user has not typed into since,
// and the proposal that stood at the press. The route, pivot and point rows
// run in sampledMarkerDrags over the record and checks kept here.
import { computed, effect, signal, type ReadonlySignal } from '@preact/signals';
import { atan2 } from '../base/deterministicMath';
import { jsonText, keepsJsonText } from '../document/documentValues';
import type { Project } from '../document/records';
import { stageBounds } from '../geometry/shapeBounds';
import { endpointEditPivot } from '../motion/sharedEndpoints';
import { createFrameTask, type FrameTask } from '../base/frameTask';
import type { SampledStageSample } from '../motion/sampledCapture';
import type { SampledOwner } from '../motion/sampledUnits';
import {
  advanceRotation,
  constrainDisplacement,
  nearestHandle,
  preferEdgeHandle,
  rotationDegrees,
  rotationKnob,
  scaleFactors,
  scaleHandles,
  shearPoint,
  skewAxisOf,
  skewDegrees,
  skewHandles,
  type PlacedHandle,
  type Point,
  type ScaleHandleId,
  type SkewHandleId,
} from '../motion/sampledHandleGeometry';
import { SAMPLED_POINT_TWINS, type SampledPointTwin } from './sampledNodes';
import type { RouteEdit } from './sampledRouteCommands';
import type { SampledStageBasis } from './sampledStage';
import type { SampledPoseDragMemo, SampledPoseDraft, SampledPoseDrafts, SampledPoseKind, SampledPosePick } from './sampledPoseCommands';
import type { StageView } from './liveHandleTypes';
import { documentPointAt } from '../motion/sampledStageView';
import { createMarkerDrags } from './sampledMarkerDrags';
import {
  POINT_ROWS,
  ROUTE_ROWS,
  canvasPointOf,
  rectSignature,
  sameJson,
  topmostSampledShape,
  viewSignature,
  type GesturePart,
  type SampledDragOptions,
  type SampledGesture,
  type SampledHandleHost,
  type SampledPointer,
  type SampledSetRow,
  type SampledUnitFrame,
} from './sampledGestureRecord';

export { POINT_ROWS, ROUTE_ROWS, canvasPointOf, topmostSampledShape };
export type { PointPart, RoutePart, RouteRow, SampledCanvas, SampledDragOptions, SampledGesture, SampledHandleHost, SampledHandleStage, SampledPointer, SampledSetRow, SampledUnitFrame } from './sampledGestureRecord';

export const ROOT_DRAG_LABELS: Record<SampledPoseKind, string> = {
  move: 'Author sampled pose by dragging',
  rotation: 'Rotate sampled pose with handle',
  scale: 'Scale sampled pose with handles',
  skew: 'Skew sampled pose with handles',
};

export const GROUP_DRAG_LABELS: Record<SampledPoseKind, string> = {
  move: 'Drag group offsets',
  rotation: 'Rotate group with handle',
  scale: 'Scale group with handles',
  skew: 'Skew group with diamond handles',
};

export const AUTHOR_GROUP_LABEL = 'Author group on release';

export const DRAG_HINTS: Partial<Record<SampledPoseKind, string>> = {
  rotation: 'Rotation uses the saved pivot or authoring-box center and applies separately from the move offsets.',
  scale: 'Scaling uses the saved/default pivot and requires compatible saved affine interpolation. Move, rotation and scale apply separately.',
  skew: 'Skew uses the saved/default pivot and requires compatible saved affine interpolation. Each transform applies separately.',
};

export const GROUP_DRAG_HINT =
  'Group transforms use the common saved pivot or full authoring-box center. Each applies separately from unapplied drafts; scaling and skew require compatible saved affine/group options.';

const GESTURE_CHANGED: Record<SampledPoseKind, string> = {
  move: 'The original sampled translation changed. Pick it again.',
  rotation: 'The original sampled rotation changed. Pick it again.',
  scale: 'The original sampled scale changed. Pick it again.',
  skew: 'The original sampled skew changed. Pick it again.',
};

const HANDLE_CHANGED: Record<Exclude<SampledPoseKind, 'move'>, string> = {
  rotation: 'The original sampled rotation handle changed.',
  scale: 'The original sampled scale handle changed.',
  skew: 'The original sampled skew handle changed.',
};

const SOURCE_CHANGED: Record<SampledPoseKind, string> = {
  move: 'The sampled translation source changed.',
  rotation: 'The sampled rotation source changed.',
  scale: 'The sampled scale source changed.',
  skew: 'The sampled skew source changed.',
};

const PREVIEW_REFUSED: Record<SampledPoseKind, string> = {
  move: 'Invalid translation preview request.',
  rotation: 'Invalid sampled rotation preview.',
  scale: 'Invalid sampled scale preview.',
  skew: 'Invalid sampled skew preview.',
};

/** The drafts each kind writes. */
const WRITTEN: Record<SampledPoseKind, SampledPoseDraft[]> = {
  move: ['x', 'y'],
  rotation: ['angle'],
  scale: ['sx', 'sy'],
  skew: ['skewAxis', 'skewAngle'],
};

/** The pose handles of the picked unit in canvas-box pixels, as the stage draws and hits them. */
export interface PoseHandles {
  rotation?: { center: Point; knob: Point };
  scale?: PlacedHandle<ScaleHandleId>[];
  skew?: { handles: PlacedHandle<SkewHandleId>[]; outline: Point[] };
}

export interface SampledHandleGestures {
  readonly options: ReadonlySignal<SampledDragOptions>;
  readonly gesture: ReadonlySignal<SampledGesture | null>;
  /** The pose the stage draws while a drag previews. */
  readonly pose: ReadonlySignal<SampledStageSample | null>;
  /** Switching a pose option on switches the anchor and handle drags off. */
  setDragOption(kind: SampledPoseKind, on: boolean): void;
  setAuthorGroup(on: boolean): void;
  /** An anchor or handle drag was switched on: the pose option and the route and pivot drags go off, and the waypoint and cubic selections are cleared. */
  pointDragOn(): void;
  handles(): PoseHandles;
  down(event: SampledPointer): void;
  move(event: SampledPointer, release: boolean): void;
  /** Cancels any running drag, the selection set's included; answers whether one ran. */
  cancel(): boolean;
  /** The canvas may have moved or changed size: a drag whose view or canvas box changed is cancelled (the set's with its own sentence). */
  checkView(): void;
  pointerId(): number | null;
  /** Cancels a drag whose record no longer holds; answers the disposer of the watchers. */
  install(): () => void;
  dispose(): void;
}

/** The members of the pick in the shown scene, their joint box and pivot; null when the pick is not shown. */
export function pickedUnitFrame(sample: SampledStageSample, pick: SampledPosePick): SampledUnitFrame | null {
  const key = sample.scene.find((item) => item.layerId === pick.layerId)?.key.shapes ?? [];
  const ids = new Set(pick.shapeIds ?? [pick.shapeId]);
  const members = key.filter((shape) => ids.has(shape.id));
  if (members.length !== ids.size) return null;
  const boxes = members.map(stageBounds);
  const box = {
    left: Math.min(...boxes.map((b) => b.left)),
    top: Math.min(...boxes.map((b) => b.top)),
    right: Math.max(...boxes.map((b) => b.right)),
    bottom: Math.max(...boxes.map((b) => b.bottom)),
  };
  return { members, box, pivot: endpointEditPivot(members) };
}

/** Whole turns, allowing for the rounding the running angle collects. */
const wholeTurns = (degrees: number) => Math.abs(degrees - 360 * Math.round(degrees / 360)) < 1e-9;

const previewRefusal = (edit: RouteEdit) => (edit === 'waypoint' ? ROUTE_ROWS.waypoint.preview : edit === 'trajectory' ? ROUTE_ROWS.groupCurve.preview : ROUTE_ROWS.pivot.preview);

/** The pose handles of a unit for the current option and drafts, in canvas-box pixels. */
export function poseHandles(unit: SampledUnitFrame, view: StageView, option: SampledPoseKind | null, drafts: SampledPoseDrafts): PoseHandles {
  const toCanvas = (point: Point) => canvasPointOf(view, point);
  if (option === 'rotation') {
    const center = toCanvas(unit.pivot);
    return { rotation: { center, knob: rotationKnob(center, { width: view.cssWidth, height: view.cssHeight }, Number.isFinite(drafts.angle) ? drafts.angle : 0) } };
  }
  if (option === 'scale') {
    const factors = { x: drafts.sx / 100, y: drafts.sy / 100 };
    const usable = Number.isFinite(factors.x) && Number.isFinite(factors.y) ? factors : { x: 1, y: 1 };
    return { scale: scaleHandles(unit.box, unit.pivot, usable).map((handle) => ({ id: handle.id, point: toCanvas(handle.point) })) };
  }
  if (option === 'skew') {
    const degrees = Number.isFinite(drafts.skewAngle) && Math.abs(drafts.skewAngle) < 90 ? drafts.skewAngle : 0;
    const { box, pivot } = unit;
    const corners = [
      { x: box.left, y: box.top },
      { x: box.right, y: box.top },
      { x: box.right, y: box.bottom },
      { x: box.left, y: box.bottom },
    ];
    const shear = (point: Point) => shearPoint(point, pivot, drafts.skewAxis, degrees);
    return {
      skew: {
        handles: skewHandles(box, pivot, drafts.skewAxis, degrees).map((handle) => ({ id: handle.id, point: toCanvas(handle.point) })),
        outline: corners.map((corner) => toCanvas(shear(corner))),
      },
    };
  }
  return {};
}

/** The pose parts of a gesture: a move or one of the transform handles. */
type PosePart = Extract<GesturePart, { kind: SampledPoseKind }>;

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
  if (kind === 'skew') {
    const handle = nearestHandle(poseHandles(unit, view, 'skew', drafts).skew?.handles ?? [], press);
    return handle && { kind: 'skew', edge: handle.id, axis: skewAxisOf(handle.id), pivot: unit.pivot, press: at, angle: 0 };
  }
  if (kind === 'scale') {
    const handle = nearestHandle(poseHandles(unit, view, 'scale', drafts).scale ?? [], press, preferEdgeHandle);
    return handle && { kind: 'scale', handle: handle.id, pivot: unit.pivot, press: at, factors: { x: 1, y: 1 } };
  }
  const knob = poseHandles(unit, view, 'rotation', drafts).rotation!.knob;
  if (nearestHandle([{ id: 'knob', point: knob }], press) === null) return null;
  const angle = atan2(at.y - unit.pivot.y, at.x - unit.pivot.x);
  return { kind: 'rotation', pivot: unit.pivot, last: angle, total: 0, degrees: 0 };
}

export function createSampledHandleGestures(host: SampledHandleHost): SampledHandleGestures {
  const { stage, commands } = host;
  const options = signal<SampledDragOptions>({ drag: null, authorGroup: false });
  const optionsRevision = signal(0);
  const current = signal<SampledGesture | null>(null);
  const pose = computed(() => current.value?.pose ?? null);
  let session: { close(): void } | null = null;
  let observer: ResizeObserver | null = null;
  /** The set row that took the last press; it gets the moves and the release of that pointer. */
  let setRow: SampledSetRow | null = null;

  /** Cancels the set rows' drags; answers whether one ran. */
  function cancelSet(): boolean {
    setRow = null;
    return (host.setRows?.() ?? []).filter((row) => row.cancel()).length > 0;
  }
  /** What the running drag's pose previews keep from one to the next. */
  let poseMemo: SampledPoseDragMemo = { entry: null };
  /** The memo's split sampled once: each previewed candidate differs from it in the owner's layer only. */
  let poseBasis: SampledStageBasis | null = null;

  function poseBasisOf(owner: SampledOwner): SampledStageBasis | undefined {
    const split = poseMemo.entry?.editor.split() ?? null;
    if (split === null) return undefined;
    if (poseBasis?.project !== split || poseBasis.frame !== owner.frame || poseBasis.layerId !== owner.layerId) {
      poseBasis = { project: split, frame: owner.frame, layerId: owner.layerId, sample: host.sample(split, owner.frame, false) };
    }
    return poseBasis;
  }

  /** One frame-coalesced preview of a drag: admits only its own gestures, prepares the edit and shows its sample. */
  const previewTask = (
    admits: (gesture: SampledGesture) => boolean,
    refusal: string,
    prepare: (gesture: SampledGesture) => { candidate: Project; owner: { frame: number }; basis?: SampledStageBasis },
  ) =>
    createFrameTask<SampledGesture>({
      admit: (gesture) => {
        if (gesture === null || typeof gesture !== 'object' || !admits(gesture)) throw new Error(refusal);
      },
      run: (gesture, isCurrent) => {
        if (current.peek() !== gesture || !isCurrent()) return;
        check(gesture);
        const prepared = prepare(gesture);
        const sample = host.sample(prepared.candidate, prepared.owner.frame, gesture.groups, prepared.basis);
        check(gesture);
        if (current.peek() !== gesture || !isCurrent()) return;
        current.value = { ...gesture, pose: sample };
        host.repaint();
      },
      onError: (error, _gesture, isCurrent) => {
        if (!isCurrent()) return;
        cancel();
        host.showError(error);
      },
      requestFrame: (callback) => host.requestFrame(callback),
      cancelFrame: (handle) => host.cancelFrame(handle),
    });

  const tasks = Object.fromEntries(
    (['move', 'rotation', 'scale', 'skew'] as SampledPoseKind[]).map((kind) => [
      kind,
      previewTask((gesture) => gesture.part.kind === kind, PREVIEW_REFUSED[kind], (gesture) => {
        const prepared = commands.prepareSampledPose([kind], gestureOf(gesture), poseMemo);
        return { ...prepared, basis: gesture.groups ? undefined : poseBasisOf(prepared.owner) };
      }),
    ]),
  ) as Record<SampledPoseKind, FrameTask<SampledGesture>>;

  const routeTasks = Object.fromEntries(
    (['waypoint', 'trajectory', 'pivot'] as RouteEdit[]).map((edit) => [
      edit,
      previewTask((gesture) => gesture.part.kind === 'route' && gesture.part.edit === edit, previewRefusal(edit), () => host.routes!.prepare(edit, true)),
    ]),
  ) as Record<RouteEdit, FrameTask<SampledGesture>>;

  const pointTasks = Object.fromEntries(
    POINT_ROWS.map((twin) => [
      twin,
      previewTask((gesture) => gesture.part.kind === 'point' && gesture.part.twin === twin, SAMPLED_POINT_TWINS[twin].invalidPreview, () => host.points!.twins[twin].prepare(true)),
    ]),
  ) as Record<SampledPointTwin, FrameTask<SampledGesture>>;

  const markers = createMarkerDrags({
    host,
    current,
    commonHolds,
    start,
    cancel,
    detach,
    restore,
    settled,
    routeTask: (edit) => routeTasks[edit],
    pointTask: (twin) => pointTasks[twin],
  });

  const gestureOf = (gesture: SampledGesture) => ({ kind: gesture.part.kind as SampledPoseKind, group: gesture.groups, owner: gesture.owner });

  const unitFrame = (): SampledUnitFrame | null => {
    const shown = stage.presentation.peek();
    const pick = stage.pick.peek();
    return shown === null || pick === null ? null : pickedUnitFrame(shown, pick);
  };

  /** Everything the drag relies on must still be as at the press; a changed document text has its own sentence. */
  function check(gesture: SampledGesture): void {
    const part = gesture.part;
    if (part.kind === 'route') {
      markers.checkRoute(gesture, part);
      return;
    }
    if (part.kind === 'point') {
      markers.checkPoint(gesture, part);
      return;
    }
    const kind = part.kind;
    const state = host.store().state;
    const view = host.view();
    const canvas = host.canvas();
    const drafts = commands.drafts.peek();
    const holds =
      canvas !== null &&
      canvas.hasPointerCapture(gesture.pointer) &&
      stage.shown.peek() &&
      !stage.options.peek().multiple &&
      stage.options.peek().groups === gesture.groups &&
      stage.policy.peek() === gesture.policy &&
      optionsRevision.peek() === gesture.optionsRevision &&
      sameJson(stage.pick.peek(), gesture.pick) &&
      state.document.peek() === gesture.source &&
      state.frame.peek() === gesture.frame &&
      state.revision.peek() === gesture.revision &&
      view !== null &&
      viewSignature(view) === gesture.view &&
      rectSignature(view) === gesture.rect &&
      !host.blocked() &&
      (Object.keys(gesture.written) as SampledPoseDraft[]).every((draft) => drafts[draft] === gesture.written[draft]) &&
      WRITTEN[kind].every((draft) => commands.revisions.peek()[draft] === gesture.beforeRevisions[draft]);
    if (!holds) throw new Error(GESTURE_CHANGED[kind]);
    if (!keepsJsonText(state.document.peek(), gesture.source, gesture.signature)) throw new Error(SOURCE_CHANGED[kind]);
  }

  /** What every drag relies on: the canvas, the stage, the pick, the document and the view as at the press. */
  function commonHolds(gesture: SampledGesture): boolean {
    const state = host.store().state;
    const view = host.view();
    const canvas = host.canvas();
    return (
      canvas !== null &&
      canvas.hasPointerCapture(gesture.pointer) &&
      stage.shown.peek() &&
      !stage.options.peek().multiple &&
      stage.options.peek().groups === gesture.groups &&
      stage.policy.peek() === gesture.policy &&
      sameJson(stage.pick.peek(), gesture.pick) &&
      state.document.peek() === gesture.source &&
      state.frame.peek() === gesture.frame &&
      state.revision.peek() === gesture.revision &&
      view !== null &&
      viewSignature(view) === gesture.view &&
      rectSignature(view) === gesture.rect &&
      !host.blocked()
    );
  }

  function stopTasks(): void {
    for (const task of Object.values(tasks)) task.cancel();
    for (const task of Object.values(routeTasks)) task.cancel();
    for (const task of Object.values(pointTasks)) task.cancel();
  }

  /** Ends the record without restoring anything: tasks, observer, session and pointer capture let go. */
  function detach(): SampledGesture | null {
    const gesture = current.peek();
    stopTasks();
    current.value = null;
    poseMemo = { entry: null };
    poseBasis = null;
    observer?.disconnect();
    observer = null;
    const open = session;
    session = null;
    open?.close();
    if (gesture !== null) {
      const canvas = host.canvas();
      if (canvas?.hasPointerCapture(gesture.pointer)) canvas.releasePointerCapture(gesture.pointer);
      host.repaint();
    }
    return gesture;
  }

  /** Puts back each draft the drag wrote unless typed into since or changed, and the proposal of the press when all came back. */
  function restore(gesture: SampledGesture): void {
    if (!sameJson(stage.pick.peek(), gesture.pick)) return;
    if (gesture.part.kind === 'route') {
      markers.restoreRoute(gesture.part);
      return;
    }
    if (gesture.part.kind === 'point') {
      host.points!.twins[gesture.part.twin].cancelDrag(gesture.part.drag);
      return;
    }
    const { back, all } = restoredPoseDrafts(gesture, commands.drafts.peek(), commands.revisions.peek());
    commands.writeDrafts(back);
    if (all && gesture.proposal !== null) commands.restoreProposal(gesture.proposal);
  }

  function cancel(): void {
    const gesture = detach();
    if (gesture !== null) restore(gesture);
  }

  /** Writes the drag's values into the panel's drafts and the record. */
  function write(gesture: SampledGesture, values: Partial<SampledPoseDrafts>, part: GesturePart): SampledGesture {
    const next = { ...gesture, written: { ...gesture.written, ...values }, part };
    current.value = next;
    commands.writeDrafts(values);
    return next;
  }

  /** Moves the drag to a pointer position: the kind's values, then no change, a preview, or the release. */
  function step(gesture: SampledGesture, event: SampledPointer, release: boolean): void {
    check(gesture);
    const part = gesture.part;
    if (part.kind === 'route') {
      markers.routeStep(gesture, part, event, release);
      return;
    }
    if (part.kind === 'point') {
      markers.pointStep(gesture, part, event, release);
      return;
    }
    const moved = poseStep(gesture, part, event, host.rotationSnap());
    if (moved === null) {
      cancel();
      return;
    }
    const next = write(gesture, moved.values, moved.part);
    const changed = moved.changed;
    if (!next.previews) {
      if (release) detach();
      return;
    }
    if (settled(next, tasks[part.kind], changed, release)) return;
    finish(next);
  }

  /**
   * What every drag step does before its release work: a step that leaves the values as they were drops the preview
   * (a release then ends the gesture), a moving step asks for a preview. Answers true unless a release with a change
   * is left to publish.
   */
  function settled(next: SampledGesture, task: FrameTask<SampledGesture>, changed: boolean, release: boolean): boolean {
    if (!changed) {
      task.cancel();
      current.value = { ...next, pose: null };
      if (release) cancel();
      return true;
    }
    if (!release) {
      task.request(next);
      return true;
    }
    return false;
  }

  /** A release with a change: publish when the drag authors, else leave the proposal of the final values. */
  function finish(gesture: SampledGesture): void {
    const kind = gesture.part.kind as SampledPoseKind;
    const authors = kind !== 'move' || !gesture.groups || gesture.options.authorGroup;
    try {
      if (authors) {
        detach();
        commands.releaseSampledPose(gestureOf(gesture));
        return;
      }
      const prepared = commands.prepareSampledPose([kind], gestureOf(gesture));
      const sample = host.sample(prepared.candidate, prepared.owner.frame, gesture.groups);
      check(gesture);
      const stamp = stage.presentation.peek()?.stamp ?? '';
      detach();
      commands.restoreProposal({ ...commands.drafts.peek(), kind, pick: gesture.pick, stamp, pose: sample });
    } catch (error) {
      detach();
      restore(gesture);
      host.showError(error);
    }
  }

  /** The pose handles the press hit must be where a fresh sample of the document puts them. */
  function checkPressHandles(kind: Exclude<SampledPoseKind, 'move'>, shown: SampledUnitFrame, view: StageView): void {
    const state = host.store().state;
    const fresh = pickedUnitFrame(host.sample(state.document.peek(), state.frame.peek(), stage.options.peek().groups), stage.pick.peek()!);
    const drafts = commands.drafts.peek();
    const again = fresh === null ? undefined : poseHandles(fresh, view, kind, drafts)[kind];
    if (again === undefined || !sameJson(again, poseHandles(shown, view, kind, drafts)[kind])) throw new Error(HANDLE_CHANGED[kind]);
  }

  function start(event: SampledPointer, view: StageView, part: GesturePart, previews: boolean): void {
    const pick = stage.pick.peek()!;
    const state = host.store().state;
    const drafts = commands.drafts.peek();
    const prepared = part.kind === 'route' ? { owner: part.route.owner } : part.kind === 'point' ? { owner: part.drag.owner } : commands.prepareSampledPose([]);
    const gesture: SampledGesture = {
      pointer: event.pointerId,
      pick,
      source: state.document.peek(),
      signature: jsonText(state.document.peek()) as string,
      view: viewSignature(view),
      rect: rectSignature(view),
      stageView: view,
      x: event.clientX,
      y: event.clientY,
      scale: view.zoom,
      frame: state.frame.peek(),
      revision: state.revision.peek(),
      groups: stage.options.peek().groups,
      policy: stage.policy.peek(),
      options: options.peek(),
      optionsRevision: optionsRevision.peek(),
      before: { ...drafts },
      beforeRevisions: { ...commands.revisions.peek() },
      proposal: commands.proposal.peek(),
      written: {},
      owner: prepared.owner,
      previews,
      pose: null,
      part,
    };
    const canvas = host.canvas()!;
    poseMemo = { entry: null };
    poseBasis = null;
    session = stage.openHandleSession(() => cancel());
    canvas.focus({ preventScroll: true });
    canvas.setPointerCapture(event.pointerId);
    current.value = gesture;
    if (typeof ResizeObserver === 'function' && canvas instanceof Element) {
      let first = true;
      observer = new ResizeObserver(() => {
        if (first) {
          first = false;
          return;
        }
        revalidate();
      });
      observer.observe(canvas);
    }
    if (part.kind === 'point') host.points!.twins[part.twin].dragTo(part.drag, part.saved);
    if (part.kind === 'route') {
      host.routes!.discardProposal();
      host.routes!.dragDrafts(part.edit, part.written);
    } else commands.discardProposal();
    host.clearError();
  }

  function revalidate(): void {
    const gesture = current.peek();
    if (gesture === null) return;
    try {
      check(gesture);
    } catch {
      cancel();
    }
  }

  /** The press pipeline: a standing proposal only focuses; else the handle kinds in order, then the artwork under the pointer. */
  function down(event: SampledPointer): void {
    const canvas = host.canvas();
    const proposal = commands.proposal.peek();
    const { drag } = options.peek();
    const groups = stage.options.peek().groups;
    if (stage.options.peek().multiple) {
      // A row already dragging refuses a second pointer, which leaves it the moves of its own.
      const row = host.setRows?.().find((candidate) => candidate.down(event) === true);
      if (row !== undefined) setRow = row;
      return;
    }
    const open = markers.openRouteRow(groups);
    if (open !== null && open !== 'pivot') {
      // An open route or group pivot selection owns every press on the stage.
      event.preventDefault();
      canvas?.focus({ preventScroll: true });
      const pointerKind = open === 'groupPivot' || event.pointerType !== 'touch';
      if (event.button === 0 && event.isPrimary && pointerKind && current.peek() === null && !host.blocked() && host.routes!.options.peek()[ROUTE_ROWS[open].edit].drag) markers.tryRoute(open, event);
      return;
    }
    const pivotOn = open === 'pivot' && host.routes!.options.peek().pivot.drag;
    const points = host.points;
    const pointRows = groups || points === undefined ? [] : POINT_ROWS.filter((twin) => points.twins[twin].options.peek().drag && points.offered.peek().includes(twin));
    const standing = proposal !== null || (host.routes?.proposal.peek() ?? null) !== null || (points?.proposal.peek() ?? null) !== null;
    if (standing && !(groups && drag !== null) && !pivotOn && pointRows.length === 0) {
      canvas?.focus({ preventScroll: true });
      return;
    }
    if (event.button !== 0 || !event.isPrimary || current.peek() !== null || host.blocked()) return;
    event.preventDefault();
    canvas?.focus({ preventScroll: true });
    const view = host.view();
    const shown = stage.presentation.peek();
    if (view === null || shown === null || canvas === null) return;
    const pressCanvas = { x: event.clientX - view.left, y: event.clientY - view.top };
    const at = documentPointAt(view, event.clientX, event.clientY);
    if (pivotOn && (markers.tryRoute('pivot', event) || standing)) return;
    for (const twin of pointRows) if (markers.tryPoint(twin, event, view, shown) || standing) return;
    try {
      const unit = unitFrame();
      if (unit !== null && drag !== null && drag !== 'move') {
        const part = hitPoseHandle(drag, unit, view, commands.drafts.peek(), pressCanvas, at);
        if (part !== null) {
          checkPressHandles(drag, unit, view);
          start(event, view, part, true);
          return;
        }
      }
      const project = host.store().state.document.peek();
      if (!(at.x >= 0 && at.x < project.width && at.y >= 0 && at.y < project.height)) {
        stage.clearPick();
        return;
      }
      const hit = topmostSampledShape(shown, at);
      if (hit === null) {
        stage.clearPick();
        return;
      }
      const pick = stage.pick.peek();
      const onPick = pick !== null && hit.layerId === pick.layerId && (pick.shapeIds ?? [pick.shapeId]).includes(hit.shape.id);
      const movable = groups ? drag === 'move' : (drag === null || drag === 'move') && pointRows.length === 0;
      if (onPick && movable && !host.mergeLayer(pick.layerId)) {
        const drafts = commands.drafts.peek();
        if (!Number.isFinite(drafts.x) || !Number.isFinite(drafts.y) || !Number.isFinite(view.zoom)) return;
        start(event, view, { kind: 'move', offsetX: drafts.x, offsetY: drafts.y }, drag === 'move');
        return;
      }
      if (!onPick && shown.choices.some((choice) => choice.layerId === hit.layerId && choice.shapeId === hit.shape.id)) stage.pickSampledStageUnit(hit.layerId, hit.shape.id);
      else if (!onPick && groups) stage.pickSampledStageUnit(hit.layerId, hit.shape.id);
    } catch (error) {
      cancel();
      host.showError(error);
    }
  }

  return {
    options,
    gesture: current,
    pose,
    setDragOption(kind, on) {
      const now = options.peek();
      if ((now.drag === kind) === on) return;
      cancel();
      if (on) host.points?.stopDragging();
      options.value = { ...now, drag: on ? kind : null };
      optionsRevision.value += 1;
      commands.resetDrafts();
    },
    pointDragOn() {
      const { drag } = options.peek();
      if (drag !== null) this.setDragOption(drag, false);
      const routes = host.routes;
      if (routes === undefined) return;
      const now = routes.options.peek();
      if (now.pivot.drag) routes.setOption('pivot', 'drag', false);
      routes.clearRoutes();
    },
    setAuthorGroup(on) {
      if (options.peek().authorGroup === on) return;
      cancel();
      options.value = { ...options.peek(), authorGroup: on };
      optionsRevision.value += 1;
    },
    handles() {
      const unit = unitFrame();
      const view = host.view();
      if (unit === null || view === null) return {};
      return poseHandles(unit, view, options.peek().drag, commands.drafts.peek());
    },
    down,
    move(event, release) {
      const row = setRow;
      if (row !== null) {
        if (!release) row.move(event);
        else {
          setRow = null;
          row.up(event);
        }
        return;
      }
      const gesture = current.peek();
      if (gesture === null || event.pointerId !== gesture.pointer) return;
      try {
        step(gesture, event, release);
      } catch (error) {
        cancel();
        host.showError(error);
      }
    },
    cancel() {
      const running = current.peek() !== null;
      cancel();
      return cancelSet() || running;
    },
    checkView() {
      const row = setRow;
      if (row !== null) {
        row.checkView?.();
        cancelSet();
      }
      revalidate();
    },
    pointerId: () => current.peek()?.pointer ?? null,
    install() {
      // Any change of the editor's state re-checks a running drag.
      const stopCheck = effect(() => {
        const state = host.store().state;
        void state.document.value;
        void state.frame.value;
        void state.revision.value;
        void stage.shown.value;
        void stage.options.value;
        void stage.pick.value;
        void stage.policy.value;
        void commands.drafts.value;
        void commands.revisions.value;
        const routes = host.routes;
        if (routes !== undefined) {
          void routes.options.value;
          void routes.waypoint.value;
          void routes.cubic.value;
          void routes.pivot.value;
          void routes.control.value;
          void routes.typing.value;
          void routes.waypointDrafts.value;
          void routes.cubicDrafts.value;
          void routes.pivotDrafts.value;
        }
        for (const twin of Object.values(host.points?.twins ?? {})) {
          void twin.options.value;
          void twin.selection.value;
          void twin.drafts.value;
          void twin.inputs.value;
          void twin.coupled.value;
        }
        revalidate();
      });
      // The options hold only on the shown stage and an object-mode pick.
      const stopForce = effect(() => {
        const pick = stage.pick.value;
        const off = !stage.shown.value || (pick !== null && host.mergeLayer(pick.layerId));
        if (off && options.peek().drag !== null) {
          options.value = { ...options.peek(), drag: null };
          optionsRevision.value += 1;
        }
      });
      return () => {
        stopCheck();
        stopForce();
      };
    },
    dispose() {
      cancel();
      setRow = null;
      for (const task of Object.values(tasks)) task.dispose();
      for (const task of Object.values(routeTasks)) task.dispose();
      for (const task of Object.values(pointTasks)) task.dispose();
    },
  };
}

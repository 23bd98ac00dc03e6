// The state and handlers of one sampled symbol stage: the pick, the pose
// drafts and their unapplied proposal, the pose and offset drags on the
// canvas, and the press that picks artwork. Made once per stage panel; the
// handlers read the panel's latest render through `frame`, and a publish
// proves the inputs it was made from unchanged when its candidate is prepared.
import type { Dispatch, StateUpdater } from 'preact/hooks';
import type { Asset, Point, SymbolDefinition } from '../document/records';
import type { PoseChange, SampledGroup, SampledSymbolCapture, SampledUnit } from '../symbols/sampledSymbol';
import { SAMPLED_STAGE } from '../symbols/sampledSymbol';
import { MODE_CHANGED, type SampledSymbolStage } from '../symbols/sampledSymbolStage';
import { POSE_DRAG_GUARDS, checkPosePress, checkPosePreviewRequest, checkPoseRelease, checkPoseStep, type CanvasBox, type PoseDragState } from '../symbols/sampledSymbolPoseGuards';
import type { RotationTrack } from '../motion/sampledHandleGeometry';
import { documentPointAt, insideCanvasBox, type StageView } from '../motion/sampledStageView';
import { createFrameTask, type FrameTask } from '../base/frameTask';
import { POSE_DRAG_STATUS, offsetDragDrafts, poseDragDrafts, poseFrame, poseHandleAt, poseHandles, poseLeftUnchanged, shearedPoseBox, startRotation, type PoseDragStart, type PoseHandle } from '../symbols/sampledSymbolHandles';
import { drawPoseHandles, paintSampledStage, type SampledProposal } from '../symbols/sampledSymbolStagePainter';
import type { PoseCanvasOptions } from './SampledPoseFields';
import type { SelectionCanvasHooks } from './sampledSymbolSelectionSession';
import type { SampledTargets } from './SampledSymbolTargetEditors';
import {
  DEFAULT_POSE,
  NOTHING_PICKED,
  ORIGINAL_POSE,
  OWNERSHIP_CHANGED,
  PICK_BLOCKED,
  PICK_GONE,
  PICK_NOT_GROUP,
  POSE_CHANGED,
  POSE_PREVIEW_STATUS,
  pickSampledSymbolArtwork,
  pickedShapes,
  pickedStatus,
  poseChange,
  sampledStageView,
  type PoseDrafts,
  type PoseEdit,
} from '../symbols/sampledSymbolView';

const DRAG_AUTHORING = 'Dragging an unapplied pose. Valid release authors one local edit.';
const DRAG_EXPLICIT = 'Dragging an unapplied pose. Release sets offsets; commit is explicit.';
const ZERO_OFFSET = 'Zero offset. Release leaves artwork unchanged.';
const FINITE_DRAFTS = 'Enter finite offset drafts before dragging.';
const DRAG_CANCELED = 'Drag canceled. ';
const CLICK_SLOP = 4;
export const NO_CANVAS_OPTIONS: PoseCanvasOptions = { dragOffsets: false, authorDrag: false, authorGroupDrag: false, showRotation: false, showScale: false, showSkew: false };

/** A drag's preview of its drafts, run at most once per animation frame. */
interface PosePreviewRequest {
  edit: PoseEdit;
  drafts: PoseDrafts;
  drag: Drag;
}

export type Proposal = SampledProposal;

interface Drag {
  pointerId: number;
  box: DOMRect;
  start: Point;
  before: { drafts: PoseDrafts; proposal: Proposal | null; status: string; alert: string };
  authoring: boolean;
  pick: string;
  moved: boolean;
  kind: PoseEdit;
  /** The state the drag started under, which every step and the release must find unchanged. */
  state: PoseDragState;
  /** A rotation knob, scale handle or skew diamond drag; absent for an offset drag. */
  pose?: { start: PoseDragStart; track: { current: RotationTrack } };
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface SampledStagePanelProps {
  stage: SampledSymbolStage;
  definition: SymbolDefinition;
  assets: readonly Asset[];
  onGesture: (active: boolean) => void;
}

/** What the panel rendered last: its props, the capture's choices and the state the handlers act on. */
export interface SampledStageFrame {
  stage: SampledSymbolStage;
  props: SampledStagePanelProps;
  capture: SampledSymbolCapture | undefined;
  choices: SampledSymbolCapture['choices'];
  scene: SampledSymbolCapture['scene'];
  picked: [string, string] | undefined;
  pick: string;
  groups: boolean;
  multiple: boolean;
  /** Raised by every switch of the editing mode, so work made before a switch is refused. */
  modeCounter: number;
  drafts: PoseDrafts;
  proposal: Proposal | null;
  shownStatus: string;
  alert: string;
  options: PoseCanvasOptions;
  targets: SampledTargets;
}

/** The panel's state setters. */
export interface SampledStageSetters {
  setPick: Dispatch<StateUpdater<string>>;
  setGroups: Dispatch<StateUpdater<boolean>>;
  setDrafts: Dispatch<StateUpdater<PoseDrafts>>;
  setProposal: Dispatch<StateUpdater<Proposal | null>>;
  setStatus: Dispatch<StateUpdater<string>>;
  setAlert: Dispatch<StateUpdater<string>>;
  setOptions: Dispatch<StateUpdater<PoseCanvasOptions>>;
}

export interface SampledStageSession {
  /** The panel's latest render. */
  frame: SampledStageFrame;
  readonly set: SampledStageSetters;
  readonly canvas: { current: HTMLCanvasElement | null };
  /** The selection-set panel's hold on the canvas while it is shown. */
  readonly selectionHooks: { current: SelectionCanvasHooks | null };
  /** The drafts as last set, read by preparations that run after a drag step and before its render. */
  readonly draftsNow: { current: PoseDrafts };
  readonly drag: { current: Drag | null };
  readonly press: { current: { pointerId: number; x: number; y: number; box: DOMRect; pick: string; groups: boolean } | null };
  /** Handle drags preview at most once per animation frame, the latest drafts winning. */
  readonly previews: { current: FrameTask<PosePreviewRequest> };
  /** The panel's handlers, bound to this session once. */
  readonly on: ReturnType<typeof boundHandlers>;
}

function boundHandlers(s: SampledStageSession) {
  return {
    keyDown: (event: KeyboardEvent) => onKey(s, event),
    pointerDown: (event: PointerEvent) => onDown(s, event),
    pointerMove: (event: PointerEvent) => onMove(s, event),
    pointerUp: (event: PointerEvent) => onUp(s, event),
    pointerCancel: () => onPointerCancel(s),
    lostPointerCapture: () => onLostPointerCapture(s),
    choose: (next: string) => choose(s, next),
    can: (edit: PoseEdit) => can(s, edit),
    typed: (field: keyof PoseDrafts, value: number | string) => typed(s, field, value),
    setOption: (option: keyof PoseCanvasOptions, on: boolean) => setOption(s, option, on),
    preview: (edit: PoseEdit) => preview(s, edit),
    publish: (edit: PoseEdit | 'promote') => publish(s, edit),
  };
}

export function createSampledStageSession(set: SampledStageSetters): SampledStageSession {
  const session: SampledStageSession = {
    frame: null as unknown as SampledStageFrame,
    set,
    canvas: { current: null },
    selectionHooks: { current: null },
    draftsNow: { current: { ...DEFAULT_POSE } },
    drag: { current: null },
    press: { current: null },
    previews: {
      current: createFrameTask({
        admit: () => {},
        run: (request, isCurrent) => previewNow(session, request, isCurrent),
        onError: () => {},
        requestFrame: (callback) => requestAnimationFrame(callback),
        cancelFrame: (handle) => cancelAnimationFrame(handle),
      }),
    },
    on: null as unknown as ReturnType<typeof boundHandlers>,
  };
  Object.assign(session, { on: boundHandlers(session) });
  return session;
}

/** Whether the layer's shape belongs to a group, so a complete group can be picked through it. */
export function groupChoice(s: SampledStageSession, layerId: string, shapeId: string): boolean {
  return s.frame.scene.find((entry) => entry.layerId === layerId)?.key.shapes.find((shape) => shape.id === shapeId)?.groups?.[0] !== undefined;
}

/** The picked unit or complete group, resolved again through the capture. */
function owner(s: SampledStageSession, at: SampledStageFrame = s.frame): SampledUnit | SampledGroup {
  const { capture, picked, choices, groups } = at;
  if (!capture || !picked) throw new Error(PICK_GONE);
  if (!choices.some((choice) => choice.layerId === picked[0] && choice.shapeId === picked[1])) throw new Error(PICK_GONE);
  return groups ? capture.resolveGroup(picked[0], picked[1]) : capture.resolve(picked[0], picked[1]);
}

/** Prepares the candidate for a change, proving the inputs, the pick and the owner unchanged around it. */
function prepare(s: SampledStageSession, unit: SampledUnit | SampledGroup, change: PoseChange, edit: PoseEdit | 'promote', inputs: string, at: SampledStageFrame = s.frame): SymbolDefinition {
  const { draftsNow } = s;
  const { capture, pick, groups } = at;
  if (!capture) throw new Error(PICK_GONE);
  const same = () => {
    if (edit !== 'promote' && JSON.stringify([pick, groups, draftsNow.current]) !== inputs) throw new Error(POSE_CHANGED[edit]);
  };
  same();
  const candidate = 'memberIds' in unit ? capture.prepareGroupPromotion(unit, change) : capture.preparePromotion(unit, change);
  same();
  if (JSON.stringify(owner(s, at)) !== JSON.stringify(unit)) throw new Error(OWNERSHIP_CHANGED);
  return candidate;
}

export function choose(s: SampledStageSession, next: string) {
  const { setPick, setDrafts, setProposal, setStatus, setAlert } = s.set;
  const { targets } = s.frame;
  targets.drag.cancel();
  targets.editors.reset();
  setPick(next);
  setDrafts({ ...DEFAULT_POSE });
  setProposal(null);
  setAlert('');
  if (!next) return setStatus(NOTHING_PICKED);
  const [layerId, shapeId] = JSON.parse(next) as [string, string];
  setStatus(pickedStatus(layerId, shapeId));
}

/**
 * Stops the stage on a fatal error: the drag and press go, the pick, editors, drafts and proposal are cleared and the
 * stage disposes its capture and shows the error until it is reopened.
 */
function stop(s: SampledStageSession, message: string) {
  const { drag, press, previews } = s;
  const { setPick, setDrafts, setProposal, setStatus, setAlert } = s.set;
  const { stage, props, targets } = s.frame;
  const current = drag.current;
  drag.current = null;
  press.current = null;
  previews.current.cancel();
  if (current) props.onGesture(false);
  targets.drag.cancel();
  targets.editors.reset();
  setPick('');
  setDrafts({ ...DEFAULT_POSE });
  setProposal(null);
  setStatus('');
  setAlert('');
  stage.fail(message);
}

/** Shows a refusal in the alert line; a failure to read the capture (it disposed itself) stops the stage. */
export function refuse(s: SampledStageSession, error: unknown, fatal = false) {
  const { setAlert } = s.set;
  const { capture } = s.frame;
  const message = errorText(error);
  if (fatal || capture?.disposed) stop(s, message);
  else setAlert(message);
}

export function preview(s: SampledStageSession, edit: PoseEdit, fromDrafts?: PoseDrafts) {
  const { setProposal, setStatus, setAlert } = s.set;
  const { stage, pick, groups, drafts } = s.frame;
  const from = fromDrafts ?? drafts;
  try {
    const change = poseChange(edit, from);
    if (!change) return;
    const unit = owner(s);
    const candidate = prepare(s, unit, change, edit, JSON.stringify([pick, groups, from]));
    stage.validateCandidate(candidate);
    setProposal({ definition: candidate, layerId: unit.layerId });
    setStatus(POSE_PREVIEW_STATUS[edit]);
    setAlert('');
  } catch (error) {
    refuse(s, error);
  }
}

/** Publishes through the stage's admission; `mode` is the editing-mode counter the edit was made under. */
export function publish(s: SampledStageSession, edit: PoseEdit | 'promote', fromDrafts?: PoseDrafts, fromMode?: number) {
  const { stage, pick, groups, modeCounter, drafts } = s.frame;
  const from = fromDrafts ?? drafts;
  const mode = fromMode ?? modeCounter;
  const at = s.frame;
  try {
    const change = edit === 'promote' ? {} : poseChange(edit, from);
    if (!change) return;
    const unit = owner(s);
    const inputs = JSON.stringify([pick, groups, from]);
    const memberIds = 'memberIds' in unit ? unit.memberIds : undefined;
    stage.admitSampledPose({ ...unit, ...(memberIds ? { memberIds } : {}) }, () => prepare(s, unit, change, edit, inputs, at), { mode });
  } catch (error) {
    // Promoting the pose alone takes no input, so anything but a mode switch refusing it leaves the stage unusable.
    refuse(s, error, edit === 'promote' && errorText(error) !== MODE_CHANGED);
  }
}

function previewNow(s: SampledStageSession, request: PosePreviewRequest, isCurrent: () => boolean) {
  const { drag, draftsNow } = s;
  const { setProposal } = s.set;
  const { stage, pick, groups, drafts } = s.frame;
  const current = drag.current;
  if (!current) return;
  try {
    checkPosePreviewRequest(request.edit, { drag: request.drag, drafts: JSON.stringify(request.drafts) }, { drag: current, drafts: JSON.stringify(draftsNow.current) });
    const change = poseChange(request.edit, request.drafts);
    if (!change) return;
    const unit = owner(s);
    const candidate = prepare(s, unit, change, request.edit, JSON.stringify([pick, groups, request.drafts]));
    stage.validateCandidate(candidate);
    if (isCurrent() && drag.current === current) setProposal({ definition: candidate, layerId: unit.layerId });
  } catch (error) {
    if (isCurrent()) failDrag(s, error);
  }
}

export function typed(s: SampledStageSession, field: keyof PoseDrafts, value: number | string) {
  const { setDrafts, setProposal, setStatus } = s.set;
  setDrafts((now) => ({ ...now, [field]: value }));
  setProposal(null);
  setStatus(ORIGINAL_POSE);
}


/** The pose handles of the pick for a view, with the sheared box outline while skewing; null when none is shown. */
function shownHandles(s: SampledStageSession, view: StageView): { handles: PoseHandle[]; sheared: Point[] } | null {
  const { capture, scene, picked, groups, multiple, drafts, options } = s.frame;
  const { showRotation, showScale, showSkew } = options;
  if (!picked || multiple || !capture || capture.disposed || !(showRotation || showScale || showSkew)) return null;
  const frame = poseFrame(pickedShapes(scene, picked[0], picked[1], groups));
  if (!frame) return null;
  const handles = poseHandles(view, frame, drafts, { rotation: showRotation, scale: showScale, skew: showSkew });
  return { handles, sheared: showSkew ? shearedPoseBox(view, frame, drafts) : [] };
}

function viewOf(s: SampledStageSession, box: DOMRect) {
  return sampledStageView(s.frame.props.definition, box.width, box.height);
}

function local(event: PointerEvent, box: DOMRect): Point {
  return { x: event.clientX - box.left, y: event.clientY - box.top };
}

export function endDrag(s: SampledStageSession, restore: boolean, message?: string) {
  const { drag, previews } = s;
  const { setDrafts, setProposal, setStatus, setAlert } = s.set;
  const { props, targets } = s.frame;
  targets.drag.cancel();
  const current = drag.current;
  if (!current) return;
  drag.current = null;
  previews.current.cancel();
  props.onGesture(false);
  if (restore) {
    setDrafts(current.before.drafts);
    setProposal(current.before.proposal);
    setStatus(message === undefined ? current.before.status : DRAG_CANCELED + message);
    setAlert(message === undefined ? current.before.alert : message);
  }
}

/** Ends the drag on a failure, restoring the state from before it; a capture that disposed itself stops the stage. */
function failDrag(s: SampledStageSession, error: unknown) {
  const { capture } = s.frame;
  if (capture?.disposed) stop(s, errorText(error));
  else endDrag(s, true, errorText(error));
}

function boxOf(s: SampledStageSession, element: HTMLCanvasElement): CanvasBox {
  const { left, top, width, height } = element.getBoundingClientRect();
  return { left, top, width, height };
}

/** The state a pose drag compares at its press, steps and release; a capture that cannot be read throws. */
function poseState(s: SampledStageSession, pointerId: number): PoseDragState {
  const { canvas } = s;
  const { capture, pick, groups, multiple, modeCounter, options } = s.frame;
  const { dragOffsets, authorDrag, authorGroupDrag, showRotation, showScale, showSkew } = options;
  let ownerText = '';
  let members: readonly string[] = [];
  try {
    const { memberIds, ...unit } = owner(s) as SampledGroup;
    ownerText = JSON.stringify(unit);
    members = memberIds ?? [unit.shapeId];
  } catch (error) {
    if (capture?.disposed) throw error;
  }
  const element = canvas.current;
  return {
    capture,
    pick,
    groups,
    multiple,
    options: JSON.stringify([dragOffsets, authorDrag, authorGroupDrag, showRotation, showScale, showSkew]),
    mode: modeCounter,
    frame: capture?.frame ?? -1,
    owner: ownerText,
    members,
    box: element ? boxOf(s, element) : { left: 0, top: 0, width: 0, height: 0 },
    captured: element?.hasPointerCapture?.(pointerId) ?? false,
  };
}

/** Starts a pose drag after the press checks; answers whether it started. */
function startPoseDrag(s: SampledStageSession, event: PointerEvent, kind: PoseEdit, box: DOMRect, point: Point, authoring: boolean, pose?: Drag['pose']): boolean {
  const { canvas, drag } = s;
  const { props, capture, pick, drafts, proposal, shownStatus, alert } = s.frame;
  const element = canvas.current!;
  try {
    const at = poseState(s, event.pointerId);
    checkPosePress(kind, { captureLive: Boolean(capture && !capture.disposed), box: at.box, owner: at.owner });
    element.setPointerCapture?.(event.pointerId);
    const state = { ...at, captured: element.hasPointerCapture?.(event.pointerId) ?? false };
    drag.current = { pointerId: event.pointerId, box, start: point, before: { drafts, proposal, status: shownStatus, alert }, authoring, pick, moved: false, kind, state, ...(pose ? { pose } : {}) };
    props.onGesture(true);
    return true;
  } catch (error) {
    refuse(s, error);
    return false;
  }
}

export function onDown(s: SampledStageSession, event: PointerEvent) {
  const { canvas, press, selectionHooks } = s;
  const { setAlert } = s.set;
  const { capture, choices, scene, picked, pick, groups, multiple, drafts, options, targets } = s.frame;
  const { dragOffsets, authorDrag, authorGroupDrag } = options;
  if (multiple) return selectionHooks.current?.down(event);
  if (event.button !== 0 || event.pointerType === 'touch' || !canvas.current || multiple) return;
  // Editors that own the canvas, the pivot and the point markers take their presses before the pose handles.
  if (targets.press(event)) return;
  const box = canvas.current.getBoundingClientRect();
  const point = local(event, box);
  const shown = shownHandles(s, viewOf(s, box));
  const handle = shown ? poseHandleAt(shown.handles, point) : null;
  if (handle && picked) {
    const frame = poseFrame(pickedShapes(scene, picked[0], picked[1], groups));
    const start: PoseDragStart | null = frame && { handle, pivot: frame.pivot, press: documentPointAt(viewOf(s, box), point.x, point.y), before: drafts };
    let track: RotationTrack = { last: 0, total: 0 };
    try {
      if (start && handle.kind === 'rotate') track = startRotation(start);
    } catch (error) {
      return setAlert(errorText(error));
    }
    if (!start) return refuse(s, new Error(POSE_DRAG_GUARDS[handle.kind].press));
    startPoseDrag(s, event, handle.kind, box, point, true, { start, track: { current: track } });
    return;
  }
  if (dragOffsets && picked && capture) {
    const at = documentPointAt(viewOf(s, box), point.x, point.y);
    const under = pickSampledSymbolArtwork(scene, choices, at, 2 / viewOf(s, box).zoom);
    const own = pickedShapes(scene, picked[0], picked[1], groups).map((shape) => shape.id);
    if (under.kind === 'pick' && under.layerId === picked[0] && own.includes(under.shapeId)) {
      if (!Number.isFinite(drafts.x) || !Number.isFinite(drafts.y)) {
        setAlert(FINITE_DRAFTS);
        return;
      }
      startPoseDrag(s, event, 'move', box, point, groups ? authorGroupDrag : authorDrag);
      return;
    }
  }
  press.current = { pointerId: event.pointerId, x: point.x, y: point.y, box, pick, groups };
}

function dragOffsetsOf(s: SampledStageSession, current: Drag, event: PointerEvent): PoseDrafts {
  return offsetDragDrafts(viewOf(s, current.box), current.before.drafts, current.start, local(event, current.box), event.shiftKey);
}

export function onMove(s: SampledStageSession, event: PointerEvent) {
  const { canvas, drag, press, draftsNow, previews, selectionHooks } = s;
  const { setDrafts, setProposal, setStatus, setAlert } = s.set;
  const { multiple, drafts, targets } = s.frame;
  if (multiple) return selectionHooks.current?.move(event);
  if (targets.drag.move(event)) return;
  const current = drag.current;
  if (current?.pose && current.pointerId === event.pointerId) {
    const point = local(event, current.box);
    const edit = current.pose.start.handle.kind;
    try {
      checkPoseStep(edit, current.state, poseState(s, event.pointerId));
      const next = poseDragDrafts(viewOf(s, current.box), current.pose.start, point, event.shiftKey, current.pose.track);
      current.moved ||= point.x !== current.start.x || point.y !== current.start.y;
      if (!current.moved) return;
      draftsNow.current = next;
      setDrafts(next);
      setStatus(POSE_DRAG_STATUS[edit]);
      if (poseLeftUnchanged(edit, next)) {
        previews.current.cancel();
        setProposal(null);
      } else previews.current.request({ edit, drafts: next, drag: current });
    } catch (error) {
      failDrag(s, error);
    }
    return;
  }
  if (current && current.pointerId === event.pointerId) {
    try {
      checkPoseStep('move', current.state, poseState(s, event.pointerId));
      const next = dragOffsetsOf(s, current, event);
      current.moved = next.x !== current.before.drafts.x || next.y !== current.before.drafts.y;
      draftsNow.current = next;
      setDrafts(next);
      if (!current.moved) {
        previews.current.cancel();
        setProposal(current.before.proposal);
        setStatus(current.before.status);
        setAlert(current.before.alert);
      } else if (next.x === 0 && next.y === 0) {
        previews.current.cancel();
        setProposal(null);
        setStatus(ZERO_OFFSET);
      } else {
        setStatus(current.authoring ? DRAG_AUTHORING : DRAG_EXPLICIT);
        previews.current.request({ edit: 'move', drafts: next, drag: current });
      }
    } catch (error) {
      failDrag(s, error);
    }
    return;
  }
  const pressed = press.current;
  if (pressed && pressed.pointerId === event.pointerId && canvas.current) {
    const point = local(event, pressed.box);
    if (Math.abs(point.x - pressed.x) > CLICK_SLOP || Math.abs(point.y - pressed.y) > CLICK_SLOP) press.current = null;
  }
}

export function onUp(s: SampledStageSession, event: PointerEvent) {
  const { canvas, drag, press, draftsNow, previews, selectionHooks } = s;
  const { setDrafts, setProposal, setStatus } = s.set;
  const { props, capture, choices, scene, pick, groups, multiple, targets } = s.frame;
  if (multiple) return selectionHooks.current?.up(event);
  if (targets.drag.release(event)) return;
  const current = drag.current;
  if (current && current.pointerId === event.pointerId) {
    const edit = current.kind;
    let next: PoseDrafts;
    try {
      next = current.pose
        ? poseDragDrafts(viewOf(s, current.box), current.pose.start, local(event, current.box), event.shiftKey, current.pose.track)
        : dragOffsetsOf(s, current, event);
    } catch (error) {
      return failDrag(s, error);
    }
    const travelled = current.pose ? current.moved : current.moved || next.x !== current.before.drafts.x || next.y !== current.before.drafts.y;
    if (!travelled || (current.pose && poseLeftUnchanged(current.pose.start.handle.kind, next))) return endDrag(s, true);
    try {
      checkPoseRelease(edit, current.state, poseState(s, event.pointerId));
    } catch (error) {
      return failDrag(s, error);
    }
    drag.current = null;
    previews.current.cancel();
    props.onGesture(false);
    draftsNow.current = next;
    setDrafts(next);
    if (!current.pose && next.x === 0 && next.y === 0) {
      setProposal(null);
      return setStatus(ZERO_OFFSET);
    }
    if (current.authoring) publish(s, edit, next, current.state.mode);
    else preview(s, edit, next);
    return;
  }
  const pressed = press.current;
  press.current = null;
  if (!pressed || pressed.pointerId !== event.pointerId || !canvas.current || !capture) return;
  const box = canvas.current.getBoundingClientRect();
  const point = local(event, pressed.box);
  if (JSON.stringify(box) !== JSON.stringify(pressed.box) || pressed.pick !== pick || pressed.groups !== groups) return;
  if (Math.abs(point.x - pressed.x) > CLICK_SLOP || Math.abs(point.y - pressed.y) > CLICK_SLOP) return;
  const view = viewOf(s, box);
  if (!insideCanvasBox(view, point.x, point.y)) return choose(s, '');
  const found = pickSampledSymbolArtwork(scene, choices, documentPointAt(view, point.x, point.y), 2 / view.zoom);
  if (found.kind === 'empty') return choose(s, '');
  if (found.kind === 'blocked') {
    choose(s, '');
    return setStatus(PICK_BLOCKED);
  }
  if (groups && !groupChoice(s, found.layerId, found.shapeId)) {
    choose(s, '');
    return setStatus(PICK_NOT_GROUP);
  }
  choose(s, JSON.stringify([found.layerId, found.shapeId]));
}

export function onKey(s: SampledStageSession, event: KeyboardEvent) {
  const { drag, selectionHooks } = s;
  const { setProposal, setStatus } = s.set;
  const { multiple, proposal, targets } = s.frame;
  if (event.key !== 'Escape') return;
  if (multiple && selectionHooks.current?.escape()) {
    event.stopPropagation();
    event.preventDefault();
    return;
  }
  if (targets.drag.active) {
    event.stopPropagation();
    event.preventDefault();
    targets.drag.cancel();
  } else if (drag.current) {
    event.stopPropagation();
    event.preventDefault();
    endDrag(s, true);
  } else if (proposal) {
    event.stopPropagation();
    event.preventDefault();
    setProposal(null);
    setStatus(ORIGINAL_POSE);
  }
}

export function can(s: SampledStageSession, edit: PoseEdit): boolean {
  return Boolean(s.frame.picked) && poseChange(edit, s.frame.drafts) !== undefined;
}
export function setOption(s: SampledStageSession, option: keyof PoseCanvasOptions, on: boolean) {
  const { setOptions } = s.set;
  endDrag(s, true);
  setOptions((now) => ({ ...now, [option]: on }));
}

/** The canvas: white, the sampled keys (or the proposal's layer), the picked artwork outlined, then the handles. */
export function paint(s: SampledStageSession) {
  const { canvas, selectionHooks } = s;
  const { stage, props, capture, scene, picked, groups, multiple, proposal, targets } = s.frame;
  const element = canvas.current;
  const context = element?.getContext('2d');
  if (!element || !context) return;
  const live = capture && !capture.disposed ? { frame: capture.frame, scene } : undefined;
  if (!paintSampledStage(element, context, { definition: props.definition, library: stage.library, assets: props.assets, capture: live, proposal, picked, groups })) return;
  const logical = sampledStageView(props.definition, SAMPLED_STAGE.width, SAMPLED_STAGE.height);
  const shown = shownHandles(s, logical);
  if (shown) drawPoseHandles(context, shown.handles, shown.sheared);
  if (multiple) selectionHooks.current?.paint(context);
  targets.draw(context, logical);
}

/** Losing window focus, resizing, or any move or resize of the canvas's box cancels a drag; answers the clean-up. */
export function watchCanvas(s: SampledStageSession) {
  const { canvas, drag, previews, selectionHooks } = s;
  const cancel = () => {
    endDrag(s, true);
    selectionHooks.current?.cancel();
  };
  const boxMoved = () => {
    const current = drag.current;
    const element = canvas.current;
    if (current && element && JSON.stringify(element.getBoundingClientRect()) !== JSON.stringify(current.box)) cancel();
  };
  const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(boxMoved) : undefined;
  if (canvas.current) observer?.observe(canvas.current);
  window.addEventListener('blur', cancel);
  window.addEventListener('resize', cancel);
  window.addEventListener('scroll', boxMoved, true);
  return () => {
    window.removeEventListener('blur', cancel);
    window.removeEventListener('resize', cancel);
    window.removeEventListener('scroll', boxMoved, true);
    observer?.disconnect();
    cancel();
    previews.current.dispose();
  };
}

export function onPointerCancel(s: SampledStageSession) {
  const { press, selectionHooks } = s;
  press.current = null;
  endDrag(s, true);
  selectionHooks.current?.cancel();
}

export function onLostPointerCapture(s: SampledStageSession) {
  const { selectionHooks } = s;
  endDrag(s, true);
  selectionHooks.current?.cancel();
}

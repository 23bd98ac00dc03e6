// The sampled symbol stage inside the symbol timeline dialog: a 540 × 330
// canvas showing the symbol's artwork as sampled at the current frame, an
// artwork list, and the pose editor of the picked unit or complete group.
// Typed or dragged pose drafts stay unapplied until a Preview shows them or a
// publish button promotes the pose through the stage's admission; the draft
// of the dialog changes only there.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Asset, Point, SymbolDefinition } from '../document/records';
import type { PoseChange, SampledGroup, SampledUnit } from '../symbols/sampledSymbol';
import { SAMPLED_STAGE } from '../symbols/sampledSymbol';
import { MODE_CHANGED, type SampledSymbolStage } from '../symbols/sampledSymbolStage';
import { POSE_DRAG_GUARDS, checkPosePress, checkPosePreviewRequest, checkPoseRelease, checkPoseStep, type CanvasBox, type PoseDragState } from '../symbols/sampledSymbolPoseGuards';
import type { RotationTrack } from '../motion/sampledHandleGeometry';
import { createFrameTask, type FrameTask } from '../base/frameTask';
import { POSE_DRAG_STATUS, offsetDragDrafts, poseDragDrafts, poseFrame, poseHandleAt, poseHandles, poseLeftUnchanged, shearedPoseBox, startRotation, type PoseDragStart, type PoseHandle } from '../symbols/sampledSymbolHandles';
import { drawPoseHandles, paintSampledStage, type SampledProposal } from '../symbols/sampledSymbolStagePainter';
import { SampledPoseFields, type PoseCanvasOptions } from './SampledPoseFields';
import { SampledSymbolSelectionPanel, type SelectionCanvasHooks } from './SampledSymbolSelectionPanel';
import { Check, SampledSymbolTargetEditors, useSampledTargets } from './SampledSymbolTargetEditors';
import type { SampledSceneItem } from '../motion/sampledCapture';
import { SampledSymbolRouteEditors } from './SampledSymbolRouteEditors';
import { groupPivotHelp } from '../symbols/sampledSymbolRoutes';
import {
  DEFAULT_POSE,
  NOTHING_PICKED,
  ORIGINAL_POSE,
  OWNERSHIP_CHANGED,
  offsetDragHelp,
  PICK_BLOCKED,
  PICK_GONE,
  PICK_NOT_GROUP,
  POSE_CHANGED,
  POSE_PREVIEW_STATUS,
  elementToDocument,
  insideStage,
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
const NO_CANVAS_OPTIONS: PoseCanvasOptions = { dragOffsets: false, authorDrag: false, authorGroupDrag: false, showRotation: false, showScale: false, showSkew: false };

/** A drag's preview of its drafts, run at most once per animation frame. */
interface PosePreviewRequest {
  edit: PoseEdit;
  drafts: PoseDrafts;
  drag: Drag;
}

type Proposal = SampledProposal;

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

export function SampledSymbolStagePanel(props: { stage: SampledSymbolStage; definition: SymbolDefinition; assets: readonly Asset[]; onGesture: (active: boolean) => void }) {
  const { stage } = props;
  const canvas = useRef<HTMLCanvasElement>(null);
  const [pick, setPick] = useState('');
  const [groups, setGroups] = useState(false);
  const multiple = stage.selectionSet.value;
  /** Raised by every switch of the editing mode, so work made before a switch is refused. */
  const modeCounter = stage.modeCounter.value;
  const [drafts, setDrafts] = useState<PoseDrafts>({ ...DEFAULT_POSE });
  const [proposal, setProposal] = useState<Proposal | null>(null);
  const [status, setStatus] = useState('');
  const [alert, setAlert] = useState('');
  /** The selection-set panel's hold on the canvas while it is shown; a raise of `overlay` draws its handles again. */
  const selectionHooks = useRef<SelectionCanvasHooks | null>(null);
  const [, setOverlay] = useState(0);
  const [options, setOptions] = useState<PoseCanvasOptions>(NO_CANVAS_OPTIONS);
  const { dragOffsets, authorDrag, authorGroupDrag, showRotation, showScale, showSkew } = options;
  /** The drafts as last set, read by preparations that run after a drag step and before its render. */
  const draftsNow = useRef(drafts);
  draftsNow.current = drafts;
  /** Handle drags preview at most once per animation frame, the latest drafts winning. */
  const previewNow = useRef<(request: PosePreviewRequest, isCurrent: () => boolean) => void>(() => {});
  const previews = useRef<FrameTask<PosePreviewRequest> | null>(null);
  previews.current ??= createFrameTask({
    admit: () => {},
    run: (request, isCurrent) => previewNow.current(request, isCurrent),
    onError: () => {},
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
  });
  const drag = useRef<Drag | null>(null);
  const press = useRef<{ pointerId: number; x: number; y: number; box: DOMRect; pick: string; groups: boolean } | null>(null);
  const ready = stage.ready.value;
  const capture = ready ? stage.capture : undefined;
  const choices = capture && !capture.disposed ? capture.choices : [];
  const scene = capture && !capture.disposed ? capture.scene : [];
  const groupChoice = (layerId: string, shapeId: string) => scene.find((entry) => entry.layerId === layerId)?.key.shapes.find((shape) => shape.id === shapeId)?.groups?.[0] !== undefined;
  const listed = groups ? choices.filter((choice) => groupChoice(choice.layerId, choice.shapeId)) : choices;
  const picked = pick ? (JSON.parse(pick) as [string, string]) : undefined;
  const shownStatus = status || stage.message.value;
  const targets = useSampledTargets(canvas, {
    capture,
    pick,
    groups,
    multiple,
    mode: modeCounter,
    definition: props.definition,
    proposal,
    status: shownStatus,
    alert,
    setProposal,
    setStatus,
    refuse: (text) => (text ? refuse(new Error(text)) : setAlert('')),
    validateCandidate: (candidate) => stage.validateCandidate(candidate),
    promote: (owner, prepare, mode) => stage.admitSampledPose(owner, prepare, { mode }),
    clearCanvasOptions: () => setOptions((now) => ({ ...now, dragOffsets: false, showRotation: false, showScale: false, showSkew: false })),
    gesture: (active) => props.onGesture(active),
  });
  const groupPivotEditor = targets.editors.state.value['group-pivot'];
  /** The chosen group pivot, whose help line stands in for the offsets' one. */
  const groupPivot = groupPivotEditor.target?.pick === pick ? groupPivotEditor : null;

  /** The picked unit or complete group, resolved again through the capture. */
  const owner = (): SampledUnit | SampledGroup => {
    if (!capture || !picked) throw new Error(PICK_GONE);
    if (!choices.some((choice) => choice.layerId === picked[0] && choice.shapeId === picked[1])) throw new Error(PICK_GONE);
    return groups ? capture.resolveGroup(picked[0], picked[1]) : capture.resolve(picked[0], picked[1]);
  };

  /** Prepares the candidate for a change, proving the inputs, the pick and the owner unchanged around it. */
  const prepare = (unit: SampledUnit | SampledGroup, change: PoseChange, edit: PoseEdit | 'promote', inputs: string): SymbolDefinition => {
    if (!capture) throw new Error(PICK_GONE);
    const same = () => {
      if (edit !== 'promote' && JSON.stringify([pick, groups, draftsNow.current]) !== inputs) throw new Error(POSE_CHANGED[edit]);
    };
    same();
    const candidate = 'memberIds' in unit ? capture.prepareGroupPromotion(unit, change) : capture.preparePromotion(unit, change);
    same();
    if (JSON.stringify(owner()) !== JSON.stringify(unit)) throw new Error(OWNERSHIP_CHANGED);
    return candidate;
  };

  const choose = (next: string) => {
    targets.drag.cancel();
    targets.editors.reset();
    setPick(next);
    setDrafts({ ...DEFAULT_POSE });
    setProposal(null);
    setAlert('');
    if (!next) return setStatus(NOTHING_PICKED);
    const [layerId, shapeId] = JSON.parse(next) as [string, string];
    setStatus(pickedStatus(layerId, shapeId));
  };

  /**
   * Stops the stage on a fatal error: the drag and press go, the pick, editors, drafts and proposal are cleared and the
   * stage disposes its capture and shows the error until it is reopened.
   */
  const stop = (message: string) => {
    const current = drag.current;
    drag.current = null;
    press.current = null;
    previews.current?.cancel();
    if (current) props.onGesture(false);
    targets.drag.cancel();
    targets.editors.reset();
    setPick('');
    setDrafts({ ...DEFAULT_POSE });
    setProposal(null);
    setStatus('');
    setAlert('');
    stage.fail(message);
  };

  /** Shows a refusal in the alert line; a failure to read the capture (it disposed itself) stops the stage. */
  const refuse = (error: unknown, fatal = false) => {
    const message = errorText(error);
    if (fatal || capture?.disposed) stop(message);
    else setAlert(message);
  };

  const preview = (edit: PoseEdit, from = drafts) => {
    try {
      const change = poseChange(edit, from);
      if (!change) return;
      const unit = owner();
      const candidate = prepare(unit, change, edit, JSON.stringify([pick, groups, from]));
      stage.validateCandidate(candidate);
      setProposal({ definition: candidate, layerId: unit.layerId });
      setStatus(POSE_PREVIEW_STATUS[edit]);
      setAlert('');
    } catch (error) {
      refuse(error);
    }
  };

  /** Publishes through the stage's admission; `mode` is the editing-mode counter the edit was made under. */
  const publish = (edit: PoseEdit | 'promote', from = drafts, mode = modeCounter) => {
    try {
      const change = edit === 'promote' ? {} : poseChange(edit, from);
      if (!change) return;
      const unit = owner();
      const inputs = JSON.stringify([pick, groups, from]);
      const memberIds = 'memberIds' in unit ? unit.memberIds : undefined;
      stage.admitSampledPose({ ...unit, ...(memberIds ? { memberIds } : {}) }, () => prepare(unit, change, edit, inputs), { mode });
    } catch (error) {
      // Promoting the pose alone takes no input, so anything but a mode switch refusing it leaves the stage unusable.
      refuse(error, edit === 'promote' && errorText(error) !== MODE_CHANGED);
    }
  };

  previewNow.current = (request, isCurrent) => {
    const current = drag.current;
    if (!current) return;
    try {
      checkPosePreviewRequest(request.edit, { drag: request.drag, drafts: JSON.stringify(request.drafts) }, { drag: current, drafts: JSON.stringify(draftsNow.current) });
      const change = poseChange(request.edit, request.drafts);
      if (!change) return;
      const unit = owner();
      const candidate = prepare(unit, change, request.edit, JSON.stringify([pick, groups, request.drafts]));
      stage.validateCandidate(candidate);
      if (isCurrent() && drag.current === current) setProposal({ definition: candidate, layerId: unit.layerId });
    } catch (error) {
      if (isCurrent()) failDrag(error);
    }
  };

  const typed = (field: keyof PoseDrafts, value: number | string) => {
    setDrafts((now) => ({ ...now, [field]: value }));
    setProposal(null);
    setStatus(ORIGINAL_POSE);
  };

  // The canvas: white, the sampled keys (or the proposal's layer), the picked artwork outlined, then the handles.
  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    const live = capture && !capture.disposed ? { frame: capture.frame, scene } : undefined;
    if (!paintSampledStage(element, context, { definition: props.definition, library: stage.library, assets: props.assets, capture: live, proposal, picked, groups })) return;
    const logical = sampledStageView(props.definition, SAMPLED_STAGE.width, SAMPLED_STAGE.height);
    const shown = shownHandles(logical);
    if (shown) drawPoseHandles(context, shown.handles, shown.sheared);
    if (multiple) selectionHooks.current?.paint(context);
    targets.draw(context, logical);
  });

  /** The pose handles of the pick for a view, with the sheared box outline while skewing; null when none is shown. */
  const shownHandles = (view: ReturnType<typeof viewOf>): { handles: PoseHandle[]; sheared: Point[] } | null => {
    if (!picked || multiple || !capture || capture.disposed || !(showRotation || showScale || showSkew)) return null;
    const frame = poseFrame(pickedShapes(scene, picked[0], picked[1], groups));
    if (!frame) return null;
    const handles = poseHandles(view, frame, drafts, { rotation: showRotation, scale: showScale, skew: showSkew });
    return { handles, sheared: showSkew ? shearedPoseBox(view, frame, drafts) : [] };
  };

  // Losing window focus, resizing, or any move or resize of the canvas's box cancels a drag.
  useEffect(() => {
    const cancel = () => {
      endDrag(true);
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
      previews.current?.dispose();
    };
  }, []);

  const viewOf = (box: DOMRect) => sampledStageView(props.definition, box.width, box.height);
  const local = (event: PointerEvent, box: DOMRect) => ({ x: event.clientX - box.left, y: event.clientY - box.top });

  const endDrag = (restore: boolean, message?: string) => {
    targets.drag.cancel();
    const current = drag.current;
    if (!current) return;
    drag.current = null;
    previews.current?.cancel();
    props.onGesture(false);
    if (restore) {
      setDrafts(current.before.drafts);
      setProposal(current.before.proposal);
      setStatus(message === undefined ? current.before.status : DRAG_CANCELED + message);
      setAlert(message === undefined ? current.before.alert : message);
    }
  };

  /** Ends the drag on a failure, restoring the state from before it; a capture that disposed itself stops the stage. */
  const failDrag = (error: unknown) => {
    if (capture?.disposed) stop(errorText(error));
    else endDrag(true, errorText(error));
  };

  const boxOf = (element: HTMLCanvasElement): CanvasBox => {
    const { left, top, width, height } = element.getBoundingClientRect();
    return { left, top, width, height };
  };

  /** The state a pose drag compares at its press, steps and release; a capture that cannot be read throws. */
  const poseState = (pointerId: number): PoseDragState => {
    let ownerText = '';
    let members: readonly string[] = [];
    try {
      const { memberIds, ...unit } = owner() as SampledGroup;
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
      box: element ? boxOf(element) : { left: 0, top: 0, width: 0, height: 0 },
      captured: element?.hasPointerCapture?.(pointerId) ?? false,
    };
  };

  /** Starts a pose drag after the press checks; answers whether it started. */
  const startPoseDrag = (event: PointerEvent, kind: PoseEdit, box: DOMRect, point: Point, authoring: boolean, pose?: Drag['pose']): boolean => {
    const element = canvas.current!;
    try {
      const at = poseState(event.pointerId);
      checkPosePress(kind, { captureLive: Boolean(capture && !capture.disposed), box: at.box, owner: at.owner });
      element.setPointerCapture?.(event.pointerId);
      const state = { ...at, captured: element.hasPointerCapture?.(event.pointerId) ?? false };
      drag.current = { pointerId: event.pointerId, box, start: point, before: { drafts, proposal, status: shownStatus, alert }, authoring, pick, moved: false, kind, state, ...(pose ? { pose } : {}) };
      props.onGesture(true);
      return true;
    } catch (error) {
      refuse(error);
      return false;
    }
  };

  const onDown = (event: PointerEvent) => {
    if (multiple) return selectionHooks.current?.down(event);
    if (event.button !== 0 || event.pointerType === 'touch' || !canvas.current || multiple) return;
    // Editors that own the canvas, the pivot and the point markers take their presses before the pose handles.
    if (targets.press(event)) return;
    const box = canvas.current.getBoundingClientRect();
    const point = local(event, box);
    const shown = shownHandles(viewOf(box));
    const handle = shown ? poseHandleAt(shown.handles, point) : null;
    if (handle && picked) {
      const frame = poseFrame(pickedShapes(scene, picked[0], picked[1], groups));
      const start: PoseDragStart | null = frame && { handle, pivot: frame.pivot, press: elementToDocument(viewOf(box), point), before: drafts };
      let track: RotationTrack = { last: 0, total: 0 };
      try {
        if (start && handle.kind === 'rotate') track = startRotation(start);
      } catch (error) {
        return setAlert(errorText(error));
      }
      if (!start) return refuse(new Error(POSE_DRAG_GUARDS[handle.kind].press));
      startPoseDrag(event, handle.kind, box, point, true, { start, track: { current: track } });
      return;
    }
    if (dragOffsets && picked && capture) {
      const at = elementToDocument(viewOf(box), point);
      const under = pickSampledSymbolArtwork(scene, choices, at, 2 / viewOf(box).scale);
      const own = pickedShapes(scene, picked[0], picked[1], groups).map((shape) => shape.id);
      if (under.kind === 'pick' && under.layerId === picked[0] && own.includes(under.shapeId)) {
        if (!Number.isFinite(drafts.x) || !Number.isFinite(drafts.y)) {
          setAlert(FINITE_DRAFTS);
          return;
        }
        startPoseDrag(event, 'move', box, point, groups ? authorGroupDrag : authorDrag);
        return;
      }
    }
    press.current = { pointerId: event.pointerId, x: point.x, y: point.y, box, pick, groups };
  };

  const dragOffsetsOf = (current: Drag, event: PointerEvent): PoseDrafts =>
    offsetDragDrafts(viewOf(current.box), current.before.drafts, current.start, local(event, current.box), event.shiftKey);

  const onMove = (event: PointerEvent) => {
    if (multiple) return selectionHooks.current?.move(event);
    if (targets.drag.move(event)) return;
    const current = drag.current;
    if (current?.pose && current.pointerId === event.pointerId) {
      const point = local(event, current.box);
      const edit = current.pose.start.handle.kind;
      try {
        checkPoseStep(edit, current.state, poseState(event.pointerId));
        const next = poseDragDrafts(viewOf(current.box), current.pose.start, point, event.shiftKey, current.pose.track);
        current.moved ||= point.x !== current.start.x || point.y !== current.start.y;
        if (!current.moved) return;
        draftsNow.current = next;
        setDrafts(next);
        setStatus(POSE_DRAG_STATUS[edit]);
        if (poseLeftUnchanged(edit, next)) {
          previews.current?.cancel();
          setProposal(null);
        } else previews.current?.request({ edit, drafts: next, drag: current });
      } catch (error) {
        failDrag(error);
      }
      return;
    }
    if (current && current.pointerId === event.pointerId) {
      try {
        checkPoseStep('move', current.state, poseState(event.pointerId));
        const next = dragOffsetsOf(current, event);
        current.moved = next.x !== current.before.drafts.x || next.y !== current.before.drafts.y;
        draftsNow.current = next;
        setDrafts(next);
        if (!current.moved) {
          previews.current?.cancel();
          setProposal(current.before.proposal);
          setStatus(current.before.status);
          setAlert(current.before.alert);
        } else if (next.x === 0 && next.y === 0) {
          previews.current?.cancel();
          setProposal(null);
          setStatus(ZERO_OFFSET);
        } else {
          setStatus(current.authoring ? DRAG_AUTHORING : DRAG_EXPLICIT);
          previews.current?.request({ edit: 'move', drafts: next, drag: current });
        }
      } catch (error) {
        failDrag(error);
      }
      return;
    }
    const pressed = press.current;
    if (pressed && pressed.pointerId === event.pointerId && canvas.current) {
      const point = local(event, pressed.box);
      if (Math.abs(point.x - pressed.x) > CLICK_SLOP || Math.abs(point.y - pressed.y) > CLICK_SLOP) press.current = null;
    }
  };

  const onUp = (event: PointerEvent) => {
    if (multiple) return selectionHooks.current?.up(event);
    if (targets.drag.release(event)) return;
    const current = drag.current;
    if (current && current.pointerId === event.pointerId) {
      const edit = current.kind;
      let next: PoseDrafts;
      try {
        next = current.pose
          ? poseDragDrafts(viewOf(current.box), current.pose.start, local(event, current.box), event.shiftKey, current.pose.track)
          : dragOffsetsOf(current, event);
      } catch (error) {
        return failDrag(error);
      }
      const travelled = current.pose ? current.moved : current.moved || next.x !== current.before.drafts.x || next.y !== current.before.drafts.y;
      if (!travelled || (current.pose && poseLeftUnchanged(current.pose.start.handle.kind, next))) return endDrag(true);
      try {
        checkPoseRelease(edit, current.state, poseState(event.pointerId));
      } catch (error) {
        return failDrag(error);
      }
      drag.current = null;
      previews.current?.cancel();
      props.onGesture(false);
      draftsNow.current = next;
      setDrafts(next);
      if (!current.pose && next.x === 0 && next.y === 0) {
        setProposal(null);
        return setStatus(ZERO_OFFSET);
      }
      if (current.authoring) publish(edit, next, current.state.mode);
      else preview(edit, next);
      return;
    }
    const pressed = press.current;
    press.current = null;
    if (!pressed || pressed.pointerId !== event.pointerId || !canvas.current || !capture) return;
    const box = canvas.current.getBoundingClientRect();
    const point = local(event, pressed.box);
    if (JSON.stringify(box) !== JSON.stringify(pressed.box) || pressed.pick !== pick || pressed.groups !== groups) return;
    if (Math.abs(point.x - pressed.x) > CLICK_SLOP || Math.abs(point.y - pressed.y) > CLICK_SLOP) return;
    const view = viewOf(box);
    if (!insideStage(view, point)) return choose('');
    const found = pickSampledSymbolArtwork(scene, choices, elementToDocument(view, point), 2 / view.scale);
    if (found.kind === 'empty') return choose('');
    if (found.kind === 'blocked') {
      choose('');
      return setStatus(PICK_BLOCKED);
    }
    if (groups && !groupChoice(found.layerId, found.shapeId)) {
      choose('');
      return setStatus(PICK_NOT_GROUP);
    }
    choose(JSON.stringify([found.layerId, found.shapeId]));
  };

  const onKey = (event: KeyboardEvent) => {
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
      endDrag(true);
    } else if (proposal) {
      event.stopPropagation();
      event.preventDefault();
      setProposal(null);
      setStatus(ORIGINAL_POSE);
    }
  };

  const can = (edit: PoseEdit) => Boolean(picked) && poseChange(edit, drafts) !== undefined;
  const setOption = (option: keyof PoseCanvasOptions, on: boolean) => {
    endDrag(true);
    setOptions((now) => ({ ...now, [option]: on }));
  };
  return (
    <fieldset class="symbol-timeline-section" onKeyDown={(event) => onKey(event as unknown as KeyboardEvent)}>
      <legend>Sampled symbol stage</legend>
      <canvas
        ref={canvas}
        class="symbol-timeline-preview"
        width={SAMPLED_STAGE.width}
        height={SAMPLED_STAGE.height}
        aria-label="Sampled symbol stage"
        tabIndex={0}
        onPointerDown={(event) => onDown(event as unknown as PointerEvent)}
        onPointerMove={(event) => onMove(event as unknown as PointerEvent)}
        onPointerUp={(event) => onUp(event as unknown as PointerEvent)}
        onPointerCancel={() => {
          press.current = null;
          endDrag(true);
          selectionHooks.current?.cancel();
        }}
        onLostPointerCapture={() => {
          endDrag(true);
          selectionHooks.current?.cancel();
        }}
      />
      <p role="status">{shownStatus}</p>
      {alert && !stage.fatal.value && <p role="alert">{alert}</p>}
      {stage.fatal.value && (
        <p role="alert">
          {stage.fatal.value}
        </p>
      )}
      <div class="symbol-tools-row">
        <Check
          label="Select complete sampled symbol groups"
          checked={groups}
          onChange={(on) => {
            endDrag(true);
            setGroups(on);
            stage.switchMode(multiple);
            choose('');
          }}
        />
        <Check
          label="Select multiple sampled symbol units"
          checked={multiple}
          onChange={(on) => {
            endDrag(true);
            stage.switchMode(on);
            choose('');
          }}
        />
        <label class="field">
          <span>Sampled symbol artwork</span>
          <select aria-label="Sampled symbol artwork" value={pick} disabled={!ready} onChange={(event) => choose((event.currentTarget as HTMLSelectElement).value)}>
            <option value="">—</option>
            {listed.map((choice) => (
              <option key={`${choice.layerId}/${choice.shapeId}`} value={JSON.stringify([choice.layerId, choice.shapeId])}>
                {`${choice.layerId} / ${choice.shapeId}`}
              </option>
            ))}
          </select>
        </label>
      </div>
      {multiple && (
        <SampledSymbolSelectionPanel
          stage={stage}
          definition={props.definition}
          mode={modeCounter}
          canvas={canvas}
          hooks={selectionHooks}
          onProposal={(definition, sampled) => setProposal(definition ? { definition, ...(sampled ? { scene: sampled } : {}) } : null)}
          onRedraw={() => setOverlay((n) => n + 1)}
          onGesture={props.onGesture}
          onStatus={(text, refusal) => {
            if (text) setStatus(text);
            setAlert(refusal);
          }}
        />
      )}
      {!multiple && (
        <>
      <SampledPoseFields
        drafts={drafts}
        options={options}
        help={groupPivot && groups ? groupPivotHelp(groupPivot.options.drag, groupPivot.options.author) : offsetDragHelp(groups ? authorGroupDrag : authorDrag)}
        can={can}
        typed={typed}
        setOption={setOption}
        preview={preview}
        publish={publish}
      />
      <SampledSymbolTargetEditors targets={targets} capture={capture} pick={pick} groups={groups} />
      <SampledSymbolRouteEditors targets={targets} capture={capture} pick={pick} groups={groups} />
      <div class="symbol-tools-row">
        <button type="button" disabled={!picked} onClick={() => publish('promote')}>
          Promote sampled symbol pose
        </button>
        <button
          type="button"
          disabled={!proposal}
          onClick={() => {
            setProposal(null);
            setStatus(ORIGINAL_POSE);
          }}
        >
          Discard sampled symbol pose preview
        </button>
      </div>
        </>
      )}
    </fieldset>
  );
}

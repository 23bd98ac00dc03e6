// What a pose drag of the sampled symbol stage (the offset drag, the rotation
// knob, a scale handle or a skew diamond) must find unchanged. A drag records
// the state it starts under; every step compares the state now with it and
// names what moved in the drag kind's own words: the canvas box (the view),
// the group's members (the membership) or anything else (the pose itself). A
// release that finds any difference authors nothing.
import type { PoseEdit } from './sampledSymbolView';

export interface PoseDragGuard {
  /** The pick, options, counters, frame, owner or pointer capture changed during the drag. */
  changed: string;
  /** The canvas box changed during the drag. */
  view: string;
  /** The complete group's members changed during the drag. */
  membership: string;
  /** A preview was asked for something other than the current drag and drafts. */
  preview: string;
  /** The press found no pick that still resolves. */
  press: string;
  /** The press found the stage's capture gone. */
  capture: string;
  /** The press found a canvas box that maps no point. */
  captureView: string;
}

export const POSE_DRAG_GUARDS: Record<PoseEdit, PoseDragGuard> = {
  move: {
    changed: 'The original symbol translation changed.',
    view: 'The symbol translation view changed.',
    membership: 'The original symbol translation membership changed.',
    preview: 'Invalid symbol translation preview request.',
    press: 'Choose the original sampled translation again.',
    capture: 'The original sampled symbol translation capture changed.',
    captureView: 'The sampled symbol translation view changed.',
  },
  rotate: {
    changed: 'The original symbol rotation changed.',
    view: 'The symbol rotation view changed.',
    membership: 'The original symbol rotation membership changed.',
    preview: 'Invalid symbol rotation preview.',
    press: 'Pick the original sampled rotation again.',
    capture: 'The original sampled symbol rotation capture changed.',
    captureView: 'The sampled symbol rotation view changed.',
  },
  scale: {
    changed: 'The original symbol scale changed.',
    view: 'The symbol scale view changed.',
    membership: 'The original symbol scale membership changed.',
    preview: 'Invalid symbol scale preview.',
    press: 'Choose the original sampled scale again.',
    capture: 'The original sampled symbol scale capture changed.',
    captureView: 'The sampled symbol scale view changed.',
  },
  skew: {
    changed: 'The original symbol skew changed.',
    view: 'The symbol skew view changed.',
    membership: 'The original symbol skew membership changed.',
    preview: 'Invalid symbol skew preview.',
    press: 'Choose the original sampled skew again.',
    capture: 'The original sampled symbol skew capture changed.',
    captureView: 'The sampled symbol skew view changed.',
  },
};

export const POSE_RELEASE_CHANGED = 'Sampled symbol release changed. Drag the pose again.';

/** The canvas's bounding box in client pixels. */
export interface CanvasBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The state a pose drag starts under. */
export interface PoseDragState {
  /** The stage's capture, compared by identity. */
  capture: object | undefined;
  pick: string;
  groups: boolean;
  multiple: boolean;
  /** The drag, handle and author options, as text. */
  options: string;
  /** The editing-mode counter. */
  mode: number;
  frame: number;
  /** The resolved unit or group without its members, as text; empty when it no longer resolves. */
  owner: string;
  /** The group's member ids in paint order (the unit alone outside group mode). */
  members: readonly string[];
  box: CanvasBox;
  /** Whether the canvas holds the drag's pointer. */
  captured: boolean;
}

const boxText = (box: CanvasBox) => JSON.stringify([box.left, box.top, box.width, box.height]);

/** A canvas box maps points when its size is finite and positive. */
export const usableBox = (box: CanvasBox) => Number.isFinite(box.left) && Number.isFinite(box.top) && box.width > 0 && box.height > 0 && Number.isFinite(box.width) && Number.isFinite(box.height);

/** Refuses a press: the capture must be live, the canvas box usable and the pick resolved. */
export function checkPosePress(kind: PoseEdit, state: { captureLive: boolean; box: CanvasBox; owner: string }): void {
  const say = POSE_DRAG_GUARDS[kind];
  if (!state.captureLive) throw new Error(say.capture);
  if (!usableBox(state.box)) throw new Error(say.captureView);
  if (state.owner === '') throw new Error(say.press);
}

/** The sentence for what changed since the drag started, or undefined when nothing did. */
export function poseDragChange(kind: PoseEdit, recorded: PoseDragState, now: PoseDragState): string | undefined {
  const say = POSE_DRAG_GUARDS[kind];
  if (boxText(now.box) !== boxText(recorded.box)) return say.view;
  const rest = (state: PoseDragState) => JSON.stringify([state.pick, state.groups, state.multiple, state.options, state.mode, state.frame, state.owner, state.captured]);
  if (now.capture !== recorded.capture || rest(now) !== rest(recorded)) return say.changed;
  if (JSON.stringify(now.members) !== JSON.stringify(recorded.members)) return say.membership;
  return undefined;
}

/** Throws the step's sentence when anything changed since the drag started. */
export function checkPoseStep(kind: PoseEdit, recorded: PoseDragState, now: PoseDragState): void {
  const change = poseDragChange(kind, recorded, now);
  if (change !== undefined) throw new Error(change);
}

/** Throws the release sentence when anything changed since the drag started. */
export function checkPoseRelease(kind: PoseEdit, recorded: PoseDragState, now: PoseDragState): void {
  if (poseDragChange(kind, recorded, now) !== undefined) throw new Error(POSE_RELEASE_CHANGED);
}

/** Refuses a preview that is not for the current drag and its current drafts. */
export function checkPosePreviewRequest(kind: PoseEdit, request: { drag: object; drafts: string }, current: { drag: object | null; drafts: string }): void {
  if (request.drag !== current.drag || request.drafts !== current.drafts) throw new Error(POSE_DRAG_GUARDS[kind].preview);
}

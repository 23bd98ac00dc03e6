// The running drag of the sampled stage's handle gestures: one record in a
// signal and the steps every kind shares. A press starts the record (handle
// session, pointer capture, resize watch); before every step the record is
// checked against the editor; a step writes the panel's drafts and either
// drops the preview, asks for one, or releases into one undo step or an
// unapplied proposal. A cancel puts back every draft the drag wrote that the
// user has not typed into since, and the proposal that stood at the press.
// The route and point rows run in sampledMarkerDrags over this record.
import { signal, type Signal } from '@preact/signals';
import type { FrameTask } from '../base/frameTask';
import { jsonText, keepsJsonText } from '../document/documentValues';
import type { StageView } from './liveHandleTypes';
import { createGesturePreviews, type GesturePreviews } from './sampledGesturePreviews';
import { createMarkerDrags, type MarkerDragContext, type MarkerDrags } from './sampledMarkerDrags';
import type { SampledPoseDraft, SampledPoseKind } from './sampledPoseCommands';
import { GESTURE_CHANGED, SOURCE_CHANGED, WRITTEN, poseGestureOf, poseStep, restoredPoseDrafts } from './sampledPoseDrag';
import {
  rectSignature,
  sameJson,
  viewSignature,
  type GesturePart,
  type SampledDragOptions,
  type SampledGesture,
  type SampledHandleHost,
  type SampledPointer,
  type SampledSetRow,
} from './sampledGestureRecord';

/** The running drag, the options it started under and the steps every kind shares. */
export interface GestureRun extends MarkerDragContext {
  readonly options: Signal<SampledDragOptions>;
  readonly optionsRevision: Signal<number>;
  readonly markers: MarkerDrags;
  readonly previews: GesturePreviews;
  /** The set row that took the last press; it gets the moves and the release of that pointer. */
  setRow: SampledSetRow | null;
  /** The stage's handle session and the canvas resize watch of the running drag. */
  session: { close(): void } | null;
  observer: ResizeObserver | null;
  /** Everything the drag relies on must still be as at the press; a changed document text has its own sentence. */
  check(gesture: SampledGesture): void;
  /** Cancels a running drag whose record no longer holds. */
  revalidate(): void;
  /** Moves the drag to a pointer position: the kind's values, then no change, a preview, or the release. */
  step(gesture: SampledGesture, event: SampledPointer, release: boolean): void;
}

export function createGestureRun(host: SampledHandleHost): GestureRun {
  const run: GestureRun = {
    host,
    current: signal<SampledGesture | null>(null),
    options: signal<SampledDragOptions>({ drag: null, authorGroup: false }),
    optionsRevision: signal(0),
    markers: undefined as unknown as MarkerDrags,
    previews: undefined as unknown as GesturePreviews,
    setRow: null,
    session: null,
    observer: null,
    commonHolds: (gesture) => commonHolds(host, gesture),
    check: (gesture) => checkGesture(run, gesture),
    start: (event, view, part, previews) => startGesture(run, event, view, part, previews),
    cancel: () => cancelGesture(run),
    detach: () => detachGesture(run),
    restore: (gesture) => restoreGesture(run, gesture),
    revalidate: () => revalidate(run),
    settled: (next, task, changed, release) => settled(run, next, task, changed, release),
    step: (gesture, event, release) => stepGesture(run, gesture, event, release),
    routeTask: (edit) => run.previews.route[edit],
    pointTask: (twin) => run.previews.point[twin],
  };
  // The previews and the marker rows take the run itself, so they join it once it stands.
  Object.assign(run, { previews: createGesturePreviews(run), markers: createMarkerDrags(run) });
  return run;
}

/** What every drag relies on: the canvas, the stage, the pick, the document and the view as at the press. */
function commonHolds(host: SampledHandleHost, gesture: SampledGesture): boolean {
  const { stage } = host;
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

/** A pose drag also relies on its options, the drafts it wrote, and no typing into the drafts of its kind. */
function checkGesture(run: GestureRun, gesture: SampledGesture): void {
  const part = gesture.part;
  if (part.kind === 'route') {
    run.markers.checkRoute(gesture, part);
    return;
  }
  if (part.kind === 'point') {
    run.markers.checkPoint(gesture, part);
    return;
  }
  const kind = part.kind;
  const { commands } = run.host;
  const drafts = commands.drafts.peek();
  const holds =
    commonHolds(run.host, gesture) &&
    run.optionsRevision.peek() === gesture.optionsRevision &&
    (Object.keys(gesture.written) as SampledPoseDraft[]).every((draft) => drafts[draft] === gesture.written[draft]) &&
    WRITTEN[kind].every((draft) => commands.revisions.peek()[draft] === gesture.beforeRevisions[draft]);
  if (!holds) throw new Error(GESTURE_CHANGED[kind]);
  if (!keepsJsonText(run.host.store().state.document.peek(), gesture.source, gesture.signature)) throw new Error(SOURCE_CHANGED[kind]);
}

function startGesture(run: GestureRun, event: SampledPointer, view: StageView, part: GesturePart, previews: boolean): void {
  const { host } = run;
  const { stage, commands } = host;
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
    options: run.options.peek(),
    optionsRevision: run.optionsRevision.peek(),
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
  run.previews.forget();
  run.session = stage.openHandleSession(() => run.cancel());
  canvas.focus({ preventScroll: true });
  canvas.setPointerCapture(event.pointerId);
  run.current.value = gesture;
  if (typeof ResizeObserver === 'function' && canvas instanceof Element) {
    let first = true;
    run.observer = new ResizeObserver(() => {
      if (first) {
        first = false;
        return;
      }
      run.revalidate();
    });
    run.observer.observe(canvas);
  }
  if (part.kind === 'point') host.points!.twins[part.twin].dragTo(part.drag, part.saved);
  if (part.kind === 'route') {
    host.routes!.discardProposal();
    host.routes!.dragDrafts(part.edit, part.written);
  } else commands.discardProposal();
  host.clearError();
}

function revalidate(run: GestureRun): void {
  const gesture = run.current.peek();
  if (gesture === null) return;
  try {
    run.check(gesture);
  } catch {
    run.cancel();
  }
}

/** Ends the record without restoring anything: tasks, observer, session and pointer capture let go. */
function detachGesture(run: GestureRun): SampledGesture | null {
  const gesture = run.current.peek();
  run.previews.stop();
  run.current.value = null;
  run.previews.forget();
  run.observer?.disconnect();
  run.observer = null;
  const open = run.session;
  run.session = null;
  open?.close();
  if (gesture !== null) {
    const canvas = run.host.canvas();
    if (canvas?.hasPointerCapture(gesture.pointer)) canvas.releasePointerCapture(gesture.pointer);
    run.host.repaint();
  }
  return gesture;
}

/** Puts back each draft the drag wrote unless typed into since or changed, and the proposal of the press when all came back. */
function restoreGesture(run: GestureRun, gesture: SampledGesture): void {
  const { host } = run;
  const { commands } = host;
  if (!sameJson(host.stage.pick.peek(), gesture.pick)) return;
  if (gesture.part.kind === 'route') {
    run.markers.restoreRoute(gesture.part);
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

function cancelGesture(run: GestureRun): void {
  const gesture = run.detach();
  if (gesture !== null) run.restore(gesture);
}

function stepGesture(run: GestureRun, gesture: SampledGesture, event: SampledPointer, release: boolean): void {
  run.check(gesture);
  const part = gesture.part;
  if (part.kind === 'route') {
    run.markers.routeStep(gesture, part, event, release);
    return;
  }
  if (part.kind === 'point') {
    run.markers.pointStep(gesture, part, event, release);
    return;
  }
  const moved = poseStep(gesture, part, event, run.host.rotationSnap());
  if (moved === null) {
    run.cancel();
    return;
  }
  // The drag's values go into the panel's drafts and the record.
  const next = { ...gesture, written: { ...gesture.written, ...moved.values }, part: moved.part };
  run.current.value = next;
  run.host.commands.writeDrafts(moved.values);
  if (!next.previews) {
    if (release) run.detach();
    return;
  }
  if (settled(run, next, run.previews.pose[part.kind], moved.changed, release)) return;
  finishPoseDrag(run, next);
}

/**
 * What every drag step does before its release work: a step that leaves the values as they were drops the preview
 * (a release then ends the gesture), a moving step asks for a preview. Answers true unless a release with a change
 * is left to publish.
 */
function settled(run: GestureRun, next: SampledGesture, task: FrameTask<SampledGesture>, changed: boolean, release: boolean): boolean {
  if (!changed) {
    task.cancel();
    run.current.value = { ...next, pose: null };
    if (release) run.cancel();
    return true;
  }
  if (!release) {
    task.request(next);
    return true;
  }
  return false;
}

/** A release with a change: publish when the drag authors, else leave the proposal of the final values. */
function finishPoseDrag(run: GestureRun, gesture: SampledGesture): void {
  const { host } = run;
  const { commands } = host;
  const kind = gesture.part.kind as SampledPoseKind;
  const authors = kind !== 'move' || !gesture.groups || gesture.options.authorGroup;
  try {
    if (authors) {
      run.detach();
      commands.releaseSampledPose(poseGestureOf(gesture));
      return;
    }
    const prepared = commands.prepareSampledPose([kind], poseGestureOf(gesture));
    const sample = host.sample(prepared.candidate, prepared.owner.frame, gesture.groups);
    run.check(gesture);
    const stamp = host.stage.presentation.peek()?.stamp ?? '';
    run.detach();
    commands.restoreProposal({ ...commands.drafts.peek(), kind, pick: gesture.pick, stamp, pose: sample });
  } catch (error) {
    run.detach();
    run.restore(gesture);
    host.showError(error);
  }
}

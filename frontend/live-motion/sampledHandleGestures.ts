// The pointer side of the sampled stage's handle drags, wired from its parts:
// the press pipeline (sampledStagePress) tries a table of handle kinds in
// order, one gesture record (sampledGestureRun) is checked again before every
// step and released into one undo step, an unapplied proposal or a cancel,
// previews are coalesced per kind into one per animation frame
// (sampledGesturePreviews), and the pose handles and steps are plain
// functions (sampledPoseDrag). The route, pivot and point rows run in
// sampledMarkerDrags over the same record. Here live the drag options, the
// set rows' pointer routing and the watchers that re-check a running drag.
import { computed, effect, type ReadonlySignal } from '@preact/signals';
import type { SampledStageSample } from '../motion/sampledCapture';
import type { SampledPoseKind } from './sampledPoseCommands';
import { createGestureRun, type GestureRun } from './sampledGestureRun';
import { pressSampledStage, shownUnitFrame } from './sampledStagePress';
import { poseHandles, type PoseHandles } from './sampledPoseDrag';
import {
  POINT_ROWS,
  ROUTE_ROWS,
  canvasPointOf,
  topmostSampledShape,
  type SampledDragOptions,
  type SampledGesture,
  type SampledHandleHost,
  type SampledPointer,
} from './sampledGestureRecord';

export { POINT_ROWS, ROUTE_ROWS, canvasPointOf, topmostSampledShape };
export type { PointPart, RoutePart, RouteRow, SampledCanvas, SampledDragOptions, SampledGesture, SampledHandleHost, SampledHandleStage, SampledPointer, SampledSetRow, SampledUnitFrame } from './sampledGestureRecord';
export { hitPoseHandle, pickedUnitFrame, poseHandles, poseStep, restoredPoseDrafts } from './sampledPoseDrag';
export type { PoseHandles } from './sampledPoseDrag';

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

/** Cancels the set rows' drags; answers whether one ran. */
function cancelSet(run: GestureRun): boolean {
  run.setRow = null;
  return (run.host.setRows?.() ?? []).filter((row) => row.cancel()).length > 0;
}

/** Hands a move or release to the set row that took the press, else steps the running drag of its pointer. */
function moveSampledStage(run: GestureRun, event: SampledPointer, release: boolean): void {
  const row = run.setRow;
  if (row !== null) {
    if (!release) row.move(event);
    else {
      run.setRow = null;
      row.up(event);
    }
    return;
  }
  const gesture = run.current.peek();
  if (gesture === null || event.pointerId !== gesture.pointer) return;
  try {
    run.step(gesture, event, release);
  } catch (error) {
    run.cancel();
    run.host.showError(error);
  }
}

/** Any change of the editor's state re-checks a running drag; the options hold only on the shown stage and an object-mode pick. */
function watchSampledStage(run: GestureRun): () => void {
  const { host } = run;
  const { stage, commands } = host;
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
    run.revalidate();
  });
  const stopForce = effect(() => {
    const pick = stage.pick.value;
    const off = !stage.shown.value || (pick !== null && host.mergeLayer(pick.layerId));
    if (off && run.options.peek().drag !== null) {
      run.options.value = { ...run.options.peek(), drag: null };
      run.optionsRevision.value += 1;
    }
  });
  return () => {
    stopCheck();
    stopForce();
  };
}

export function createSampledHandleGestures(host: SampledHandleHost): SampledHandleGestures {
  const run = createGestureRun(host);
  const { options, optionsRevision, current } = run;
  return {
    options,
    gesture: current,
    pose: computed(() => current.value?.pose ?? null),
    setDragOption(kind, on) {
      const now = options.peek();
      if ((now.drag === kind) === on) return;
      run.cancel();
      if (on) host.points?.stopDragging();
      options.value = { ...now, drag: on ? kind : null };
      optionsRevision.value += 1;
      host.commands.resetDrafts();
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
      run.cancel();
      options.value = { ...options.peek(), authorGroup: on };
      optionsRevision.value += 1;
    },
    handles() {
      const unit = shownUnitFrame(run);
      const view = host.view();
      if (unit === null || view === null) return {};
      return poseHandles(unit, view, options.peek().drag, host.commands.drafts.peek());
    },
    down: (event) => pressSampledStage(run, event),
    move: (event, release) => moveSampledStage(run, event, release),
    cancel() {
      const running = current.peek() !== null;
      run.cancel();
      return cancelSet(run) || running;
    },
    checkView() {
      const row = run.setRow;
      if (row !== null) {
        row.checkView?.();
        cancelSet(run);
      }
      run.revalidate();
    },
    pointerId: () => current.peek()?.pointer ?? null,
    install: () => watchSampledStage(run),
    dispose() {
      run.cancel();
      run.setRow = null;
      run.previews.dispose();
    },
  };
}

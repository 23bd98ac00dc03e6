// The frame-coalesced previews of the sampled stage's drags: one task per
// pose kind, route edit and point twin. Each admits only its own gestures,
// prepares the edit the drag stands for and shows its sample on the record,
// checking the record before and after. A root pose drag samples the memo's
// split once and reuses it, since each candidate differs in one layer only.
import type { Signal } from '@preact/signals';
import { createFrameTask, type FrameTask } from '../base/frameTask';
import type { Project } from '../document/records';
import type { SampledOwner } from '../motion/sampledUnits';
import { SAMPLED_POINT_TWINS, type SampledPointTwin } from './sampledNodes';
import type { SampledPoseDragMemo, SampledPoseKind } from './sampledPoseCommands';
import type { RouteEdit } from './sampledRouteCommands';
import type { SampledStageBasis } from './sampledStage';
import { POINT_ROWS, ROUTE_ROWS, type SampledGesture, type SampledHandleHost } from './sampledGestureRecord';
import { PREVIEW_REFUSED, poseGestureOf } from './sampledPoseDrag';

/** What the previews use of the running drag. */
export interface PreviewContext {
  host: SampledHandleHost;
  current: Signal<SampledGesture | null>;
  check(gesture: SampledGesture): void;
  cancel(): void;
}

export interface GesturePreviews {
  pose: Record<SampledPoseKind, FrameTask<SampledGesture>>;
  route: Record<RouteEdit, FrameTask<SampledGesture>>;
  point: Record<SampledPointTwin, FrameTask<SampledGesture>>;
  /** A new drag starts: the pose previews keep nothing of the last one. */
  forget(): void;
  /** Cancels every pending preview. */
  stop(): void;
  dispose(): void;
}

const routeRefusal = (edit: RouteEdit) => (edit === 'waypoint' ? ROUTE_ROWS.waypoint.preview : edit === 'trajectory' ? ROUTE_ROWS.groupCurve.preview : ROUTE_ROWS.pivot.preview);

/** One frame-coalesced preview of a drag: admits only its own gestures, prepares the edit and shows its sample. */
function previewTask(
  ctx: PreviewContext,
  admits: (gesture: SampledGesture) => boolean,
  refusal: string,
  prepare: (gesture: SampledGesture) => { candidate: Project; owner: { frame: number }; basis?: SampledStageBasis },
): FrameTask<SampledGesture> {
  const { host, current } = ctx;
  return createFrameTask<SampledGesture>({
    admit: (gesture) => {
      if (gesture === null || typeof gesture !== 'object' || !admits(gesture)) throw new Error(refusal);
    },
    run: (gesture, isCurrent) => {
      if (current.peek() !== gesture || !isCurrent()) return;
      ctx.check(gesture);
      const prepared = prepare(gesture);
      const sample = host.sample(prepared.candidate, prepared.owner.frame, gesture.groups, prepared.basis);
      ctx.check(gesture);
      if (current.peek() !== gesture || !isCurrent()) return;
      current.value = { ...gesture, pose: sample };
      host.repaint();
    },
    onError: (error, _gesture, isCurrent) => {
      if (!isCurrent()) return;
      ctx.cancel();
      host.showError(error);
    },
    requestFrame: (callback) => host.requestFrame(callback),
    cancelFrame: (handle) => host.cancelFrame(handle),
  });
}

export function createGesturePreviews(ctx: PreviewContext): GesturePreviews {
  const { host } = ctx;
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

  const pose = Object.fromEntries(
    (['move', 'rotation', 'scale', 'skew'] as SampledPoseKind[]).map((kind) => [
      kind,
      previewTask(ctx, (gesture) => gesture.part.kind === kind, PREVIEW_REFUSED[kind], (gesture) => {
        const prepared = host.commands.prepareSampledPose([kind], poseGestureOf(gesture), poseMemo);
        return { ...prepared, basis: gesture.groups ? undefined : poseBasisOf(prepared.owner) };
      }),
    ]),
  ) as Record<SampledPoseKind, FrameTask<SampledGesture>>;

  const route = Object.fromEntries(
    (['waypoint', 'trajectory', 'pivot'] as RouteEdit[]).map((edit) => [
      edit,
      previewTask(ctx, (gesture) => gesture.part.kind === 'route' && gesture.part.edit === edit, routeRefusal(edit), () => host.routes!.prepare(edit, true)),
    ]),
  ) as Record<RouteEdit, FrameTask<SampledGesture>>;

  const point = Object.fromEntries(
    POINT_ROWS.map((twin) => [
      twin,
      previewTask(ctx, (gesture) => gesture.part.kind === 'point' && gesture.part.twin === twin, SAMPLED_POINT_TWINS[twin].invalidPreview, () => host.points!.twins[twin].prepare(true)),
    ]),
  ) as Record<SampledPointTwin, FrameTask<SampledGesture>>;

  const all = () => [...Object.values(pose), ...Object.values(route), ...Object.values(point)];

  return {
    pose,
    route,
    point,
    forget() {
      poseMemo = { entry: null };
      poseBasis = null;
    },
    stop() {
      for (const task of all()) task.cancel();
    },
    dispose() {
      for (const task of all()) task.dispose();
    },
  };
}

// The stage drag of a sampled point: a press on the chosen anchor or handle
// of the twin whose dragging is on starts a drag; the pointer moves the
// twin's drafts and asks for a preview once per animation frame; the release
// ends the drag (authoring it when authoring on release is on) and a cancel
// puts the drafts back.
import { createFrameTask } from '../presentation/frameTask';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import type { StageView } from './liveHandleTypes';
import type { SampledPointCommands, SampledPointDrag, SampledPointTwinCommands } from './sampledPointCommands';
import { documentPointAt, insideCanvasBox, isStageView, screenPointOf } from '../motion/sampledStageView';

/** How near, in CSS pixels, a press must be to the chosen point to take it. */
export const POINT_GRAB_RADIUS = 8;

export interface SampledPointDragHost {
  commands: SampledPointCommands;
  /** Whether presses may start a point drag (the stage shows one picked unit). */
  enabled(): boolean;
  view(): StageView | null;
  capture(pointerId: number): void;
  release(pointerId: number): void;
  error(error: unknown): void;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

export interface SampledPointStageDrag {
  down(event: StagePointerEvent): boolean;
  move(event: StagePointerEvent): void;
  up(event: StagePointerEvent): void;
  cancel(): boolean;
  dispose(): void;
}

interface Dragging {
  twin: SampledPointTwinCommands;
  drag: SampledPointDrag;
  pointerId: number;
}

export function createSampledPointDrag(host: SampledPointDragHost): SampledPointStageDrag {
  let current: Dragging | null = null;
  const previews = createFrameTask<Dragging>({
    admit: () => {},
    run: (dragging, isCurrent) => {
      if (current === dragging && isCurrent() && dragging.twin.usable.peek()) dragging.twin.preview();
    },
    onError: (error) => host.error(error),
    requestFrame: host.requestFrame,
    cancelFrame: host.cancelFrame,
  });
  const finish = (): Dragging | null => {
    const dragging = current;
    current = null;
    previews.cancel();
    if (dragging !== null) host.release(dragging.pointerId);
    return dragging;
  };
  return {
    down(event) {
      if (current !== null || !host.enabled() || event.button !== 0) return false;
      const view = host.view();
      if (view === null || !isStageView(view) || !insideCanvasBox(view, event.clientX, event.clientY)) return false;
      const twin = host.commands.offered.peek().map((kind) => host.commands.twins[kind]).find((candidate) => candidate.options.peek().drag);
      const chosen = twin?.selection.peek();
      if (twin === undefined || chosen == null) return false;
      const shown = screenPointOf(view, chosen.point);
      if (Math.abs(shown.x - event.clientX) > POINT_GRAB_RADIUS || Math.abs(shown.y - event.clientY) > POINT_GRAB_RADIUS) return false;
      const drag = twin.beginDrag();
      if (drag === null) return false;
      current = { twin, drag, pointerId: event.pointerId };
      host.capture(event.pointerId);
      return true;
    },
    move(event) {
      const dragging = current;
      const view = host.view();
      if (dragging === null || event.pointerId !== dragging.pointerId || view === null) return;
      try {
        dragging.twin.dragTo(dragging.drag, documentPointAt(view, event.clientX, event.clientY));
        previews.request(dragging);
      } catch (error) {
        const ended = finish();
        ended?.twin.cancelDrag(ended.drag);
        host.error(error);
      }
    },
    up(event) {
      if (current === null || event.pointerId !== current.pointerId) return;
      const ended = finish()!;
      ended.twin.endDrag(ended.drag);
      // Without authoring, the last position stays previewed for the commit button.
      if (!ended.twin.options.peek().author && ended.twin.usable.peek()) ended.twin.preview();
    },
    cancel() {
      const ended = finish();
      if (ended === null) return false;
      ended.twin.cancelDrag(ended.drag);
      return true;
    },
    dispose() {
      finish();
      previews.dispose();
    },
  };
}

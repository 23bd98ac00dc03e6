// The drag of a whole-track trajectory's control circle on the sampled stage:
// idle until a primary press inside the canvas lands within 9 CSS pixels of
// the chosen track's start or end control; while dragging, the control's
// offset follows the pointer in document units (Shift keeps the larger axis)
// and the typed offsets follow, with the proposal previewed once per frame;
// a release either keeps the proposal or, with authoring on release, commits.
// A release without movement, Escape or a lost pointer puts the offsets back.
// Any stage whose trajectory panel offers the few operations below can use it.
import type { ReadonlySignal } from '@preact/signals';
import type { Point } from '../document/records';
import { createFrameTask, type FrameTask } from '../base/frameTask';
import { HANDLE_TOLERANCE } from './sampledHandleGeometry';
import { documentPointAt, insideCanvasBox, isStageView, screenPointOf, type StageView } from './sampledStageView';
import type { CubicControls, CubicRole, TrajectoryTrack } from './selectionTrajectoryRoutes';

export const TRAJECTORY_DRAG_SENTENCES = {
  pointer: 'Invalid sampled selection pointer.',
  units: 'Choose actual original trajectory units.',
  foreground: 'Foreground artwork owns this cubic control position.',
  everyTrack: 'Enter controls for every original track.',
  finite: 'Enter finite controls for every original track.',
  offset: 'Invalid cubic control offset.',
  view: 'Invalid sampled selection view.',
  viewChanged: 'The original sampled selection view changed.',
  targetChanged: 'The sampled selection target changed.',
  targetSuperseded: 'The sampled selection target was superseded.',
};

/** The pointer fields the drag reads. */
export interface TrajectoryPointer {
  pointerId: number;
  button: number;
  clientX: number;
  clientY: number;
  shiftKey: boolean;
}

/** What the drag reads and writes of a whole-track trajectory panel. */
export interface TrajectoryDragPanel {
  readonly choice: ReadonlySignal<{ tracks: readonly TrajectoryTrack[] } | null>;
  readonly drafts: ReadonlySignal<CubicControls[]>;
  /** Every track has four finite offsets, at least one differing from its saved path. */
  readonly usable: ReadonlySignal<boolean>;
  setControlOffset(layerId: string, role: CubicRole, offset: Point): void;
  restoreDrafts(drafts: readonly CubicControls[]): void;
  discardProposal(): void;
  previewSelectionTrajectories(): void;
  commitSelectionTrajectories(): void;
}

/** The saved control under a drag: where it is drawn, its saved offset, and whether other artwork lies on top. */
export interface TrajectoryControlHit {
  point: Point;
  offset: Point;
  available: boolean;
}

export interface TrajectoryDragHost {
  panel: TrajectoryDragPanel;
  /** "Drag original cubic controls" is on. */
  enabled(): boolean;
  /** "Author complete trajectories on release" is on. */
  authoring(): boolean;
  /** The track and control the panel's "Track" and "Control" choose. */
  target(): { layerId: string; role: CubicRole } | null;
  /** The stage view with its canvas box, or null without a mounted stage. */
  view(): StageView | null;
  /** The saved control of a track, available unless other artwork lies on top at the pointer. */
  locate(layerId: string, role: CubicRole, pointer: Point): TrajectoryControlHit;
  capture(pointerId: number): void;
  release(pointerId: number): void;
  error(error: unknown): void;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

interface Dragging {
  pointerId: number;
  layerId: string;
  role: CubicRole;
  view: StageView;
  start: { x: number; y: number };
  saved: Point;
  before: CubicControls[];
  /** The panel's chosen units and tracks at the press. */
  choice: unknown;
  /** The pointer stands away from the press (after Shift's constraint). */
  moved: boolean;
}

export interface TrajectoryDrag {
  /** Answers whether the press started a drag. */
  down(event: TrajectoryPointer): boolean;
  move(event: TrajectoryPointer): void;
  up(event: TrajectoryPointer): void;
  /** Puts the offsets from before the press back; answers whether a drag was running. */
  cancel(): boolean;
  /** Cancels a running drag, saying why, when the view or canvas box moved since its press. */
  checkView(): void;
  readonly dragging: boolean;
  dispose(): void;
}

const sameView = (a: StageView, b: StageView) => JSON.stringify(a) === JSON.stringify(b);

/** The drafts a press starts from: one finite entry for every chosen track. */
function checkedDrafts(panel: TrajectoryDragPanel): CubicControls[] {
  const tracks = panel.choice.peek()?.tracks ?? [];
  const drafts = panel.drafts.peek();
  if (drafts.length !== tracks.length || tracks.some((track, index) => drafts[index]?.layerId !== track.route.layerId)) throw new Error(TRAJECTORY_DRAG_SENTENCES.everyTrack);
  if (!drafts.every((draft) => [draft.startX, draft.startY, draft.endX, draft.endY].every(Number.isFinite))) throw new Error(TRAJECTORY_DRAG_SENTENCES.finite);
  return drafts.map((draft) => ({ ...draft }));
}

export function createTrajectoryDrag(host: TrajectoryDragHost): TrajectoryDrag {
  const { panel } = host;
  let drag: Dragging | null = null;
  const previews: FrameTask<number> = createFrameTask<number>({
    admit: () => {},
    run: (_generation, isCurrent) => {
      if (drag !== null && isCurrent() && panel.usable.peek()) panel.previewSelectionTrajectories();
    },
    onError: (error) => host.error(error),
    requestFrame: host.requestFrame,
    cancelFrame: host.cancelFrame,
  });
  let generation = 0;

  /** The chosen units, the track and control, and the view are still those of the press; answers the view. */
  function checkCurrent(current: Dragging): StageView {
    if (panel.choice.peek() !== current.choice) throw new Error(TRAJECTORY_DRAG_SENTENCES.targetChanged);
    const target = host.target();
    if (target === null || target.layerId !== current.layerId || target.role !== current.role) throw new Error(TRAJECTORY_DRAG_SENTENCES.targetSuperseded);
    const view = host.view();
    if (view === null || !sameView(view, current.view)) throw new Error(TRAJECTORY_DRAG_SENTENCES.viewChanged);
    return view;
  }

  const end = (restore: boolean) => {
    const current = drag;
    if (current === null) return false;
    drag = null;
    previews.cancel();
    if (restore) {
      panel.discardProposal();
      panel.restoreDrafts(current.before);
    }
    host.release(current.pointerId);
    return true;
  };

  return {
    get dragging() {
      return drag !== null;
    },
    down(event) {
      if (drag !== null || !host.enabled() || event.button !== 0) return false;
      const view = host.view();
      if (view === null || !insideCanvasBox(view, event.clientX, event.clientY)) return false;
      try {
        if (!isStageView(view)) throw new Error(TRAJECTORY_DRAG_SENTENCES.view);
        const pointer = documentPointAt(view, event.clientX, event.clientY);
        if (!Number.isFinite(pointer.x) || !Number.isFinite(pointer.y)) throw new Error(TRAJECTORY_DRAG_SENTENCES.pointer);
        const target = host.target();
        if (panel.choice.peek() === null || target === null) throw new Error(TRAJECTORY_DRAG_SENTENCES.units);
        const handle = host.locate(target.layerId, target.role, pointer);
        const circle = screenPointOf(view, handle.point);
        const dx = circle.x - event.clientX;
        const dy = circle.y - event.clientY;
        if (!(dx * dx + dy * dy <= HANDLE_TOLERANCE * HANDLE_TOLERANCE)) return false;
        if (!handle.available) throw new Error(TRAJECTORY_DRAG_SENTENCES.foreground);
        const before = checkedDrafts(panel);
        panel.discardProposal();
        panel.setControlOffset(target.layerId, target.role, handle.offset);
        drag = { pointerId: event.pointerId, layerId: target.layerId, role: target.role, view, start: { x: event.clientX, y: event.clientY }, saved: handle.offset, before, choice: panel.choice.peek(), moved: false };
        host.capture(event.pointerId);
        return true;
      } catch (error) {
        host.error(error);
        return false;
      }
    },
    move(event) {
      const current = drag;
      if (current === null || event.pointerId !== current.pointerId) return;
      try {
        const view = checkCurrent(current);
        let dx = ((event.clientX - current.start.x) * view.width) / view.cssWidth / view.zoom;
        let dy = ((event.clientY - current.start.y) * view.height) / view.cssHeight / view.zoom;
        if (event.shiftKey) {
          if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
          else dx = 0;
        }
        const offset = { x: current.saved.x + dx, y: current.saved.y + dy };
        if (!Number.isFinite(offset.x) || !Number.isFinite(offset.y)) throw new Error(TRAJECTORY_DRAG_SENTENCES.offset);
        current.moved = dx !== 0 || dy !== 0;
        panel.setControlOffset(current.layerId, current.role, offset);
        generation += 1;
        previews.request(generation);
      } catch (error) {
        end(true);
        host.error(error);
      }
    },
    up(event) {
      const current = drag;
      if (current === null || event.pointerId !== current.pointerId) return;
      try {
        checkCurrent(current);
      } catch (error) {
        end(true);
        host.error(error);
        return;
      }
      // Back where it started: nothing was edited, and the offsets from before the press return.
      if (!current.moved) {
        end(true);
        return;
      }
      end(false);
      if (host.authoring()) panel.commitSelectionTrajectories();
      else if (panel.usable.peek()) panel.previewSelectionTrajectories();
    },
    cancel: () => end(true),
    checkView() {
      const current = drag;
      const view = host.view();
      if (current === null || (view !== null && sameView(view, current.view))) return;
      end(true);
      host.error(new Error(TRAJECTORY_DRAG_SENTENCES.viewChanged));
    },
    dispose() {
      end(true);
      previews.dispose();
    },
  };
}

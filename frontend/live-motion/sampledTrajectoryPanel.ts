// The "Whole-track trajectories" panel of a sampled stage's selection set: the
// shared trajectory panel bound to a scope that says where the stage's tracks
// live, how an edit of them is prepared and sampled, how it commits, and where
// the control a drag takes stands. The main stage's scope resolves units
// through the saved paths' hints and control anchors, prepares and samples on
// a fresh context opened from the stage's selection context, and commits one
// undo step in the editor; a symbol stage brings a scope of its own.
import type { Point } from '../document/records';
import type { EditorStore } from '../document/editorStore';
import type { SampledSelectionContext, SampledStageSample } from '../motion/sampledCapture';
import { createTrajectoryDrag, type TrajectoryControlHit, type TrajectoryDrag, type TrajectoryDragHost } from '../motion/sampledTrajectoryDrag';
import {
  createTrajectoryPanel,
  TRAJECTORY_PANEL_SENTENCES,
  type TrajectoryAdmission,
  type TrajectoryChoice,
  type TrajectoryPanel,
  type TrajectoryPanelFeedback,
  type TrajectoryPanelHost,
} from '../motion/trajectoryPanel';
import type { CubicRole, TrajectoryTrack } from '../motion/selectionTrajectoryRoutes';
import {
  locateSelectionCubicControl,
  openSampledTrajectoryContext,
  prepareSelectionTrajectories,
  publishSelectionTrajectories,
  readSelectionTrajectoryHints,
  samplePreparedTrajectories,
  type PreparedTrajectoryEdit,
  type SampledTrajectoryContext,
  type TrajectoryPublicationEditor,
  type TrajectoryReadout,
} from './sampledTrajectories';

/** Where a stage's tracks live, how a trajectory edit of them commits, and where the control a drag takes stands. */
export interface TrajectoryScope<Prepared, Sample extends object, Readout>
  extends Omit<TrajectoryPanelHost<Prepared, Sample, Readout>, keyof TrajectoryScopeFeedback<Readout>> {
  /** The saved control of a chosen track, unavailable when other artwork lies on top at the pointer. */
  locate(chosen: TrajectoryChoice | null, layerId: string, role: CubicRole, pointer: Point): TrajectoryControlHit;
}

/** What the panel reports to its stage besides the scope. */
export type TrajectoryScopeFeedback<Readout> = TrajectoryPanelFeedback & Pick<TrajectoryPanelHost<unknown, object, Readout>, 'announce'>;

export interface ScopedTrajectoryPanel<Sample extends object, Readout> extends TrajectoryPanel<Sample, Readout> {
  /** The saved control of a chosen track, unavailable when other artwork lies on top at the pointer. */
  locate(layerId: string, role: CubicRole, pointer: Point): TrajectoryControlHit;
}

/** The trajectory panel of any sampled stage, bound to the stage's scope. */
export function createScopedTrajectoryPanel<Prepared, Sample extends object, Readout>(
  scope: TrajectoryScope<Prepared, Sample, Readout>,
  feedback: TrajectoryScopeFeedback<Readout>,
): ScopedTrajectoryPanel<Sample, Readout> {
  const panel = createTrajectoryPanel<Prepared, Sample, Readout>({
    ...scope,
    announce: (readout) => feedback.announce(readout),
    showError: (error) => feedback.showError(error),
    clearError: () => feedback.clearError(),
    cancelGesture: () => feedback.cancelGesture(),
  });
  return { ...panel, locate: (layerId, role, pointer) => scope.locate(panel.choice.peek(), layerId, role, pointer) };
}

/** What a stage gives the drag of its panel's control circles; the panel answers the rest. */
export type PanelDragStage = Pick<TrajectoryDragHost, 'view' | 'capture' | 'release' | 'error'> & {
  /** The stage offers the drag presses; "Drag original cubic controls" must be on as well. */
  enabled(): boolean;
};

/** The drag of a panel's control circles: the panel's drag options choose the control, and its scope locates it. */
export function createPanelTrajectoryDrag(panel: ScopedTrajectoryPanel<object, unknown>, stage: PanelDragStage): TrajectoryDrag {
  return createTrajectoryDrag({
    panel,
    enabled: () => stage.enabled() && panel.dragChoice.peek().drag,
    authoring: () => panel.dragChoice.peek().authoring,
    target: () => {
      const { layerId, role } = panel.dragChoice.peek();
      return layerId === null ? null : { layerId, role };
    },
    view: () => stage.view(),
    locate: (layerId, role, pointer) => panel.locate(layerId, role, pointer),
    capture: (pointerId) => stage.capture(pointerId),
    release: (pointerId) => stage.release(pointerId),
    error: (error) => stage.error(error),
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
  });
}

/** What the main stage's scope reads of the sampled stage and the editor. */
export interface SampledTrajectoryHost extends TrajectoryScopeFeedback<TrajectoryReadout> {
  store(): EditorStore;
  /** The stage's selection context, or null while something blocks it. */
  openSelectionContext(): SampledSelectionContext | null;
  /** The stage's current stamp (presentation and policy). */
  stageStamp(): string;
  /** Another edit is pending: an operation, playback, a gesture or an open handle session. */
  pending(): boolean;
  editor: TrajectoryPublicationEditor;
}

export type SampledTrajectoryPanel = ScopedTrajectoryPanel<{ pose: SampledStageSample }, TrajectoryReadout>;

/** The main stage's scope: tracks of the editor's document, committed as one undo step in the editor. */
export function sampledStageTrajectoryScope(host: Omit<SampledTrajectoryHost, keyof TrajectoryScopeFeedback<TrajectoryReadout>>): TrajectoryScope<PreparedTrajectoryEdit, { pose: SampledStageSample }, TrajectoryReadout> {
  const openContext = (): SampledTrajectoryContext => {
    const store = host.store();
    const context = openSampledTrajectoryContext(host.openSelectionContext(), () => ({ stamp: host.stageStamp(), project: store.state.document.peek() }));
    if (context === null) throw new Error(TRAJECTORY_PANEL_SENTENCES.selectionChanged);
    return context;
  };
  return {
    stageStamp: () => host.stageStamp(),
    pending: () => host.pending(),
    resolve(units, admission) {
      const context = openContext();
      const { owner, routes } = readSelectionTrajectoryHints(context, units, admission);
      return routes.map((route): TrajectoryTrack => {
        const at = (role: CubicRole) => locateSelectionCubicControl(context, units, route.layerId, role, admission).anchor;
        const members = owner.tracks.find((track) => track.layerId === route.layerId)!.shapeIds.length;
        return { route, anchors: { start: at('start'), end: at('end') }, members };
      });
    },
    prepare: (units, drafts, admission) => prepareSelectionTrajectories(openContext(), units, drafts, admission),
    sample: (prepared) => ({ pose: samplePreparedTrajectories(prepared) }),
    publish: (prepared, admission) => publishSelectionTrajectories(host.editor, prepared, admission),
    locate: (chosen, layerId, role, pointer) => locateSelectionCubicControl(openContext(), chosen?.units ?? [], layerId, role, () => {}, pointer),
  };
}

/** The main stage's trajectory panel. */
export function createSampledTrajectoryPanel(host: SampledTrajectoryHost): SampledTrajectoryPanel {
  return createScopedTrajectoryPanel(sampledStageTrajectoryScope(host), host);
}

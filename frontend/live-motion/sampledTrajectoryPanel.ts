// The "Whole-track trajectories" panel of the sampled motion stage's selection
// set: the shared trajectory panel bound to the stage's trajectory context.
// Units resolve through the saved paths' hints and control anchors, the edit
// is prepared and sampled on a fresh context opened from the stage's selection
// context, and a commit publishes one undo step in the editor.
import type { EditorStore } from '../document/editorStore';
import type { SampledSelectionContext, SampledStageSample } from '../motion/sampledCapture';
import { createTrajectoryPanel, TRAJECTORY_PANEL_SENTENCES, type TrajectoryPanel, type TrajectoryPanelFeedback } from '../motion/trajectoryPanel';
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

/** What the panel reads of the sampled stage and the editor. */
export interface SampledTrajectoryHost extends TrajectoryPanelFeedback {
  store(): EditorStore;
  /** The stage's selection context, or null while something blocks it. */
  openSelectionContext(): SampledSelectionContext | null;
  /** The stage's current stamp (presentation and policy). */
  stageStamp(): string;
  /** Another edit is pending: an operation, playback, a gesture or an open handle session. */
  pending(): boolean;
  editor: TrajectoryPublicationEditor;
  /** Shows the readout of a publication while the editor stands on it. */
  announce(readout: TrajectoryReadout): void;
}

export type SampledTrajectoryPanel = TrajectoryPanel<{ pose: SampledStageSample }, TrajectoryReadout>;

export function createSampledTrajectoryPanel(host: SampledTrajectoryHost): SampledTrajectoryPanel {
  const openContext = (): SampledTrajectoryContext => {
    const store = host.store();
    const context = openSampledTrajectoryContext(host.openSelectionContext(), () => ({ stamp: host.stageStamp(), project: store.state.document.peek() }));
    if (context === null) throw new Error(TRAJECTORY_PANEL_SENTENCES.selectionChanged);
    return context;
  };
  return createTrajectoryPanel<PreparedTrajectoryEdit, { pose: SampledStageSample }, TrajectoryReadout>({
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
    announce: (readout) => host.announce(readout),
    showError: (error) => host.showError(error),
    clearError: () => host.clearError(),
    cancelGesture: () => host.cancelGesture(),
  });
}

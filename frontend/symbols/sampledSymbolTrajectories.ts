// The whole-track trajectories of the sampled symbol stage's selection set:
// the shared trajectory panel bound to the stage's symbol selection. Units
// resolve into tracks on the captured selection, every preparation runs
// through a fresh selection context, a preview samples the candidate
// definition, and a commit publishes through the stage's `publishTrajectories`.
// The control a drag takes is located on the chosen tracks, unavailable where
// other artwork lies on top.
import type { Point, SymbolDefinition } from '../document/records';
import type { SampledSceneItem, SampledUnitRequest } from '../motion/sampledCapture';
import type { TrajectoryControlHit } from '../motion/sampledTrajectoryDrag';
import { topmostSampledArtwork } from '../motion/selectionControllers';
import { CUBIC_DRAFT_SENTENCES, cubicOffset, type CubicRole } from '../motion/selectionTrajectoryRoutes';
import { createTrajectoryPanel, type TrajectoryPanel, type TrajectoryPanelFeedback } from '../motion/trajectoryPanel';
import {
  prepareSymbolSelectionTrajectories,
  sampleSelectionCandidate,
  type PreparedSelection,
  type SelectionContext,
  type SymbolSelection,
  type SymbolSelectionSource,
} from './sampledSymbolSelection';
import { SELECTION_CHANGED } from './sampledSymbolSelectionDrag';

export const SYMBOL_TRAJECTORY_SENTENCES = {
  track: 'Choose an original selected trajectory track.',
};

/** A preview's candidate definition and the sampled artwork it shows. */
export interface SymbolTrajectorySample {
  candidate: SymbolDefinition;
  scene: SampledSceneItem[];
}

/** What the panel reads of the stage and its selection set. */
export interface SymbolTrajectoryHost extends TrajectoryPanelFeedback {
  selection(): SymbolSelection | null;
  source(): SymbolSelectionSource;
  /** A fresh selection context for one preparation, or null while the stage is blocked. */
  openContext(units: readonly SampledUnitRequest[]): SelectionContext | null;
  publish(prepared: PreparedSelection, context: SelectionContext): void;
}

export interface SymbolTrajectoryPanel extends TrajectoryPanel<SymbolTrajectorySample, never> {
  /** The saved control of a track, unavailable when other artwork lies on top at the pointer. */
  locate(layerId: string, role: CubicRole, pointer: Point): TrajectoryControlHit;
}

export function createSymbolTrajectoryPanel(host: SymbolTrajectoryHost): SymbolTrajectoryPanel {
  /** Every chosen track's members by layer id. */
  let members: Record<string, string[]> = {};
  const panel = createTrajectoryPanel<{ prepared: PreparedSelection; context: SelectionContext }, SymbolTrajectorySample, never>({
    // The symbol stage's opener and publisher refuse a blocked or moved stage themselves.
    stageStamp: () => '',
    pending: () => false,
    resolve(units, admission) {
      const selection = host.selection();
      if (selection === null) return null;
      const { owner, tracks } = selection.trajectoryTracks(units, { validate: admission });
      members = Object.fromEntries(owner.tracks.map((track) => [track.layerId, track.shapeIds]));
      return tracks;
    },
    prepare(units, drafts, admission) {
      const selection = host.selection();
      if (selection === null) throw new Error(CUBIC_DRAFT_SENTENCES.unusable);
      const context = host.openContext(units);
      if (context === null) throw new Error(SELECTION_CHANGED);
      const prepared = prepareSymbolSelectionTrajectories(context, selection, units, drafts);
      admission();
      return { prepared, context };
    },
    sample: ({ prepared }) => ({ candidate: prepared.candidate, scene: sampleSelectionCandidate(host.source(), prepared.candidate) }),
    publish({ prepared, context }) {
      host.publish(prepared, context);
      return null;
    },
    announce: () => {},
    showError: (error) => host.showError(error),
    clearError: () => host.clearError(),
    cancelGesture: () => host.cancelGesture(),
  });
  return {
    ...panel,
    locate(layerId, role, pointer) {
      const chosen = panel.choice.peek();
      const track = chosen?.tracks.find((candidate) => candidate.route.layerId === layerId);
      if (!chosen || track === undefined) throw new Error(SYMBOL_TRAJECTORY_SENTENCES.track);
      const offset = cubicOffset(track.route.path, role);
      const anchor = track.anchors[role];
      const top = topmostSampledArtwork(host.selection()?.scene ?? [], pointer);
      const available = top === null || (top.layerId === layerId && (members[layerId] ?? []).includes(top.shapeId));
      return { point: { x: anchor.x + offset.x, y: anchor.y + offset.y }, offset, available };
    },
  };
}

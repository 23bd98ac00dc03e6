// Where a sampled symbol stage's whole-track trajectories live and how their
// edit commits: units resolve into tracks on the stage's symbol selection,
// every preparation runs through a fresh selection context, a preview samples
// the candidate definition, and a commit publishes through the stage. The
// control a drag takes is located on the chosen tracks, unavailable where
// other artwork lies on top.
import type { SymbolDefinition } from '../document/records';
import type { SampledSceneItem, SampledUnitRequest } from '../motion/sampledCapture';
import { topmostSampledArtwork } from '../motion/selectionControllers';
import { CUBIC_DRAFT_SENTENCES, cubicOffset } from '../motion/selectionTrajectoryRoutes';
import { TRAJECTORY_SENTENCES } from '../live-motion/sampledTrajectories';
import type { TrajectoryScope } from '../live-motion/sampledTrajectoryPanel';
import {
  prepareSymbolSelectionTrajectories,
  sampleSelectionCandidate,
  type PreparedSelection,
  type SelectionContext,
  type SymbolSelection,
  type SymbolSelectionSource,
} from '../symbols/sampledSymbolSelection';
import { SELECTION_CHANGED } from '../symbols/sampledSymbolSelectionDrag';

/** A preview's candidate definition and the sampled artwork it shows. */
export interface SymbolTrajectorySample {
  candidate: SymbolDefinition;
  scene: SampledSceneItem[];
}

/** What the scope reads of the symbol stage and its selection set. */
export interface SymbolTrajectoryHost {
  selection(): SymbolSelection | null;
  source(): SymbolSelectionSource;
  /** A fresh selection context for one preparation, or null while the stage is blocked. */
  openContext(units: readonly SampledUnitRequest[]): SelectionContext | null;
  publish(prepared: PreparedSelection, context: SelectionContext): void;
}

export type PreparedSymbolTrajectories = { prepared: PreparedSelection; context: SelectionContext };

export function symbolTrajectoryScope(host: SymbolTrajectoryHost): TrajectoryScope<PreparedSymbolTrajectories, SymbolTrajectorySample, never> {
  /** Every chosen track's members by layer id. */
  let members: Record<string, string[]> = {};
  return {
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
    locate(chosen, layerId, role, pointer) {
      const track = chosen?.tracks.find((candidate) => candidate.route.layerId === layerId);
      if (!chosen || track === undefined) throw new Error(TRAJECTORY_SENTENCES.track);
      const offset = cubicOffset(track.route.path, role);
      const anchor = track.anchors[role];
      const top = topmostSampledArtwork(host.selection()?.scene ?? [], pointer);
      const available = top === null || (top.layerId === layerId && (members[layerId] ?? []).includes(top.shapeId));
      return { point: { x: anchor.x + offset.x, y: anchor.y + offset.y }, offset, available };
    },
  };
}

// The whole-track trajectory section of the sampled symbol stage's selection
// set: the ticked units resolved into tracks, four typed cubic offsets per
// track filled from the saved paths, the drag choice (track and control) of
// the control-circle drag, the standing proposal of a preview, and the commit
// that publishes through the stage's `publishTrajectories`. Every preparation
// runs through a fresh selection context and admits itself only while the
// units and the typed offsets are what they were when it started.
import { batch, computed, signal, type ReadonlySignal } from '@preact/signals';
import type { Point, SymbolDefinition } from '../document/records';
import type { SampledSceneItem, SampledUnitRequest } from '../motion/sampledCapture';
import { topmostSampledArtwork } from '../motion/selectionControllers';
import type { TrajectoryControlHit, TrajectoryDragPanel } from '../motion/sampledTrajectoryDrag';
import {
  CUBIC_DRAFT_SENTENCES,
  savedCubicControls,
  trajectoryDraftsUsable,
  type CubicControls,
  type CubicField,
  type CubicRole,
  type TrajectoryTrack,
} from '../motion/selectionTrajectoryRoutes';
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
  noUnits: 'Choose original units to edit complete tracks.',
  track: 'Choose an original selected trajectory track.',
};

/** The chosen units resolved into tracks. */
export interface SymbolTrajectoryChoice {
  units: SampledUnitRequest[];
  tracks: TrajectoryTrack[];
  /** Every track's members by layer id. */
  members: Record<string, string[]>;
}

/** The drag options and the control a drag takes: a track by layer and its start or end. */
export interface SymbolTrajectoryDragChoice {
  drag: boolean;
  authoring: boolean;
  layerId: string | null;
  role: CubicRole;
}

export interface SymbolTrajectoryProposal {
  /** The typed offsets it was prepared from, as text. */
  drafts: string;
  candidate: SymbolDefinition;
  scene: SampledSceneItem[];
}

/** What the section reads of the stage and its selection set. */
export interface SymbolTrajectoryHost {
  selection(): SymbolSelection | null;
  source(): SymbolSelectionSource;
  /** A fresh selection context for one preparation, or null while the stage is blocked. */
  openContext(units: readonly SampledUnitRequest[]): SelectionContext | null;
  publish(prepared: PreparedSelection, context: SelectionContext): void;
  /** Shows (or, with null, drops) the proposal's artwork on the stage. */
  showProposal(proposal: SymbolTrajectoryProposal | null): void;
  error(message: string): void;
  /** Ends a running drag of a control circle, putting its offsets back. */
  cancelGesture(): void;
}

export interface SymbolTrajectorySection extends TrajectoryDragPanel {
  readonly choice: ReadonlySignal<SymbolTrajectoryChoice | null>;
  readonly proposal: ReadonlySignal<SymbolTrajectoryProposal | null>;
  readonly dragChoice: ReadonlySignal<SymbolTrajectoryDragChoice>;
  /** Resolves the given units, unless they are the chosen ones already. */
  chooseUnits(units: readonly SampledUnitRequest[]): void;
  setDraft(layerId: string, field: CubicField, value: number): void;
  /** Changes a drag option, the track or the control; any change cancels the drag and drops the proposal. */
  setDragChoice(change: Partial<SymbolTrajectoryDragChoice>): void;
  /** The saved control of a track, unavailable when other artwork lies on top at the pointer. */
  locate(layerId: string, role: CubicRole, pointer: Point): TrajectoryControlHit;
  reset(): void;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createSymbolTrajectorySection(host: SymbolTrajectoryHost): SymbolTrajectorySection {
  const units = signal<SampledUnitRequest[]>([]);
  const choice = signal<SymbolTrajectoryChoice | null>(null);
  const drafts = signal<CubicControls[]>([]);
  const standing = signal<SymbolTrajectoryProposal | null>(null);
  const dragChoice = signal<SymbolTrajectoryDragChoice>({ drag: false, authoring: false, layerId: null, role: 'start' });
  const usable = computed(() => choice.value !== null && trajectoryDraftsUsable(choice.value.tracks, drafts.value));
  const proposal = computed(() => {
    const current = standing.value;
    return current !== null && current.drafts === JSON.stringify(drafts.value) ? current : null;
  });

  const show = (next: SymbolTrajectoryProposal | null) => {
    standing.value = next;
    host.showProposal(next);
  };

  const choose = (requested: SampledUnitRequest[]) => {
    batch(() => {
      units.value = requested;
      choice.value = null;
      drafts.value = [];
    });
    show(null);
    const selection = host.selection();
    if (requested.length === 0 || selection === null) return;
    try {
      const { owner, tracks } = selection.trajectoryTracks(requested, {
        validate: () => {
          if (JSON.stringify(units.peek()) !== JSON.stringify(requested)) throw new Error(SELECTION_CHANGED);
        },
      });
      batch(() => {
        choice.value = { units: requested, tracks, members: Object.fromEntries(owner.tracks.map((track) => [track.layerId, track.shapeIds])) };
        drafts.value = savedCubicControls(tracks);
        const layerId = dragChoice.peek().layerId;
        if (!tracks.some((track) => track.route.layerId === layerId)) dragChoice.value = { ...dragChoice.peek(), layerId: tracks[0]?.route.layerId ?? null };
      });
      host.error('');
    } catch (error) {
      host.error(errorText(error));
    }
  };

  /** Prepares the edit from the typed offsets through a fresh context that refuses changed units or offsets. */
  const prepare = (): { prepared: PreparedSelection; context: SelectionContext } => {
    const chosen = choice.peek();
    const typed = drafts.peek();
    const selection = host.selection();
    if (chosen === null || selection === null || !trajectoryDraftsUsable(chosen.tracks, typed)) throw new Error(CUBIC_DRAFT_SENTENCES.unusable);
    const context = host.openContext(chosen.units);
    if (context === null) throw new Error(SELECTION_CHANGED);
    const prepared = prepareSymbolSelectionTrajectories(context, selection, chosen.units, typed);
    if (choice.peek() !== chosen || JSON.stringify(drafts.peek()) !== JSON.stringify(typed)) throw new Error(CUBIC_DRAFT_SENTENCES.changed);
    return { prepared, context };
  };

  return {
    choice,
    drafts,
    usable,
    proposal,
    dragChoice,
    chooseUnits(requested) {
      const plain = requested.map((unit) => ({ layerId: unit.layerId, shapeId: unit.shapeId }));
      if (JSON.stringify(plain) === JSON.stringify(units.peek())) return;
      host.cancelGesture();
      choose(plain);
    },
    setDraft(layerId, field, value) {
      drafts.value = drafts.peek().map((draft) => (draft.layerId === layerId ? { ...draft, [field]: value } : draft));
      if (standing.peek() !== null) show(null);
    },
    setControlOffset(layerId, role, offset) {
      const fields = role === 'start' ? { startX: offset.x, startY: offset.y } : { endX: offset.x, endY: offset.y };
      drafts.value = drafts.peek().map((draft) => (draft.layerId === layerId ? { ...draft, ...fields } : draft));
    },
    restoreDrafts(before) {
      drafts.value = before.map((draft) => ({ ...draft }));
    },
    setDragChoice(change) {
      host.cancelGesture();
      dragChoice.value = { ...dragChoice.peek(), ...change };
      show(null);
    },
    locate(layerId, role, pointer) {
      const chosen = choice.peek();
      const track = chosen?.tracks.find((candidate) => candidate.route.layerId === layerId);
      if (!chosen || track === undefined) throw new Error(SYMBOL_TRAJECTORY_SENTENCES.track);
      const { path } = track.route;
      const offset = role === 'start' ? { x: path.startX, y: path.startY } : { x: path.endX, y: path.endY };
      const anchor = track.anchors[role];
      const top = topmostSampledArtwork(host.selection()?.scene ?? [], pointer);
      const available = top === null || (top.layerId === layerId && chosen.members[layerId].includes(top.shapeId));
      return { point: { x: anchor.x + offset.x, y: anchor.y + offset.y }, offset, available };
    },
    previewSelectionTrajectories() {
      try {
        const typed = JSON.stringify(drafts.peek());
        const { prepared } = prepare();
        show({ drafts: typed, candidate: prepared.candidate, scene: sampleSelectionCandidate(host.source(), prepared.candidate) });
        host.error('');
      } catch (error) {
        show(null);
        host.error(errorText(error));
      }
    },
    commitSelectionTrajectories() {
      try {
        const { prepared, context } = prepare();
        host.publish(prepared, context);
      } catch (error) {
        host.error(errorText(error));
      }
    },
    discardProposal() {
      if (standing.peek() !== null) show(null);
    },
    reset() {
      host.cancelGesture();
      batch(() => {
        units.value = [];
        choice.value = null;
        drafts.value = [];
      });
      show(null);
    },
  };
}

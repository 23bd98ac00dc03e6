// The state behind a "Whole-track trajectories" panel of a sampled selection
// set, for any sampled stage: the chosen units, the four typed cubic offsets
// of every track filled from the saved paths, the drag choice (track and
// control) of the control-circle drag, the standing proposal of a preview, and
// the commit that publishes one undo step. The stage binds it through a host
// that resolves units into tracks, prepares, samples and publishes the edit on
// a fresh context; every preparation admits itself only while the units, the
// typed offsets and the stage's stamp are what they were when it started.
import { batch, computed, signal, type ReadonlySignal } from '@preact/signals';
import type { Point } from '../document/records';
import type { SampledChoice, SampledUnitRequest } from './sampledCapture';
import type { TrajectoryDragPanel } from './sampledTrajectoryDrag';
import {
  CUBIC_DISPLAY_SENTENCES,
  CUBIC_DRAFT_SENTENCES,
  savedCubicControls,
  trajectoryDraftsUsable,
  type CubicControls,
  type CubicField,
  type CubicRole,
  type TrajectoryTrack,
} from './selectionTrajectoryRoutes';

export const TRAJECTORY_PANEL_SENTENCES = {
  pending: 'Finish pending edits before choosing trajectories.',
  selectionChanged: 'The original trajectory selection changed.',
  ...CUBIC_DRAFT_SENTENCES,
  ...CUBIC_DISPLAY_SENTENCES,
};

export const TRAJECTORY_HINTS = {
  drag: 'Drag the original circle. Shift constrains a document axis.',
  release: 'A release keeps an unapplied draft unless authoring on release is on; Commit is always explicit, and every selected track needs changed controls.',
  whole: 'Select every root or complete group in each affected track.',
  offsets: 'Offsets use document coordinates; the endpoints of each span stay fixed.',
  noUnits: 'Choose original units to edit complete tracks.',
};

/** The chosen units resolved into tracks. */
export interface TrajectoryChoice {
  /** The stage's stamp the units were resolved on. */
  stamp: string;
  units: SampledUnitRequest[];
  tracks: TrajectoryTrack[];
}

/** The drag options and the control a drag takes: a track by layer and its start or end. */
export interface TrajectoryDragChoice {
  drag: boolean;
  authoring: boolean;
  layerId: string | null;
  role: CubicRole;
}

/** A preview's sample of the stage, with the typed offsets it was prepared from, as text. */
export type TrajectoryProposal<Sample> = Sample & { drafts: string };

/** Throws once what a preparation started from changed. */
export type TrajectoryAdmission = () => void;

/** What the panel reports to its stage: errors shown and cleared, and a drag ended. */
export interface TrajectoryPanelFeedback {
  showError(error: unknown): void;
  clearError(): void;
  /** Ends a running drag of a control circle, putting its offsets back. */
  cancelGesture(): void;
}

/** What the panel reads of its sampled stage. */
export interface TrajectoryPanelHost<Prepared, Sample extends object, Readout> extends TrajectoryPanelFeedback {
  /** The stage's current stamp; a preparation refuses a choice made on another. */
  stageStamp(): string;
  /** Another edit is pending: an operation, playback, a gesture or an open handle session. */
  pending(): boolean;
  /** Resolves the units into their tracks on a fresh context; null while the stage has nothing to resolve them on. */
  resolve(units: readonly SampledUnitRequest[], admission: TrajectoryAdmission): TrajectoryTrack[] | null;
  /** Prepares the edit of the typed offsets on a fresh context. */
  prepare(units: readonly SampledUnitRequest[], drafts: readonly CubicControls[], admission: TrajectoryAdmission): Prepared;
  /** The stage's artwork as the prepared edit leaves it. */
  sample(prepared: Prepared): Sample;
  /** Publishes the prepared edit as one undo step; answers the readout to show, if any. */
  publish(prepared: Prepared, admission: TrajectoryAdmission): Readout | null;
  /** Shows the readout of a publication. */
  announce(readout: Readout): void;
}

export interface TrajectoryPanel<Sample extends object, Readout> extends TrajectoryDragPanel {
  readonly units: ReadonlySignal<SampledUnitRequest[]>;
  readonly choice: ReadonlySignal<TrajectoryChoice | null>;
  readonly drafts: ReadonlySignal<CubicControls[]>;
  readonly proposal: ReadonlySignal<TrajectoryProposal<Sample> | null>;
  readonly readout: ReadonlySignal<Readout | null>;
  readonly message: ReadonlySignal<string>;
  /** Every track has four finite offsets, at least one differing from its saved path. */
  readonly usable: ReadonlySignal<boolean>;
  readonly dragChoice: ReadonlySignal<TrajectoryDragChoice>;
  /** Changes a drag option, the track or the control; any change cancels the drag and drops the proposal. */
  setDragChoice(change: Partial<TrajectoryDragChoice>): void;
  /** Puts back offsets from before a drag. */
  restoreDrafts(drafts: readonly CubicControls[]): void;
  /** Adds or removes one unit and resolves the units again. */
  toggleUnit(unit: SampledChoice, on: boolean): void;
  /** Resolves the given units (the selection set's ticked units), unless they are the chosen ones already. */
  chooseUnits(requested: readonly SampledUnitRequest[]): void;
  setDraft(layerId: string, field: CubicField, value: number): void;
  /** Sets one control's offset from a drag. */
  setControlOffset(layerId: string, role: CubicRole, offset: Point): void;
  previewSelectionTrajectories(): void;
  commitSelectionTrajectories(): void;
  discardProposal(): void;
  /** Forgets the units, offsets and proposal (the stage changed). */
  reset(): void;
}

const sameDrafts = (a: readonly CubicControls[], b: readonly CubicControls[]) => JSON.stringify(a) === JSON.stringify(b);

/** The readout of the chosen units: units, tracks and artwork members. */
export function trajectoryChoiceText(choice: TrajectoryChoice): string {
  const members = choice.tracks.reduce((sum, track) => sum + track.members, 0);
  return `${choice.units.length} units · ${choice.tracks.length} tracks · ${members} artwork members`;
}

export function createTrajectoryPanel<Prepared, Sample extends object, Readout>(host: TrajectoryPanelHost<Prepared, Sample, Readout>): TrajectoryPanel<Sample, Readout> {
  const units = signal<SampledUnitRequest[]>([]);
  const choice = signal<TrajectoryChoice | null>(null);
  const drafts = signal<CubicControls[]>([]);
  const standing = signal<TrajectoryProposal<Sample> | null>(null);
  const readout = signal<Readout | null>(null);
  const message = signal('');
  const dragChoice = signal<TrajectoryDragChoice>({ drag: false, authoring: false, layerId: null, role: 'start' });

  const usable = computed(() => choice.value !== null && trajectoryDraftsUsable(choice.value.tracks, drafts.value));
  const proposal = computed(() => {
    const current = standing.value;
    return current !== null && current.drafts === JSON.stringify(drafts.value) ? current : null;
  });

  const fail = (error: unknown) => {
    message.value = error instanceof Error ? error.message : String(error);
    host.showError(error);
  };

  /** Resolves the units into tracks and fills the offsets from the saved paths. */
  const choose = (requested: SampledUnitRequest[]) => {
    batch(() => {
      units.value = requested;
      standing.value = null;
      choice.value = null;
      drafts.value = [];
      message.value = '';
    });
    if (requested.length === 0) return;
    try {
      if (host.pending()) throw new Error(TRAJECTORY_PANEL_SENTENCES.pending);
      const stamp = host.stageStamp();
      const tracks = host.resolve(requested, () => {
        if (JSON.stringify(units.peek()) !== JSON.stringify(requested)) throw new Error(TRAJECTORY_PANEL_SENTENCES.selectionChanged);
      });
      if (tracks === null) return;
      batch(() => {
        choice.value = { stamp, units: requested, tracks };
        drafts.value = savedCubicControls(tracks);
        const layerId = dragChoice.peek().layerId;
        if (!tracks.some((track) => track.route.layerId === layerId)) dragChoice.value = { ...dragChoice.peek(), layerId: tracks[0]?.route.layerId ?? null };
      });
      host.clearError();
    } catch (error) {
      fail(error);
    }
  };

  /** The admission of a preparation: the choice and the typed offsets are still the ones it started from. */
  const unchanged = (chosen: TrajectoryChoice, typed: CubicControls[]) => () => {
    if (choice.peek() !== chosen || !sameDrafts(drafts.peek(), typed)) throw new Error(TRAJECTORY_PANEL_SENTENCES.changed);
  };

  /** Prepares the edit from the typed offsets on a fresh context. */
  const prepare = (): Prepared => {
    const chosen = choice.peek();
    const typed = drafts.peek();
    if (chosen === null || !trajectoryDraftsUsable(chosen.tracks, typed)) throw new Error(TRAJECTORY_PANEL_SENTENCES.unusable);
    if (host.pending()) throw new Error(TRAJECTORY_PANEL_SENTENCES.pending);
    if (host.stageStamp() !== chosen.stamp) throw new Error(TRAJECTORY_PANEL_SENTENCES.selectionChanged);
    return host.prepare(chosen.units, typed, unchanged(chosen, typed));
  };

  const forget = () => {
    units.value = [];
    choice.value = null;
    drafts.value = [];
    standing.value = null;
    message.value = '';
  };

  return {
    units,
    choice,
    drafts,
    proposal,
    readout,
    message,
    usable,
    dragChoice,
    setDragChoice(change) {
      host.cancelGesture();
      batch(() => {
        dragChoice.value = { ...dragChoice.peek(), ...change };
        standing.value = null;
      });
    },
    restoreDrafts(before) {
      drafts.value = before.map((draft) => ({ ...draft }));
    },
    chooseUnits(requested) {
      const plain = requested.map((unit) => ({ layerId: unit.layerId, shapeId: unit.shapeId }));
      if (JSON.stringify(plain) === JSON.stringify(units.peek())) return;
      host.cancelGesture();
      choose(plain);
    },
    toggleUnit(unit, on) {
      host.cancelGesture();
      const others = units.peek().filter((request) => request.layerId !== unit.layerId || request.shapeId !== unit.shapeId);
      choose(on ? [...others, { layerId: unit.layerId, shapeId: unit.shapeId }] : others);
    },
    setDraft(layerId, field, value) {
      drafts.value = drafts.peek().map((draft) => (draft.layerId === layerId ? { ...draft, [field]: value } : draft));
    },
    setControlOffset(layerId, role, offset) {
      const fields = role === 'start' ? { startX: offset.x, startY: offset.y } : { endX: offset.x, endY: offset.y };
      drafts.value = drafts.peek().map((draft) => (draft.layerId === layerId ? { ...draft, ...fields } : draft));
    },
    previewSelectionTrajectories() {
      try {
        const typed = JSON.stringify(drafts.peek());
        const sample = host.sample(prepare());
        batch(() => {
          standing.value = { ...sample, drafts: typed };
          message.value = '';
        });
        host.clearError();
      } catch (error) {
        standing.value = null;
        fail(error);
      }
    },
    commitSelectionTrajectories() {
      try {
        const prepared = prepare();
        const published = host.publish(prepared, unchanged(choice.peek()!, drafts.peek()));
        batch(() => {
          forget();
          if (published !== null) readout.value = published;
        });
        if (published !== null) host.announce(published);
      } catch (error) {
        fail(error);
      }
    },
    discardProposal() {
      standing.value = null;
    },
    reset() {
      host.cancelGesture();
      batch(forget);
    },
  };
}

// Publishing a prepared sampled pose edit: the candidate, prepared on a
// detached copy of the document, becomes the document as exactly one labelled
// undo step whose before-image is the document it was prepared from. After a
// single-unit publication the editor stands on the owner's layer with the
// owner's artwork selected and the sampled stage off; after a selection
// publication it stands on the first track's layer with every member of
// every track selected, and shows what was authored.
import { batch } from '@preact/signals';
import { contentStamp } from '../base/plainData';
import { publishPreparedRecord } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import type { Point, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import type { PivotedSampledSelection, ResolvedSampledSelection, SampledGroupOwner, SampledOwner } from '../motion/sampledUnits';

/** A prepared single-owner edit: the copy it started from, the prepared project, its owner and a re-check of every source. */
export interface PreparedSampledPose {
  snapshot: Project;
  candidate: Project;
  owner: SampledOwner | SampledGroupOwner;
  pick: unknown;
  validate(): void;
}

/** A prepared selection edit; a move carries none of `rotation`, `scaling` and `shearing`. */
export interface PreparedSelectionEdit {
  kind?: string;
  snapshot: Project;
  candidate: Project;
  owner: ResolvedSampledSelection | PivotedSampledSelection;
  validate(): void;
  rotation?: { degrees: number; pivot: Point };
  scaling?: { x: number; y: number; pivot: Point };
  shearing?: { axis: 'x' | 'y'; degrees: number; pivot: Point };
}

/** What a publication reads and sets of the editor around the store. */
export interface SampledPublicationEditor {
  store(): EditorStore;
  /** "Select multiple units" is on. */
  selectionSetOpen(): boolean;
  /** Turns the sampled stage off (and the selection set), clearing pick, proposal, drafts and the other selections it holds. */
  leaveSampledStage(): void;
  /** Selects the tool "select". */
  chooseSelectTool(): void;
  /** Selects the given artwork of every listed layer at once. */
  selectAcrossLayers(tracks: readonly { layerId: string; shapeIds: readonly string[] }[]): void;
  clearError(): void;
}

export const CLOSE_SELECTION_SET = 'Close the sampled selection set before editing an individual pose.';
export const TRAJECTORY_PUBLISHER = 'Whole trajectories require their dedicated publication path.';
export const PUBLISHED_SOURCE_CHANGED = 'The sampled stage pose changed. Select it again before promoting.';

/** The readout of a published selection edit, kept with the document revision it belongs to. */
export interface SelectionReadout {
  revision: number;
  rotation?: { degrees: number; pivot: Point };
  scaling?: { x: number; y: number; pivot: Point };
  shearing?: { axis: 'x' | 'y'; degrees: number; pivot: Point };
}

/**
 * Installs the candidate as one undo step recorded against the current document, which must still be the
 * snapshot's content. `leave` resets the stage before the editor moves to its place; `after` runs once it stands there.
 */
export function installPreparedEdit(
  editor: Pick<SampledPublicationEditor, 'store' | 'clearError'>,
  prepared: { snapshot: Project; candidate: Project },
  label: string,
  place: { frame: number; layerId: string; selection: readonly string[] },
  leave: () => void,
  after: () => void = () => {},
): void {
  const store = editor.store();
  const state = store.state;
  const before = state.document.peek();
  const candidate = validateProject(prepared.candidate);
  if (contentStamp(before) !== contentStamp(prepared.snapshot)) throw new Error(PUBLISHED_SOURCE_CHANGED);
  const history = state.history.peek();
  const record = history.prepareRecord(before, label, candidate);
  batch(() => {
    leave();
    publishPreparedRecord(store, record, history, candidate, label, place);
    after();
  });
  editor.clearError();
}

/** Publishes a prepared single-owner edit with its label; refused while the selection set is open. */
export function publishSampledPose(editor: Pick<SampledPublicationEditor, 'store' | 'selectionSetOpen' | 'leaveSampledStage' | 'clearError'>, prepared: PreparedSampledPose, label: string): void {
  if (editor.selectionSetOpen()) throw new Error(CLOSE_SELECTION_SET);
  prepared.validate();
  const { owner } = prepared;
  const selection = 'groupId' in owner ? [...owner.shapeIds] : [owner.shapeId];
  installPreparedEdit(editor, prepared, label, { frame: owner.frame, layerId: owner.layerId, selection }, () => editor.leaveSampledStage());
}

/** The undo label of a selection edit: skew before scale before rotation before a move. */
export function selectionEditLabel(prepared: Pick<PreparedSelectionEdit, 'rotation' | 'scaling' | 'shearing'>): string {
  if (prepared.shearing) return 'Promote and skew sampled selection';
  if (prepared.scaling) return 'Promote and scale sampled selection';
  if (prepared.rotation) return 'Promote and rotate sampled selection';
  return 'Promote and translate sampled selection';
}

const two = (value: number) => value.toFixed(2);

/** The line that tells what a selection publication authored (in the label's order of precedence); empty for a move. */
export function selectionReadoutText(readout: SelectionReadout): string {
  const pivot = (point: Point) => ` · Pivot ${two(point.x)}, ${two(point.y)}`;
  if (readout.shearing) return `Skew · ${readout.shearing.axis.toUpperCase()} · ${two(readout.shearing.degrees)}°${pivot(readout.shearing.pivot)}`;
  if (readout.scaling) return `Scale · ${two(readout.scaling.x * 100)}%, ${two(readout.scaling.y * 100)}%${pivot(readout.scaling.pivot)}`;
  if (readout.rotation) return `Rotation · ${two(readout.rotation.degrees)}°${pivot(readout.rotation.pivot)}`;
  return '';
}

/** Publishes a prepared selection edit as one undo step; answers the readout of what it authored. */
export function publishSampledSelection(editor: SampledPublicationEditor, prepared: PreparedSelectionEdit): SelectionReadout {
  if (prepared.kind === 'selection-trajectories') throw new Error(TRAJECTORY_PUBLISHER);
  prepared.validate();
  validateProject(prepared.candidate);
  prepared.validate();
  const { owner } = prepared;
  const tracks = owner.tracks.map((track) => ({ layerId: track.layerId, shapeIds: [...track.shapeIds] }));
  const first = tracks[0];
  installPreparedEdit(
    editor,
    prepared,
    selectionEditLabel(prepared),
    { frame: owner.frame, layerId: first.layerId, selection: first.shapeIds },
    () => {
      editor.leaveSampledStage();
      editor.chooseSelectTool();
    },
    () => editor.selectAcrossLayers(tracks),
  );
  const readout: SelectionReadout = { revision: editor.store().state.revision.peek() };
  if (prepared.rotation) readout.rotation = prepared.rotation;
  if (prepared.scaling) readout.scaling = prepared.scaling;
  if (prepared.shearing) readout.shearing = prepared.shearing;
  return readout;
}

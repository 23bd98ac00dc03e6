// The edit pipeline: every change to the open document is one labelled
// mutation that becomes exactly one undo step or leaves the document as it was.
// Documents are immutable values: a mutation runs on a draft and the edit
// installs the new document, which shares every untouched record with the
// one before it; that one is the edit's before-image.
import { batch } from '@preact/signals';
import { detachedCopy, freezeDocument, jsonText, produceValue, sameJsonText } from './documentValues';
import { editorWrites, type EditorStore, type KeyChange, type NodeSelection } from './editorStore';
import { assertPlainData, cloneJson, contentStamp } from '../base/plainData';
import { keyAtFrame } from './project';
import type { Project, Shape } from './records';
import { DEFAULT_HISTORY_BYTES, HistorySnapshot, UndoHistory } from './undoHistory';
import { checkProject, validateProject } from './validateProject';

/** Layer edits allowed while sampled live artwork is shown. */
export const LIVE_VIEW_LAYER_EDITS = new Set([
  'Add layer',
  'Toggle layer visibility',
  'Toggle layer lock',
  'Rename layer',
  'Toggle layer outline',
  'Edit layer properties',
]);

export const LIVE_VIEW_READ_ONLY = 'This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….';
export const MERGE_STATUS = 'Resolving fill regions and stroke intersections…';
export const RECOVERY_CACHE_FULL = 'Recovery cache is full; save the project folder.';

/**
 * A mutation changes the draft of the document in place, or answers a
 * replacement document. It never sees the installed document itself.
 */
export type Mutation = (document: Project) => Project | void;

/** The document a mutation leads to; the same object when it changed nothing. */
export function mutatedDocument(document: Project, mutation: Mutation): Project {
  return produceValue(document, mutation);
}

/** The text form of an error as notice lines show it. */
export function errorText(error: unknown): string {
  return `Error: ${error instanceof Error ? error.message : String(error)}`;
}

function usesMasks(project: Project): boolean {
  return (
    (project.layerMasks?.length ?? 0) > 0 ||
    (project.symbols ?? []).some((symbol) => (symbol.timeline?.layerMasks?.length ?? 0) > 0) ||
    (project.scenes?.entries ?? []).some((entry) => (entry.data?.layerMasks?.length ?? 0) > 0)
  );
}

function activeKeyShapes(project: Project, layerId: string, frame: number): Shape[] | undefined {
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  return layer ? keyAtFrame(layer, frame).shapes : undefined;
}

/** Runs a labelled mutation; answers the before-image, or nothing when the edit did not run or failed. */
export function applyEdit(
  store: EditorStore,
  label: string,
  mutation: Mutation,
  skipMergeCompletion = false,
  refreshEverySpan = false,
): Project | undefined {
  return runEdit(store, label, mutation, undefined, skipMergeCompletion, refreshEverySpan);
}

/**
 * `applyEdit` for a queued drawing job: it may commit while the next stroke
 * is being drawn, since drawing gestures leave the document alone until
 * their release. With `keepMerge` the key is the geometry worker's resolved
 * paint already and is recorded without a merge completion.
 */
export function applyDrawingJobEdit(store: EditorStore, label: string, mutation: Mutation, keepMerge = false): Project | undefined {
  return runEdit(store, label, mutation, undefined, keepMerge, false, true);
}

/** `applyEdit` whose result passes the plain-data proof and the validator, without merge completion. */
export function applyValidatedEdit(store: EditorStore, label: string, mutation: Mutation): Project | undefined {
  return runEdit(
    store,
    label,
    mutation,
    (document) => {
      assertPlainData(document);
      validateProject(document);
    },
    true,
    false,
  );
}

/**
 * An edit that records directly, also while live sampled artwork is shown
 * (deleting, duplicating or distributing a layer, frame range edits); it
 * needs no merge completion.
 */
export function applyDirectEdit(store: EditorStore, label: string, mutation: Mutation): Project | undefined {
  return runEdit(store, label, mutation, undefined, true, false, false, false);
}

function runEdit(
  store: EditorStore,
  label: string,
  mutation: Mutation,
  check: ((document: Project) => void) | undefined,
  skipMergeCompletion: boolean,
  refreshEverySpan: boolean,
  duringDrawingGesture = false,
  heldByLiveView = true,
): Project | undefined {
  const state = editorWrites(store);
  if (heldByLiveView && state.liveMotionView.value && !LIVE_VIEW_LAYER_EDITS.has(label)) {
    state.notice.value = LIVE_VIEW_READ_ONLY;
    return undefined;
  }
  if ((state.gesture.value && !duringDrawingGesture) || state.busy.value !== '') return undefined;
  const before = state.document.value;
  let document: Project;
  try {
    document = mutatedDocument(before, mutation);
    if (check) check(document);
    else if (usesMasks(before) || usesMasks(document)) validateProject(document);
  } catch (error) {
    state.notice.value = errorText(error);
    return undefined;
  }
  state.document.value = document;
  if (!skipMergeCompletion && needsMergeCompletion(store, before, document)) {
    void completeMerge(store, before, label);
    return before;
  }
  commitEdit(store, before, label, undefined, refreshEverySpan);
  return before;
}

/**
 * Records a change already installed (a stage gesture's release): on a merge
 * layer whose current key changed, through the merge normalisation first.
 */
export function completeMergeEdit(store: EditorStore, before: Project, label: string): void {
  if (needsMergeCompletion(store, before, editorWrites(store).document.value)) void completeMerge(store, before, label);
  else commitEdit(store, before, label);
}

/**
 * Records a stage gesture's installed change as one step without the merge
 * normalisation: moved artwork of a merge layer floats on top of the paint
 * until its pending completion drops it. Answers whether it recorded.
 */
export function commitFloatingEdit(store: EditorStore, before: Project, label: string): boolean {
  return commitEdit(store, before, label);
}

/** Puts back the press-time document of a cancelled stage gesture that changed it during its drag; nothing is recorded. */
export function restoreGestureDocument(store: EditorStore, before: Project): void {
  const state = editorWrites(store);
  if (state.document.value !== before) state.document.value = freezeDocument(before);
}

/** Installs a stage gesture's change; the gesture's release records it as one step (`completeMergeEdit`). */
export function installGestureChange(store: EditorStore, mutation: Mutation): void {
  const state = editorWrites(store);
  state.document.value = mutatedDocument(state.document.value, mutation);
}

/** Refreshes remembered motion whose endpoint keys changed, then records the edit. */
export function commitEdit(
  store: EditorStore,
  before: Project | HistorySnapshot,
  label: string,
  beforeJson?: string,
  refreshEverySpan = false,
): boolean {
  const state = editorWrites(store);
  const refresh = store.services.refreshChangedRememberedMotion;
  if (refresh) {
    const beforeProject = (before instanceof HistorySnapshot ? before.snapshot : before) as Project;
    const automatic = store.services.autoRefreshRememberedEndpoints?.() ?? false;
    try {
      state.document.value = mutatedDocument(state.document.value, (after) => {
        refresh(beforeProject, after, !(refreshEverySpan || automatic));
      });
    } catch (error) {
      state.notice.value = `Endpoint edit kept; automatic motion refresh failed: ${errorText(error)}`;
    }
  }
  return recordEdit(store, before, label, beforeJson);
}

/**
 * Records one undo step unless the document's JSON text is unchanged (the
 * same object, or equal text where the records differ). Answers whether it
 * recorded. A before-image's text, when given, is not needed any more.
 */
export function recordEdit(store: EditorStore, before: Project | HistorySnapshot, label: string, _beforeJson?: string): boolean {
  const state = editorWrites(store);
  const current = state.document.value;
  const image = before instanceof HistorySnapshot ? before.snapshot : before;
  if (sameJsonText(image, current)) {
    // Equal text: the before-image stays installed, so nothing holds the copied records.
    if (image !== current) state.document.value = freezeDocument(image as Project);
    return false;
  }
  const history = state.history.value;
  history.record(before, label, current);
  batch(() => noteRecordedStep(store, history, label));
  return true;
}

/** After a step was recorded: the history's revision shows, the revision rises, the document is unsaved and the label shows in the status line. */
function noteRecordedStep(store: EditorStore, history: UndoHistory, label: string): void {
  const state = editorWrites(store);
  state.historyRevision.value = history.revision;
  state.revision.value += 1;
  state.dirty.value = true;
  state.status.value = label;
  noteRecoveryCache(store);
}

/**
 * The recovery cache follows the document: a shell that writes it when the
 * editor is idle is told that the document changed; otherwise the text is
 * written at once.
 */
function noteRecoveryCache(store: EditorStore): void {
  const state = editorWrites(store);
  if (store.services.scheduleRecoveryCache) {
    store.services.scheduleRecoveryCache(store);
    return;
  }
  const write = store.services.recordRecoveryCache;
  if (!write) return;
  let written: boolean | void;
  try {
    written = write(jsonText(state.document.value) as string, state.folder.value, state.manifest.value);
  } catch {
    written = false;
  }
  if (written === false) state.status.value = RECOVERY_CACHE_FULL;
}

// ------------------------------------------------------------ merge layers

function needsMergeCompletion(store: EditorStore, before: Project, after: Project): boolean {
  const state = editorWrites(store);
  if (!store.services.normalizeMergeKey) return false;
  const layer = after.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  if (!layer || layer.drawingMode !== 'merge') return false;
  const frame = state.frame.value;
  // Shapes the edit did not touch are shared records: only the changed ones are compared as text.
  return !sameJsonText(activeKeyShapes(before, layer.id, frame), activeKeyShapes(after, layer.id, frame));
}

/** Whether two lists of shapes are the same artwork, piece for piece, once their ids and the order of their members are set aside. */
function sameArtworkBesideIds(before: readonly Shape[], after: readonly Shape[]): boolean {
  const sorted = (_key: string, value: unknown) =>
    value && typeof value === 'object' && !Array.isArray(value) ? Object.fromEntries(Object.entries(value).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) : value;
  const text = (shapes: readonly Shape[]) => JSON.stringify(shapes.map(({ id: _id, ...rest }) => rest), sorted);
  return before.length === after.length && text(before) === text(after);
}

/**
 * What an edit changed in a key: the shapes of the edited key that are new or differ from the shape
 * of their id before, and the shapes of the key before that are gone or changed. Unchanged shapes are
 * shared records, so most are told apart by identity.
 */
export function keyChange(before: readonly Shape[], after: readonly Shape[]): KeyChange {
  const previous = new Map(before.map((shape) => [shape.id, shape]));
  const edited: number[] = [];
  const kept = new Set<Shape>();
  after.forEach((shape, i) => {
    const old = previous.get(shape.id);
    if (old !== undefined && sameJsonText(old, shape)) kept.add(old);
    else edited.push(i);
  });
  return { edited, vacated: before.filter((shape) => !kept.has(shape)).map(cloneJson) };
}

/** The pending merge completion of a store, for callers that wait for it. */
export function pendingMerge(store: EditorStore): Promise<void> {
  return store.editor.work.documentMerge ?? Promise.resolve();
}

function completeMerge(store: EditorStore, before: Project, label: string): Promise<void> {
  const state = editorWrites(store);
  const normalize = store.services.normalizeMergeKey as NonNullable<typeof store.services.normalizeMergeKey>;
  const document = state.document.value;
  const layerId = state.activeLayerId.value;
  const frame = state.frame.value;
  // A frozen key goes to the worker as it is (nothing can change it); any other is copied first.
  const live = activeKeyShapes(document, layerId, frame);
  const shapes = (live && Object.isFrozen(live) ? [...live] : cloneJson(live)) as Shape[];
  // Paint that was merged before the edit is normalised around what the edit changed; a key that was not merge paint is normalised whole.
  const wasMerged = before.layers.find((candidate) => candidate.id === layerId)?.drawingMode === 'merge';
  const edit = wasMerged ? keyChange(activeKeyShapes(before, layerId, frame) ?? [], live ?? []) : undefined;
  const selection = state.selection.value;
  const nodeSelection = state.nodeSelection.value;
  const source = {
    document,
    revision: state.revision.value,
    frame,
    layerId,
    groupScope: state.groupScope.value,
    selection,
    nodeSelection,
  };
  const drawingHolds = () => state.document.value === source.document;
  const sourceHolds = () =>
    state.document.value === source.document &&
    state.revision.value === source.revision &&
    state.frame.value === source.frame &&
    state.activeLayerId.value === source.layerId &&
    state.groupScope.value === source.groupScope &&
    state.selection.value === source.selection &&
    state.nodeSelection.value === source.nodeSelection;
  const capturedNodes =
    nodeSelection && store.services.captureNodeSelection
      ? (() => {
          const shape = shapes.find((candidate) => candidate.id === nodeSelection.shapeId);
          return shape ? store.services.captureNodeSelection?.(shape, nodeSelection) : undefined;
        })()
      : undefined;
  batch(() => {
    state.busy.value = 'merge';
    state.status.value = MERGE_STATUS;
  });
  const run = async () => {
    let replaced = false;
    try {
      const result = await normalize({
        shapes,
        selectedIds: selection.length > 0 ? selection : undefined,
        preserveStrokeCurves: shapes.some((shape) => shape.kind === 'bezier' && shape.fillEnabled === false),
        edit,
      });
      if (!drawingHolds() || !sourceHolds()) {
        state.notice.value = 'Drawing changed before merge completion.';
        return;
      }
      const merged = mutatedDocument(document, (draft) => {
        const layer = draft.layers.find((candidate) => candidate.id === layerId);
        if (layer) keyAtFrame(layer, frame).shapes = result.artwork;
      });
      replaced = true;
      let mappedNodes: NodeSelection | null = null;
      if (capturedNodes !== undefined && store.services.mapNodeSelection) {
        mappedNodes = store.services.mapNodeSelection(capturedNodes, result.artwork);
      }
      if (!sourceHolds()) {
        batch(() => {
          state.document.value = before;
          state.notice.value = 'Selection changed before merge completion.';
        });
        return;
      }
      // Paint normalised back into the pieces the key held, under new ids, changes nothing the user sees: no step.
      if (sameArtworkBesideIds(activeKeyShapes(before, layerId, frame) ?? [], result.artwork)) {
        batch(() => {
          state.document.value = before;
          state.selection.value = selection;
        });
        return;
      }
      batch(() => {
        state.document.value = merged;
        if (result.selected) state.selection.value = result.selected;
        if (capturedNodes !== undefined) state.nodeSelection.value = mappedNodes;
        state.busy.value = '';
        commitEdit(store, before, label);
      });
    } catch (error) {
      if ((drawingHolds() && sourceHolds()) || replaced) {
        batch(() => {
          state.document.value = before;
          state.selection.value = selection;
          state.nodeSelection.value = nodeSelection;
          state.notice.value = errorText(error);
        });
      }
    } finally {
      batch(() => {
        state.busy.value = '';
        if (state.status.value === MERGE_STATUS) state.status.value = '';
      });
      delete store.editor.work.documentMerge;
    }
  };
  const promise = run();
  store.editor.work.documentMerge = promise;
  return promise;
}

// ---------------------------------------------------------------- undo/redo

/** Undo (redo = false) or redo; answers whether a document came back. */
export function restoreStep(store: EditorStore, redo: boolean): boolean {
  const state = editorWrites(store);
  store.services.cancelStageGesture?.();
  if (state.busy.value !== '' || state.gesture.value) return false;
  const history = state.history.value;
  const current = state.document.value;
  const restored = history.restore(current, redo);
  state.historyRevision.value = history.revision;
  if (!restored) return false;
  const project = restored.project as Project;
  const previousScene = current.scenes?.activeId ?? 'main';
  const nextScene = project.scenes?.activeId ?? 'main';
  if (previousScene !== nextScene) store.services.beforeSceneSwitch?.(store, previousScene, nextScene);
  batch(() => {
    if (previousScene !== nextScene) resetSceneView(store, project);
    else {
      const oldIndex = current.layers.findIndex((layer) => layer.id === state.activeLayerId.value);
      if (!project.layers.some((layer) => layer.id === state.activeLayerId.value)) {
        const index = Math.min(Math.max(oldIndex - 1, 0), project.layers.length - 1);
        state.activeLayerId.value = project.layers[index].id;
      }
      state.frame.value = Math.min(state.frame.value, project.duration - 1);
      state.groupScope.value = [];
      state.selection.value = [];
      state.nodeSelection.value = null;
    }
    state.document.value = project;
    state.revision.value += 1;
    state.dirty.value = true;
    noteRecoveryCache(store);
  });
  return true;
}

export const undoEdit = (store: EditorStore): boolean => restoreStep(store, false);
export const redoEdit = (store: EditorStore): boolean => restoreStep(store, true);

/** Resets the scene view after the open scene changed: bottom layer, frame 0, no selections. */
export function resetSceneView(store: EditorStore, project: Project): void {
  const state = editorWrites(store);
  batch(() => {
    state.activeLayerId.value = project.layers[0].id;
    state.frame.value = 0;
    state.selection.value = [];
    state.nodeSelection.value = null;
    state.groupScope.value = [];
  });
}

// --------------------------------------------------------- prepared edits

/** What a prepared edit proves unchanged before it commits. */
export interface PreparedSource {
  document: Project;
  revision: number;
  history: UndoHistory;
  stamp: string;
  part: (document: Project) => unknown;
}

/** Captures the source of a prepared edit: the document (or a part of it) with its revision, history and stamp. */
export function capturePreparedSource(store: EditorStore, part: (document: Project) => unknown = (document) => document): PreparedSource {
  const state = editorWrites(store);
  const document = state.document.value;
  const value = part(document);
  assertPlainData(value);
  return { document, revision: state.revision.value, history: state.history.value, stamp: contentStamp(value), part };
}

function sourceUnchanged(store: EditorStore, source: PreparedSource): boolean {
  const state = editorWrites(store);
  return (
    state.document.value === source.document &&
    state.revision.value === source.revision &&
    state.history.value === source.history &&
    contentStamp(source.part(source.document)) === source.stamp
  );
}

/**
 * Validates a candidate computed on a detached copy, proves the source
 * unchanged (else throws `staleMessage`) and installs it as one undo step.
 */
export function commitPreparedEdit(
  store: EditorStore,
  source: PreparedSource,
  candidate: unknown,
  label: string,
  staleMessage: string,
): Project {
  const state = editorWrites(store);
  // Checked once; the kept copy shares the frozen records the candidate took over from the source.
  const validated = freezeDocument(detachedCopy(checkProject(candidate)));
  if (!sourceUnchanged(store, source)) throw new Error(staleMessage);
  const step = source.history.prepareRecord(source.document, label, validated);
  if (!sourceUnchanged(store, source)) throw new Error(staleMessage);
  step();
  batch(() => {
    state.document.value = validated;
    noteRecordedStep(store, source.history, label);
  });
  return validated;
}

/** Where the editor stands after a published edit: its frame, active layer and selected items. */
export interface PublishedPlace {
  frame: number;
  layerId: string;
  selection: readonly string[];
}

/**
 * Installs a candidate whose undo step was prepared (`prepareRecord`) on
 * the history it goes into, and moves the editor to the given place: the
 * group isolation and node sub-selection are cleared, the revision rises,
 * the document is marked unsaved, the label shows in the status line, the
 * error line is cleared and the recovery cache is written. It does not
 * refresh remembered motion.
 */
export function publishPreparedRecord(store: EditorStore, record: () => void, history: UndoHistory, candidate: Project, label: string, place: PublishedPlace): void {
  const state = editorWrites(store);
  record();
  batch(() => {
    state.document.value = freezeDocument(candidate);
    state.frame.value = place.frame;
    state.activeLayerId.value = place.layerId;
    state.groupScope.value = [];
    state.nodeSelection.value = null;
    state.selection.value = [...place.selection];
    state.notice.value = '';
    noteRecordedStep(store, history, label);
  });
}

// --------------------------------------------------- documents and folders

/**
 * Puts a document into a tab: every transient editing state ends, the
 * history starts empty, the view goes back to the first layer at frame 0,
 * and the document is clean with the given folder and manifest.
 */
export function loadDocument(store: EditorStore, document: Project, folder: string | null, manifest: string | null): void {
  const state = editorWrites(store);
  store.services.cancelStageGesture?.();
  const history = new UndoHistory(DEFAULT_HISTORY_BYTES);
  freezeDocument(document);
  batch(() => {
    state.gesture.value = false;
    state.canvasResize.value = null;
    state.liveMotionView.value = false;
    state.selection.value = [];
    state.nodeSelection.value = null;
    state.groupScope.value = [];
    state.document.value = document;
    state.folder.value = folder;
    state.manifest.value = manifest;
    state.history.value = history;
    state.historyRevision.value = history.revision;
    state.revision.value += 1;
    state.dirty.value = false;
    state.activeLayerId.value = document.layers[0].id;
    state.frame.value = 0;
  });
}

/** The editor state of a tab that an in-place symbol scope parks and later puts back exactly. */
export interface TabDocumentState {
  document: Project;
  history: UndoHistory;
  revision: number;
  dirty: boolean;
  folder: string | null;
  manifest: string | null;
  activeLayerId: string;
  frame: number;
  selection: readonly string[];
  groupScope: readonly string[];
}

export function captureTabDocument(store: EditorStore): TabDocumentState {
  const state = store.state;
  return {
    document: state.document.peek(),
    history: state.history.peek(),
    revision: state.revision.peek(),
    dirty: state.dirty.peek(),
    folder: state.folder.peek(),
    manifest: state.manifest.peek(),
    activeLayerId: state.activeLayerId.peek(),
    frame: state.frame.peek(),
    selection: state.selection.peek(),
    groupScope: state.groupScope.peek(),
  };
}

/** Puts a parked tab state back: document, undo history, revision, dirty flag, folder, manifest and view position. */
export function restoreTabState(store: EditorStore, parked: TabDocumentState): void {
  const state = editorWrites(store);
  store.services.cancelStageGesture?.();
  batch(() => {
    state.gesture.value = false;
    state.canvasResize.value = null;
    state.liveMotionView.value = false;
    state.nodeSelection.value = null;
    state.document.value = parked.document;
    state.history.value = parked.history;
    state.historyRevision.value = parked.history.revision;
    state.revision.value = parked.revision;
    state.dirty.value = parked.dirty;
    state.folder.value = parked.folder;
    state.manifest.value = parked.manifest;
    state.activeLayerId.value = parked.activeLayerId;
    state.frame.value = parked.frame;
    state.selection.value = parked.selection;
    state.groupScope.value = parked.groupScope;
  });
}

export interface SaveOutcome {
  name: string;
  folder: string;
  manifest: string;
  /** The saved copy's JSON text: the document stays dirty when it differs from the live one. */
  savedJson: string;
  warning: string | null;
}

/** The tab takes a finished save: its folder and manifest, the saved name, and clean unless something remains unsaved. */
export function recordSave(store: EditorStore, outcome: SaveOutcome): void {
  const state = editorWrites(store);
  batch(() => {
    const live = state.document.value;
    const named = live.name === outcome.name ? live : freezeDocument({ ...live, name: outcome.name });
    state.document.value = named;
    state.folder.value = outcome.folder;
    state.manifest.value = outcome.manifest;
    state.dirty.value = outcome.warning !== null || jsonText(named) !== outcome.savedJson;
  });
}

/** A document taken back from the recovery cache holds changes that no save holds. */
export function markUnsaved(store: EditorStore): void {
  editorWrites(store).dirty.value = true;
}

/** Label of a frame label or comment dialog step. */
export function frameMarkerEditLabel(kind: 'label' | 'comment', before: string | undefined, after: string | undefined): string {
  if (after === undefined) return `Remove frame ${kind}`;
  if (before === undefined) return `Add frame ${kind}`;
  return `${kind === 'label' ? 'Rename' : 'Edit'} frame ${kind}`;
}

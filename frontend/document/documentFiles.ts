// Writes of the editor state when a document moves between a tab and a
// project folder: loading a document into a tab, and the outcome of a save
// or a recovery.
import { batch } from '@preact/signals';
import { editorWrites, type EditorStore } from './editorStore';
import type { Project } from './records';
import { DEFAULT_HISTORY_BYTES, UndoHistory } from './undoHistory';

/**
 * Puts a document into a tab: every transient editing state ends, the
 * history starts empty, the view goes back to the first layer at frame 0,
 * and the document is clean with the given folder and manifest.
 */
export function loadDocument(store: EditorStore, document: Project, folder: string | null, manifest: string | null): void {
  const state = editorWrites(store);
  store.services.cancelStageGesture?.();
  const history = new UndoHistory(DEFAULT_HISTORY_BYTES);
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
    const named = live.name === outcome.name ? live : { ...live, name: outcome.name };
    state.document.value = named;
    state.folder.value = outcome.folder;
    state.manifest.value = outcome.manifest;
    state.dirty.value = outcome.warning !== null || JSON.stringify(named) !== outcome.savedJson;
  });
}

/** A document taken back from the recovery cache holds changes that no save holds. */
export function markUnsaved(store: EditorStore): void {
  editorWrites(store).dirty.value = true;
}

// The Library panel's changes to the open document: each one labelled edit
// through the pipeline, checked by the document gate, one undo step.
import { setAudioClips } from '../document/audioClipEdits';
import { applyValidatedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { newId } from '../document/project';
import type { Project } from '../document/records';
import {
  addLibraryFolder,
  deleteLibraryItems,
  duplicateLibrarySymbols,
  editLibraryFolder,
  moveLibraryItems,
  removeLibraryFolder,
  renameLibraryItem,
  setLibraryItemLink,
} from './libraryModel';

/** Runs one library edit; answers whether it ran, and what the mutation answered. */
function edit<T>(store: EditorStore, label: string, mutation: (document: Project) => T): { ran: boolean; result?: T } {
  let result: T | undefined;
  const before = applyValidatedEdit(store, label, (document) => {
    result = mutation(document);
  });
  return before === undefined ? { ran: false } : { ran: true, result };
}

export type RenameLabel = 'Rename library item' | 'Rename symbol' | 'Rename bitmap';

export function renameItem(store: EditorStore, key: string, name: string, label: RenameLabel = 'Rename library item'): boolean {
  return edit(store, label, (document) => renameLibraryItem(document, key, name)).ran;
}

export function setItemLink(store: EditorStore, key: string, link: string): boolean {
  return edit(store, 'Set library link name', (document) => setLibraryItemLink(document, key, link)).ran;
}

/** Moves items to a folder (empty for the root); nothing is recorded when none changes folder. */
export function moveItems(store: EditorStore, keys: readonly string[], folderId: string, label: 'Move library items' | 'Move library item' = 'Move library items'): boolean {
  return (edit(store, label, (document) => moveLibraryItems(document, keys, folderId)).result ?? 0) > 0;
}

/** Answers the copies' keys, or undefined when refused. */
export function duplicateSymbols(store: EditorStore, keys: readonly string[], label: 'Duplicate library symbols' | 'Duplicate symbol definition' = 'Duplicate library symbols'): string[] | undefined {
  return edit(store, label, (document) => duplicateLibrarySymbols(document, keys)).result;
}

export function deleteItems(store: EditorStore, keys: readonly string[], label: 'Delete library items' | 'Remove symbol' | 'Remove bitmap asset' = 'Delete library items'): boolean {
  return edit(store, label, (document) => deleteLibraryItems(document, keys)).ran;
}

/** Answers the new folder's id. */
export function addFolder(store: EditorStore, parentId: string, name: string): string | undefined {
  return edit(store, 'Add library folder', (document) => addLibraryFolder(document, parentId, name)).result;
}

export function editFolder(store: EditorStore, id: string, name: string, parentId: string): boolean {
  return edit(store, 'Edit library folder', (document) => editLibraryFolder(document, id, name, parentId)).ran;
}

export function removeFolder(store: EditorStore, id: string): boolean {
  return edit(store, 'Remove library folder', (document) => removeLibraryFolder(document, id)).ran;
}

/** "Place audio on timeline": a clip of the sound at the playhead, offset 0, gain 1. */
export function placeAudio(store: EditorStore, assetId: string): boolean {
  const startFrame = store.state.frame.value;
  return (
    edit(store, 'Place library audio on timeline', (document) => {
      setAudioClips(document, [...(document.audioClips ?? []), { id: newId(), assetId, startFrame, offsetSamples: 0, gain: 1 }]);
    }).ran
  );
}

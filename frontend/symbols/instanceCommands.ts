// The editor's symbol instance and library symbol edits: each one labelled
// undo step through the edit pipeline on the current layer, frame,
// selection and group scope; a refusal shows its sentence and changes
// nothing.
import { applyValidatedEdit, mutatedDocument } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setSelection, setStatus } from '../document/editorView';
import { newSymbolDefinition, type NewSymbolKind } from '../selection/libraryModel';
import { openNewSymbolSession, type SymbolSessionHost } from './symbolSession';
import type { PlaybackMode, Project } from '../document/records';
import {
  breakApartSelected,
  placeLibrarySymbol,
  renameSymbolInstance,
  setInstancePlayback,
  swapSymbolInstance,
  type InstanceTarget,
} from './symbolInstances';
import { makeSymbolInstanceUnique, replaceSymbolArtwork, SELECT_INSTANCE } from './symbolModel';
import { scopeChainCheck } from './symbolScopeEdits';

export function instanceTarget(store: EditorStore): InstanceTarget {
  const state = store.state;
  return { layerId: state.activeLayerId.peek(), frame: state.frame.peek(), selection: [...state.selection.peek()], scope: [...state.groupScope.peek()] };
}

/**
 * Runs one labelled edit on the current target; answers what the operation
 * answered, or undefined when refused. An edit that touches the library
 * (`library`) is checked against the open scope chain too, when the
 * document is an in-place symbol scene.
 */
function edit<T>(store: EditorStore, label: string, operation: (document: Project, target: InstanceTarget) => T, library = false): T | undefined {
  const target = instanceTarget(store);
  const chainCheck = library ? scopeChainCheck(store) : undefined;
  let result: T | undefined;
  const before = applyValidatedEdit(store, label, (document) => {
    if (!chainCheck) {
      result = operation(document, target);
      return undefined;
    }
    const source = store.state.document.peek();
    const candidate = mutatedDocument(source, (draft) => {
      result = operation(draft, target);
    });
    if (candidate !== source) chainCheck(candidate);
    return candidate;
  });
  return before === undefined ? undefined : result;
}

/** "Place symbol": an instance centred on the stage becomes the selection. */
export function placeSymbolFromLibrary(store: EditorStore, symbolId: string): boolean {
  const placed = edit(store, 'Place symbol instance', (document, target) => placeLibrarySymbol(document, target, symbolId), true);
  if (!placed) return false;
  setActiveLayer(store, placed.layerId);
  setSelection(store, [placed.instance.id]);
  return true;
}

/** "Break apart symbol": the pieces become the selection. */
export function breakApartSelection(store: EditorStore): boolean {
  const ids = edit(store, 'Break apart symbol', breakApartSelected);
  if (!ids) return false;
  setSelection(store, ids);
  return true;
}

export function changeInstancePlayback(store: EditorStore, mode: PlaybackMode, firstFrame: number): boolean {
  return edit(store, 'Change symbol playback', (document, target) => setInstancePlayback(document, target, mode, firstFrame)) ?? false;
}

export function renameInstance(store: EditorStore, name: string): boolean {
  return edit(store, 'Rename symbol instance', (document, target) => renameSymbolInstance(document, target, name)) ?? false;
}

export function swapInstance(store: EditorStore, symbolId: string): boolean {
  return edit(store, 'Swap symbol instance', (document, target) => swapSymbolInstance(document, target, symbolId, scopeChainCheck(store))) ?? false;
}

export function makeInstanceUnique(store: EditorStore): boolean {
  const done = edit(store, 'Make symbol instance unique', (document, target) => {
    if (target.selection.length !== 1) throw new Error(SELECT_INSTANCE);
    makeSymbolInstanceUnique(document, target.layerId, target.frame, target.selection[0]);
    return true;
  }, true);
  return done ?? false;
}

/** "Replace artwork from selection": the symbol's shared artwork becomes the selected artwork. */
export function replaceSharedArtwork(store: EditorStore, symbolId: string): boolean {
  const done = edit(store, 'Replace shared symbol artwork', (document, target) => {
    replaceSymbolArtwork(document, symbolId, target.layerId, target.frame, target.selection);
    return true;
  }, true);
  return done ?? false;
}

/**
 * "New symbol", "New movie clip" and "New button": a session on a new
 * 100 × 100 draft named from the library's name field, filed in the open
 * library folder when published. A bad name is shown in the status line.
 */
export function newLibrarySymbol(host: SymbolSessionHost, kind: NewSymbolKind, name: string, folderId: string): boolean {
  const store = host.store;
  let draft;
  try {
    draft = newSymbolDefinition(kind, name, store.state.document.peek().duration);
  } catch (error) {
    setStatus(store, (error as Error).message);
    return false;
  }
  return openNewSymbolSession(host, draft, folderId) !== null;
}

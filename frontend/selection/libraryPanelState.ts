// The Library panel's state and the actions its sections share: the view
// (search, filter, sort, open folder), the selection of listed items, inline
// rename, the move dialog and item properties, over the shell's host.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { RefObject } from 'preact';
import type { EditorStore } from '../document/editorStore';
import type { Project } from '../document/records';
import { deleteItems, duplicateSymbols, renameItem } from './libraryEdits';
import { libraryFolderChoices, libraryItems, listLibraryItems, usedLibraryKeys, type LibraryItem, type LibraryView, type NewSymbolKind } from './libraryModel';
import { keepListed, NO_LIBRARY_SELECTION, type LibrarySelection } from './librarySelection';

export interface LibraryMenuItem {
  label: string;
  disabled: boolean;
  /** Why the item is disabled, while it is. */
  title?: string;
  run: () => void;
}

/** What the editor shell lends the panel. */
export interface LibraryPanelHost {
  store: EditorStore;
  /** An operation, gesture or dialog holds the editor: the panel only shows. */
  blocked: boolean;
  /** A symbol is being edited in place: items may be dragged out as copies, not filed. */
  inPlace: boolean;
  /** Tells the shell that an item is being renamed or moved to a folder. */
  setRenaming(active: boolean): void;
  /** Tells the shell that a drag of library items runs. */
  setDragging(active: boolean): void;
  /** Tells the shell which folder is open, where imports are filed. */
  setFolder(folderId: string): void;
  /** Imports image files into the open folder ("Import images…", files dropped on the panel). */
  importFiles(files: File[]): void;
  /** "Import audio…": opens the sound import; disabled without a project folder or while the editor is held. */
  importAudio(): void;
  /** Why "Import audio…" cannot run now, or null. */
  importAudioHeld: string | null;
  /** "Edit audio clips": opens the clip editor. */
  editAudioClips(): void;
  editAudioClipsHeld: string | null;
  /** "Place bitmap on stage" (place) or "Apply bitmap fill". */
  placeBitmap(assetId: string, place: boolean): void;
  /** Library "Edit" (timeline false) and "Edit timeline" (true): opens a symbol edit session. */
  editSymbol(symbolId: string, timeline: boolean): void;
  /** "Place symbol": an instance centred on the stage; disabled on a locked or hidden layer or inside a group. */
  placeSymbol(symbolId: string): void;
  placeSymbolHeld: string | null;
  /** "Replace artwork from selection"; disabled unless the selection can replace a symbol's artwork. */
  replaceArtwork(symbolId: string): void;
  replaceArtworkHeld: string | null;
  /** "New symbol", "New movie clip", "New button": opens a new symbol's draft named `name`, filed in the open folder. */
  newSymbol(kind: NewSymbolKind, name: string, folderId: string): void;
  /** "Convert selection to symbol", with its disabled rule. */
  convertSelection(): void;
  convertHeld: string | null;
  openContextMenu(point: { x: number; y: number }, items: LibraryMenuItem[], returnFocus: HTMLElement | null): void;
}

const ROOT_VIEW: LibraryView = { search: '', filter: 'all', sort: 'name', descending: false, folderId: '' };

export interface PanelState {
  view: LibraryView;
  selection: LibrarySelection;
  renaming?: { key: string; name: string };
  properties?: string;
  moving?: { folderId: string; keys: string[]; document: string; revision: number };
  folderName: string;
  symbolName: string;
  folderEdit?: { name: string; parentId: string };
}

const initialState = (): PanelState => ({ view: ROOT_VIEW, selection: NO_LIBRARY_SELECTION, folderName: 'New folder', symbolName: 'Symbol 1' });

/** One render's view of the panel: its state, what it lists, and the actions on it. */
export interface LibraryPanelModel {
  host: LibraryPanelHost;
  store: EditorStore;
  blocked: boolean;
  project: Project;
  revision: number;
  state: PanelState;
  update(change: Partial<PanelState>): void;
  /** The view shown: the stored one, at the root when its folder no longer exists. */
  view: LibraryView;
  setView(change: Partial<LibraryView>): void;
  folders: { id: string; path: string }[];
  items: LibraryItem[];
  used: Set<string>;
  listed: LibraryItem[];
  listedKeys: string[];
  selection: LibrarySelection;
  selectedItems: LibraryItem[];
  renamingOrMoving: boolean;
  listRef: RefObject<HTMLDivElement | null>;
  /** The folder's path, "Library root" for none. */
  pathOf(id: string): string;
  select(next: LibrarySelection): void;
  focusRow(key: string | undefined): void;
  startRename(item: LibraryItem): void;
  finishRename(commit: boolean): void;
  deleteSelection(keys: string[]): void;
  duplicate(keys: string[]): void;
  openMove(keys: string[]): void;
  editItem(item: LibraryItem): void;
}

export function useLibraryPanel(host: LibraryPanelHost): LibraryPanelModel {
  const { store, blocked } = host;
  const project = store.state.document.value;
  const revision = store.state.revision.value;
  const [state, setState] = useState<PanelState>(initialState);
  const listRef = useRef<HTMLDivElement>(null);
  const update = (change: Partial<PanelState>) => setState((previous) => ({ ...previous, ...change }));

  // Switching documents clears the selection, rename, properties and move dialog.
  useEffect(() => setState((previous) => ({ ...initialState(), view: { ...previous.view, folderId: '' } })), [store]);
  const renamingOrMoving = state.renaming !== undefined || state.moving !== undefined;
  useEffect(() => {
    host.setRenaming(renamingOrMoving);
  }, [renamingOrMoving]);
  useEffect(() => () => host.setRenaming(false), []);

  const folders = useMemo(() => {
    try {
      return libraryFolderChoices(project);
    } catch {
      return [];
    }
  }, [project]);
  const folderIds = new Set(folders.map((folder) => folder.id));
  // A current folder that no longer exists reverts to the root.
  const view = state.view.folderId !== '' && !folderIds.has(state.view.folderId) ? { ...state.view, folderId: '' } : state.view;
  const items = useMemo(() => libraryItems(project), [project]);
  const used = useMemo(() => usedLibraryKeys(project), [project]);
  const listed = useMemo(() => listLibraryItems(items, view), [items, view]);
  const listedKeys = listed.map((item) => item.key);
  const selection = keepListed(state.selection, listedKeys);
  const selectedItems = listed.filter((item) => selection.selected.includes(item.key));

  useEffect(() => host.setFolder(view.folderId), [view.folderId]);
  const focusRow = (key: string | undefined) => {
    if (key === undefined) return;
    requestAnimationFrame(() => listRef.current?.querySelector<HTMLElement>(`[data-key="${CSS.escape(key)}"]`)?.focus());
  };

  return {
    host,
    store,
    blocked,
    project,
    revision,
    state,
    update,
    view,
    setView: (change) => update({ view: { ...view, ...change } }),
    folders,
    items,
    used,
    listed,
    listedKeys,
    selection,
    selectedItems,
    renamingOrMoving,
    listRef,
    pathOf: (id) => folders.find((folder) => folder.id === id)?.path ?? 'Library root',
    select: (next) => update({ selection: next }),
    focusRow,
    startRename: (item) => update({ renaming: { key: item.key, name: item.name } }),
    finishRename(commit) {
      const renaming = state.renaming;
      if (!renaming) return;
      if (commit && renaming.name !== items.find((item) => item.key === renaming.key)?.name && !renameItem(store, renaming.key, renaming.name)) return;
      update({ renaming: undefined });
      focusRow(renaming.key);
    },
    deleteSelection(keys) {
      if (keys.length > 0 && deleteItems(store, keys)) update({ selection: NO_LIBRARY_SELECTION, properties: undefined });
    },
    duplicate(keys) {
      const copies = duplicateSymbols(store, keys);
      if (copies) update({ selection: { selected: copies, anchor: copies[0], focus: copies[0] } });
    },
    openMove: (keys) => update({ moving: { folderId: view.folderId, keys, document: project.id, revision } }),
    editItem: (item) => update({ properties: item.key }),
  };
}

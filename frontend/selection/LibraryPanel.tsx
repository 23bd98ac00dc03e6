// The Library panel: the document's symbols, bitmaps and sounds in library
// folders, searched, filtered and sorted, with a multiple selection, inline
// rename, item properties, moving between folders, duplicating and deleting.
import type { TargetedDragEvent, TargetedKeyboardEvent, TargetedMouseEvent } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { redoEdit, undoEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import type { Project, Shape } from '../document/records';
import { expandSymbolArtwork } from '../motion/symbolPlayback';
import { stageBounds } from '../geometry/shapeBounds';
import { drawShape } from '../stage/renderShape';
import {
  addFolder,
  deleteItems,
  duplicateSymbols,
  editFolder,
  moveItems,
  placeAudio,
  removeFolder,
  renameItem,
  setItemLink,
} from './libraryEdits';
import {
  bitmapDownloadName,
  libraryFolderChoices,
  libraryItems,
  LIBRARY_FILTERS,
  LIBRARY_SORTS,
  listLibraryItems,
  TYPE_LABELS,
  usedLibraryKeys,
  type LibraryItem,
  type LibraryView,
  type NewSymbolKind,
} from './libraryModel';
import { keepListed, moveLibraryFocus, NO_LIBRARY_SELECTION, pickLibraryItem, selectAllListed, type LibrarySelection } from './librarySelection';
import { beginLibraryDrag, endLibraryDrag, LIBRARY_DRAG_TYPE, libraryDragFor } from './libraryDrag';
import { IMAGE_IMPORT_ACCEPT } from './libraryImport';
import './libraryPanel.css';

export interface LibraryMenuItem {
  label: string;
  disabled: boolean;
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
  importAudioDisabled: boolean;
  /** "Edit audio clips": opens the clip editor. */
  editAudioClips(): void;
  editAudioClipsDisabled: boolean;
  /** "Place bitmap on stage" (place) or "Apply bitmap fill". */
  placeBitmap(assetId: string, place: boolean): void;
  /** Library "Edit" (timeline false) and "Edit timeline" (true): opens a symbol edit session. */
  editSymbol(symbolId: string, timeline: boolean): void;
  /** "Place symbol": an instance centred on the stage; disabled on a locked or hidden layer or inside a group. */
  placeSymbol(symbolId: string): void;
  placeSymbolDisabled: boolean;
  /** "Replace artwork from selection"; disabled unless the selection can replace a symbol's artwork. */
  replaceArtwork(symbolId: string): void;
  replaceArtworkDisabled: boolean;
  /** "New symbol", "New movie clip", "New button": opens a new symbol's draft named `name`, filed in the open folder. */
  newSymbol(kind: NewSymbolKind, name: string, folderId: string): void;
  /** "Convert selection to symbol", with its disabled rule. */
  convertSelection(): void;
  convertDisabled: boolean;
  openContextMenu(point: { x: number; y: number }, items: LibraryMenuItem[], returnFocus: HTMLElement | null): void;
}

const ROOT_VIEW: LibraryView = { search: '', filter: 'all', sort: 'name', descending: false, folderId: '' };

interface PanelState {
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

function downloadBitmap(name: string, dataUrl: string): void {
  const link = document.createElement('a');
  link.href = dataUrl;
  link.download = bitmapDownloadName(name);
  link.click();
}

export function LibraryPanel({ host }: { host: LibraryPanelHost }) {
  const { store, blocked } = host;
  const project = store.state.document.value;
  const revision = store.state.revision.value;
  const [state, setState] = useState<PanelState>(initialState);
  const listRef = useRef<HTMLDivElement>(null);
  const importInput = useRef<HTMLInputElement>(null);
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
  const currentFolder = project.libraryFolders?.find((folder) => folder.id === view.folderId);
  const subfolders = view.search.trim() === '' ? (project.libraryFolders ?? []).filter((folder) => (folder.parentId ?? '') === view.folderId) : [];
  const pathOf = (id: string) => folders.find((folder) => folder.id === id)?.path ?? 'Library root';
  const anyUsed = selectedItems.some((item) => used.has(item.key));
  const propertiesItem = items.find((item) => item.key === state.properties);

  useEffect(() => host.setFolder(view.folderId), [view.folderId]);
  const setView = (change: Partial<LibraryView>) => update({ view: { ...view, ...change } });
  const select = (next: LibrarySelection) => update({ selection: next });
  const focusRow = (key: string | undefined) => {
    if (key === undefined) return;
    requestAnimationFrame(() => listRef.current?.querySelector<HTMLElement>(`[data-key="${CSS.escape(key)}"]`)?.focus());
  };

  const startRename = (item: LibraryItem) => update({ renaming: { key: item.key, name: item.name } });
  const finishRename = (commit: boolean) => {
    const renaming = state.renaming;
    if (!renaming) return;
    if (commit && renaming.name !== items.find((item) => item.key === renaming.key)?.name && !renameItem(store, renaming.key, renaming.name)) return;
    update({ renaming: undefined });
    focusRow(renaming.key);
  };
  const deleteSelection = (keys: string[]) => {
    if (keys.length > 0 && deleteItems(store, keys)) update({ selection: NO_LIBRARY_SELECTION, properties: undefined });
  };
  const duplicate = (keys: string[]) => {
    const copies = duplicateSymbols(store, keys);
    if (copies) update({ selection: { selected: copies, anchor: copies[0], focus: copies[0] } });
  };
  const openMove = (keys: string[]) => update({ moving: { folderId: view.folderId, keys, document: project.id, revision } });
  const editItem = (item: LibraryItem) => update({ properties: item.key });

  const onListKey = (event: TargetedKeyboardEvent<HTMLDivElement>) => {
    if ((event.target as HTMLElement).closest('input, select, textarea')) return;
    const toggle = event.ctrlKey || event.metaKey;
    const modifiers = { toggle, range: event.shiftKey };
    const moves: Record<string, 'up' | 'down' | 'first' | 'last'> = { ArrowUp: 'up', ArrowDown: 'down', Home: 'first', End: 'last' };
    const focused = listed.find((item) => item.key === selection.focus);
    let handled = true;
    if (moves[event.key]) {
      const next = moveLibraryFocus(selection, listedKeys, moves[event.key], modifiers);
      select(next);
      focusRow(next.focus);
    } else if (event.key === ' ' && focused) select(pickLibraryItem(selection, listedKeys, focused.key, modifiers));
    else if (toggle && event.key.toLowerCase() === 'a') select(selectAllListed(listedKeys, selection));
    else if (toggle && event.key.toLowerCase() === 'z') (event.shiftKey ? redoEdit : undoEdit)(store);
    else if (event.key === 'F2' && selectedItems.length === 1) startRename(selectedItems[0]);
    else if (event.key === 'Delete' || event.key === 'Backspace') deleteSelection(selection.selected.slice());
    else if (event.key === 'Enter' && focused) editItem(focused);
    else if (event.key === 'Escape') select(NO_LIBRARY_SELECTION);
    else if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
      const row = (event.target as HTMLElement).getBoundingClientRect();
      openMenu({ x: row.left + 20, y: row.top + row.height / 2 }, event.target as HTMLElement);
    } else handled = false;
    if (handled) {
      event.preventDefault();
      event.stopPropagation();
    }
  };

  /** `picked` is the item a right-click selected, which this render does not show as selected yet. */
  const openMenu = (point: { x: number; y: number }, returnFocus: HTMLElement | null, picked?: LibraryItem) => {
    const menuItems = picked ? [picked] : selectedItems;
    // Each action runs only if the document, revision and listed keys are those the menu opened on,
    // and in place also the frame, layer and selection.
    const placeOf = () => (host.inPlace ? JSON.stringify([store.state.frame.value, store.state.activeLayerId.value, store.state.selection.value]) : '');
    const opened = { document: project.id, revision, listed: listedKeys.join('\n'), place: placeOf() };
    const guard = (run: () => void) => () => {
      const now = store.state;
      if (now.document.value.id !== opened.document || now.revision.value !== opened.revision || placeOf() !== opened.place) return;
      if (listLibraryItems(libraryItems(now.document.value), view).map((item) => item.key).join('\n') !== opened.listed) return;
      run();
    };
    const keys = menuItems.map((item) => item.key);
    const one = menuItems.length === 1 ? menuItems[0] : undefined;
    const entries: LibraryMenuItem[] = [];
    const add = (label: string, run: () => void, disabled = false) => entries.push({ label, disabled: disabled || blocked, run: guard(run) });
    const dataUrl = one?.kind === 'bitmap' ? project.assets.find((asset) => asset.id === one.id)?.bitmap?.dataUrl : undefined;
    if (one?.kind === 'symbol' && !host.inPlace) {
      add('Edit', () => host.editSymbol(one.id, false));
      add('Edit timeline', () => host.editSymbol(one.id, true));
    }
    if (one?.kind === 'symbol') add('Place symbol', () => host.placeSymbol(one.id), host.placeSymbolDisabled);
    if (one?.kind === 'bitmap') {
      add('Place bitmap on stage', () => host.placeBitmap(one.id, true), dataUrl === undefined);
      add('Apply bitmap fill', () => host.placeBitmap(one.id, false), dataUrl === undefined || store.state.selection.value.length === 0);
    }
    // While a symbol is edited in place the list offers only the placing actions.
    if (host.inPlace) {
      if (entries.length > 0) host.openContextMenu(point, entries, returnFocus);
      return;
    }
    if (one?.kind === 'bitmap') add('Download bitmap PNG', () => dataUrl && downloadBitmap(one.name, dataUrl), dataUrl === undefined);
    if (one?.kind === 'audio') add('Place audio on timeline', () => placeAudio(store, one.id));
    if (one) {
      add('Rename', () => startRename(one));
      add('Properties…', () => editItem(one));
    }
    if (menuItems.length > 0) {
      if (menuItems.every((item) => item.kind === 'symbol')) add('Duplicate', () => duplicate(keys));
      add('Move to folder…', () => openMove(keys));
      add('Delete', () => deleteSelection(keys), menuItems.some((item) => used.has(item.key)));
    }
    add('Select all', () => select(selectAllListed(listedKeys, selection)));
    add('Select unused items', () => {
      const unused = listedKeys.filter((key) => !used.has(key));
      select({ selected: unused, anchor: unused[0], focus: unused[0] });
    });
    host.openContextMenu(point, entries, returnFocus);
  };

  const onRowPointer = (item: LibraryItem, event: TargetedMouseEvent<HTMLElement>) => {
    select(pickLibraryItem(selection, listedKeys, item.key, { toggle: event.ctrlKey || event.metaKey, range: event.shiftKey }));
  };

  const onDragStart = (item: LibraryItem, event: TargetedDragEvent<HTMLElement>) => {
    if (blocked || renamingOrMoving || !event.dataTransfer) {
      event.preventDefault();
      return;
    }
    const keys = selection.selected.includes(item.key) ? selection.selected.slice() : [item.key];
    if (!selection.selected.includes(item.key)) select({ selected: [item.key], anchor: item.key, focus: item.key });
    const token = beginLibraryDrag(keys, project.id, revision);
    event.dataTransfer.setData(LIBRARY_DRAG_TYPE, token);
    event.dataTransfer.effectAllowed = host.inPlace ? 'copy' : 'copyMove';
    host.setDragging(true);
  };
  const onDragEnd = () => {
    endLibraryDrag();
    host.setDragging(false);
  };
  const onFolderDragOver = (event: TargetedDragEvent<HTMLElement>) => {
    if (!event.dataTransfer?.types.includes(LIBRARY_DRAG_TYPE)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = host.inPlace ? 'none' : 'move';
  };
  const onFolderDrop = (folderId: string, event: TargetedDragEvent<HTMLElement>) => {
    const token = event.dataTransfer?.getData(LIBRARY_DRAG_TYPE);
    if (!token || host.inPlace) return;
    event.preventDefault();
    const drag = libraryDragFor(token, store.state.document.value.id, store.state.revision.value);
    endLibraryDrag();
    host.setDragging(false);
    if (drag) moveItems(store, drag.keys, folderId);
  };

  const empty = listed.length === 0 && subfolders.length === 0;
  return (
    <div class="library-panel" role="region" aria-label="Library" inert={blocked}>
      <div class="library-toolbar">
        <input type="search" aria-label="Search library" placeholder="Search library" value={state.view.search} onInput={(event) => setView({ search: event.currentTarget.value })} />
        <label class="field">
          <span>Type</span>
          <select value={view.filter} onChange={(event) => setView({ filter: event.currentTarget.value as LibraryView['filter'] })}>
            {LIBRARY_FILTERS.map((filter) => (
              <option key={filter.id} value={filter.id}>{filter.label}</option>
            ))}
          </select>
        </label>
        <label class="field">
          <span>Sort</span>
          <select value={view.sort} onChange={(event) => setView({ sort: event.currentTarget.value as LibraryView['sort'] })}>
            {LIBRARY_SORTS.map((sort) => (
              <option key={sort.id} value={sort.id}>{sort.label}</option>
            ))}
          </select>
        </label>
        <label class="check">
          <input type="checkbox" checked={view.descending} onChange={(event) => setView({ descending: event.currentTarget.checked })} />
          <span>Descending</span>
        </label>
      </div>
      <div class="library-folder-bar">
        <span class="library-path">{currentFolder ? pathOf(currentFolder.id) : 'Library root'}</span>
        <button type="button" disabled={!currentFolder} onClick={() => setView({ folderId: currentFolder?.parentId ?? '' })}>
          Up one library folder
        </button>
        <button type="button" disabled={!currentFolder} onClick={() => currentFolder && update({ folderEdit: { name: currentFolder.name, parentId: currentFolder.parentId ?? '' } })}>
          Folder properties
        </button>
        <button type="button" disabled={!currentFolder} title="Removing a folder moves its items and subfolders to its parent. Artwork is kept." onClick={() => currentFolder && removeFolder(store, currentFolder.id)}>
          Remove library folder
        </button>
      </div>
      {state.folderEdit && currentFolder && (
        <div class="library-folder-properties" role="group" aria-label="Folder properties">
          <label class="field">
            <span>Folder name</span>
            <input maxLength={200} value={state.folderEdit.name} onInput={(event) => update({ folderEdit: { ...state.folderEdit!, name: event.currentTarget.value } })} />
          </label>
          <label class="field">
            <span>Parent folder</span>
            <select value={state.folderEdit.parentId} onChange={(event) => update({ folderEdit: { ...state.folderEdit!, parentId: event.currentTarget.value } })}>
              <option value="">Library root</option>
              {folders.filter((folder) => folder.id !== currentFolder.id).map((folder) => (
                <option key={folder.id} value={folder.id}>{folder.path}</option>
              ))}
            </select>
          </label>
          <button type="button" onClick={() => editFolder(store, currentFolder.id, state.folderEdit!.name, state.folderEdit!.parentId) && update({ folderEdit: undefined })}>
            Edit library folder
          </button>
          <button type="button" onClick={() => update({ folderEdit: undefined })}>Cancel</button>
        </div>
      )}
      <div class="library-import">
        <input
          ref={importInput}
          type="file"
          multiple
          hidden
          aria-label="Image files to import"
          accept={IMAGE_IMPORT_ACCEPT}
          onChange={(event) => {
            const files = Array.from(event.currentTarget.files ?? []);
            event.currentTarget.value = '';
            if (files.length > 0) host.importFiles(files);
          }}
        />
        <button type="button" onClick={() => importInput.current?.click()}>
          Import images…
        </button>
        <button type="button" class="library-import-audio" disabled={host.importAudioDisabled} onClick={() => host.importAudio()}>
          Import audio…
        </button>
      </div>
      <div class="library-new-symbol">
        <input aria-label="New symbol name" maxLength={200} value={state.symbolName} onInput={(event) => update({ symbolName: event.currentTarget.value })} />
        <button
          type="button"
          aria-haspopup="menu"
          onClick={(event) => {
            const box = event.currentTarget.getBoundingClientRect();
            const item = (label: string, run: () => void, disabled = false): LibraryMenuItem => ({ label, disabled: disabled || blocked, run });
            host.openContextMenu(
              { x: box.left, y: box.bottom },
              [
                item('New symbol', () => host.newSymbol('graphic', state.symbolName, view.folderId), host.inPlace),
                item('New movie clip', () => host.newSymbol('movie', state.symbolName, view.folderId), host.inPlace),
                item('New button', () => host.newSymbol('button', state.symbolName, view.folderId), host.inPlace),
                item('Convert selection to symbol', () => host.convertSelection(), host.convertDisabled),
              ],
              event.currentTarget,
            );
          }}
        >
          + New
        </button>
      </div>
      <div class="library-new-folder">
        <input aria-label="New library folder name" maxLength={200} value={state.folderName} onInput={(event) => update({ folderName: event.currentTarget.value })} />
        <button
          type="button"
          onClick={() => {
            const id = addFolder(store, view.folderId, state.folderName);
            if (id !== undefined) setView({ folderId: id });
          }}
        >
          New library folder
        </button>
      </div>
      <div
        ref={listRef}
        class="library-list"
        role="listbox"
        aria-label="Library items"
        aria-multiselectable="true"
        onKeyDown={onListKey}
        onDragOver={(event) => {
          if (!event.dataTransfer?.types.includes('Files')) return;
          event.preventDefault();
          event.dataTransfer.dropEffect = 'copy';
        }}
        onDrop={(event) => {
          const files = Array.from(event.dataTransfer?.files ?? []);
          if (files.length === 0) return;
          event.preventDefault();
          host.importFiles(files);
        }}
      >
        {subfolders.map((folder) => (
          <div
            key={`folder:${folder.id}`}
            class="library-folder-row"
            role="option"
            aria-selected="false"
            tabIndex={-1}
            title={pathOf(folder.id)}
            onClick={() => setView({ folderId: folder.id })}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                event.stopPropagation();
                setView({ folderId: folder.id });
              }
            }}
            onDragOver={onFolderDragOver}
            onDrop={(event) => onFolderDrop(folder.id, event)}
          >
            <span aria-hidden="true">▤</span> {folder.name}
          </div>
        ))}
        {listed.map((item) => {
          const selected = selection.selected.includes(item.key);
          const focusable = (selection.focus ?? listedKeys[0]) === item.key;
          return (
            <div
              key={item.key}
              data-key={item.key}
              class={selected ? 'library-row selected' : 'library-row'}
              role="option"
              aria-selected={selected ? 'true' : 'false'}
              tabIndex={focusable ? 0 : -1}
              draggable={!renamingOrMoving}
              onClick={(event) => onRowPointer(item, event)}
              onDblClick={() => editItem(item)}
              onContextMenu={(event) => {
                event.preventDefault();
                if (!selected) select({ selected: [item.key], anchor: item.key, focus: item.key });
                openMenu({ x: event.clientX, y: event.clientY }, event.currentTarget, selected ? undefined : item);
              }}
              onDragStart={(event) => onDragStart(item, event)}
              onDragEnd={onDragEnd}
            >
              {state.renaming?.key === item.key ? (
                <input
                  class="library-rename"
                  aria-label="Library item name"
                  value={state.renaming.name}
                  ref={(input) => {
                    if (input && document.activeElement !== input) input.focus();
                  }}
                  onInput={(event) => update({ renaming: { key: item.key, name: event.currentTarget.value } })}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter' || event.key === 'Escape') {
                      event.preventDefault();
                      event.stopPropagation();
                      finishRename(event.key === 'Enter');
                    }
                  }}
                  onBlur={() => finishRename(true)}
                />
              ) : (
                <span class="library-name">{item.name}</span>
              )}
              <span class="library-type">{TYPE_LABELS[item.type]}</span>
              <span class="library-link">{item.link}</span>
            </div>
          );
        })}
        {empty && <p class="library-empty">No items in this view. Import a bitmap, create a symbol or choose another folder.</p>}
      </div>
      <LibraryPreview items={selectedItems} project={project} />
      {state.moving && (
        <div class="library-move" role="dialog" aria-label="Move library items">
          <label class="field">
            <span>Move selected library items to folder</span>
            <select value={state.moving.folderId} onChange={(event) => update({ moving: { ...state.moving!, folderId: event.currentTarget.value } })}>
              <option value="">Library root</option>
              {folders.map((folder) => (
                <option key={folder.id} value={folder.id}>{folder.path}</option>
              ))}
            </select>
          </label>
          <button
            type="button"
            onClick={() => {
              const moving = state.moving!;
              // The move applies only to the document and revision the dialog opened on.
              if (store.state.document.value.id === moving.document && store.state.revision.value === moving.revision) moveItems(store, moving.keys, moving.folderId);
              update({ moving: undefined });
              focusRow(moving.keys[0]);
            }}
          >
            Move items
          </button>
          <button type="button" onClick={() => update({ moving: undefined })}>Cancel library move</button>
        </div>
      )}
      {propertiesItem && (
        <ItemProperties
          key={propertiesItem.key}
          item={propertiesItem}
          used={used.has(propertiesItem.key)}
          folders={folders}
          store={store}
          onClose={() => update({ properties: undefined })}
          onDuplicate={() => duplicate([propertiesItem.key])}
          replaceArtwork={host.replaceArtworkDisabled || blocked ? undefined : () => host.replaceArtwork(propertiesItem.id)}
          editAudioClips={host.editAudioClipsDisabled ? undefined : () => host.editAudioClips()}
          placeAudio={blocked ? undefined : () => placeAudio(store, propertiesItem.id)}
        />
      )}
      <div class="library-footer">
        <span>{listed.length === 1 ? '1 item' : `${listed.length} items`}</span>
        <button type="button" disabled={selectedItems.length === 0 || anyUsed} onClick={() => deleteSelection(selection.selected.slice())}>
          Delete selected library items
        </button>
      </div>
    </div>
  );
}

function LibraryPreview({ items, project }: { items: LibraryItem[]; project: EditorStore['state']['document']['value'] }) {
  if (items.length === 0) return <p class="library-preview">Select an item to preview</p>;
  if (items.length > 1) return <p class="library-preview">{`${items.length} items selected`}</p>;
  const [item] = items;
  const dataUrl = item.kind === 'bitmap' ? project.assets.find((asset) => asset.id === item.id)?.bitmap?.dataUrl : undefined;
  const symbol = item.kind === 'symbol' ? project.symbols?.find((candidate) => candidate.id === item.id) : undefined;
  return (
    <div class="library-preview">
      {dataUrl && <img src={dataUrl} alt={`Library preview ${item.name}`} />}
      {symbol && <SymbolThumbnail shapes={symbol.shapes} project={project} label={`Library preview ${item.name}`} />}
      <strong>{item.name}</strong> <span>{TYPE_LABELS[item.type]}</span>
    </div>
  );
}

function ItemProperties(props: {
  item: LibraryItem;
  used: boolean;
  folders: { id: string; path: string }[];
  store: EditorStore;
  onClose: () => void;
  onDuplicate: () => void;
  /** Absent while the selection cannot replace the symbol's artwork. */
  replaceArtwork?: () => void;
  /** A sound's actions, absent while the editor cannot run them. */
  editAudioClips?: () => void;
  placeAudio?: () => void;
}) {
  const { item, used, folders, store } = props;
  const [name, setName] = useState(item.name);
  const [link, setLink] = useState(item.link);
  const nameLabel = item.kind === 'symbol' ? 'Rename symbol' : item.kind === 'bitmap' ? 'Rename bitmap' : 'Rename library item';
  return (
    <div class="library-properties" role="group" aria-label={`${item.name} properties`}>
      <label class="field">
        <span>Name</span>
        <input
          maxLength={200}
          value={name}
          onInput={(event) => setName(event.currentTarget.value)}
          onChange={(event) => event.currentTarget.value !== item.name && renameItem(store, item.key, event.currentTarget.value, nameLabel)}
        />
      </label>
      <label class="field">
        <span>Link name</span>
        <input
          maxLength={200}
          placeholder={item.kind === 'bitmap' ? 'e.g. textures.Paper' : 'e.g. characters.Hero'}
          value={link}
          onInput={(event) => setLink(event.currentTarget.value)}
          onChange={(event) => event.currentTarget.value.trim() !== item.link && setItemLink(store, item.key, event.currentTarget.value)}
        />
      </label>
      <label class="field">
        <span>Folder</span>
        <select value={item.folderId} onChange={(event) => moveItems(store, [item.key], event.currentTarget.value, 'Move library item')}>
          <option value="">Library root</option>
          {folders.map((folder) => (
            <option key={folder.id} value={folder.id}>{folder.path}</option>
          ))}
        </select>
      </label>
      {item.kind === 'symbol' && (
        <>
          <button type="button" onClick={props.onDuplicate}>Duplicate symbol</button>
          <button type="button" disabled={props.replaceArtwork === undefined} onClick={() => props.replaceArtwork?.()}>Replace artwork from selection</button>
        </>
      )}
      {item.kind === 'audio' && (
        <>
          <button type="button" disabled={props.editAudioClips === undefined} onClick={() => props.editAudioClips?.()}>
            Edit audio clips
          </button>
          <button type="button" disabled={props.placeAudio === undefined} onClick={() => props.placeAudio?.()}>
            Place audio on timeline
          </button>
        </>
      )}
      {item.kind !== 'audio' && (
        <button
          type="button"
          disabled={used}
          onClick={() => deleteItems(store, [item.key], item.kind === 'symbol' ? 'Remove symbol' : 'Remove bitmap asset') && props.onClose()}
        >
          {item.kind === 'symbol' ? 'Remove symbol' : 'Remove bitmap'}
        </button>
      )}
      <button type="button" onClick={props.onClose}>Close properties</button>
    </div>
  );
}

const THUMBNAIL_SIDE = 96;

/** A symbol's artwork, with the instances it holds drawn as their own artwork, scaled into a square thumbnail. */
function SymbolThumbnail({ shapes: own, project, label }: { shapes: readonly Shape[]; project: Pick<Project, 'symbols' | 'assets'>; label: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [drawn, setDrawn] = useState(0);
  const { assets } = project;
  const shapes = useMemo(() => expandSymbolArtwork(project, own, 0), [own, project.symbols]);
  useEffect(() => {
    const context = canvas.current?.getContext('2d');
    if (!context) return;
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.clearRect(0, 0, THUMBNAIL_SIDE, THUMBNAIL_SIDE);
    if (shapes.length === 0) return;
    const boxes = shapes.map(stageBounds);
    const left = Math.min(...boxes.map((box) => box.left));
    const top = Math.min(...boxes.map((box) => box.top));
    const width = Math.max(...boxes.map((box) => box.right)) - left;
    const height = Math.max(...boxes.map((box) => box.bottom)) - top;
    const scale = Math.min(THUMBNAIL_SIDE / Math.max(width, 1e-6), THUMBNAIL_SIDE / Math.max(height, 1e-6), 4);
    context.setTransform(scale, 0, 0, scale, (THUMBNAIL_SIDE - width * scale) / 2 - left * scale, (THUMBNAIL_SIDE - height * scale) / 2 - top * scale);
    for (const shape of shapes) drawShape(context, shape, assets, () => setDrawn((count) => count + 1));
  }, [shapes, assets, drawn]);
  return <canvas ref={canvas} class="library-thumbnail" width={THUMBNAIL_SIDE} height={THUMBNAIL_SIDE} role="img" aria-label={label} />;
}

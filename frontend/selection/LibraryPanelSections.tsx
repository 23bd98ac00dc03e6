// The Library panel's sections above and below its list: search, filter and
// sort; the folder bar and folder properties; imports; new symbols and
// folders; the move dialog; and the footer.
import { useRef } from 'preact/hooks';
import type { LibraryFolder } from '../document/records';
import { addFolder, editFolder, moveItems, removeFolder } from './libraryEdits';
import { IMAGE_IMPORT_ACCEPT } from './libraryImport';
import { newSymbolMenu } from './libraryMenus';
import { LIBRARY_FILTERS, LIBRARY_SORTS, USED_ITEMS_ERROR, type LibraryView } from './libraryModel';

const AT_ROOT = 'Open a library folder first: the Library root has no parent.';
import type { LibraryPanelModel } from './libraryPanelState';

export function LibraryToolbar({ panel }: { panel: LibraryPanelModel }) {
  const { view, setView } = panel;
  return (
    <div class="library-toolbar">
      <input type="search" aria-label="Search library" placeholder="Search library" value={panel.state.view.search} onInput={(event) => setView({ search: event.currentTarget.value })} />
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
  );
}

export function LibraryFolderBar({ panel, currentFolder }: { panel: LibraryPanelModel; currentFolder: LibraryFolder | undefined }) {
  return (
    <div class="library-folder-bar">
      <span class="library-path">{currentFolder ? panel.pathOf(currentFolder.id) : 'Library root'}</span>
      <button type="button" disabled={!currentFolder} title={currentFolder ? undefined : AT_ROOT} onClick={() => panel.setView({ folderId: currentFolder?.parentId ?? '' })}>
        Up one library folder
      </button>
      <button type="button" disabled={!currentFolder} title={currentFolder ? undefined : AT_ROOT} onClick={() => currentFolder && panel.update({ folderEdit: { name: currentFolder.name, parentId: currentFolder.parentId ?? '' } })}>
        Folder properties
      </button>
      <button type="button" disabled={!currentFolder} title={currentFolder ? 'Removing a folder moves its items and subfolders to its parent. Artwork is kept.' : AT_ROOT} onClick={() => currentFolder && removeFolder(panel.store, currentFolder.id)}>
        Remove library folder
      </button>
    </div>
  );
}

export function FolderProperties({ panel, folder, edit }: { panel: LibraryPanelModel; folder: LibraryFolder; edit: { name: string; parentId: string } }) {
  const { update } = panel;
  return (
    <div class="library-folder-properties" role="group" aria-label="Folder properties">
      <label class="field">
        <span>Folder name</span>
        <input maxLength={200} value={edit.name} onInput={(event) => update({ folderEdit: { ...edit, name: event.currentTarget.value } })} />
      </label>
      <label class="field">
        <span>Parent folder</span>
        <select value={edit.parentId} onChange={(event) => update({ folderEdit: { ...edit, parentId: event.currentTarget.value } })}>
          <option value="">Library root</option>
          {panel.folders.filter((candidate) => candidate.id !== folder.id).map((candidate) => (
            <option key={candidate.id} value={candidate.id}>{candidate.path}</option>
          ))}
        </select>
      </label>
      <button type="button" onClick={() => editFolder(panel.store, folder.id, edit.name, edit.parentId) && update({ folderEdit: undefined })}>
        Edit library folder
      </button>
      <button type="button" onClick={() => update({ folderEdit: undefined })}>Cancel</button>
    </div>
  );
}

export function LibraryImport({ panel }: { panel: LibraryPanelModel }) {
  const { host } = panel;
  const importInput = useRef<HTMLInputElement>(null);
  return (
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
      <button
        type="button"
        class="library-import-audio"
        disabled={host.importAudioHeld !== null}
        title={host.importAudioHeld ?? undefined}
        onClick={() => host.importAudio()}
      >
        Import audio…
      </button>
    </div>
  );
}

export function NewSymbolRow({ panel }: { panel: LibraryPanelModel }) {
  const { state, host } = panel;
  return (
    <div class="library-new-symbol">
      <input aria-label="New symbol name" maxLength={200} value={state.symbolName} onInput={(event) => panel.update({ symbolName: event.currentTarget.value })} />
      <button
        type="button"
        aria-haspopup="menu"
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          host.openContextMenu({ x: box.left, y: box.bottom }, newSymbolMenu(host, panel.blocked, state.symbolName, panel.view.folderId), event.currentTarget);
        }}
      >
        + New
      </button>
    </div>
  );
}

export function NewFolderRow({ panel }: { panel: LibraryPanelModel }) {
  const { state } = panel;
  return (
    <div class="library-new-folder">
      <input aria-label="New library folder name" maxLength={200} value={state.folderName} onInput={(event) => panel.update({ folderName: event.currentTarget.value })} />
      <button
        type="button"
        onClick={() => {
          const id = addFolder(panel.store, panel.view.folderId, state.folderName);
          if (id !== undefined) panel.setView({ folderId: id });
        }}
      >
        New library folder
      </button>
    </div>
  );
}

export function MoveItemsDialog({ panel, moving }: { panel: LibraryPanelModel; moving: NonNullable<LibraryPanelModel['state']['moving']> }) {
  const { store, update } = panel;
  return (
    <div class="library-move" role="dialog" aria-label="Move library items">
      <label class="field">
        <span>Move selected library items to folder</span>
        <select value={moving.folderId} onChange={(event) => update({ moving: { ...moving, folderId: event.currentTarget.value } })}>
          <option value="">Library root</option>
          {panel.folders.map((folder) => (
            <option key={folder.id} value={folder.id}>{folder.path}</option>
          ))}
        </select>
      </label>
      <button
        type="button"
        onClick={() => {
          // The move applies only to the document and revision the dialog opened on.
          if (store.state.document.value.id === moving.document && store.state.revision.value === moving.revision) moveItems(store, moving.keys, moving.folderId);
          update({ moving: undefined });
          panel.focusRow(moving.keys[0]);
        }}
      >
        Move items
      </button>
      <button type="button" onClick={() => update({ moving: undefined })}>Cancel library move</button>
    </div>
  );
}

export function LibraryFooter({ panel }: { panel: LibraryPanelModel }) {
  const { listed, selectedItems, used, selection } = panel;
  const anyUsed = selectedItems.some((item) => used.has(item.key));
  return (
    <div class="library-footer">
      <span>{listed.length === 1 ? '1 item' : `${listed.length} items`}</span>
      <button
        type="button"
        disabled={selectedItems.length === 0 || anyUsed}
        title={selectedItems.length === 0 ? 'Select library items first.' : anyUsed ? USED_ITEMS_ERROR : undefined}
        onClick={() => panel.deleteSelection(selection.selected.slice())}>
        Delete selected library items
      </button>
    </div>
  );
}

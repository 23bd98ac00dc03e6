// The Library panel's list: the open folder's subfolders and the listed
// items, with keyboard selection, inline rename, the context menu, dragging
// items out or into subfolders, and image files dropped on it.
import type { TargetedDragEvent, TargetedKeyboardEvent } from 'preact';
import { redoEdit, undoEdit } from '../document/editPipeline';
import { moveItems } from './libraryEdits';
import { beginLibraryDrag, endLibraryDrag, LIBRARY_DRAG_TYPE, libraryDragFor } from './libraryDrag';
import { openLibraryMenu } from './libraryMenus';
import { TYPE_LABELS, type LibraryItem } from './libraryModel';
import type { LibraryPanelModel } from './libraryPanelState';
import { moveLibraryFocus, NO_LIBRARY_SELECTION, pickLibraryItem, selectAllListed } from './librarySelection';

const FOCUS_MOVES: Record<string, 'up' | 'down' | 'first' | 'last'> = { ArrowUp: 'up', ArrowDown: 'down', Home: 'first', End: 'last' };

/** The list's keys: focus moves, Space, select all, undo/redo, F2, Delete, Enter, Escape and the context-menu keys. */
function onListKey(panel: LibraryPanelModel, event: TargetedKeyboardEvent<HTMLDivElement>): void {
  if ((event.target as HTMLElement).closest('input, select, textarea')) return;
  const { selection, listedKeys, selectedItems, select } = panel;
  const toggle = event.ctrlKey || event.metaKey;
  const modifiers = { toggle, range: event.shiftKey };
  const focused = panel.listed.find((item) => item.key === selection.focus);
  let handled = true;
  if (FOCUS_MOVES[event.key]) {
    const next = moveLibraryFocus(selection, listedKeys, FOCUS_MOVES[event.key], modifiers);
    select(next);
    panel.focusRow(next.focus);
  } else if (event.key === ' ' && focused) select(pickLibraryItem(selection, listedKeys, focused.key, modifiers));
  else if (toggle && event.key.toLowerCase() === 'a') select(selectAllListed(listedKeys, selection));
  else if (toggle && event.key.toLowerCase() === 'z') (event.shiftKey ? redoEdit : undoEdit)(panel.store);
  else if (event.key === 'F2' && selectedItems.length === 1) panel.startRename(selectedItems[0]);
  else if (event.key === 'Delete' || event.key === 'Backspace') panel.deleteSelection(selection.selected.slice());
  else if (event.key === 'Enter' && focused) panel.editItem(focused);
  else if (event.key === 'Escape') select(NO_LIBRARY_SELECTION);
  else if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
    const row = (event.target as HTMLElement).getBoundingClientRect();
    openLibraryMenu(panel, { x: row.left + 20, y: row.top + row.height / 2 }, event.target as HTMLElement);
  } else handled = false;
  if (handled) {
    event.preventDefault();
    event.stopPropagation();
  }
}

function onDragStart(panel: LibraryPanelModel, item: LibraryItem, event: TargetedDragEvent<HTMLElement>): void {
  const { host, selection } = panel;
  if (panel.blocked || panel.renamingOrMoving || !event.dataTransfer) {
    event.preventDefault();
    return;
  }
  const keys = selection.selected.includes(item.key) ? selection.selected.slice() : [item.key];
  if (!selection.selected.includes(item.key)) panel.select({ selected: [item.key], anchor: item.key, focus: item.key });
  const token = beginLibraryDrag(keys, panel.project.id, panel.revision);
  event.dataTransfer.setData(LIBRARY_DRAG_TYPE, token);
  event.dataTransfer.effectAllowed = host.inPlace ? 'copy' : 'copyMove';
  host.setDragging(true);
}

function onFolderDrop(panel: LibraryPanelModel, folderId: string, event: TargetedDragEvent<HTMLElement>): void {
  const { host, store } = panel;
  const token = event.dataTransfer?.getData(LIBRARY_DRAG_TYPE);
  if (!token || host.inPlace) return;
  event.preventDefault();
  const drag = libraryDragFor(token, store.state.document.value.id, store.state.revision.value);
  endLibraryDrag();
  host.setDragging(false);
  if (drag) moveItems(store, drag.keys, folderId);
}

export function LibraryList({ panel, subfolders }: { panel: LibraryPanelModel; subfolders: { id: string; name: string }[] }) {
  const { host, listed } = panel;
  const empty = listed.length === 0 && subfolders.length === 0;
  const onFolderDragOver = (event: TargetedDragEvent<HTMLElement>) => {
    if (!event.dataTransfer?.types.includes(LIBRARY_DRAG_TYPE)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = host.inPlace ? 'none' : 'move';
  };
  return (
    <div
      ref={panel.listRef}
      class="library-list"
      role="listbox"
      aria-label="Library items"
      aria-multiselectable="true"
      onKeyDown={(event) => onListKey(panel, event)}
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
          title={panel.pathOf(folder.id)}
          onClick={() => panel.setView({ folderId: folder.id })}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              event.stopPropagation();
              panel.setView({ folderId: folder.id });
            }
          }}
          onDragOver={onFolderDragOver}
          onDrop={(event) => onFolderDrop(panel, folder.id, event)}
        >
          <span aria-hidden="true">▤</span> {folder.name}
        </div>
      ))}
      {listed.map((item) => (
        <LibraryRow key={item.key} panel={panel} item={item} />
      ))}
      {empty && <p class="library-empty">No items in this view. Import a bitmap, create a symbol or choose another folder.</p>}
    </div>
  );
}

function LibraryRow({ panel, item }: { panel: LibraryPanelModel; item: LibraryItem }) {
  const { selection, state } = panel;
  const selected = selection.selected.includes(item.key);
  const focusable = (selection.focus ?? panel.listedKeys[0]) === item.key;
  return (
    <div
      data-key={item.key}
      class={selected ? 'library-row selected' : 'library-row'}
      role="option"
      aria-selected={selected ? 'true' : 'false'}
      tabIndex={focusable ? 0 : -1}
      draggable={!panel.renamingOrMoving}
      onClick={(event) => panel.select(pickLibraryItem(selection, panel.listedKeys, item.key, { toggle: event.ctrlKey || event.metaKey, range: event.shiftKey }))}
      onDblClick={() => panel.editItem(item)}
      onContextMenu={(event) => {
        event.preventDefault();
        if (!selected) panel.select({ selected: [item.key], anchor: item.key, focus: item.key });
        openLibraryMenu(panel, { x: event.clientX, y: event.clientY }, event.currentTarget, selected ? undefined : item);
      }}
      onDragStart={(event) => onDragStart(panel, item, event)}
      onDragEnd={() => {
        endLibraryDrag();
        panel.host.setDragging(false);
      }}
    >
      {state.renaming?.key === item.key ? (
        <input
          class="library-rename"
          aria-label="Library item name"
          value={state.renaming.name}
          ref={(input) => {
            if (input && document.activeElement !== input) input.focus();
          }}
          onInput={(event) => panel.update({ renaming: { key: item.key, name: event.currentTarget.value } })}
          onKeyDown={(event) => {
            if (event.key === 'Enter' || event.key === 'Escape') {
              event.preventDefault();
              event.stopPropagation();
              panel.finishRename(event.key === 'Enter');
            }
          }}
          onBlur={() => panel.finishRename(true)}
        />
      ) : (
        <span class="library-name">{item.name}</span>
      )}
      <span class="library-type">{TYPE_LABELS[item.type]}</span>
      <span class="library-link">{item.link}</span>
    </div>
  );
}

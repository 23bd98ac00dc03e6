// The timeline's layer list: the visible folder and layer rows beside the
// frame grid, and dragging rows with the pointer or the keyboard into
// folders and mask groups or above and below other layers.
import { useEffect, useRef, useState } from 'preact/hooks';
import { setActiveLayer } from '../document/editorView';
import type { Project } from '../document/records';
import { timelineRows, type TimelineRow as TimelineRowRecord } from '../timeline/folders';
import {
  autoScrollStep,
  beginLayerDrag,
  dropDescription,
  dropLayer,
  dropMarkerClass,
  layerDragStarts,
  layerDropAt,
  stepKeyboardDrop,
  type LayerDrag,
  type LayerDrop,
  type RowTarget,
} from '../timeline/layerDrag';
import { rowView } from '../timeline/layerRows';
import { renameLayerEdit, toggleLayerEdit } from '../timeline/timelineEdits';
import { ROW_HEIGHT } from '../timeline/timelineGrid';
import { timelineView, toggleFolderRows } from '../timeline/timelineState';
import { openEditorContextMenu } from './ContextMenu';
import type { ShellState } from './shellState';
import { editorBusy } from './shellState';
import { symbolEditingExclusion } from './editorMode';

/** A drag in progress: the model's record, how it started and the drop its marker shows. */
interface RowDrag {
  drag: LayerDrag;
  keyboard: boolean;
  drop: LayerDrop | null;
}

interface RowProps {
  shell: ShellState;
  row: TimelineRowRecord;
  /** The drop marker class this row shows, or ''. */
  marker: string;
  onPointerDown: (event: PointerEvent, row: TimelineRowRecord) => void;
  onKeyboardDrag: (event: KeyboardEvent, row: TimelineRowRecord) => boolean;
}

/**
 * One row of the layer list: a folder row with its collapse toggle, or a
 * layer row with its icon, name, tween badge and the outline, visibility and
 * lock toggles. F2 or a double click on the name renames the layer; the row
 * can be dragged with the pointer except while its name is edited.
 */
function TimelineRow({ shell, row, marker, onPointerDown, onKeyboardDrag }: RowProps) {
  const store = shell.current.value;
  const state = store.state;
  const project = state.document.value;
  const view = timelineView(store);
  const shown = rowView(project, row, state.activeLayerId.value, view.collapsed.value);
  const [renaming, setRenaming] = useState(false);
  const layer = row.layerId !== undefined ? project.layers.find((entry) => entry.id === row.layerId) : undefined;
  const choose = () => (row.layerId !== undefined ? setActiveLayer(store, row.layerId) : (view.folderId.value = row.folderRowId!));
  const startRename = () => {
    if (layer && !editorBusy(shell)) setRenaming(true);
  };
  const finishRename = (value: string | null) => {
    setRenaming(false);
    if (layer && value !== null && value !== '' && value !== layer.name) renameLayerEdit(store, layer.id, value);
  };
  const toggle = (flag: 'outline' | 'visible' | 'locked') => (event: MouseEvent) => {
    event.stopPropagation();
    if (layer && !editorBusy(shell)) toggleLayerEdit(store, layer.id, flag);
  };
  return (
    <div role="listitem" class={`timeline-layer-row ${shown.className}${marker === '' ? '' : ` ${marker}`}`} aria-label={shown.label}
      data-context={shown.context} data-context-id={shown.contextId} data-layer-id={row.layerId} data-folder-id={row.folderRowId} data-row-id={row.id}
      style={{ height: `${ROW_HEIGHT}px`, paddingLeft: `${4 + shown.indent}px` }}
      onClick={choose}
      onPointerDown={(event) => {
        if (!renaming) onPointerDown(event, row);
      }}
      onKeyDown={(event) => {
        if (renaming) return;
        if (onKeyboardDrag(event, row)) return;
        // The menu a key opens on a row acts on that row's layer or folder, as a right click does.
        if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey)) choose();
        if (event.key === 'F2' && event.target === event.currentTarget.querySelector('.timeline-layer-name')) {
          event.preventDefault();
          startRename();
        }
      }}
      onContextMenu={(event) => {
        choose();
        openEditorContextMenu(shell, event, shown.context, event.currentTarget);
      }}>
      {shown.collapse && (
        <button type="button" class="timeline-row-toggle" aria-label={shown.collapse.label} title={shown.collapse.title}
          onClick={(event) => {
            event.stopPropagation();
            toggleFolderRows(store, row.folderRowId!);
          }}>
          {shown.collapse.text}
        </button>
      )}
      {shown.icon && <span class="timeline-layer-icon" aria-hidden="true">{shown.icon}</span>}
      {renaming && layer ? (
        <input type="text" class="timeline-layer-rename" aria-label="Rename layer" maxLength={80} defaultValue={layer.name}
          ref={(element) => element?.focus()}
          onClick={(event) => event.stopPropagation()}
          onKeyDown={(event) => {
            event.stopPropagation();
            if (event.key === 'Enter') finishRename(event.currentTarget.value.trim());
            else if (event.key === 'Escape') finishRename(null);
          }}
          onBlur={() => setRenaming(false)} />
      ) : (
        <button type="button" class="timeline-layer-name" title={shown.name} onDblClick={startRename}>{shown.name}</button>
      )}
      {shown.badge && <span class="timeline-tween-badge" title={shown.badge.title}>{shown.badge.text}</span>}
      {shown.toggles && layer && (
        <span class="timeline-row-toggles">
          <button type="button" class="timeline-row-toggle" aria-label={shown.toggles.outline.label} title={shown.toggles.outline.title}
            aria-pressed={layer.outline === true} style={{ color: shown.toggles.outline.color }} onClick={toggle('outline')}>
            {layer.outline === true ? '□' : '■'}
          </button>
          <button type="button" class="timeline-row-toggle" aria-label={shown.toggles.visibility.label} title={shown.toggles.visibility.label}
            aria-pressed={!layer.visible} onClick={toggle('visible')}>
            {layer.visible ? '●' : '×'}
          </button>
          <button type="button" class="timeline-row-toggle" aria-label={shown.toggles.lock.label} title={shown.toggles.lock.label}
            aria-pressed={layer.locked} onClick={toggle('locked')}>
            {layer.locked ? '▪' : '·'}
          </button>
        </span>
      )}
    </div>
  );
}

/** While a symbol is edited its base layer is the bottom layer of the timeline. */
function symbolBaseLayerId(shell: ShellState, project: Project): string | undefined {
  return shell.mode.excludes(symbolEditingExclusion).value ? project.layers[0]?.id : undefined;
}

interface ListProps {
  shell: ShellState;
  /** Every row of the timeline, top to bottom. */
  rows: readonly TimelineRowRecord[];
  /** Index of the first visible row and the number of rows shown. */
  firstRow: number;
  shownRows: number;
  /** Scrolls the list so that the row at this index is the first one shown. */
  setFirstRow: (index: number) => void;
}

/**
 * The layer list. A row is dragged with the pointer onto the places a drop
 * can go; Alt+Up and Alt+Down move a keyboard drag's
 * marker through the places a drop can go, Enter drops and Escape cancels.
 */
export function TimelineLayerList({ shell, rows, firstRow, shownRows, setFirstRow }: ListProps) {
  const store = shell.current.value;
  const project = store.state.document.value;
  const list = useRef<HTMLDivElement>(null);
  const active = useRef<RowDrag | null>(null);
  const lastScroll = useRef(0);
  const [drop, setDrop] = useState<LayerDrop | null>(null);
  const [announcement, setAnnouncement] = useState('');
  const [focusRow, setFocusRow] = useState<string | null>(null);
  const rowsShown = rows.slice(firstRow, firstRow + shownRows);
  const base = symbolBaseLayerId(shell, project);

  // A keyboard drag moves the focus to the row of its marker, and back to the dragged row when it ends. The
  // effect of one render may run only as the next render begins (a key pressed before the page painted): it
  // clears its own request then, never a newer one made by that key.
  useEffect(() => {
    if (focusRow === null) return;
    list.current?.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(focusRow)}"] .timeline-layer-name`)?.focus();
    setFocusRow((now) => (now === focusRow ? null : now));
  });

  const show = (next: LayerDrop | null) => {
    if (active.current) active.current.drop = next;
    setDrop(next);
  };
  const end = () => {
    active.current = null;
    setDrop(null);
  };
  const begin = (row: TimelineRowRecord, keyboard: boolean): RowDrag | null => {
    if (editorBusy(shell)) return null;
    const kind = row.folderRowId !== undefined ? 'folder' : 'layer';
    const drag = beginLayerDrag(store, kind, row.folderRowId ?? row.layerId!, base);
    active.current = drag ? { drag, keyboard, drop: null } : null;
    return active.current;
  };

  /** The row under the pointer; past the first or last shown row, that row with the pointer outside it. */
  const rowTargetAt = (clientY: number): RowTarget | null => {
    const elements = [...(list.current?.querySelectorAll<HTMLElement>('.timeline-layer-row') ?? [])];
    if (elements.length === 0) return null;
    const boxes = elements.map((element) => ({ rowId: element.dataset.rowId!, box: element.getBoundingClientRect() }));
    const hit = boxes.find(({ box }) => clientY >= box.top && clientY < box.bottom) ?? (clientY < boxes[0].box.top ? boxes[0] : boxes[boxes.length - 1]);
    return { rowId: hit.rowId, offset: clientY - hit.box.top, height: hit.box.height };
  };

  /** The marker follows the pointer: the rows scroll near the list's edges and the drop under the pointer is shown. */
  const follow = (current: RowDrag, clientY: number) => {
    const box = list.current!.getBoundingClientRect();
    const now = performance.now();
    const step = autoScrollStep(clientY, box.top, box.bottom, now, lastScroll.current);
    if (step !== 0) {
      lastScroll.current = now;
      setFirstRow(Math.min(Math.max(0, firstRow + step), Math.max(0, rows.length - shownRows)));
    }
    const target = rowTargetAt(clientY);
    const next = target ? layerDropAt(store.state.document.value, current.drag, target, base) : null;
    if (JSON.stringify(current.drop) !== JSON.stringify(next)) show(next);
  };
  // The scroll position changes between moves; the window listeners read the latest closure.
  const followLatest = useRef(follow);
  followLatest.current = follow;

  /**
   * A primary-button press on a row (not on its toggles) becomes a drag once
   * the pointer has travelled a few pixels; releasing drops the row where the
   * marker shows, and Escape, a cancelled pointer or a lost window focus end
   * the drag without a change. Plain pointer events serve every host alike.
   */
  const onPointerDown = (event: PointerEvent, row: TimelineRowRecord) => {
    if (event.button !== 0 || event.pointerType === 'touch' || active.current) return;
    if (event.target instanceof Element && event.target.closest('.timeline-row-toggle, input')) return;
    const start = { x: event.clientX, y: event.clientY };
    const pointerId = event.pointerId;
    let dragging: RowDrag | null = null;
    const stop = () => {
      window.removeEventListener('pointermove', onMove, true);
      window.removeEventListener('pointerup', onUp, true);
      window.removeEventListener('pointercancel', cancel, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', cancel);
      list.current?.classList.remove('dragging');
    };
    const cancel = () => {
      stop();
      if (dragging && active.current === dragging) end();
    };
    const onMove = (move: PointerEvent) => {
      if (move.pointerId !== pointerId) return;
      if (!dragging) {
        if (!layerDragStarts(start, { x: move.clientX, y: move.clientY })) return;
        dragging = begin(row, false);
        if (!dragging) {
          stop();
          return;
        }
        list.current?.classList.add('dragging');
      }
      move.preventDefault();
      followLatest.current(dragging, move.clientY);
    };
    const onUp = (up: PointerEvent) => {
      if (up.pointerId !== pointerId) return;
      stop();
      const current = dragging;
      if (!current || active.current !== current) return;
      end();
      if (current.drop) dropLayer(store, current.drag, current.drop, base);
    };
    const onKey = (key: KeyboardEvent) => {
      if (key.key !== 'Escape' || !dragging) return;
      key.preventDefault();
      key.stopPropagation();
      cancel();
    };
    window.addEventListener('pointermove', onMove, true);
    window.addEventListener('pointerup', onUp, true);
    window.addEventListener('pointercancel', cancel, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', cancel);
  };

  /** Alt+Up/Down start or move a keyboard drag; Enter drops it and Escape cancels it. Answers whether the key was used. */
  const onKeyboardDrag = (event: KeyboardEvent, row: TimelineRowRecord): boolean => {
    const current = active.current;
    const arrow = event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown');
    if (!arrow && !(current?.keyboard && (event.key === 'Enter' || event.key === 'Escape'))) return false;
    event.preventDefault();
    event.stopPropagation();
    if (event.key === 'Escape' && current) {
      end();
      setAnnouncement('Drag cancelled');
      setFocusRow(current.drag.kind === 'folder' ? `folder:${current.drag.id}` : current.drag.id);
      return true;
    }
    if (event.key === 'Enter' && current) {
      end();
      setAnnouncement('');
      const rowId = current.drag.kind === 'folder' ? `folder:${current.drag.id}` : current.drag.id;
      if (current.drop && dropLayer(store, current.drag, current.drop, base)) {
        const index = timelineRows(store.state.document.value, timelineView(store).collapsed.value).findIndex((entry) => entry.id === rowId);
        if (index >= 0 && (index < firstRow || index >= firstRow + shownRows)) setFirstRow(Math.max(0, index - shownRows + 1));
      }
      setFocusRow(rowId);
      return true;
    }
    const dragging = current?.keyboard ? current : begin(row, true);
    if (!dragging) return true;
    // The rows of the document the step runs on: a key pressed right after a drop arrives before the list shows the new order.
    const document = store.state.document.value;
    const shownOrder = timelineRows(document, timelineView(store).collapsed.value);
    const next = stepKeyboardDrop(document, shownOrder, dragging.drag, dragging.drop, event.key === 'ArrowDown' ? 1 : -1, base);
    if (!next) return true;
    show(next);
    setAnnouncement(dropDescription(document, next));
    const markerIndex = shownOrder.findIndex((entry) => entry.id === next.markerRowId);
    if (markerIndex >= 0 && markerIndex < firstRow) setFirstRow(markerIndex);
    else if (markerIndex >= firstRow + shownRows) setFirstRow(markerIndex - shownRows + 1);
    // The focus follows the marker, so that the keys keep reaching the list when it scrolls.
    setFocusRow(next.markerRowId);
    return true;
  };

  return (
    <>
    <div ref={list} class="timeline-layers" aria-label="Timeline layers" role="list"
      onFocusOut={(event) => {
        const to = event.relatedTarget as Node | null;
        if (active.current?.keyboard && to !== null && !list.current?.contains(to)) end();
      }}>
      <div class="timeline-layers-head"><span class="timeline-layer-heading">Layer</span><span class="timeline-toggle-heading">Outline</span><span class="timeline-toggle-heading">Hide</span><span class="timeline-toggle-heading">Lock</span></div>
      {rowsShown.map((row) => (
        <TimelineRow key={row.id} shell={shell} row={row} marker={drop && drop.markerRowId === row.id ? dropMarkerClass(drop) : ''}
          onPointerDown={onPointerDown} onKeyboardDrag={onKeyboardDrag} />
      ))}
    </div>
    <p class="visually-hidden timeline-drag-status" aria-live="assertive" aria-atomic="true">{announcement}</p>
    </>
  );
}

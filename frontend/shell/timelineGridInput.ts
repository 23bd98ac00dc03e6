// The timeline grid's pointer, wheel, key and context-menu handling: pressing
// the ruler or a cell moves the playhead and selects frames, dragging the
// selected frames moves or copies them, and the keys walk the grid. Each
// handler takes the render's grid context.
import type { RefObject } from 'preact';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setCurrentFrame, setSelection, showNotice } from '../document/editorView';
import type { Project } from '../document/records';
import type { TimelineRow } from '../timeline/folders';
import { soundNamesAt, type SoundBand } from '../timeline/soundBands';
import { autoScrollFrames, autoScrollRows, cellAt, gridKey, largestFrameStart, layersBetween, RULER_HEIGHT, SOUND_STRIP_HEIGHT, visibleCells, zoomCells } from '../timeline/timelineGrid';
import { moveFrameBlockEdit, symbolTimelineOf } from '../timeline/timelineEdits';
import { selectFrames, type FrameSelection, type FutureCell, type TimelineView } from '../timeline/timelineState';
import { openEditorContextMenu } from './ContextMenu';
import { editorBusy, type ShellState } from './shellState';

export interface GridDrag {
  anchorFrame: number;
  anchorLayerId: string;
  pointerId: number;
  ruler: boolean;
  lastScroll: number;
  /** The future cell a press beyond the duration chose; moving onto another cell turns it into a range. */
  future?: number;
  /** A drag of the selected frames: the dragged tracks and range, the pressed frame and the drop so far. */
  block?: { tracks: string[]; start: number; end: number; pressed: number; copy: boolean; at: number; targets: string[] };
}

export type DropPreview = { layerIds: readonly string[]; at: number; end: number } | null;

/** What one render of the timeline panel gives the grid's handlers. */
export interface TimelineGrid {
  shell: ShellState;
  store: EditorStore;
  view: TimelineView;
  project: Project;
  frame: number;
  layerId: string;
  range: FrameSelection | null;
  rows: TimelineRow[];
  rowsShown: TimelineRow[];
  firstFrame: number;
  firstRow: number;
  cellWidth: number;
  cells: number;
  shownRows: number;
  maxLayerStart: number;
  /** Frames at or beyond this are out of reach. */
  limit: number;
  size: { width: number; height: number };
  anchor: { frame: number; layerId: string };
  futureCell: FutureCell | null;
  bands: SoundBand[];
  canvas: RefObject<HTMLCanvasElement | null>;
  drag: { current: GridDrag | null };
  setAnchor(anchor: { frame: number; layerId: string }): void;
  setDropPreview(preview: DropPreview): void;
  setFrameStart(start: number): void;
  setLayerStart(start: number): void;
  setCellWidth(width: number): void;
}

/** Remembers a cell at or beyond the duration with the document, revision, playhead and layer it belongs to. */
function chooseFutureCell({ store, view }: TimelineGrid, onLayer: string, at: number): void {
  const now = store.state;
  view.futureCell.value = { frame: at, layerId: onLayer, document: now.document.value, revision: now.revision.value, playhead: now.frame.value };
}

function setRange(grid: TimelineGrid, anchorFrame: number, anchorLayerId: string, toFrame: number, toLayerId: string): void {
  const start = Math.min(anchorFrame, toFrame);
  const end = Math.max(anchorFrame, toFrame);
  const layerIds = layersBetween(grid.rows, anchorLayerId, toLayerId);
  selectFrames(grid.store, end > start || layerIds.length > 1 ? { layerIds, start, end } : null);
}

function pointAt(grid: TimelineGrid, event: PointerEvent | MouseEvent) {
  const box = grid.canvas.current!.getBoundingClientRect();
  return { x: Math.min(Math.max(0, event.clientX - box.left), grid.size.width - 1), y: event.clientY - box.top };
}

/**
 * The block a press at a cell drags: the selected range when the cell lies
 * in it, else the key on the current cell (the current frame of the current
 * layer), in the order of the selection's rows top first.
 */
function blockAt({ project, range, rows, layerId, frame }: TimelineGrid, pressedLayer: string, pressedFrame: number) {
  if (pressedFrame >= project.duration) return undefined;
  if (range && range.layerIds.includes(pressedLayer) && pressedFrame >= range.start && pressedFrame <= range.end) {
    const order = rows.map((entry) => entry.layerId);
    return { tracks: [...range.layerIds].sort((a, b) => order.indexOf(a) - order.indexOf(b)), start: range.start, end: range.end };
  }
  const current = project.layers.find((entry) => entry.id === pressedLayer);
  if (!range && pressedLayer === layerId && pressedFrame === frame && current?.keys.some((key) => key.frame === frame)) return { tracks: [pressedLayer], start: frame, end: frame };
  return undefined;
}

export function gridPointerDown(grid: TimelineGrid, event: PointerEvent): void {
  const { shell, store, drag, anchor, layerId, project } = grid;
  if (event.button !== 0 || drag.current) return;
  const { x, y } = pointAt(grid, event);
  const cell = cellAt(x, y, grid.firstFrame, grid.cellWidth);
  // The sampled motion stage shows the current frame: its ruler still moves it.
  if (editorBusy(shell, { allowSampledStage: cell.row < 0 })) return;
  const element = grid.canvas.current!;
  element.focus();
  if (cell.frame >= grid.limit) return;
  shell.mode.setTimelinePlaying(false);
  if (cell.row < 0) {
    setCurrentFrame(store, cell.frame);
    if (event.shiftKey) setRange(grid, anchor.frame, anchor.layerId, Math.min(cell.frame, project.duration - 1), layerId);
    drag.current = { anchorFrame: event.shiftKey ? anchor.frame : cell.frame, anchorLayerId: layerId, pointerId: event.pointerId, ruler: true, lastScroll: 0 };
    element.setPointerCapture?.(event.pointerId);
    return;
  }
  const row = grid.rowsShown[cell.row];
  if (!row) return;
  if (row.folderRowId !== undefined) {
    grid.view.folderId.value = row.folderRowId;
    return;
  }
  if (pressCell(grid, event, row.layerId!, cell.frame)) element.setPointerCapture?.(event.pointerId);
}

/** A press on a layer's cell: drags the block under it, or moves the playhead there and starts a selection; false when nothing starts. */
function pressCell(grid: TimelineGrid, event: PointerEvent, rowLayer: string, cellFrame: number): boolean {
  const { store, drag, project, view } = grid;
  const target = Math.min(cellFrame, project.duration - 1);
  const block = blockAt(grid, rowLayer, cellFrame);
  if (!event.shiftKey && block) {
    if (block.tracks.some((id) => project.layers.find((entry) => entry.id === id)?.locked !== false)) {
      showNotice(store, new Error('Unlock the selected layers before moving frames.'));
      return false;
    }
    const copy = event.altKey || event.ctrlKey || event.metaKey;
    drag.current = { anchorFrame: target, anchorLayerId: rowLayer, pointerId: event.pointerId, ruler: false, lastScroll: 0, block: { ...block, pressed: cellFrame, copy, at: block.start, targets: block.tracks } };
    grid.setDropPreview(null);
    return true;
  }
  setActiveLayer(store, rowLayer);
  setCurrentFrame(store, target);
  setSelection(store, []);
  if (cellFrame >= project.duration && !event.shiftKey) {
    chooseFutureCell(grid, rowLayer, cellFrame);
    selectFrames(store, null);
    grid.setAnchor({ frame: target, layerId: rowLayer });
    drag.current = { anchorFrame: target, anchorLayerId: rowLayer, pointerId: event.pointerId, ruler: false, lastScroll: 0, future: cellFrame };
    return true;
  }
  view.futureCell.value = null;
  const from = event.shiftKey ? grid.anchor : { frame: target, layerId: rowLayer };
  if (event.shiftKey) setRange(grid, from.frame, from.layerId, target, rowLayer);
  else {
    selectFrames(store, null);
    grid.setAnchor(from);
  }
  drag.current = { anchorFrame: from.frame, anchorLayerId: from.layerId, pointerId: event.pointerId, ruler: false, lastScroll: 0 };
  return true;
}

/** Names the sounds under the pointer when it rests on the ruler's sound strip. */
function showSoundTitle(grid: TimelineGrid, x: number, y: number): void {
  const onStrip = y >= RULER_HEIGHT - SOUND_STRIP_HEIGHT && y < RULER_HEIGHT;
  const names = onStrip ? soundNamesAt(grid.bands, cellAt(x, y, grid.firstFrame, grid.cellWidth).frame) : '';
  const title = names === '' ? '' : `Sound: ${names}`;
  const canvas = grid.canvas.current;
  if (canvas && canvas.title !== title) canvas.title = title;
}

export function gridPointerMove(grid: TimelineGrid, event: PointerEvent): void {
  const { store, rowsShown, project, size } = grid;
  const active = grid.drag.current;
  const { x, y } = pointAt(grid, event);
  if (!active) showSoundTitle(grid, x, y);
  if (!active || active.pointerId !== event.pointerId) return;
  const now = performance.now();
  if (now - active.lastScroll >= 80) {
    const step = autoScrollFrames(x, size.width);
    const rowStep = active.ruler ? 0 : autoScrollRows(y, size.height);
    if (step !== 0 || rowStep !== 0) active.lastScroll = now;
    if (step !== 0) grid.setFrameStart(Math.min(Math.max(0, grid.firstFrame + step), Math.max(0, project.duration - grid.cells)));
    if (rowStep !== 0) grid.setLayerStart(Math.min(Math.max(0, grid.firstRow + rowStep), grid.maxLayerStart));
  }
  const cell = cellAt(x, y, grid.firstFrame, grid.cellWidth);
  if (active.block) {
    dragBlock(grid, active.block, cell);
    return;
  }
  if (active.future !== undefined) {
    if (cell.frame === active.future && rowsShown[cell.row]?.layerId === active.anchorLayerId) return;
    active.future = undefined;
    grid.view.futureCell.value = null;
  }
  const target = Math.min(cell.frame, project.duration - 1, grid.limit - 1);
  setCurrentFrame(store, target);
  if (active.ruler) {
    if (event.shiftKey) setRange(grid, active.anchorFrame, active.anchorLayerId, target, active.anchorLayerId);
    return;
  }
  const row = rowsShown[Math.min(Math.max(0, cell.row), rowsShown.length - 1)];
  const toLayer = row?.layerId ?? grid.layerId;
  if (row?.layerId !== undefined) setActiveLayer(store, row.layerId);
  setRange(grid, active.anchorFrame, active.anchorLayerId, target, toLayer);
}

/** Moves the dragged block's drop to the cell: its frame offset and the tracks from the row under the pointer. */
function dragBlock(grid: TimelineGrid, block: NonNullable<GridDrag['block']>, cell: { frame: number; row: number }): void {
  const { rows, rowsShown } = grid;
  const length = block.end - block.start + 1;
  block.at = Math.min(Math.max(0, block.start + cell.frame - block.pressed), 100_000 - length);
  const layerRows = rows.filter((entry) => entry.layerId !== undefined).map((entry) => entry.layerId!);
  const under = rowsShown[Math.min(Math.max(0, cell.row), rowsShown.length - 1)]?.layerId;
  const from = under === undefined ? -1 : layerRows.indexOf(under);
  if (from >= 0) block.targets = layerRows.slice(from, from + block.tracks.length);
  grid.setDropPreview(block.targets.length === block.tracks.length ? { layerIds: block.targets, at: block.at, end: block.at + length - 1 } : null);
}

/** The end of a press (or its cancel): a dragged block is moved or copied where it was dropped. */
export function gridPointerUp(grid: TimelineGrid, event: PointerEvent): void {
  const active = grid.drag.current;
  if (active?.pointerId !== event.pointerId) return;
  grid.drag.current = null;
  const block = active.block;
  if (!block) return;
  grid.setDropPreview(null);
  if (event.type !== 'pointerup' || block.targets.length !== block.tracks.length) return;
  const mappings = block.tracks.map((sourceId, index) => ({ sourceId, targetId: block.targets[index] }));
  if (block.at === block.start && mappings.every((mapping) => mapping.sourceId === mapping.targetId)) return;
  moveFrameBlockEdit(grid.store, mappings, block.start, block.end, block.at, block.copy);
}

/** Right-clicking a cell outside the selection chooses it first; layer and folder rows open their own menus. */
export function gridContextMenu(grid: TimelineGrid, event: MouseEvent): void {
  const { shell, store, project, range, view } = grid;
  if (grid.drag.current) return;
  const { x, y } = pointAt(grid, event);
  const cell = cellAt(x, y, grid.firstFrame, grid.cellWidth);
  if (cell.frame >= grid.limit) return;
  if (cell.row < 0) {
    const last = project.duration - 1;
    setCurrentFrame(store, Math.min(cell.frame, last));
    if (cell.frame > last) chooseFutureCell(grid, grid.layerId, cell.frame);
    else view.futureCell.value = null;
    openEditorContextMenu(shell, event, 'ruler', grid.canvas.current);
    return;
  }
  const row = grid.rowsShown[cell.row];
  if (row?.layerId !== undefined && cell.frame >= project.duration) {
    setActiveLayer(store, row.layerId);
    setCurrentFrame(store, project.duration - 1);
    selectFrames(store, null);
    chooseFutureCell(grid, row.layerId, cell.frame);
  } else if (row?.layerId !== undefined) {
    view.futureCell.value = null;
    const inside = range !== null && range.layerIds.includes(row.layerId) && cell.frame >= range.start && cell.frame <= range.end;
    if (!inside) {
      setActiveLayer(store, row.layerId);
      setCurrentFrame(store, cell.frame);
      selectFrames(store, null);
      grid.setAnchor({ frame: cell.frame, layerId: row.layerId });
    }
  }
  openEditorContextMenu(shell, event, 'timeline', grid.canvas.current);
}

/** The wheel zooms the cells about the pointer. */
export function gridWheel(grid: TimelineGrid, event: WheelEvent): void {
  if (grid.drag.current || editorBusy(grid.shell)) return;
  event.preventDefault();
  const box = grid.canvas.current!.getBoundingClientRect();
  const next = zoomCells({ cellWidth: grid.cellWidth, frameStart: grid.firstFrame }, event.deltaY, event.clientX - box.left, (width) =>
    largestFrameStart(grid.project.duration, visibleCells(grid.size.width, width), grid.limit),
  );
  grid.setCellWidth(next.cellWidth);
  grid.setFrameStart(next.frameStart);
}

export function gridKeyDown(grid: TimelineGrid, event: KeyboardEvent): void {
  const { store, frame, layerId, anchor, range, rows, firstRow, shownRows } = grid;
  if (grid.futureCell && (event.key === 'Delete' || event.key === 'Backspace' || ((event.ctrlKey || event.metaKey) && ['c', 'x', 'v'].includes(event.key.toLowerCase())))) {
    event.preventDefault();
    event.stopPropagation();
    return;
  }
  if (event.key === 'Escape') {
    if (grid.drag.current) {
      grid.drag.current = null;
      grid.setDropPreview(null);
    } else {
      selectFrames(store, null);
      grid.view.futureCell.value = null;
    }
    event.preventDefault();
    return;
  }
  const focus = { frame, layerId, anchorFrame: anchor.frame, anchorLayerId: anchor.layerId, range: range ? { start: range.start, end: range.end } : null };
  const next = gridKey(grid.project, rows, focus, event.key, { shift: event.shiftKey, ctrl: event.ctrlKey || event.metaKey, symbolTimeline: symbolTimelineOf(store) !== undefined });
  if (!next) return;
  event.preventDefault();
  event.stopPropagation();
  setActiveLayer(store, next.layerId);
  setCurrentFrame(store, next.frame);
  if (next.range) setRange(grid, next.anchorFrame, next.anchorLayerId, next.frame, next.layerId);
  else {
    selectFrames(store, null);
    grid.setAnchor({ frame: next.frame, layerId: next.layerId });
  }
  const rowIndex = rows.findIndex((row) => row.layerId === next.layerId);
  if (rowIndex < firstRow) grid.setLayerStart(rowIndex);
  else if (rowIndex >= firstRow + shownRows) grid.setLayerStart(rowIndex - shownRows + 1);
}

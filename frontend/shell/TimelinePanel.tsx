// The timeline panel: a header of transport and key buttons, the layer list
// beside the painted frame grid, scrollbars and the layer buttons. Only the
// visible rows exist as elements and only the visible cells are painted, so
// the panel stays fast for thousands of layers and frames.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { setActiveLayer, setCurrentFrame, setSelection, showNotice } from '../document/editorView';
import { moveFrameBlockEdit, symbolTimelineOf } from '../timeline/timelineEdits';
import { paintTimeline } from '../timeline/paintTimeline';
import { timelineRows } from '../timeline/folders';
import { soundBands, soundNamesAt } from '../timeline/soundBands';
import {
  DEFAULT_CELL_WIDTH,
  GRID_INSTRUCTIONS,
  ROW_HEIGHT,
  RULER_HEIGHT,
  SOUND_STRIP_HEIGHT,
  autoScrollFrames,
  autoScrollRows,
  cellAt,
  frameLimit,
  gridKey,
  gridStatus,
  largestFrameStart,
  largestLayerStart,
  layersBetween,
  revealFrame,
  scrollbarTarget,
  visibleCells,
  visibleRows,
  zoomCells,
} from '../timeline/timelineGrid';
import { liveFutureCell, selectFrames, timelineView } from '../timeline/timelineState';
import { commandEnabled, editorCommand, runCommand } from './commands';
import type { ShellState } from './shellState';
import { editorBusy } from './shellState';
import { canvasThemeColors } from './themes';
import { openEditorContextMenu } from './ContextMenu';
import { TimelineLayerList } from './TimelineLayerList';
import { symbolEditingExclusion } from './editorMode';

interface GridDrag {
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

/** Home, End, PageUp and PageDown on a scrollbar; a page is the visible rows or cells, at least 1. */
function scrollbarKey(event: KeyboardEvent, value: number, maximum: number, visible: number, set: (value: number) => void): void {
  const next = scrollbarTarget(event.key, value, maximum, visible);
  if (next === undefined) return;
  event.preventDefault();
  set(next);
}

function CommandButton({ shell, id, label, text, disabled }: { shell: ShellState; id: string; label: string; text: string; disabled?: boolean }) {
  const command = editorCommand(id);
  const context = { shell, origin: null };
  return (
    <button type="button" aria-label={label} title={label} disabled={disabled || !commandEnabled(command, context)}
      onClick={(event) => runCommand(command, { shell, origin: event.currentTarget })}>
      {text}
    </button>
  );
}

export function TimelinePanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const state = store.state;
  const view = timelineView(store);
  const project = state.document.value;
  const frame = state.frame.value;
  const layerId = state.activeLayerId.value;
  const range = view.selection.value;
  const rows = timelineRows(project, view.collapsed.value);
  const canvas = useRef<HTMLCanvasElement>(null);
  const drag = useRef<GridDrag | null>(null);
  const [size, setSize] = useState({ width: 600, height: 200 });
  const [cellWidth, setCellWidth] = useState(DEFAULT_CELL_WIDTH);
  const [frameStart, setFrameStart] = useState(0);
  const [layerStart, setLayerStart] = useState(0);
  const [anchor, setAnchor] = useState({ frame, layerId });
  const [dropPreview, setDropPreview] = useState<{ layerIds: readonly string[]; at: number; end: number } | null>(null);
  const limit = frameLimit(shell.mode.session('symbolInPlace').value);
  const cells = visibleCells(size.width, cellWidth);
  const shownRows = visibleRows(size.height);
  const maxFrameStart = largestFrameStart(project.duration, cells, limit);
  const maxLayerStart = largestLayerStart(rows.length, shownRows);
  const firstFrame = Math.min(frameStart, maxFrameStart);
  const firstRow = Math.min(layerStart, maxLayerStart);
  const rowsShown = rows.slice(firstRow, firstRow + shownRows);
  const layer = project.layers.find((entry) => entry.id === layerId);

  // Follow the panel's size.
  useEffect(() => {
    const element = canvas.current;
    if (!element) return undefined;
    const measure = () => setSize({ width: Math.max(1, element.clientWidth), height: Math.max(RULER_HEIGHT, element.clientHeight) });
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);

  // Keep the current frame in view.
  useEffect(() => {
    setFrameStart((start) => revealFrame(frame, Math.min(start, maxFrameStart), cells, maxFrameStart));
  }, [frame, cells, maxFrameStart]);

  const bands = useMemo(() => soundBands(project), [project]);

  // Paint.
  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(size.width * ratio);
    const height = Math.round(size.height * ratio);
    if (element.width !== width) element.width = width;
    if (element.height !== height) element.height = height;
    const selectedTracks = range?.layerIds ?? [layerId];
    paintTimeline(context, {
      width: size.width,
      height: size.height,
      rows: rowsShown.map((row) => ({ layer: row.layerId !== undefined ? project.layers.find((entry) => entry.id === row.layerId) : undefined })),
      duration: project.duration,
      frame,
      frameLabels: project.frameLabels ?? [],
      frameComments: project.frameComments ?? [],
      frameScripts: project.frameScripts ?? [],
      frameStart: firstFrame,
      cellWidth,
      layerId,
      start: range?.start ?? frame,
      end: range?.end ?? frame,
      selectedTracks,
      blockSelected: false,
      timelineDrag: dropPreview,
      soundBands: bands,
      multiTrack: selectedTracks.length > 1,
      hideGeneratedKeyMarkers: shell.mode.excludes(symbolEditingExclusion).value,
      timelineContextCell: futureCell ? { layerId: futureCell.layerId, frame: futureCell.frame } : null,
      colors: canvasThemeColors(),
      forcedColors: typeof matchMedia === 'function' && matchMedia('(forced-colors: active)').matches,
      devicePixelRatio: ratio,
    });
  });

  const futureCell = liveFutureCell(store);
  /** Remembers a cell at or beyond the duration with the document, revision, playhead and layer it belongs to. */
  const chooseFutureCell = (onLayer: string, at: number) => {
    const now = store.state;
    view.futureCell.value = { frame: at, layerId: onLayer, document: now.document.value, revision: now.revision.value, playhead: now.frame.value };
  };

  const setRange = (anchorFrame: number, anchorLayerId: string, toFrame: number, toLayerId: string) => {
    const start = Math.min(anchorFrame, toFrame);
    const end = Math.max(anchorFrame, toFrame);
    const layerIds = layersBetween(rows, anchorLayerId, toLayerId);
    selectFrames(store, end > start || layerIds.length > 1 ? { layerIds, start, end } : null);
  };

  const pointAt = (event: PointerEvent) => {
    const box = canvas.current!.getBoundingClientRect();
    return { x: Math.min(Math.max(0, event.clientX - box.left), size.width - 1), y: event.clientY - box.top };
  };

  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || drag.current) return;
    const { x, y } = pointAt(event);
    const cell = cellAt(x, y, firstFrame, cellWidth);
    // The sampled motion stage shows the current frame: its ruler still moves it.
    if (editorBusy(shell, { allowSampledStage: cell.row < 0 })) return;
    const element = canvas.current!;
    element.focus();
    if (cell.frame >= limit) return;
    shell.mode.setTimelinePlaying(false);
    if (cell.row < 0) {
      setCurrentFrame(store, cell.frame);
      if (event.shiftKey) setRange(anchor.frame, anchor.layerId, Math.min(cell.frame, project.duration - 1), layerId);
      drag.current = { anchorFrame: event.shiftKey ? anchor.frame : cell.frame, anchorLayerId: layerId, pointerId: event.pointerId, ruler: true, lastScroll: 0 };
    } else {
      const row = rowsShown[cell.row];
      if (!row) return;
      if (row.folderRowId !== undefined) {
        view.folderId.value = row.folderRowId;
        return;
      }
      const target = Math.min(cell.frame, project.duration - 1);
      const block = blockAt(row.layerId!, cell.frame);
      if (!event.shiftKey && block) {
        if (block.tracks.some((id) => project.layers.find((entry) => entry.id === id)?.locked !== false)) {
          showNotice(store, new Error('Unlock the selected layers before moving frames.'));
          return;
        }
        const copy = event.altKey || event.ctrlKey || event.metaKey;
        drag.current = { anchorFrame: target, anchorLayerId: row.layerId!, pointerId: event.pointerId, ruler: false, lastScroll: 0, block: { ...block, pressed: cell.frame, copy, at: block.start, targets: block.tracks } };
        setDropPreview(null);
        element.setPointerCapture?.(event.pointerId);
        return;
      }
      setActiveLayer(store, row.layerId!);
      setCurrentFrame(store, target);
      setSelection(store, []);
      if (cell.frame >= project.duration && !event.shiftKey) {
        chooseFutureCell(row.layerId!, cell.frame);
        selectFrames(store, null);
        setAnchor({ frame: target, layerId: row.layerId! });
        drag.current = { anchorFrame: target, anchorLayerId: row.layerId!, pointerId: event.pointerId, ruler: false, lastScroll: 0, future: cell.frame };
        element.setPointerCapture?.(event.pointerId);
        return;
      }
      view.futureCell.value = null;
      const from = event.shiftKey ? anchor : { frame: target, layerId: row.layerId! };
      if (event.shiftKey) setRange(from.frame, from.layerId, target, row.layerId!);
      else {
        selectFrames(store, null);
        setAnchor(from);
      }
      drag.current = { anchorFrame: from.frame, anchorLayerId: from.layerId, pointerId: event.pointerId, ruler: false, lastScroll: 0 };
    }
    element.setPointerCapture?.(event.pointerId);
  };

  /** Names the sounds under the pointer when it rests on the ruler's sound strip. */
  const showSoundTitle = (x: number, y: number) => {
    const onStrip = y >= RULER_HEIGHT - SOUND_STRIP_HEIGHT && y < RULER_HEIGHT;
    const names = onStrip ? soundNamesAt(bands, cellAt(x, y, firstFrame, cellWidth).frame) : '';
    const title = names === '' ? '' : `Sound: ${names}`;
    if (canvas.current && canvas.current.title !== title) canvas.current.title = title;
  };

  const onPointerMove = (event: PointerEvent) => {
    const active = drag.current;
    const { x, y } = pointAt(event);
    if (!active) showSoundTitle(x, y);
    if (!active || active.pointerId !== event.pointerId) return;
    const now = performance.now();
    if (now - active.lastScroll >= 80) {
      const step = autoScrollFrames(x, size.width);
      const rowStep = active.ruler ? 0 : autoScrollRows(y, size.height);
      if (step !== 0 || rowStep !== 0) active.lastScroll = now;
      if (step !== 0) setFrameStart(Math.min(Math.max(0, firstFrame + step), Math.max(0, project.duration - cells)));
      if (rowStep !== 0) setLayerStart(Math.min(Math.max(0, firstRow + rowStep), maxLayerStart));
    }
    const cell = cellAt(x, y, firstFrame, cellWidth);
    if (active.block) {
      const block = active.block;
      const length = block.end - block.start + 1;
      block.at = Math.min(Math.max(0, block.start + cell.frame - block.pressed), 100_000 - length);
      const layerRows = rows.filter((entry) => entry.layerId !== undefined).map((entry) => entry.layerId!);
      const under = rowsShown[Math.min(Math.max(0, cell.row), rowsShown.length - 1)]?.layerId;
      const from = under === undefined ? -1 : layerRows.indexOf(under);
      if (from >= 0) block.targets = layerRows.slice(from, from + block.tracks.length);
      setDropPreview(block.targets.length === block.tracks.length ? { layerIds: block.targets, at: block.at, end: block.at + length - 1 } : null);
      return;
    }
    if (active.future !== undefined) {
      if (cell.frame === active.future && rowsShown[cell.row]?.layerId === active.anchorLayerId) return;
      active.future = undefined;
      view.futureCell.value = null;
    }
    const target = Math.min(cell.frame, project.duration - 1, limit - 1);
    setCurrentFrame(store, target);
    if (active.ruler) {
      if (event.shiftKey) setRange(active.anchorFrame, active.anchorLayerId, target, active.anchorLayerId);
      return;
    }
    const row = rowsShown[Math.min(Math.max(0, cell.row), rowsShown.length - 1)];
    const toLayer = row?.layerId ?? layerId;
    if (row?.layerId !== undefined) setActiveLayer(store, row.layerId);
    setRange(active.anchorFrame, active.anchorLayerId, target, toLayer);
  };

  const onPointerUp = (event: PointerEvent) => {
    const active = drag.current;
    if (active?.pointerId !== event.pointerId) return;
    drag.current = null;
    const block = active.block;
    if (!block) return;
    setDropPreview(null);
    if (event.type !== 'pointerup' || block.targets.length !== block.tracks.length) return;
    const mappings = block.tracks.map((sourceId, index) => ({ sourceId, targetId: block.targets[index] }));
    if (block.at === block.start && mappings.every((mapping) => mapping.sourceId === mapping.targetId)) return;
    moveFrameBlockEdit(store, mappings, block.start, block.end, block.at, block.copy);
  };

  /**
   * The block a press at a cell drags: the selected range when the cell lies
   * in it, else the key on the current cell (the current frame of the current
   * layer), in the order of the selection's rows top first.
   */
  const blockAt = (pressedLayer: string, pressedFrame: number) => {
    if (pressedFrame >= project.duration) return undefined;
    if (range && range.layerIds.includes(pressedLayer) && pressedFrame >= range.start && pressedFrame <= range.end) {
      const order = rows.map((entry) => entry.layerId);
      return { tracks: [...range.layerIds].sort((a, b) => order.indexOf(a) - order.indexOf(b)), start: range.start, end: range.end };
    }
    const current = project.layers.find((entry) => entry.id === pressedLayer);
    if (!range && pressedLayer === layerId && pressedFrame === frame && current?.keys.some((key) => key.frame === frame)) return { tracks: [pressedLayer], start: frame, end: frame };
    return undefined;
  };

  /** Right-clicking a cell outside the selection chooses it first; layer and folder rows open their own menus. */
  const onContextMenu = (event: MouseEvent) => {
    if (drag.current) return;
    const { x, y } = pointAt(event as PointerEvent);
    const cell = cellAt(x, y, firstFrame, cellWidth);
    if (cell.frame >= limit) return;
    if (cell.row < 0) {
      const last = project.duration - 1;
      setCurrentFrame(store, Math.min(cell.frame, last));
      if (cell.frame > last) chooseFutureCell(layerId, cell.frame);
      else view.futureCell.value = null;
      openEditorContextMenu(shell, event, 'ruler', canvas.current);
      return;
    }
    const row = rowsShown[cell.row];
    if (row?.layerId !== undefined && cell.frame >= project.duration) {
      setActiveLayer(store, row.layerId);
      setCurrentFrame(store, project.duration - 1);
      selectFrames(store, null);
      chooseFutureCell(row.layerId, cell.frame);
    } else if (row?.layerId !== undefined) {
      view.futureCell.value = null;
      const inside = range !== null && range.layerIds.includes(row.layerId) && cell.frame >= range.start && cell.frame <= range.end;
      if (!inside) {
        setActiveLayer(store, row.layerId);
        setCurrentFrame(store, cell.frame);
        selectFrames(store, null);
        setAnchor({ frame: cell.frame, layerId: row.layerId });
      }
    }
    openEditorContextMenu(shell, event, 'timeline', canvas.current);
  };

  const onWheel = (event: WheelEvent) => {
    if (drag.current || editorBusy(shell)) return;
    event.preventDefault();
    const box = canvas.current!.getBoundingClientRect();
    const next = zoomCells({ cellWidth, frameStart: firstFrame }, event.deltaY, event.clientX - box.left, (width) =>
      largestFrameStart(project.duration, visibleCells(size.width, width), limit),
    );
    setCellWidth(next.cellWidth);
    setFrameStart(next.frameStart);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (futureCell && (event.key === 'Delete' || event.key === 'Backspace' || ((event.ctrlKey || event.metaKey) && ['c', 'x', 'v'].includes(event.key.toLowerCase())))) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    if (event.key === 'Escape') {
      if (drag.current) {
        drag.current = null;
        setDropPreview(null);
      } else {
        selectFrames(store, null);
        view.futureCell.value = null;
      }
      event.preventDefault();
      return;
    }
    const focus = { frame, layerId, anchorFrame: anchor.frame, anchorLayerId: anchor.layerId, range: range ? { start: range.start, end: range.end } : null };
    const next = gridKey(project, rows, focus, event.key, { shift: event.shiftKey, ctrl: event.ctrlKey || event.metaKey, symbolTimeline: symbolTimelineOf(store) !== undefined });
    if (!next) return;
    event.preventDefault();
    event.stopPropagation();
    setActiveLayer(store, next.layerId);
    setCurrentFrame(store, next.frame);
    if (next.range) setRange(next.anchorFrame, next.anchorLayerId, next.frame, next.layerId);
    else {
      selectFrames(store, null);
      setAnchor({ frame: next.frame, layerId: next.layerId });
    }
    const rowIndex = rows.findIndex((row) => row.layerId === next.layerId);
    if (rowIndex < firstRow) setLayerStart(rowIndex);
    else if (rowIndex >= firstRow + shownRows) setLayerStart(rowIndex - shownRows + 1);
  };

  const selectionText = range ? { start: range.start, end: range.end, layers: range.layerIds.length } : null;
  const label = (project.frameLabels ?? []).find((entry) => entry.frame === frame)?.name;
  const comment = (project.frameComments ?? []).find((entry) => entry.frame === frame)?.text;
  const onion = shell.view.value.onionSkin;
  return (
    <div class="timeline-body">
      <div class="timeline-header">
        <strong>TIMELINE</strong>
        <span class="timeline-readout">Frame {frame + 1} / {project.duration}</span>
        {label !== undefined && <span class="timeline-frame-label">{label}</span>}
        {comment !== undefined && <span class="timeline-frame-comment">{comment}</span>}
        <button type="button" aria-label="First frame" title="First frame" onClick={() => setCurrentFrame(store, 0)}>⇤</button>
        <CommandButton shell={shell} id="play" label={shell.mode.timelinePlaying.value ? 'Stop playback' : 'Play animation'} text={shell.mode.timelinePlaying.value ? 'Ⅱ' : '▶'} />
        <button type="button" aria-label="Last frame" title="Last frame" onClick={() => setCurrentFrame(store, project.duration - 1)}>⇥</button>
        <button type="button" aria-label="Onion skin" title="Toggle onion skin" aria-pressed={onion}
          onClick={(event) => runCommand(editorCommand('toggleOnionSkin'), { shell, origin: event.currentTarget })}>▧</button>
        <span class="timeline-time">{(frame / project.fps).toFixed(2)} s</span>
        <CommandButton shell={shell} id="keyframe" label="Keyframe" text="Keyframe" />
        <CommandButton shell={shell} id="blank" label="Blank" text="Blank" />
        <CommandButton shell={shell} id="removeKeys" label="Remove keyframe" text="− Key" disabled={frame === 0} />
      </div>
      <div class="visually-hidden">
        <p id="timeline-instructions">{GRID_INSTRUCTIONS}</p>
        <p class="timeline-live-status" aria-live="polite" aria-atomic="true">{gridStatus(project, frame, layer?.name ?? '', selectionText)}</p>
      </div>
      <div class="timeline-main">
        <TimelineLayerList shell={shell} rows={rows} firstRow={firstRow} shownRows={shownRows} setFirstRow={setLayerStart} />
        <canvas ref={canvas} class="timeline-grid timeline-canvas" tabIndex={0} aria-label="Timeline frames" data-context="timeline"
          aria-describedby="timeline-instructions"
          onPointerDown={onPointerDown} onPointerMove={onPointerMove} onPointerUp={onPointerUp} onPointerCancel={onPointerUp}
          onWheel={onWheel} onKeyDown={onKeyDown} onContextMenu={onContextMenu} />
        <input type="range" class="timeline-scrollbar vertical" aria-label="Timeline layer scroll" min={0} max={maxLayerStart} step={1}
          value={firstRow} aria-valuetext={`First visible layer row ${firstRow + 1}`}
          onInput={(event) => setLayerStart(Number(event.currentTarget.value))}
          onKeyDown={(event) => scrollbarKey(event, firstRow, maxLayerStart, Math.floor((size.height - RULER_HEIGHT) / ROW_HEIGHT), setLayerStart)} />
      </div>
      <input type="range" class="timeline-scrollbar" aria-label="Timeline scroll" min={0} max={maxFrameStart} step={1}
        value={firstFrame} aria-valuetext={`First visible frame ${firstFrame + 1}`}
        onInput={(event) => setFrameStart(Number(event.currentTarget.value))}
        onKeyDown={(event) => scrollbarKey(event, firstFrame, maxFrameStart, Math.floor(size.width / cellWidth), setFrameStart)} />
      <div class="timeline-footer">
        <CommandButton shell={shell} id="addLayer" label="Add layer" text="+" />
        <CommandButton shell={shell} id="deleteLayer" label="Delete layer" text="−" />
        <CommandButton shell={shell} id="layerUp" label="Move layer up" text="↑" />
        <CommandButton shell={shell} id="layerDown" label="Move layer down" text="↓" />
      </div>
    </div>
  );
}

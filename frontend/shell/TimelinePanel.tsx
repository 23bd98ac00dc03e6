// The timeline panel: a header of transport and key buttons, the layer list
// beside the painted frame grid, scrollbars and the layer buttons. Only the
// visible rows exist as elements and only the visible cells are painted, so
// the panel stays fast for thousands of layers and frames.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { paintTimeline } from '../timeline/paintTimeline';
import { timelineRows } from '../timeline/folders';
import { soundBands } from '../timeline/soundBands';
import {
  DEFAULT_CELL_WIDTH,
  GRID_INSTRUCTIONS,
  ROW_HEIGHT,
  RULER_HEIGHT,
  frameLimit,
  gridStatus,
  largestFrameStart,
  largestLayerStart,
  revealFrame,
  scrollbarTarget,
  visibleCells,
  visibleRows,
} from '../timeline/timelineGrid';
import { liveFutureCell, timelineView } from '../timeline/timelineState';
import type { ShellState } from './shellState';
import { canvasThemeColors } from './themes';
import { TimelineLayerList } from './TimelineLayerList';
import { symbolEditingExclusion } from './editorMode';
import { gridContextMenu, gridKeyDown, gridPointerDown, gridPointerMove, gridPointerUp, gridWheel, type DropPreview, type GridDrag, type TimelineGrid } from './timelineGridInput';
import { TimelineFooter, TimelineHeader } from './TimelineTransport';

/** Home, End, PageUp and PageDown on a scrollbar; a page is the visible rows or cells, at least 1. */
function scrollbarKey(event: KeyboardEvent, value: number, maximum: number, visible: number, set: (value: number) => void): void {
  const next = scrollbarTarget(event.key, value, maximum, visible);
  if (next === undefined) return;
  event.preventDefault();
  set(next);
}

/** Paints the grid's visible cells on its canvas at the device's pixel ratio. */
function paintGrid(element: HTMLCanvasElement, grid: TimelineGrid, dropPreview: DropPreview): void {
  const context = element.getContext('2d');
  if (!context) return;
  const { project, size, range, layerId, frame, futureCell, shell } = grid;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.round(size.width * ratio);
  const height = Math.round(size.height * ratio);
  if (element.width !== width) element.width = width;
  if (element.height !== height) element.height = height;
  const selectedTracks = range?.layerIds ?? [layerId];
  paintTimeline(context, {
    width: size.width,
    height: size.height,
    rows: grid.rowsShown.map((row) => ({ layer: row.layerId !== undefined ? project.layers.find((entry) => entry.id === row.layerId) : undefined })),
    duration: project.duration,
    frame,
    frameLabels: project.frameLabels ?? [],
    frameComments: project.frameComments ?? [],
    frameScripts: project.frameScripts ?? [],
    frameStart: grid.firstFrame,
    cellWidth: grid.cellWidth,
    layerId,
    start: range?.start ?? frame,
    end: range?.end ?? frame,
    selectedTracks,
    blockSelected: false,
    timelineDrag: dropPreview,
    soundBands: grid.bands,
    multiTrack: selectedTracks.length > 1,
    hideGeneratedKeyMarkers: shell.mode.excludes(symbolEditingExclusion).value,
    timelineContextCell: futureCell ? { layerId: futureCell.layerId, frame: futureCell.frame } : null,
    colors: canvasThemeColors(),
    forcedColors: typeof matchMedia === 'function' && matchMedia('(forced-colors: active)').matches,
    devicePixelRatio: ratio,
  });
}

/** The grid's size as the panel lays the canvas out: at least one pixel wide and one ruler high. */
function measuredSize(element: HTMLCanvasElement): { width: number; height: number } {
  return { width: Math.max(1, element.clientWidth), height: Math.max(RULER_HEIGHT, element.clientHeight) };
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
  // The size the panel's layout last gave the grid, read where the layout is
  // already done (on mounting and in the resize observer's callback).
  const laidOut = useRef<{ width: number; height: number } | null>(null);
  const [cellWidth, setCellWidth] = useState(DEFAULT_CELL_WIDTH);
  const [frameStart, setFrameStart] = useState(0);
  const [layerStart, setLayerStart] = useState(0);
  const [anchor, setAnchor] = useState({ frame, layerId });
  const [dropPreview, setDropPreview] = useState<DropPreview>(null);
  const limit = frameLimit(shell.mode.session('symbolInPlace').value);
  const cells = visibleCells(size.width, cellWidth);
  const shownRows = visibleRows(size.height);
  const maxFrameStart = largestFrameStart(project.duration, cells, limit);
  const maxLayerStart = largestLayerStart(rows.length, shownRows);
  const firstFrame = Math.min(frameStart, maxFrameStart);
  const firstRow = Math.min(layerStart, maxLayerStart);
  const layer = project.layers.find((entry) => entry.id === layerId);

  // Follow the panel's size.
  useEffect(() => {
    const element = canvas.current;
    if (!element) return undefined;
    const measure = () => {
      laidOut.current = measuredSize(element);
      setSize(laidOut.current);
    };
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
  const grid: TimelineGrid = {
    shell, store, view, project, frame, layerId, range, rows,
    rowsShown: rows.slice(firstRow, firstRow + shownRows),
    firstFrame, firstRow, cellWidth, cells, shownRows, maxLayerStart, limit, size, anchor,
    futureCell: liveFutureCell(store),
    bands, canvas, drag, setAnchor, setDropPreview, setFrameStart, setLayerStart, setCellWidth,
  };

  // Paint before the browser shows the update, so that the grid moves in the
  // same frame as the scrollbar, the header and the layer rows; unless the
  // panel's new size is still to be taken: the update that takes it paints.
  // The size is the one last laid out: reading the element's size here would
  // make the browser lay the page out again inside every update, a scroll
  // step included. A resize is seen by the observer before the frame is shown,
  // and its update paints at the new size.
  useLayoutEffect(() => {
    const element = canvas.current;
    const current = laidOut.current;
    if (!element || !current) return;
    if (current.width === size.width && current.height === size.height) paintGrid(element, grid, dropPreview);
  });

  const selectionText = range ? { start: range.start, end: range.end, layers: range.layerIds.length } : null;
  const onPointerUp = (event: PointerEvent) => gridPointerUp(grid, event);
  return (
    <div class="timeline-body">
      <TimelineHeader shell={shell} store={store} />
      <div class="visually-hidden">
        <p id="timeline-instructions">{GRID_INSTRUCTIONS}</p>
        <p class="timeline-live-status" aria-live="polite" aria-atomic="true">{gridStatus(project, frame, layer?.name ?? '', selectionText)}</p>
      </div>
      <div class="timeline-main">
        <TimelineLayerList shell={shell} rows={rows} firstRow={firstRow} shownRows={shownRows} setFirstRow={setLayerStart} />
        <canvas ref={canvas} class="timeline-grid timeline-canvas" tabIndex={0} aria-label="Timeline frames" data-context="timeline"
          aria-describedby="timeline-instructions"
          onPointerDown={(event) => gridPointerDown(grid, event)} onPointerMove={(event) => gridPointerMove(grid, event)}
          onPointerUp={onPointerUp} onPointerCancel={onPointerUp}
          onWheel={(event) => gridWheel(grid, event)} onKeyDown={(event) => gridKeyDown(grid, event)} onContextMenu={(event) => gridContextMenu(grid, event)} />
        <input type="range" class="timeline-scrollbar vertical" aria-label="Timeline layer scroll" min={0} max={maxLayerStart} step={1}
          value={firstRow} aria-valuetext={`First visible layer row ${firstRow + 1}`}
          onInput={(event) => setLayerStart(Number(event.currentTarget.value))}
          onKeyDown={(event) => scrollbarKey(event, firstRow, maxLayerStart, Math.floor((size.height - RULER_HEIGHT) / ROW_HEIGHT), setLayerStart)} />
      </div>
      <input type="range" class="timeline-scrollbar" aria-label="Timeline scroll" min={0} max={maxFrameStart} step={1}
        value={firstFrame} aria-valuetext={`First visible frame ${firstFrame + 1}`}
        onInput={(event) => setFrameStart(Number(event.currentTarget.value))}
        onKeyDown={(event) => scrollbarKey(event, firstFrame, maxFrameStart, Math.floor(size.width / cellWidth), setFrameStart)} />
      <TimelineFooter shell={shell} />
    </div>
  );
}

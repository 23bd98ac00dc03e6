// The frame grid's geometry and its keyboard model: where a cell lies, how far
// the grid scrolls, wheel zoom through the cell widths, the auto-scroll of
// drags, the grid keys and the live status read to screen readers.
import type { Layer, Project } from '../document/records';
import type { TimelineRow } from './folders';
import { adjacentKeyFrame } from './keyframes';
import { soundBands, soundNamesAt } from './soundBands';

export const RULER_HEIGHT = 25;
/** The sound clips' strip along the bottom of the ruler band. */
export const SOUND_STRIP_HEIGHT = 5;
export const ROW_HEIGHT = 28;
export const CELL_HEIGHT = 27;
export const CELL_WIDTHS = [8, 12, 18, 24, 32, 48, 64] as const;
export const DEFAULT_CELL_WIDTH = 18;

/** Cells at or beyond this frame are ignored: 100,000, or 10,000 on a symbol's timeline. */
export function frameLimit(symbolTimeline: boolean): number {
  return symbolTimeline ? 10_000 : 100_000;
}

export function visibleCells(width: number, cellWidth: number): number {
  return Math.ceil(width / cellWidth);
}

export function visibleRows(height: number): number {
  return Math.max(0, Math.ceil((height - RULER_HEIGHT) / ROW_HEIGHT));
}

/** 0 when the duration fits, else one screen past the end so future cells can be reached. */
export function largestFrameStart(duration: number, cells: number, limit: number): number {
  return duration <= cells ? 0 : Math.max(0, Math.min(duration, limit - cells));
}

export function largestLayerStart(rows: number, shownRows: number): number {
  return Math.max(0, rows - shownRows);
}

export interface GridCell {
  /** Index into the visible rows, or -1 on the ruler band. */
  row: number;
  frame: number;
}

/** The cell under a point of the grid canvas (CSS pixels). */
export function cellAt(x: number, y: number, frameStart: number, cellWidth: number): GridCell {
  const frame = frameStart + Math.floor(Math.max(0, x) / cellWidth);
  return { row: y < RULER_HEIGHT ? -1 : Math.floor((y - RULER_HEIGHT) / ROW_HEIGHT), frame };
}

/**
 * One wheel step through the cell widths (down: smaller), keeping the frame
 * under the pointer in place; answers the view unchanged at either end.
 */
export function zoomCells(
  view: { cellWidth: number; frameStart: number },
  deltaY: number,
  pointerX: number,
  maxFrameStart: (cellWidth: number) => number,
): { cellWidth: number; frameStart: number } {
  const index = CELL_WIDTHS.indexOf(view.cellWidth as (typeof CELL_WIDTHS)[number]);
  const next = index + (deltaY > 0 ? -1 : 1);
  if (deltaY === 0 || index < 0 || next < 0 || next >= CELL_WIDTHS.length) return view;
  const cellWidth = CELL_WIDTHS[next];
  const frame = view.frameStart + Math.floor(pointerX / view.cellWidth);
  const frameStart = Math.min(Math.max(0, frame - Math.floor(pointerX / cellWidth)), maxFrameStart(cellWidth));
  return { cellWidth, frameStart };
}

/** Frames one auto-scroll step moves while a drag is within 24 pixels of an edge (negative: left). */
export function autoScrollFrames(x: number, width: number): number {
  const band = 24;
  const step = (depth: number) => Math.min(6, Math.max(1, Math.ceil(depth / 8)));
  if (x < band) return -step(band - x);
  if (x > width - band) return step(x - (width - band));
  return 0;
}

/** Rows one auto-scroll step moves: within 39 pixels of the top of the rows area or 14 of its bottom. */
export function autoScrollRows(y: number, height: number): number {
  if (y < RULER_HEIGHT + 39) return -1;
  if (y > height - 14) return 1;
  return 0;
}

/** The first visible frame after moving to `frame`: unchanged while visible, else centred on it. */
export function revealFrame(frame: number, frameStart: number, cells: number, maxFrameStart: number): number {
  if (frame >= frameStart && frame < frameStart + cells) return frameStart;
  return Math.min(Math.max(0, frame - Math.floor(cells / 2)), maxFrameStart);
}

// ------------------------------------------------------------------ keys

export interface GridFocus {
  frame: number;
  layerId: string;
  anchorFrame: number;
  anchorLayerId: string;
  /** The selected range, inclusive, or none. */
  range: { start: number; end: number } | null;
}

const layerRows = (rows: readonly TimelineRow[]) => rows.filter((row) => row.layerId !== undefined);

/**
 * The grid's keyboard model: Up/Down change the layer row (folders skipped),
 * Left/Right move one frame, Ctrl or Command with them jump to the adjacent
 * key (in a symbol timeline, past the keys its remembered spans generate), Home/End go to the first or last frame; Shift extends the range from
 * the anchor. Answers nothing for other keys.
 */
export function gridKey(
  project: Project,
  rows: readonly TimelineRow[],
  focus: GridFocus,
  key: string,
  modifiers: { shift: boolean; ctrl: boolean; symbolTimeline?: boolean },
): GridFocus | undefined {
  const last = project.duration - 1;
  const layer: Layer | undefined = project.layers.find((entry) => entry.id === focus.layerId);
  let { frame, layerId } = focus;
  switch (key) {
    case 'ArrowUp':
    case 'ArrowDown': {
      const list = layerRows(rows);
      const index = list.findIndex((row) => row.layerId === focus.layerId);
      const next = list[Math.min(Math.max(0, index + (key === 'ArrowUp' ? -1 : 1)), list.length - 1)];
      if (!next) return undefined;
      layerId = next.layerId!;
      break;
    }
    case 'ArrowLeft':
    case 'ArrowRight': {
      const direction = key === 'ArrowLeft' ? -1 : 1;
      frame = modifiers.ctrl && layer ? adjacentKeyFrame(layer, frame, direction, modifiers.symbolTimeline) : frame + direction;
      break;
    }
    case 'Home':
      frame = 0;
      break;
    case 'End':
      frame = last;
      break;
    default:
      return undefined;
  }
  frame = Math.min(Math.max(0, frame), last);
  if (!modifiers.shift) return { frame, layerId, anchorFrame: frame, anchorLayerId: layerId, range: null };
  const start = Math.min(focus.anchorFrame, frame);
  const end = Math.max(focus.anchorFrame, frame);
  return { frame, layerId, anchorFrame: focus.anchorFrame, anchorLayerId: focus.anchorLayerId, range: { start, end } };
}

/** The rows between two layer rows, inclusive, folders left out. */
export function layersBetween(rows: readonly TimelineRow[], a: string, b: string): string[] {
  const list = layerRows(rows);
  const i = list.findIndex((row) => row.layerId === a);
  const j = list.findIndex((row) => row.layerId === b);
  if (i < 0 || j < 0) return [b];
  return list.slice(Math.min(i, j), Math.max(i, j) + 1).map((row) => row.layerId!);
}

export const GRID_INSTRUCTIONS =
  'Use Left and Right to move between frames, Home and End to go to the first or last frame, and Up and Down to change layers.';

/** The live status: "Frame {n} of {duration}. Layer {name}." with the script and selection notes (1-based frames). */
export function gridStatus(project: Project, frame: number, layerName: string, selection: { start: number; end: number; layers: number } | null): string {
  let text = `Frame ${frame + 1} of ${project.duration}. Layer ${layerName}.`;
  if ((project.frameScripts ?? []).some((script) => script.frame === frame)) text += ' Frame script attached.';
  const sounds = soundNamesAt(soundBands(project), frame);
  if (sounds !== '') text += ` Sound: ${sounds}.`;
  if (selection && (selection.end > selection.start || selection.layers > 1)) {
    text += selection.end > selection.start ? ` Frames ${selection.start + 1} to ${selection.end + 1} selected` : ` Frame ${selection.start + 1} selected`;
    if (selection.layers > 1) text += ` across ${selection.layers} layers`;
    text += '.';
  }
  return text;
}

/**
 * The value a scrollbar key moves to: Home and End go to either end, PageUp
 * and PageDown move by a page (the visible rows or cells, at least 1);
 * nothing for other keys, which the scrollbar handles itself.
 */
export function scrollbarTarget(key: string, value: number, maximum: number, visible: number): number | undefined {
  const page = Math.max(1, visible);
  const clamp = (next: number) => Math.min(Math.max(0, next), maximum);
  switch (key) {
    case 'Home':
      return 0;
    case 'End':
      return maximum;
    case 'PageUp':
      return clamp(value - page);
    case 'PageDown':
      return clamp(value + page);
    default:
      return undefined;
  }
}

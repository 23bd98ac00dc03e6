// The painter of the frame grid: only the visible rows and columns are drawn,
// so its cost follows the panel's size, not the document's.
import type { FrameComment, FrameLabel, FrameScript, Layer, LayerKey } from '../document/records';
import type { CanvasThemeColors } from '../stage/canvasThemeColors';
import type { SoundBand } from './soundBands';
import { CELL_HEIGHT, ROW_HEIGHT, RULER_HEIGHT, SOUND_STRIP_HEIGHT, visibleCells } from './timelineGrid';

export interface PaintRow {
  /** A layer row's layer; folder rows have none. */
  layer?: Layer;
}

export interface TimelinePaintView {
  width: number;
  height: number;
  rows: readonly PaintRow[];
  duration: number;
  frame: number;
  frameLabels: readonly FrameLabel[];
  frameComments: readonly FrameComment[];
  frameScripts: readonly FrameScript[];
  frameStart: number;
  cellWidth: number;
  layerId: string;
  start: number;
  end: number;
  selectedTracks: readonly string[];
  blockSelected: boolean;
  multiTrack: boolean;
  /** While a symbol is edited: keys strictly inside auto-refreshed remembered spans get no mark. */
  hideGeneratedKeyMarkers?: boolean;
  timelineContextCell?: { layerId: string; frame: number } | null;
  /** A frame drag's drop preview: the target rows and the frames [at, end] the block lands on. */
  timelineDrag?: { layerIds: readonly string[]; at: number; end: number } | null;
  /** The sound clips' frames, drawn as a strip along the bottom of the ruler band. */
  soundBands?: readonly SoundBand[];
  colors: CanvasThemeColors;
  forcedColors?: boolean;
  devicePixelRatio?: number;
}

/** The parts of a canvas context the painter uses. */
export type PaintContext = Pick<
  CanvasRenderingContext2D,
  | 'setTransform'
  | 'fillRect'
  | 'strokeRect'
  | 'fillText'
  | 'beginPath'
  | 'arc'
  | 'fill'
  | 'stroke'
  | 'moveTo'
  | 'lineTo'
  | 'closePath'
  | 'save'
  | 'restore'
  | 'rect'
  | 'clip'
  | 'strokeText'
  | 'clearRect'
> & { fillStyle: unknown; strokeStyle: unknown; lineWidth: number; font: string };

const SHAPE_TWEEN = '#4ade80';
const DRAG_PREVIEW = '#91632f';
const MOTION_TWEEN = '#60a5fa';
const SOUND_BAND = '#f59e0b';
const SOUND_BAND_START = '#7c2d12';

/** Index of the key in effect at `frame` in keys sorted by frame (the first key when none is at or before it). */
function keyIndexAt(keys: readonly LayerKey[], frame: number): number {
  let low = 0;
  let high = keys.length - 1;
  let found = 0;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (keys[middle].frame <= frame) {
      found = middle;
      low = middle + 1;
    } else high = middle - 1;
  }
  return found;
}

type Span = { start: number; end: number; kind: 'shape' | 'motion' };
const spanKind = (span: { options?: { nodes?: boolean; primitives?: boolean } }) =>
  span.options?.nodes === true || span.options?.primitives === true ? 'shape' : 'motion';

/** The kind of the tween owning a cell: a span holding it, else one ending at the key in effect. */
function tweenKindAt(spans: readonly Span[], frame: number, keyFrame: number): 'shape' | 'motion' | undefined {
  for (const span of spans) if (span.start <= frame && frame < span.end) return span.kind;
  for (const span of spans) if (span.end === keyFrame && keyFrame <= frame) return span.kind;
  return undefined;
}

/** Whether the key at frame is a generated key hidden from the grid: strictly inside an auto-refreshed remembered span. */
function hiddenGeneratedKey(layer: Layer, frame: number, hide: boolean | undefined): boolean {
  return hide === true && (layer.motionSpans ?? []).some((span) => span.autoRefresh === true && span.start < frame && frame < span.end);
}

export function paintTimeline(context: PaintContext, view: TimelinePaintView): void {
  const { width, height, cellWidth, frameStart, duration, colors } = view;
  const ratio = view.devicePixelRatio ?? 1;
  const s = cellWidth / 18;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  context.font = '10px system-ui';
  const columns = visibleCells(width, cellWidth);
  const lastFrame = frameStart + columns - 1;
  const hasLabels = view.frameLabels.length > 0;
  const numberBaseline = hasLabels ? 13 : 16;
  const comments = new Set(view.frameComments.map((comment) => comment.frame));
  // 1. The ruler band.
  for (let column = 0; column < columns; column += 1) {
    const f = frameStart + column;
    const x = column * cellWidth;
    context.fillStyle = colors.timelineRulerBackground;
    context.fillRect(x, 0, cellWidth, RULER_HEIGHT);
    if (f === 0 || (f + 1) % 5 === 0) {
      context.fillStyle = colors.timelineRulerText;
      context.fillText(String(f + 1), x + 2, numberBaseline);
    }
    if (comments.has(f)) {
      context.fillStyle = colors.timelineComment;
      context.fillRect(x + 2, 2, Math.min(10, cellWidth - 3), 3);
    }
  }
  // Sound clips: a strip at the bottom of the ruler over the frames each clip plays, a dark tick where it starts.
  const stripTop = RULER_HEIGHT - SOUND_STRIP_HEIGHT;
  for (const band of view.soundBands ?? []) {
    const from = Math.max(band.start, frameStart);
    const to = Math.min(band.end, lastFrame + 1);
    if (from >= to) continue;
    context.fillStyle = SOUND_BAND;
    context.fillRect((from - frameStart) * cellWidth, stripTop, (to - from) * cellWidth, SOUND_STRIP_HEIGHT);
    if (band.start === from) {
      context.fillStyle = SOUND_BAND_START;
      context.fillRect((from - frameStart) * cellWidth, stripTop, 2, SOUND_STRIP_HEIGHT);
    }
  }
  // 2. Cells of the visible rows.
  const selecting = view.end > view.start || view.blockSelected;
  view.rows.forEach((row, r) => {
    const y = RULER_HEIGHT + r * ROW_HEIGHT;
    if (y >= height) return;
    const layer = row.layer;
    const current = layer !== undefined && layer.id === view.layerId;
    const selectedRow = layer !== undefined && (current || (view.multiTrack && view.selectedTracks.includes(layer.id)));
    const spans: Span[] = layer
      ? [...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])]
          .filter((span) => span.end >= frameStart && span.start <= lastFrame + 1)
          .map((span) => ({ start: span.start, end: span.end, kind: spanKind(span) }))
      : [];
    const keys = layer?.keys ?? [];
    let keyIndex = keys.length > 0 ? keyIndexAt(keys, frameStart) : -1;
    for (let column = 0; column < columns; column += 1) {
      const f = frameStart + column;
      const x = column * cellWidth;
      while (keyIndex >= 0 && keyIndex + 1 < keys.length && keys[keyIndex + 1].frame <= f) keyIndex += 1;
      const key = keyIndex >= 0 ? keys[keyIndex] : undefined;
      const inside = f < duration;
      const tween = layer && inside && key ? tweenKindAt(spans, f, key.frame) : undefined;
      const open = key !== undefined && key.openMotionTween !== undefined && key.shapes.length > 0;
      const fifth = f % 5 === 4;
      context.fillStyle = !inside
        ? colors.timelineOutside
        : tween === 'shape'
          ? SHAPE_TWEEN
          : tween === 'motion' || (open && layer)
            ? MOTION_TWEEN
            : current
              ? fifth
                ? colors.timelineActiveFifth
                : colors.timelineActiveRow
              : fifth
                ? colors.timelineFifth
                : colors.timelineRow;
      context.fillRect(x, y, cellWidth - 1, CELL_HEIGHT);
      const tweened = tween !== undefined || (open && layer !== undefined);
      if (selectedRow && selecting && f >= view.start && f <= view.end) {
        if (tweened) {
          context.strokeStyle = colors.timelineOutline;
          context.lineWidth = 1;
          context.strokeRect(x + 0.5, y + 0.5, cellWidth - 2, 26);
        } else {
          context.fillStyle = colors.timelineSelection;
          context.fillRect(x, y, cellWidth - 1, CELL_HEIGHT);
        }
      }
      if (view.timelineDrag && layer && f >= view.timelineDrag.at && f <= view.timelineDrag.end && view.timelineDrag.layerIds.includes(layer.id)) {
        context.fillStyle = DRAG_PREVIEW;
        context.fillRect(x, y, cellWidth - 1, CELL_HEIGHT);
      }
      if (view.timelineContextCell && layer && view.timelineContextCell.layerId === layer.id && view.timelineContextCell.frame === f) {
        context.strokeStyle = colors.timelineOutline;
        context.lineWidth = 1;
        context.strokeRect(x + 0.5, y + 0.5, cellWidth - 2, 26);
      }
      if (!layer || !inside || !key) continue;
      if (key.frame === f && !hiddenGeneratedKey(layer, f, view.hideGeneratedKeyMarkers)) {
        context.beginPath();
        context.arc(x + 8 * s, y + 17, 3, 0, 2 * Math.PI);
        if (key.shapes.length > 0) {
          context.fillStyle = tweened ? '#000000' : layer.visible ? colors.timelineKey : colors.timelineHiddenKey;
          context.fill();
        } else {
          context.strokeStyle = colors.timelineEmptyKey;
          context.lineWidth = 1;
          context.stroke();
        }
      } else if (!tweened && key.shapes.length > 0 && key.frame < f) {
        context.fillStyle = layer.visible ? colors.timelineKey : colors.timelineHiddenKey;
        context.fillRect(x + 4 * s, y + 19, 10 * s, 1);
      }
    }
  });
  // 3. Tween arrows, clipped to the rows area.
  context.save();
  context.beginPath();
  context.rect(0, RULER_HEIGHT, width, height - RULER_HEIGHT);
  context.clip();
  context.fillStyle = '#000000';
  context.strokeStyle = '#000000';
  context.lineWidth = 1.5;
  view.rows.forEach((row, r) => {
    const layer = row.layer;
    if (!layer) return;
    for (const span of [...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])]) {
      if (span.end < frameStart || span.start > lastFrame + 1) continue;
      const x0 = (span.start - frameStart) * cellWidth + 12 * s;
      const x1 = (span.end - frameStart) * cellWidth + 3 * s;
      const y = RULER_HEIGHT + r * ROW_HEIGHT + 17.5;
      context.beginPath();
      context.moveTo(x0, y);
      context.lineTo(x1 - 5, y);
      context.stroke();
      context.beginPath();
      context.moveTo(x1, y);
      context.lineTo(x1 - 5, y - 4);
      context.lineTo(x1 - 5, y + 4);
      context.closePath();
      context.fill();
    }
  });
  context.restore();
  // 4. The playhead.
  if (view.frame >= frameStart && view.frame <= lastFrame) {
    const x = (view.frame - frameStart) * cellWidth;
    context.fillStyle = view.forcedColors ? 'Highlight' : '#ff7d87';
    context.fillRect(x, 0, cellWidth, 23);
    context.fillRect(x + 8 * s, 23, view.forcedColors ? 3 : 1, height - 23);
    context.fillStyle = view.forcedColors ? 'HighlightText' : '#251a20';
    context.fillText(String(view.frame + 1), x + 3, numberBaseline);
    if (comments.has(view.frame)) {
      context.fillStyle = view.forcedColors ? 'HighlightText' : colors.timelineComment;
      context.fillRect(x + 2, 2, Math.min(10, cellWidth - 3), 3);
    }
  }
  // 5. Frame labels on the ruler, and their flags on the first visible layer row.
  const firstRow = view.rows.findIndex((row) => row.layer !== undefined);
  const firstLayer = firstRow >= 0 ? view.rows[firstRow].layer : undefined;
  const labels = [...view.frameLabels].sort((a, b) => a.frame - b.frame);
  labels.forEach((label, index) => {
    const nextLabel = labels[index + 1]?.frame ?? Number.POSITIVE_INFINITY;
    const nextKey =
      firstLayer?.keys.find((key) => key.frame > label.frame && !hiddenGeneratedKey(firstLayer, key.frame, view.hideGeneratedKeyMarkers))?.frame ??
      Number.POSITIVE_INFINITY;
    const stop = Math.min(nextLabel, nextKey, lastFrame + 1);
    if (stop < frameStart || label.frame > lastFrame) return;
    const x = (label.frame - frameStart) * cellWidth;
    context.save();
    context.beginPath();
    context.rect(x, 14, (stop - label.frame) * cellWidth, 11);
    context.clip();
    context.strokeStyle = colors.timelineRulerBackground;
    context.lineWidth = 2;
    context.strokeText(label.name, x + 2, 23);
    context.fillStyle = colors.timelineLabel;
    context.fillText(label.name, x + 2, 23);
    context.restore();
    if (firstRow >= 0) {
      const y = RULER_HEIGHT + firstRow * ROW_HEIGHT + 20;
      context.fillStyle = colors.timelineLabel;
      context.fillRect(x + 1, y, 1, 6);
      context.beginPath();
      context.moveTo(x + 2, y);
      context.lineTo(x + 7, y + 2);
      context.lineTo(x + 2, y + 4);
      context.closePath();
      context.fill();
    }
  });
  // 6. Script marks on the first visible layer row.
  if (firstRow >= 0) {
    context.font = 'bold 8px monospace';
    for (const script of view.frameScripts) {
      if (script.frame < frameStart || script.frame > lastFrame || script.frame >= duration) continue;
      const x = (script.frame - frameStart) * cellWidth + Math.floor((cellWidth - 8) / 2);
      const y = 27 + firstRow * ROW_HEIGHT;
      context.fillStyle = '#164e63';
      context.fillRect(x, y, 7, 9);
      context.fillStyle = '#ecfeff';
      context.fillText('S', x + 1, y + 8);
    }
  }
}

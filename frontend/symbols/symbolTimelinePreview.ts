// The symbol timeline editor's preview: the one-instance document the canvas
// draws, its scale on the 540 × 330 canvas, where a playback run starts and
// which frame it shows after a while, and the onion frames around a frame.
import { createProject } from '../document/project';
import type { Asset, Project, Shape, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, libraryWithSymbol, symbolDuration } from '../document/symbols';
import { symbolPreviewShape } from '../motion/movieClock';
import { drawPlayedFrame } from '../stage/frameArtwork';
import { defaultOnionSkinSettings, onionFrames, type OnionFrame, type OnionSkinSettings } from '../stage/onionFrames';
import { createShapeOverlayPainter } from '../stage/overlayPainter';
import { drawShape } from '../stage/renderShape';
import { handlePositions, type HandleBox } from './symbolRangeArtwork';
import { toSymbolTimelineProject } from './symbolTimelineProject';

export const PREVIEW_CANVAS = { width: 540, height: 330 } as const;
export const PREVIEW_RANGE = 'Choose a valid frame range inside the symbol duration.';
export const PREVIEW_SOURCE_CHANGED = 'Symbol playback source changed. Start the preview again.';

/** Artwork scale on the preview canvas, drawn after a translation of (20, 20). */
export function symbolPreviewScale(definition: Pick<SymbolDefinition, 'width' | 'height'>): number {
  return Math.min(500 / Math.max(1, definition.width), 290 / Math.max(1, definition.height));
}

/** The preview instance: the symbol at (0, 0) with its own size, shown at one frame of its timeline. */
export function previewInstance(definition: SymbolDefinition, frame: number): Shape {
  return symbolPreviewShape(definition, { mode: 'single', firstFrame: frame });
}

/** A document of one layer "root" holding the preview instance at a frame, with the draft in the library. */
export function symbolPreviewProject(definition: SymbolDefinition, symbols: readonly SymbolDefinition[], assets: readonly Asset[], fps: number, frame: number): Project {
  const project = createProject(definition.name);
  project.id = 'symbol-preview';
  project.fps = fps;
  project.width = Math.max(1, definition.width);
  project.height = Math.max(1, definition.height);
  project.assets = assets as Asset[];
  project.symbols = libraryWithSymbol(symbols, definition);
  project.layers = [{ id: 'root', name: 'root', visible: true, locked: false, keys: [{ frame: 0, shapes: [previewInstance(definition, frame)] }] }];
  return project;
}

/** The 0-based range a run plays: From–Through when only the selected range plays, else the whole timeline. */
export function previewRange(duration: number, from: number, through: number, selectedOnly: boolean): [number, number] {
  if (!selectedOnly) return [0, duration - 1];
  if (!Number.isInteger(from) || !Number.isInteger(through) || from < 1 || from > through || through > duration) throw new Error(PREVIEW_RANGE);
  return [from - 1, through - 1];
}

/** The first frame of a run: the current frame, unless it lies outside the range or (without loop) is its last frame. */
export function previewStart(range: readonly [number, number], current: number, loop: boolean): number {
  const [first, last] = range;
  if (current < first || current > last || (!loop && current === last)) return first;
  return current;
}

/** The frame shown after `elapsed` milliseconds of a run, the movie time in seconds, and whether a run without loop ended. */
export function previewFrameAt(range: readonly [number, number], start: number, elapsed: number, fps: number, loop: boolean): { frame: number; seconds: number; ended: boolean } {
  const [first, last] = range;
  const ticks = Math.floor((Math.max(0, elapsed) * fps) / 1000);
  if (loop) {
    const length = last - first + 1;
    return { frame: first + ((start - first + ticks) % length), seconds: Math.max(0, elapsed) / 1000, ended: false };
  }
  const frame = Math.min(start + ticks, last);
  return { frame, seconds: Math.min(Math.max(0, elapsed) / 1000, (last - start) / fps), ended: start + ticks >= last };
}

export interface SymbolOnionSettings extends OnionSkinSettings {
  enabled: boolean;
}

/** "Symbol onion skins" as the dialog opens. */
export const defaultSymbolOnionSettings: Readonly<SymbolOnionSettings> = Object.freeze({ ...defaultOnionSkinSettings, after: 1, opacity: 0.25 });

/**
 * The neighbouring frames of the onion rule on the symbol's own layers, in
 * symbol coordinates. With "Active layer only" the other layers are hidden,
 * and for an additional layer the base artwork is emptied.
 */
export function symbolOnionFrames(
  definition: SymbolDefinition,
  symbols: readonly SymbolDefinition[],
  assets: readonly Asset[],
  frame: number,
  settings: SymbolOnionSettings,
  activeLayer: string,
): OnionFrame[] {
  if (!settings.enabled) return [];
  const project = toSymbolTimelineProject(definition, symbols, assets as Project['assets']);
  if (settings.activeLayerOnly) {
    project.layers = project.layers.map((layer) => {
      if (layer.id === activeLayer) return layer;
      if (layer.id === BASE_LAYER_ID) return { ...layer, visible: false, keys: layer.keys.map((key) => ({ ...key, shapes: [] })) };
      return { ...layer, visible: false };
    });
  }
  project.duration = symbolDuration(definition);
  return onionFrames(project, frame, settings, activeLayer);
}

export type PreviewHandles = HandleBox;

export interface PreviewPaint {
  definition: SymbolDefinition;
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  fps: number;
  frame: number;
  /** Nothing but white: a remembered preview is being prepared, has failed, or has no sample for this frame. */
  blank: boolean;
  /** Shapes of a remembered playback sample of this frame. */
  sampled?: readonly Shape[];
  /** Movie frames of nested clips of the last plain playback sample of this frame and draft. */
  clocks?: Record<string, number>;
  onion: readonly OnionFrame[];
  onionSettings: SymbolOnionSettings;
  /** Multi-frame editing: every whole key exposure of the range on the chosen tracks. */
  rangeArtwork?: readonly Shape[];
  /** Multi-frame editing: the selected artwork as it would be placed, its handles, and a marquee or lasso path. */
  selection?: readonly Shape[];
  handles?: PreviewHandles;
  area?: readonly { x: number; y: number }[];
}

/** Draws the preview canvas: white, then onion skins, range outlines, the instance at the frame and the pending selection. */
export function drawSymbolPreview(context: CanvasRenderingContext2D, paint: PreviewPaint): void {
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalAlpha = 1;
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, context.canvas.width, context.canvas.height);
  if (paint.blank) return;
  const s = symbolPreviewScale(paint.definition);
  context.setTransform(s, 0, 0, s, 20, 20);
  const painter = createShapeOverlayPainter(context, paint.assets);
  try {
    if (paint.sampled) {
      for (const shape of paint.sampled) drawShape(context, shape, paint.assets);
      return;
    }
    for (const entry of paint.onion) {
      const colour = paint.onionSettings.tint ? (entry.side === 'past' ? paint.onionSettings.pastColor : paint.onionSettings.futureColor) : undefined;
      painter.paint(entry.shapes, entry.opacity, colour, paint.onionSettings.outline);
    }
    if (paint.rangeArtwork) painter.paint(paint.rangeArtwork, 0.75, '#8b5cf6', true);
    const project = symbolPreviewProject(paint.definition, paint.symbols, paint.assets, paint.fps, paint.frame);
    drawPlayedFrame(context, project, 0, paint.clocks ?? {}, undefined, (target, shape) => drawShape(target, shape, paint.assets));
    if (paint.selection) painter.paint(paint.selection, 0.9, '#00cfff', true);
    context.lineWidth = 1 / s;
    context.strokeStyle = '#00cfff';
    if (paint.handles) drawHandles(context, paint.handles, s);
    if (paint.area && paint.area.length > 1) {
      context.beginPath();
      paint.area.forEach((point, index) => (index === 0 ? context.moveTo(point.x, point.y) : context.lineTo(point.x, point.y)));
      context.closePath();
      context.stroke();
    }
  } finally {
    painter.dispose();
    context.setTransform(1, 0, 0, 1, 0, 0);
  }
}

function drawHandles(context: CanvasRenderingContext2D, handles: PreviewHandles, s: number): void {
  const { left, top, right, bottom } = handles.box;
  context.strokeRect(left, top, right - left, bottom - top);
  const size = 6 / s;
  for (const [name, point] of handlePositions(handles, s)) {
    context.fillStyle = name === 'pivot' || name === 'rotate' ? '#ffb347' : '#ffffff';
    context.fillRect(point.x - size / 2, point.y - size / 2, size, size);
    context.strokeRect(point.x - size / 2, point.y - size / 2, size, size);
  }
}

// A document frame as drawable artwork, and the Canvas 2D stage that draws it
// as played: plain, through the mask compositor, or through the composite path.
import type { Asset, Layer, Project, Shape } from '../document/records';
import {
  expandSymbolArtwork,
  frameArtwork as presentedFrameArtwork,
  frameLayerArtwork,
  hasInstanceEffects,
  movieInstancePath,
  OUTPUT_LIMIT,
  type PresentationClockRecord,
  type RenderItem,
} from '../motion/symbolPlayback';
import { shownKeyAt } from './liveFrames';
import { drawLayersWithMasks, drawMaskedItems, type ShapePainter } from './layerMasks';
import { groupDrawingEffects, isCompositeItem, paintItemsFromRenderList, type PaintItem } from './paintItems';
import { bitmapPixels, drawShape, drawShapeRun, type DrawableImage } from './renderShape';
import { InstanceRun, layerItemsWithRuns } from './placedRuns';
import { isRetainable, RetainedFrame, type RetainedEntry } from './retainedFrame';
import { createScratchCanvas, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

export { frameLayerArtwork };
export type StageClocks = PresentationClockRecord;
export type PreparedItems = ReadonlyMap<string, { items: PaintItem[] }>;

/** The renderer Test Movie draws through. */
export interface StageRenderer {
  render(project: Project, frame: number, clocks?: StageClocks, preparedItems?: PreparedItems): void;
  destroy(): void;
}

/** The drawable shapes of all visible layers at a frame; with a paint list, also its paint items. */
export function frameArtwork(project: Project, frame: number, clocks: StageClocks = {}, paintList?: PaintItem[]): Shape[] {
  const list: RenderItem[] | undefined = paintList ? [] : undefined;
  const shapes = presentedFrameArtwork(project, frame, clocks, list);
  if (paintList && list) paintList.push(...paintItemsFromRenderList(list));
  return shapes;
}

/** One layer's artwork at a frame (guide layers included, live spans sampled), with its paint list when asked. */
export function layerArtworkAt(project: Project, layer: Layer, frame: number, clocks: StageClocks = {}, paintList?: PaintItem[]): Shape[] {
  const key = shownKeyAt(project, layer, frame);
  const list: RenderItem[] | undefined = paintList ? [] : undefined;
  const shapes = expandSymbolArtwork(project, key.shapes, frame - key.frame, (instance) => clocks[movieInstancePath(layer.id, instance)] ?? 0, undefined, undefined, list);
  if (paintList && list) paintList.push(...paintItemsFromRenderList(list));
  return shapes;
}

/** Some shape of the document (on any layer key or in any symbol) passes `test`; plain loops, as documents hold many shapes. */
function someShape(project: Project, test: (shape: Shape) => boolean): boolean {
  const some = (shapes: readonly Shape[]) => {
    for (let i = 0; i < shapes.length; i += 1) if (test(shapes[i])) return true;
    return false;
  };
  for (const layer of project.layers) for (const key of layer.keys) if (some(key.shapes)) return true;
  for (const symbol of project.symbols ?? []) {
    if (some(symbol.shapes)) return true;
    for (const key of symbol.timeline?.keys ?? []) if (some(key.shapes)) return true;
    for (const layer of symbol.timeline?.layers ?? []) for (const key of layer.keys) if (some(key.shapes)) return true;
  }
  return false;
}

const drawingEffect = (shape: Shape): boolean => shape.groupBlur !== undefined || (shape.kind === 'symbol' && hasInstanceEffects(shape));
const shapeEffect = (shape: Shape): boolean => (shape.blurRadius ?? 0) > 0 || shape.blendMode !== undefined || (shape.tint !== undefined && shape.tint.amount !== 0);

/** Some shape carries a group effect or some symbol instance an instance effect. */
export function hasDrawingEffects(project: Project): boolean {
  return someShape(project, drawingEffect);
}

/** Some shape has its own blur, blend mode or tint. */
export function hasShapeEffects(project: Project): boolean {
  return someShape(project, shapeEffect);
}

export function projectBitmapPixels(project: Project): number {
  return bitmapPixels(project.assets);
}

/** The frame through the mask compositor with every layer's paint list: symbols, masks and effects. */
export function drawCompositeFrame(
  context: Context2D,
  project: Project,
  frame: number,
  clocks: StageClocks = {},
  preparedItems?: PreparedItems,
  paintShape: ShapePainter = (target, shape) => drawShape(target, shape, project.assets),
): void {
  const reserved = projectBitmapPixels(project);
  const masks = project.layerMasks ?? [];
  const itemReserve = reserved + (masks.length > 0 ? 3 * context.canvas.width * context.canvas.height : 0);
  drawLayersWithMasks(
    context,
    project.layers,
    masks,
    (layerContext, layerId) => {
      let items = preparedItems?.get(layerId)?.items;
      if (!items) {
        items = [];
        frameArtwork({ ...project, layers: project.layers.filter((layer) => layer.id === layerId) }, frame, clocks, items);
      }
      drawMaskedItems(layerContext, items, paintShape, itemReserve);
    },
    reserved,
  );
}

/**
 * The entries a played frame draws straight onto the canvas, in order, when
 * every shape is retainable (no masks, composite groups, effects, text or
 * bitmaps), root instances drawn as plain shapes standing as runs; else undefined.
 */
function retainableFrameEntries(project: Project, frame: number, clocks: StageClocks, preparedItems: PreparedItems | undefined): RetainedEntry[] | undefined {
  if ((project.layerMasks?.length ?? 0) > 0) return undefined;
  if ((project.symbols?.length ?? 0) === 0 && !hasDrawingEffects(project)) {
    const shapes = frameArtwork(project, frame, clocks);
    return shapes.every(isRetainable) ? shapes : undefined;
  }
  // A played frame leaves guide layers out.
  const layers = project.layers.filter((layer) => layer.guideLayer !== true || preparedItems?.has(layer.id));
  return retainableLayerEntries(project, layers, frame, clocks, preparedItems);
}

/**
 * The entries the visible ones of `layers` draw at a frame, in order, when
 * every item is a retainable shape or a run (no composite groups, effects,
 * text or bitmaps); else undefined. Masks are the caller's to refuse.
 */
export function retainableLayerEntries(
  project: Project,
  layers: readonly Layer[],
  frame: number,
  clocks: StageClocks,
  preparedItems?: PreparedItems,
): RetainedEntry[] | undefined {
  const entries: RetainedEntry[] = [];
  let count = 0;
  for (const layer of layers) {
    if (!layer.visible) continue;
    const items = preparedItems?.get(layer.id)?.items ?? layerItemsWithRuns(project, layer, frame, clocks);
    for (const item of groupDrawingEffects(items as PaintItem[]) as (PaintItem | InstanceRun)[]) {
      if (item instanceof InstanceRun) {
        count += item.count;
        entries.push(item);
        continue;
      }
      if (isCompositeItem(item) || !isRetainable(item)) return undefined;
      count += 1;
      entries.push(item);
    }
  }
  // A frame past the expander's limit is painted whole, which refuses it.
  return count > OUTPUT_LIMIT ? undefined : entries;
}

/** Draws a frame as played: the composite path, the mask path or shape by shape. */
export function drawPlayedFrame(context: Context2D, project: Project, frame: number, clocks: StageClocks, preparedItems: PreparedItems | undefined, paintShape: ShapePainter): void {
  if ((project.symbols?.length ?? 0) > 0 || hasDrawingEffects(project)) {
    drawCompositeFrame(context, project, frame, clocks, preparedItems, paintShape);
    return;
  }
  if ((project.layerMasks?.length ?? 0) > 0) {
    const perLayer = new Map(frameLayerArtwork(project, frame, clocks).map((entry) => [entry.layerId, entry.shapes]));
    drawLayersWithMasks(
      context,
      project.layers,
      project.layerMasks!,
      (layerContext, layerId) => {
        for (const shape of perLayer.get(layerId) ?? []) paintShape(layerContext, shape);
      },
      projectBitmapPixels(project),
    );
    return;
  }
  const shapes = frameArtwork(project, frame, clocks);
  drawShapeRun(context, () => {
    for (const shape of shapes) paintShape(context, shape);
  });
}

/** Clears the whole canvas and, unless transparent, fills the document's area with its background. */
export function clearStage(context: Context2D, project: Pick<Project, 'background' | 'width' | 'height'>, transparent: boolean): void {
  context.save();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, context.canvas.width, context.canvas.height);
  context.restore();
  if (!transparent) {
    context.fillStyle = project.background;
    context.fillRect(0, 0, project.width, project.height);
  }
}

export interface CaptureOptions {
  transparent?: boolean;
  /**
   * The canvas is drawn by this stage alone and keeps its frame: each frame
   * repaints only where it differs from the last (Test Movie). The frame
   * shown when the stage is destroyed is kept for the next such stage.
   */
  retained?: boolean;
  images?: ReadonlyMap<string, DrawableImage>;
}

/**
 * The frame of the last retained stage destroyed: the next retained stage of
 * its size starts from it (Test Movie opened again), so that its first frame
 * repaints only what differs from the frame shown last.
 */
let suspended: RetainedFrame | undefined;

/** The largest frame kept after its stage is destroyed (a 3840 × 2160 canvas fits): larger ones are freed. */
export const SUSPENDED_FRAME_PIXELS = 3840 * 2160;

/** The suspended frame put on `canvas`, or a new retained frame. */
function resumedFrame(canvas: HTMLCanvasElement | OffscreenCanvas): RetainedFrame {
  const kept = suspended;
  suspended = undefined;
  return kept?.resume(scratchContext(canvas)) ? kept : new RetainedFrame();
}

/** Test Movie's fallback stage and the painter of frame exports and thumbnails. */
export class Canvas2DStage implements StageRenderer {
  readonly canvas: HTMLCanvasElement | OffscreenCanvas;
  private readonly capture: CaptureOptions;
  private redraw: (() => void) | undefined;
  private readonly retained: RetainedFrame;

  /** How the last frame was painted (a retained stage repaints only what changed). */
  get lastRepaint(): RetainedFrame['lastRepaint'] {
    return this.retained.lastRepaint;
  }

  constructor(canvas: HTMLCanvasElement | OffscreenCanvas, capture: CaptureOptions = {}) {
    this.canvas = canvas;
    this.capture = capture;
    this.retained = capture.retained ? resumedFrame(canvas) : new RetainedFrame();
  }

  /** Called when a bitmap that was still decoding becomes ready. */
  onBitmapReady(listener: () => void): void {
    this.redraw = listener;
  }

  render(project: Project, frame: number, clocks: StageClocks = {}, preparedItems?: PreparedItems): void {
    const context = scratchContext(this.canvas);
    const paintShape: ShapePainter = (target, shape) => drawShape(target, shape, project.assets, () => this.redraw?.(), this.capture.images);
    const entries = this.capture.retained ? retainableFrameEntries(project, frame, clocks, preparedItems) : undefined;
    if (!entries) {
      this.retained.forget();
      this.paintWhole(context, project, () => drawPlayedFrame(context, project, frame, clocks, preparedItems, paintShape));
      return;
    }
    const background = this.capture.transparent ? undefined : project.background;
    const setting = { width: this.canvas.width, height: this.canvas.height, view: context.getTransform(), background: `${background}@${project.width}x${project.height}` };
    this.retained.paint(
      context,
      setting,
      entries,
      (target) => this.paintWhole(target, project, () => undefined),
      paintShape,
    );
  }

  /** Clears the canvas, paints the background and then `paint`. */
  private paintWhole(context: Context2D, project: Project, paint: () => void): void {
    clearStage(context, project, this.capture.transparent === true);
    paint();
  }

  destroy(): void {
    if (this.capture.retained) {
      suspended?.forget();
      suspended = undefined;
    }
    if (this.capture.retained && this.canvas.width * this.canvas.height <= SUSPENDED_FRAME_PIXELS) {
      this.retained.suspend(this.canvas);
      suspended = this.retained;
    } else this.retained.forget();
    const context = scratchContext(this.canvas);
    context.save();
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.clearRect(0, 0, this.canvas.width, this.canvas.height);
    context.restore();
  }
}

/** The colour of one stage pixel of a frame as played, or null outside the stage. */
export function sampleStageColor(project: Project, frame: number, x: number, y: number): string | null {
  if (!Number.isFinite(x) || !Number.isFinite(y) || x < 0 || y < 0 || x >= project.width || y >= project.height) return null;
  let canvas: ScratchCanvas | undefined;
  try {
    canvas = createScratchCanvas(1, 1);
    const context = scratchContext(canvas, true);
    context.fillStyle = project.background;
    context.fillRect(0, 0, 1, 1);
    context.translate(-Math.floor(x), -Math.floor(y));
    drawPlayedFrame(context, project, frame, {}, undefined, (target, shape) => drawShape(target, shape, project.assets));
    const [r, g, b] = context.getImageData(0, 0, 1, 1).data;
    return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  } finally {
    releaseCanvas(canvas);
  }
}

/**
 * The colour of drawable artwork at one point of its own space over a
 * background, or null where the artwork leaves the point uncovered.
 */
export function sampleArtworkColor(shapes: readonly Shape[], assets: readonly Asset[], x: number, y: number, background: string): string | null {
  if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
  let canvas: ScratchCanvas | undefined;
  try {
    canvas = createScratchCanvas(1, 1);
    const context = scratchContext(canvas, true);
    context.translate(-Math.floor(x), -Math.floor(y));
    for (const shape of shapes) drawShape(context, shape, assets);
    if (context.getImageData(0, 0, 1, 1).data[3] === 0) return null;
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalCompositeOperation = 'destination-over';
    context.fillStyle = background;
    context.fillRect(0, 0, 1, 1);
    const [r, g, b] = context.getImageData(0, 0, 1, 1).data;
    return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  } finally {
    releaseCanvas(canvas);
  }
}

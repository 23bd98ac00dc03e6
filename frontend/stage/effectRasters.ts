// Blurred and tinted rasters of the editing stage's shapes, kept between
// repaints. A pan moves the view by whole device pixels, so while a shape's
// view keeps its linear part and sub-pixel offset, its kept raster is drawn
// at the new place instead of being rendered and blurred again. Shapes whose
// blend mode reads the pixels under them, and rasters larger than twice the
// canvas or the cache's budget, are rendered every time as before.
import { softwareBlend } from './blendModes';
import { deviceBlurRadius, effectRectangle, renderDrawingEffects, SIDE_LIMIT, type EffectsRenderer } from './drawingEffects';
import { canvasArea, createScratchCanvas, maskReservedPixels, releaseCanvas, scratchContext, type ScratchCanvas } from './scratchCanvas';

const BUDGET_MESSAGE = 'Blur working rasters exceed the stage pixel budget.';

/** Pixels the kept rasters may hold together: 8 Mi (32 MiB). */
export const EFFECT_RASTER_BUDGET = 8_388_608;

interface KeptRaster {
  key: string;
  canvas: ScratchCanvas;
  /** The raster's corner relative to the whole-pixel part of the view's translation. */
  x: number;
  y: number;
  pixels: number;
}

export interface EffectRasterCache {
  /** Draws like renderDrawingEffects, from a kept raster where one fits. */
  readonly render: EffectsRenderer;
  /** Forgets every raster (the document or an image it draws changed). */
  clear(): void;
  /** Pixels held now. */
  readonly pixels: number;
}

export function createEffectRasterCache(budget = EFFECT_RASTER_BUDGET): EffectRasterCache {
  // In least recently drawn order: Map keeps insertion order.
  const kept = new Map<object, KeptRaster>();
  let total = 0;
  const forget = (subject: object) => {
    const entry = kept.get(subject);
    if (!entry) return;
    kept.delete(subject);
    total -= entry.pixels;
    releaseCanvas(entry.canvas);
  };

  const render: EffectsRenderer = (context, subject, draw, reservedPixels, blendFor = softwareBlend) => {
    const pixelWork = (subject.blurRadius ?? 0) > 0 || (subject.tint !== undefined && subject.tint.amount !== 0);
    if (!pixelWork || subject.worldBounds === null || blendFor(subject.blendMode) !== undefined) {
      renderDrawingEffects(context, subject, draw, reservedPixels, blendFor);
      return;
    }
    const t = context.getTransform();
    const wholeX = Math.floor(t.e);
    const wholeY = Math.floor(t.f);
    const view: [number, number, number, number, number, number] = [t.a, t.b, t.c, t.d, t.e - wholeX, t.f - wholeY];
    const key = JSON.stringify(view);
    let entry = kept.get(subject);
    if (entry && entry.key === key) {
      kept.delete(subject);
      kept.set(subject, entry);
    } else {
      forget(subject);
      entry = keep(context, subject, draw, reservedPixels, view, key);
      if (!entry) {
        renderDrawingEffects(context, subject, draw, reservedPixels, blendFor);
        return;
      }
    }
    context.save();
    try {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.globalAlpha *= subject.opacity ?? 1;
      if (subject.blendMode !== undefined) context.globalCompositeOperation = subject.blendMode as GlobalCompositeOperation;
      context.drawImage(entry.canvas as CanvasImageSource, wholeX + entry.x, wholeY + entry.y);
    } finally {
      context.restore();
    }
  };

  /** Renders the subject's whole effect raster and keeps it; undefined when it does not fit. */
  function keep(
    context: Parameters<EffectsRenderer>[0],
    subject: Parameters<EffectsRenderer>[1],
    draw: Parameters<EffectsRenderer>[2],
    reservedPixels: number,
    view: [number, number, number, number, number, number],
    key: string,
  ): KeptRaster | undefined {
    const r = deviceBlurRadius(subject.blurRadius ?? 0, view);
    const rect = effectRectangle(view, subject, r, { width: SIDE_LIMIT, height: SIDE_LIMIT }, { x: -SIDE_LIMIT / 2, y: -SIDE_LIMIT / 2 });
    if (!rect) return undefined;
    const [x0, y0, x1, y1] = rect;
    const pixels = (x1 - x0) * (y1 - y0);
    if (pixels > 2 * canvasArea(context) || pixels > budget) return undefined;
    for (const [oldest] of kept) {
      if (total + pixels <= budget) break;
      forget(oldest);
    }
    const canvas = createScratchCanvas(x1 - x0, y1 - y0);
    try {
      const target = scratchContext(canvas);
      target.setTransform(view[0], view[1], view[2], view[3], view[4] - x0, view[5] - y0);
      const held = Math.max(reservedPixels, maskReservedPixels(context)) + canvasArea(context);
      renderDrawingEffects(target, { ...subject, opacity: 1, blendMode: undefined }, draw, held, () => undefined);
    } catch (error) {
      releaseCanvas(canvas);
      // Over the working budget with the whole raster: the caller renders
      // only the visible part, as without the cache.
      if (error instanceof Error && error.message === BUDGET_MESSAGE) return undefined;
      throw error;
    }
    const entry = { key, canvas, x: x0, y: y0, pixels };
    kept.set(subject, entry);
    total += pixels;
    return entry;
  }

  return {
    render,
    clear() {
      for (const subject of [...kept.keys()]) forget(subject);
    },
    get pixels() {
      return total;
    },
  };
}

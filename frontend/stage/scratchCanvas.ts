// Scratch rasters of the painters and compositors, and the pixel counts that
// enclosing masks and effects attach to the contexts they hand down.

export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
export type ScratchCanvas = HTMLCanvasElement | OffscreenCanvas;

/** The shared working budget of the stage, masks and effects: 64 Mi pixels. */
export const PIXEL_BUDGET = 67_108_864;

/** A document canvas where there is a document, else an offscreen canvas. */
export function createScratchCanvas(width: number, height: number): ScratchCanvas {
  if (typeof document !== 'undefined') {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  }
  return new OffscreenCanvas(width, height);
}

export function scratchContext(canvas: ScratchCanvas, readBack = false): Context2D {
  const context = (canvas as HTMLCanvasElement).getContext('2d', readBack ? { willReadFrequently: true } : undefined);
  if (!context) throw new Error('The stage could not create a drawing surface.');
  return context as Context2D;
}

/** Frees a scratch raster's pixels. */
export function releaseCanvas(canvas: ScratchCanvas | undefined): void {
  if (!canvas) return;
  canvas.width = 0;
  canvas.height = 0;
}

const reserved = new WeakMap<object, number>();

/** The pixels already held by the rasters enclosing a context (0 on an ordinary canvas). */
export function maskReservedPixels(context: Context2D): number {
  return reserved.get(context) ?? 0;
}

export function setMaskReservedPixels(context: Context2D, pixels: number): void {
  reserved.set(context, pixels);
}

/** A box of device pixels, edges included: [left, top, right, bottom). */
export interface KeptBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const kept = new WeakMap<object, KeptBox>();

/**
 * Runs `paint` on a context of which its caller keeps only the device pixels
 * inside `box` (a partial repaint that copies the box out afterwards):
 * painters may skip what lies wholly outside it.
 */
export function paintKeeping(context: Context2D, box: KeptBox, paint: () => void): void {
  const outer = kept.get(context);
  kept.set(context, box);
  try {
    paint();
  } finally {
    if (outer) kept.set(context, outer);
    else kept.delete(context);
  }
}

/**
 * The device box of a context whose other pixels are not kept, while what it
 * draws stays within its own shapes (no composite mode that clears around
 * them, no filter, no shadow); undefined while all pixels are kept or a call
 * can reach beyond its shape.
 */
export function keptBox(context: Context2D): KeptBox | undefined {
  const box = kept.get(context);
  if (!box) return undefined;
  const spreads =
    context.globalCompositeOperation !== 'source-over' ||
    (context.filter !== undefined && context.filter !== 'none') ||
    context.shadowBlur !== 0 ||
    context.shadowOffsetX !== 0 ||
    context.shadowOffsetY !== 0;
  return spreads ? undefined : box;
}

/** Whether a device box, grown by 2 pixels for antialiasing and smoothing, misses the kept box. */
export function missesKeptBox(kept: KeptBox, left: number, top: number, right: number, bottom: number): boolean {
  return right + 2 <= kept.left || left - 2 >= kept.right || bottom + 2 <= kept.top || top - 2 >= kept.bottom;
}

export function canvasArea(context: Context2D): number {
  return context.canvas.width * context.canvas.height;
}

/** Identity transform, "source-over", alpha 1, cleared. */
export function resetContext(context: Context2D): void {
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalCompositeOperation = 'source-over';
  context.globalAlpha = 1;
  context.clearRect(0, 0, context.canvas.width, context.canvas.height);
}

/**
 * Replaces a device rectangle of the target with the same rectangle of a
 * canvas of its size, pixel for pixel (a 1:1 copy at identity).
 */
export function copyDeviceRect(target: Context2D, source: ScratchCanvas, left: number, top: number, width: number, height: number): void {
  target.save();
  target.setTransform(1, 0, 0, 1, 0, 0);
  target.clearRect(left, top, width, height);
  if (width > 0 && height > 0) target.drawImage(source as CanvasImageSource, left, top, width, height, left, top, width, height);
  target.restore();
}

// The editing stage's artwork raster, kept between repaints while its view
// and source keys hold.
import type { PixelBox } from './overlayRecording';
import { RetainedFrame } from './retainedFrame';
import { copyDeviceRect, createScratchCanvas, paintKeeping, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

export interface DeviceRectangle {
  x: number;
  y: number;
  width: number;
  height: number;
}

export class StageArtworkCache {
  private canvas: ScratchCanvas | undefined;
  /**
   * The second raster a pan moves the artwork into: drawing a canvas onto
   * itself makes the browser copy its whole bitmap first, which costs more
   * than the rest of a pan repaint together.
   */
  private spare: ScratchCanvas | undefined;
  private viewKey: string | null = null;
  private sourceKey: unknown = undefined;
  private hasKey = false;
  /**
   * The frame the raster shows when `prepareFrame` painted it last, for the
   * next played frame to repaint only what changed; any other paint of the
   * raster forgets it.
   */
  readonly frames = new RetainedFrame();

  /** Repaints the raster when a key changed (or the view key is null) and draws it at identity. */
  draw(context: Context2D, width: number, height: number, viewKey: string | null, paint: (scratch: Context2D) => void, sourceKey: unknown): void {
    this.prepare(width, height, viewKey, paint, sourceKey);
    this.drawOnto(context);
  }

  /** Repaints the raster when a key changed (or the view key is null); true when it did. */
  prepare(width: number, height: number, viewKey: string | null, paint: (scratch: Context2D) => void, sourceKey: unknown): boolean {
    const changed = this.prepareFrame(
      width,
      height,
      viewKey,
      (scratch, frames) => {
        frames.forget();
        scratch.setTransform(1, 0, 0, 1, 0, 0);
        scratch.clearRect(0, 0, width, height);
        scratch.save();
        try {
          paint(scratch);
        } finally {
          scratch.restore();
        }
        return 'all';
      },
      sourceKey,
    );
    return changed !== undefined;
  }

  /**
   * Like `prepare` for a paint that may keep what the raster shows (a played
   * frame through `frames`): the raster is not cleared first, and `paint`
   * answers the device rectangles where it changed the pixels, or 'all'.
   * Undefined when the keys held and nothing was painted.
   */
  prepareFrame(
    width: number,
    height: number,
    viewKey: string | null,
    paint: (scratch: Context2D, frames: RetainedFrame) => readonly PixelBox[] | 'all',
    sourceKey: unknown,
  ): readonly PixelBox[] | 'all' | undefined {
    if (!this.fit(width, height, viewKey, sourceKey)) return undefined;
    const scratch = scratchContext(this.canvas!);
    let changed: readonly PixelBox[] | 'all';
    scratch.save();
    try {
      changed = paint(scratch, this.frames);
    } catch (failure) {
      this.frames.forget();
      throw failure;
    } finally {
      scratch.restore();
    }
    this.hold(viewKey, sourceKey);
    return changed;
  }

  /**
   * Sizes the raster (a new size forgets what it shows) and tells whether it
   * must be painted: false while it holds `sourceKey` under `viewKey`; else
   * the keys are forgotten until the paint succeeds.
   */
  private fit(width: number, height: number, viewKey: string | null, sourceKey: unknown): boolean {
    if (!this.canvas) this.canvas = createScratchCanvas(width, height);
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.forget();
      this.frames.forget();
    }
    if (viewKey !== null && this.hasKey && viewKey === this.viewKey && sourceKey === this.sourceKey) return false;
    this.forget();
    return true;
  }

  /** The spare raster at the size, made the first time. */
  private fitSpare(width: number, height: number): ScratchCanvas {
    if (!this.spare) this.spare = createScratchCanvas(width, height);
    if (this.spare.width !== width || this.spare.height !== height) {
      this.spare.width = width;
      this.spare.height = height;
    }
    return this.spare;
  }

  /** The raster now holds `sourceKey` painted under `viewKey`. */
  private hold(viewKey: string | null, sourceKey: unknown): void {
    this.viewKey = viewKey;
    this.sourceKey = sourceKey;
    this.hasKey = true;
  }

  /**
   * Draws the raster as it is at identity; with `area`, only the whole
   * device pixels covering that box, which copies the same pixels there
   * without the browser reading the rest of the raster.
   */
  drawOnto(context: Context2D, area?: PixelBox): void {
    if (!this.canvas) return;
    context.save();
    context.setTransform(1, 0, 0, 1, 0, 0);
    if (!area) context.drawImage(this.canvas as CanvasImageSource, 0, 0);
    else {
      const left = Math.max(0, Math.floor(area[0]));
      const top = Math.max(0, Math.floor(area[1]));
      const right = Math.min(this.canvas.width, Math.ceil(area[2]));
      const bottom = Math.min(this.canvas.height, Math.ceil(area[3]));
      if (right > left && bottom > top) context.drawImage(this.canvas as CanvasImageSource, left, top, right - left, bottom - top, left, top, right - left, bottom - top);
    }
    context.restore();
  }

  /**
   * Repaints only a device rectangle when the raster holds exactly the
   * previous source under this view; false when nothing was done. The paint
   * goes unclipped onto the spare raster (a clip changes how the edge pixels
   * of paths crossing it are rounded) and the rectangle is copied from there,
   * so it holds the pixels of a whole repaint. Painters may skip what lies
   * wholly outside the rectangle.
   */
  updateRegion(
    width: number,
    height: number,
    viewKey: string | null,
    previousSourceKey: unknown,
    nextSourceKey: unknown,
    rectangle: DeviceRectangle,
    paint: (scratch: Context2D) => void,
  ): boolean {
    if (!this.canvas || this.canvas.width !== width || this.canvas.height !== height) return false;
    if (!this.hasKey || viewKey === null || this.viewKey !== viewKey || this.sourceKey !== previousSourceKey) return false;
    this.forget();
    this.frames.forget();
    const spareCanvas = this.fitSpare(width, height);
    const { x, y, width: w, height: h } = rectangle;
    const spare = scratchContext(spareCanvas);
    spare.save();
    try {
      spare.setTransform(1, 0, 0, 1, 0, 0);
      spare.clearRect(x, y, w, h);
      paintKeeping(spare, { left: x, top: y, right: x + w, bottom: y + h }, () => paint(spare));
    } finally {
      spare.restore();
    }
    copyDeviceRect(scratchContext(this.canvas), spareCanvas, x, y, w, h);
    this.hold(viewKey, nextSourceKey);
    return true;
  }

  /**
   * Moves the raster by whole device pixels (a pan) and repaints only the
   * strips it uncovers, clipped to them. Only when the raster holds the
   * source under `previousViewKey`; false when nothing was done.
   */
  scroll(
    width: number,
    height: number,
    previousViewKey: string | null,
    nextViewKey: string | null,
    sourceKey: unknown,
    dx: number,
    dy: number,
    paint: (scratch: Context2D, strips: DeviceRectangle[]) => void,
  ): boolean {
    if (!this.canvas || this.canvas.width !== width || this.canvas.height !== height) return false;
    if (!this.hasKey || previousViewKey === null || nextViewKey === null || this.viewKey !== previousViewKey || this.sourceKey !== sourceKey) return false;
    if (!Number.isInteger(dx) || !Number.isInteger(dy) || Math.abs(dx) >= width || Math.abs(dy) >= height) return false;
    this.forget();
    this.frames.forget();
    const spare = this.fitSpare(width, height);
    const moved = this.canvas;
    this.canvas = spare;
    this.spare = moved;
    const scratch = scratchContext(this.canvas);
    const strips = uncoveredStrips(width, height, dx, dy);
    scratch.save();
    try {
      scratch.setTransform(1, 0, 0, 1, 0, 0);
      scratch.globalCompositeOperation = 'copy';
      scratch.drawImage(moved as CanvasImageSource, dx, dy);
      scratch.globalCompositeOperation = 'source-over';
      scratch.beginPath();
      for (const strip of strips) {
        scratch.clearRect(strip.x, strip.y, strip.width, strip.height);
        scratch.rect(strip.x, strip.y, strip.width, strip.height);
      }
      scratch.clip();
      paint(scratch, strips);
    } finally {
      scratch.restore();
    }
    this.hold(nextViewKey, sourceKey);
    return true;
  }

  clear(): void {
    this.forget();
    this.frames.forget();
    releaseCanvas(this.canvas);
    releaseCanvas(this.spare);
    this.canvas = undefined;
    this.spare = undefined;
  }

  /** True while the raster holds a painted view (for tests and diagnostics). */
  get valid(): boolean {
    return this.hasKey;
  }

  private forget(): void {
    this.hasKey = false;
    this.viewKey = null;
    this.sourceKey = undefined;
  }
}

/** The device strips a raster moved by (dx, dy) no longer covers. */
export function uncoveredStrips(width: number, height: number, dx: number, dy: number): DeviceRectangle[] {
  const strips: DeviceRectangle[] = [];
  if (dx > 0) strips.push({ x: 0, y: 0, width: dx, height });
  if (dx < 0) strips.push({ x: width + dx, y: 0, width: -dx, height });
  const left = Math.max(0, dx);
  const right = Math.min(width, width + dx);
  if (dy > 0) strips.push({ x: left, y: 0, width: right - left, height: dy });
  if (dy < 0) strips.push({ x: left, y: height + dy, width: right - left, height: -dy });
  return strips.filter((strip) => strip.width > 0 && strip.height > 0);
}

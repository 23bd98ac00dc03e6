// The pixels of a stage canvas kept after the first shapes of a stable
// artwork list were drawn. A painter that draws the list again with only
// later shapes changed (a preview of one unit of the sampled stage while its
// handle is dragged) copies those pixels back and draws just the shapes from
// the first changed one on. The copy is taken at the canvas's own pixel grid
// and put back with "copy" at the identity transform, so the canvas ends up
// exactly as a full redraw would leave it.
import type { Shape } from '../document/records';
import { createScratchCanvas, PIXEL_BUDGET, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

/** Draws one shape; `ready` is called when a bitmap it needed arrives later. */
export type PrefixShapePainter = (shape: Shape, ready: () => void) => void;

const texts = new WeakMap<Shape, string>();

function shapeText(shape: Shape): string {
  let text = texts.get(shape);
  if (text === undefined) {
    text = JSON.stringify(shape);
    texts.set(shape, text);
  }
  return text;
}

/** How many leading shapes of the list are the base's shapes (the same record or the same JSON text). */
export function sharedPrefixLength(base: readonly Shape[], shapes: readonly Shape[]): number {
  const limit = Math.min(base.length, shapes.length);
  let count = 0;
  while (count < limit && (base[count] === shapes[count] || shapeText(base[count]) === shapeText(shapes[count]))) count += 1;
  return count;
}

export class ArtworkPrefixCache {
  private snapshot: ScratchCanvas | null = null;
  private key: string | null = null;
  private base: readonly Shape[] | null = null;
  private count = 0;

  /** `createCanvas` makes the raster that keeps the pixels. */
  constructor(private readonly createCanvas: (width: number, height: number) => ScratchCanvas = createScratchCanvas) {}

  /**
   * Draws the shapes over what the context already holds. `key` names
   * everything besides the base's shapes that the canvas showed when they
   * were drawn (canvas size, transform, the paint beneath); `base` is the
   * unchanged artwork. A list that differs from the base is drawn from the
   * kept pixels of their shared shapes when the key and base still match;
   * otherwise in full, keeping the pixels after the shared shapes for the
   * next frame. A bitmap that arrives late drops the kept pixels, and so does
   * drawing the base itself.
   */
  draw(context: Context2D, key: string, base: readonly Shape[], shapes: readonly Shape[], paint: PrefixShapePainter, repaint: () => void): void {
    let dropped = false;
    const late = () => {
      dropped = true;
      this.clear();
      repaint();
    };
    if (shapes === base) {
      // Nothing is previewed any more: the kept pixels are let go.
      this.clear();
      for (const shape of shapes) paint(shape, repaint);
      return;
    }
    const shared = sharedPrefixLength(base, shapes);
    let from = 0;
    if (this.snapshot !== null && this.key === key && this.base === base && this.count <= shared) {
      const target = context.canvas;
      context.save();
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.globalCompositeOperation = 'copy';
      context.globalAlpha = 1;
      context.drawImage(this.snapshot as CanvasImageSource, 0, 0, target.width, target.height);
      context.restore();
      from = this.count;
    } else {
      this.clear();
      for (; from < shared; from += 1) paint(shapes[from], late);
      if (!dropped) this.keep(context, key, base, shared);
    }
    for (; from < shapes.length; from += 1) paint(shapes[from], repaint);
  }

  private keep(context: Context2D, key: string, base: readonly Shape[], count: number): void {
    const { width, height } = context.canvas;
    if (count === 0 || width === 0 || height === 0 || width * height > PIXEL_BUDGET / 4) return;
    const snapshot = this.createCanvas(width, height);
    const scratch = scratchContext(snapshot);
    scratch.globalCompositeOperation = 'copy';
    scratch.drawImage(context.canvas as CanvasImageSource, 0, 0);
    this.snapshot = snapshot;
    this.key = key;
    this.base = base;
    this.count = count;
  }

  clear(): void {
    releaseCanvas(this.snapshot ?? undefined);
    this.snapshot = null;
    this.key = null;
    this.base = null;
    this.count = 0;
  }
}

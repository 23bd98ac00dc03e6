// The drop shadow under the stage rectangle. A blur per repaint is cheap on a
// GPU and very costly elsewhere, so the shadow is blurred once into a small
// raster (a "kit": the shadow of a rectangle shrunk to just wider than the
// blur's reach) and drawn in nine pieces: the corners as they are, the edges
// and the middle stretched where the shadow no longer changes. The kit is
// kept until the stage size, scale, rotation, sub-pixel offset or colours
// change.
import { createScratchCanvas, keptBox, missesKeptBox, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

export const STAGE_SHADOW_COLOR = '#0005';
export const STAGE_SHADOW_BLUR = 16;
/** How far the blur reaches beyond an edge in device pixels, with room to spare. */
const REACH = 2 * STAGE_SHADOW_BLUR;
/** Rectangle sides above this many device pixels shrink in the kit; the middle stays wider than the reach on each side. */
const KIT_SIDE = 2 * REACH + 16;
const EPSILON = 1e-9;

/** One axis of the kit: where it starts in the frame, its size, the split column and how many copies of it are inserted. */
interface KitAxis {
  origin: number;
  offset: number;
  side: number;
  size: number;
  split: number;
  stretch: number;
}

/** Lays out one axis for a rectangle edge at `start` of length `length` in frame pixels. */
export function kitAxis(start: number, length: number, aligned: boolean): KitAxis {
  const whole = aligned ? Math.floor(start) : start;
  const offset = start - whole;
  const stretch = length > KIT_SIDE ? Math.floor(length - KIT_SIDE) : 0;
  const side = length - stretch;
  const size = Math.ceil(REACH + offset + side + REACH);
  return { origin: whole - REACH, offset, side, size, split: Math.floor(size / 2), stretch };
}

/** The frame (device, or the rectangle's own rotated frame) a shadow is laid out in. */
interface ShadowLayout {
  frame: [number, number, number, number, number, number];
  x: KitAxis;
  y: KitAxis;
  aligned: boolean;
}

/**
 * Lays out the shadow of the rectangle (0, 0, width, height) under `device`
 * (rectangle units to device pixels, a similarity): in device pixels when the
 * rectangle's edges run along the pixel grid, else in its own rotated frame.
 */
export function shadowLayout(device: readonly number[], width: number, height: number): ShadowLayout | undefined {
  const [a, b, c, d, e, f] = device;
  const scale = Math.sqrt(Math.abs(a * d - b * c));
  if (!(scale > EPSILON) || !(width > 0) || !(height > 0) || ![a, b, c, d, e, f].every(Number.isFinite)) return undefined;
  const gridAligned = (Math.abs(b) < EPSILON && Math.abs(c) < EPSILON) || (Math.abs(a) < EPSILON && Math.abs(d) < EPSILON);
  if (gridAligned) {
    const xs = [e, e + a * width, e + c * height, e + a * width + c * height];
    const ys = [f, f + b * width, f + d * height, f + b * width + d * height];
    const left = Math.min(...xs);
    const top = Math.min(...ys);
    return {
      frame: [1, 0, 0, 1, 0, 0],
      x: kitAxis(left, Math.max(...xs) - left, true),
      y: kitAxis(top, Math.max(...ys) - top, true),
      aligned: true,
    };
  }
  return {
    frame: [a / scale, b / scale, c / scale, d / scale, e, f],
    x: kitAxis(0, width * scale, false),
    y: kitAxis(0, height * scale, false),
    aligned: false,
  };
}

/** The pieces of one axis: [kit start, kit length, frame start, frame length]. */
function axisPieces(axis: KitAxis): [number, number, number, number][] {
  const pieces: [number, number, number, number][] = [[0, axis.split, axis.origin, axis.split]];
  if (axis.stretch > 0) pieces.push([axis.split, 1, axis.origin + axis.split, axis.stretch]);
  pieces.push([axis.split, axis.size - axis.split, axis.origin + axis.split + axis.stretch, axis.size - axis.split]);
  return pieces.filter((piece) => piece[1] > 0 && piece[3] > 0);
}

/** Keeps the last shadow kit and draws the stage shadow from it. */
export class StageShadow {
  private kit: ScratchCanvas | undefined;
  private key = '';

  /**
   * Draws the shadow the rectangle (0, 0, width, height) in `fill` would cast
   * with the stage's shadow colour and blur, under the context's transform;
   * the rectangle itself is not drawn.
   */
  draw(context: Context2D, width: number, height: number, fill: string): void {
    const t = context.getTransform();
    const layout = shadowLayout([t.a, t.b, t.c, t.d, t.e, t.f], width, height);
    if (!layout) return;
    const kit = this.kitFor(layout, fill);
    if (!kit) return;
    context.save();
    try {
      context.setTransform(...layout.frame);
      context.globalCompositeOperation = 'source-over';
      context.imageSmoothingEnabled = !layout.aligned;
      // In a partial repaint, pieces on the pixel grid wholly outside the kept box are left out.
      const kept = layout.aligned ? keptBox(context) : undefined;
      for (const [ky, kh, fy, fh] of axisPieces(layout.y)) {
        for (const [kx, kw, fx, fw] of axisPieces(layout.x)) {
          if (kept && missesKeptBox(kept, fx, fy, fx + fw, fy + fh)) continue;
          context.drawImage(kit as CanvasImageSource, kx, ky, kw, kh, fx, fy, fw, fh);
        }
      }
    } finally {
      context.restore();
    }
  }

  clear(): void {
    releaseCanvas(this.kit);
    this.kit = undefined;
    this.key = '';
  }

  private kitFor(layout: ShadowLayout, fill: string): ScratchCanvas | undefined {
    const { x, y } = layout;
    const key = JSON.stringify([x.offset, x.side, x.size, y.offset, y.side, y.size, fill, STAGE_SHADOW_COLOR, STAGE_SHADOW_BLUR]);
    if (this.kit && key === this.key) return this.kit;
    if (!this.kit) this.kit = createScratchCanvas(x.size, y.size);
    this.kit.width = x.size;
    this.kit.height = y.size;
    const scratch = scratchContext(this.kit);
    scratch.setTransform(1, 0, 0, 1, 0, 0);
    scratch.clearRect(0, 0, x.size, y.size);
    // The rectangle lies wholly left of the kit; only its shadow lands inside.
    const away = x.size + 2 * REACH;
    scratch.shadowColor = STAGE_SHADOW_COLOR;
    scratch.shadowBlur = STAGE_SHADOW_BLUR;
    scratch.shadowOffsetX = away;
    scratch.fillStyle = fill;
    scratch.fillRect(REACH + x.offset - away, REACH + y.offset, x.side, y.side);
    scratch.shadowColor = 'transparent';
    scratch.shadowBlur = 0;
    scratch.shadowOffsetX = 0;
    this.key = key;
    return this.kit;
  }
}

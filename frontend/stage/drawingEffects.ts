// Blur, tint and blend of one subject: drawn tile by tile into a scratch
// raster, filtered, blended where the platform cannot, and composited back.
import type { Matrix, Tint } from '../document/records';
import type { PathCommand } from '../geometry/pathCommandList';
import { multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { softwareBlend, type PixelBlend } from './blendModes';
import { boxBlurPixels, tintPixels } from './pixelFilters';
import {
  canvasArea,
  createScratchCanvas,
  maskReservedPixels,
  PIXEL_BUDGET,
  releaseCanvas,
  scratchContext,
  setMaskReservedPixels,
  type Context2D,
  type ScratchCanvas,
} from './scratchCanvas';

export interface Bounds {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface EffectSubject {
  blurRadius?: number;
  blendMode?: string;
  tint?: Tint;
  opacity?: number;
  commands?: readonly PathCommand[];
  x?: number;
  y?: number;
  rotation?: number;
  transform?: readonly [number, number, number, number];
  strokeWidth?: number;
  /** In the context's user space; null for the whole canvas. */
  worldBounds?: Bounds | null;
}

export type EffectsRenderer = (context: Context2D, subject: EffectSubject, draw: (scratch: Context2D) => void, reservedPixels: number, blendFor?: (mode: string | undefined) => PixelBlend | undefined) => void;

const TILE = 512;
export const SIDE_LIMIT = 16_384;

type Affine = Matrix;

/**
 * The device rectangle [x0, x1) × [y0, y1) the subject may touch, clipped to
 * the canvas (placed at `origin`); undefined when empty.
 */
export function effectRectangle(
  view: Affine,
  subject: EffectSubject,
  r: number,
  canvas: { width: number; height: number },
  origin: { x: number; y: number } = { x: 0, y: 0 },
): [number, number, number, number] | undefined {
  let x0: number;
  let y0: number;
  let x1: number;
  let y1: number;
  if (subject.worldBounds === undefined && subject.commands) {
    const placement = shapeMatrix({
      x: subject.x ?? 0,
      y: subject.y ?? 0,
      rotation: subject.rotation ?? 0,
      transform: subject.transform ? [...subject.transform] : undefined,
    });
    const m = multiplyMatrix(view, placement);
    x0 = Infinity;
    y0 = Infinity;
    x1 = -Infinity;
    y1 = -Infinity;
    for (const command of subject.commands) {
      for (let k = 1; k + 1 < command.length; k += 2) {
        const px = command[k] as number;
        const py = command[k + 1] as number;
        const dx = m[0] * px + m[2] * py + m[4];
        const dy = m[1] * px + m[3] * py + m[5];
        x0 = Math.min(x0, dx);
        x1 = Math.max(x1, dx);
        y0 = Math.min(y0, dy);
        y1 = Math.max(y1, dy);
      }
    }
    if (x0 === Infinity) return undefined;
    const stroke = subject.strokeWidth ?? 0;
    const wx = r + 2 + 2 * stroke * Math.sqrt(m[0] * m[0] + m[2] * m[2]);
    const wy = r + 2 + 2 * stroke * Math.sqrt(m[1] * m[1] + m[3] * m[3]);
    x0 -= wx;
    x1 += wx;
    y0 -= wy;
    y1 += wy;
  } else if (subject.worldBounds) {
    const b = subject.worldBounds;
    const corners = [
      [b.left, b.top],
      [b.right, b.top],
      [b.left, b.bottom],
      [b.right, b.bottom],
    ].map(([px, py]) => [view[0] * px + view[2] * py + view[4], view[1] * px + view[3] * py + view[5]]);
    x0 = Math.min(...corners.map((p) => p[0])) - r - 2;
    x1 = Math.max(...corners.map((p) => p[0])) + r + 2;
    y0 = Math.min(...corners.map((p) => p[1])) - r - 2;
    y1 = Math.max(...corners.map((p) => p[1])) + r + 2;
  } else {
    x0 = origin.x;
    y0 = origin.y;
    x1 = origin.x + canvas.width;
    y1 = origin.y + canvas.height;
  }
  x0 = Math.max(origin.x, Math.floor(x0));
  y0 = Math.max(origin.y, Math.floor(y0));
  x1 = Math.min(origin.x + canvas.width, Math.ceil(x1));
  y1 = Math.min(origin.y + canvas.height, Math.ceil(y1));
  if (![x0, y0, x1, y1].every(Number.isSafeInteger)) throw new Error('Invalid blur raster bounds.');
  if (x1 <= x0 || y1 <= y0) return undefined;
  return [x0, y0, x1, y1];
}

/** The blur radius in device pixels under a view transform. */
export function deviceBlurRadius(blurRadius: number, view: readonly number[]): number {
  const scale = Math.max(Math.sqrt(view[0] * view[0] + view[1] * view[1]), Math.sqrt(view[2] * view[2] + view[3] * view[3]));
  const r = Math.round(blurRadius * scale);
  if (!Number.isSafeInteger(r) || r < 0) throw new Error('Invalid blur raster scale.');
  return r;
}

/** The pixels one effect needs on a w × h canvas, counted as the budget counts them. */
export function effectWorkingPixels(
  canvas: { width: number; height: number },
  reserved: number,
  rect: [number, number, number, number],
  r: number,
  tinted: boolean,
  software: boolean,
): { tw: number; th: number; total: number } {
  const tw = Math.min(TILE, rect[2] - rect[0]) + 2 * r;
  const th = Math.min(TILE, rect[3] - rect[1]) + 2 * r;
  let total = canvas.width * canvas.height + reserved;
  if (r > 0) total += 3 * tw * th + 8 * tw;
  else total += tinted || software ? 2 * tw * th : tw * th;
  if (software) total += Math.min(TILE, rect[2] - rect[0]) * Math.min(TILE, rect[3] - rect[1]);
  return { tw, th, total };
}

/** Draws `subject` with its blur, tint, blend mode and opacity onto `context`. */
export const renderDrawingEffects: EffectsRenderer = (context, subject, draw, reservedPixels, blendFor = softwareBlend) => {
  const t = context.getTransform();
  const view: Affine = [t.a, t.b, t.c, t.d, t.e, t.f];
  const r = deviceBlurRadius(subject.blurRadius ?? 0, view);
  const canvasSize = { width: context.canvas.width, height: context.canvas.height };
  const rect = effectRectangle(view, subject, r, canvasSize);
  if (!rect) return;
  const blend = blendFor(subject.blendMode);
  const tint = subject.tint && subject.tint.amount !== 0 ? subject.tint : undefined;
  if (!Number.isSafeInteger(reservedPixels) || reservedPixels < 0) throw new Error('Blur working rasters exceed the stage pixel budget.');
  const held = Math.max(reservedPixels, maskReservedPixels(context));
  const { tw, th, total } = effectWorkingPixels(canvasSize, held, rect, r, tint !== undefined, blend !== undefined);
  if (tw > SIDE_LIMIT || th > SIDE_LIMIT || total > PIXEL_BUDGET) throw new Error('Blur working rasters exceed the stage pixel budget.');
  const [x0, y0, x1, y1] = rect;
  let canvas: ScratchCanvas | undefined;
  context.save();
  try {
    canvas = createScratchCanvas(1, 1);
    const readBack = r > 0 || tint !== undefined || blend !== undefined;
    const scratch = scratchContext(canvas, readBack);
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalAlpha *= subject.opacity ?? 1;
    if (subject.blendMode !== undefined) context.globalCompositeOperation = blend ? 'source-over' : (subject.blendMode as GlobalCompositeOperation);
    for (let y = y0; y < y1; y += TILE) {
      for (let x = x0; x < x1; x += TILE) {
        const w = Math.min(TILE, x1 - x);
        const h = Math.min(TILE, y1 - y);
        canvas.width = w + 2 * r;
        canvas.height = h + 2 * r;
        setMaskReservedPixels(scratch, canvasArea(context) + held);
        scratch.setTransform(view[0], view[1], view[2], view[3], view[4] - x + r, view[5] - y + r);
        draw(scratch);
        scratch.setTransform(1, 0, 0, 1, 0, 0);
        if (r > 0 || tint || blend) {
          let pixels: Uint8ClampedArray;
          if (r > 0) {
            const source = scratch.getImageData(0, 0, w + 2 * r, h + 2 * r).data;
            if (tint) tintPixels(source, tint.color, tint.amount);
            pixels = boxBlurPixels(source, w, h, r);
          } else {
            pixels = scratch.getImageData(r, r, w, h).data;
            if (tint) tintPixels(pixels, tint.color, tint.amount);
          }
          if (blend) blend(pixels, context.getImageData(x, y, w, h).data);
          const out = scratch.createImageData(w, h);
          out.data.set(pixels);
          scratch.putImageData(out, r, r);
        }
        context.drawImage(canvas as CanvasImageSource, r, r, w, h, x, y, w, h);
      }
    }
  } finally {
    context.restore();
    releaseCanvas(canvas);
  }
};

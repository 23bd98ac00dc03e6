// On-screen handles of a shape's gradient or bitmap fill: positions, hit test and drawing.
import { cos, sin } from '../base/deterministicMath';
import { bitmapHandle, type BitmapHandle } from './bitmapFillGeometry';
import type { Point, Shape } from '../document/records';
import { gradientBasisPoint, gradientStopHandle, secondaryAxisHandle } from './gradientGeometry';
import { applyMatrix, shapeMatrix } from './shapeMatrix';

export type StageToScreen = (point: Point) => Point;

export type PaintHandleHit =
  | { kind: 'bitmap'; part: BitmapHandle }
  | { kind: 'gradient'; part: 'stop'; index: number }
  | { kind: 'gradient'; part: 'from' | 'to' | 'axis' };

export interface PaintHandleSet {
  bitmap?: Record<BitmapHandle, Point>;
  gradient?: { from: Point; to: Point; axis: Point; stops: Point[]; radius?: Point[] };
}

/** The subset of a 2D drawing context the handle painter uses. */
export interface HandleContext {
  save(): void;
  restore(): void;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  closePath(): void;
  arc(x: number, y: number, r: number, start: number, end: number): void;
  rect(x: number, y: number, w: number, h: number): void;
  fill(): void;
  stroke(): void;
  fillText(text: string, x: number, y: number): void;
  setLineDash(segments: number[]): void;
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  font: string;
}

const STOP_DROP = 14;

export function paintHandles(shape: Shape, toScreen: StageToScreen): PaintHandleSet {
  const m = shapeMatrix(shape);
  const screen = (p: Point) => toScreen(applyMatrix(m, p));
  const set: PaintHandleSet = {};
  if (shape.bitmap) {
    set.bitmap = {
      origin: screen(bitmapHandle(shape.bitmap, 'origin')),
      x: screen(bitmapHandle(shape.bitmap, 'x')),
      y: screen(bitmapHandle(shape.bitmap, 'y')),
    };
  }
  const gradient = shape.gradient;
  if (gradient) {
    const stops = gradient.stops.map((_, index) => {
      const p = screen(gradientStopHandle(gradient, index));
      return { x: p.x, y: p.y + STOP_DROP };
    });
    set.gradient = {
      from: screen(gradient.from),
      to: screen(gradientBasisPoint(gradient, gradient.to)),
      axis: screen(secondaryAxisHandle(gradient)),
      stops,
    };
    if (gradient.kind === 'radial') {
      const r = Math.sqrt((gradient.to.x - gradient.from.x) ** 2 + (gradient.to.y - gradient.from.y) ** 2);
      const circle: Point[] = [];
      for (let k = 0; k < 65; k += 1) {
        const angle = (k / 64) * 2 * Math.PI;
        circle.push(screen(gradientBasisPoint(gradient, { x: gradient.from.x + r * cos(angle), y: gradient.from.y + r * sin(angle) })));
      }
      set.gradient.radius = circle;
    }
  }
  return set;
}

function near(a: Point, b: Point, radius: number): boolean {
  return Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2) <= radius;
}

export function hitPaintHandle(shape: Shape, toScreen: StageToScreen, pointer: Point): PaintHandleHit | null {
  const set = paintHandles(shape, toScreen);
  if (set.bitmap) {
    for (const part of ['origin', 'x', 'y'] as const) if (near(set.bitmap[part], pointer, 10)) return { kind: 'bitmap', part };
  }
  if (set.gradient) {
    for (let index = set.gradient.stops.length - 1; index >= 0; index -= 1) {
      if (near(set.gradient.stops[index], pointer, 6)) return { kind: 'gradient', part: 'stop', index };
    }
    for (const part of ['from', 'to', 'axis'] as const) if (near(set.gradient[part], pointer, 10)) return { kind: 'gradient', part };
  }
  return null;
}

export function drawPaintHandles(shape: Shape, toScreen: StageToScreen, context: HandleContext): void {
  const set = paintHandles(shape, toScreen);
  context.save();
  if (set.bitmap) {
    const { origin, x, y } = set.bitmap;
    context.setLineDash([4, 3]);
    context.strokeStyle = '#171b27';
    context.lineWidth = 1;
    context.beginPath();
    context.moveTo(origin.x, origin.y);
    context.lineTo(x.x, x.y);
    context.lineTo(x.x + y.x - origin.x, x.y + y.y - origin.y);
    context.lineTo(y.x, y.y);
    context.closePath();
    context.stroke();
    context.setLineDash([]);
    context.font = '11px sans-serif';
    for (const [part, label] of [['origin', 'O'], ['x', 'X'], ['y', 'Y']] as const) {
      const p = set.bitmap[part];
      context.fillStyle = part === 'origin' ? '#ffffff' : '#e5d9ff';
      context.beginPath();
      context.rect(p.x - 5, p.y - 5, 10, 10);
      context.fill();
      context.stroke();
      context.fillStyle = '#171b27';
      context.fillText(label, p.x + 8, p.y - 8);
    }
  }
  const gradient = shape.gradient;
  if (set.gradient && gradient) {
    const g = set.gradient;
    context.strokeStyle = '#171b27';
    context.lineWidth = 2;
    context.beginPath();
    context.moveTo(g.from.x, g.from.y);
    context.lineTo(g.to.x, g.to.y);
    context.stroke();
    context.strokeStyle = '#7251b5';
    context.lineWidth = 1;
    if (g.radius) {
      context.setLineDash([4, 4]);
      context.beginPath();
      g.radius.forEach((p, k) => (k === 0 ? context.moveTo(p.x, p.y) : context.lineTo(p.x, p.y)));
      context.stroke();
      context.setLineDash([]);
    }
    context.beginPath();
    context.moveTo(g.from.x, g.from.y);
    context.lineTo(g.axis.x, g.axis.y);
    context.stroke();
    context.fillStyle = '#e5d9ff';
    context.beginPath();
    context.moveTo(g.axis.x, g.axis.y - 6);
    context.lineTo(g.axis.x + 6, g.axis.y);
    context.lineTo(g.axis.x, g.axis.y + 6);
    context.lineTo(g.axis.x - 6, g.axis.y);
    context.closePath();
    context.fill();
    context.stroke();
    g.stops.forEach((p, index) => {
      context.fillStyle = gradient.stops[index].color;
      context.beginPath();
      context.arc(p.x, p.y, 4, 0, 2 * Math.PI);
      context.fill();
      context.stroke();
    });
    context.fillStyle = '#ffffff';
    for (const p of [g.from, g.to]) {
      context.beginPath();
      context.rect(p.x - 4, p.y - 4, 8, 8);
      context.fill();
      context.stroke();
    }
  }
  context.restore();
}

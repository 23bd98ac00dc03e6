// Flattening of path commands into polylines within a tolerance, with a bounded budget.
import type { Point, Shape } from '../document/records';
import type { Cubic } from './geometryTypes';
import { mapCommands, type PathCommand } from './pathCommandList';
import { shapePathCommands } from './shapePath';
import { shapeMatrix } from './shapeMatrix';

/** Thrown when a curve is too fine to flatten within the budgets. */
export class CurveFlattenError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CurveFlattenError';
  }
}

export interface FlattenPiece {
  curve: Cubic;
  start: number;
  end: number;
}

export type FlattenCallback = (point: Point, piece: FlattenPiece) => void;

const STEP_LIMIT = 1_000_000;
const DEPTH_LIMIT = 16;
/** Numbers a pending piece takes on a subdivision stack: its eight coordinates, depth and parameter range. */
const PIECE_SIZE = 11;
/** Pieces a subdivision stack holds at most: depth first, at most one waiting piece per level. */
const STACK_PIECES = DEPTH_LIMIT + 2;

function writePiece(stack: Float64Array, piece: number, x0: number, y0: number, x1: number, y1: number, x2: number, y2: number, x3: number, y3: number, depth: number, start: number, end: number): void {
  const o = piece * PIECE_SIZE;
  stack[o] = x0;
  stack[o + 1] = y0;
  stack[o + 2] = x1;
  stack[o + 3] = y1;
  stack[o + 4] = x2;
  stack[o + 5] = y2;
  stack[o + 6] = x3;
  stack[o + 7] = y3;
  stack[o + 8] = depth;
  stack[o + 9] = start;
  stack[o + 10] = end;
}

export function flattenCommands(commands: PathCommand[], tolerance = 0.5, onPoint?: FlattenCallback): Point[][] {
  if (!Number.isFinite(tolerance) || tolerance <= 0) throw new Error('Invalid curve tolerance');
  const polylines: Point[][] = [];
  let current: Point[] | null = null;
  let at: Point = { x: 0, y: 0 };
  let steps = 0;
  let stack: Float64Array | undefined;
  const ensure = (): Point[] => {
    if (!current) {
      current = [{ x: at.x, y: at.y }];
      polylines.push(current);
    }
    return current;
  };
  for (const command of commands) {
    switch (command[0]) {
      case 'M':
        at = { x: command[1], y: command[2] };
        current = [{ x: at.x, y: at.y }];
        polylines.push(current);
        break;
      case 'L':
        at = { x: command[1], y: command[2] };
        ensure().push({ x: at.x, y: at.y });
        break;
      case 'Z':
        if (current && current.length > 0) {
          const first = current[0];
          current.push({ x: first.x, y: first.y });
          at = { x: first.x, y: first.y };
        }
        break;
      case 'C': {
        const line = ensure();
        const curve: Cubic = [
          { x: at.x, y: at.y },
          { x: command[1], y: command[2] },
          { x: command[3], y: command[4] },
          { x: command[5], y: command[6] },
        ];
        // Pieces are processed depth-first in order through an explicit stack of numbers, halved as
        // `splitCubic` halves them: no objects are made for the pieces on the way to a flat one.
        stack ??= new Float64Array(PIECE_SIZE * STACK_PIECES);
        writePiece(stack, 0, at.x, at.y, command[1], command[2], command[3], command[4], command[5], command[6], 0, 0, 1);
        let pending = 1;
        while (pending > 0) {
          pending -= 1;
          const o = pending * PIECE_SIZE;
          steps += 1;
          if (steps > STEP_LIMIT) throw new CurveFlattenError('Curve subdivision limit reached; split the path.');
          const x0 = stack[o];
          const y0 = stack[o + 1];
          const x1 = stack[o + 2];
          const y1 = stack[o + 3];
          const x2 = stack[o + 4];
          const y2 = stack[o + 5];
          const x3 = stack[o + 6];
          const y3 = stack[o + 7];
          const depth = stack[o + 8];
          const start = stack[o + 9];
          const end = stack[o + 10];
          if (flatEnough(x0, y0, x1, y1, x2, y2, x3, y3, tolerance)) {
            line.push({ x: x3, y: y3 });
            onPoint?.({ x: x3, y: y3 }, { curve, start, end });
            continue;
          }
          if (depth >= DEPTH_LIMIT) throw new CurveFlattenError('Curve tolerance cannot be met; split the path.');
          // De Casteljau at one half, as in `splitCubic`.
          const t = 0.5;
          const ax = x0 + (x1 - x0) * t;
          const ay = y0 + (y1 - y0) * t;
          const bx = x1 + (x2 - x1) * t;
          const by = y1 + (y2 - y1) * t;
          const cx = x2 + (x3 - x2) * t;
          const cy = y2 + (y3 - y2) * t;
          const dx = ax + (bx - ax) * t;
          const dy = ay + (by - ay) * t;
          const ex = bx + (cx - bx) * t;
          const ey = by + (cy - by) * t;
          const fx = dx + (ex - dx) * t;
          const fy = dy + (ey - dy) * t;
          const mid = (start + end) / 2;
          // The right half waits below the left one, which is taken next.
          writePiece(stack, pending, fx, fy, ex, ey, cx, cy, x3, y3, depth + 1, mid, end);
          writePiece(stack, pending + 1, x0, y0, ax, ay, dx, dy, fx, fy, depth + 1, start, mid);
          pending += 2;
        }
        at = { x: command[5], y: command[6] };
        break;
      }
    }
  }
  return polylines;
}

function flatEnough(x0: number, y0: number, x1: number, y1: number, x2: number, y2: number, x3: number, y3: number, tolerance: number): boolean {
  const cx = x3 - x0;
  const cy = y3 - y0;
  const length = Math.sqrt(cx * cx + cy * cy);
  const d1 = Math.sqrt((x1 - x0) ** 2 + (y1 - y0) ** 2);
  const d2 = Math.sqrt((x2 - x0) ** 2 + (y2 - y0) ** 2);
  const flatness = length > 0 ? Math.max(Math.abs((x1 - x0) * cy - (y1 - y0) * cx), Math.abs((x2 - x0) * cy - (y2 - y0) * cx)) / length : Math.max(d1, d2);
  const excess = d1 + Math.sqrt((x2 - x1) ** 2 + (y2 - y1) ** 2) + Math.sqrt((x3 - x2) ** 2 + (y3 - y2) ** 2) - length;
  return flatness <= tolerance && excess <= tolerance;
}

/** De Casteljau split of a cubic at t. */
export function splitCubic([p0, p1, p2, p3]: readonly [Point, Point, Point, Point], t: number): [Cubic, Cubic] {
  const lerp = (a: Point, b: Point): Point => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
  const a = lerp(p0, p1);
  const b = lerp(p1, p2);
  const c = lerp(p2, p3);
  const d = lerp(a, b);
  const e = lerp(b, c);
  const f = lerp(d, e);
  return [
    [{ x: p0.x, y: p0.y }, a, d, f],
    [{ x: f.x, y: f.y }, e, c, { x: p3.x, y: p3.y }],
  ];
}

/** The point of a cubic at parameter t. */
export function cubicPoint([p0, p1, p2, p3]: Cubic, t: number): Point {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return { x: a * p0.x + b * p1.x + c * p2.x + d * p3.x, y: a * p0.y + b * p1.y + c * p2.y + d * p3.y };
}

/** Eight evenly spaced parameter samples of each cubic, in order (each curve's end is the next one's start). */
export function cubicSamples(curves: readonly Cubic[]): Point[] {
  const points: Point[] = [];
  for (const curve of curves) for (let k = 0; k < 8; k += 1) points.push(cubicPoint(curve, k / 8));
  return points;
}

/** The shape's outline mapped to stage space, then flattened (tolerance in stage units). */
export function flattenShape(shape: Shape, tolerance = 0.25, onPoint?: FlattenCallback): Point[][] {
  const m = shapeMatrix(shape);
  const commands = mapCommands(shapePathCommands(shape), (x, y) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]]);
  return flattenCommands(commands, tolerance, onPoint);
}

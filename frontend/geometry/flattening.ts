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

export function flattenCommands(commands: PathCommand[], tolerance = 0.5, onPoint?: FlattenCallback): Point[][] {
  if (!Number.isFinite(tolerance) || tolerance <= 0) throw new Error('Invalid curve tolerance');
  const polylines: Point[][] = [];
  let current: Point[] | null = null;
  let at: Point = { x: 0, y: 0 };
  let steps = 0;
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
        // Pieces are processed depth-first in order through an explicit stack.
        const stack: { p: Cubic; depth: number; start: number; end: number }[] = [
          { p: curve, depth: 0, start: 0, end: 1 },
        ];
        while (stack.length > 0) {
          const piece = stack.pop()!;
          steps += 1;
          if (steps > STEP_LIMIT) throw new CurveFlattenError('Curve subdivision limit reached; split the path.');
          const [p0, p1, p2, p3] = piece.p;
          if (isFlatEnough(piece.p, tolerance)) {
            const end = { x: p3.x, y: p3.y };
            line.push(end);
            onPoint?.({ x: end.x, y: end.y }, { curve, start: piece.start, end: piece.end });
            continue;
          }
          if (piece.depth >= DEPTH_LIMIT) throw new CurveFlattenError('Curve tolerance cannot be met; split the path.');
          const [left, right] = splitCubic([p0, p1, p2, p3], 0.5);
          const mid = (piece.start + piece.end) / 2;
          stack.push({ p: right, depth: piece.depth + 1, start: mid, end: piece.end });
          stack.push({ p: left, depth: piece.depth + 1, start: piece.start, end: mid });
        }
        at = { x: command[5], y: command[6] };
        break;
      }
    }
  }
  return polylines;
}

function isFlatEnough([p0, p1, p2, p3]: Cubic, tolerance: number): boolean {
  const cx = p3.x - p0.x;
  const cy = p3.y - p0.y;
  const length = Math.sqrt(cx * cx + cy * cy);
  const d1 = Math.sqrt((p1.x - p0.x) ** 2 + (p1.y - p0.y) ** 2);
  const d2 = Math.sqrt((p2.x - p0.x) ** 2 + (p2.y - p0.y) ** 2);
  const flatness =
    length > 0
      ? Math.max(
          Math.abs((p1.x - p0.x) * cy - (p1.y - p0.y) * cx),
          Math.abs((p2.x - p0.x) * cy - (p2.y - p0.y) * cx),
        ) / length
      : Math.max(d1, d2);
  const excess = d1 + Math.sqrt((p2.x - p1.x) ** 2 + (p2.y - p1.y) ** 2) + Math.sqrt((p3.x - p2.x) ** 2 + (p3.y - p2.y) ** 2) - length;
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

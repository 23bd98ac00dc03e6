// Exact segment–segment and segment–cubic crossings on the integers behind the doubles.
import { exactQuotient, exactValue } from './exactArithmetic';
import type { Point } from '../document/records';
import type { Cubic } from './geometryTypes';

export interface SegmentHit {
  t: number;
  u: number;
  point: Point;
}

interface ExactPoint {
  x: bigint;
  y: bigint;
}

/** Exact integers for a set of points; safe integers are taken as they are. */
function exactPoints(points: Point[]): { exact: ExactPoint[]; power: number } {
  const safe = points.every((p) => Number.isSafeInteger(p.x) && Number.isSafeInteger(p.y));
  const convert = (v: number) => (safe ? BigInt(v) : exactValue(v));
  return { exact: points.map((p) => ({ x: convert(p.x), y: convert(p.y) })), power: safe ? 0 : -1074 };
}

const crossExact = (a: ExactPoint, b: ExactPoint) => a.x * b.y - a.y * b.x;
const minus = (a: ExactPoint, b: ExactPoint): ExactPoint => ({ x: a.x - b.x, y: a.y - b.y });

/** num/den within [0, 1], exactly. */
function unitInterval(num: bigint, den: bigint): boolean {
  if (den < 0n) {
    num = -num;
    den = -den;
  }
  return num >= 0n && num <= den;
}

export function exactSegmentIntersection(a: Point, b: Point, c: Point, d: Point): SegmentHit[] {
  const { exact, power } = exactPoints([a, b, c, d]);
  const [A, B, C, D] = exact;
  const inputs = [a, b, c, d];
  const r = minus(B, A);
  const s = minus(D, C);
  const denominator = crossExact(r, s);
  const ca = minus(C, A);
  if (denominator === 0n) {
    if (crossExact(ca, r) !== 0n || crossExact(minus(D, A), r) !== 0n) return [];
    const axis: 'x' | 'y' = r.x === 0n ? 'y' : 'x';
    if (r[axis] === 0n || s[axis] === 0n) return [];
    const lo = (p: ExactPoint, q: ExactPoint) => (p[axis] < q[axis] ? p[axis] : q[axis]);
    const hi = (p: ExactPoint, q: ExactPoint) => (p[axis] > q[axis] ? p[axis] : q[axis]);
    const start = lo(A, B) > lo(C, D) ? lo(A, B) : lo(C, D);
    const end = hi(A, B) < hi(C, D) ? hi(A, B) : hi(C, D);
    if (start > end) return [];
    const values = start === end ? [start] : [start, end];
    return values.map((value) => {
      const index = exact.findIndex((p) => p[axis] === value);
      return {
        t: exactQuotient(value - A[axis], r[axis]),
        u: exactQuotient(value - C[axis], s[axis]),
        point: { x: inputs[index].x, y: inputs[index].y },
      };
    });
  }
  const tNumerator = crossExact(ca, s);
  const uNumerator = crossExact(ca, r);
  if (!unitInterval(tNumerator, denominator) || !unitInterval(uNumerator, denominator)) return [];
  const t = exactQuotient(tNumerator, denominator);
  const u = exactQuotient(uNumerator, denominator);
  let point: Point;
  if (tNumerator === 0n) point = { ...a };
  else if (tNumerator === denominator) point = { ...b };
  else if (uNumerator === 0n) point = { ...c };
  else if (uNumerator === denominator) point = { ...d };
  else {
    point = {
      x: exactQuotient(A.x * denominator + tNumerator * r.x, denominator, power),
      y: exactQuotient(A.y * denominator + tNumerator * r.y, denominator, power),
    };
  }
  return [{ t, u, point: { x: point.x, y: point.y } }];
}

const GRID_BITS = 96n;
const GRID = 1n << GRID_BITS;

/** N³·B(k/N) of a Bernstein cubic with exact coefficients. */
function bernsteinAt(c: bigint[], k: bigint): bigint {
  const j = GRID - k;
  return c[0] * j * j * j + 3n * c[1] * k * j * j + 3n * c[2] * k * k * j + c[3] * k * k * k;
}

function sign(v: bigint): number {
  return v > 0n ? 1 : v < 0n ? -1 : 0;
}

/** The single proper crossing of a cubic with segment ab, when it can be decided and rounded exactly. */
export function exactSegmentCubicCrossing(a: Point, b: Point, cubic: Cubic, work: { remaining: number }): { u: number; point: Point } | undefined {
  const all = [a, b, ...cubic];
  if (!all.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) return undefined;
  const { exact, power } = exactPoints(all);
  const [A, B, ...P] = exact;
  const line = minus(B, A);
  const distances = P.map((p) => crossExact(line, minus(p, A)));
  if (distances[0] === 0n || distances[3] === 0n) return undefined;
  const signs = distances.map(sign).filter((s) => s !== 0);
  let changes = 0;
  for (let i = 1; i < signs.length; i += 1) if (signs[i] !== signs[i - 1]) changes += 1;
  if (changes !== 1) return undefined;
  let low = 0n;
  let high = GRID;
  const lowSign = sign(distances[0]);
  for (let step = 0; step < 96; step += 1) {
    if (work.remaining <= 0) return undefined;
    work.remaining -= 1;
    const mid = (low + high) >> 1n;
    const value = sign(bernsteinAt(distances, mid));
    if (value === 0) {
      low = mid;
      high = mid;
      break;
    }
    if (value === lowSign) low = mid;
    else high = mid;
  }
  const u = exactQuotient(low, GRID);
  if (u !== exactQuotient(high, GRID)) return undefined;
  // The curve moves at most 3·max|ΔP| per unit of parameter between the two bounds.
  let step = 0n;
  for (let i = 0; i < 3; i += 1) {
    for (const axis of ['x', 'y'] as const) {
      const d = P[i + 1][axis] - P[i][axis];
      const magnitude = d < 0n ? -d : d;
      if (magnitude > step) step = magnitude;
    }
  }
  const spread = 3n * step * (high - low) * GRID * GRID;
  const denominator = GRID * GRID * GRID;
  const coordinate = (axis: 'x' | 'y'): number | undefined => {
    const c = P.map((p) => p[axis]);
    const lowValue = bernsteinAt(c, low);
    const highValue = bernsteinAt(c, high);
    const min = (lowValue < highValue ? lowValue : highValue) - spread;
    const max = (lowValue > highValue ? lowValue : highValue) + spread;
    const rounded = exactQuotient(min, denominator, power);
    return rounded === exactQuotient(max, denominator, power) ? rounded : undefined;
  };
  const x = coordinate('x');
  const y = coordinate('y');
  if (x === undefined || y === undefined) return undefined;
  // Strictly inside the segment: the projection on ab lies in (0, 1) for both bounds.
  const length2 = line.x * line.x + line.y * line.y;
  for (const k of [low, high]) {
    const px = bernsteinAt(P.map((p) => p.x), k) - A.x * denominator;
    const py = bernsteinAt(P.map((p) => p.y), k) - A.y * denominator;
    const projection = px * line.x + py * line.y;
    const slack = spread * ((line.x < 0n ? -line.x : line.x) + (line.y < 0n ? -line.y : line.y));
    if (!(projection - slack > 0n && projection + slack < length2 * denominator)) return undefined;
  }
  return { u, point: { x, y } };
}

// Certified and plain intersections of cubics with cubics and segments, tangent points, Bernstein roots.
import { cubicPoint, splitCubic } from './flattening';
import type { Point } from '../document/records';
import type { Cubic } from './geometryTypes';

export const LF = 64 * Number.EPSILON;
export const WG = 64 * Number.EPSILON;

export interface CurveHit {
  t: number;
  u: number;
  point: Point;
}

const sub = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });
const len = (v: Point) => Math.sqrt(v.x * v.x + v.y * v.y);
const cross = (a: Point, b: Point) => a.x * b.y - a.y * b.x;
const dot = (a: Point, b: Point) => a.x * b.x + a.y * b.y;
const same = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

/** The piece of a cubic between parameters s and t (reversed when s > t). */
export function subCurve(cubic: Cubic, s: number, t: number): Cubic {
  if (s > t) {
    const piece = subCurve(cubic, t, s);
    return [piece[3], piece[2], piece[1], piece[0]];
  }
  let right: Cubic = s <= 0 ? cubic : splitCubic(cubic, s)[1];
  if (t >= 1) return right;
  const local = s <= 0 ? t : (t - s) / (1 - s);
  right = splitCubic(right, local)[0];
  return right;
}

/** The axis along which the control points are monotone with a non-zero chord (the longer one when both). */
export function monotoneAxis(cubic: Cubic): 'x' | 'y' | undefined {
  const ok = (axis: 'x' | 'y') => {
    const chord = cubic[3][axis] - cubic[0][axis];
    if (chord === 0) return false;
    for (let i = 1; i < 4; i += 1) if ((cubic[i][axis] - cubic[i - 1][axis]) * chord < 0) return false;
    return true;
  };
  const x = ok('x');
  const y = ok('y');
  if (x && y) return Math.abs(cubic[3].x - cubic[0].x) >= Math.abs(cubic[3].y - cubic[0].y) ? 'x' : 'y';
  return x ? 'x' : y ? 'y' : undefined;
}

function derivative(cubic: Cubic, t: number): Point {
  const [p0, p1, p2, p3] = cubic;
  const u = 1 - t;
  return {
    x: 3 * (u * u * (p1.x - p0.x) + 2 * u * t * (p2.x - p1.x) + t * t * (p3.x - p2.x)),
    y: 3 * (u * u * (p1.y - p0.y) + 2 * u * t * (p2.y - p1.y) + t * t * (p3.y - p2.y)),
  };
}

function secondBound(cubic: Cubic): number {
  let bound = 0;
  for (let i = 0; i < 2; i += 1) bound = Math.max(bound, 6 * len({ x: cubic[i + 2].x - 2 * cubic[i + 1].x + cubic[i].x, y: cubic[i + 2].y - 2 * cubic[i + 1].y + cubic[i].y }));
  return bound;
}

function boxOf(c: Cubic) {
  const xs = c.map((p) => p.x);
  const ys = c.map((p) => p.y);
  return { left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys) };
}

function separatedAlongNormal(a: Cubic, b: Cubic): boolean {
  for (const chordOf of [a, b]) {
    const chord = sub(chordOf[3], chordOf[0]);
    if (len(chord) === 0) continue;
    const normal = { x: -chord.y / len(chord), y: chord.x / len(chord) };
    const pa = a.map((p) => dot(p, normal));
    const pb = b.map((p) => dot(p, normal));
    if (Math.min(...pb) - Math.max(...pa) > LF || Math.min(...pa) - Math.max(...pb) > LF) return true;
  }
  return false;
}

export function curveIntersections(
  first: Cubic,
  second: Cubic,
  budget: { remaining: number } = { remaining: 4096 },
  certify = false,
  endpoints = false,
): CurveHit[] | null {
  const nothing = certify ? null : [];
  const all = [...first, ...second];
  if (!all.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) return nothing;
  const identical = first.every((p, i) => same(p, second[i])) || first.every((p, i) => same(p, second[3 - i]));
  if (identical) return nothing;
  const origin = first[0];
  let extent = 0;
  for (const p of all) extent = Math.max(extent, Math.abs(p.x - origin.x), Math.abs(p.y - origin.y));
  if (extent === 0 || !Number.isFinite(extent)) return nothing;
  const norm = (c: Cubic): Cubic => c.map((p) => ({ x: (p.x - origin.x) / extent, y: (p.y - origin.y) / extent })) as Cubic;
  const a = norm(first);
  const b = norm(second);
  const sharedEnds: [number, number][] = [];
  for (const [t, pa] of [[0, a[0]], [1, a[3]]] as const) for (const [u, pb] of [[0, b[0]], [1, b[3]]] as const) if (same(pa, pb)) sharedEnds.push([t, u]);
  const boxA = boxOf(a);
  const boxB = boxOf(b);
  const boxesApart = boxA.left > boxB.right || boxB.left > boxA.right || boxA.top > boxB.bottom || boxB.top > boxA.bottom;
  if (certify && budget.remaining > 0) {
    const touchOnlyAtEnds =
      sharedEnds.length > 0 &&
      (boxA.left === boxB.right || boxB.left === boxA.right || boxA.top === boxB.bottom || boxB.top === boxA.bottom);
    if (boxesApart || touchOnlyAtEnds) {
      budget.remaining -= 1;
      return endpoints ? sharedEnds.map(([t, u]) => ({ t, u, point: cubicPoint(first, t) })) : [];
    }
  }
  const roots: { t: number; u: number }[] = [];
  const stack: [number, number, number, number][] = [[0, 1, 0, 1]];
  const shortest = certify ? 2 ** -32 : 1 / 16384;
  while (stack.length > 0) {
    if (budget.remaining <= 0) return certify ? null : finish();
    budget.remaining -= 1;
    const [t0, t1, u0, u1] = stack.pop()!;
    const pa = subCurve(a, t0, t1);
    const pb = subCurve(b, u0, u1);
    const ba = boxOf(pa);
    const bb = boxOf(pb);
    if (bb.left - ba.right > LF || ba.left - bb.right > LF || bb.top - ba.bottom > LF || ba.top - bb.bottom > LF) continue;
    if (separatedAlongNormal(pa, pb)) continue;
    // A pair that only meets at a shared end point with diverging directions.
    const shared = sharedEnds.find(([t, u]) => (t === t0 || t === t1) && (u === u0 || u === u1));
    if (shared) {
      const da = shared[0] === t0 ? sub(pa[1], pa[0]) : sub(pa[2], pa[3]);
      const db = shared[1] === u0 ? sub(pb[1], pb[0]) : sub(pb[2], pb[3]);
      if (len(da) > 0 && len(db) > 0 && Math.abs(cross(da, db)) > LF * len(da) * len(db) && t1 - t0 <= 1 / 8 && u1 - u0 <= 1 / 8) continue;
    }
    if (t1 - t0 <= 1 / 8 && u1 - u0 <= 1 / 8) {
      const root = newtonRoot(a, b, t0, t1, u0, u1);
      if (root) {
        if (!roots.some((r) => Math.abs(r.t - root.t) < 8 * LF && Math.abs(r.u - root.u) < 8 * LF)) roots.push({ t: root.t, u: root.u });
        if (root.radius >= Math.max(t1 - t0, u1 - u0)) continue;
      }
    }
    if (t1 - t0 < shortest && u1 - u0 < shortest) {
      if (certify) return null;
      continue;
    }
    if (t1 - t0 >= u1 - u0) {
      const m = (t0 + t1) / 2;
      stack.push([m, t1, u0, u1], [t0, m, u0, u1]);
    } else {
      const m = (u0 + u1) / 2;
      stack.push([t0, t1, m, u1], [t0, t1, u0, m]);
    }
  }
  return finish();

  function finish(): CurveHit[] {
    const hits = roots.map((r) => ({ t: r.t, u: r.u, point: cubicPoint(first, r.t) }));
    if (endpoints) {
      for (const [t, u] of sharedEnds) if (!hits.some((h) => h.t === t && h.u === u)) hits.push({ t, u, point: cubicPoint(first, t) });
    }
    return hits.sort((p, q) => p.t - q.t || p.u - q.u);
  }
}

/** Newton from the interval midpoints with a uniqueness radius from a contraction bound. */
function newtonRoot(a: Cubic, b: Cubic, t0: number, t1: number, u0: number, u1: number): { t: number; u: number; radius: number } | undefined {
  let t = (t0 + t1) / 2;
  let u = (u0 + u1) / 2;
  for (let step = 0; step < 10; step += 1) {
    const f = sub(cubicPoint(a, t), cubicPoint(b, u));
    const da = derivative(a, t);
    const db = derivative(b, u);
    const det = -da.x * db.y + da.y * db.x;
    if (det === 0 || !Number.isFinite(det)) return undefined;
    const dt = (-f.x * db.y + f.y * db.x) / det;
    const du = (da.x * f.y - da.y * f.x) / det;
    t = Math.min(1, Math.max(0, t - dt));
    u = Math.min(1, Math.max(0, u - du));
  }
  if (t < t0 - LF || t > t1 + LF || u < u0 - LF || u > u1 + LF) return undefined;
  if (len(sub(cubicPoint(a, t), cubicPoint(b, u))) > 4 * LF) return undefined;
  const da = derivative(a, t);
  const db = derivative(b, u);
  const det = Math.abs(-da.x * db.y + da.y * db.x);
  if (det === 0) return undefined;
  // ‖J⁻¹‖ bounded by the largest column norm over |det|; second derivatives bound J's drift.
  const inverseNorm = (len(da) + len(db)) / det;
  const drift = secondBound(a) + secondBound(b);
  const radius = drift > 0 ? 1 / (2 * inverseNorm * drift) : 1;
  if (!(radius > LF)) return undefined;
  return { t, u, radius };
}

/** Intersections of segment ab with a cubic, by bisection on monotone pieces of the signed distance. */
export function segmentCubicIntersections(a: Point, b: Point, cubic: Cubic): { point: Point; t: number }[] {
  const d = sub(b, a);
  let scale = len(d);
  for (const p of cubic) scale = Math.max(scale, Math.abs(p.x), Math.abs(p.y));
  if (!(scale > 0) || len(d) === 0) return [];
  const distance = cubic.map((p) => cross(d, sub(p, a)) / (len(d) * scale));
  const value = (t: number) => {
    const u = 1 - t;
    return u * u * u * distance[0] + 3 * u * u * t * distance[1] + 3 * u * t * t * distance[2] + t * t * t * distance[3];
  };
  const turns = bernsteinRoots([3 * (distance[1] - distance[0]), 3 * (distance[2] - distance[1]), 3 * (distance[3] - distance[2])]);
  const stops = [0, ...turns, 1];
  const hits: { point: Point; t: number }[] = [];
  for (let i = 0; i + 1 < stops.length; i += 1) {
    let low = stops[i];
    let high = stops[i + 1];
    const vl = value(low);
    const vh = value(high);
    if (vl === 0 && i === 0) pushHit(low);
    if (vh === 0) {
      pushHit(high);
      continue;
    }
    if (vl * vh >= 0) continue;
    for (let step = 0; step < 52; step += 1) {
      const mid = (low + high) / 2;
      if (value(mid) * vl > 0) low = mid;
      else high = mid;
    }
    pushHit((low + high) / 2);
  }
  return hits;

  function pushHit(t: number) {
    const point = cubicPoint(cubic, t);
    const projection = dot(sub(point, a), d) / dot(d, d);
    if (projection >= 0 && projection <= 1 && !hits.some((h) => h.t === t)) hits.push({ point, t });
  }
}

function deCasteljau(c: number[], t: number): number {
  const row = [...c];
  for (let k = row.length - 1; k > 0; k -= 1) for (let i = 0; i < k; i += 1) row[i] = row[i] * (1 - t) + row[i + 1] * t;
  return row[0];
}

/** Roots in (0, 1) of a polynomial in Bernstein form. */
export function bernsteinRoots(coefficients: number[]): number[] {
  const n = coefficients.length - 1;
  if (n < 1) return [];
  if (coefficients.every((c) => c > WG) || coefficients.every((c) => c < -WG) || coefficients.every((c) => Math.abs(c) <= WG)) return [];
  const derivativeCoefficients = coefficients.slice(1).map((c, i) => n * (c - coefficients[i]));
  const stops = [0, ...bernsteinRoots(derivativeCoefficients), 1];
  const roots: number[] = [];
  for (let i = 0; i + 1 < stops.length; i += 1) {
    let low = stops[i];
    let high = stops[i + 1];
    const vl = deCasteljau(coefficients, low);
    const vh = deCasteljau(coefficients, high);
    if (vl === 0 && low > 0 && low < 1 && !roots.includes(low)) roots.push(low);
    if (vl * vh >= 0) continue;
    for (let step = 0; step < 52; step += 1) {
      const mid = (low + high) / 2;
      if (deCasteljau(coefficients, mid) * vl > 0) low = mid;
      else high = mid;
    }
    const root = (low + high) / 2;
    if (root > 0 && root < 1) roots.push(root);
  }
  return roots.sort((p, q) => p - q);
}

/** Points of the cubic whose tangent line passes through the point. */
export function tangentPoints(point: Point, cubic: Cubic): Point[] {
  const b = cubic.map((p) => sub(p, point));
  const d = [0, 1, 2].map((j) => ({ x: 3 * (cubic[j + 1].x - cubic[j].x), y: 3 * (cubic[j + 1].y - cubic[j].y) }));
  const binomial = [
    [1],
    [1, 1],
    [1, 2, 1],
    [1, 3, 3, 1],
    [1, 4, 6, 4, 1],
    [1, 5, 10, 10, 5, 1],
  ];
  const coefficients = Array.from({ length: 6 }, () => 0);
  for (let i = 0; i < 4; i += 1) for (let j = 0; j < 3; j += 1) coefficients[i + j] += (binomial[3][i] * binomial[2][j] * cross(b[i], d[j])) / binomial[5][i + j];
  const found: Point[] = [];
  for (const t of bernsteinRoots(coefficients)) {
    const p = cubicPoint(cubic, t);
    const offset = sub(p, point);
    const tangent = derivative(cubic, t);
    const product = len(offset) * len(tangent);
    if (product > WG && Math.abs(cross(offset, tangent)) <= WG * product && !same(p, point)) found.push(p);
  }
  return found;
}

/** Whether cubic t lies on cubic r exactly (under the given equality), with its parameter range on r. */
export function curveOnCurve(
  r: Cubic,
  t: Cubic,
  equal: (a: Point, b: Point) => boolean,
  work: { remaining: number },
): { start: number; end: number } | undefined {
  const axis = monotoneAxis(r);
  if (!axis) return undefined;
  const parameterOf = (p: Point): number | undefined => {
    if (equal(r[0], p)) return 0;
    if (equal(r[3], p)) return 1;
    let low = 0;
    let high = 1;
    const increasing = r[3][axis] > r[0][axis];
    for (let step = 0; step < 53; step += 1) {
      if (work.remaining <= 0) return undefined;
      work.remaining -= 1;
      const mid = (low + high) / 2;
      const value = cubicPoint(r, mid)[axis];
      if (value === p[axis]) return mid;
      if (value < p[axis] === increasing) low = mid;
      else high = mid;
    }
    const mid = (low + high) / 2;
    return equal(cubicPoint(r, mid), p) ? mid : undefined;
  };
  const start = parameterOf(t[0]);
  const end = parameterOf(t[3]);
  if (start === undefined || end === undefined || start === end) return undefined;
  const piece = subCurve(r, start, end);
  return piece.every((p, i) => equal(p, t[i])) ? { start, end } : undefined;
}

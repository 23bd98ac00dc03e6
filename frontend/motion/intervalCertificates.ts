// Interval certificates: proofs, with outward-rounded interval arithmetic,
// that a candidate cubic lies on a given part of an original cubic (or of a
// straight line) to within a few units of rounding. A piece that cannot be
// proven at once is halved, up to a depth and a visit budget shared by every
// certificate of one proof.
import type { ArcPoint } from '../base/arcLength';

export interface CertificateWork {
  visits: number;
}

type Interval = readonly [number, number];
type IPoint = readonly [Interval, Interval];

const EPSILON = Number.EPSILON;
const VISIT_BUDGET = 131_072;
const DEPTH_LIMIT = 20;
const NUMERIC = 'Restricted curve certificate exceeds numeric limits.';

function magnitude(...values: number[]): number {
  return values.reduce((largest, value) => Math.max(largest, Math.abs(value)), 0);
}

/**
 * An operation's result widened outward by ε times its largest magnitude: a rounded sum, product or halving is
 * within half an ulp of that magnitude, so the widened interval holds the exact value.
 */
function widened(lo: number, hi: number, scale: number): Interval {
  const pad = EPSILON * scale;
  const result: Interval = [lo - pad, hi + pad];
  if (!result.every(Number.isFinite)) throw new Error(NUMERIC);
  return result;
}

const exact = (value: number): Interval => {
  if (!Number.isFinite(value)) throw new Error(NUMERIC);
  return [value, value];
};

function add(a: Interval, b: Interval): Interval {
  const lo = a[0] + b[0];
  const hi = a[1] + b[1];
  return widened(lo, hi, magnitude(lo, hi));
}

function sub(a: Interval, b: Interval): Interval {
  return add(a, [-b[1], -b[0]]);
}

function mul(a: Interval, b: Interval): Interval {
  const products = [a[0] * b[0], a[0] * b[1], a[1] * b[0], a[1] * b[1]];
  return widened(Math.min(...products), Math.max(...products), magnitude(...products));
}

/** a·(1 − t) + b·t. */
function lerp(a: Interval, b: Interval, t: Interval): Interval {
  return add(mul(a, sub(exact(1), t)), mul(b, t));
}

function midpoint(a: Interval, b: Interval): Interval {
  const lo = (a[0] + b[0]) / 2;
  const hi = (a[1] + b[1]) / 2;
  return widened(lo, hi, magnitude(lo, hi));
}

const point = (p: ArcPoint): IPoint => [exact(p.x), exact(p.y)];
const lerpPoint = (a: IPoint, b: IPoint, t: Interval): IPoint => [lerp(a[0], b[0], t), lerp(a[1], b[1], t)];
const midPoint = (a: IPoint, b: IPoint): IPoint => [midpoint(a[0], b[0]), midpoint(a[1], b[1])];

/** The blossom of a cubic at (p, q, r). */
function blossom(c: readonly IPoint[], p: Interval, q: Interval, r: Interval): IPoint {
  const level = (points: readonly IPoint[], t: Interval) => points.slice(0, -1).map((entry, i) => lerpPoint(entry, points[i + 1], t));
  return level(level(level(c, p), q), r)[0];
}

/** De Casteljau halving of a cubic with interval midpoints. */
function halve(c: readonly IPoint[]): [IPoint[], IPoint[]] {
  const ab = midPoint(c[0], c[1]);
  const bc = midPoint(c[1], c[2]);
  const cd = midPoint(c[2], c[3]);
  const abc = midPoint(ab, bc);
  const bcd = midPoint(bc, cd);
  const m = midPoint(abc, bcd);
  return [
    [c[0], ab, abc, m],
    [m, bcd, cd, c[3]],
  ];
}

/** Distance of the original's control hull from 0 on one axis (0 when the hull spans 0). */
function hullDistance(original: readonly IPoint[], axis: 0 | 1): number {
  const lo = Math.min(...original.map((entry) => entry[axis][0]));
  const hi = Math.max(...original.map((entry) => entry[axis][1]));
  if (lo <= 0 && hi >= 0) return 0;
  return Math.min(Math.abs(lo), Math.abs(hi));
}

function prove(original: IPoint[], differences: IPoint[], depth: number, work: CertificateWork): void {
  work.visits += 1;
  if (work.visits > VISIT_BUDGET) throw new Error('Restricted curve certificate exceeded its work budget.');
  const proven = ([0, 1] as const).every((axis) => {
    const tolerance = 32 * EPSILON * Math.max(1, hullDistance(original, axis));
    return differences.every((entry) => entry[axis][0] >= -tolerance && entry[axis][1] <= tolerance);
  });
  if (proven) return;
  if (depth >= DEPTH_LIMIT) throw new Error('Restricted curve continuous geometry is numerically unresolved.');
  const [originalLeft, originalRight] = halve(original);
  const [differenceLeft, differenceRight] = halve(differences);
  prove(originalLeft, differenceLeft, depth + 1, work);
  prove(originalRight, differenceRight, depth + 1, work);
}

function proveAgainst(original: IPoint[], candidate: readonly ArcPoint[], work: CertificateWork): void {
  const differences = candidate.map((entry, index): IPoint => [sub(exact(entry.x), original[index][0]), sub(exact(entry.y), original[index][1])]);
  prove(original, differences, 0, work);
}

function finitePoints(points: unknown, count: number): points is ArcPoint[] {
  return (
    Array.isArray(points) &&
    points.length === count &&
    points.every((entry) => typeof entry === 'object' && entry !== null && Number.isFinite((entry as ArcPoint).x) && Number.isFinite((entry as ArcPoint).y))
  );
}

function validWork(work: unknown): work is CertificateWork {
  return typeof work === 'object' && work !== null && Number.isSafeInteger((work as CertificateWork).visits) && (work as CertificateWork).visits >= 0;
}

/**
 * Proves that `candidate` is the part [t0, t1] of the original cubic moved by `offset`: the part's control points
 * are the original's blossoms at (t0, t0, t0), (t0, t0, t1), (t0, t1, t1) and (t1, t1, t1).
 */
export function certifyCubicPart(original: readonly ArcPoint[], t0: number, t1: number, offset: ArcPoint, candidate: readonly ArcPoint[], work: CertificateWork): void {
  if (
    !finitePoints(original, 4) ||
    !finitePoints(candidate, 4) ||
    !finitePoints([offset], 1) ||
    !(Number.isFinite(t0) && Number.isFinite(t1) && t0 >= 0 && t0 < t1 && t1 <= 1) ||
    !validWork(work)
  ) {
    throw new Error('Choose original restricted cubic data and work state.');
  }
  const c = original.map(point);
  const [a, b] = [exact(t0), exact(t1)];
  const shift = point(offset);
  const part = [blossom(c, a, a, a), blossom(c, a, a, b), blossom(c, a, b, b), blossom(c, b, b, b)].map(
    (entry): IPoint => [add(entry[0], shift[0]), add(entry[1], shift[1])],
  );
  proveAgainst(part, candidate, work);
}

/** The straight cubic from a to b with its controls at the thirds. */
function straight(a: IPoint, b: IPoint): IPoint[] {
  const third = exact(1 / 3);
  const twoThirds = exact(2 / 3);
  return [a, lerpPoint(a, b, third), lerpPoint(a, b, twoThirds), b];
}

function straightPoints(a: ArcPoint, b: ArcPoint): ArcPoint[] {
  const at = (t: number) => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
  return [a, at(1 / 3), at(2 / 3), b];
}

/**
 * Proves that an item moving straight from `start` to `end` passes through `split` at progress q: the two straight
 * halves start→split and split→end are certified against the line's parts.
 */
export function certifyLinearSplit(start: ArcPoint, end: ArcPoint, split: ArcPoint, q: number, work: CertificateWork): void {
  if (!finitePoints([start, end, split], 3) || !(Number.isFinite(q) && q > 0 && q < 1) || !validWork(work)) {
    throw new Error('Choose an original linear interval and work state.');
  }
  const axis = (s: number, e: number): Interval => {
    if (s === e) return exact(s);
    const value = s * (1 - q) + e * q;
    const pad = 4 * EPSILON * (Math.abs(s) * (1 - q) + Math.abs(e) * q);
    const result: Interval = [value - pad, value + pad];
    if (!result.every(Number.isFinite)) throw new Error(NUMERIC);
    return result;
  };
  const onLine: IPoint = [axis(start.x, end.x), axis(start.y, end.y)];
  proveAgainst(straight(point(start), onLine), straightPoints(start, split), work);
  proveAgainst(straight(onLine, point(end)), straightPoints(split, end), work);
}

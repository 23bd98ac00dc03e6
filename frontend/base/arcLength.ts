// Arc length of a chain of cubic Bezier segments, measured once adaptively,
// mapping the chain's parameter to the fraction of its length and back.
import { hypot } from './deterministicMath';

export type ArcPoint = { x: number; y: number };
export type CubicSegment = readonly [ArcPoint, ArcPoint, ArcPoint, ArcPoint];

export interface ArcLengthTable {
  total: number;
  /** Global parameter at which the fraction `f` of the length has been travelled. */
  parameter(f: number): number;
  /** Fraction of the length travelled at global parameter `p`. */
  fraction(p: number): number;
}

export interface ArcLengthKnots extends ArcLengthTable {
  knots: readonly Readonly<{ parameter: number; progress: number }>[];
}

const CALL_BUDGET = 131_072;
const DEPTH_LIMIT = 20;

function distance(a: ArcPoint, b: ArcPoint): number {
  return hypot(b.x - a.x, b.y - a.y);
}

function lerp(a: ArcPoint, b: ArcPoint, t: number): ArcPoint {
  return { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
}

function midpoint(a: ArcPoint, b: ArcPoint): ArcPoint {
  return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
}

function measureChain(segments: readonly CubicSegment[]): { parameters: number[]; lengths: number[] } {
  if (segments.length === 0) throw new Error('Motion path distance exceeds numeric limits.');
  let polygonTotal = 0;
  for (const [a, b, c, d] of segments) polygonTotal += distance(a, b) + distance(b, c) + distance(c, d);
  if (!Number.isFinite(polygonTotal)) throw new Error('Motion path distance exceeds numeric limits.');
  const n = segments.length;
  const flatness = 0.001 + polygonTotal * 1e-7;
  const parameters = [0];
  const lengths = [0];
  let calls = 0;

  const measure = (
    a: ArcPoint,
    b: ArcPoint,
    c: ArcPoint,
    d: ArcPoint,
    p0: number,
    p1: number,
    tolerance: number,
    depth: number,
  ): void => {
    calls += 1;
    if (calls > CALL_BUDGET) throw new Error('Motion path distance calculation exceeded its subdivision budget.');
    const chord = distance(a, d);
    const polygon = distance(a, b) + distance(b, c) + distance(c, d);
    const deviation = Math.max(distance(b, lerp(a, d, 1 / 3)), distance(c, lerp(a, d, 2 / 3)));
    if (polygon - chord <= tolerance && deviation <= flatness && (chord > 0 || polygon === 0)) {
      const previous = lengths[lengths.length - 1];
      const length = previous + chord;
      if (!Number.isFinite(length)) throw new Error('Motion path distance exceeds numeric limits.');
      if (chord > 0 && !(length > previous)) throw new Error('Motion path distance interval is numerically unresolved.');
      parameters.push(p1);
      lengths.push(length);
      return;
    }
    if (depth >= DEPTH_LIMIT) throw new Error('Motion path distance calculation could not meet its tolerance.');
    const ab = midpoint(a, b);
    const bc = midpoint(b, c);
    const cd = midpoint(c, d);
    const abc = midpoint(ab, bc);
    const bcd = midpoint(bc, cd);
    const middle = midpoint(abc, bcd);
    const pm = (p0 + p1) / 2;
    measure(a, ab, abc, middle, p0, pm, tolerance / 2, depth + 1);
    measure(middle, bcd, cd, d, pm, p1, tolerance / 2, depth + 1);
  };

  segments.forEach(([a, b, c, d], w) => {
    measure(a, b, c, d, w / n, (w + 1) / n, flatness / n, 0);
  });
  return { parameters, lengths };
}

function tableFrom(parameters: number[], lengths: number[]): ArcLengthTable {
  const total = lengths[lengths.length - 1];
  const last = parameters.length - 1;
  return {
    total,
    parameter(f: number): number {
      if (f === 0 || f === 1 || total === 0) return f;
      const target = f * total;
      let lo = 0;
      let hi = last;
      while (hi - lo > 1) {
        const mid = (lo + hi) >>> 1;
        if (lengths[mid] < target) lo = mid;
        else hi = mid;
      }
      const l0 = lengths[lo];
      const l1 = lengths[hi];
      if (l0 === l1) return parameters[hi];
      return parameters[lo] + ((target - l0) / (l1 - l0)) * (parameters[hi] - parameters[lo]);
    },
    fraction(p: number): number {
      if (p === 0 || p === 1 || total === 0) return p;
      let lo = 0;
      let hi = last;
      while (hi - lo > 1) {
        const mid = (lo + hi) >>> 1;
        if (parameters[mid] < p) lo = mid;
        else hi = mid;
      }
      const p0 = parameters[lo];
      const p1 = parameters[hi];
      const length = p1 === p0 ? lengths[hi] : lengths[lo] + ((p - p0) / (p1 - p0)) * (lengths[hi] - lengths[lo]);
      return length / total;
    },
  };
}

export function buildArcLengthTable(segments: readonly CubicSegment[]): ArcLengthTable {
  const { parameters, lengths } = measureChain(segments);
  return tableFrom(parameters, lengths);
}

export function buildArcLengthKnots(segments: readonly CubicSegment[]): ArcLengthKnots {
  const { parameters, lengths } = measureChain(segments);
  const table = tableFrom(parameters, lengths);
  const total = table.total;
  const knots: Readonly<{ parameter: number; progress: number }>[] = [];
  let previous = -Infinity;
  for (let i = 0; i < parameters.length; i += 1) {
    const progress = total === 0 ? parameters[i] : lengths[i] / total;
    if (!Number.isFinite(progress) || !(progress > previous)) {
      throw new Error('Motion path normalized distance interval is numerically unresolved.');
    }
    previous = progress;
    knots.push(Object.freeze({ parameter: parameters[i], progress }));
  }
  return { ...table, knots: Object.freeze(knots) };
}

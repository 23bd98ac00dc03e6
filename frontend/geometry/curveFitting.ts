// Fitting chains of cubic Béziers to sampled polylines within a tolerance.
import { acos } from '../base/deterministicMath';
import type { ContourPoint, Point } from '../document/records';
import type { Cubic } from './geometryTypes';

export interface JoinIssue {
  index: number;
  point: Point;
  degrees: number | null;
}

export interface JoinReport {
  maxDegrees: number;
  discontinuities: number;
  degenerate: number;
  intentionalCorners: number;
  issues: JoinIssue[];
}

export interface CurveFit {
  curves: Cubic[];
  nodes: ContourPoint[];
  closed: boolean;
  maxError: number;
  work: number;
  joins: JoinReport;
}

const WORK_LIMIT = 200_000;
const RANGE = 1e12;

interface Span {
  curve: Cubic;
  first: number;
  last: number;
  params: number[];
}

class Work {
  used = 0;
  spend(): void {
    this.used += 1;
    if (this.used > WORK_LIMIT) throw new Error('Curve-fit work limit reached');
  }
}

const sub = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });
const length = (v: Point) => Math.sqrt(v.x * v.x + v.y * v.y);
const lerp = (a: Point, b: Point, t: number): Point => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });

function straightCubic(a: Point, b: Point): Cubic {
  return [{ x: a.x, y: a.y }, lerp(a, b, 1 / 3), lerp(a, b, 2 / 3), { x: b.x, y: b.y }];
}

function checkRange(curve: Cubic): void {
  for (const p of curve) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y) || Math.abs(p.x) > RANGE || Math.abs(p.y) > RANGE) {
      throw new Error('Curve-fit coordinate range exceeded');
    }
  }
}

/**
 * The largest distance between the control points of the cubic's piece from s to t and those of
 * segment ab as a straight cubic. The piece is split off by de Casteljau at t, then the left part at
 * s / t, in plain numbers: the error runs once per sample and candidate, and points built for every
 * step of the splits cost most of the fit.
 */
function pieceDistance(curve: Cubic, s: number, t: number, a: Point, b: Point): number {
  let x0: number, y0: number, x1: number, y1: number, x2: number, y2: number, x3: number, y3: number;
  const [p0, p1, p2, p3] = curve;
  if (t <= 0) {
    x0 = x1 = x2 = x3 = p0.x;
    y0 = y1 = y2 = y3 = p0.y;
  } else {
    // The left part at t: p0, ab, abc, abcd.
    const abx = p0.x + (p1.x - p0.x) * t;
    const aby = p0.y + (p1.y - p0.y) * t;
    const bcx = p1.x + (p2.x - p1.x) * t;
    const bcy = p1.y + (p2.y - p1.y) * t;
    const cdx = p2.x + (p3.x - p2.x) * t;
    const cdy = p2.y + (p3.y - p2.y) * t;
    const abcx = abx + (bcx - abx) * t;
    const abcy = aby + (bcy - aby) * t;
    const bcdx = bcx + (cdx - bcx) * t;
    const bcdy = bcy + (cdy - bcy) * t;
    const ex = abcx + (bcdx - abcx) * t;
    const ey = abcy + (bcdy - abcy) * t;
    if (s <= 0) {
      x0 = p0.x;
      y0 = p0.y;
      x1 = abx;
      y1 = aby;
      x2 = abcx;
      y2 = abcy;
      x3 = ex;
      y3 = ey;
    } else {
      // The right part of the left part at s / t.
      const u = s / t;
      const qabx = p0.x + (abx - p0.x) * u;
      const qaby = p0.y + (aby - p0.y) * u;
      const qbcx = abx + (abcx - abx) * u;
      const qbcy = aby + (abcy - aby) * u;
      const qcdx = abcx + (ex - abcx) * u;
      const qcdy = abcy + (ey - abcy) * u;
      const qabcx = qabx + (qbcx - qabx) * u;
      const qabcy = qaby + (qbcy - qaby) * u;
      const qbcdx = qbcx + (qcdx - qbcx) * u;
      const qbcdy = qbcy + (qcdy - qbcy) * u;
      x0 = qabcx + (qbcdx - qabcx) * u;
      y0 = qabcy + (qbcdy - qabcy) * u;
      x1 = qbcdx;
      y1 = qbcdy;
      x2 = qcdx;
      y2 = qcdy;
      x3 = ex;
      y3 = ey;
    }
  }
  // The segment as a straight cubic: a, a third, two thirds, b.
  const lx1 = a.x + (b.x - a.x) * (1 / 3);
  const ly1 = a.y + (b.y - a.y) * (1 / 3);
  const lx2 = a.x + (b.x - a.x) * (2 / 3);
  const ly2 = a.y + (b.y - a.y) * (2 / 3);
  let distance = 0;
  distance = Math.max(distance, Math.sqrt((x0 - a.x) * (x0 - a.x) + (y0 - a.y) * (y0 - a.y)));
  distance = Math.max(distance, Math.sqrt((x1 - lx1) * (x1 - lx1) + (y1 - ly1) * (y1 - ly1)));
  distance = Math.max(distance, Math.sqrt((x2 - lx2) * (x2 - lx2) + (y2 - ly2) * (y2 - ly2)));
  return Math.max(distance, Math.sqrt((x3 - b.x) * (x3 - b.x) + (y3 - b.y) * (y3 - b.y)));
}

/** The largest control-point distance between each cubic piece and its sample segment. */
function spanError(span: Span, samples: Point[], work: Work): { error: number; worst: number } {
  return curveError(span.curve, span, samples, work);
}

/** `spanError` of the span with another curve in its place. */
function curveError(curve: Cubic, span: Span, samples: Point[], work: Work): { error: number; worst: number } {
  let error = 0;
  let worst = -1;
  const params = span.params;
  for (let k = span.first; k < span.last; k += 1) {
    work.spend();
    const distance = pieceDistance(curve, params[k - span.first], params[k + 1 - span.first], samples[k], samples[k + 1]);
    if (distance > error) {
      error = distance;
      worst = k;
    }
  }
  return { error, worst };
}

function fitSpan(samples: Point[], first: number, last: number): Span {
  const p0 = samples[first];
  const p3 = samples[last];
  if (last - first === 1) return { curve: straightCubic(p0, p3), first, last, params: [0, 1] };
  const distances = [0];
  for (let k = first + 1; k <= last; k += 1) {
    // The chord's length as `length(sub(...))` measures it, without a vector made per sample.
    const dx = samples[k].x - samples[k - 1].x;
    const dy = samples[k].y - samples[k - 1].y;
    distances.push(distances[distances.length - 1] + Math.sqrt(dx * dx + dy * dy));
  }
  const total = distances[distances.length - 1];
  if (!Number.isFinite(total)) throw new Error('Curve-fit coordinate range exceeded');
  const params = distances.map((d) => d / total);
  let a11 = 0;
  let a12 = 0;
  let a22 = 0;
  let rx1 = 0;
  let ry1 = 0;
  let rx2 = 0;
  let ry2 = 0;
  params.forEach((t, index) => {
    const u = 1 - t;
    const b0 = u * u * u;
    const b1 = 3 * u * u * t;
    const b2 = 3 * u * t * t;
    const b3 = t * t * t;
    const s = samples[first + index];
    const rx = s.x - b0 * p0.x - b3 * p3.x;
    const ry = s.y - b0 * p0.y - b3 * p3.y;
    a11 += b1 * b1;
    a12 += b1 * b2;
    a22 += b2 * b2;
    rx1 += b1 * rx;
    ry1 += b1 * ry;
    rx2 += b2 * rx;
    ry2 += b2 * ry;
  });
  const det = a11 * a22 - a12 * a12;
  if (det <= 1e-12) return { curve: straightCubic(p0, p3), first, last, params };
  const curve: Cubic = [
    { x: p0.x, y: p0.y },
    { x: (rx1 * a22 - rx2 * a12) / det, y: (ry1 * a22 - ry2 * a12) / det },
    { x: (a11 * rx2 - a12 * rx1) / det, y: (a11 * ry2 - a12 * ry1) / det },
    { x: p3.x, y: p3.y },
  ];
  checkRange(curve);
  return { curve, first, last, params };
}

function isCorner(prev: Point, s: Point, next: Point, allowance: number): boolean {
  const a = sub(s, prev);
  const b = sub(next, s);
  const la = length(a);
  const lb = length(b);
  if (la === 0 || lb === 0) return false;
  if ((a.x * b.x + a.y * b.y) / (la * lb) >= Math.SQRT1_2) return false;
  if (allowance > 0) {
    const chord = sub(next, prev);
    const lc = length(chord);
    const distance = lc === 0 ? length(sub(s, prev)) : Math.abs(chord.x * (s.y - prev.y) - chord.y * (s.x - prev.x)) / lc;
    if (distance <= 2 * allowance) return false;
  }
  return true;
}

export function fitCurves(input: Point[], tolerance = 0.25, closed = false, cornerAllowance = 0): CurveFit {
  if (!Number.isFinite(tolerance) || tolerance <= 0) throw new Error('Invalid curve-fit tolerance');
  if (!Number.isFinite(cornerAllowance) || cornerAllowance < 0 || cornerAllowance > tolerance) {
    throw new Error('Invalid curve-fit corner allowance');
  }
  if (input.length > 8192) throw new Error('Too many curve-fit samples');
  for (const p of input) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y) || Math.abs(p.x) > RANGE || Math.abs(p.y) > RANGE) {
      throw new Error('Invalid curve-fit point');
    }
  }
  // The input's own points, repeats dropped: the fit only reads them, and every curve it makes holds copies.
  const samples: Point[] = [];
  for (const p of input) {
    const last = samples[samples.length - 1];
    if (!last || last.x !== p.x || last.y !== p.y) samples.push(p);
  }
  if (closed && samples.length > 1 && samples[0].x === samples[samples.length - 1].x && samples[0].y === samples[samples.length - 1].y) {
    samples.pop();
  }
  const n = samples.length;
  if (n < (closed ? 3 : 2)) throw new Error('Not enough curve-fit points');
  const corners = new Set<number>();
  for (let i = closed ? 0 : 1; i < (closed ? n : n - 1); i += 1) {
    if (isCorner(samples[(i - 1 + n) % n], samples[i], samples[(i + 1) % n], cornerAllowance)) corners.add(i);
  }
  const splits = new Set<number>([0, ...corners]);
  if (closed) {
    splits.add(Math.floor(n / 2));
    samples.push({ x: samples[0].x, y: samples[0].y });
    splits.add(n);
  } else {
    splits.add(n - 1);
  }
  const order = [...splits].sort((a, b) => a - b);
  const work = new Work();
  const spans: Span[] = [];
  for (let s = 0; s + 1 < order.length; s += 1) {
    const stack: [number, number][] = [[order[s], order[s + 1]]];
    while (stack.length > 0) {
      const [first, last] = stack.pop()!;
      const span = fitSpan(samples, first, last);
      if (last - first === 1) {
        spans.push(span);
        continue;
      }
      const { error, worst } = spanError(span, samples, work);
      if (error <= tolerance) {
        spans.push(span);
        continue;
      }
      let split = worst >= 0 ? worst + 1 : Math.floor((first + last) / 2);
      if (split <= first || split >= last) split = Math.floor((first + last) / 2);
      stack.push([split, last], [first, split]);
    }
  }
  // A join is named by the curve that starts there; corner joins are kept as corners.
  const cornerJoins = new Set<number>();
  spans.forEach((span, index) => {
    if (corners.has(span.first % n) && (index > 0 || closed)) cornerJoins.add(index);
  });
  smoothJoins(spans, samples, cornerJoins, closed, tolerance, work);
  let maxError = 0;
  for (const span of spans) maxError = Math.max(maxError, spanError(span, samples, work).error);
  const curves = spans.map((span) => span.curve);
  return { curves, nodes: nodesOf(curves, closed), closed, maxError, work: work.used, joins: joinContinuity(curves, cornerJoins, closed) };
}

function unit(v: Point): Point | null {
  const l = length(v);
  return l > 0 ? { x: v.x / l, y: v.y / l } : null;
}

/** The blends of the two tangent directions a smooth join tries, in order, and the handle lengths tried for each. */
const JOIN_BLENDS: readonly number[] = [0.5, 0.25, 0.75, 0, 1];
const JOIN_HANDLE_FACTORS: readonly number[] = [1, 0.9, 1.1];

function smoothJoins(spans: Span[], samples: Point[], cornerJoins: Set<number>, closed: boolean, tolerance: number, work: Work): void {
  const errorOf = (span: Span, curve: Cubic) => curveError(curve, span, samples, work).error;
  for (let j = closed ? 0 : 1; j < spans.length; j += 1) {
    if (cornerJoins.has(j)) continue;
    const prev = spans[(j - 1 + spans.length) % spans.length];
    const next = spans[j];
    if (prev === next) continue;
    const incoming = sub(prev.curve[3], prev.curve[2]);
    const outgoing = sub(next.curve[1], next.curve[0]);
    const inUnit = unit(incoming);
    const outUnit = unit(outgoing);
    if (!inUnit || !outUnit) continue;
    const inLength = length(incoming);
    const outLength = length(outgoing);
    const withPrev = (d: Point, l: number): Cubic => [prev.curve[0], prev.curve[1], { x: prev.curve[3].x - d.x * l, y: prev.curve[3].y - d.y * l }, prev.curve[3]];
    const withNext = (d: Point, l: number): Cubic => [next.curve[0], { x: next.curve[0].x + d.x * l, y: next.curve[0].y + d.y * l }, next.curve[2], next.curve[3]];
    let done = false;
    for (const w of JOIN_BLENDS) {
      const d = unit({ x: inUnit.x * (1 - w) + outUnit.x * w, y: inUnit.y * (1 - w) + outUnit.y * w });
      if (!d || length({ x: inUnit.x * (1 - w) + outUnit.x * w, y: inUnit.y * (1 - w) + outUnit.y * w }) < 1e-10) continue;
      let prevCurve: Cubic | null = null;
      let nextCurve: Cubic | null = null;
      for (const factor of JOIN_HANDLE_FACTORS) {
        const candidate = withPrev(d, inLength * factor);
        if (errorOf(prev, candidate) <= tolerance) {
          prevCurve = candidate;
          break;
        }
      }
      for (const factor of JOIN_HANDLE_FACTORS) {
        const candidate = withNext(d, outLength * factor);
        if (errorOf(next, candidate) <= tolerance) {
          nextCurve = candidate;
          break;
        }
      }
      if (prevCurve && nextCurve) {
        prev.curve = prevCurve;
        next.curve = nextCurve;
        done = true;
        break;
      }
    }
    if (done) continue;
    const average = { x: inUnit.x + outUnit.x, y: inUnit.y + outUnit.y };
    if (length(average) < 1e-10) continue;
    const target = unit(average)!;
    const towards = (from: Point, f: number) => unit({ x: from.x + (target.x - from.x) * f, y: from.y + (target.y - from.y) * f }) ?? from;
    let low = 0;
    let high = 1;
    for (let step = 0; step < 8; step += 1) {
      const mid = (low + high) / 2;
      const ok = errorOf(prev, withPrev(towards(inUnit, mid), inLength)) <= tolerance && errorOf(next, withNext(towards(outUnit, mid), outLength)) <= tolerance;
      if (ok) low = mid;
      else high = mid;
    }
    if (low > 0) {
      prev.curve = withPrev(towards(inUnit, low), inLength);
      next.curve = withNext(towards(outUnit, low), outLength);
    }
  }
}

function nodesOf(curves: Cubic[], closed: boolean): ContourPoint[] {
  const nodes: ContourPoint[] = curves.map((curve, index) => {
    const node: ContourPoint = { x: curve[0].x, y: curve[0].y, out: { ...curve[1] } };
    if (index > 0) node.in = { ...curves[index - 1][2] };
    return node;
  });
  const last = curves[curves.length - 1];
  if (closed) nodes[0].in = { ...last[2] };
  else nodes.push({ x: last[3].x, y: last[3].y, in: { ...last[2] } });
  return nodes;
}

/** How smooth the joins of a chain of cubics are; corner joins are only counted. */
export function joinContinuity(curves: Cubic[], cornerIndices: ReadonlySet<number> | readonly number[], closed: boolean): JoinReport {
  const corners = new Set(cornerIndices);
  const report: JoinReport = { maxDegrees: 0, discontinuities: 0, degenerate: 0, intentionalCorners: 0, issues: [] };
  for (let j = closed ? 0 : 1; j < curves.length; j += 1) {
    if (corners.has(j)) {
      report.intentionalCorners += 1;
      continue;
    }
    const prev = curves[(j - 1 + curves.length) % curves.length];
    const next = curves[j];
    const incoming = [sub(prev[3], prev[2]), sub(prev[3], prev[1]), sub(prev[3], prev[0])].map(unit).find((v) => v !== null) ?? null;
    const outgoing = [sub(next[1], next[0]), sub(next[2], next[0]), sub(next[3], next[0])].map(unit).find((v) => v !== null) ?? null;
    const point = { x: next[0].x, y: next[0].y };
    if (!incoming || !outgoing) {
      report.degenerate += 1;
      report.issues.push({ index: j, point, degrees: null });
      continue;
    }
    const degrees = (acos(Math.min(1, Math.max(-1, incoming.x * outgoing.x + incoming.y * outgoing.y))) * 180) / Math.PI;
    report.maxDegrees = Math.max(report.maxDegrees, degrees);
    if (degrees > 1) {
      report.discontinuities += 1;
      report.issues.push({ index: j, point, degrees });
    }
  }
  return report;
}

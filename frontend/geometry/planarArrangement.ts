// The planar arrangement of merged paint: every fill outline and stroke centre line of the items
// becomes cubic or straight edges, cut where they cross, snapped into shared vertices and walked
// into faces; the faces are painted by their topmost covering fill, neighbours of one paint merge,
// and visible strokes are chained. Untouched curves are traced back exactly as they were drawn.
import { acos } from '../base/deterministicMath';
import type { Point } from '../document/records';
import { pointsBox } from './boundsIndex';
import { flattenCommands } from './flattening';
import { BoxGrid } from './boxGrid';
import { insidePolygon } from './hitTesting';
import type { PathCommand } from './pathCommandList';

export interface ArrangementItem {
  path: PathCommand[];
  fill?: number;
  fillRule: 'evenodd' | 'nonzero';
  stroke?: number;
  seed: boolean;
  over: boolean;
  seeThrough: boolean;
}

export interface ArrangedPaint {
  style: number;
  path: PathCommand[];
  item: number;
  sources: number[];
}

export interface PlanarArrangement {
  fills: ArrangedPaint[];
  strokes: ArrangedPaint[];
  untouched: boolean[];
  isolated: boolean[];
  selfCrossing: boolean[];
}

export const SNAP = 1 / 1024;

const hypot = (x: number, y: number) => Math.sqrt(x * x + y * y);
const FLATNESS = 0.001;
const FLATTEN_TOLERANCE = 0.01;
export const EDGE_LIMIT = 20_000;
const PAIR_LIMIT = 4_000_000;
const SUBDIVISION_LIMIT = 4096;
const STROKE_COSINE = 0.94;
const REPASSES = 3;

type C8 = number[];

interface Edge {
  c: C8;
  line: boolean;
  strokers: number[];
  owners: number[];
  /** The item lists are another edge's too (copied before they change). */
  shared?: boolean;
  seg: number;
  t0: number;
  t1: number;
}

class Decline extends Error {}

/** The control box of an edge (left, top, right, bottom) written into `boxes` at `at`. */
function writeBox(c: C8, line: boolean, boxes: Float64Array, at: number): void {
  if (line) {
    boxes[at] = Math.min(c[0], c[6]);
    boxes[at + 1] = Math.min(c[1], c[7]);
    boxes[at + 2] = Math.max(c[0], c[6]);
    boxes[at + 3] = Math.max(c[1], c[7]);
    return;
  }
  boxes[at] = Math.min(c[0], c[2], c[4], c[6]);
  boxes[at + 1] = Math.min(c[1], c[3], c[5], c[7]);
  boxes[at + 2] = Math.max(c[0], c[2], c[4], c[6]);
  boxes[at + 3] = Math.max(c[1], c[3], c[5], c[7]);
}

/**
 * The edge indices ordered by the left side of their boxes, equal sides by index. The sides are
 * sorted as plain numbers (no comparison called per pair); each edge, in index order, then takes
 * the next free place among those of its side, the first of which is found by halving.
 */
function byLeftSide(boxes: Float64Array, count: number): Int32Array {
  const sorted = new Float64Array(count);
  for (let i = 0; i < count; i += 1) sorted[i] = boxes[4 * i];
  sorted.sort();
  // How many edges of each side (by its first place in `sorted`) are placed so far.
  const placed = new Int32Array(count);
  const order = new Int32Array(count);
  for (let i = 0; i < count; i += 1) {
    const left = boxes[4 * i];
    let low = 0;
    let high = count;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (sorted[middle] < left) low = middle + 1;
      else high = middle;
    }
    order[low + placed[low]++] = i;
  }
  return order;
}

function at(c: C8, t: number): Point {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const d = 3 * u * t * t;
  const e = t * t * t;
  return { x: a * c[0] + b * c[2] + d * c[4] + e * c[6], y: a * c[1] + b * c[3] + d * c[5] + e * c[7] };
}

function derivative(c: C8, t: number): Point {
  const u = 1 - t;
  return {
    x: 3 * u * u * (c[2] - c[0]) + 6 * u * t * (c[4] - c[2]) + 3 * t * t * (c[6] - c[4]),
    y: 3 * u * u * (c[3] - c[1]) + 6 * u * t * (c[5] - c[3]) + 3 * t * t * (c[7] - c[5]),
  };
}

/** A point of an edge: lines by their linear parameter, curves by their cubic one. */
function pointAt(e: { c: C8; line: boolean }, t: number): Point {
  if (!e.line) return at(e.c, t);
  return { x: e.c[0] + (e.c[6] - e.c[0]) * t, y: e.c[1] + (e.c[7] - e.c[1]) * t };
}

function tangentAt(e: { c: C8; line: boolean }, t: number): Point {
  return e.line ? { x: e.c[6] - e.c[0], y: e.c[7] - e.c[1] } : derivative(e.c, t);
}

/** The piece of a cubic between parameters s and t (s < t). */
function piece(c: C8, s: number, t: number): C8 {
  if (s === 0 && t === 1) return c.slice();
  const right = t === 1 ? c.slice() : splitSide(c, t, false);
  if (s === 0) return right;
  return splitSide(right, s / t, true);
}

/** One side of the de Casteljau split of a cubic at t: the part before t, or with `after` the part from t on. */
function splitSide(c: C8, t: number, after: boolean): C8 {
  const lerp = (a: number, b: number) => a + (b - a) * t;
  const x01 = lerp(c[0], c[2]), y01 = lerp(c[1], c[3]);
  const x12 = lerp(c[2], c[4]), y12 = lerp(c[3], c[5]);
  const x23 = lerp(c[4], c[6]), y23 = lerp(c[5], c[7]);
  const xa = lerp(x01, x12), ya = lerp(y01, y12);
  const xb = lerp(x12, x23), yb = lerp(y12, y23);
  return after ? [lerp(xa, xb), lerp(ya, yb), xb, yb, x23, y23, c[6], c[7]] : [c[0], c[1], x01, y01, xa, ya, lerp(xa, xb), lerp(ya, yb)];
}

function polygonLength(c: C8): number {
  return Math.sqrt((c[2] - c[0]) ** 2 + (c[3] - c[1]) ** 2) + Math.sqrt((c[4] - c[2]) ** 2 + (c[5] - c[3]) ** 2) + Math.sqrt((c[6] - c[4]) ** 2 + (c[7] - c[5]) ** 2);
}

/** Total turn of the control polygon, compared with 0.9π through cosines of the legs. */
function turnsTooMuch(c: C8): boolean {
  const legs: Point[] = [];
  for (let k = 0; k < 3; k += 1) {
    const x = c[2 * k + 2] - c[2 * k];
    const y = c[2 * k + 3] - c[2 * k + 1];
    if (x !== 0 || y !== 0) legs.push({ x, y });
  }
  // Turning angles of successive legs; their sum above 0.9π means a strongly bent curve.
  let total = 0;
  for (let k = 1; k < legs.length; k += 1) {
    const a = legs[k - 1];
    const b = legs[k];
    const cosine = (a.x * b.x + a.y * b.y) / Math.sqrt((a.x * a.x + a.y * a.y) * (b.x * b.x + b.y * b.y));
    total += acos(Math.max(-1, Math.min(1, cosine)));
  }
  return total > 0.9 * Math.PI;
}

/** Step A: the edges of every item; `segments` gets each original segment's cubic, numbered as the edges' `seg`. */
function collectEdges(items: ArrangementItem[], segments: C8[]): Edge[] {
  const edges: Edge[] = [];
  // One stroking list and one owning list per item, shared by its edges until a duplicate edge adds to them.
  let listsOf = -1;
  let strokedBy: number[] = [];
  let unstroked: number[] = [];
  let ownedBy: number[] = [];
  // The segment being cut into edges, its line flag and its item lists.
  let seg = 0;
  let segLine = false;
  let strokers: number[] = [];
  const push = (p: C8, t0: number, t1: number) => {
    edges.push({ c: p, line: segLine, strokers, owners: ownedBy, shared: true, seg, t0, t1 });
    if (edges.length > EDGE_LIMIT) throw new Decline();
  };
  const split = (p: C8, t0: number, t1: number, depth: number) => {
    const closeEnds = hypot(p[6] - p[0], p[7] - p[1]) < SNAP && polygonLength(p) > 2 * SNAP;
    if (depth < 6 && (turnsTooMuch(p) || closeEnds)) {
      const mid = (t0 + t1) / 2;
      split(splitSide(p, 0.5, false), t0, mid, depth + 1);
      split(splitSide(p, 0.5, true), mid, t1, depth + 1);
      return;
    }
    push(p, t0, t1);
  };
  const add = (c: C8, line: boolean, item: number, stroked: boolean) => {
    for (let k = 0; k < 8; k += 1) if (!Number.isFinite(c[k])) return;
    if (polygonLength(c) <= 1e-9) return;
    if (listsOf !== item) {
      listsOf = item;
      strokedBy = [item];
      unstroked = [];
      ownedBy = [item];
    }
    seg = segments.length;
    segLine = line;
    segments.push(c);
    strokers = stroked ? strokedBy : unstroked;
    if (line) push(c, 0, 1);
    else split(c, 0, 1, 0);
  };
  for (let index = 0; index < items.length; index += 1) {
    const item = items[index];
    const stroked = item.stroke !== undefined;
    const filled = item.fill !== undefined;
    // The subpath's start and the cursor; NaN before the first move.
    let startX = NaN;
    let startY = NaN;
    let x = NaN;
    let y = NaN;
    let started = false;
    let segmentsInSubpath = 0;
    const closeOpen = () => {
      if (filled && started && segmentsInSubpath > 0 && (startX !== x || startY !== y)) add([x, y, x, y, startX, startY, startX, startY], true, index, false);
    };
    for (const command of item.path) {
      if (command[0] === 'M') {
        closeOpen();
        startX = x = command[1];
        startY = y = command[2];
        started = true;
        segmentsInSubpath = 0;
      } else if (command[0] === 'L') {
        if (!started) continue;
        add([x, y, x, y, command[1], command[2], command[1], command[2]], true, index, stroked);
        x = command[1];
        y = command[2];
        segmentsInSubpath += 1;
      } else if (command[0] === 'C') {
        if (!started) continue;
        const c = [x, y, command[1], command[2], command[3], command[4], command[5], command[6]];
        const line = c[2] === c[0] && c[3] === c[1] && c[4] === c[6] && c[5] === c[7];
        add(c, line, index, stroked);
        x = command[5];
        y = command[6];
        segmentsInSubpath += 1;
      } else if (started) {
        if (startX !== x || startY !== y) add([x, y, x, y, startX, startY, startX, startY], true, index, stroked);
        x = startX;
        y = startY;
        segmentsInSubpath = 0;
      }
    }
    closeOpen();
  }
  return edges;
}

/**
 * How many edges step A makes at least from a path: every line or curve segment whose ends are
 * finite and more than 1e-9 apart gives one edge or more (closing edges and curve splits are not
 * counted). A caller that counts more than `EDGE_LIMIT` over its items knows the arrangement
 * declines without building it.
 */
export function sureEdgeCount(path: PathCommand[]): number {
  let count = 0;
  let started = false;
  // The cursor and the subpath's start in numbers, without a list per command.
  let x = 0;
  let y = 0;
  let startX = 0;
  let startY = 0;
  for (const command of path) {
    if (command[0] === 'M') {
      x = startX = command[1];
      y = startY = command[2];
      started = true;
      continue;
    }
    if (command[0] === 'Z') {
      x = startX;
      y = startY;
      continue;
    }
    if (!started) continue;
    const line = command[0] === 'L';
    const toX = line ? command[1] : command[5];
    const toY = line ? command[2] : command[6];
    if (Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(toX) && Number.isFinite(toY) && hypot(toX - x, toY - y) > 1e-9) {
      const finite = line || (Number.isFinite(command[1]) && Number.isFinite(command[2]) && Number.isFinite(command[3]) && Number.isFinite(command[4]));
      if (finite) count += 1;
    }
    x = toX;
    y = toY;
  }
  return count;
}

/** Nearest parameter of a point on an edge: projection for lines, samples and Newton steps for curves. */
function nearest(e: { c: C8; line: boolean }, p: Point): { t: number; d: number } {
  const c = e.c;
  if (e.line) {
    const dx = c[6] - c[0];
    const dy = c[7] - c[1];
    const l2 = dx * dx + dy * dy;
    const t = l2 > 0 ? Math.min(1, Math.max(0, ((p.x - c[0]) * dx + (p.y - c[1]) * dy) / l2)) : 0;
    return { t, d: hypot(c[0] + dx * t - p.x, c[1] + dy * t - p.y) };
  }
  let best = 0;
  let bestD = Infinity;
  for (let k = 0; k <= 32; k += 1) {
    const q = at(c, k / 32);
    const d = (q.x - p.x) ** 2 + (q.y - p.y) ** 2;
    if (d < bestD) {
      bestD = d;
      best = k / 32;
    }
  }
  let t = best;
  for (let k = 0; k < 10; k += 1) {
    const q = at(c, t);
    const d1 = derivative(c, t);
    const h = 1e-6;
    const d2a = derivative(c, Math.min(1, t + h));
    const d2 = { x: (d2a.x - d1.x) / h, y: (d2a.y - d1.y) / h };
    const f = (q.x - p.x) * d1.x + (q.y - p.y) * d1.y;
    const df = d1.x * d1.x + d1.y * d1.y + (q.x - p.x) * d2.x + (q.y - p.y) * d2.y;
    if (df === 0) break;
    const next = Math.min(1, Math.max(0, t - f / df));
    if (Math.abs(next - t) < 1e-14) break;
    t = next;
  }
  const q = at(c, t);
  const d = hypot(q.x - p.x, q.y - p.y);
  return d <= Math.sqrt(bestD) ? { t, d } : { t: best, d: Math.sqrt(bestD) };
}

function endPoint(e: Edge, end: 0 | 1): Point {
  return end === 0 ? { x: e.c[0], y: e.c[1] } : { x: e.c[6], y: e.c[7] };
}

function flatWithin(c: ArrayLike<number>, tolerance: number): boolean {
  const dx = c[6] - c[0];
  const dy = c[7] - c[1];
  const l = hypot(dx, dy);
  if (l === 0) return hypot(c[2] - c[0], c[3] - c[1]) <= tolerance && hypot(c[4] - c[0], c[5] - c[1]) <= tolerance;
  const d1 = Math.abs((c[2] - c[0]) * dy - (c[3] - c[1]) * dx) / l;
  const d2 = Math.abs((c[4] - c[0]) * dy - (c[5] - c[1]) * dx) / l;
  return d1 <= tolerance && d2 <= tolerance;
}

/** The crossing of the chords of a and b, written into `chordHit`; false when they do not cross. */
const chordHit = { s: 0, u: 0 };
function chordsCross(a: ArrayLike<number>, b: ArrayLike<number>): boolean {
  const rx = a[6] - a[0];
  const ry = a[7] - a[1];
  const sx = b[6] - b[0];
  const sy = b[7] - b[1];
  const denominator = rx * sy - ry * sx;
  if (denominator === 0) return false;
  const qx = b[0] - a[0];
  const qy = b[1] - a[1];
  const s = (qx * sy - qy * sx) / denominator;
  const u = (qx * ry - qy * rx) / denominator;
  const slack = 1e-9;
  if (s < -slack || s > 1 + slack || u < -slack || u > 1 + slack) return false;
  chordHit.s = Math.min(1, Math.max(0, s));
  chordHit.u = Math.min(1, Math.max(0, u));
  return true;
}

function chordCrossing(a: ArrayLike<number>, b: ArrayLike<number>): { s: number; u: number } | undefined {
  return chordsCross(a, b) ? { s: chordHit.s, u: chordHit.u } : undefined;
}

/**
 * Pending curve pairs of the subdivision: 21 numbers each (two cubics, their parameter ranges and
 * the depth), in one buffer grown by doubling and reused by every arrangement of the worker.
 */
const PAIR_SIZE = 21;
let pairBuffer = new Float64Array(64 * PAIR_SIZE);

function pushPair(top: number, a: ArrayLike<number>, aOffset: number, a0: number, a1: number, b: ArrayLike<number>, bOffset: number, b0: number, b1: number, depth: number): number {
  if ((top + 1) * PAIR_SIZE > pairBuffer.length) {
    const grown = new Float64Array(pairBuffer.length * 2);
    grown.set(pairBuffer);
    pairBuffer = grown;
  }
  const o = top * PAIR_SIZE;
  for (let k = 0; k < 8; k += 1) {
    pairBuffer[o + k] = a[aOffset + k];
    pairBuffer[o + 10 + k] = b[bOffset + k];
  }
  pairBuffer[o + 8] = a0;
  pairBuffer[o + 9] = a1;
  pairBuffer[o + 18] = b0;
  pairBuffer[o + 19] = b1;
  pairBuffer[o + 20] = depth;
  return top + 1;
}

/** The two halves of the cubic at c[offset..offset + 8), left then right, into `out`. */
function halve(c: ArrayLike<number>, offset: number, out: Float64Array): void {
  const mid = (a: number, b: number) => a + (b - a) * 0.5;
  const x01 = mid(c[offset], c[offset + 2]), y01 = mid(c[offset + 1], c[offset + 3]);
  const x12 = mid(c[offset + 2], c[offset + 4]), y12 = mid(c[offset + 3], c[offset + 5]);
  const x23 = mid(c[offset + 4], c[offset + 6]), y23 = mid(c[offset + 5], c[offset + 7]);
  const xa = mid(x01, x12), ya = mid(y01, y12);
  const xb = mid(x12, x23), yb = mid(y12, y23);
  const xm = mid(xa, xb), ym = mid(ya, yb);
  out[0] = c[offset]; out[1] = c[offset + 1]; out[2] = x01; out[3] = y01; out[4] = xa; out[5] = ya; out[6] = xm; out[7] = ym;
  out[8] = xm; out[9] = ym; out[10] = xb; out[11] = yb; out[12] = x23; out[13] = y23; out[14] = c[offset + 6]; out[15] = c[offset + 7];
}

const halves = new Float64Array(16);
const pieceA = new Float64Array(8);
const pieceB = new Float64Array(8);

function boxesApart(a: ArrayLike<number>, b: ArrayLike<number>, margin: number): boolean {
  const aLeft = Math.min(a[0], a[2], a[4], a[6]);
  const aRight = Math.max(a[0], a[2], a[4], a[6]);
  const bLeft = Math.min(b[0], b[2], b[4], b[6]);
  const bRight = Math.max(b[0], b[2], b[4], b[6]);
  if (aLeft > bRight + margin || bLeft > aRight + margin) return true;
  const aTop = Math.min(a[1], a[3], a[5], a[7]);
  const aBottom = Math.max(a[1], a[3], a[5], a[7]);
  const bTop = Math.min(b[1], b[3], b[5], b[7]);
  const bBottom = Math.max(b[1], b[3], b[5], b[7]);
  return aTop > bBottom + margin || bTop > aBottom + margin;
}

function boxSize(c: ArrayLike<number>): number {
  return Math.max(c[0], c[2], c[4], c[6]) - Math.min(c[0], c[2], c[4], c[6]) + Math.max(c[1], c[3], c[5], c[7]) - Math.min(c[1], c[3], c[5], c[7]);
}

/** Crossings of two edges by recursive halving of the larger piece, then Newton refinement. */
function crossings(e: Edge, f: Edge): { s: number; u: number }[] {
  if (e.line && f.line) {
    const hit = chordCrossing(e.c, f.c);
    return hit ? [hit] : [];
  }
  const found: { s: number; u: number }[] = [];
  let top = pushPair(0, e.c, 0, 0, 1, f.c, 0, 0, 1, 0);
  let steps = 0;
  while (top > 0) {
    top -= 1;
    const o = top * PAIR_SIZE;
    for (let k = 0; k < 8; k += 1) {
      pieceA[k] = pairBuffer[o + k];
      pieceB[k] = pairBuffer[o + 10 + k];
    }
    const a0 = pairBuffer[o + 8];
    const a1 = pairBuffer[o + 9];
    const b0 = pairBuffer[o + 18];
    const b1 = pairBuffer[o + 19];
    const depth = pairBuffer[o + 20];
    steps += 1;
    if (steps > SUBDIVISION_LIMIT) throw new Decline();
    if (boxesApart(pieceA, pieceB, FLATNESS)) continue;
    const flatA = flatWithin(pieceA, FLATNESS);
    const flatB = flatWithin(pieceB, FLATNESS);
    if ((flatA && flatB) || depth >= 48) {
      const hit = chordCrossing(pieceA, pieceB);
      if (hit) found.push({ s: a0 + (a1 - a0) * hit.s, u: b0 + (b1 - b0) * hit.u });
      continue;
    }
    if ((boxSize(pieceA) >= boxSize(pieceB) && !flatA) || flatB) {
      const mid = (a0 + a1) / 2;
      halve(pieceA, 0, halves);
      top = pushPair(top, halves, 8, mid, a1, pieceB, 0, b0, b1, depth + 1);
      top = pushPair(top, halves, 0, a0, mid, pieceB, 0, b0, b1, depth + 1);
    } else {
      const mid = (b0 + b1) / 2;
      halve(pieceB, 0, halves);
      top = pushPair(top, pieceA, 0, a0, a1, halves, 8, mid, b1, depth + 1);
      top = pushPair(top, pieceA, 0, a0, a1, halves, 0, b0, mid, depth + 1);
    }
  }
  const refined = found.map((hit) => refine(e, f, hit));
  const unique: { s: number; u: number }[] = [];
  for (const hit of refined) {
    const p = pointAt(e, hit.s);
    if (unique.some((other) => {
      const q = pointAt(e, other.s);
      return Math.abs(p.x - q.x) <= SNAP && Math.abs(p.y - q.y) <= SNAP;
    })) continue;
    unique.push(hit);
  }
  return unique;
}

function refine(e: Edge, f: Edge, hit: { s: number; u: number }): { s: number; u: number } {
  let { s, u } = hit;
  const gap = (s1: number, u1: number) => {
    const p = pointAt(e, s1);
    const q = pointAt(f, u1);
    return hypot(p.x - q.x, p.y - q.y);
  };
  let distance = gap(s, u);
  for (let k = 0; k < 12 && distance > 0; k += 1) {
    const p = pointAt(e, s);
    const q = pointAt(f, u);
    const dp = tangentAt(e, s);
    const dq = tangentAt(f, u);
    const det = -dp.x * dq.y + dp.y * dq.x;
    if (det === 0) break;
    const rx = q.x - p.x;
    const ry = q.y - p.y;
    const ds = (-rx * dq.y + ry * dq.x) / det;
    const du = (dp.x * ry - dp.y * rx) / det;
    const ns = Math.min(1, Math.max(0, s + ds));
    const nu = Math.min(1, Math.max(0, u + du));
    if (Math.abs(ns - hit.s) >= 0.05 || Math.abs(nu - hit.u) >= 0.05) break;
    const next = gap(ns, nu);
    if (next > distance) break;
    s = ns;
    u = nu;
    distance = next;
  }
  return { s, u };
}

/**
 * Split points of every edge in flat buffers, grown by doubling and reused by every arrangement
 * of the worker: the edge, the parameter on it, the point, and whether it is an interior crossing.
 */
class SplitBuffer {
  edge = new Int32Array(1024);
  t = new Float64Array(1024);
  x = new Float64Array(1024);
  y = new Float64Array(1024);
  crossing = new Uint8Array(1024);
  length = 0;

  push(edge: number, t: number, x: number, y: number, crossing: boolean): void {
    if (this.length === this.edge.length) {
      const size = this.length * 2;
      const grow = <T extends Int32Array | Float64Array | Uint8Array>(old: T, made: T): T => {
        made.set(old);
        return made;
      };
      this.edge = grow(this.edge, new Int32Array(size));
      this.t = grow(this.t, new Float64Array(size));
      this.x = grow(this.x, new Float64Array(size));
      this.y = grow(this.y, new Float64Array(size));
      this.crossing = grow(this.crossing, new Uint8Array(size));
    }
    const k = this.length;
    this.edge[k] = edge;
    this.t[k] = t;
    this.x[k] = x;
    this.y[k] = y;
    this.crossing[k] = crossing ? 1 : 0;
    this.length = k + 1;
  }
}

const splitBuffer = new SplitBuffer();

/** The split points kept on each edge, sorted by parameter: edge i owns order[start[i]..start[i + 1]). */
interface Splits {
  buffer: SplitBuffer;
  start: Int32Array;
  order: Int32Array;
}

/** Step B: every pair of edges whose boxes overlap within the snap distance is tested. */
function intersect(edges: Edge[]): Splits {
  const splits = splitBuffer;
  splits.length = 0;
  // Control boxes: left, top, right, bottom of each edge.
  const boxes = new Float64Array(edges.length * 4);
  for (let i = 0; i < edges.length; i += 1) {
    const c = edges[i].c;
    splits.push(i, 0, c[0], c[1], false);
    splits.push(i, 1, c[6], c[7], false);
    writeBox(c, edges[i].line, boxes, 4 * i);
  }
  const order = byLeftSide(boxes, edges.length);
  const active: number[] = [];
  let tests = 0;
  for (let position = 0; position < order.length; position += 1) {
    const i = order[position];
    const e = edges[i];
    const left = boxes[4 * i];
    const top = boxes[4 * i + 1];
    const bottom = boxes[4 * i + 3];
    let kept = 0;
    for (let k = 0; k < active.length; k += 1) if (boxes[4 * active[k] + 2] + SNAP >= left) active[kept++] = active[k];
    active.length = kept;
    for (let k = 0; k < kept; k += 1) {
      const j = active[k];
      const f = edges[j];
      if (boxes[4 * j + 1] > bottom + SNAP || top > boxes[4 * j + 3] + SNAP) continue;
      tests += 1;
      if (tests > PAIR_LIMIT) throw new Decline();
      if (e.line && f.line) testLines(e, f, i, j, splits);
      else testPair(e, f, i, j, splits);
    }
    active.push(i);
  }
  // Each edge's split points in the order they were found, then sorted by parameter (stably) and
  // de-duplicated within 1e-12, an interior crossing replacing an end point at the same parameter.
  const count = edges.length;
  const start = new Int32Array(count + 1);
  for (let k = 0; k < splits.length; k += 1) start[splits.edge[k] + 1] += 1;
  for (let i = 0; i < count; i += 1) start[i + 1] += start[i];
  const fill = start.slice(0, count);
  const grouped = new Int32Array(splits.length);
  for (let k = 0; k < splits.length; k += 1) grouped[fill[splits.edge[k]]++] = k;
  const kept = new Int32Array(splits.length);
  const keptStart = new Int32Array(count + 1);
  let size = 0;
  const t = splits.t;
  for (let i = 0; i < count; i += 1) {
    keptStart[i] = size;
    const from = start[i];
    const to = start[i + 1];
    // Two end points in order need no sorting.
    if (to - from > 2 || t[grouped[from]] > t[grouped[from + 1]]) sortByParameter(grouped, from, to, t);
    for (let k = 0; k < to - from; k += 1) {
      const split = grouped[from + k];
      if (size > keptStart[i] && t[split] - t[kept[size - 1]] <= 1e-12) {
        if (splits.crossing[split] && !splits.crossing[kept[size - 1]]) kept[size - 1] = split;
        continue;
      }
      kept[size++] = split;
    }
  }
  keptStart[count] = size;
  return { buffer: splits, start: keptStart, order: kept };
}

/**
 * The split indices list[from..to) sorted by their parameters in place, equal ones kept in order (as
 * the stable sort keeps them). Most edges hold a few split points: those are sorted by insertion,
 * without a list made and a comparison called per pair.
 */
export function sortByParameter(list: Int32Array, from: number, to: number, t: Float64Array): void {
  if (to - from > 64) {
    list.set(Array.from(list.subarray(from, to)).sort((a, b) => t[a] - t[b]), from);
    return;
  }
  for (let k = from + 1; k < to; k += 1) {
    const split = list[k];
    let j = k - 1;
    while (j >= from && t[list[j]] > t[split]) {
      list[j + 1] = list[j];
      j -= 1;
    }
    list[j + 1] = split;
  }
}

/** Projection of p on segment ab: its parameter and distance, written into `projection`. */
const projection = { t: 0, d: 0 };
function project(ax: number, ay: number, bx: number, by: number, px: number, py: number): typeof projection {
  const dx = bx - ax;
  const dy = by - ay;
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.min(1, Math.max(0, ((px - ax) * dx + (py - ay) * dy) / l2)) : 0;
  projection.t = t;
  projection.d = hypot(ax + dx * t - px, ay + dy * t - py);
  return projection;
}

/** Endpoint contacts of two edges: the parameter on each edge and the contact point (at most 4). */
const contactE = new Float64Array(4);
const contactF = new Float64Array(4);
const contactX = new Float64Array(4);
const contactY = new Float64Array(4);

function addContact(count: number, onE: number, onF: number, x: number, y: number): number {
  for (let k = 0; k < count; k += 1) if (contactE[k] === onE && contactF[k] === onF) return count;
  contactE[count] = onE;
  contactF[count] = onF;
  contactX[count] = x;
  contactY[count] = y;
  return count + 1;
}

/**
 * Splits both edges at their endpoint contacts: where they overlap, at every contact (and answers true, so no crossing
 * is looked for); otherwise each edge at a contact inside it, at the other edge's end there.
 */
function splitAtContacts(count: number, overlapping: boolean, e: Edge, f: Edge, i: number, j: number, splits: SplitBuffer): boolean {
  if (overlapping) {
    for (let k = 0; k < count; k += 1) {
      splits.push(i, contactE[k], contactX[k], contactY[k], false);
      splits.push(j, contactF[k], contactX[k], contactY[k], false);
    }
    return true;
  }
  for (let k = 0; k < count; k += 1) {
    const onE = contactE[k];
    const onF = contactF[k];
    if (onE !== 0 && onE !== 1) splits.push(i, onE, f.c[6 * onF], f.c[6 * onF + 1], false);
    if (onF !== 0 && onF !== 1) splits.push(j, onF, e.c[6 * onE], e.c[6 * onE + 1], false);
  }
  return false;
}

const near = (x: number, y: number, u: number, v: number) => Math.abs(x - u) <= SNAP && Math.abs(y - v) <= SNAP;

/** The same tests as testPair for two straight edges, without curve sampling. */
function testLines(e: Edge, f: Edge, i: number, j: number, splits: SplitBuffer): void {
  const a = e.c;
  const b = f.c;
  let count = 0;
  for (let side = 0; side < 2; side += 1) {
    const self = side === 0 ? a : b;
    const other = side === 0 ? b : a;
    for (let end = 0; end < 2; end += 1) {
      const px = self[6 * end];
      const py = self[6 * end + 1];
      let onOther = -1;
      let x = 0;
      let y = 0;
      for (let otherEnd = 0; otherEnd < 2; otherEnd += 1) {
        if (near(px, py, other[6 * otherEnd], other[6 * otherEnd + 1])) {
          onOther = otherEnd;
          x = other[6 * otherEnd];
          y = other[6 * otherEnd + 1];
        }
      }
      if (onOther < 0) {
        const hit = project(other[0], other[1], other[6], other[7], px, py);
        if (hit.d > SNAP) continue;
        onOther = hit.t;
        x = px;
        y = py;
      }
      count = side === 0 ? addContact(count, end, onOther, x, y) : addContact(count, onOther, end, x, y);
    }
  }
  let overlapping = false;
  if (count >= 2) {
    let lo = 1;
    let hi = 0;
    for (let k = 0; k < count; k += 1) {
      lo = Math.min(lo, contactE[k]);
      hi = Math.max(hi, contactE[k]);
    }
    overlapping = hi - lo > 1e-12;
    for (let k = 1; k <= 5 && overlapping; k += 1) {
      const t = lo + ((hi - lo) * k) / 6;
      if (project(b[0], b[1], b[6], b[7], a[0] + (a[6] - a[0]) * t, a[1] + (a[7] - a[1]) * t).d > SNAP) overlapping = false;
    }
  }
  if (splitAtContacts(count, overlapping, e, f, i, j, splits)) return;
  if (!chordsCross(a, b)) return;
  const s = chordHit.s;
  // The crossing point on e; a vertical or horizontal line keeps its exact coordinate there.
  let x = a[0] + (a[6] - a[0]) * s;
  let y = a[1] + (a[7] - a[1]) * s;
  if (a[0] === a[6]) x = a[0];
  if (a[1] === a[7]) y = a[1];
  if (b[0] === b[6]) x = b[0];
  if (b[1] === b[7]) y = b[1];
  if (near(x, y, a[0], a[1]) || near(x, y, a[6], a[7]) || near(x, y, b[0], b[1]) || near(x, y, b[6], b[7])) return;
  splits.push(i, s, x, y, true);
  splits.push(j, chordHit.u, x, y, true);
}

function testPair(e: Edge, f: Edge, i: number, j: number, splits: SplitBuffer): void {
  // Endpoint contacts of each edge on the other.
  let count = 0;
  for (const [self, other, selfIndex] of [
    [e, f, 0],
    [f, e, 1],
  ] as const) {
    for (const end of [0, 1] as const) {
      const p = endPoint(self, end);
      let onOther: number | undefined;
      let point = p;
      for (const otherEnd of [0, 1] as const) {
        const q = endPoint(other, otherEnd);
        if (Math.abs(p.x - q.x) <= SNAP && Math.abs(p.y - q.y) <= SNAP) {
          onOther = otherEnd;
          point = q;
        }
      }
      if (onOther === undefined) {
        const closest = nearest(other, p);
        if (closest.d <= SNAP) onOther = closest.t;
      }
      if (onOther === undefined) continue;
      count = selfIndex === 0 ? addContact(count, end, onOther, point.x, point.y) : addContact(count, onOther, end, point.x, point.y);
    }
  }
  let overlapping = false;
  if (count >= 2) {
    const ts = Array.from(contactE.subarray(0, count)).sort((a, b) => a - b);
    const lo = ts[0];
    const hi = ts[ts.length - 1];
    overlapping = hi - lo > 1e-12;
    for (let k = 1; k <= 5 && overlapping; k += 1) {
      const p = pointAt(e, lo + ((hi - lo) * k) / 6);
      if (nearest(f, p).d > SNAP) overlapping = false;
    }
  }
  if (splitAtContacts(count, overlapping, e, f, i, j, splits)) return;
  for (const hit of crossings(e, f)) {
    const p = pointAt(e, hit.s);
    const nearEnd = [endPoint(e, 0), endPoint(e, 1), endPoint(f, 0), endPoint(f, 1)].some((q) => Math.abs(p.x - q.x) <= SNAP && Math.abs(p.y - q.y) <= SNAP);
    if (nearEnd) continue;
    const point = e.line ? lineCrossingPoint(e, f, hit) : p;
    splits.push(i, hit.s, point.x, point.y, true);
    splits.push(j, hit.u, point.x, point.y, true);
  }
}

function lineCrossingPoint(e: Edge, f: Edge, hit: { s: number; u: number }): Point {
  const p = pointAt(e, hit.s);
  // A vertical or horizontal line keeps its exact coordinate at the crossing.
  for (const g of [e, f]) {
    if (!g.line) continue;
    if (g.c[0] === g.c[6]) p.x = g.c[0];
    if (g.c[1] === g.c[7]) p.y = g.c[1];
  }
  return p;
}

interface Vertex {
  x: number;
  y: number;
}

/**
 * Step C: split points snapped into vertices on a hash grid of snap-distance cells. Returns the
 * vertices and, for every kept split point (in the order of `splits.order`), its vertex.
 */
function snapVertices(edges: Edge[], splits: Splits): { vertices: Vertex[]; ids: Int32Array } {
  const { buffer, order } = splits;
  const total = splits.start[edges.length];
  // Vertices in creation order: the creating point and its grid cell, the first interior crossing
  // (NaN when none), the coordinates that straight vertical or horizontal edges through it keep
  // exactly (NaN when none), and the distinct end points that landed on it (up to 64): the first
  // one inline, the others in `moreEnds`.
  const xs = new Float64Array(total);
  const ys = new Float64Array(total);
  const cellX = new Float64Array(total);
  const cellY = new Float64Array(total);
  const crossX = new Float64Array(total).fill(NaN);
  const crossY = new Float64Array(total);
  const keepX = new Float64Array(total).fill(NaN);
  const keepY = new Float64Array(total).fill(NaN);
  const endX = new Float64Array(total);
  const endY = new Float64Array(total);
  const endCount = new Int32Array(total);
  const moreEnds = new Map<number, number[]>();
  let count = 0;
  // Cells hashed into chains that keep each cell's vertices in creation order.
  let buckets = 16;
  while (buckets < 2 * total) buckets *= 2;
  const mask = buckets - 1;
  const head = new Int32Array(buckets).fill(-1);
  const tail = new Int32Array(buckets).fill(-1);
  const chain = new Int32Array(total).fill(-1);
  const bucketOf = (cx: number, cy: number) => (Math.imul(cx | 0, 73856093) ^ Math.imul(cy | 0, 19349663)) & mask;
  // The nearest vertex within the snap distance in the 3 × 3 cells around the point's (the first made among equals).
  const nearestVertex = (px: number, py: number, cx: number, cy: number): number => {
    let best = -1;
    let bestD = Infinity;
    for (let dx = -1; dx <= 1; dx += 1) {
      for (let dy = -1; dy <= 1; dy += 1) {
        for (let v = head[bucketOf(cx + dx, cy + dy)]; v >= 0; v = chain[v]) {
          if (cellX[v] !== cx + dx || cellY[v] !== cy + dy) continue;
          const d = hypot(xs[v] - px, ys[v] - py);
          if (d <= SNAP && d < bestD) {
            bestD = d;
            best = v;
          }
        }
      }
    }
    return best;
  };
  const ids = new Int32Array(total);
  for (let i = 0; i < edges.length; i += 1) {
    const e = edges[i];
    const vertical = e.line && e.c[0] === e.c[6];
    const horizontal = e.line && e.c[1] === e.c[7];
    for (let k = splits.start[i]; k < splits.start[i + 1]; k += 1) {
      const split = order[k];
      const px = buffer.x[split];
      const py = buffer.y[split];
      const cx = Math.floor(px / SNAP);
      const cy = Math.floor(py / SNAP);
      // A vertex made at this very point is the nearest: any other vertex lies more than the snap
      // distance from it. Most split points are edge ends shared exactly by the next edge of a
      // path, so the point's own cell is searched for it before the neighbourhood.
      let best = -1;
      for (let v = head[bucketOf(cx, cy)]; v >= 0 && best < 0; v = chain[v]) if (xs[v] === px && ys[v] === py) best = v;
      if (best < 0) best = nearestVertex(px, py, cx, cy);
      if (best < 0) {
        best = count++;
        xs[best] = px;
        ys[best] = py;
        cellX[best] = cx;
        cellY[best] = cy;
        const bucket = bucketOf(cx, cy);
        if (tail[bucket] >= 0) chain[tail[bucket]] = best;
        else head[bucket] = best;
        tail[bucket] = best;
      }
      if (buffer.crossing[split]) {
        if (Number.isNaN(crossX[best])) {
          crossX[best] = px;
          crossY[best] = py;
        }
      } else if (endCount[best] === 0) {
        endX[best] = px;
        endY[best] = py;
        endCount[best] = 1;
      } else if (endCount[best] < 64 && !(endX[best] === px && endY[best] === py)) {
        let more = moreEnds.get(best);
        let known = false;
        if (more) for (let m = 0; m < more.length && !known; m += 2) known = more[m] === px && more[m + 1] === py;
        else moreEnds.set(best, (more = []));
        if (!known) {
          more.push(px, py);
          endCount[best] += 1;
        }
      }
      if (vertical) keepX[best] = e.c[0];
      if (horizontal) keepY[best] = e.c[1];
      ids[k] = best;
    }
  }
  const vertices: Vertex[] = new Array(count);
  for (let v = 0; v < count; v += 1) {
    if (!Number.isNaN(crossX[v])) {
      vertices[v] = { x: Number.isNaN(keepX[v]) ? crossX[v] : keepX[v], y: Number.isNaN(keepY[v]) ? crossY[v] : keepY[v] };
    } else if (endCount[v] === 1) {
      vertices[v] = { x: endX[v], y: endY[v] };
    } else if (endCount[v] > 1) {
      let sx = endX[v];
      let sy = endY[v];
      const more = moreEnds.get(v)!;
      for (let m = 0; m < more.length; m += 2) {
        sx += more[m];
        sy += more[m + 1];
      }
      vertices[v] = { x: sx / endCount[v], y: sy / endCount[v] };
    } else {
      vertices[v] = { x: xs[v], y: ys[v] };
    }
  }
  return { vertices, ids };
}

interface ArrEdge extends Edge {
  v0: number;
  v1: number;
}

/** Step D: edges cut at their split parameters between distinct vertices; duplicates merged. */
function buildEdges(edges: Edge[], splits: Splits, ids: Int32Array, vertices: Vertex[]): ArrEdge[] {
  const result: ArrEdge[] = [];
  // Edges chained in creation order by their lower vertex; those between one pair of vertices are
  // found on the chain of the pair's lower vertex.
  const count = vertices.length;
  const headOf = new Int32Array(count).fill(-1);
  const tailOf = new Int32Array(count).fill(-1);
  const nextOf: number[] = [];
  const t = splits.buffer.t;
  const order = splits.order;
  edges.forEach((e, i) => {
    const first = splits.start[i];
    const size = splits.start[i + 1] - first;
    let k = 0;
    while (k < size - 1) {
      let m = k + 1;
      while (m < size - 1 && ids[first + m] === ids[first + k]) m += 1;
      if (ids[first + m] === ids[first + k]) break;
      const a = t[order[first + k]];
      const b = t[order[first + m]];
      const v0 = ids[first + k];
      const v1 = ids[first + m];
      const va = vertices[v0];
      const vb = vertices[v1];
      let c: C8;
      // A line whose ends are its vertices already keeps its own (never changed) coordinates.
      if (e.line) c = lineBetween(e.c, va, vb) ? e.c : [va.x, va.y, va.x, va.y, vb.x, vb.y, vb.x, vb.y];
      else {
        const p = piece(e.c, a, b);
        c = [va.x, va.y, p[2] + va.x - p[0], p[3] + va.y - p[1], p[4] + vb.x - p[6], p[5] + vb.y - p[7], vb.x, vb.y];
      }
      const low = v0 < v1 ? v0 : v1;
      const high = v0 < v1 ? v1 : v0;
      let same = -1;
      for (let index = headOf[low]; index >= 0; index = nextOf[index]) {
        const other = result[index];
        if ((other.v0 < other.v1 ? other.v1 : other.v0) !== high) continue;
        if (sameCurve(other, c, e.line, v0)) {
          same = index;
          break;
        }
      }
      if (same >= 0) {
        const existing = result[same];
        if (existing.shared) {
          existing.strokers = existing.strokers.slice();
          existing.owners = existing.owners.slice();
          existing.shared = false;
        }
        for (const s of e.strokers) if (!existing.strokers.includes(s)) existing.strokers.push(s);
        for (const o of e.owners) if (!existing.owners.includes(o)) existing.owners.push(o);
      } else {
        if (tailOf[low] >= 0) nextOf[tailOf[low]] = result.length;
        else headOf[low] = result.length;
        tailOf[low] = result.length;
        nextOf.push(-1);
        const t0 = e.t0 + (e.t1 - e.t0) * a;
        const t1 = e.t0 + (e.t1 - e.t0) * b;
        // The item lists are shared with the source edge until a duplicate adds to them.
        result.push({ c, line: e.line, strokers: e.strokers, owners: e.owners, shared: true, seg: e.seg, t0, t1, v0, v1 });
      }
      k = m;
    }
  });
  return result;
}

/** Whether two numbers are the same number, zeros told apart by their sign. */
function sameNumber(a: number, b: number): boolean {
  return a === b && (a !== 0 || 1 / a === 1 / b);
}

/** Whether c holds exactly the straight cubic from a to b. */
function lineBetween(c: C8, a: Vertex, b: Vertex): boolean {
  for (let k = 0; k < 4; k += 1) {
    const v = k < 2 ? a : b;
    if (!sameNumber(c[2 * k], v.x) || !sameNumber(c[2 * k + 1], v.y)) return false;
  }
  return true;
}

/** Whether the piece of curve c (a line when `line`) from vertex v0 runs along edge a, which joins the same two vertices. */
function sameCurve(a: ArrEdge, c: C8, line: boolean, v0: number): boolean {
  const forward = a.v0 === v0;
  const b = { c, line };
  for (const t of [0.25, 0.5, 0.75]) {
    const p = pointAt(a, t);
    const q = pointAt(b, forward ? t : 1 - t);
    if (hypot(p.x - q.x, p.y - q.y) > SNAP) {
      if (nearest(b, p).d > SNAP) return false;
    }
  }
  return true;
}
/** Direction class and cross-product order of outgoing half-edges. */
function halfPlane(d: Point): number {
  return d.y > 0 || (d.y === 0 && d.x > 0) ? 0 : 1;
}

function compareDirections(a: Point, b: Point): number {
  const ha = halfPlane(a);
  const hb = halfPlane(b);
  if (ha !== hb) return ha - hb;
  const cross = a.x * b.y - a.y * b.x;
  return cross > 0 ? -1 : cross < 0 ? 1 : 0;
}

interface Topology {
  vertices: Vertex[];
  edges: ArrEdge[];
  next: Int32Array;
  face: Int32Array;
  faces: { half: number[]; area: number; flat: Point[] }[];
  outgoing: Outgoing;
}

/** Each vertex's outgoing half-edges: vertex v's are half[start[v]] to half[start[v + 1] - 1], in angular order. */
interface Outgoing {
  start: Int32Array;
  half: Int32Array;
}

/** Half-edge h runs from edges[h >> 1].v0 (even h) or v1 (odd h). */
function halfCurve(edges: ArrEdge[], h: number): C8 {
  const c = edges[h >> 1].c;
  return h & 1 ? [c[6], c[7], c[4], c[5], c[2], c[3], c[0], c[1]] : c;
}

function origin(edges: ArrEdge[], h: number): number {
  return h & 1 ? edges[h >> 1].v1 : edges[h >> 1].v0;
}

/**
 * The outgoing half-edges of a vertex of more than two sorted by angle: lines by the direction to
 * their other end, curves by the direction to where they leave a circle around the vertex.
 */
function angularOrder(vertex: Vertex, edges: ArrEdge[], list: number[]): number[] {
  let radius = Infinity;
  for (const h of list) {
    if (edges[h >> 1].line) continue;
    const c = halfCurve(edges, h);
    let far = 0;
    for (let k = 1; k <= 16; k += 1) {
      const p = at(c, k / 16);
      far = Math.max(far, hypot(p.x - vertex.x, p.y - vertex.y));
    }
    radius = Math.min(radius, far / 2);
  }
  const direction = (h: number): Point => {
    const c = halfCurve(edges, h);
    if (edges[h >> 1].line) return { x: c[6] - c[0], y: c[7] - c[1] };
    const distance = (t: number) => {
      const p = at(c, t);
      return hypot(p.x - vertex.x, p.y - vertex.y);
    };
    let low = 0;
    let high = 1;
    for (let k = 1; k <= 32; k += 1) {
      if (distance(k / 32) > radius) {
        high = k / 32;
        low = (k - 1) / 32;
        break;
      }
    }
    for (let k = 0; k < 24; k += 1) {
      const mid = (low + high) / 2;
      if (distance(mid) > radius) high = mid;
      else low = mid;
    }
    const p = at(c, high);
    return { x: p.x - vertex.x, y: p.y - vertex.y };
  };
  const dirs = new Map(list.map((h) => [h, direction(h)]));
  return list.sort((a, b) => compareDirections(dirs.get(a)!, dirs.get(b)!) || a - b);
}

/** Step E: angular order, face cycles, face areas. */
function buildTopology(vertices: Vertex[], edges: ArrEdge[]): Topology {
  // Each vertex's outgoing half-edges in edge order, in one list of all of them.
  const start = new Int32Array(vertices.length + 1);
  for (const e of edges) {
    start[e.v0 + 1] += 1;
    start[e.v1 + 1] += 1;
  }
  for (let v = 0; v < vertices.length; v += 1) start[v + 1] += start[v];
  const half = new Int32Array(edges.length * 2);
  const filled = start.slice(0, vertices.length);
  for (let i = 0; i < edges.length; i += 1) {
    const e = edges[i];
    half[filled[e.v0]++] = 2 * i;
    half[filled[e.v1]++] = 2 * i + 1;
  }
  const next = new Int32Array(edges.length * 2);
  for (let v = 0; v < vertices.length; v += 1) {
    const from = start[v];
    const count = start[v + 1] - from;
    // With one or two half-edges the cyclic order is the same either way.
    if (count > 2) half.set(angularOrder(vertices[v], edges, Array.from(half.subarray(from, from + count))), from);
    for (let k = 0; k < count; k += 1) {
      // The half-edge arriving here along h's twin continues with the previous outgoing half-edge.
      next[half[from + k] ^ 1] = half[from + ((k - 1 + count) % count)];
    }
  }
  const face = new Int32Array(edges.length * 2).fill(-1);
  const faces: Topology['faces'] = [];
  for (let h = 0; h < edges.length * 2; h += 1) {
    if (face[h] >= 0) continue;
    const cycle: number[] = [];
    let g = h;
    while (face[g] < 0) {
      face[g] = faces.length;
      cycle.push(g);
      g = next[g];
    }
    const flat = flattenCycle(edges, vertices, cycle);
    faces.push({ half: cycle, area: shoelace(flat), flat });
  }
  return { vertices, edges, next, face, faces, outgoing: { start, half } };
}

function flattenCycle(edges: ArrEdge[], vertices: Vertex[], cycle: number[]): Point[] {
  const points: Point[] = [];
  for (const h of cycle) {
    // The vertex itself stands for the start of each half-edge (the points are only read).
    points.push(vertices[origin(edges, h)]);
    if (!edges[h >> 1].line) {
      const c = halfCurve(edges, h);
      const m = Math.max(hypot(c[0] - 2 * c[2] + c[4], c[1] - 2 * c[3] + c[5]), hypot(c[2] - 2 * c[4] + c[6], c[3] - 2 * c[5] + c[7]));
      const n = Math.min(256, Math.max(1, Math.ceil(Math.sqrt((0.75 * m) / FLATTEN_TOLERANCE))));
      for (let k = 1; k < n; k += 1) points.push(at(c, k / n));
    }
  }
  return points;
}

function shoelace(points: Point[]): number {
  let sum = 0;
  const o = points[0];
  for (let k = 1; k + 1 < points.length; k += 1) {
    sum += (points[k].x - o.x) * (points[k + 1].y - o.y) - (points[k + 1].x - o.x) * (points[k].y - o.y);
  }
  return sum / 2;
}

/** Union-find components of the vertices. */
function components(vertexCount: number, edges: ArrEdge[]): Int32Array {
  const parent = new Int32Array(vertexCount).map((_, i) => i);
  const find = (v: number): number => {
    while (parent[v] !== v) {
      parent[v] = parent[parent[v]];
      v = parent[v];
    }
    return v;
  };
  for (const e of edges) parent[find(e.v0)] = find(e.v1);
  for (let v = 0; v < vertexCount; v += 1) parent[v] = find(v);
  return parent;
}

function planar(topology: Topology, component: Int32Array): boolean {
  // Vertices minus edges plus faces of each component, by its root vertex; only components with edges count.
  const count = new Int32Array(topology.vertices.length);
  const used = new Uint8Array(topology.vertices.length);
  for (let v = 0; v < topology.vertices.length; v += 1) count[component[v]] += 1;
  for (const e of topology.edges) {
    count[component[e.v0]] -= 1;
    used[component[e.v0]] = 1;
  }
  for (const f of topology.faces) count[component[origin(topology.edges, f.half[0])]] += 1;
  for (let c = 0; c < count.length; c += 1) if (used[c] && count[c] !== 2) return false;
  return true;
}

/** Builds the arrangement, re-intersecting its own edges while it is not planar. */
function arrange(edges: Edge[]): { topology: Topology; component: Int32Array } {
  let input = edges;
  for (let pass = 0; pass <= REPASSES; pass += 1) {
    const splits = intersect(input);
    const { vertices, ids } = snapVertices(input, splits);
    const arranged = buildEdges(input, splits, ids, vertices);
    const topology = buildTopology(vertices, arranged);
    const component = components(vertices.length, arranged);
    if (planar(topology, component)) return { topology, component };
    input = arranged;
  }
  throw new Decline();
}

/** Flattened outline of an item in horizontal bands, for winding-number coverage tests. */
interface Coverage {
  box: [number, number, number, number];
  covers(p: Point): boolean;
}

/**
 * The outline segments (not horizontal) and the box of the polylines a path flattens into: each
 * polyline of two points or more is closed back to its first point. A path of moves, lines and
 * closes is read as `flattenCommands` reads it, without a point made per node; one with curves is
 * flattened first.
 */
function outlineOf(path: PathCommand[]): { segs: number[]; top: number; bottom: number; left: number; right: number } {
  const segs: number[] = [];
  let top = Infinity;
  let bottom = -Infinity;
  let left = Infinity;
  let right = -Infinity;
  // The polyline being read: its first and last points and how many points it has (0 before any).
  let firstX = 0;
  let firstY = 0;
  let lastX = 0;
  let lastY = 0;
  let points = 0;
  const widen = (x: number, y: number) => {
    top = Math.min(top, y);
    bottom = Math.max(bottom, y);
    left = Math.min(left, x);
    right = Math.max(right, x);
  };
  const add = (x: number, y: number) => {
    if (points === 1) widen(firstX, firstY);
    widen(x, y);
    if (lastY !== y) segs.push(lastX, lastY, x, y);
    lastX = x;
    lastY = y;
    points += 1;
  };
  const finish = () => {
    if (points >= 2 && lastY !== firstY) segs.push(lastX, lastY, firstX, firstY);
  };
  const start = (x: number, y: number) => {
    finish();
    firstX = lastX = x;
    firstY = lastY = y;
    points = 1;
  };
  if (path.some((command) => command[0] === 'C')) {
    for (const line of flattenCommands(path, FLATTEN_TOLERANCE)) {
      if (line.length === 0) continue;
      start(line[0].x, line[0].y);
      for (let k = 1; k < line.length; k += 1) add(line[k].x, line[k].y);
    }
  } else {
    // The cursor, where a line before any move starts its polyline.
    let x = 0;
    let y = 0;
    for (const command of path) {
      if (command[0] === 'M') {
        start((x = command[1]), (y = command[2]));
      } else if (command[0] === 'L') {
        x = command[1];
        y = command[2];
        if (points === 0) start(x, y);
        add(x, y);
      } else if (command[0] === 'Z' && points > 0) {
        add(firstX, firstY);
        x = firstX;
        y = firstY;
      }
    }
  }
  finish();
  return { segs, top, bottom, left, right };
}

function coverageOf(item: ArrangementItem): Coverage | undefined {
  if (item.fill === undefined) return undefined;
  const { segs, top, bottom, left, right } = outlineOf(item.path);
  const count = segs.length / 4;
  if (count === 0) return undefined;
  const bandCount = Math.min(4096, Math.max(1, Math.ceil(count / 8)));
  const height = (bottom - top) / bandCount || 1;
  const bands: number[][] = Array.from({ length: bandCount }, () => []);
  for (let s = 0; s < count; s += 1) {
    const y0 = Math.min(segs[4 * s + 1], segs[4 * s + 3]);
    const y1 = Math.max(segs[4 * s + 1], segs[4 * s + 3]);
    const first = Math.max(0, Math.floor((y0 - top) / height));
    const last = Math.min(bandCount - 1, Math.floor((y1 - top) / height));
    for (let b = first; b <= last; b += 1) bands[b].push(s);
  }
  const evenOdd = item.fillRule === 'evenodd';
  return {
    box: [left, top, right, bottom],
    covers(p) {
      if (p.y < top || p.y > bottom || p.x < left || p.x > right) return false;
      const band = bands[Math.min(bandCount - 1, Math.max(0, Math.floor((p.y - top) / height)))];
      let winding = 0;
      for (const s of band) {
        const ax = segs[4 * s];
        const ay = segs[4 * s + 1];
        const bx = segs[4 * s + 2];
        const by = segs[4 * s + 3];
        if (ay > p.y !== by > p.y) {
          const x = ((bx - ax) * (p.y - ay)) / (by - ay) + ax;
          if (p.x < x) winding += by > ay ? 1 : -1;
        }
      }
      return evenOdd ? winding % 2 !== 0 : winding !== 0;
    },
  };
}

/** The widest inside span on nine horizontal lines of a region with its holes. */
function samplePoint(rings: Point[][]): Point | undefined {
  let top = Infinity;
  let bottom = -Infinity;
  for (const p of rings[0]) {
    top = Math.min(top, p.y);
    bottom = Math.max(bottom, p.y);
  }
  let best: Point | undefined;
  let width = 1e-6;
  for (let k = 1; k <= 9; k += 1) {
    const y = top + ((bottom - top) * k) / 10;
    const xs: number[] = [];
    for (const ring of rings) {
      for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
        const a = ring[i];
        const b = ring[j];
        if (a.y > y !== b.y > y) xs.push(((b.x - a.x) * (y - a.y)) / (b.y - a.y) + a.x);
      }
    }
    xs.sort((a, b) => a - b);
    for (let i = 0; i + 1 < xs.length; i += 2) {
      if (xs[i + 1] - xs[i] > width) {
        width = xs[i + 1] - xs[i];
        best = { x: (xs[i] + xs[i + 1]) / 2, y };
      }
    }
  }
  return best;
}

/** Arranges the items' paint; nothing when any limit is reached or the result is not planar. */
export function arrangePlanarPaint(items: ArrangementItem[]): PlanarArrangement | undefined {
  try {
    return arrangeItems(items);
  } catch (error) {
    if (error instanceof Decline) return undefined;
    throw error;
  }
}

function arrangeItems(items: ArrangementItem[]): PlanarArrangement {
  const segments: C8[] = [];
  const input = collectEdges(items, segments);
  const { topology, component } = arrange(input);
  const { vertices, edges, next, face, faces } = topology;

  // Regions: faces of positive area; every other face is the outer boundary of a component.
  const regionOf = new Int32Array(faces.length).fill(-1);
  const regions: { faces: number[]; flat: Point[][]; sample?: Point; covering: number[]; paint: number; area: number }[] = [];
  faces.forEach((f, i) => {
    if (f.area > 0) {
      regionOf[i] = regions.length;
      regions.push({ faces: [i], flat: [f.flat], covering: [], paint: -1, area: f.area });
    }
  });
  const regionBoxes = regions.map((r) => pointsBox(r.flat[0]));
  const grid = new BoxGrid(regionBoxes);
  regionBoxes.forEach((box, r) => grid.add(r, box));
  faces.forEach((f, i) => {
    if (f.area > 0) return;
    const v = vertices[origin(edges, f.half[0])];
    const own = component[origin(edges, f.half[0])];
    // The smallest region of another component holding the vertex (the first in order among equals):
    // the candidates are tried from the smallest, so that the large regions' outlines are walked only
    // when no smaller one holds it.
    const candidates: number[] = [];
    grid.visit({ left: v.x, right: v.x, top: v.y, bottom: v.y }, (r) => {
      const box = regionBoxes[r];
      if (v.x < box.left || v.x > box.right || v.y < box.top || v.y > box.bottom) return;
      if (component[origin(edges, faces[regions[r].faces[0]].half[0])] !== own) candidates.push(r);
    });
    candidates.sort((a, b) => regions[a].area - regions[b].area || a - b);
    const best = candidates.find((r) => insidePolygon(regions[r].flat[0], v)) ?? -1;
    if (best >= 0) {
      regionOf[i] = best;
      regions[best].faces.push(i);
      regions[best].flat.push(f.flat);
    }
  });
  const halfRegion = (h: number) => regionOf[face[h]];

  // Coverage of each region's sample point.
  const coverages = items.map(coverageOf);
  // Each item's box finds the sample points of the regions it may cover through the region grid;
  // items are taken in stacking order, so every covering list comes out sorted.
  const samples = new BoxGrid(regionBoxes);
  regions.forEach((region, r) => {
    region.sample = samplePoint(region.flat);
    const p = region.sample;
    if (p) samples.add(r, { left: p.x, right: p.x, top: p.y, bottom: p.y });
  });
  coverages.forEach((coverage, i) => {
    if (!coverage) return;
    const [left, top, right, bottom] = coverage.box;
    samples.visit({ left, top, right, bottom }, (r) => {
      const p = regions[r].sample!;
      if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom && coverage.covers(p)) regions[r].covering.push(i);
    });
  });
  for (const region of regions) region.paint = region.covering.length > 0 ? region.covering[region.covering.length - 1] : -1;

  // Visible strokes: the highest stroker, unless both sides lie under one higher opaque fill.
  const visible = edges.map((e, i) => {
    if (e.strokers.length === 0) return -1;
    const s = Math.max(...e.strokers);
    const left = halfRegion(2 * i);
    const right = halfRegion(2 * i + 1);
    if (left >= 0 && right >= 0) {
      const other = new Set(regions[right].covering);
      if (regions[left].covering.some((j) => j > s && other.has(j) && !items[j].seeThrough)) return -1;
    }
    return s;
  });

  // Regions merge across edges that are not visible strokes when their paints have equal fill keys.
  const group = new Int32Array(regions.length).map((_, i) => i);
  const find = (r: number): number => {
    while (group[r] !== r) {
      group[r] = group[group[r]];
      r = group[r];
    }
    return r;
  };
  const fillKey = (r: number) => (regions[r].paint >= 0 ? items[regions[r].paint].fill : undefined);
  edges.forEach((_, i) => {
    if (visible[i] >= 0) return;
    const a = halfRegion(2 * i);
    const b = halfRegion(2 * i + 1);
    if (a < 0 || b < 0 || regions[a].paint < 0 || regions[b].paint < 0) return;
    if (fillKey(a) === fillKey(b)) group[find(a)] = find(b);
  });
  const groupOfHalf = (h: number) => {
    const r = halfRegion(h);
    return r >= 0 && regions[r].paint >= 0 ? find(r) : -1;
  };

  // Junctions: more than two boundary edges or more than two visible stroke edges at a vertex.
  const boundaryCount = new Int32Array(vertices.length);
  const strokeCount = new Int32Array(vertices.length);
  edges.forEach((e, i) => {
    if (groupOfHalf(2 * i) !== groupOfHalf(2 * i + 1)) {
      boundaryCount[e.v0] += 1;
      boundaryCount[e.v1] += 1;
    }
    if (visible[i] >= 0) {
      strokeCount[e.v0] += 1;
      strokeCount[e.v1] += 1;
    }
  });
  const junction = (v: number) => boundaryCount[v] > 2 || strokeCount[v] > 2;
  const trace = new PathTracer(edges, segments, vertices, junction);

  // Fills: the boundary half-edges of each merged group, walked into closed paths.
  const fills: ArrangedPaint[] = [];
  const groupMembers = new Map<number, number[]>();
  regions.forEach((region, r) => {
    if (region.paint < 0) return;
    const g = find(r);
    const members = groupMembers.get(g);
    if (members) members.push(r);
    else groupMembers.set(g, [r]);
  });
  const used = new Uint8Array(edges.length * 2);
  // Groups in the order of their first region (members are listed in region order).
  const groupOrder = [...groupMembers.keys()].sort((a, b) => groupMembers.get(a)![0] - groupMembers.get(b)![0]);
  const fillOfGroup = new Map<number, ArrangedPaint>();
  for (const g of groupOrder) {
    const members = groupMembers.get(g)!;
    const paints = [...new Set(members.map((r) => regions[r].paint))].sort((a, b) => a - b);
    const path: PathCommand[] = [];
    for (const r of members) {
      for (const f of regions[r].faces) {
        for (const start of faces[f].half) {
          if (used[start] || groupOfHalf(start ^ 1) === g) continue;
          const cycle: number[] = [];
          let h = start;
          while (!used[h]) {
            used[h] = 1;
            cycle.push(h);
            let n = next[h];
            let guard = 0;
            while (groupOfHalf(n ^ 1) === g) {
              n = next[n ^ 1];
              guard += 1;
              if (guard > edges.length * 2) throw new Decline();
            }
            h = n;
          }
          path.push(...trace.closed(cycle));
        }
      }
    }
    const paint: ArrangedPaint = { style: items[paints[paints.length - 1]].fill!, path, item: paints[paints.length - 1], sources: paints };
    fillOfGroup.set(g, paint);
    fills.push(paint);
  }

  // Strokes: visible stroke edges chained through vertices where exactly two of one style continue.
  const strokeKey = (i: number) => items[visible[i]].stroke;
  // Lists only at the vertices of visible stroke edges.
  const strokeEdgesAt: (number[] | undefined)[] = new Array(vertices.length);
  edges.forEach((e, i) => {
    if (visible[i] < 0) return;
    (strokeEdgesAt[e.v0] ??= []).push(i);
    (strokeEdgesAt[e.v1] ??= []).push(i);
  });
  const continues = (v: number, i: number): number | undefined => {
    const list = strokeEdgesAt[v];
    if (!list || list.length !== 2) return undefined;
    const j = list[0] === i ? list[1] : list[0];
    if (j === i || strokeKey(j) !== strokeKey(i)) return undefined;
    if (visible[i] === visible[j]) return j;
    const tin = tangentInto(edges[i], v);
    const tout = tangentOutOf(edges[j], v);
    const cosine = (tin.x * tout.x + tin.y * tout.y) / (hypot(tin.x, tin.y) * hypot(tout.x, tout.y));
    return cosine >= STROKE_COSINE ? j : undefined;
  };
  const strokeUsed = new Uint8Array(edges.length);
  const strokes: ArrangedPaint[] = [];
  edges.forEach((e, i) => {
    if (visible[i] < 0 || strokeUsed[i]) return;
    // Backwards to the start of the chain (or once round a loop).
    let h = 2 * i;
    const seen = new Set<number>([i]);
    for (;;) {
      const v = origin(edges, h);
      const j = continues(v, h >> 1);
      if (j === undefined || seen.has(j)) break;
      seen.add(j);
      h = edges[j].v1 === v ? 2 * j : 2 * j + 1;
    }
    const chain: number[] = [];
    const first = h;
    let closed = false;
    for (;;) {
      chain.push(h);
      strokeUsed[h >> 1] = 1;
      const end = origin(edges, h ^ 1);
      const j = continues(end, h >> 1);
      if (j === undefined) break;
      const nextHalf = edges[j].v0 === end ? 2 * j : 2 * j + 1;
      if (nextHalf === first) {
        closed = true;
        break;
      }
      if (strokeUsed[j]) break;
      h = nextHalf;
    }
    const strokers = [...new Set(chain.map((g) => visible[g >> 1]))].sort((a, b) => a - b);
    strokes.push({ style: strokeKey(i)!, path: trace.open(chain, closed), item: strokers[strokers.length - 1], sources: strokers });
  });

  // Self-crossing items: a vertex of more than two half-edges all owned by one and the same item.
  const selfCrossing = items.map(() => false);
  const { start, half } = topology.outgoing;
  for (let v = 0; v < vertices.length; v += 1) {
    if (start[v + 1] - start[v] <= 2) continue;
    const first = edges[half[start[v]] >> 1].owners;
    let one = true;
    for (let k = start[v]; k < start[v + 1] && one; k += 1) {
      const o = edges[half[k] >> 1].owners;
      one = o.length === 1 && o[0] === first[0];
    }
    if (one) selfCrossing[first[0]] = true;
  }

  const { touched, isolated } = touchedItems(items, edges, topology.outgoing, regions, visible, fillOfGroup, find, halfRegion, coverages);
  return { fills, strokes, untouched: touched.map((t) => !t), isolated, selfCrossing };
}

function tangentInto(e: ArrEdge, v: number): Point {
  const c = e.v1 === v ? e.c : [e.c[6], e.c[7], e.c[4], e.c[5], e.c[2], e.c[3], e.c[0], e.c[1]];
  const d = derivative(c, 1);
  return d.x === 0 && d.y === 0 ? { x: c[6] - c[0], y: c[7] - c[1] } : d;
}

function tangentOutOf(e: ArrEdge, v: number): Point {
  const c = e.v0 === v ? e.c : [e.c[6], e.c[7], e.c[4], e.c[5], e.c[2], e.c[3], e.c[0], e.c[1]];
  const d = derivative(c, 0);
  return d.x === 0 && d.y === 0 ? { x: c[6] - c[0], y: c[7] - c[1] } : d;
}

/** A traced run: a piece of one original segment between parameters, from vertex v0 to v1. */
interface Run {
  seg: number;
  from: number;
  to: number;
  line: boolean;
  v0: number;
  v1: number;
  c?: C8;
}

/** Writes half-edge chains as path commands, re-joining adjoining pieces of one original segment. */
class PathTracer {
  constructor(
    private edges: ArrEdge[],
    private segments: C8[],
    private vertices: Vertex[],
    private junction: (v: number) => boolean,
  ) {}

  /**
   * The chain's half-edges with adjoining pieces of one segment joined. A run's ends are its vertices
   * (every arrangement edge ends exactly on them); only a curved run carries its cubic.
   */
  private runs(chain: number[], closed: boolean): Run[] {
    const runs: Run[] = [];
    for (const h of chain) {
      const e = this.edges[h >> 1];
      const reversed = (h & 1) === 1;
      const entry = {
        seg: e.seg,
        from: reversed ? e.t1 : e.t0,
        to: reversed ? e.t0 : e.t1,
        line: e.line,
        v0: reversed ? e.v1 : e.v0,
        v1: reversed ? e.v0 : e.v1,
        c: e.line ? undefined : halfCurve(this.edges, h),
      };
      const last = runs[runs.length - 1];
      if (last && this.joins(last, entry)) {
        last.to = entry.to;
        last.v1 = entry.v1;
        if (!last.line) last.c = this.rebuilt(last);
      } else {
        runs.push(entry);
      }
    }
    if (closed && runs.length > 1) {
      const last = runs[runs.length - 1];
      const first = runs[0];
      if (this.joins(last, first)) {
        first.from = last.from;
        first.v0 = last.v0;
        if (!first.line) first.c = this.rebuilt(first);
        runs.pop();
      }
    }
    return runs;
  }

  private joins(a: { seg: number; from: number; to: number; v1: number }, b: { seg: number; from: number; to: number; v0: number }): boolean {
    if (a.seg !== b.seg || a.to !== b.from || this.junction(a.v1)) return false;
    return a.to > a.from === b.to > b.from;
  }

  /** The cubic of a curved run: its piece of the original segment moved onto its vertices. */
  private rebuilt(run: Run): C8 {
    const a = this.vertices[run.v0];
    const b = this.vertices[run.v1];
    const lo = Math.min(run.from, run.to);
    const hi = Math.max(run.from, run.to);
    let p = piece(this.segments[run.seg], lo, hi);
    if (run.from > run.to) p = [p[6], p[7], p[4], p[5], p[2], p[3], p[0], p[1]];
    return [a.x, a.y, p[2] + a.x - p[0], p[3] + a.y - p[1], p[4] + b.x - p[6], p[5] + b.y - p[7], b.x, b.y];
  }

  closed(chain: number[]): PathCommand[] {
    return this.commands(this.runs(chain, true), true);
  }

  open(chain: number[], closed: boolean): PathCommand[] {
    return this.commands(this.runs(chain, closed), closed);
  }

  /** "M", then "L" or "C" per run ("L" back to the start left to "Z" on a closed path). */
  private commands(runs: Run[], closed: boolean): PathCommand[] {
    const start = this.vertices[runs[0].v0];
    const commands: PathCommand[] = [['M', start.x, start.y]];
    runs.forEach((run, k) => {
      const c = run.c;
      if (!c) {
        const end = this.vertices[run.v1];
        if (!closed || k < runs.length - 1) commands.push(['L', end.x, end.y]);
      } else {
        commands.push(['C', c[2], c[3], c[4], c[5], c[6], c[7]]);
      }
    });
    if (closed) commands.push(['Z']);
    return commands;
  }
}

/** Which items the seeds reach (or, without seeds, which items meet any other). */
function touchedItems(
  items: ArrangementItem[],
  edges: ArrEdge[],
  outgoing: Outgoing,
  regions: { covering: number[]; paint: number; sample?: Point }[],
  visible: number[],
  fillOfGroup: Map<number, ArrangedPaint>,
  find: (r: number) => number,
  halfRegion: (h: number) => number,
  coverages: (Coverage | undefined)[],
): { touched: boolean[]; isolated: boolean[] } {
  const n = items.length;
  const seeds = items.map((item) => item.seed);
  // Groups of items that share an edge, a covering list or a vertex: the lists of the first two, then
  // the vertices, whose items are read from their half-edges' owners (an item may come more than once).
  const lists: number[][] = [];
  for (const e of edges) if (e.owners.length > 1) lists.push(e.owners);
  for (const region of regions) if (region.covering.length > 1) lists.push(region.covering);
  const sharedVertices: number[] = [];
  const { start, half } = outgoing;
  for (let v = 0; v + 1 < start.length; v += 1) {
    if (start[v + 1] === start[v]) continue;
    const first = edges[half[start[v]] >> 1].owners;
    let mixed = first.length > 1;
    for (let k = start[v]; k < start[v + 1] && !mixed; k += 1) {
      const owners = edges[half[k] >> 1].owners;
      mixed = owners.length > 1 || owners[0] !== first[0];
    }
    if (mixed) sharedVertices.push(v);
  }
  const groupCount = lists.length + sharedVertices.length;
  // Whether `test` holds for an item of group g; stops at the first that does.
  const someIn = (g: number, test: (i: number) => boolean): boolean => {
    if (g < lists.length) return lists[g].some(test);
    const v = sharedVertices[g - lists.length];
    for (let k = start[v]; k < start[v + 1]; k += 1) if (edges[half[k] >> 1].owners.some(test)) return true;
    return false;
  };
  // Visits every item of group g.
  const eachIn = (g: number, visit: (i: number) => void): void => {
    someIn(g, (i) => {
      visit(i);
      return false;
    });
  };
  const isolated = items.map(() => true);
  for (let g = 0; g < groupCount; g += 1) eachIn(g, (i) => (isolated[i] = false));

  const touched = seeds.slice();
  if (!seeds.some(Boolean)) {
    return { touched: isolated.map((flag) => !flag), isolated };
  }
  for (let g = 0; g < groupCount; g += 1) {
    if (!someIn(g, (i) => seeds[i])) continue;
    eachIn(g, (i) => {
      if (!items[i].over) touched[i] = true;
    });
  }
  edges.forEach((e, i) => {
    if (e.owners.some((o) => seeds[o])) {
      for (const h of [2 * i, 2 * i + 1]) {
        const r = halfRegion(h);
        if (r >= 0 && regions[r].paint >= 0) touched[regions[r].paint] = true;
      }
    }
    if (e.strokers.length === 0) return;
    const hiddenBySeed = visible[i] < 0 && [2 * i, 2 * i + 1].every((h) => {
      const r = halfRegion(h);
      return r >= 0 && regions[r].covering.some((j) => seeds[j] && !items[j].seeThrough && j > Math.max(...e.strokers));
    });
    if ((visible[i] >= 0 && seeds[visible[i]]) || hiddenBySeed) for (const s of e.strokers) touched[s] = true;
  });
  // Sharing a merged region with a touched item, until nothing changes.
  const groups = [...fillOfGroup.values()];
  let changed = true;
  while (changed) {
    changed = false;
    for (const paint of groups) {
      if (!paint.sources.some((s) => touched[s])) continue;
      for (const s of paint.sources) {
        if (!touched[s]) {
          touched[s] = true;
          changed = true;
        }
      }
    }
  }
  // Items without any edge under a higher opaque seed.
  const hasEdge = new Uint8Array(n);
  for (const e of edges) for (const o of e.owners) hasEdge[o] = 1;
  items.forEach((item, i) => {
    if (hasEdge[i] || touched[i]) return;
    const first = item.path[0];
    if (!first || first[0] !== 'M') return;
    const p = { x: first[1], y: first[2] };
    for (let j = i + 1; j < n; j += 1) if (seeds[j] && !items[j].seeThrough && coverages[j]?.covers(p)) touched[i] = true;
  });
  void find;
  return { touched, isolated };
}

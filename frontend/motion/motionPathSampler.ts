// The motion path sampler: a span's start and end positions and its path give
// the position, and on a tangent path the heading, at any progress. Single
// cubics, straight and curved waypoint chains, equal-time and distance timing.
// Everything the whole path decides is proved when the sampler is built.
import { buildArcLengthTable, type ArcPoint, type CubicSegment } from '../base/arcLength';
import { atan2 } from '../base/deterministicMath';
import { validateMotionPath, type MotionPath, type PathOffset } from '../document/motionPath';

export type PathPoint = { x: number; y: number };
export interface PathSample {
  x: number;
  y: number;
  /** Degrees, present on a tangent path. */
  tangentAngle?: number;
}
export type PathSampler = (progress: number) => PathSample;

const EPSILON = Number.EPSILON;
const TOLERANCE = 64 * EPSILON;
const PIECE_BUDGET = 131_072;
const DEPTH_LIMIT = 32;

const STATIONARY = 'Motion path tangent is stationary or unresolved inside the path. Adjust the path or disable tangent rotation.';
const UNDEFINED_TANGENT = 'Motion path tangent is undefined at a generated pose. Adjust the path or disable tangent rotation.';

function finitePoint(p: PathPoint): boolean {
  return Number.isFinite(p.x) && Number.isFinite(p.y);
}

/** The largest value of a list of any length (a spread call has an argument limit in some engines). */
export function largestOf(values: readonly number[]): number {
  let largest = -Infinity;
  for (const value of values) if (value > largest || Number.isNaN(value)) largest = value;
  return largest;
}

/** Degrees of a direction, from the deterministic arc tangent. */
export function headingOf(dx: number, dy: number): number {
  return (atan2(dy, dx) * 180) / Math.PI;
}

/** The angle moved by whole turns to lie nearest the reference. */
export function nearestTurn(angle: number, reference: number): number {
  return angle + 360 * Math.round((reference - angle) / 360);
}

/** De Casteljau point of a cubic at parameter u. */
export function cubicPoint(c: readonly ArcPoint[], u: number): PathPoint {
  const v = 1 - u;
  const ax = c[0].x * v + c[1].x * u;
  const ay = c[0].y * v + c[1].y * u;
  const bx = c[1].x * v + c[2].x * u;
  const by = c[1].y * v + c[2].y * u;
  const cx = c[2].x * v + c[3].x * u;
  const cy = c[2].y * v + c[3].y * u;
  const dx = ax * v + bx * u;
  const dy = ay * v + by * u;
  const ex = bx * v + cx * u;
  const ey = by * v + cy * u;
  return { x: dx * v + ex * u, y: dy * v + ey * u };
}

/** The direction of a cubic at parameter u (its hodograph without the factor 3). */
function cubicDirection(c: readonly ArcPoint[], u: number): PathPoint {
  const v = 1 - u;
  const a = v * v;
  const b = 2 * v * u;
  const d = u * u;
  return {
    x: a * (c[1].x - c[0].x) + b * (c[2].x - c[1].x) + d * (c[3].x - c[2].x),
    y: a * (c[1].y - c[0].y) + b * (c[2].y - c[1].y) + d * (c[3].y - c[2].y),
  };
}

// ------------------------------------------------------- tangent proofs

type Quadratic = [number, number, number];

function quadraticRoots([a, b, c]: Quadratic): number[] {
  if (a === 0) return b === 0 ? [] : [-c / b];
  let disc = b * b - 4 * a * c;
  if (disc < -TOLERANCE * (b * b + Math.abs(4 * a * c))) return [];
  disc = Math.max(0, disc);
  const q = -(b + (b < 0 ? -1 : 1) * Math.sqrt(disc)) / 2;
  if (q === 0) return [-b / (2 * a)];
  return [q / a, c / q];
}

/** Refuses a cubic whose direction vanishes strictly inside it. */
export function checkStationaryTangent(c: readonly ArcPoint[]): void {
  const a = [c[1].x - c[0].x, c[2].x - c[1].x, c[3].x - c[2].x, c[1].y - c[0].y, c[2].y - c[1].y, c[3].y - c[2].y];
  const l = Math.max(...a.map(Math.abs));
  if (!(l > 0) || !Number.isFinite(l)) throw new Error(STATIONARY);
  const n = a.map((value) => value / l);
  const startStill = n[0] === 0 && n[3] === 0;
  const endStill = n[2] === 0 && n[5] === 0;
  const coefficients = (C: number, P: number, E: number): Quadratic => {
    if (startStill && endStill) return [0, 0, 2 * P];
    if (startStill) return [0, E - 2 * P, 2 * P];
    if (endStill) return [0, 2 * P - C, C];
    return [C - 2 * P + E, 2 * (P - C), C];
  };
  const qx = coefficients(n[0], n[1], n[2]);
  const qy = coefficients(n[3], n[4], n[5]);
  const largest = (q: Quadratic) => Math.max(...q.map(Math.abs));
  const chosen = largest(qy) > largest(qx) ? qy : qx;
  const value = ([qa, qb, qc]: Quadratic, u: number) => qa * u * u + qb * u + qc;
  for (const root of quadraticRoots(chosen)) {
    if (root > 0 && root < 1 && Math.abs(value(qx, root)) <= TOLERANCE && Math.abs(value(qy, root)) <= TOLERANCE) {
      throw new Error(STATIONARY);
    }
  }
}

export interface ContinuousHeading {
  /** Heading of the limit direction at parameter 0 and 1, continuous with the pieces. */
  first: number;
  last: number;
  /** The raw angle at parameter u moved by whole turns onto the continuous heading. */
  lookup(u: number, raw: number): number;
}

type Piece = { end: number; heading: number };

function lastNonZero(points: readonly PathPoint[]): PathPoint | undefined {
  for (let i = points.length - 1; i >= 0; i -= 1) if (points[i].x !== 0 || points[i].y !== 0) return points[i];
  return undefined;
}

/** Headings along a cubic without jumps of whole turns, from an adaptive split of its hodograph. */
export function buildContinuousHeading(c: readonly ArcPoint[]): ContinuousHeading {
  const raw = [
    { x: c[1].x - c[0].x, y: c[1].y - c[0].y },
    { x: c[2].x - c[1].x, y: c[2].y - c[1].y },
    { x: c[3].x - c[2].x, y: c[3].y - c[2].y },
  ];
  const scale = Math.max(...raw.flatMap((p) => [Math.abs(p.x), Math.abs(p.y)]));
  const fail = () => {
    throw new Error('Motion path heading calculation could not resolve continuous tangents.');
  };
  if (!(scale > 0) || !Number.isFinite(scale)) fail();
  const h = raw.map((p) => ({ x: p.x / scale, y: p.y / scale }));
  const firstControl = h.find((p) => p.x !== 0 || p.y !== 0) as PathPoint;
  let reference = headingOf(firstControl.x, firstControl.y);
  const first = reference;
  const pieces: Piece[] = [];
  let examined = 0;
  const visit = (q: PathPoint[], u0: number, u1: number, depth: number): void => {
    examined += 1;
    if (examined > PIECE_BUDGET || depth > DEPTH_LIMIT) fail();
    const mx = (q[0].x + 2 * q[1].x + q[2].x) / 4;
    const my = (q[0].y + 2 * q[1].y + q[2].y) / 4;
    const length = Math.sqrt(mx * mx + my * my);
    const accepted =
      length > 0 &&
      Number.isFinite(length) &&
      q.every((p) => (p.x === 0 && p.y === 0) || (p.x * mx) / length + (p.y * my) / length > 0);
    if (accepted) {
      pieces.push({ end: u1, heading: nearestTurn(headingOf(mx, my), reference) });
      const tail = lastNonZero(q) as PathPoint;
      reference = nearestTurn(headingOf(tail.x, tail.y), reference);
      return;
    }
    const a = { x: (q[0].x + q[1].x) / 2, y: (q[0].y + q[1].y) / 2 };
    const b = { x: (q[1].x + q[2].x) / 2, y: (q[1].y + q[2].y) / 2 };
    const m = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
    const um = (u0 + u1) / 2;
    visit([q[0], a, m], u0, um, depth + 1);
    visit([m, b, q[2]], um, u1, depth + 1);
  };
  visit(h, 0, 1, 0);
  const last = reference;
  return {
    first,
    last,
    lookup(u: number, angle: number): number {
      let lo = 0;
      let hi = pieces.length - 1;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        if (pieces[mid].end < u) lo = mid + 1;
        else hi = mid;
      }
      return angle + 360 * Math.round((pieces[lo].heading - angle) / 360);
    },
  };
}

// ------------------------------------------------------------- samplers

function headingOffsetAt(path: MotionPath, p: number): number {
  const start = path.headingOffset ?? 0;
  if (path.headingOffsetEnd === undefined) return start;
  return start * (1 - p) + path.headingOffsetEnd * p;
}

function checkCubicProgress(p: number): void {
  if (!(p >= 0 && p <= 1)) throw new Error('Motion progress must be between 0 and 1.');
}

/** A tangent cubic's heading at u (the raw direction moved onto the continuous heading), and its end headings. */
function tangentCubic(controls: readonly ArcPoint[]): { at: (u: number) => number; first: number; last: number } {
  checkStationaryTangent(controls);
  const heading = buildContinuousHeading(controls);
  return {
    first: heading.first,
    last: heading.last,
    at(u: number): number {
      const d = cubicDirection(controls, u);
      if ((d.x === 0 && d.y === 0) || !finitePoint(d)) throw new Error(UNDEFINED_TANGENT);
      return heading.lookup(u, headingOf(d.x, d.y));
    },
  };
}

function singleCubicSampler(start: PathPoint, end: PathPoint, path: MotionPath): PathSampler {
  const controls: CubicSegment = [
    { x: start.x, y: start.y },
    { x: start.x + path.startX, y: start.y + path.startY },
    { x: end.x + path.endX, y: end.y + path.endY },
    { x: end.x, y: end.y },
  ];
  if (!controls.every(finitePoint)) throw new Error('Motion path control positions exceed numeric limits.');
  const heading = path.tangent === true ? tangentCubic(controls).at : undefined;
  const table = path.distance === true ? buildArcLengthTable([controls]) : undefined;
  return (p: number) => {
    checkCubicProgress(p);
    const u = table ? table.parameter(p) : p;
    const point = cubicPoint(controls, u);
    if (!finitePoint(point)) throw new Error('Motion path generated invalid coordinates.');
    if (!heading) return point;
    return { x: point.x, y: point.y, tangentAngle: heading(u) + headingOffsetAt(path, p) };
  };
}

function checkWaypointProgress(p: number): void {
  if (!(p >= 0 && p <= 1)) throw new Error('Waypoint progress must be between zero and one.');
}

function straightWaypointSampler(start: PathPoint, end: PathPoint, path: MotionPath): PathSampler {
  const vertices = [start, ...(path.waypoints as PathOffset[]).map((w) => ({ x: start.x + w.x, y: start.y + w.y })), end];
  if (!vertices.every(finitePoint)) throw new Error('Waypoint positions exceed numeric limits.');
  const count = vertices.length - 1;
  const lengths: number[] = [];
  for (let i = 0; i < count; i += 1) {
    const dx = vertices[i + 1].x - vertices[i].x;
    const dy = vertices[i + 1].y - vertices[i].y;
    const length = Math.sqrt(dx * dx + dy * dy);
    if (!Number.isFinite(length)) throw new Error('Waypoint distance exceeds numeric limits.');
    lengths.push(length);
  }
  const tangent = path.tangent === true;
  const headings: number[] = [];
  if (tangent) {
    if (lengths.some((length) => !(length > 0))) throw new Error('Straight waypoint tangent requires nonzero travel on every segment.');
    for (let i = 0; i < count; i += 1) {
      const dx = (vertices[i + 1].x - vertices[i].x) / lengths[i];
      const dy = (vertices[i + 1].y - vertices[i].y) / lengths[i];
      if (i > 0) {
        const px = (vertices[i].x - vertices[i - 1].x) / lengths[i - 1];
        const py = (vertices[i].y - vertices[i - 1].y) / lengths[i - 1];
        if (px * dx + py * dy < 0 && Math.abs(px * dy - py * dx) <= TOLERANCE) {
          throw new Error('Straight waypoint tangent reversal is ambiguous or unresolved.');
        }
      }
      const raw = headingOf(dx, dy);
      headings.push(i === 0 ? raw : nearestTurn(raw, headings[i - 1]));
    }
  }
  const longest = largestOf(lengths);
  const cumulative = [0];
  for (let i = 0; i < count; i += 1) {
    const next = cumulative[i] + (longest > 0 ? lengths[i] / longest : 0);
    if (path.distance === true && lengths[i] > 0 && !(next > cumulative[i])) {
      throw new Error('Waypoint distance interval is numerically unresolved. Use equal segment timing or adjust the path.');
    }
    cumulative.push(next);
  }
  const total = cumulative[count];
  const byDistance = path.distance === true && total > 0;
  const finish = (point: PathPoint, segment: number, p: number): PathSample =>
    tangent ? { x: point.x, y: point.y, tangentAngle: headings[segment] + headingOffsetAt(path, p) } : point;
  return (p: number) => {
    checkWaypointProgress(p);
    if (p === 0) return finish({ x: vertices[0].x, y: vertices[0].y }, 0, p);
    if (p === 1) return finish({ x: vertices[count].x, y: vertices[count].y }, count - 1, p);
    let h: number;
    let t: number;
    if (byDistance) {
      const target = p * total;
      let lo = 0;
      let hi = count - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >>> 1;
        if (cumulative[mid] <= target) lo = mid;
        else hi = mid - 1;
      }
      h = lo;
      const span = cumulative[h + 1] - cumulative[h];
      t = span > 0 ? Math.min(1, (target - cumulative[h]) / span) : 0;
    } else {
      h = Math.min(count - 1, Math.floor(p * count));
      t = p * count - h;
    }
    const a = vertices[h];
    const b = vertices[h + 1];
    const point = { x: a.x * (1 - t) + b.x * t, y: a.y * (1 - t) + b.y * t };
    if (!finitePoint(point)) throw new Error('Waypoint interpolation exceeds numeric limits.');
    return finish(point, h, p);
  };
}

/** The cubic segments of a curved waypoint path, in document coordinates. */
export function curvedWaypointSegments(
  start: PathPoint,
  end: PathPoint,
  waypoints: readonly PathOffset[],
  tangents?: readonly PathOffset[],
  incoming?: readonly PathOffset[],
): CubicSegment[] {
  const vertices = [start, ...waypoints.map((w) => ({ x: start.x + w.x, y: start.y + w.y })), end];
  if (!vertices.every(finitePoint)) throw new Error('Curved waypoint positions exceed numeric limits.');
  if (tangents !== undefined && (tangents.length !== vertices.length || !tangents.every(finitePoint))) {
    throw new Error('Custom curve handles require finite offsets matching every vertex.');
  }
  if (incoming !== undefined && (tangents === undefined || incoming.length !== waypoints.length || !incoming.every(finitePoint))) {
    throw new Error('Independent incoming handles must match the waypoints.');
  }
  const last = vertices.length - 1;
  const at = (i: number) => vertices[Math.max(0, Math.min(last, i))];
  const outgoing = (i: number): PathPoint =>
    tangents ? tangents[i] : { x: (at(i + 1).x - at(i - 1).x) / 6, y: (at(i + 1).y - at(i - 1).y) / 6 };
  const segments: CubicSegment[] = [];
  for (let f = 0; f < last; f += 1) {
    const out = outgoing(f);
    const arriving = incoming && f < incoming.length ? incoming[f] : { x: -outgoing(f + 1).x, y: -outgoing(f + 1).y };
    const segment: CubicSegment = [
      { x: vertices[f].x, y: vertices[f].y },
      { x: vertices[f].x + out.x, y: vertices[f].y + out.y },
      { x: vertices[f + 1].x + arriving.x, y: vertices[f + 1].y + arriving.y },
      { x: vertices[f + 1].x, y: vertices[f + 1].y },
    ];
    if (!segment.every(finitePoint)) throw new Error('Curved waypoint controls exceed numeric limits.');
    segments.push(segment);
  }
  return segments;
}

function curvedWaypointSampler(start: PathPoint, end: PathPoint, path: MotionPath): PathSampler {
  const segments = curvedWaypointSegments(start, end, path.waypoints as PathOffset[], path.waypointTangents, path.waypointIncoming);
  const count = segments.length;
  const table = path.distance === true ? buildArcLengthTable(segments) : undefined;
  let headings: ((u: number) => number)[] | undefined;
  if (path.tangent === true) {
    headings = [];
    let previousEnd = 0;
    segments.forEach((segment, index) => {
      const heading = tangentCubic(segment);
      let shift = 0;
      if (index > 0) {
        shift = 360 * Math.round((previousEnd - heading.first) / 360);
        if (!(Math.abs(heading.first + shift - previousEnd) <= 1e-7)) {
          throw new Error('Curved waypoint tangent join is numerically unresolved.');
        }
      }
      previousEnd = heading.last + shift;
      headings?.push((u: number) => heading.at(u) + shift);
    });
  }
  return (p: number) => {
    checkWaypointProgress(p);
    const q = table ? table.parameter(p) : p;
    const b = Math.min(count - 1, Math.floor(q * count));
    const t = q === 1 ? 1 : q * count - b;
    const point = cubicPoint(segments[b], t);
    if (!finitePoint(point)) throw new Error('Curved waypoint interpolation exceeds numeric limits.');
    if (!headings) return point;
    return { x: point.x, y: point.y, tangentAngle: headings[b](t) + headingOffsetAt(path, p) };
  };
}

/** Validates the path, proves what the whole path must satisfy, and answers its sampler. */
export function evaluateMotionPath(start: PathPoint, end: PathPoint, path: MotionPath): PathSampler {
  validateMotionPath(path);
  if (path.waypoints === undefined) return singleCubicSampler(start, end, path);
  if (path.curvedWaypoints === true) return curvedWaypointSampler(start, end, path);
  return straightWaypointSampler(start, end, path);
}

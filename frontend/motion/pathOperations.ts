// Operations on motion paths that reversing, splitting and promoting spans
// need: reversal (with the heading correction of tangent paths), splitting at
// a progress so that the two halves replay the whole, rebuilding paths from
// polylines and cubic chains, and the correction for a moving pivot.
import { buildArcLengthTable, type CubicSegment } from '../base/arcLength';
import { validateMotionPath, type MotionPath, type PathOffset } from '../document/motionPath';
import { splitCubic } from '../geometry/flattening';
import { curvedWaypointSegments, evaluateMotionPath, largestOf, type PathPoint } from './motionPathSampler';

type Segment = CubicSegment;

const point = (x: number, y: number): PathPoint => ({ x, y });
const minus = (a: PathPoint, b: PathPoint): PathPoint => point(a.x - b.x, a.y - b.y);

function checked(path: MotionPath): MotionPath {
  validateMotionPath(path);
  return path;
}

/** The route fields of a path: everything but tangent heading and its offsets. */
function routeOf(path: MotionPath): MotionPath {
  const route = { ...path };
  delete route.tangent;
  delete route.headingOffset;
  delete route.headingOffsetEnd;
  return route;
}

function vertices(start: PathPoint, end: PathPoint, path: MotionPath): PathPoint[] {
  return [start, ...(path.waypoints ?? []).map((w) => point(start.x + w.x, start.y + w.y)), end];
}

function segmentsOf(start: PathPoint, end: PathPoint, path: MotionPath): Segment[] {
  return curvedWaypointSegments(start, end, path.waypoints ?? [], path.waypointTangents, path.waypointIncoming);
}

// ------------------------------------------------------------ builders

/** Two points give a straight cubic; more give a straight waypoint path. */
export function pathFromPolyline(points: readonly PathPoint[], distance?: boolean): MotionPath {
  const first = points[0];
  const last = points[points.length - 1];
  if (points.length === 2) {
    const dx = last.x - first.x;
    const dy = last.y - first.y;
    const tx = dx / 3;
    const ty = dy / 3;
    if ((dx !== 0 && tx === 0) || (dy !== 0 && ty === 0)) throw new Error('Preserved straight segment controls are unresolved.');
    return checked({ startX: tx, startY: ty, endX: -tx, endY: -ty, ...(distance ? { distance: true } : {}) });
  }
  return checked({
    startX: 0,
    startY: 0,
    endX: 0,
    endY: 0,
    waypoints: points.slice(1, -1).map((p) => minus(p, first)),
    ...(distance ? { distance: true } : {}),
  });
}

/** One cubic, or a curved waypoint path carrying every handle explicitly. */
export function pathFromSegments(segments: readonly Segment[]): MotionPath {
  if (segments.length === 1) {
    const [a, b, c, d] = segments[0];
    return checked({ startX: b.x - a.x, startY: b.y - a.y, endX: c.x - d.x, endY: c.y - d.y });
  }
  const origin = segments[0][0];
  const last = segments[segments.length - 1];
  return checked({
    startX: 0,
    startY: 0,
    endX: 0,
    endY: 0,
    waypoints: segments.slice(1).map((segment) => minus(segment[0], origin)),
    curvedWaypoints: true,
    waypointTangents: [...segments.map(([a, b]) => minus(b, a)), minus(last[3], last[2])],
    waypointIncoming: segments.slice(0, -1).map(([, , c, d]) => minus(c, d)),
  });
}

// ------------------------------------------------------------- reversal

export function reverseMotionPath(start: PathPoint, end: PathPoint, path: MotionPath): MotionPath {
  validateMotionPath(path);
  if (path.tangent === true) throw new Error('Tangent path reversal requires angular correction.');
  if (path.waypoints === undefined) {
    return checked({ ...path, startX: path.endX, startY: path.endY, endX: path.startX, endY: path.startY });
  }
  if (path.curvedWaypoints === true) {
    const reversed = segmentsOf(start, end, path)
      .reverse()
      .map(([a, b, c, d]): Segment => [d, c, b, a]);
    const rebuilt = pathFromSegments(reversed);
    return checked(path.distance === true ? { ...rebuilt, distance: true } : rebuilt);
  }
  return checked({
    ...path,
    waypoints: [...path.waypoints].reverse().map((w) => point(start.x + w.x - end.x, start.y + w.y - end.y)),
  });
}

function referenceProgress(path: MotionPath): number {
  return path.waypoints === undefined ? 0.5 : 0;
}

function headingAt(start: PathPoint, end: PathPoint, path: MotionPath, p: number): number {
  return evaluateMotionPath(start, end, path)(p).tangentAngle as number;
}

/** Reverses a tangent path, correcting its heading so that the artwork keeps the reversed orientation. */
export function reverseTangentMotionPath(start: PathPoint, end: PathPoint, path: MotionPath): MotionPath {
  validateMotionPath(path);
  if (path.tangent !== true) throw new Error('Choose a tangent cubic or waypoint path.');
  if (![start.x, start.y, end.x, end.y].every(Number.isFinite)) throw new Error('Tangent reversal endpoints must be finite.');
  const forward = { ...routeOf(path), tangent: true };
  const reversed = { ...reverseMotionPath(start, end, routeOf(path)), tangent: true };
  const f = referenceProgress(path);
  const d = headingAt(start, end, forward, f) - headingAt(end, start, reversed, 1 - f);
  const h = 180 + 360 * Math.round((d - 180) / 360);
  if (!Number.isSafeInteger(h)) throw new Error('Tangent reversal angular correction exceeds numeric limits.');
  const result: MotionPath = { ...reversed, headingOffset: h + (path.headingOffsetEnd ?? path.headingOffset ?? 0) };
  if (path.headingOffsetEnd !== undefined) result.headingOffsetEnd = h + (path.headingOffset as number);
  return checked(result);
}

// ------------------------------------------------------------ splitting

const UNRESOLVED_PROGRESS = 'Preserved path split has an unresolved progress interval.';

function interior(i: number): boolean {
  return i > 0 && i < 1;
}

function splitCubicAt(start: PathPoint, end: PathPoint, path: MotionPath, u: number): [MotionPath, MotionPath] {
  const q: Segment = [point(0, 0), point(path.startX, path.startY), point(end.x + path.endX - start.x, end.y + path.endY - start.y), minus(end, start)];
  const [left, right] = splitCubic(q, u);
  const m = left[3];
  return [
    checked({ startX: left[1].x, startY: left[1].y, endX: left[2].x - m.x, endY: left[2].y - m.y }),
    checked({ startX: right[1].x - m.x, startY: right[1].y - m.y, endX: right[2].x - q[3].x, endY: right[2].y - q[3].y }),
  ];
}

/** Splits a single cubic without distance timing at progress i. */
export function splitCubicPath(start: PathPoint, end: PathPoint, path: MotionPath, i: number): [MotionPath, MotionPath] {
  validateMotionPath(path);
  if (path.waypoints !== undefined || path.distance === true || path.tangent === true) {
    throw new Error('Preserved path splits require a single cubic without distance timing or tangent rotation.');
  }
  if (!interior(i)) throw new Error(UNRESOLVED_PROGRESS);
  return splitCubicAt(start, end, path, i);
}

/** Splits an equal-time waypoint path at progress i, at a vertex or inside equal pieces of every segment. */
export function splitEqualTimeWaypoints(start: PathPoint, end: PathPoint, path: MotionPath, i: number): [MotionPath, MotionPath] {
  validateMotionPath(path);
  if (!interior(i)) throw new Error(UNRESOLVED_PROGRESS);
  const points = vertices(start, end, path);
  const count = points.length - 1;
  const curved = path.curvedWaypoints === true;
  const o = i * count;
  if (Number.isInteger(o)) {
    if (!curved) return [pathFromPolyline(points.slice(0, o + 1)), pathFromPolyline(points.slice(o))];
    const segments = segmentsOf(start, end, path);
    return [pathFromSegments(segments.slice(0, o)), pathFromSegments(segments.slice(o))];
  }
  let h = 0;
  for (let candidate = 2; candidate <= Math.floor(256 / count); candidate += 1) {
    if (Number.isInteger(o * candidate)) {
      h = candidate;
      break;
    }
  }
  if (h === 0) throw new Error('Preserved equal-time split exceeds the resolved subdivision budget.');
  const cut = o * h;
  if (!curved && path.tangent === true) {
    const fine: PathPoint[] = [points[0]];
    for (let s = 0; s < count; s += 1) {
      const [a, b] = [points[s], points[s + 1]];
      for (let k = 1; k < h; k += 1) fine.push(point(a.x + ((b.x - a.x) * k) / h, a.y + ((b.y - a.y) * k) / h));
      fine.push(b);
    }
    return [pathFromPolyline(fine.slice(0, cut + 1)), pathFromPolyline(fine.slice(cut))];
  }
  const segments: Segment[] = curved
    ? segmentsOf(start, end, path)
    : points.slice(0, -1).map((a, s) => {
        const b = points[s + 1];
        return [a, point(a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3), point(a.x + (2 * (b.x - a.x)) / 3, a.y + (2 * (b.y - a.y)) / 3), b];
      });
  const pieces: Segment[] = [];
  for (const segment of segments) {
    let rest = segment;
    for (let m = h; m >= 2; m -= 1) {
      const [piece, remainder] = splitCubic(rest, 1 / m);
      pieces.push(piece);
      rest = remainder;
    }
    pieces.push(rest);
  }
  return [pathFromSegments(pieces.slice(0, cut)), pathFromSegments(pieces.slice(cut))];
}

function splitDistanceCurved(start: PathPoint, end: PathPoint, path: MotionPath, i: number): [MotionPath, MotionPath] {
  const segments = segmentsOf(start, end, path);
  const scaled = buildArcLengthTable(segments).parameter(i) * segments.length;
  const index = Math.floor(scaled);
  const local = scaled - index;
  if (!(index >= 0 && index < segments.length) || !(local >= 0 && local < 1) || (index === 0 && local === 0)) {
    throw new Error('Preserved curved waypoint split is unresolved.');
  }
  let first: Segment[];
  let second: Segment[];
  if (local === 0) {
    first = segments.slice(0, index);
    second = segments.slice(index);
  } else {
    const [left, right] = splitCubic(segments[index], local);
    first = [...segments.slice(0, index), left];
    second = [right, ...segments.slice(index + 1)];
  }
  return [
    checked({ ...pathFromSegments(first), distance: true }),
    checked({ ...pathFromSegments(second), distance: true }),
  ];
}

function splitDistanceStraight(start: PathPoint, end: PathPoint, path: MotionPath, i: number): [MotionPath, MotionPath] {
  const points = vertices(start, end, path);
  const count = points.length - 1;
  const lengths = points.slice(0, -1).map((a, s) => {
    const dx = points[s + 1].x - a.x;
    const dy = points[s + 1].y - a.y;
    return Math.sqrt(dx * dx + dy * dy);
  });
  if (lengths.some((length) => !(length > 0) || !Number.isFinite(length))) {
    throw new Error('Preserved waypoint splits require resolved nonzero segments.');
  }
  const longest = largestOf(lengths);
  const cumulative = [0];
  for (let s = 0; s < count; s += 1) {
    const next = cumulative[s] + lengths[s] / longest;
    if (!(next > cumulative[s])) throw new Error('Preserved waypoint distance interval is unresolved.');
    cumulative.push(next);
  }
  const target = i * cumulative[count];
  if (!(target > 0 && target < cumulative[count])) throw new Error('Preserved waypoint split has an unresolved distance interval.');
  let s = 0;
  while (s < count - 1 && cumulative[s + 1] <= target) s += 1;
  if (target === cumulative[s]) return [pathFromPolyline(points.slice(0, s + 1), true), pathFromPolyline(points.slice(s), true)];
  const t = (target - cumulative[s]) / (cumulative[s + 1] - cumulative[s]);
  const a = points[s];
  const b = points[s + 1];
  const cutPoint = point(a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t);
  if ((cutPoint.x === a.x && cutPoint.y === a.y) || (cutPoint.x === b.x && cutPoint.y === b.y)) {
    throw new Error('Preserved waypoint split position is unresolved.');
  }
  return [
    pathFromPolyline([...points.slice(0, s + 1), cutPoint], true),
    pathFromPolyline([cutPoint, ...points.slice(s + 1)], true),
  ];
}

function splitRoute(start: PathPoint, end: PathPoint, path: MotionPath, i: number): [MotionPath, MotionPath] {
  if (path.waypoints === undefined) {
    if (path.distance !== true) return splitCubicPath(start, end, path, i);
    const controls: Segment = [start, point(start.x + path.startX, start.y + path.startY), point(end.x + path.endX, end.y + path.endY), end];
    const u = buildArcLengthTable([controls]).parameter(i);
    if (!interior(u)) throw new Error('Preserved path split has an unresolved distance interval.');
    const [first, second] = splitCubicAt(start, end, path, u);
    return [checked({ ...first, distance: true }), checked({ ...second, distance: true })];
  }
  if (path.distance !== true) return splitEqualTimeWaypoints(start, end, path, i);
  if (path.curvedWaypoints === true) return splitDistanceCurved(start, end, path, i);
  if (path.tangent !== true) return splitDistanceStraight(start, end, path, i);
  throw new Error('Preserved path splits require a single cubic or a distance-timed straight waypoint path without tangent rotation.');
}

/**
 * Splits a path at progress i into the paths of [start, split] and [split, end],
 * whose endpoints are the start, the pose at i and the end. Tangent halves get
 * heading offsets under which they replay the unsplit headings.
 */
export function splitMotionPath(start: PathPoint, end: PathPoint, path: MotionPath, i: number): [MotionPath, MotionPath] {
  validateMotionPath(path);
  if (path.tangent !== true) return splitRoute(start, end, path, i);
  if (!interior(i)) throw new Error('Choose an interior tangent split progress.');
  const route = routeOf(path);
  const halves =
    route.waypoints !== undefined && route.curvedWaypoints !== true && route.distance !== true
      ? splitEqualTimeWaypoints(start, end, { ...route, tangent: true }, i)
      : splitRoute(start, end, route, i);
  const middle = evaluateMotionPath(start, end, route)(i);
  const unsplit = evaluateMotionPath(start, end, { ...route, tangent: true });
  const x = path.headingOffset ?? 0;
  const c = path.headingOffsetEnd ?? x;
  const m = x * (1 - i) + c * i;
  const hadOffsets = path.headingOffset !== undefined;
  const plan: [PathPoint, PathPoint, number, number, (q: number) => number][] = [
    [start, middle, x, m, (q) => i * q],
    [middle, end, m, c, (q) => i + (1 - i) * q],
  ];
  return plan.map(([from, to, first, last, progressOf], index) => {
    const half: MotionPath = { ...routeOf(halves[index]), tangent: true };
    const q = referenceProgress(half);
    const z = headingAt(from, to, half, q);
    const y = unsplit(progressOf(q)).tangentAngle as number;
    const turn = 360 * Math.round((y - z) / 360);
    const a = first + turn;
    const b = last + turn;
    const distanceOrWaypoints = half.distance === true || half.waypoints !== undefined;
    if (!(distanceOrWaypoints && a === 0 && b === 0 && !hadOffsets)) {
      half.headingOffset = a;
      if (a !== b) half.headingOffsetEnd = b;
    }
    return checked(half);
  }) as [MotionPath, MotionPath];
}

// ------------------------------------------------------------- pivots

function shifted(list: readonly PathOffset[], dx: number, dy: number): PathOffset[] {
  return list.map((p) => point(p.x + dx, p.y + dy));
}

/** Moves an equal-time path's controls for a pivot that moves linearly by t over the span. */
export function correctPathForPivot(path: MotionPath, t: PathPoint): MotionPath {
  validateMotionPath(path);
  if (path.distance === true || path.tangent === true) throw new Error('Pivot path correction requires equal-time segments.');
  if (path.curvedWaypoints === true && (path.waypointTangents === undefined || path.waypointIncoming === undefined)) {
    throw new Error('Pivot waypoint correction requires explicit controls.');
  }
  const n = (path.waypoints?.length ?? 0) + 1;
  const hx = t.x / (3 * n);
  const hy = t.y / (3 * n);
  if (path.waypoints === undefined) {
    return checked({ ...path, startX: path.startX + hx, startY: path.startY + hy, endX: path.endX - hx, endY: path.endY - hy });
  }
  const result: MotionPath = {
    ...path,
    waypoints: path.waypoints.map((w, d) => point(w.x + (t.x * (d + 1)) / n, w.y + (t.y * (d + 1)) / n)),
  };
  if (path.waypointTangents) result.waypointTangents = shifted(path.waypointTangents, hx, hy);
  if (path.waypointIncoming) result.waypointIncoming = shifted(path.waypointIncoming, -hx, -hy);
  return checked(result);
}


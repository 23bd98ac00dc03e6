// Dividing the independent group routes of a live span at a split: each
// group's route is rewritten for the two halves so that, added to the halves'
// shared motion, it replays the position the group had on the whole span.
//
// A group's position over the span is additive: shared motion (the span's
// path, or a straight line) plus its own route minus the straight share of its
// displacement, so every route below is worked out as cubic pieces in control
// point space: the whole motion restricted to a half, minus the half's shared
// motion as the sampler will evaluate it, plus the half's straight share.
import { buildArcLengthKnots, type ArcPoint, type CubicSegment } from '../base/arcLength';
import { nearlyEqual } from '../base/nearlyEqual';
import { contentStamp } from '../base/plainData';
import { applyMotionEasing, splitMotionEasing, type MotionEasing } from '../document/easing';
import { validateGroupPaths, type GroupPathBinding } from '../document/groupPaths';
import type { MotionPath } from '../document/motionPath';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Shape } from '../document/records';
import { independentGroupRoute, restrictedArcTiming, splitRestrictedArc, type RestrictedArcGeometry } from './groupRoutes';
import { certifyCubicPart, certifyLinearSplit, type CertificateWork } from './intervalCertificates';
import { curvedWaypointSegments } from './motionPathSampler';
import { pathFromSegments, splitCubicPath, splitMotionPath } from './pathOperations';

type Piece = [ArcPoint, ArcPoint, ArcPoint, ArcPoint];

export interface GroupRouteSplitInput {
  layer: Layer;
  span: LiveMotionSpan;
  /** The span's eased progress at the split frame. */
  progress: number;
  /** The shared path's halves, when the span has a path. */
  sharedHalves?: readonly [MotionPath, MotionPath];
  /** Start shapes and the pose at the split frame. */
  first: readonly Shape[];
  pose: readonly Shape[];
  /** Splits an ease at a fraction (whole on both halves in the lenient form when it cannot be split). */
  splitEase(easing: MotionEasing, fraction: number): [MotionEasing, MotionEasing];
}

const SHARED_ROUTE = 'Independent group restriction requires parametric cubic or explicit equal-time shared routes.';
const PIECES_NUMERIC = 'Independent piecewise controls exceed finite numeric limits.';
const PARTITIONS = 'Independent piecewise shared halves have incompatible timing partitions.';

const pt = (x: number, y: number): ArcPoint => ({ x, y });
const plus = (a: ArcPoint, b: ArcPoint): ArcPoint => pt(a.x + b.x, a.y + b.y);
const minus = (a: ArcPoint, b: ArcPoint): ArcPoint => pt(a.x - b.x, a.y - b.y);
const ORIGIN = pt(0, 0);

function finitePiece(piece: readonly ArcPoint[]): boolean {
  return piece.every((point) => Number.isFinite(point.x) && Number.isFinite(point.y));
}

/** The straight cubic from a to b with its controls at the thirds. */
function straightPiece(a: ArcPoint, b: ArcPoint): Piece {
  const d = minus(b, a);
  const third = pt(d.x / 3, d.y / 3);
  if ((d.x !== 0 && third.x === 0) || (d.y !== 0 && third.y === 0)) throw new Error('Independent straight-piece controls are numerically unresolved.');
  const piece: Piece = [a, plus(a, third), minus(b, third), b];
  if (!finitePiece(piece)) throw new Error(PIECES_NUMERIC);
  return piece;
}

/** The cubic of the parameter range [u0, u1] of a cubic (its blossoms). */
function subPiece(c: readonly ArcPoint[], u0: number, u1: number): Piece {
  const blossom = (p: number, q: number, r: number): ArcPoint => {
    const level = (points: readonly ArcPoint[], t: number) =>
      points.slice(0, -1).map((point, i) => pt(point.x + (points[i + 1].x - point.x) * t, point.y + (points[i + 1].y - point.y) * t));
    return level(level(level(c, p), q), r)[0];
  };
  return [u0 === 0 ? c[0] : blossom(u0, u0, u0), blossom(u0, u0, u1), blossom(u0, u1, u1), u1 === 1 ? c[3] : blossom(u1, u1, u1)];
}

/** Each piece cut into k pieces of equal parameter length. */
function refine(pieces: readonly Piece[], k: number): Piece[] {
  if (k === 1) return pieces.map((piece) => [...piece] as Piece);
  return pieces.flatMap((piece) => Array.from({ length: k }, (_, j) => subPiece(piece, j / k, (j + 1) / k)));
}

/** Control point sums of equally partitioned pieces, each term with its sign. */
function combine(terms: readonly (readonly [number, readonly Piece[]])[]): Piece[] {
  const count = terms[0][1].length;
  if (terms.some(([, pieces]) => pieces.length !== count)) throw new Error(PARTITIONS);
  return Array.from({ length: count }, (_, index) => {
    const piece = [0, 1, 2, 3].map((c) =>
      terms.reduce((sum, [sign, pieces]) => pt(sum.x + sign * pieces[index][c].x, sum.y + sign * pieces[index][c].y), ORIGIN),
    ) as Piece;
    if (!finitePiece(piece)) throw new Error(PIECES_NUMERIC);
    return piece;
  });
}

/** The straight line from the origin to d as n equal-time pieces. */
function linePieces(d: ArcPoint, n: number): Piece[] {
  return Array.from({ length: n }, (_, j) => straightPiece(pt((d.x * j) / n, (d.y * j) / n), j + 1 === n ? d : pt((d.x * (j + 1)) / n, (d.y * (j + 1)) / n)));
}

/**
 * The cubic pieces of an equal-time path evaluated from `from` to `to`, as the sampler walks them. Distance timing,
 * tangent heading and curved waypoints without explicit controls have no fixed pieces and are refused with `refusal`.
 */
function pathPieces(path: MotionPath, from: ArcPoint, to: ArcPoint, refusal: string): Piece[] {
  if (path.distance === true || path.tangent === true) throw new Error(refusal);
  if (path.waypoints === undefined) {
    const piece: Piece = [from, pt(from.x + path.startX, from.y + path.startY), pt(to.x + path.endX, to.y + path.endY), to];
    if (!finitePiece(piece)) throw new Error(PIECES_NUMERIC);
    return [piece];
  }
  if (path.curvedWaypoints === true) {
    if (path.waypointTangents === undefined || path.waypointIncoming === undefined) throw new Error(refusal);
    return curvedWaypointSegments(from, to, path.waypoints, path.waypointTangents, path.waypointIncoming).map((segment) => [...segment] as Piece);
  }
  const vertices = [from, ...path.waypoints.map((w) => plus(from, w)), to];
  return vertices.slice(0, -1).map((a, i) => straightPiece(a, vertices[i + 1]));
}

/** A route from the origin written from its pieces: one cubic, or curved waypoints with every control explicit. */
function routeFromPieces(pieces: readonly Piece[]): MotionPath {
  try {
    return pathFromSegments(pieces as unknown as CubicSegment[]);
  } catch {
    throw new Error(PIECES_NUMERIC);
  }
}

/** The displacement of a group's leader from the start key to the split pose. */
function leaderShift(input: GroupRouteSplitInput, id: string): ArcPoint {
  const start = input.first.find((shape) => shape.id === id);
  const middle = input.pose.find((shape) => shape.id === id);
  if (!start || !middle) throw new Error('Independent group pose membership changed.');
  return minus(pt(middle.x, middle.y), pt(start.x, start.y));
}

const relative = (pieces: readonly Piece[], origin: ArcPoint): Piece[] => pieces.map((piece) => piece.map((point) => minus(point, origin)) as Piece);

/**
 * The additive split: the whole motion (shared pieces + route pieces − straight share) is written as one route and
 * split with the path splitter at p; each half's route is that half minus the half's shared motion plus its own
 * straight share.
 */
function additiveSplit(shared: readonly Piece[], route: readonly Piece[], d: ArcPoint, halves: readonly [MotionPath, MotionPath] | undefined, middle: ArcPoint, p: number, piecewise: boolean): [MotionPath, MotionPath] {
  const n = shared.length;
  let bank = route;
  if (route.length !== n) {
    if (route.length !== 1) throw new Error('Independent piecewise routes require matching equal-time segments or one cubic bank.');
    bank = refine(route, n);
  }
  const whole = combine([
    [1, shared],
    [1, bank],
    [-1, linePieces(d, n)],
  ]);
  const refusal = piecewise ? 'Independent piecewise preparation requires resolved segments.' : SHARED_ROUTE;
  let parts: [MotionPath, MotionPath];
  try {
    parts = splitMotionPath(ORIGIN, d, routeFromPieces(whole), p);
  } catch (error) {
    if (piecewise) throw new Error(refusal);
    throw error;
  }
  const ends: [ArcPoint, ArcPoint][] = [
    [ORIGIN, middle],
    [middle, d],
  ];
  return parts.map((part, index) => {
    const [from, to] = ends[index];
    const span = minus(to, from);
    const motion = relative(pathPieces(part, from, to, refusal), from);
    const base = halves ? relative(pathPieces(halves[index], from, to, SHARED_ROUTE), from) : [straightPiece(ORIGIN, span)];
    if (!piecewise && base.length !== 1) throw new Error('Independent corner restriction requires original single-cubic shared halves.');
    if (base.length !== motion.length) throw new Error(PARTITIONS);
    return routeFromPieces(
      combine([
        [1, motion],
        [-1, base],
        [1, linePieces(span, motion.length)],
      ]),
    );
  }) as [MotionPath, MotionPath];
}

/** Splits an independent distance cubic at the arc fraction p, keeping distance timing and proving the halves. */
export function splitDistanceCubic(path: MotionPath, d: ArcPoint, p: number): [MotionPath, MotionPath] {
  const stamp = contentStamp({ path, d, p });
  if (!(path.distance === true && path.waypoints === undefined && path.tangent !== true && p > 0 && p < 1)) {
    throw new Error('Choose one original independent distance cubic and an interior split.');
  }
  const cubic: Piece = [ORIGIN, pt(path.startX, path.startY), pt(d.x + path.endX, d.y + path.endY), d];
  const whole = buildArcLengthKnots([cubic]);
  const u = whole.parameter(p);
  if (!(u > 0 && u < 1)) throw new Error('Independent distance cut parameter is unresolved.');
  const pieces = [subPiece(cubic, 0, u), subPiece(cubic, u, 1)];
  const ranges: [number, number, number, number][] = [
    [0, p, 0, u],
    [p, 1, u, 1],
  ];
  pieces.forEach((piece, index) => {
    const [f0, f1, u0, u1] = ranges[index];
    const half = buildArcLengthKnots([piece]);
    const checks: [number, number][] = [
      [0, 0],
      [1, 1],
    ];
    for (const knot of whole.knots) {
      if (knot.progress > f0 && knot.progress < f1) checks.push([(knot.progress - f0) / (f1 - f0), (knot.parameter - u0) / (u1 - u0)]);
    }
    for (const knot of half.knots) checks.push([knot.progress, (whole.parameter(f0 + (f1 - f0) * knot.progress) - u0) / (u1 - u0)]);
    for (const [fraction, expected] of checks) {
      if (!nearlyEqual(half.parameter(fraction), expected)) throw new Error('Independent distance half cannot retain the original arc correspondence.');
    }
  });
  const result = pieces.map((piece) => ({
    startX: piece[1].x - piece[0].x,
    startY: piece[1].y - piece[0].y,
    endX: piece[2].x - piece[3].x,
    endY: piece[2].y - piece[3].y,
    distance: true,
  })) as [MotionPath, MotionPath];
  if (contentStamp({ path, d, p }) !== stamp) throw new Error('Independent distance restriction inputs changed.');
  return result;
}

function offsetRecord(pieces: Piece): NonNullable<GroupPathBinding['spanClockOffset']> {
  const [a, b, c, d] = pieces;
  return { x: d.x - a.x, y: d.y - a.y, startX: b.x - a.x, startY: b.y - a.y, endX: c.x - d.x, endY: c.y - d.y };
}

/**
 * An eased group: its own route is split at its eased progress, and what the shared motion (with any earlier offset
 * route) contributes on each half goes into the half's span-clock offset.
 */
function easedSplit(input: GroupRouteSplitInput, binding: GroupPathBinding, ease: MotionEasing, shared: readonly Piece[], d: ArcPoint, middle: ArcPoint): [GroupPathBinding, GroupPathBinding] {
  const p = input.progress;
  const offset = binding.spanClockOffset;
  const o = offset ? pt(offset.x, offset.y) : ORIGIN;
  const q = applyMotionEasing(p, ease);
  const routeEnd = minus(d, o);
  const [left, right] = splitCubicPath(ORIGIN, routeEnd, binding.path, q);
  const [leftEase, rightEase] = input.splitEase(ease, p);
  const offsetPiece: Piece = offset ? [ORIGIN, pt(offset.startX, offset.startY), pt(o.x + offset.endX, o.y + offset.endY), o] : straightPiece(ORIGIN, ORIGIN);
  // What the span clock contributes: shared motion plus the earlier offset route minus the straight share.
  const n = shared.length;
  const clock = combine([
    [1, shared],
    [1, refine([offsetPiece], n)],
    [-1, linePieces(d, n)],
  ]);
  let halvesOfClock: [Piece, Piece];
  if (n === 1) halvesOfClock = [subPiece(clock[0], 0, p), subPiece(clock[0], p, 1)];
  else if (n === 2 && p === 0.5) halvesOfClock = [clock[0], clock[1]];
  else throw new Error('An eased group can split a shared waypoint path at its single equal-time corner.');
  const ends: [ArcPoint, ArcPoint][] = [
    [ORIGIN, middle],
    [middle, d],
  ];
  const routes = [left, right];
  const eases = [leftEase, rightEase];
  return ends.map(([from, to], index) => {
    const span = minus(to, from);
    const base = input.sharedHalves ? relative(pathPieces(input.sharedHalves[index], from, to, SHARED_ROUTE), from) : [straightPiece(ORIGIN, span)];
    if (base.length !== 1) throw new Error('Independent corner restriction requires original single-cubic shared halves.');
    const [piece] = combine([
      [1, relative([halvesOfClock[index]], halvesOfClock[index][0])],
      [-1, base],
      [1, [straightPiece(ORIGIN, span)]],
    ]);
    return { ...binding, path: routes[index], ease: eases[index], spanClockOffset: offsetRecord(piece) };
  }) as [GroupPathBinding, GroupPathBinding];
}

/** The bindings of the two halves of a span's independent group routes at the input's progress. */
export function splitGroupPaths(input: GroupRouteSplitInput): [GroupPathBinding[], GroupPathBinding[]] {
  const { layer, span, progress: p } = input;
  const bindings = span.groupPaths ?? [];
  if (bindings.length === 0) return [[], []];
  if (bindings.some((binding) => binding.restrictedArc !== undefined)) throw new Error('Persisted restricted arc subdivision requires complete candidate admission.');
  const shared = span.path;
  if (shared && (shared.distance === true || shared.tangent === true || (shared.curvedWaypoints === true && (shared.waypointTangents === undefined || shared.waypointIncoming === undefined)))) {
    throw new Error(SHARED_ROUTE);
  }
  if (!(p > 0 && p < 1)) throw new Error('Choose an interior independent piecewise split and two original shared halves.');
  const left: GroupPathBinding[] = [];
  const right: GroupPathBinding[] = [];
  for (const binding of bindings) {
    const { ids, dx, dy } = independentGroupRoute(layer, span, binding);
    const d = pt(dx, dy);
    const middle = leaderShift(input, ids[0]);
    const route = binding.path;
    const ease = binding.ease;
    const corner = shared?.waypoints?.length === 1 && shared.curvedWaypoints !== true && p === 0.5;
    const sharedWaypoints = shared?.waypoints !== undefined;
    let halves: [GroupPathBinding, GroupPathBinding];
    const withPaths = (paths: [MotionPath, MotionPath], eases?: [MotionEasing, MotionEasing]): [GroupPathBinding, GroupPathBinding] =>
      paths.map((path, index) => {
        const half: GroupPathBinding = { ...binding, path };
        if (eases) half.ease = eases[index];
        return half;
      }) as [GroupPathBinding, GroupPathBinding];
    if (!shared && route.waypoints !== undefined && route.distance !== true) {
      const q = ease === undefined ? p : applyMotionEasing(p, ease);
      halves = withPaths(splitMotionPath(ORIGIN, d, route, q), ease === undefined ? undefined : input.splitEase(ease, p));
    } else if (route.waypoints === undefined && route.distance === true) {
      if (ease !== undefined) throw new Error('Choose Keep original group distance timing to preserve the eased distance route.');
      if (shared) throw new Error('Independent distance restriction requires absent original shared halves.');
      halves = withPaths(splitDistanceCubic(route, d, p));
    } else if (ease !== undefined && sharedWaypoints && !corner) {
      throw new Error('An eased group can split a shared waypoint path at its single equal-time corner.');
    } else if ((sharedWaypoints && !corner) || route.waypoints !== undefined) {
      if (!shared || !input.sharedHalves) throw new Error('Original shared restriction halves are missing.');
      if (shared.curvedWaypoints === true && route.waypoints === undefined) throw new Error('Independent curved shared restriction requires matching explicit bank partitions.');
      if (route.tangent === true || route.distance === true) throw new Error('Independent piecewise preparation requires parametric routes without tangent rotation.');
      if (route.curvedWaypoints === true && (route.waypointTangents === undefined || route.waypointIncoming === undefined)) {
        throw new Error('Independent piecewise bank inputs require a cubic or explicit curved controls.');
      }
      const stamp = contentStamp({ binding, shared });
      const sharedPieces = pathPieces(shared, ORIGIN, d, 'Independent piecewise curves require explicit outgoing and incoming controls.');
      const bank = pathPieces(route, ORIGIN, d, 'Independent piecewise bank inputs require a cubic or explicit curved controls.');
      halves = withPaths(additiveSplit(sharedPieces, bank, d, input.sharedHalves, middle, p, true));
      if (contentStamp({ binding, shared }) !== stamp) throw new Error('Independent piecewise original inputs or snapshot changed.');
    } else if (route.waypoints === undefined && route.distance !== true) {
      const sharedPieces = shared ? pathPieces(shared, ORIGIN, d, SHARED_ROUTE) : [straightPiece(ORIGIN, d)];
      if (ease !== undefined) halves = easedSplit(input, binding, ease, sharedPieces, d, middle);
      else halves = withPaths(additiveSplit(sharedPieces, pathPieces(route, ORIGIN, d, SHARED_ROUTE), d, input.sharedHalves, middle, p, false));
    } else {
      throw new Error('Independent group restriction requires parametric cubic or matching explicit bank routes.');
    }
    left.push(halves[0]);
    right.push(halves[1]);
  }
  validateGroupPaths(left);
  validateGroupPaths(right);
  return [left, right];
}

export interface RestrictedBankSplitInput extends GroupRouteSplitInput {
  /** End shapes of the span. */
  last: readonly Shape[];
  /** Every binding already carries a persisted restricted arc. */
  persisted: boolean;
}

function shapeById(shapes: readonly Shape[], id: string): Shape {
  const shape = shapes.find((entry) => entry.id === id);
  if (!shape) throw new Error('Independent group pose membership changed.');
  return shape;
}

const CORRESPONDENCE = 'Restricted original arc continuous parameter correspondence is unresolved.';

/**
 * The original-clock split of group routes: each route is a window of a distance-timed arc, and the halves narrow
 * the window, so both halves keep the whole route's arc-length clock. Members and loose items are proven to stay on
 * their original routes by interval certificates.
 */
export function splitRestrictedBanks(input: RestrictedBankSplitInput): [GroupPathBinding[], GroupPathBinding[]] {
  const { layer, span, progress: p, persisted } = input;
  const bindings = span.groupPaths ?? [];
  const refusal = persisted
    ? 'Choose persisted single-cubic original-clock banks without mixed or shared timing.'
    : 'Choose original single-cubic distance banks without shared or persisted restricted timing.';
  if (
    span.path !== undefined ||
    !bindings.every(
      (binding) =>
        binding.path.distance === true &&
        binding.path.waypoints === undefined &&
        binding.path.tangent !== true &&
        (binding.restrictedArc !== undefined) === persisted,
    )
  ) {
    throw new Error(refusal);
  }
  const work: CertificateWork = { visits: 0 };
  const left: GroupPathBinding[] = [];
  const right: GroupPathBinding[] = [];
  const routed = new Set<string>();
  for (const binding of bindings) {
    const { ids, dx, dy } = independentGroupRoute(layer, span, binding);
    ids.forEach((id) => routed.add(id));
    // 1. Every member moves exactly as its leader on both halves.
    const positions = (id: string) => [input.first, input.pose, input.last].map((shapes) => pt(shapeById(shapes, id).x, shapeById(shapes, id).y));
    const [leadStart, leadMiddle, leadEnd] = positions(ids[0]);
    for (const id of ids) {
      const [a, b, c] = positions(id);
      if (b.x - a.x !== leadMiddle.x - leadStart.x || b.y - a.y !== leadMiddle.y - leadStart.y || c.x - b.x !== leadEnd.x - leadMiddle.x || c.y - b.y !== leadEnd.y - leadMiddle.y) {
        throw new Error('Restricted split requires exact promoted member displacement.');
      }
    }
    // 2. The arc window is split at the group's eased progress through the leader's split pose.
    const path = binding.path;
    const cubic: Piece = [ORIGIN, pt(path.startX, path.startY), pt(dx + path.endX, dy + path.endY), pt(dx, dy)];
    const arc = binding.restrictedArc;
    const geometry: RestrictedArcGeometry = arc
      ? { descriptor: arc.descriptor, origin: arc.origin, cubic }
      : { descriptor: { version: 1, cubic: cubic.map((entry) => ({ ...entry })) as Piece, from: 0, to: 1 }, origin: pt(0, 0), cubic };
    const q = binding.ease === undefined ? p : applyMotionEasing(p, binding.ease);
    const shift = minus(leadMiddle, leadStart);
    const halves = splitRestrictedArc({ geometry, progress: q, middle: plus(geometry.origin, shift) });
    const whole = restrictedArcTiming(geometry.descriptor);
    const a = whole.parameter(q);
    const { from, to } = geometry.descriptor;
    const knots = buildArcLengthKnots([geometry.descriptor.cubic]).knots.map((knot) => (knot.progress - from) / (to - from));
    halves.forEach((half, index) => {
      const timing = restrictedArcTiming(half.descriptor);
      const [y0, y1, u0, u1] = index === 0 ? [0, q, 0, a] : [q, 1, a, 1];
      const checks = [y0, y1, ...knots.filter((y) => y > y0 && y < y1)];
      for (const y of checks) {
        let matched: boolean;
        try {
          const local = y === y0 ? 0 : y === y1 ? 1 : (y - y0) / (y1 - y0);
          matched = nearlyEqual(timing.parameter(local), (whole.parameter(y) - u0) / (u1 - u0));
        } catch {
          matched = false;
        }
        if (!matched) throw new Error(CORRESPONDENCE);
      }
    });
    const eases = binding.ease === undefined ? undefined : input.splitEase(binding.ease, p);
    halves.forEach((half, index) => {
      const record: GroupPathBinding = {
        ...binding,
        path: { startX: half.cubic[1].x, startY: half.cubic[1].y, endX: half.cubic[2].x - half.cubic[3].x, endY: half.cubic[2].y - half.cubic[3].y, distance: true },
        restrictedArc: { descriptor: half.descriptor, origin: half.origin },
      };
      if (eases) record.ease = eases[index];
      (index === 0 ? left : right).push(record);
    });
    // 3. Each member's half routes lie on its original route.
    const [u0, u1] = [0, a];
    for (const id of ids) {
      const [start, middle] = positions(id);
      certifyCubicPart(cubic, u0, u1, start, halves[0].cubic.map((entry) => plus(entry, start)), work);
      certifyCubicPart(cubic, u1, 1, start, halves[1].cubic.map((entry) => plus(entry, middle)), work);
    }
  }
  // 4. Items outside every group move straight through their split pose.
  input.first.forEach((shape) => {
    if ((shape.groups ?? []).length > 0 || routed.has(shape.id)) return;
    const middle = shapeById(input.pose, shape.id);
    const end = shapeById(input.last, shape.id);
    certifyLinearSplit(pt(shape.x, shape.y), pt(end.x, end.y), pt(middle.x, middle.y), p, work);
  });
  return [left, right];
}

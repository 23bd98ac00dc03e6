// Independent group routes of a live span: each complete outer group may
// follow a route of its own on top of the span's motion, optionally timed by a
// restricted window of an earlier, longer cubic arc. The arc is captured,
// bound to its geometry, split and routed here; inputs that change while the
// work runs (a caller editing from a callback) stop it.
import { buildArcLengthTable, type ArcPoint, type CubicSegment } from '../base/arcLength';
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson, contentStamp, freezeSnapshot, isPlainRecord } from '../base/plainData';
import { applyMotionEasing } from '../document/easing';
import { restrictedArcSubCubic, validateGroupPaths, type GroupPathBinding, type RestrictedArc } from '../document/groupPaths';
import type { MotionPath } from '../document/motionPath';
import { validateSharedRouteCombinations, type LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Shape } from '../document/records';
import { rotationDelta } from '../document/rotation';
import { cubicPoint, evaluateMotionPath, type PathPoint } from './motionPathSampler';
import { normalizeTrajectory } from './trajectoryRequests';

export type RestrictedArcDescriptor = RestrictedArc['descriptor'];
export interface RestrictedArcGeometry {
  descriptor: RestrictedArcDescriptor;
  origin: ArcPoint;
  cubic: [ArcPoint, ArcPoint, ArcPoint, ArcPoint];
}

export interface GroupRoute {
  ids: string[];
  dx: number;
  dy: number;
  route(progress: number): PathPoint;
}

export interface RestrictedArcTiming {
  /** The captured, frozen descriptor. */
  descriptor: RestrictedArcDescriptor;
  /** Parameter of the window's sub-cubic at the fraction y of the window's length. */
  parameter(y: number): number;
  /** Fraction of the window's length travelled at the sub-cubic's parameter y. */
  fraction(y: number): number;
  /** The descriptor of the part [y, z] of the window. */
  restrict(y: number, z: number): RestrictedArcDescriptor;
}

export interface BoundRestrictedArc {
  geometry: RestrictedArcGeometry;
  timing: RestrictedArcTiming;
  sample(progress: number): PathPoint;
}

const PROGRESS = 'Restricted arc progress must be finite and within zero and one.';
const ZERO_ORIGIN = 'Restricted arc controls require an exact zero relative origin.';

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function isPoint(value: unknown): value is ArcPoint {
  return isPlainRecord(value) && Object.keys(value).length === 2 && finite(value.x) && finite(value.y);
}

function unit(value: number): number {
  if (!(finite(value) && value >= 0 && value <= 1)) throw new Error(PROGRESS);
  return value;
}

/** A stamp of the value, or a refusal with the sentence when it cannot be stamped. */
function stampOf(value: unknown, message: string): string {
  try {
    return contentStamp(value);
  } catch {
    throw new Error(message);
  }
}

/** The arc-length timing of a descriptor's window, on a detached frozen copy. */
export function restrictedArcTiming(descriptor: unknown): RestrictedArcTiming {
  const captured = stampOf(descriptor, 'Choose one original relative cubic arc descriptor.');
  const copy = cloneJson(descriptor) as RestrictedArcDescriptor;
  if (stampOf(copy, 'Restricted arc source changed while being captured.') !== captured) {
    throw new Error('Restricted arc source changed while being captured.');
  }
  const record = copy as unknown as Record<string, unknown>;
  const cubic = record.cubic;
  if (
    !isPlainRecord(copy) ||
    Object.keys(record).length !== 4 ||
    record.version !== 1 ||
    !Array.isArray(cubic) ||
    cubic.length !== 4 ||
    !cubic.every(isPoint) ||
    cubic[0].x !== 0 ||
    cubic[0].y !== 0 ||
    !('from' in record) ||
    !('to' in record)
  ) {
    throw new Error('Choose one original relative cubic arc descriptor.');
  }
  const from = record.from as number;
  const to = record.to as number;
  if (!(finite(from) && finite(to) && from >= 0 && from <= 1 && to >= 0 && to <= 1)) throw new Error(PROGRESS);
  if (!(from < to)) throw new Error('Restricted arc window must increase.');
  const table = buildArcLengthTable([cubic as unknown as CubicSegment]);
  const first = table.parameter(from);
  const last = table.parameter(to);
  const width = last - first;
  if (!(width > 0 && Number.isFinite(width))) throw new Error('Restricted arc parameter window is numerically unresolved.');
  const middle = table.parameter(from + (to - from) / 2);
  if (!(middle > first && middle < last)) throw new Error('Restricted arc midpoint is numerically unresolved.');
  if (stampOf(descriptor, 'Restricted arc source changed during preparation.') !== captured || contentStamp(copy) !== captured) {
    throw new Error('Restricted arc source changed during preparation.');
  }
  freezeSnapshot(copy);
  const windowFraction = (y: number) => (y === 0 ? from : y === 1 ? to : from + (to - from) * y);
  return {
    descriptor: copy,
    parameter(y: number): number {
      unit(y);
      if (y === 0 || y === 1) return y;
      return unit((table.parameter(windowFraction(y)) - first) / width);
    },
    fraction(y: number): number {
      unit(y);
      if (y === 0 || y === 1) return y;
      return unit((table.fraction(first + width * y) - from) / (to - from));
    },
    restrict(y: number, z: number): RestrictedArcDescriptor {
      unit(y);
      unit(z);
      if (!(y < z)) throw new Error('Restricted arc window must increase.');
      return { version: 1, cubic: cloneJson(copy.cubic), from: windowFraction(y), to: windowFraction(z) };
    },
  };
}

function sameRelative(a: readonly ArcPoint[], b: readonly ArcPoint[]): boolean {
  const [first] = a;
  return a.every((point, index) => nearlyEqual(point.x - first.x, b[index].x) && nearlyEqual(point.y - first.y, b[index].y));
}

/** Binds a window of an arc to the geometry that a group route was authored with. */
export function bindRestrictedArc(geometry: unknown): BoundRestrictedArc {
  const stamp = stampOf(geometry, 'Choose original restricted arc geometry.');
  const copy = cloneJson(geometry) as RestrictedArcGeometry;
  if (stampOf(copy, 'Restricted arc geometry clone is not detached.') !== stamp) throw new Error('Restricted arc geometry clone is not detached.');
  const record = copy as unknown as Record<string, unknown>;
  if (!isPlainRecord(copy) || Object.keys(record).length !== 3 || !('descriptor' in record) || !('origin' in record) || !('cubic' in record)) {
    throw new Error('Choose original restricted arc geometry.');
  }
  const cubic = record.cubic;
  if (!Array.isArray(cubic) || cubic.length !== 4 || !cubic.every(isPoint) || !isPoint(record.origin)) {
    throw new Error('Restricted arc geometry requires finite original points.');
  }
  if (cubic[0].x !== 0 || cubic[0].y !== 0) throw new Error(ZERO_ORIGIN);
  const timing = restrictedArcTiming(copy.descriptor);
  const { cubic: window } = restrictedArcSubCubic({ descriptor: timing.descriptor, origin: copy.origin });
  if (!nearlyEqual(window[0].x, copy.origin.x) || !nearlyEqual(window[0].y, copy.origin.y)) {
    throw new Error('Restricted arc authored origin differs from the original cubic.');
  }
  if (!sameRelative(window, copy.cubic)) throw new Error('Restricted arc controls or authored endpoint differ from the original cubic.');
  if (stampOf(geometry, 'Restricted arc geometry inputs changed.') !== stamp) throw new Error('Restricted arc geometry inputs changed.');
  freezeSnapshot(copy);
  if (contentStamp(copy) !== stamp) throw new Error('Restricted arc bound geometry clone changed.');
  return {
    geometry: copy,
    timing,
    sample(progress: number): PathPoint {
      const point = cubicPoint(copy.cubic, timing.parameter(progress));
      return { x: copy.origin.x + point.x, y: copy.origin.y + point.y };
    },
  };
}

/** Splits a bound arc at an interior progress into the geometries of its two halves. */
export function splitRestrictedArc(input: { geometry: unknown; progress: number; middle: PathPoint }): [RestrictedArcGeometry, RestrictedArcGeometry] {
  const { progress, middle } = input;
  if (!(finite(progress) && progress > 0 && progress < 1)) throw new Error('Choose an original interior restricted arc split.');
  const bound = bindRestrictedArc(input.geometry);
  const expected = bound.sample(progress);
  if (!isPoint({ x: middle?.x, y: middle?.y }) || !nearlyEqual(middle.x, expected.x) || !nearlyEqual(middle.y, expected.y)) {
    throw new Error('Restricted arc promoted middle differs from the original pose.');
  }
  const a = bound.timing.parameter(progress);
  const { origin, cubic } = bound.geometry;
  const shift = { x: middle.x - origin.x, y: middle.y - origin.y };
  const sub = (u0: number, u1: number): ArcPoint[] => {
    const blossom = (p: number, q: number, r: number) => {
      const level = (points: ArcPoint[], t: number) =>
        points.slice(0, -1).map((point, i) => ({ x: point.x + (points[i + 1].x - point.x) * t, y: point.y + (points[i + 1].y - point.y) * t }));
      return level(level(level(cubic.slice(), p), q), r)[0];
    };
    return [blossom(u0, u0, u0), blossom(u0, u0, u1), blossom(u0, u1, u1), blossom(u1, u1, u1)];
  };
  const left = sub(0, a);
  const right = sub(a, 1);
  const first: RestrictedArcGeometry = {
    descriptor: bound.timing.restrict(0, progress),
    origin: { x: origin.x, y: origin.y },
    cubic: [{ x: 0, y: 0 }, left[1], left[2], shift],
  };
  const second: RestrictedArcGeometry = {
    descriptor: bound.timing.restrict(progress, 1),
    origin: { x: middle.x, y: middle.y },
    cubic: [{ x: 0, y: 0 }, ...right.slice(1).map((point) => ({ x: point.x - shift.x, y: point.y - shift.y }))] as RestrictedArcGeometry['cubic'],
  };
  const stamps = [contentStamp(first), contentStamp(second)];
  bindRestrictedArc(first);
  bindRestrictedArc(second);
  if (contentStamp(first) !== stamps[0] || contentStamp(second) !== stamps[1]) {
    throw new Error('Restricted arc half geometry changed during admission.');
  }
  return [first, second];
}

// ---------------------------------------------------------- group routes

const TRANSLATION = 'Independent group translation requires fixed bases, equal member displacement and matching identities without orbit rotation.';

function keyShapes(layer: Layer, frame: number): Shape[] {
  return layer.keys.find((key) => key.frame === frame)?.shapes ?? [];
}

function sameTransform(a: Shape, b: Shape): boolean {
  const p = a.transform ?? [1, 0, 0, 1];
  const q = b.transform ?? [1, 0, 0, 1];
  return p.every((value, index) => value === q[index]);
}

/** The group's route of a binding: its members, their common displacement and the additive route. */
export function independentGroupRoute(layer: Layer, span: LiveMotionSpan, binding: GroupPathBinding): GroupRoute {
  validateGroupPaths([binding]);
  validateSharedRouteCombinations({ ...span, groupPaths: [binding] });
  const rotation = span.rotation;
  if (
    rotation?.rigidGroups !== true ||
    rotation.savedGroupPivots === true ||
    rotation.rigidPivot !== undefined ||
    (rotation.groupDepth !== undefined && rotation.groupDepth !== 0) ||
    span.path?.tangent === true
  ) {
    throw new Error('Independent group translation requires an original outer-group recipe without tangent or custom-pivot orbit.');
  }
  const start = keyShapes(layer, span.start);
  const end = keyShapes(layer, span.end);
  const members = start.flatMap((shape, index) => (shape.groups?.[0] === binding.groupId ? [index] : []));
  if (members.length < 2) throw new Error('Choose one complete original outer group.');
  const [first] = members;
  const dx = end[first] ? end[first].x - start[first].x : Number.NaN;
  const dy = end[first] ? end[first].y - start[first].y : Number.NaN;
  for (const index of members) {
    const a = start[index];
    const b = end[index];
    const ok =
      b !== undefined &&
      a.kind === b.kind &&
      a.id === b.id &&
      JSON.stringify(a.groups ?? []) === JSON.stringify(b.groups ?? []) &&
      (a.kind !== 'symbol' || (span.symbolContinuity === 'graphics' && a.symbolId === b.symbolId)) &&
      b.x - a.x === dx &&
      b.y - a.y === dy &&
      Number.isFinite(dx) &&
      Number.isFinite(dy) &&
      rotationDelta(a.rotation, b.rotation, rotation) === 0 &&
      sameTransform(a, b);
    if (!ok) throw new Error(TRANSLATION);
  }
  const ids = members.map((index) => start[index].id);
  const path = binding.path;
  if (binding.restrictedArc) {
    const arc = binding.restrictedArc;
    const geometry: RestrictedArcGeometry = {
      descriptor: arc.descriptor,
      origin: arc.origin,
      cubic: [
        { x: 0, y: 0 },
        { x: path.startX, y: path.startY },
        { x: dx + path.endX, y: dy + path.endY },
        { x: dx, y: dy },
      ],
    };
    return restrictedGroupRoute({ layer, span, binding, geometry });
  }
  const offset = binding.spanClockOffset;
  const ox = offset?.x ?? 0;
  const oy = offset?.y ?? 0;
  const sampler = evaluateMotionPath({ x: 0, y: 0 }, { x: dx - ox, y: dy - oy }, normalizeTrajectory(path, 'group'));
  const ease = binding.ease;
  if (ease === undefined) return { ids, dx, dy, route: (p) => strip(sampler(p)) };
  const offsetRoute = offset
    ? evaluateMotionPath({ x: 0, y: 0 }, { x: ox, y: oy }, { startX: offset.startX, startY: offset.startY, endX: offset.endX, endY: offset.endY })
    : undefined;
  return {
    ids,
    dx,
    dy,
    route(p: number): PathPoint {
      const point = sampler(applyMotionEasing(p, ease));
      if (!offsetRoute) return strip(point);
      const extra = offsetRoute(p);
      return { x: point.x + extra.x, y: point.y + extra.y };
    },
  };
}

function strip(point: PathPoint): PathPoint {
  return { x: point.x, y: point.y };
}

const ROUTE_KEYS = ['layer', 'span', 'binding', 'geometry'];

/** A group route timed by a restricted arc window, checked against the group's actual endpoints. */
export function restrictedGroupRoute(input: { layer: Layer; span: LiveMotionSpan; binding: GroupPathBinding; geometry: unknown }): GroupRoute {
  if (!isPlainRecord(input) || Object.keys(input).length !== 4 || !ROUTE_KEYS.every((key) => key in input)) {
    throw new Error('Restricted group route requires original explicit input fields.');
  }
  const stamp = stampOf(input, 'Restricted group route requires a detached snapshot.');
  const copy = cloneJson(input);
  if (contentStamp(copy) !== stamp) throw new Error('Restricted group route requires a detached snapshot.');
  const { layer, span, binding } = copy;
  const path = binding.path;
  if (span.path !== undefined || path.distance !== true || path.waypoints !== undefined || path.tangent === true) {
    throw new Error('Restricted timing requires one independent distance cubic without a shared route.');
  }
  const bound = bindRestrictedArc(copy.geometry);
  const plainPath: MotionPath = { ...path };
  delete plainPath.distance;
  const plainBinding: GroupPathBinding = { ...binding, path: plainPath };
  delete plainBinding.restrictedArc;
  const { ids, dx, dy } = independentGroupRoute(layer, span, plainBinding);
  const controls: ArcPoint[] = [
    { x: 0, y: 0 },
    { x: path.startX, y: path.startY },
    { x: dx + path.endX, y: dy + path.endY },
    { x: dx, y: dy },
  ];
  if (!controls.every((point, index) => nearlyEqual(point.x, bound.geometry.cubic[index].x) && nearlyEqual(point.y, bound.geometry.cubic[index].y))) {
    throw new Error('Restricted group controls or actual member endpoints differ from bound geometry.');
  }
  const sampler = evaluateMotionPath({ x: 0, y: 0 }, { x: dx, y: dy }, { startX: path.startX, startY: path.startY, endX: path.endX, endY: path.endY });
  if (stampOf(input, 'Restricted group route source changed during preparation.') !== stamp || contentStamp(copy) !== stamp) {
    throw new Error('Restricted group route source changed during preparation.');
  }
  const ease = binding.ease;
  return {
    ids,
    dx,
    dy,
    route(p: number): PathPoint {
      return strip(sampler(bound.timing.parameter(ease === undefined ? p : applyMotionEasing(p, ease))));
    },
  };
}

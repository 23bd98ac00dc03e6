// Independent group routes of a live span and restricted arc records: their
// validation and the binding check against a member cubic.
import { isPlainArray, isPlainRecord, isOwnDataField } from '../base/plainData';
import { buildArcLengthTable, type ArcPoint, type CubicSegment } from '../base/arcLength';
import { validateMotionEasing, type MotionEasing } from './easing';
import { MOTION_PATH_FIELDS, validateMotionPath, type MotionPath } from './motionPath';
import { nearlyEqual } from '../base/nearlyEqual';

export interface RestrictedArc {
  descriptor: { version: 1; cubic: [ArcPoint, ArcPoint, ArcPoint, ArcPoint]; from: number; to: number };
  origin: ArcPoint;
}

export interface GroupPathBinding {
  groupId: string;
  composition: 'additive';
  path: MotionPath;
  restrictedArc?: RestrictedArc;
  ease?: MotionEasing;
  spanClockOffset?: { x: number; y: number; startX: number; startY: number; endX: number; endY: number };
}

const bindingKeys = new Set(['groupId', 'composition', 'path', 'restrictedArc', 'ease', 'spanClockOffset']);
const pathKeys = new Set<string>(MOTION_PATH_FIELDS);
const offsetKeys = ['x', 'y', 'startX', 'startY', 'endX', 'endY'];
const cubicKeys = new Set(['kind', 'x1', 'y1', 'x2', 'y2']);

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** Plain dense arrays and plain records of enumerable data fields, all the way down. */
function checkGroupPathData(node: unknown): void {
  if (node === null || typeof node !== 'object') return;
  if (Array.isArray(node)) {
    if (!isPlainArray(node)) throw new Error('Independent group paths require dense original arrays.');
    for (let i = 0; i < node.length; i += 1) {
      if (!isOwnDataField(node, String(i))) throw new Error('Independent group paths require dense original data.');
      checkGroupPathData(node[i]);
    }
    return;
  }
  if (!isPlainRecord(node)) throw new Error('Independent group paths require enumerable original data.');
  for (const key of Object.getOwnPropertyNames(node)) {
    if (!isOwnDataField(node, key)) throw new Error('Independent group paths require enumerable original data.');
    checkGroupPathData((node as Record<string, unknown>)[key]);
  }
}

function hasOnlyKeys(record: object, allowed: Set<string>): boolean {
  return Object.keys(record).every((key) => allowed.has(key));
}

export function validateGroupPaths(list: unknown): asserts list is GroupPathBinding[] {
  if (!isPlainArray(list)) throw new Error('Independent group paths require dense original arrays.');
  checkGroupPathData(list);
  for (const entry of list) {
    if (!isPlainRecord(entry)) throw new Error('Independent group paths require enumerable original data.');
    const path = entry.path;
    const offset = entry.spanClockOffset;
    const ease = entry.ease;
    if (
      !hasOnlyKeys(entry, bindingKeys) ||
      !('groupId' in entry) ||
      !('composition' in entry) ||
      !isPlainRecord(path) ||
      !hasOnlyKeys(path, pathKeys) ||
      !['startX', 'startY', 'endX', 'endY'].every((key) => key in path) ||
      (offset !== undefined &&
        (!isPlainRecord(offset) || Object.keys(offset).length !== 6 || !offsetKeys.every((key) => key in offset))) ||
      (isPlainRecord(ease) && (Object.keys(ease).length !== 5 || !hasOnlyKeys(ease, cubicKeys)))
    ) {
      throw new Error('Independent group paths require original supported own fields.');
    }
  }
  const seen = new Set<string>();
  for (const entry of list as unknown as Record<string, unknown>[]) {
    const groupId = entry.groupId;
    if (typeof groupId !== 'string' || groupId === '' || seen.has(groupId) || entry.composition !== 'additive') {
      throw new Error('Choose one explicit additive path per original group.');
    }
    seen.add(groupId);
    const path = entry.path as Record<string, unknown>;
    for (const key of ['waypoints', 'waypointTangents', 'waypointIncoming']) {
      const points = path[key];
      if (points === undefined) continue;
      if (
        !Array.isArray(points) ||
        !points.every(
          (point) =>
            isPlainRecord(point) && Object.keys(point).length === 2 && finite(point.x) && finite(point.y),
        )
      ) {
        throw new Error('Group route points must be finite.');
      }
    }
    validateMotionPath(path);
    if (entry.restrictedArc !== undefined) {
      validateRestrictedArc(entry.restrictedArc);
      if (path.distance !== true || path.waypoints !== undefined || path.tangent === true) {
        throw new Error('Restricted arc timing requires one independent distance cubic.');
      }
    }
    if (entry.ease !== undefined) {
      validateMotionEasing(entry.ease);
      if (path.waypoints !== undefined && path.distance === true) {
        throw new Error('Independent waypoint easing requires equal segment timing.');
      }
    }
    if (entry.spanClockOffset !== undefined) {
      const offset = entry.spanClockOffset as Record<string, unknown>;
      if (
        entry.ease === undefined ||
        path.distance === true ||
        path.waypoints !== undefined ||
        !offsetKeys.every((key) => finite(offset[key]))
      ) {
        throw new Error('A split group offset requires finite cubic controls and group timing.');
      }
    }
    if (path.tangent === true) throw new Error('Independent tangent group paths require separate orbit admission.');
  }
}

function isFinitePoint(value: unknown): value is ArcPoint {
  return isPlainRecord(value) && finite(value.x) && finite(value.y);
}

export function validateRestrictedArc(value: unknown): asserts value is RestrictedArc {
  if (!isPlainRecord(value) || Object.keys(value).length !== 2 || !('descriptor' in value) || !('origin' in value)) {
    throw new Error('Restricted arc timing requires original explicit fields.');
  }
  if (!isOwnDataField(value, 'descriptor') || !isOwnDataField(value, 'origin')) {
    throw new Error('Restricted arc timing requires original data.');
  }
  const descriptor = value.descriptor;
  if (!isFinitePoint(value.origin)) throw new Error('Restricted arc coordinates must be finite.');
  if (
    !isPlainRecord(descriptor) ||
    Object.keys(descriptor).length !== 4 ||
    descriptor.version !== 1 ||
    !finite(descriptor.from) ||
    !finite(descriptor.to) ||
    !(descriptor.from >= 0 && descriptor.from < descriptor.to && descriptor.to <= 1)
  ) {
    throw new Error('Restricted arc timing requires a supported increasing original window.');
  }
  const cubic = descriptor.cubic;
  if (!isPlainArray(cubic) || cubic.length !== 4) throw new Error('Restricted arc timing requires four dense original controls.');
  for (let i = 0; i < 4; i += 1) {
    if (!isOwnDataField(cubic, String(i)) || !isPlainRecord(cubic[i])) {
      throw new Error('Restricted arc controls require original data.');
    }
    if (!isFinitePoint(cubic[i])) throw new Error('Restricted arc coordinates must be finite.');
  }
  const first = cubic[0] as ArcPoint;
  if (first.x !== 0 || first.y !== 0) throw new Error('Restricted arc controls require an exact zero relative origin.');
}

/** The point F(a, b, c) of the cubic's blossom. */
function blossom(cubic: readonly ArcPoint[], a: number, b: number, c: number): ArcPoint {
  const level = (points: ArcPoint[], t: number) =>
    points.slice(0, -1).map((p, i) => ({ x: p.x + (points[i + 1].x - p.x) * t, y: p.y + (points[i + 1].y - p.y) * t }));
  const [point] = level(level(level(cubic.slice(), a), b), c);
  return point;
}

/** The window's sub-cubic of the descriptor, with its parameter window. */
export function restrictedArcSubCubic(arc: RestrictedArc): { cubic: ArcPoint[]; pa: number; pb: number } {
  const { cubic, from, to } = arc.descriptor;
  const table = buildArcLengthTable([cubic as unknown as CubicSegment]);
  const pa = table.parameter(from);
  const pb = table.parameter(to);
  const pm = table.parameter(from + (to - from) / 2);
  if (!(pb > pa && pm > pa && pm < pb)) throw new Error('Restricted arc parameter window is numerically unresolved.');
  return {
    cubic: [blossom(cubic, pa, pa, pa), blossom(cubic, pa, pa, pb), blossom(cubic, pa, pb, pb), blossom(cubic, pb, pb, pb)],
    pa,
    pb,
  };
}

/** The arc's window must start at its origin and match the member cubic (relative to the group's start). */
export function checkRestrictedArcBinding(arc: RestrictedArc, memberCubic: readonly ArcPoint[]): void {
  const { cubic } = restrictedArcSubCubic(arc);
  const first = cubic[0];
  const matches =
    nearlyEqual(arc.origin.x, first.x) &&
    nearlyEqual(arc.origin.y, first.y) &&
    cubic.every(
      (point, i) => nearlyEqual(point.x - first.x, memberCubic[i].x) && nearlyEqual(point.y - first.y, memberCubic[i].y),
    );
  if (!matches) throw new Error('Restricted arc controls, authored origin or member endpoint changed.');
}

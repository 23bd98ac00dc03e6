// Rigid group motion: every complete group at the chosen nesting level turns,
// scales and shears as one body about a pivot while its members keep their
// offsets. The solution is found once from the two keys; the pose of a member
// at any progress follows from its record. Also the pivot of one artwork item.
import { cos, radians, sin } from '../base/deterministicMath';
import { nearlyEqual } from '../base/nearlyEqual';
import type { Matrix2, Shape } from '../document/records';
import { rotationDelta, type MotionRotation } from '../document/rotation';
import { authoringBox } from '../geometry/shapeBounds';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import type { PathPoint, PathSample } from './motionPathSampler';

export interface RigidGroupMember {
  /** Index of the group's first member. */
  leader: number;
  /** Offset from the leader at the start key. */
  x: number;
  y: number;
  /** The group's rotation in degrees. */
  delta: number;
  /** Pivot offset from the leader in document axes. */
  pivotX: number;
  pivotY: number;
  endScale: number;
  endScaleX: number;
  endScaleY: number;
  endShear: number;
  endShearY: number;
  endOneMinusCos: number;
  endSin: number;
}

const EPSILON = Number.EPSILON;
const IDENTITY: Matrix2 = [1, 0, 0, 1];

function transformOf(shape: Shape): Matrix2 {
  return shape.transform ?? IDENTITY;
}

/** The shape's new 2×2 transform after a document-axis scale and shear of its whole linear map. */
export function groupAxisTransform(shape: Shape, sx: number, sy: number, shearX = 0, shearY = 0): Matrix2 {
  const angle = radians(shape.rotation ?? 0);
  const l = cos(angle);
  const c = sin(angle);
  const [m, v, y, b] = transformOf(shape);
  const k00 = sx * l * l + sy * c * c + (shearX + shearY) * l * c;
  const k01 = (sy - sx) * l * c + shearX * l * l - shearY * c * c;
  const k10 = (sy - sx) * l * c - shearX * c * c + shearY * l * l;
  const k11 = sx * c * c + sy * l * l - (shearX + shearY) * l * c;
  return [k00 * m + k01 * v, k10 * m + k11 * v, k00 * y + k01 * b, k10 * y + k11 * b];
}

function everyNumberFinite(value: unknown, depth = 0): boolean {
  if (typeof value === 'number') return Number.isFinite(value);
  if (typeof value !== 'object' || value === null || depth > 256) return true;
  return Object.values(value).every((entry) => everyNumberFinite(entry, depth + 1));
}

/** The pivot about which one artwork item turns and scales, in its local coordinates. */
export function resolveArtworkPivot(shape: Shape, useDefaults: unknown = false): PathPoint {
  if (typeof useDefaults !== 'boolean') throw new Error('Choose an explicit default pivot policy.');
  if (useDefaults && !everyNumberFinite(shape)) throw new Error('Default pivot contains nonfinite original values.');
  const saved = shape.pivot as unknown;
  if (saved !== undefined || !useDefaults) {
    const pivot = saved as { x?: unknown; y?: unknown } | null | undefined;
    if (
      typeof pivot !== 'object' ||
      pivot === null ||
      typeof pivot.x !== 'number' ||
      typeof pivot.y !== 'number' ||
      !Number.isFinite(pivot.x) ||
      !Number.isFinite(pivot.y)
    ) {
      throw new Error('Saved artwork pivots must have finite coordinates.');
    }
    return { x: pivot.x, y: pivot.y };
  }
  const m = shapeMatrix(shape);
  const det = m[0] * m[3] - m[1] * m[2];
  if (![shape.width, shape.height, ...m, det].every(Number.isFinite) || det === 0) {
    throw new Error('Default pivot requires a finite invertible authoring box.');
  }
  const box = authoringBox(shape);
  const corners = [
    { x: box.left, y: box.top },
    { x: box.right, y: box.top },
    { x: box.right, y: box.bottom },
    { x: box.left, y: box.bottom },
  ].map((p) => applyMatrix(m, p));
  const xs = corners.map((p) => p.x);
  const ys = corners.map((p) => p.y);
  const centre = { x: (Math.min(...xs) + Math.max(...xs)) / 2, y: (Math.min(...ys) + Math.max(...ys)) / 2 };
  const local = applyInverseMatrix(m, centre);
  if (![...xs, ...ys, centre.x, centre.y, local.x, local.y].every(Number.isFinite)) {
    throw new Error('Default pivot exceeds finite coordinates.');
  }
  return local;
}

/** Whether the blend from the identity to [[a, c], [d, b]] keeps a positive determinant throughout. */
export function blendKeepsOrientation(a: number, b: number, c: number, d: number): boolean {
  if (![a, b, c, d].every(Number.isFinite)) return false;
  const o = Math.max(1, Math.abs(a), Math.abs(b), Math.abs(c), Math.abs(d));
  const o2 = o * o;
  const P = 1 / o2;
  const H = (a + b) / (2 * o2);
  const M = (a * b - c * d) / o2;
  const v = 128 * EPSILON * (P + Math.abs(H) + Math.abs((a * b) / o2) + Math.abs((c * d) / o2));
  if (Math.min(P, M) <= v) return false;
  const denominator = P - 2 * H + M;
  if (denominator > 0) {
    const s = (P - H) / denominator;
    if (s > 0 && s < 1 && (1 - s) * (1 - s) * P + 2 * (1 - s) * s * H + s * s * M <= v) return false;
  }
  return true;
}

function linear(shape: Shape): Matrix2 {
  const m = shapeMatrix(shape);
  return [m[0], m[1], m[2], m[3]];
}

function largestIndex(values: readonly number[], indices: readonly number[]): number {
  let best = indices[0];
  for (const index of indices) if (Math.abs(values[index]) > Math.abs(values[best])) best = index;
  return best;
}

function transformsMatch(a: Matrix2, b: Matrix2): boolean {
  const largest = Math.max(...a.map(Math.abs), ...b.map(Math.abs));
  return a.every((value, index) => Math.abs(value - b[index]) <= 64 * EPSILON * largest);
}

type AxisSolution = { scaleX: number; scaleY: number; shear: number; shearY: number };

function solveAxisScale(leaderStart: Shape, leaderEnd: Shape, withShear: boolean): AxisSolution {
  const L = linear(leaderStart);
  const Z = linear({ ...leaderStart, transform: transformOf(leaderEnd) });
  const endTransform = transformOf(leaderEnd);
  const positive = (s: AxisSolution) => {
    if (!(Number.isFinite(s.scaleX) && Number.isFinite(s.scaleY) && s.scaleX > 0 && s.scaleY > 0)) {
      throw new Error('Group axis scales must be finite and positive.');
    }
    return s;
  };
  if (!withShear) {
    const qx = largestIndex(L, [0, 2]);
    const qy = largestIndex(L, [1, 3]);
    return positive({ scaleX: Z[qx] / L[qx], scaleY: Z[qy] / L[qy], shear: 0, shearY: 0 });
  }
  const det = L[0] * L[3] - L[1] * L[2];
  const scaleX = (Z[0] * L[3] - Z[2] * L[1]) / det;
  const scaleY = (Z[3] * L[0] - Z[1] * L[2]) / det;
  const shear = (Z[2] * L[0] - Z[0] * L[2]) / det;
  if (![scaleX, scaleY, shear].every(Number.isFinite)) throw new Error('Group shear exceeds numeric limits.');
  if (transformsMatch(groupAxisTransform(leaderStart, scaleX, scaleY, shear), endTransform)) {
    return positive({ scaleX, scaleY, shear, shearY: 0 });
  }
  const shearY = (Z[1] * L[3] - Z[3] * L[1]) / det;
  if (!Number.isFinite(shearY)) throw new Error('Group shear exceeds numeric limits.');
  if (transformsMatch(groupAxisTransform(leaderStart, scaleX, scaleY, 0, shearY), endTransform)) {
    return positive({ scaleX, scaleY, shear: 0, shearY });
  }
  const keeps =
    scaleX > 0 && scaleY > 0
      ? scaleX * scaleY - shear * shearY > 64 * EPSILON * (Math.abs(scaleX * scaleY) + Math.abs(shear * shearY))
      : blendKeepsOrientation(scaleX, scaleY, shear, shearY);
  if (!keeps) throw new Error('Two-axis group shear must preserve orientation without collapse throughout the span.');
  return { scaleX, scaleY, shear, shearY };
}

function uniformScale(leaderStart: Shape, leaderEnd: Shape): number {
  const a = transformOf(leaderStart);
  const q = largestIndex(a, [0, 1, 2, 3]);
  const scale = transformOf(leaderEnd)[q] / a[q];
  if (!(Number.isFinite(scale) && scale > 0)) throw new Error('Group scale must be finite and positive.');
  return scale;
}

/** Indices of the groups at nesting level d, keyed by their ancestry, with two or more members. */
function groupsAtDepth(shapes: readonly Shape[], depth: number): number[][] {
  const groups = new Map<string, number[]>();
  shapes.forEach((shape, index) => {
    const ancestry = shape.groups ?? [];
    if (ancestry.length <= depth) return;
    const key = JSON.stringify(ancestry.slice(0, depth + 1));
    const members = groups.get(key) ?? [];
    members.push(index);
    groups.set(key, members);
  });
  const complete = [...groups.values()].filter((members) => members.length >= 2);
  if (complete.length === 0) {
    throw new Error('Rigid group motion requires a group with at least two members at the chosen nesting level.');
  }
  return complete;
}

/** One member record per grouped shape index; ungrouped indices stay empty. */
export function solveRigidGroups(
  start: readonly Shape[],
  end: readonly Shape[],
  rotation: MotionRotation,
): (RigidGroupMember | undefined)[] {
  const records: (RigidGroupMember | undefined)[] = new Array(start.length).fill(undefined);
  for (const members of groupsAtDepth(start, rotation.groupDepth ?? 0)) {
    if (members.some((index) => end[index] === undefined)) {
      throw new Error('Rigid group endpoints must preserve member offsets under one shared rotation.');
    }
    const leader = members[0];
    const a = start[leader];
    const b = end[leader];
    const delta = rotationDelta(a.rotation, b.rotation, rotation);
    const theta = radians(delta % 360);
    const c = cos(theta);
    const s = sin(theta);
    let pivot: PathPoint = rotation.rigidPivot ? { x: rotation.rigidPivot.x, y: rotation.rigidPivot.y } : { x: 0, y: 0 };
    if (rotation.savedGroupPivots === true) {
      const saved = a.pivot;
      if (!saved || !Number.isFinite(saved.x) || !Number.isFinite(saved.y)) {
        throw new Error('Each group leader requires a finite saved artwork pivot.');
      }
      const l = linear(a);
      pivot = { x: l[0] * saved.x + l[2] * saved.y, y: l[1] * saved.x + l[3] * saved.y };
      if (!Number.isFinite(pivot.x) || !Number.isFinite(pivot.y)) throw new Error('Saved group pivot exceeds numeric limits.');
    }
    const axis = rotation.axisGroupScale === true ? solveAxisScale(a, b, rotation.axisGroupShear === true) : undefined;
    const scale = rotation.uniformGroupScale === true ? uniformScale(a, b) : 1;
    const sx = axis?.scaleX ?? 1;
    const sy = axis?.scaleY ?? 1;
    const shear = axis?.shear ?? 0;
    const shearY = axis?.shearY ?? 0;
    // C·R(θ)·[[sx, shear], [shearY, sy]]
    const map = (p: PathPoint): PathPoint => {
      const qx = sx * p.x + shear * p.y;
      const qy = shearY * p.x + sy * p.y;
      return { x: scale * (c * qx - s * qy), y: scale * (s * qx + c * qy) };
    };
    const pivotEnd = map(pivot);
    if (![b.x + pivotEnd.x, b.y + pivotEnd.y, a.x + pivot.x, a.y + pivot.y].every(Number.isFinite)) {
      throw new Error('Rigid pivot positions exceed numeric limits.');
    }
    for (const index of members) {
      const startShape = start[index];
      const endShape = end[index];
      const startTransform = transformOf(startShape);
      const endTransform = transformOf(endShape);
      if (rotation.uniformGroupScale === true) {
        const ok = startTransform.every((value, q) => {
          const expected = value * scale;
          return Math.abs(endTransform[q] - expected) <= 64 * EPSILON * Math.max(Math.abs(endTransform[q]), Math.abs(expected));
        });
        if (!ok) throw new Error('Group endpoints must share one uniform positive scale without changing their local bases.');
      } else if (axis) {
        if (!transformsMatch(endTransform, groupAxisTransform(startShape, sx, sy, shear, shearY))) {
          throw new Error('Group endpoints must share the same document-axis transform for every member basis.');
        }
      }
      const offset = { x: startShape.x - a.x, y: startShape.y - a.y };
      const moved = map(offset);
      const endOffset = { x: endShape.x - b.x, y: endShape.y - b.y };
      const tolerance = 1e-7 + 64 * EPSILON * Math.max(Math.abs(offset.x), Math.abs(offset.y), Math.abs(endOffset.x), Math.abs(endOffset.y));
      const memberDelta = rotationDelta(startShape.rotation, endShape.rotation, rotation);
      if (
        !(Math.abs(moved.x - endOffset.x) <= tolerance && Math.abs(moved.y - endOffset.y) <= tolerance) ||
        !(Math.abs(memberDelta - delta) <= 1e-7)
      ) {
        throw new Error('Rigid group endpoints must preserve member offsets under one shared rotation.');
      }
      if (!Number.isFinite(offset.x - pivot.x) || !Number.isFinite(offset.y - pivot.y)) {
        throw new Error('Rigid pivot offsets exceed numeric limits.');
      }
      const half = sin(theta / 2);
      records[index] = {
        leader,
        x: offset.x,
        y: offset.y,
        delta,
        pivotX: pivot.x,
        pivotY: pivot.y,
        endScale: scale,
        endScaleX: sx,
        endScaleY: sy,
        endShear: shear,
        endShearY: shearY,
        endOneMinusCos: 2 * half * half,
        endSin: scale * s,
      };
    }
  }
  return records;
}

/** Position of a group member at progress t, optionally on the leader's route sample. */
export function rigidGroupPose(
  leaderStart: PathPoint,
  leaderEnd: PathPoint,
  n: RigidGroupMember,
  t: number,
  route?: PathSample,
): PathPoint {
  const heading = route?.tangentAngle ?? 0;
  const phi = radians((n.delta * t + heading) % 360);
  const k = 1 - t + t * n.endScale;
  const c = k * cos(phi);
  const s = k * sin(phi);
  const fx = 1 - t + t * n.endScaleX;
  const fy = 1 - t + t * n.endScaleY;
  const halfPhi = sin(phi / 2);
  const versine = 2 * halfPhi * halfPhi;
  const q = radians(n.delta);
  const q2 = q * q;
  const t2 = t * t;
  const series = Math.abs(q) < 0.001 && heading === 0;
  const axis = (e: number, f: number): [number, number] => {
    const L = n.endScale * e;
    const Y = k * f * versine - t * L * n.endOneMinusCos;
    const X = series
      ? t * q * q * q * (t - 1) * (t + 1) * (1 / 6 - (q2 * (1 + t2)) / 120 + (q2 * q2 * (1 + t2 + t2 * t2)) / 5040) +
        t * (L - 1) * 2 * cos(((1 + t) * q) / 2) * sin(((1 - t) * q) / 2)
      : t * n.endSin * e - s * f;
    return [Y, X];
  };
  const [m, v] = axis(n.endScaleX, fx);
  const [y, b] = axis(n.endScaleY, fy);
  const w = radians(n.delta % 360);
  const kappa = (w - phi) / 2;
  const chi = (w + phi) / 2;
  const C = 2 * t * n.endShear * sin(kappa);
  const P = 2 * t * n.endShearY * sin(kappa);
  const ex = (m - P * cos(chi)) * n.pivotX + (-b - C * sin(chi)) * n.pivotY;
  const ey = (v - P * sin(chi)) * n.pivotX + (y + C * cos(chi)) * n.pivotY;
  const base = route ? { x: route.x, y: route.y } : { x: leaderStart.x * (1 - t) + leaderEnd.x * t, y: leaderStart.y * (1 - t) + leaderEnd.y * t };
  const px = n.x * fx + n.y * t * n.endShear;
  const py = n.y * fy + n.x * t * n.endShearY;
  return { x: base.x + ex + c * px - s * py, y: base.y + ey + s * px + c * py };
}

/** The group solution of each rigid group leader between two keys: [start item, end item, solution]. */
export function rigidLeaders(rotation: MotionRotation | undefined, start: readonly Shape[], end: readonly Shape[]): [Shape, Shape, RigidGroupMember][] {
  if (rotation?.rigidGroups !== true) return [];
  const ends = start.map((shape) => end.find((candidate) => candidate.id === shape.id)!);
  return solveRigidGroups(start, ends, rotation).flatMap((record, index) =>
    record !== undefined && record.leader === index ? [[start[index], ends[index], record] as [Shape, Shape, RigidGroupMember]] : [],
  );
}

/**
 * A custom rigid pivot carried to eased progress e: each leader's pivot offset sheared, scaled and turned as the
 * group is there (at e = 1, the pivot of a span run backwards from its end). Every group must carry it to the same
 * offset; the two sentences name a non-finite offset and offsets that differ.
 */
export function carriedRigidPivot(leaders: readonly [Shape, Shape, RigidGroupMember][], e: number, messages: { limits: string; shared: string }): PathPoint | undefined {
  let shared: PathPoint | undefined;
  for (const [, , n] of leaders) {
    const qx = (1 - e + e * n.endScaleX) * n.pivotX + e * n.endShear * n.pivotY;
    const qy = (1 - e + e * n.endScaleY) * n.pivotY + e * n.endShearY * n.pivotX;
    const k = 1 - e + e * n.endScale;
    const angle = radians((n.delta * e) % 360);
    const c = cos(angle);
    const s = sin(angle);
    const pivot = { x: k * (c * qx - s * qy), y: k * (s * qx + c * qy) };
    if (!Number.isFinite(pivot.x) || !Number.isFinite(pivot.y)) throw new Error(messages.limits);
    if (shared !== undefined && !nearlyEqual(shared, pivot)) throw new Error(messages.shared);
    shared = pivot;
  }
  return shared;
}

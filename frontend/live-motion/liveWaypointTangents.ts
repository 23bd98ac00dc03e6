// The waypoint handle families: one explicit control of an existing waypoint
// of a curved live route moved to a new document point. A control is an
// offset from its waypoint (the anchor); the route keeps one outgoing control
// per vertex (`waypointTangents`, entry i + 1 for waypoint i) and one incoming
// control per waypoint (`waypointIncoming`). Independent coupling moves only
// the picked control; aligned coupling also turns the opposite control of the
// same waypoint to point exactly the other way, keeping its length.
import { hypot } from '../base/deterministicMath';
import type { MotionPath, PathOffset } from '../document/motionPath';
import type { Project } from '../document/records';
import { capitalised, HANDLE_FAMILIES } from './handleFamily';
import { createHandleController, type ControllerMember, type HandleController, type HandleControllerOptions } from './handleController';
import { prepareHandleControls, type PreparationMember, type PreparedRequest } from './handlePreparation';
import type { DocumentPoint, LiveHandle, LiveHandleCapture } from './liveHandleTypes';
import { captureGroupWaypointTangents, captureWaypointTangents, storedControl, type LiveWaypointEntry, type LiveWaypointHandle, type TangentMode, type TangentRole } from './liveWaypoints';

const EPSILON = 2 ** -52;

interface TangentKind {
  slotOnce: string;
  extraKeys: string;
  oneScope?: string;
  couplingRefusal: string;
}

const KINDS: Record<TangentMode, TangentKind> = {
  waypointTangent: {
    slotOnce: 'Choose each original shared waypoint slot once.',
    extraKeys: 'Choose finite original trajectory point data.',
    couplingRefusal: 'Choose explicit aligned waypoint control coupling data.',
  },
  groupWaypointTangent: {
    slotOnce: 'Choose each original shared waypoint role slot once.',
    extraKeys: 'Editing trajectory controls requires original X/Y data without extra metadata.',
    oneScope: 'Group waypoint controls require one original capture scope.',
    couplingRefusal: 'Choose explicit aligned group waypoint coupling data.',
  },
};

export const oppositeRole = (role: string): TangentRole => (role === 'incoming' ? 'outgoing' : 'incoming');

/** The list and index that hold a waypoint's control of one role. */
function slotOf(path: MotionPath, index: number, role: TangentRole): { list: PathOffset[] | undefined; at: number } {
  return role === 'incoming' ? { list: path.waypointIncoming, at: index } : { list: path.waypointTangents, at: index + 1 };
}

const plainOffset = (value: unknown): value is PathOffset => {
  if (typeof value !== 'object' || value === null) return false;
  const keys = Object.keys(value);
  return keys.length === 2 && keys.includes('x') && keys.includes('y');
};

/**
 * The new opposite control of aligned coupling: it points exactly away from
 * the picked control's new offset `d` and keeps the stored opposite `b`'s
 * length; a zero-length opposite stays as it was.
 */
export function alignedOpposite(d: DocumentPoint, b: DocumentPoint | undefined, anchor: DocumentPoint): DocumentPoint {
  if (!b || !Number.isFinite(b.x) || !Number.isFinite(b.y)) throw new Error('Aligned editing requires both original waypoint controls.');
  const m = Math.max(Math.abs(d.x), Math.abs(d.y));
  const W = hypot(b.x, b.y);
  if (!(m > 0) || !Number.isFinite(W)) throw new Error('Aligned waypoint direction is zero or the original radius overflows.');
  const e = { x: d.x / m, y: d.y / m };
  const length = hypot(e.x, e.y);
  const u = { x: e.x / length, y: e.y / length };
  // Adding 0 stores 0 rather than −0 for an axis the direction does not use.
  const o = W === 0 ? { x: b.x, y: b.y } : { x: -u.x * W + 0, y: -u.y * W + 0 };
  const radius = hypot(o.x, o.y);
  const unresolved =
    ![u.x, u.y, o.x, o.y, anchor.x + o.x, anchor.y + o.y, radius].every(Number.isFinite) ||
    (d.x !== 0 && u.x === 0) ||
    (d.y !== 0 && u.y === 0) ||
    (W > 0 && ((u.x !== 0 && o.x === 0) || (u.y !== 0 && o.y === 0))) ||
    Math.abs(radius - W) > 8 * EPSILON * W;
  if (unresolved) throw new Error('Aligned waypoint control radius or direction is numerically unresolved.');
  if (W > 0) {
    const scale = Math.max(Math.abs(o.x), Math.abs(o.y));
    const ô = { x: o.x / scale, y: o.y / scale };
    const dot = e.x * ô.x + e.y * ô.y;
    const cross = Math.abs(e.x * ô.y - e.y * ô.x);
    if (!(dot < 0) || !(cross <= 8 * EPSILON * length * hypot(ô.x, ô.y))) throw new Error('Aligned waypoint control direction is numerically unresolved.');
  }
  return o;
}

function preparationMember(mode: TangentMode): PreparationMember<LiveWaypointEntry> {
  const family = HANDLE_FAMILIES[mode];
  const kind = KINDS[mode];
  const Subject = capitalised(family.capturePhrase);
  return {
    family,
    ownerNoun: 'waypoint',
    ...(kind.oneScope ? { oneScope: kind.oneScope } : {}),
    couplingRefusal: kind.couplingRefusal,
    change({ owner, record, target }: PreparedRequest<LiveWaypointEntry>, path, _snapshot, aligned, slots) {
      const handle = owner as LiveWaypointHandle;
      const index = handle.waypointIndex;
      const role = handle.role as TangentRole;
      const slot = (which: TangentRole) => JSON.stringify([record.layerId, record.spanId, index, which]);
      if (slots.has(slot(role)) || (aligned && slots.has(slot(oppositeRole(role))))) throw new Error(kind.slotOnce);
      const waypoint = path.waypoints?.[index];
      const picked = slotOf(path, index, role);
      const stored = picked.list?.[picked.at];
      if (!waypoint || !stored) throw new Error(`${Subject} capture is stale or disposed.`);
      if (!plainOffset(stored)) throw new Error(kind.extraKeys);
      const anchor = { x: record.origin.x + waypoint.x, y: record.origin.y + waypoint.y };
      const d = { x: target.x - anchor.x, y: target.y - anchor.y };
      if (!Number.isFinite(d.x) || !Number.isFinite(d.y)) throw new Error(`${Subject} target offset overflows.`);
      if (target.x === owner.point.x && target.y === owner.point.y) throw new Error(`${Subject} target is unchanged.`);
      if (aligned) {
        const other = slotOf(path, index, oppositeRole(role));
        const b = other.list?.[other.at];
        if (b !== undefined && !plainOffset(b)) throw new Error(kind.extraKeys);
        const o = alignedOpposite(d, b, anchor);
        other.list![other.at] = { x: o.x, y: o.y };
        slots.add(slot(oppositeRole(role)));
      }
      picked.list![picked.at] = { x: d.x, y: d.y };
      slots.add(slot(role));
    },
  };
}

const preparing = {
  waypointTangent: preparationMember('waypointTangent'),
  groupWaypointTangent: preparationMember('groupWaypointTangent'),
};

/** The candidate with the requested explicit waypoint controls moved; `{validate, coupling: "aligned"}` also turns each opposite control. */
export function prepareWaypointTangentControls(requests: unknown, options: unknown = {}): Project {
  const aligned = typeof options === 'object' && options !== null && 'coupling' in options;
  return prepareHandleControls(preparing.waypointTangent, requests, options, aligned);
}

export function prepareGroupWaypointTangentControls(requests: unknown, options: unknown = {}): Project {
  const aligned = typeof options === 'object' && options !== null && 'coupling' in options;
  return prepareHandleControls(preparing.groupWaypointTangent, requests, options, aligned);
}

/** The point of the handle `opposite` in a candidate's route: its waypoint's anchor plus the candidate's control (aligned drafts). */
export function oppositePoint(candidate: Project, opposite: LiveHandle): DocumentPoint {
  const handle = opposite as LiveWaypointHandle;
  const layer = candidate.layers.find((entry) => entry.id === handle.layerId);
  const span = layer?.liveMotionSpans?.find((entry) => entry.id === handle.spanId);
  const item = layer?.keys.find((key) => key.frame === span?.start)?.shapes.find((shape) => shape.id === handle.shapeId);
  const waypoint = span?.path?.waypoints?.[handle.waypointIndex];
  const control = span?.path && storedControl(span.path, handle.waypointIndex, handle.role as TangentRole);
  if (!item || !waypoint || !control) return handle.point;
  return { x: item.x + waypoint.x + control.x, y: item.y + waypoint.y + control.y };
}

const controllerMember = (mode: TangentMode, capture: (reader: unknown) => LiveHandleCapture, prepare: (requests: unknown, options: unknown) => Project): ControllerMember => ({
  family: HANDLE_FAMILIES[mode],
  capture: (reader) => capture(reader),
  prepare: (requests, options) => prepare(requests, options),
  opposite: oppositePoint,
  oppositeRole,
});

export const TANGENT_CONTROLLERS: Readonly<Record<TangentMode, ControllerMember>> = {
  waypointTangent: controllerMember('waypointTangent', captureWaypointTangents, prepareWaypointTangentControls),
  groupWaypointTangent: controllerMember('groupWaypointTangent', captureGroupWaypointTangents, prepareGroupWaypointTangentControls),
};

/** The pointer controller of the root waypoint handles; `publishAligned` authors aligned drags on release. */
export const createWaypointHandleController = (options: HandleControllerOptions): HandleController => createHandleController(TANGENT_CONTROLLERS.waypointTangent, options);
export const createGroupWaypointHandleController = (options: HandleControllerOptions): HandleController => createHandleController(TANGENT_CONTROLLERS.groupWaypointTangent, options);

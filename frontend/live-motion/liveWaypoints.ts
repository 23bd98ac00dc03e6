// The waypoint position families: one stored waypoint of a live route moved
// to a new document point. A route's `path.waypoints` are offsets from an
// artwork item's position in the span's start key, shared by every item of
// the span; an edit stores target − origin in one entry and keeps everything
// else. Three kinds of span have these controls, told apart by the table
// below: plain roots, rigid groups (one choice per outer group, measured
// from its first member) and nested movie clips (symbol instances only).
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project, Shape } from '../document/records';
import { capitalised, HANDLE_FAMILIES, type HandleFamily } from './handleFamily';
import { prepareHandleControls, type PreparationMember } from './handlePreparation';
import { captureHandles, type CaptureMember, type HandleRecord } from './liveHandleCapture';
import { outerGroups } from './liveGroupCubic';
import type { DocumentPoint, LiveHandle, LiveHandleCapture } from './liveHandleTypes';
import { travelsRootRoute } from '../document/motionRecords';

export type WaypointMode = 'waypoint' | 'groupWaypoint' | 'treeWaypoint';
/** The waypoint handle families: one explicit control of an existing waypoint of a curved route. */
export type TangentMode = 'waypointTangent' | 'groupWaypointTangent';
export type TangentRole = 'incoming' | 'outgoing';

/** A captured waypoint owner (private to its capture): one artwork item, or one outer group. */
export interface LiveWaypointEntry extends HandleRecord {
  readonly shapeId: string;
  readonly groupId?: string;
  /** The group's members in key order (group family). */
  readonly groupShapeIds?: readonly string[];
  /** The reference item's position in the start key. */
  readonly origin: DocumentPoint;
  readonly waypoints: readonly DocumentPoint[];
  /** The route's outgoing controls, one per vertex (tangent families). */
  readonly waypointTangents?: readonly DocumentPoint[];
  /** The route's incoming controls, one per waypoint (tangent families). */
  readonly waypointIncoming?: readonly DocumentPoint[];
}

/** A resolved waypoint handle. */
export interface LiveWaypointHandle extends LiveHandle {
  readonly shapeId: string;
  readonly groupId?: string;
  readonly groupShapeIds?: readonly string[];
  readonly waypointIndex: number;
  /** The control's role (tangent families). */
  readonly role?: TangentRole;
  /** The waypoint's document point, from which the control is measured (tangent families). */
  readonly anchor?: DocumentPoint;
}

/** One entry of a panel's list: the owner and how many waypoints its route has. */
export interface LiveWaypointChoice {
  layerId: string;
  spanId: string;
  shapeId: string;
  groupId?: string;
  waypointCount: number;
}

interface WaypointKind {
  family: HandleFamily;
  eligible(span: LiveMotionSpan): boolean;
  /** The owners of one span's start key: reference item, and group id and members for groups. */
  owners(shapes: readonly Shape[]): { item: Shape; groupId?: string; members?: readonly string[] }[];
  /** The refusal of an unknown owner or waypoint index. */
  missing: string;
  /** The kind edits the explicit controls of curved waypoint routes rather than the waypoints. */
  explicit?: boolean;
}

const rootOwners = (shapes: readonly Shape[]) => shapes.map((item) => ({ item }));
const groupOwners = (shapes: readonly Shape[]) =>
  [...outerGroups(shapes)].map(([groupId, members]) => ({ item: members[0], groupId, members: Object.freeze(members.map((shape) => shape.id)) }));

const KINDS: Record<WaypointMode | TangentMode, WaypointKind> = {
  waypoint: {
    family: HANDLE_FAMILIES.waypoint,
    eligible: travelsRootRoute,
    owners: rootOwners,
    missing: 'Choose an existing original waypoint on a visible unlocked root track.',
  },
  groupWaypoint: {
    family: HANDLE_FAMILIES.groupWaypoint,
    eligible: (span) => span.rotation?.rigidGroups === true,
    owners: groupOwners,
    missing: 'Choose an existing original waypoint on a visible unlocked outer group.',
  },
  waypointTangent: {
    family: HANDLE_FAMILIES.waypointTangent,
    eligible: travelsRootRoute,
    owners: rootOwners,
    missing: 'Choose an existing original waypoint on a visible unlocked plain live root with explicit controls.',
    explicit: true,
  },
  groupWaypointTangent: {
    family: HANDLE_FAMILIES.groupWaypointTangent,
    eligible: (span) => span.rotation?.rigidGroups === true,
    owners: groupOwners,
    missing: 'Choose an existing original waypoint on a visible unlocked rigid outer group with explicit controls.',
    explicit: true,
  },
  treeWaypoint: {
    family: HANDLE_FAMILIES.treeWaypoint,
    eligible: (span) => span.symbolContinuity === 'movie-trees' && !span.rotation?.rigidGroups,
    owners: (shapes) => shapes.filter((item) => item.kind === 'symbol').map((item) => ({ item })),
    missing: 'Choose an existing original waypoint on a visible unlocked nested movie root.',
  },
};

function scanWaypoints(kind: WaypointKind, snapshot: Project, frame: number): Map<string, LiveWaypointEntry> {
  const entries = new Map<string, LiveWaypointEntry>();
  const open = (layer: Layer) => layer.visible && !layer.locked;
  for (const layer of snapshot.layers) {
    if (!open(layer)) continue;
    for (const span of layer.liveMotionSpans ?? []) {
      const path = span.path;
      const waypoints = path?.waypoints;
      if (span.start > frame || frame > span.end || !waypoints || !kind.eligible(span)) continue;
      if (kind.explicit && (path.curvedWaypoints !== true || !path.waypointTangents || !path.waypointIncoming)) continue;
      const startKey = layer.keys.find((key) => key.frame === span.start);
      if (!startKey) continue;
      const shapeIds = Object.freeze(startKey.shapes.map((shape) => shape.id));
      for (const { item, groupId, members } of kind.owners(startKey.shapes)) {
        const identity = JSON.stringify([layer.id, span.id, groupId ?? item.id]);
        entries.set(identity, {
          layerId: layer.id,
          spanId: span.id,
          shapeId: item.id,
          ...(groupId === undefined ? {} : { groupId, groupShapeIds: members }),
          origin: Object.freeze({ x: item.x, y: item.y }),
          shapeIds,
          waypoints,
          ...(kind.explicit ? { waypointTangents: path.waypointTangents, waypointIncoming: path.waypointIncoming } : {}),
        });
      }
    }
  }
  return entries;
}

/** The stored control of a waypoint: its incoming control, or the outgoing control of its vertex (entry i + 1). */
export function storedControl(route: { waypointTangents?: readonly DocumentPoint[]; waypointIncoming?: readonly DocumentPoint[] }, index: number, role: TangentRole): DocumentPoint | undefined {
  return role === 'incoming' ? route.waypointIncoming?.[index] : route.waypointTangents?.[index + 1];
}

function captureMember(kind: WaypointKind): CaptureMember<LiveWaypointEntry, LiveWaypointChoice> {
  const grouped = kind.family.pickKeys.includes('groupId');
  return {
    family: kind.family,
    scan: (snapshot, frame) => scanWaypoints(kind, snapshot, frame),
    hint: (entry) => ({
      layerId: entry.layerId,
      spanId: entry.spanId,
      shapeId: entry.shapeId,
      ...(entry.groupId === undefined ? {} : { groupId: entry.groupId }),
      waypointCount: entry.waypoints.length,
    }),
    resolve(pick, entries) {
      const [layerId, spanId, owner, index, role] = pick;
      const named = [layerId, spanId, owner].every((value) => typeof value === 'string' && value.length > 0);
      const roleOk = kind.explicit ? role === 'incoming' || role === 'outgoing' : true;
      if (pick.length !== (kind.explicit ? 5 : 4) || !named || !roleOk || typeof index !== 'number' || !Number.isSafeInteger(index) || index < 0) {
        throw new Error('Choose original string identities and an existing stored waypoint index.');
      }
      const entry = entries.get(JSON.stringify([layerId, spanId, owner]));
      if (!entry || index >= entry.waypoints.length) throw new Error(kind.missing);
      const waypoint = entry.waypoints[index];
      const anchor = { x: entry.origin.x + waypoint.x, y: entry.origin.y + waypoint.y };
      const control = kind.explicit ? storedControl(entry, index, role as TangentRole) : { x: 0, y: 0 };
      if (!control) throw new Error(kind.missing);
      const point = { x: anchor.x + control.x, y: anchor.y + control.y };
      if (![anchor.x, anchor.y, point.x, point.y].every(Number.isFinite)) throw new Error('Original waypoint overflows document coordinates.');
      const fields: Record<string, unknown> & { point: DocumentPoint } = { layerId: entry.layerId, spanId: entry.spanId, shapeId: entry.shapeId, waypointIndex: index, point };
      if (grouped) Object.assign(fields, { groupId: entry.groupId, groupShapeIds: entry.groupShapeIds });
      if (kind.explicit) Object.assign(fields, { role, anchor: Object.freeze(anchor) });
      return { record: entry, fields };
    },
  };
}

function preparationMember(kind: WaypointKind): PreparationMember<LiveWaypointEntry> {
  const Subject = capitalised(kind.family.capturePhrase);
  return {
    family: kind.family,
    ownerNoun: 'waypoint',
    change({ owner, record, target }, path, _snapshot, _aligned, slots) {
      const index = (owner as LiveWaypointHandle).waypointIndex;
      const slot = JSON.stringify([record.layerId, record.spanId, index]);
      if (slots.has(slot)) throw new Error('Choose each original shared waypoint slot once.');
      slots.add(slot);
      const offset = { x: target.x - record.origin.x, y: target.y - record.origin.y };
      if (!Number.isFinite(offset.x) || !Number.isFinite(offset.y)) throw new Error(`${Subject} target offset overflows.`);
      if (target.x === owner.point.x && target.y === owner.point.y) throw new Error(`${Subject} target is unchanged.`);
      // The first request of a span copied its path; each entry is copied so that no list is shared with the snapshot.
      path.waypoints = (path.waypoints ?? []).map((entry, at) => (at === index ? { x: offset.x, y: offset.y } : { x: entry.x, y: entry.y }));
    },
  };
}

const capturing = {
  waypoint: captureMember(KINDS.waypoint),
  groupWaypoint: captureMember(KINDS.groupWaypoint),
  treeWaypoint: captureMember(KINDS.treeWaypoint),
  waypointTangent: captureMember(KINDS.waypointTangent),
  groupWaypointTangent: captureMember(KINDS.groupWaypointTangent),
};
const preparing = {
  waypoint: preparationMember(KINDS.waypoint),
  groupWaypoint: preparationMember(KINDS.groupWaypoint),
  treeWaypoint: preparationMember(KINDS.treeWaypoint),
};

type WaypointCapture = LiveHandleCapture<LiveWaypointHandle, LiveWaypointChoice>;

/** The stored waypoints of the eligible plain live root spans at the source's frame, one owner per start-key item. */
export function captureLiveWaypoints(reader: unknown): WaypointCapture {
  return captureHandles(capturing.waypoint, reader);
}

/** The stored waypoints of the eligible rigid-group spans, one owner per outer group. */
export function captureLiveGroupWaypoints(reader: unknown): WaypointCapture {
  return captureHandles(capturing.groupWaypoint, reader);
}

/** The stored waypoints of the eligible nested movie spans, one owner per symbol instance of the start key. */
export function captureNestedMovieWaypoints(reader: unknown): WaypointCapture {
  return captureHandles(capturing.treeWaypoint, reader);
}

/** The candidate document with the requested root waypoints moved; the capture's snapshot stays as it was. */
export function prepareLiveWaypointControls(requests: unknown, options: unknown = {}): Project {
  return prepareHandleControls(preparing.waypoint, requests, options);
}

export function prepareLiveGroupWaypointControls(requests: unknown, options: unknown = {}): Project {
  return prepareHandleControls(preparing.groupWaypoint, requests, options);
}

export function prepareNestedMovieWaypointControls(requests: unknown, options: unknown = {}): Project {
  return prepareHandleControls(preparing.treeWaypoint, requests, options);
}

/** The explicit waypoint controls of the eligible plain live root spans with curved waypoint routes, one owner per start-key item. */
export function captureWaypointTangents(reader: unknown): WaypointCapture {
  return captureHandles(capturing.waypointTangent, reader);
}

/** The explicit waypoint controls of the eligible rigid-group spans with curved waypoint routes, one owner per outer group. */
export function captureGroupWaypointTangents(reader: unknown): WaypointCapture {
  return captureHandles(capturing.groupWaypointTangent, reader);
}

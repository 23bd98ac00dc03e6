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

export type WaypointMode = 'waypoint' | 'groupWaypoint' | 'treeWaypoint';

/** A captured waypoint owner (private to its capture): one artwork item, or one outer group. */
export interface LiveWaypointEntry extends HandleRecord {
  readonly shapeId: string;
  readonly groupId?: string;
  /** The group's members in key order (group family). */
  readonly groupShapeIds?: readonly string[];
  /** The reference item's position in the start key. */
  readonly origin: DocumentPoint;
  readonly waypoints: readonly DocumentPoint[];
}

/** A resolved waypoint handle. */
export interface LiveWaypointHandle extends LiveHandle {
  readonly shapeId: string;
  readonly groupId?: string;
  readonly groupShapeIds?: readonly string[];
  readonly waypointIndex: number;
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
}

const KINDS: Record<WaypointMode, WaypointKind> = {
  waypoint: {
    family: HANDLE_FAMILIES.waypoint,
    eligible: (span) => span.symbolContinuity === undefined && !span.rotation?.rigidGroups,
    owners: (shapes) => shapes.map((item) => ({ item })),
    missing: 'Choose an existing original waypoint on a visible unlocked root track.',
  },
  groupWaypoint: {
    family: HANDLE_FAMILIES.groupWaypoint,
    eligible: (span) => span.rotation?.rigidGroups === true,
    owners: (shapes) => [...outerGroups(shapes)].map(([groupId, members]) => ({ item: members[0], groupId, members: Object.freeze(members.map((shape) => shape.id)) })),
    missing: 'Choose an existing original waypoint on a visible unlocked outer group.',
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
      const waypoints = span.path?.waypoints;
      if (span.start > frame || frame > span.end || !waypoints || !kind.eligible(span)) continue;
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
        });
      }
    }
  }
  return entries;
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
      const [layerId, spanId, owner, index] = pick;
      const named = [layerId, spanId, owner].every((value) => typeof value === 'string' && value.length > 0);
      if (pick.length !== 4 || !named || typeof index !== 'number' || !Number.isSafeInteger(index) || index < 0) {
        throw new Error('Choose original string identities and an existing stored waypoint index.');
      }
      const entry = entries.get(JSON.stringify([layerId, spanId, owner]));
      if (!entry || index >= entry.waypoints.length) throw new Error(kind.missing);
      const waypoint = entry.waypoints[index];
      const point = { x: entry.origin.x + waypoint.x, y: entry.origin.y + waypoint.y };
      if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) throw new Error('Original waypoint overflows document coordinates.');
      const fields: Record<string, unknown> & { point: DocumentPoint } = { layerId: entry.layerId, spanId: entry.spanId, shapeId: entry.shapeId, waypointIndex: index, point };
      if (grouped) Object.assign(fields, { groupId: entry.groupId, groupShapeIds: entry.groupShapeIds });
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

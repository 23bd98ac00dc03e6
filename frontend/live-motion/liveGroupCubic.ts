// The group curve family: the start and end controls of the shared route of
// a rigid-group span, one pair per outer group of the start key, measured
// from the group's first member (its reference item). An edit replaces the
// role's pair of the span's shared path, so every group and loose item of
// the span follows it from its own position.
import type { Project, Shape } from '../document/records';
import { HANDLE_FAMILIES } from './handleFamily';
import { prepareHandleControls } from './handlePreparation';
import { cubicPreparationMember, type CubicRole, type LiveCubicControl } from './liveCubic';
import { captureHandles, type CaptureMember } from './liveHandleCapture';
import type { LiveHandle, LiveHandleCapture } from './liveHandleTypes';

/** A captured group control: the cubic control of the group's reference item, with the group's members. */
export interface LiveGroupCubicControl extends LiveCubicControl {
  readonly groupId: string;
  readonly groupShapeIds: readonly string[];
}

export interface LiveGroupCubicHandle extends LiveHandle {
  readonly groupId: string;
  readonly shapeId: string;
  readonly groupShapeIds: readonly string[];
  readonly role: CubicRole;
}

export interface LiveGroupCubicChoice {
  layerId: string;
  spanId: string;
  groupId: string;
  shapeId: string;
  role: CubicRole;
  point: { x: number; y: number };
}

const ROLES: readonly CubicRole[] = ['start', 'end'];

/** The outer groups of a key in the order of their first item, each with its members in key order. */
export function outerGroups(shapes: readonly Shape[]): Map<string, Shape[]> {
  const groups = new Map<string, Shape[]>();
  for (const shape of shapes) {
    const outer = shape.groups?.[0];
    if (outer === undefined) continue;
    const members = groups.get(outer) ?? [];
    members.push(shape);
    groups.set(outer, members);
  }
  return groups;
}

function scanGroupControls(snapshot: Project, frame: number): Map<string, LiveGroupCubicControl> {
  const controls = new Map<string, LiveGroupCubicControl>();
  for (const layer of snapshot.layers) {
    if (!layer.visible || layer.locked) continue;
    for (const span of layer.liveMotionSpans ?? []) {
      const path = span.path;
      if (span.start > frame || frame > span.end || span.rotation?.rigidGroups !== true || !path || path.waypoints !== undefined) continue;
      const startKey = layer.keys.find((key) => key.frame === span.start);
      const endKey = layer.keys.find((key) => key.frame === span.end);
      if (!startKey) continue;
      const shapeIds = Object.freeze(startKey.shapes.map((shape) => shape.id));
      for (const [groupId, members] of outerGroups(startKey.shapes)) {
        const reference = members[0];
        const ending = endKey?.shapes.find((candidate) => candidate.id === reference.id);
        if (!ending) throw new Error('Original group cubic membership changed.');
        const groupShapeIds = Object.freeze(members.map((shape) => shape.id));
        for (const role of ROLES) {
          const item = role === 'start' ? reference : ending;
          const origin = Object.freeze({ x: item.x, y: item.y });
          const point = Object.freeze(role === 'start' ? { x: item.x + path.startX, y: item.y + path.startY } : { x: item.x + path.endX, y: item.y + path.endY });
          if (![origin.x, origin.y, point.x, point.y].every(Number.isFinite)) throw new Error('Original group cubic control overflows document coordinates.');
          controls.set(JSON.stringify([layer.id, span.id, groupId, role]), { layerId: layer.id, spanId: span.id, groupId, shapeId: reference.id, groupShapeIds, role, origin, point, shapeIds });
        }
      }
    }
  }
  return controls;
}

const groupCapture: CaptureMember<LiveGroupCubicControl, LiveGroupCubicChoice> = {
  family: HANDLE_FAMILIES.group,
  scan: scanGroupControls,
  hint: (control) => ({ layerId: control.layerId, spanId: control.spanId, groupId: control.groupId, shapeId: control.shapeId, role: control.role, point: { x: control.point.x, y: control.point.y } }),
  resolve(pick, controls) {
    const [layerId, spanId, groupId, role] = pick;
    const named = [layerId, spanId, groupId].every((value) => typeof value === 'string' && value.length > 0);
    if (pick.length !== 4 || !named || (role !== 'start' && role !== 'end')) throw new Error('Choose original string identities and an existing cubic control role.');
    const record = controls.get(JSON.stringify([layerId, spanId, groupId, role]));
    if (!record) throw new Error('Choose an existing original single-cubic control on a visible unlocked complete-group track.');
    return {
      record,
      fields: { layerId: record.layerId, spanId: record.spanId, groupId: record.groupId, shapeId: record.shapeId, groupShapeIds: record.groupShapeIds, role: record.role, point: record.point },
    };
  },
};

const groupPreparation = cubicPreparationMember(HANDLE_FAMILIES.group);

/** Captures the shared-route controls of the eligible rigid-group spans at the source's frame. */
export function captureLiveGroupCubic(reader: unknown): LiveHandleCapture<LiveGroupCubicHandle, LiveGroupCubicChoice> {
  return captureHandles<LiveGroupCubicControl, LiveGroupCubicChoice, LiveGroupCubicHandle>(groupCapture, reader);
}

/** The candidate document with the requested shared-route controls moved. */
export function prepareLiveGroupCubicControls(requests: unknown, options: unknown = {}): Project {
  return prepareHandleControls(groupPreparation, requests, options);
}

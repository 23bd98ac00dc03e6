// The group curve families: the start and end controls of a rigid-group
// span's routes, one pair per outer group of the start key, measured from
// the group's first member (its reference item). The group form edits the
// span's shared path, so every group and loose item of the span follows it
// from its own position; the independent form edits the route of one group's
// own binding in the span's `groupPaths` and leaves the other bindings and
// the shared route as they are.
import { assertPlainData, contentStamp, freezeSnapshot } from '../base/plainData';
import { validateGroupPaths, type GroupPathBinding } from '../document/groupPaths';
import type { MotionPath } from '../document/motionPath';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import { capitalised, HANDLE_FAMILIES, type HandleFamily } from './handleFamily';
import { prepareHandleControls, type PreparationMember } from './handlePreparation';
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

/** What tells the two forms apart in a capture: the eligible spans, the route of each group and the subject of the sentences. */
interface GroupRoutes {
  /** "group cubic" or "independent group cubic". */
  subject: string;
  eligible(span: LiveMotionSpan): boolean;
  /** The single-cubic route of the group, or undefined when the group has no control. */
  route(span: LiveMotionSpan, groupId: string): MotionPath | undefined;
}

const SHARED_ROUTES: GroupRoutes = {
  subject: 'group cubic',
  eligible: (span) => span.path !== undefined && span.path.waypoints === undefined,
  route: (span) => span.path,
};

const OWN_ROUTES: GroupRoutes = {
  subject: 'independent group cubic',
  eligible: (span) => (span.groupPaths?.length ?? 0) > 0,
  route(span, groupId) {
    const path = span.groupPaths?.find((binding) => binding.groupId === groupId)?.path;
    return path && path.waypoints === undefined ? path : undefined;
  },
};

function scanGroupControls(routes: GroupRoutes, snapshot: Project, frame: number): Map<string, LiveGroupCubicControl> {
  const controls = new Map<string, LiveGroupCubicControl>();
  for (const layer of snapshot.layers) {
    if (!layer.visible || layer.locked) continue;
    for (const span of layer.liveMotionSpans ?? []) {
      if (span.start > frame || frame > span.end || span.rotation?.rigidGroups !== true || !routes.eligible(span)) continue;
      const startKey = layer.keys.find((key) => key.frame === span.start);
      const endKey = layer.keys.find((key) => key.frame === span.end);
      if (!startKey) continue;
      // A frozen snapshot, so that checks of requests naming its handles remember it.
      const shapeIds = freezeSnapshot(startKey.shapes.map((shape) => shape.id));
      for (const [groupId, members] of outerGroups(startKey.shapes)) {
        const reference = members[0];
        const ending = endKey?.shapes.find((candidate) => candidate.id === reference.id);
        if (!ending) throw new Error(`Original ${routes.subject} membership changed.`);
        const path = routes.route(span, groupId);
        if (!path) continue;
        const groupShapeIds = Object.freeze(members.map((shape) => shape.id));
        for (const role of ROLES) {
          const item = role === 'start' ? reference : ending;
          const origin = Object.freeze({ x: item.x, y: item.y });
          const point = Object.freeze(role === 'start' ? { x: item.x + path.startX, y: item.y + path.startY } : { x: item.x + path.endX, y: item.y + path.endY });
          if (![origin.x, origin.y, point.x, point.y].every(Number.isFinite)) throw new Error(`Original ${routes.subject} control overflows document coordinates.`);
          controls.set(JSON.stringify([layer.id, span.id, groupId, role]), { layerId: layer.id, spanId: span.id, groupId, shapeId: reference.id, groupShapeIds, role, origin, point, shapeIds });
        }
      }
    }
  }
  return controls;
}

const groupCaptureMember = (family: HandleFamily, routes: GroupRoutes): CaptureMember<LiveGroupCubicControl, LiveGroupCubicChoice> => ({
  family,
  scan: (snapshot, frame) => scanGroupControls(routes, snapshot, frame),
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
});

const groupCapture = groupCaptureMember(HANDLE_FAMILIES.group, SHARED_ROUTES);
const independentCapture = groupCaptureMember(HANDLE_FAMILIES.independentGroup, OWN_ROUTES);

const groupPreparation = cubicPreparationMember(HANDLE_FAMILIES.group);

/**
 * The independent preparation: a checked deep copy of the span's bindings
 * (made once per span), in which each request sets the role's pair of its
 * group's route and drops the binding's restricted arc, whose arc no longer
 * matches the moved cubic. The span is updated with the whole list.
 */
const independentPreparation: PreparationMember<LiveGroupCubicControl, GroupPathBinding[]> = {
  family: HANDLE_FAMILIES.independentGroup,
  ownerNoun: 'cubic',
  field: 'groupPaths',
  copy(span) {
    const original = span.groupPaths ?? [];
    const bank = structuredClone(original);
    assertPlainData(bank);
    validateGroupPaths(bank);
    if (contentStamp(bank) !== contentStamp(original)) throw new Error('Independent group cubic original bank clone changed.');
    return bank;
  },
  change({ record, target }, bank, _snapshot, _aligned, slots) {
    const Subject = capitalised(HANDLE_FAMILIES.independentGroup.capturePhrase);
    const slot = JSON.stringify([record.layerId, record.spanId, record.groupId]);
    if (slots.has(slot)) throw new Error('Choose each complete original live trajectory once.');
    slots.add(slot);
    const binding = bank.find((candidate) => candidate.groupId === record.groupId);
    if (!binding) throw new Error(`${Subject} capture is stale or disposed.`);
    const offset = { x: target.x - record.origin.x, y: target.y - record.origin.y };
    if (!Number.isFinite(offset.x) || !Number.isFinite(offset.y)) throw new Error(`${Subject} target offset overflows.`);
    if (target.x === record.point.x && target.y === record.point.y) throw new Error(`${Subject} control target is unchanged.`);
    delete binding.restrictedArc;
    if (record.role === 'start') {
      binding.path.startX = offset.x;
      binding.path.startY = offset.y;
    } else {
      binding.path.endX = offset.x;
      binding.path.endY = offset.y;
    }
  },
};

/** Captures the shared-route controls of the eligible rigid-group spans at the source's frame. */
export function captureLiveGroupCubic(reader: unknown): LiveHandleCapture<LiveGroupCubicHandle, LiveGroupCubicChoice> {
  return captureHandles<LiveGroupCubicControl, LiveGroupCubicChoice, LiveGroupCubicHandle>(groupCapture, reader);
}

/** The candidate document with the requested shared-route controls moved. */
export function prepareLiveGroupCubicControls(requests: unknown, options: unknown = {}): Project {
  return prepareHandleControls(groupPreparation, requests, options);
}

/** Captures the controls of the groups' own single-cubic routes of the eligible rigid-group spans at the source's frame. */
export function captureIndependentGroupCubic(reader: unknown): LiveHandleCapture<LiveGroupCubicHandle, LiveGroupCubicChoice> {
  return captureHandles<LiveGroupCubicControl, LiveGroupCubicChoice, LiveGroupCubicHandle>(independentCapture, reader);
}

/** The candidate document with the requested groups' own route controls moved. */
export function prepareIndependentGroupCubicControls(requests: unknown, options: unknown = {}): Project {
  return prepareHandleControls(independentPreparation, requests, options);
}

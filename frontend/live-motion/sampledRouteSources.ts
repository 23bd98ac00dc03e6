// Where a route or pivot edit reads the picked unit: the source is checked
// for work in progress, the stage, its complete-groups setting and the pick,
// copied and validated, and recorded so every later step can check that the
// editor still is as it was. A route source resolves the owner's span with
// the route capture of its unit kind; a pivot source reads the unit's pivot in
// its sampled key. Each capture is disposed when the caller is done.
import { cloneJson } from '../base/plainData';
import type { MotionPath } from '../document/motionPath';
import type { Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { captureSampledGroups } from '../motion/sampledCapture';
import { keyShapesAt } from '../motion/sampledPosePromotion';
import { admitRoute, STRAIGHT_PATH, type RouteKind } from '../motion/sampledRoutePaths';
import { sampledGroupMembers, type SampledGroupOwner, type SampledOwner } from '../motion/sampledUnits';
import type { SampledPosePick } from './sampledPoseCommands';
import { captureSampledGroupPivot, captureSampledRootPivot, captureSampledRootRoutes, ownPivot, unitPivot } from './sampledRouteCapture';
import { COMPLETE_GROUP_CHANGED, routeTwin, routeUnit, type RouteSelection, type SampledRouteHost } from './sampledRouteState';

export interface RouteSource {
  unit: RouteKind;
  snapshot: Project;
  frame: number;
  pick: SampledPosePick;
  validate(): void;
}

/** A group owner must still be the pick's complete group. */
function checkCompleteGroup(owner: SampledGroupOwner, pick: SampledPosePick): void {
  if (owner.groupId !== pick.groupId || JSON.stringify(owner.shapeIds) !== JSON.stringify(pick.shapeIds)) throw new Error(COMPLETE_GROUP_CHANGED);
}

/** The picked unit's source: checked for work in progress, the stage, its setting and the pick, then recorded for re-checks. */
function openSource(host: SampledRouteHost, gesture: boolean, say: { finish: string; choose: string; changed: string }): RouteSource {
  const { stage } = host;
  const kind = routeUnit(host);
  const busy = () => host.blocked() || host.playing() || (!gesture && stage.handleSessionOpen.peek());
  if (busy() || stage.options.peek().multiple) throw new Error(say.finish);
  const pick = stage.pick.peek();
  if (!stage.shown.peek() || pick === null || (kind === 'group') !== (pick.groupId !== undefined)) throw new Error(say.choose);
  const store = host.store();
  const state = store.state;
  const document = state.document.peek();
  const frame = state.frame.peek();
  const revision = state.revision.peek();
  const text = JSON.stringify(document);
  const validate = () => {
    const now = stage.pick.peek();
    const same =
      host.store() === store &&
      stage.shown.peek() &&
      routeUnit(host) === kind &&
      state.document.peek() === document &&
      state.frame.peek() === frame &&
      state.revision.peek() === revision &&
      now !== null &&
      JSON.stringify(now) === JSON.stringify(pick) &&
      !(kind === 'root' && busy()) &&
      JSON.stringify(state.document.peek()) === text;
    if (!same) throw new Error(say.changed);
  };
  const snapshot = validateProject(cloneJson(document));
  validate();
  return { unit: kind, snapshot, frame, pick, validate };
}

const reader = (source: RouteSource) => () => ({ project: source.snapshot, revision: 0, frame: source.frame });

/** Prepares a candidate with the owner's span following a new path. */
export type PrepareRoutePath = (path: MotionPath, validate: () => void) => Project;

/** The route source of a route edit with the capture of its twin; the capture is disposed after `run`. */
export function withRoute<T>(host: SampledRouteHost, gesture: boolean, run: (source: RouteSource, owner: SampledOwner | SampledGroupOwner, prepare: PrepareRoutePath) => T): T {
  const say = routeTwin(host);
  const source = openSource(host, gesture, { finish: say.finish, choose: say.choose, changed: say.sourceChanged });
  const { pick } = source;
  if (source.unit === 'group') {
    const capture = captureSampledGroups(reader(source));
    try {
      const owner = capture.resolveGroup(pick.layerId, pick.shapeId);
      checkCompleteGroup(owner, pick);
      return run(source, owner, (path, validate) => capture.prepareGroupTrajectory(pick.layerId, pick.shapeId, path, { validate }));
    } finally {
      capture.dispose();
    }
  }
  const capture = captureSampledRootRoutes(reader(source));
  try {
    const owner = capture.resolve(pick.layerId, pick.shapeId);
    return run(source, owner, (path, validate) => capture.prepareTrajectory(pick.layerId, pick.shapeId, path, { validate }));
  } finally {
    capture.dispose();
  }
}

/** The route a waypoint or cubic edit reads of the owner's span on the snapshot. */
function readRoute(unit: RouteKind, snapshot: Project, pick: SampledPosePick, owner: SampledOwner | SampledGroupOwner): RouteSelection & { leader: Shape; last: Shape } {
  const layer = snapshot.layers.find((candidate) => candidate.id === owner.layerId)!;
  const span = (layer.motionSpans ?? []).find((candidate) => candidate.id === owner.spanId)!;
  const leader = keyShapesAt(snapshot, owner.layerId, owner.start)[0];
  const last = keyShapesAt(snapshot, owner.layerId, owner.end).find((shape) => shape.id === leader.id) ?? leader;
  return { unit, pick, owner, origin: { x: leader.x, y: leader.y }, path: cloneJson(span.path ?? STRAIGHT_PATH), leader, last };
}

/** The owner's route on the source, and the check that admits it to route editing. */
export const routeOf = (source: RouteSource, owner: SampledOwner | SampledGroupOwner) => {
  const route = readRoute(source.unit, source.snapshot, source.pick, owner);
  const shapeIds = 'groupId' in owner ? owner.shapeIds : [owner.shapeId];
  return { route, admit: () => admitRoute(source.unit, source.snapshot, { layerId: owner.layerId, spanId: owner.spanId, start: owner.start, end: owner.end, shapeIds }) };
};

/** The pivot source: the complete-groups setting must match, and the unit's pivot is read in its sampled key. */
export function openPivot(host: SampledRouteHost, gesture: boolean) {
  const say = routeTwin(host);
  const source = openSource(host, gesture, { finish: say.finish, choose: say.pivotChoose, changed: say.pivotStale });
  const { pick } = source;
  if (source.unit === 'group') {
    const capture = captureSampledGroupPivot(reader(source));
    const owner = capture.resolveGroup(pick.layerId, pick.shapeId);
    try {
      checkCompleteGroup(owner, pick);
    } catch (error) {
      capture.dispose();
      throw error;
    }
    const key = capture.scene.find((item) => item.layerId === pick.layerId)?.key.shapes ?? [];
    const measured = unitPivot(sampledGroupMembers(key, owner.groupId));
    const prepare = (point: Point, validate: () => void) => capture.prepareGroupPivotPosition(pick.layerId, pick.shapeId, point, { validate });
    return { source, owner, ...measured, prepare, resolve: () => capture.resolveGroup(pick.layerId, pick.shapeId), dispose: capture.dispose };
  }
  const capture = captureSampledRootPivot(reader(source));
  const owner = capture.resolve(pick.layerId, pick.shapeId);
  const shape = capture.scene.find((item) => item.layerId === pick.layerId)?.key.shapes.find((candidate) => candidate.id === pick.shapeId);
  if (shape === undefined) {
    capture.dispose();
    throw new Error(say.pivotStale);
  }
  const prepare = (point: Point, validate: () => void) => capture.preparePivotPosition(pick.layerId, pick.shapeId, point, { validate });
  return { source, owner, point: ownPivot(shape), shared: shape.pivot !== undefined, prepare, resolve: () => capture.resolve(pick.layerId, pick.shapeId), dispose: capture.dispose };
}

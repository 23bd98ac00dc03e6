// Replacing the path of a remembered span from the sampled motion stage: the
// requests are read into exact paths, each is admitted for the root or
// complete outer group it names (the span only translates that artwork), and
// every span is regenerated with its new path on a copy of the capture's
// project. Route edits change the recipe of the whole span; nothing promotes.
// A route editor of either sampled stage reads and writes a saved path's
// cubic controls and waypoints through the functions here.
import { isThenable, cloneJson } from '../base/plainData';
import type { MotionPath } from '../document/motionPath';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { refreshRememberedMotion } from './rememberedMotion';
import { checkTrajectory, readTrajectoryRequests, type TrajectoryRequest } from './trajectoryRequests';

export type RouteKind = 'root' | 'group';

/** The remembered span a request regenerates. */
export interface AdmittedRoute {
  layerId: string;
  spanId: string;
  start: number;
  end: number;
  shapeIds: readonly string[];
}

export const ROUTE_TRAJECTORY_SENTENCES: Record<RouteKind, { synchronous: string; reentered: string }> = {
  root: { synchronous: 'Root trajectory validation must be synchronous.', reentered: 'Root trajectory preparation cannot reenter its capture.' },
  group: { synchronous: 'Group trajectory validation must be synchronous.', reentered: 'Group trajectory preparation cannot reenter its capture.' },
};

export const NO_WAYPOINT_PATH = 'Choose an original saved waypoint path. Cubic routes are not converted.';
export const WAYPOINT_NUMBER = 'Choose an original saved waypoint number.';
export const CUBIC_WAYPOINT_DATA = 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.';

/** The four cubic controls of a route path: offsets from the route's start and end positions. */
export type CubicField = 'startX' | 'startY' | 'endX' | 'endY';

export const CUBIC_CONTROL_FIELDS: readonly CubicField[] = ['startX', 'startY', 'endX', 'endY'];

/** The path of a span without a saved one: straight, every control at 0. */
export const STRAIGHT_PATH: Readonly<MotionPath> = { startX: 0, startY: 0, endX: 0, endY: 0 };

/** The cubic controls of a saved path; a span without a path starts from all four 0. */
export function cubicControlsOf(path: MotionPath | undefined): Record<CubicField, number> {
  const { startX, startY, endX, endY } = path ?? STRAIGHT_PATH;
  return { startX, startY, endX, endY };
}

/** The saved path with its four cubic controls replaced; everything else stays. */
export const withCubicControls = (path: MotionPath | undefined, controls: Readonly<Record<CubicField, number>>): MotionPath => ({
  ...(path ?? STRAIGHT_PATH),
  startX: controls.startX,
  startY: controls.startY,
  endX: controls.endX,
  endY: controls.endY,
});

/** The saved path with one saved waypoint at a new offset; the others, the handles and the timing stay. */
export const withWaypointAt = (path: MotionPath, index: number, offset: { x: number; y: number }): MotionPath => ({
  ...path,
  waypoints: path.waypoints!.map((point, at) => (at === index ? { x: offset.x, y: offset.y } : point)),
});

/** Refuses a waypoint editor a span whose saved path has no waypoints. */
export function checkWaypointRoute(path: MotionPath | undefined): void {
  if ((path?.waypoints?.length ?? 0) === 0) throw new Error(NO_WAYPOINT_PATH);
}

/**
 * Refuses the cubic controls a saved path with waypoint data: waypoints, their tangents or incoming handles, and for a
 * root `curvedWaypoints` true, for a group any `curvedWaypoints` field.
 */
export function checkCubicRoute(kind: RouteKind, path: MotionPath | undefined): void {
  if (!path) return;
  const curved = kind === 'group' ? path.curvedWaypoints !== undefined : path.curvedWaypoints === true;
  if (path.waypoints !== undefined || path.waypointTangents !== undefined || path.waypointIncoming !== undefined || curved) throw new Error(CUBIC_WAYPOINT_DATA);
}

/** Calls a caller's validator; a promise-like answer is refused and its rejection dropped. */
function runSynchronously(validate: (() => void) | undefined, message: string): void {
  if (validate === undefined) return;
  const answer: unknown = validate();
  if (isThenable(answer)) {
    (answer as PromiseLike<unknown>).then(undefined, () => undefined);
    throw new Error(message);
  }
}

/** Admits a path (or, without one, the unit alone) for the resolved span of a root or group on the project. */
export function admitRoute(kind: RouteKind, project: Project, route: AdmittedRoute, path?: unknown): void {
  const layer = project.layers.find((candidate) => candidate.id === route.layerId);
  if (!layer) throw new Error(kind === 'root' ? 'The original root trajectory or controls changed.' : 'The original group trajectory or controls changed.');
  checkTrajectory(kind, layer, route, path);
}

/**
 * Reads, admits and regenerates the requested paths on a copy of the project.
 * `resolve` names the span of a request's unit (and throws when it cannot).
 */
export function prepareRouteTrajectories(kind: RouteKind, project: Project, requests: unknown, options: unknown, resolve: (request: TrajectoryRequest) => AdmittedRoute): Project {
  const { input, validate } = readTrajectoryRequests(requests, project.layers.length, options as { validate?: unknown } | undefined, kind);
  const say = ROUTE_TRAJECTORY_SENTENCES[kind];
  runSynchronously(validate, say.synchronous);
  const routes = input.map((request) => {
    const route = resolve(request);
    admitRoute(kind, project, route, request.path);
    return route;
  });
  const copy = cloneJson(project);
  routes.forEach((route, index) => refreshRememberedMotion(copy, [route.layerId], route.start, route.end, { path: input[index].path }));
  validateProject(cloneJson(copy));
  runSynchronously(validate, say.synchronous);
  return copy;
}

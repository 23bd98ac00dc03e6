// Preparing a route or pivot edit from its drafts: the drafts must be finite
// and changed, the owner resolved again on a fresh source must be the one
// the selection was read from, and the candidate is prepared on a plain copy
// of the document with a check, run before and after, that the selection,
// the drafts, the release policy and the source all still are as they were.
import type { MotionPath } from '../document/motionPath';
import { withCubicControls, withWaypointAt } from '../motion/sampledRoutePaths';
import type { SampledGroupOwner, SampledOwner } from '../motion/sampledUnits';
import type { PreparedSampledPose } from './sampledPosePublication';
import { openPivot, withRoute, type PrepareRoutePath, type RouteSource } from './sampledRouteSources';
import {
  CUBIC_DRAFTS,
  WAYPOINT_DRAFTS,
  draftValues,
  editSelection,
  finite,
  routeTwin,
  routeUnit,
  sameOwner,
  type RouteEdit,
  type RouteState,
} from './sampledRouteState';

/** Re-checks that the edit's selection, drafts and release policy still are what the preparation started from. */
function editWatch(state: RouteState, edit: RouteEdit, stale: string): () => void {
  const selection = editSelection(state, edit);
  const values = draftValues(state, edit);
  const releasePolicy = state.options.peek()[edit].releasePolicy;
  return () => {
    if (editSelection(state, edit) !== selection || draftValues(state, edit) !== values || state.options.peek()[edit].releasePolicy !== releasePolicy) throw new Error(stale);
  };
}

/** The check a preparation runs before and after each step: the edit's watch, then the source. */
const checking = (watch: () => void, source: RouteSource) => () => {
  watch();
  source.validate();
};

/** Prepares a new path for the owner's span; the owner resolved now must be the selection's. */
function prepareRoute(state: RouteState, gesture: boolean, watch: () => void, selected: SampledOwner | SampledGroupOwner, ownerChanged: string, path: MotionPath): PreparedSampledPose {
  return withRoute(state.host, gesture, (source, owner, prepare: PrepareRoutePath) => {
    const validate = checking(watch, source);
    validate();
    if (!sameOwner(owner, selected)) throw new Error(ownerChanged);
    const candidate = prepare(path, validate);
    validate();
    return { snapshot: source.snapshot, candidate, owner, pick: source.pick, validate };
  });
}

function prepareWaypoint(state: RouteState, gesture: boolean): PreparedSampledPose {
  const say = routeTwin(state.host);
  const selection = state.waypoint.peek();
  const drafts = state.waypointDrafts.peek();
  if (selection === null || selection.index === null || selection.point === null || !finite(drafts.x, drafts.y) || (drafts.x === selection.point.x && drafts.y === selection.point.y)) {
    throw new Error(WAYPOINT_DRAFTS);
  }
  const index = selection.index;
  const watch = editWatch(state, 'waypoint', say.waypointStale);
  return prepareRoute(state, gesture, watch, selection.route.owner, say.waypointOwner, withWaypointAt(selection.route.path, index, drafts));
}

function prepareTrajectory(state: RouteState, gesture: boolean): PreparedSampledPose {
  const say = routeTwin(state.host);
  const selection = state.cubic.peek();
  const drafts = state.cubicDrafts.peek();
  const merged = selection === null ? null : withCubicControls(selection.route.path, drafts);
  if (selection === null || merged === null || !finite(...CUBIC_DRAFTS.map((name) => drafts[name])) || JSON.stringify(merged) === JSON.stringify(selection.route.path)) {
    throw new Error(say.cubicDrafts);
  }
  const watch = editWatch(state, 'trajectory', say.cubicStale);
  return prepareRoute(state, gesture, watch, selection.route.owner, say.cubicOwner, merged);
}

function preparePivot(state: RouteState, gesture: boolean): PreparedSampledPose {
  const say = routeTwin(state.host);
  const selection = state.pivot.peek();
  const drafts = { ...state.pivotDrafts.peek() };
  const changed = selection !== null && (drafts.x !== selection.point.x || drafts.y !== selection.point.y);
  if (selection === null || !finite(drafts.x, drafts.y) || ((routeUnit(state.host) === 'root' || selection.shared) && !changed)) throw new Error(say.pivotDrafts);
  const watch = editWatch(state, 'pivot', say.pivotStale);
  const opened = openPivot(state.host, gesture);
  try {
    const { source, owner } = opened;
    const validate = checking(watch, source);
    validate();
    if (source.unit === 'group' ? !sameOwner(owner, selection.owner) : owner.spanId !== selection.owner.spanId || owner.start !== selection.owner.start || owner.end !== selection.owner.end) {
      throw new Error(say.pivotOwner);
    }
    const candidate = opened.prepare(drafts, validate);
    validate();
    return { snapshot: source.snapshot, candidate, owner, pick: source.pick, validate };
  } finally {
    opened.dispose();
  }
}

/** Prepares the edit from its drafts; `gesture` lets the calling drag's own handle session stand. */
export const prepareRouteEdit = (state: RouteState, edit: RouteEdit, gesture = false): PreparedSampledPose =>
  edit === 'waypoint' ? prepareWaypoint(state, gesture) : edit === 'trajectory' ? prepareTrajectory(state, gesture) : preparePivot(state, gesture);

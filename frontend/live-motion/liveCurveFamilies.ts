// The handle family of each live route control mode: the capture, candidate
// builder(s) and panel that the open controls use. A mode without a family
// here has no controls to open, and its Control menu entry stays disabled.
import type { LiveCurveMode } from './liveHandleTypes';
import type { LiveCurveFamily } from './liveCurvePublication';
import { NESTED_MOVIE_CURVE_FAMILY, ROOT_CURVE_FAMILY } from './rootCurveFamily';
import { GroupCurvePanel } from './LiveCurvePanel';
import { captureIndependentGroupCubic, captureLiveGroupCubic, prepareIndependentGroupCubicControls, prepareLiveGroupCubicControls } from './liveGroupCubic';
import { LiveGroupWaypointPanel, LiveWaypointPanel, NestedMovieWaypointPanel } from './LiveWaypointPanel';
import { WAYPOINT_CONTROLLERS } from './liveWaypointPanelModel';
import { LiveGroupWaypointHandlePanel, LiveWaypointHandlePanel } from './LiveWaypointHandlePanel';
import { captureGroupWaypointTangents, captureWaypointTangents, type WaypointMode } from './liveWaypoints';
import { prepareGroupWaypointTangentControls, prepareWaypointTangentControls } from './liveWaypointTangents';

const panels = { waypoint: LiveWaypointPanel, groupWaypoint: LiveGroupWaypointPanel, treeWaypoint: NestedMovieWaypointPanel };

const waypointFamily = (mode: WaypointMode): LiveCurveFamily => ({
  capture: (read) => WAYPOINT_CONTROLLERS[mode].capture(read),
  prepare: (requests, options) => WAYPOINT_CONTROLLERS[mode].prepare(requests, { validate: options.validate ?? (() => undefined) }, false),
  panel: panels[mode],
});

export const liveCurveFamilies: Partial<Record<LiveCurveMode, LiveCurveFamily>> = {
  root: ROOT_CURVE_FAMILY,
  group: { capture: captureLiveGroupCubic, prepare: prepareLiveGroupCubicControls, panel: GroupCurvePanel },
  independentGroup: { capture: captureIndependentGroupCubic, prepare: prepareIndependentGroupCubicControls, panel: GroupCurvePanel },
  waypoint: waypointFamily('waypoint'),
  groupWaypoint: waypointFamily('groupWaypoint'),
  treeWaypoint: waypointFamily('treeWaypoint'),
  // The tangent builders take `{validate}` or, for aligned coupling, `{validate, coupling: "aligned"}`.
  waypointTangent: { capture: captureWaypointTangents, prepare: prepareWaypointTangentControls, prepareAligned: prepareWaypointTangentControls, panel: LiveWaypointHandlePanel },
  groupWaypointTangent: {
    capture: captureGroupWaypointTangents,
    prepare: prepareGroupWaypointTangentControls,
    prepareAligned: prepareGroupWaypointTangentControls,
    panel: LiveGroupWaypointHandlePanel,
  },
  tree: NESTED_MOVIE_CURVE_FAMILY,
};

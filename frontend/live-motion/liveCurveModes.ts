// The nine live route control modes: the Control menu entry that opens
// each, when that entry is enabled, the handle it resolves and the undo
// label its commit records, and the checks a publication adds for it.
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';

export type LiveCurveMode =
  | 'root'
  | 'group'
  | 'independentGroup'
  | 'tree'
  | 'waypoint'
  | 'groupWaypoint'
  | 'treeWaypoint'
  | 'waypointTangent'
  | 'groupWaypointTangent';

export interface LiveCurveModeRow {
  mode: LiveCurveMode;
  /** The Control menu command id and its label. */
  command: string;
  label: string;
  historyLabel: string;
  /** The pick names a group (groupId) or an artwork item (shapeId). */
  owner: 'shapeId' | 'groupId';
  /** The pick carries a waypoint index. */
  waypoint: boolean;
  /** The pick carries a role. */
  role: boolean;
  /** Every value the mode handles must be plain data. */
  guarded: boolean;
  /** Waypoint modes and the guarded modes: a second publication poisons the running one. */
  waypointLike: boolean;
  /** The publication checks document, snapshot and request as plain data. */
  plainChecks: boolean;
  /** The candidate must keep the snapshot's movie clock topology. */
  clockTopology: boolean;
  /** Whether the span makes the entry enabled (the layer and frame matter for some modes). */
  eligible: (span: LiveMotionSpan, layer: Layer, frame: number) => boolean;
}

const rigid = (span: LiveMotionSpan) => span.rotation?.rigidGroups === true;
const hasWaypoints = (span: LiveMotionSpan) => span.path?.waypoints !== undefined;
const open = (layer: Layer) => layer.visible && !layer.locked;
const covers = (span: LiveMotionSpan, frame: number) => span.start <= frame && frame <= span.end;
const explicitTangents = (span: LiveMotionSpan) =>
  span.path?.curvedWaypoints === true && hasWaypoints(span) && span.path.waypointTangents !== undefined && span.path.waypointIncoming !== undefined;

function row(
  mode: LiveCurveMode,
  command: string,
  label: string,
  historyLabel: string,
  owner: 'shapeId' | 'groupId',
  pick: { waypoint: boolean; role: boolean },
  eligible: LiveCurveModeRow['eligible'],
): LiveCurveModeRow {
  const guarded = mode === 'waypointTangent' || mode === 'groupWaypointTangent' || mode === 'independentGroup';
  const waypointLike = guarded || mode === 'waypoint' || mode === 'groupWaypoint' || mode === 'treeWaypoint';
  return {
    mode,
    command,
    label,
    historyLabel,
    owner,
    ...pick,
    guarded,
    waypointLike,
    plainChecks: guarded || mode === 'tree' || mode === 'treeWaypoint',
    clockTopology: guarded || mode === 'treeWaypoint',
    eligible,
  };
}

const curve = { waypoint: false, role: true };
const position = { waypoint: true, role: false };
const tangent = { waypoint: true, role: true };

/** The modes in Control menu order. */
export const LIVE_CURVE_MODES: readonly LiveCurveModeRow[] = [
  row('root', 'liveCurves', 'Edit live curve controls…', 'Edit live curve control', 'shapeId', curve, () => true),
  row('waypoint', 'liveWaypoints', 'Edit live waypoint positions…', 'Edit live waypoint', 'shapeId', position, (span) =>
    hasWaypoints(span) && !rigid(span) && span.symbolContinuity === undefined),
  row('groupWaypoint', 'liveGroupWaypoints', 'Edit live group waypoint positions…', 'Edit live group waypoint', 'groupId', position, (span) =>
    hasWaypoints(span) && rigid(span)),
  row('waypointTangent', 'liveWaypointHandles', 'Edit live waypoint handles…', 'Edit live waypoint handle', 'shapeId', tangent, (span) =>
    explicitTangents(span) && span.symbolContinuity === undefined && !rigid(span)),
  row('groupWaypointTangent', 'liveGroupWaypointHandles', 'Edit live group waypoint handles…', 'Edit live group waypoint handle', 'groupId', tangent, (span, layer, frame) =>
    open(layer) && covers(span, frame) && rigid(span) && explicitTangents(span) && (span.path?.waypoints?.length ?? 0) > 0),
  row('treeWaypoint', 'liveNestedWaypoints', 'Edit live nested movie waypoint positions…', 'Edit live nested movie waypoint', 'shapeId', position, (span) =>
    hasWaypoints(span) && span.symbolContinuity === 'movie-trees' && !rigid(span)),
  row('group', 'liveGroupCurves', 'Edit live group curve controls…', 'Edit live curve control', 'groupId', curve, rigid),
  row('independentGroup', 'liveIndependentCurves', 'Edit independent group curve controls…', 'Edit independent group curve control', 'groupId', curve, (span, layer, frame) =>
    open(layer) && covers(span, frame) && (span.groupPaths ?? []).some((binding) => binding.path.waypoints === undefined)),
  row('tree', 'liveNestedCurves', 'Edit nested movie curve controls…', 'Edit live curve control', 'shapeId', curve, (span) =>
    span.symbolContinuity === 'movie-trees' && span.path !== undefined && !hasWaypoints(span)),
];

export function liveCurveModeRow(mode: LiveCurveMode): LiveCurveModeRow {
  const found = LIVE_CURVE_MODES.find((candidate) => candidate.mode === mode);
  if (!found) throw new Error('Choose a supported live curve control mode.');
  return found;
}

/** Whether some live span of the document enables the mode's menu entry at the frame. */
export function liveCurveModeAvailable(mode: LiveCurveMode, project: Project, frame: number): boolean {
  const { eligible } = liveCurveModeRow(mode);
  return project.layers.some((layer) => (layer.liveMotionSpans ?? []).some((span) => eligible(span, layer, frame)));
}

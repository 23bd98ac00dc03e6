// The nine live route control modes: the Control menu entry that opens
// each, when that entry is enabled, the handle it resolves and the undo
// label its commit records, and the checks a publication adds for it.
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';
import { HANDLE_FAMILIES, type HandleFamily } from './handleFamily';
import type { LiveCurveMode } from './liveHandleTypes';

export interface LiveCurveModeRow {
  mode: LiveCurveMode;
  /** The handle family: pick keys (in resolve order), undo label, strict plain-data checks. */
  family: HandleFamily;
  /** The Control menu command id and its label. */
  command: string;
  label: string;
  /** Every value the mode handles must be plain data. */
  guarded: boolean;
  /** Waypoint modes and the guarded modes: a second publication poisons the running one. */
  waypointLike: boolean;
  /** The publication keeps the snapshot's movie clock topology and requires it of the candidate. */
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

function row(mode: LiveCurveMode, command: string, label: string, eligible: LiveCurveModeRow['eligible']): LiveCurveModeRow {
  const guarded = mode === 'waypointTangent' || mode === 'groupWaypointTangent' || mode === 'independentGroup';
  return {
    mode,
    family: HANDLE_FAMILIES[mode],
    command,
    label,
    guarded,
    waypointLike: guarded || mode === 'waypoint' || mode === 'groupWaypoint' || mode === 'treeWaypoint',
    clockTopology: guarded || mode === 'treeWaypoint',
    eligible,
  };
}

/** The modes in Control menu order. */
export const LIVE_CURVE_MODES: readonly LiveCurveModeRow[] = [
  row('root', 'liveCurves', 'Edit live curve controls…', () => true),
  row('waypoint', 'liveWaypoints', 'Edit live waypoint positions…', (span) =>
    hasWaypoints(span) && !rigid(span) && span.symbolContinuity === undefined),
  row('groupWaypoint', 'liveGroupWaypoints', 'Edit live group waypoint positions…', (span) =>
    hasWaypoints(span) && rigid(span)),
  row('waypointTangent', 'liveWaypointHandles', 'Edit live waypoint handles…', (span) =>
    explicitTangents(span) && span.symbolContinuity === undefined && !rigid(span)),
  row('groupWaypointTangent', 'liveGroupWaypointHandles', 'Edit live group waypoint handles…', (span, layer, frame) =>
    open(layer) && covers(span, frame) && rigid(span) && explicitTangents(span) && (span.path?.waypoints?.length ?? 0) > 0),
  row('treeWaypoint', 'liveNestedWaypoints', 'Edit live nested movie waypoint positions…', (span) =>
    hasWaypoints(span) && span.symbolContinuity === 'movie-trees' && !rigid(span)),
  row('group', 'liveGroupCurves', 'Edit live group curve controls…', rigid),
  row('independentGroup', 'liveIndependentCurves', 'Edit independent group curve controls…', (span, layer, frame) =>
    open(layer) && covers(span, frame) && (span.groupPaths ?? []).some((binding) => binding.path.waypoints === undefined)),
  row('tree', 'liveNestedCurves', 'Edit nested movie curve controls…', (span) =>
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

// The motion path record and its validation. The motion engine samples,
// reverses and splits paths (motion/motionPathSampler.ts, pathOperations.ts).

export type PathOffset = { x: number; y: number };

export interface MotionPath {
  startX: number;
  startY: number;
  endX: number;
  endY: number;
  waypoints?: PathOffset[];
  curvedWaypoints?: boolean;
  waypointTangents?: PathOffset[];
  waypointIncoming?: PathOffset[];
  distance?: boolean;
  tangent?: boolean;
  headingOffset?: number;
  headingOffsetEnd?: number;
}

/** The path fields, in record order. */
export const MOTION_PATH_FIELDS = [
  'startX',
  'startY',
  'endX',
  'endY',
  'waypoints',
  'curvedWaypoints',
  'waypointTangents',
  'waypointIncoming',
  'distance',
  'tangent',
  'headingOffset',
  'headingOffsetEnd',
] as const;

const HEADING_LIMIT = 360_000;

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function finitePoints(list: unknown, length?: number): boolean {
  if (!Array.isArray(list) || (length !== undefined && list.length !== length)) return false;
  return list.every(
    (entry) => typeof entry === 'object' && entry !== null && finite((entry as PathOffset).x) && finite((entry as PathOffset).y),
  );
}

function boundedHeading(value: unknown): boolean {
  return finite(value) && Math.abs(value) <= HEADING_LIMIT;
}

export function validateMotionPath(value: unknown): asserts value is MotionPath {
  const path = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  if (Object.prototype.hasOwnProperty.call(path, 'restrictedArc')) {
    throw new Error('Restricted arc timing belongs only to an independent group binding.');
  }
  if (!finite(path.startX) || !finite(path.startY) || !finite(path.endX) || !finite(path.endY)) {
    throw new Error('Motion path control offsets must be finite numbers.');
  }
  if (path.distance !== undefined && typeof path.distance !== 'boolean') {
    throw new Error('Choose a supported motion path distance mode.');
  }
  if (path.tangent !== undefined && typeof path.tangent !== 'boolean') {
    throw new Error('Choose a supported motion path tangent mode.');
  }
  if (path.headingOffset !== undefined && (!boundedHeading(path.headingOffset) || path.tangent !== true)) {
    throw new Error('Tangent heading correction requires a finite bounded angle on a tangent path.');
  }
  if (
    path.headingOffsetEnd !== undefined &&
    (path.headingOffset === undefined || !boundedHeading(path.headingOffsetEnd))
  ) {
    throw new Error('End heading correction requires a valid start correction and finite bounded angle.');
  }
  if (path.curvedWaypoints !== undefined && typeof path.curvedWaypoints !== 'boolean') {
    throw new Error('Choose a supported waypoint curve mode.');
  }
  const waypoints = path.waypoints;
  if (path.curvedWaypoints === true && waypoints === undefined) {
    throw new Error('Curved waypoint mode requires waypoints.');
  }
  const waypointCount = Array.isArray(waypoints) ? waypoints.length : -1;
  if (
    path.waypointTangents !== undefined &&
    (path.curvedWaypoints !== true || waypointCount < 0 || !finitePoints(path.waypointTangents, waypointCount + 2))
  ) {
    throw new Error('Custom curve handles require one finite offset per vertex on a curved waypoint path.');
  }
  if (
    path.waypointIncoming !== undefined &&
    (path.waypointTangents === undefined || waypointCount < 0 || !finitePoints(path.waypointIncoming, waypointCount))
  ) {
    throw new Error('Independent incoming handles require one finite offset per waypoint and custom curve handles.');
  }
  if (waypoints !== undefined && (waypointCount < 1 || !finitePoints(waypoints))) {
    throw new Error('Waypoint paths require finite intermediate offsets.');
  }
}

// Editing requests that replace the path of a root span, a group route or a
// selection that a remembered span moves: reading the requested paths into
// exact copies, and admitting a shared selection path.
import { MOTION_PATH_FIELDS, validateMotionPath, type MotionPath, type PathOffset } from '../document/motionPath';
import type { Layer, Shape } from '../document/records';
import { rotationDelta } from '../document/rotation';

export type TrajectoryKind = 'root' | 'group' | 'selection';

export interface TrajectoryRequest {
  layerId: string;
  shapeId: string;
  path: MotionPath;
}

const POINT_LISTS = new Set<string>(['waypoints', 'waypointTangents', 'waypointIncoming']);
const FIELDS = new Set<string>(MOTION_PATH_FIELDS);
const TRACK_WORDS: Record<TrajectoryKind, string> = { root: 'root', group: 'complete group', selection: 'recipe leader' };

function capitalised(kind: TrajectoryKind): string {
  return kind[0].toUpperCase() + kind.slice(1);
}

function readPoints(list: unknown, kind: TrajectoryKind): PathOffset[] {
  const K = capitalised(kind);
  if (!Array.isArray(list)) throw new Error(`${K} trajectory controls require arrays.`);
  const length = list.length;
  if (length < 1) throw new Error(`${K} trajectory controls require finite points.`);
  const points: PathOffset[] = [];
  for (let index = 0; index < length; index += 1) {
    const entry = list[index] as unknown;
    if (typeof entry !== 'object' || entry === null) throw new Error(`Missing ${kind} trajectory control.`);
    const { x, y } = entry as { x?: unknown; y?: unknown };
    if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) {
      throw new Error(`${K} trajectory controls must be finite.`);
    }
    points.push({ x, y });
  }
  if (kind === 'selection' && list.length !== length) throw new Error('Selection trajectory controls changed while being read.');
  return points;
}

/** An exact copy of a requested path, in record order, validated; tangent paths are refused. */
export function normalizeTrajectory(path: unknown, kind: TrajectoryKind): MotionPath {
  if (typeof path !== 'object' || path === null || Array.isArray(path)) throw new Error('Choose an explicit motion path.');
  if (Object.keys(path).some((key) => !FIELDS.has(key))) throw new Error(`Unsupported ${kind} trajectory field.`);
  const source = path as Record<string, unknown>;
  const copy: Record<string, unknown> = {};
  for (const field of MOTION_PATH_FIELDS) {
    const value = source[field];
    if (value === undefined) continue;
    copy[field] = POINT_LISTS.has(field) ? readPoints(value, kind) : value;
  }
  validateMotionPath(copy);
  if (copy.tangent === true) throw new Error(`${capitalised(kind)} tangent trajectories require separate orbit admission.`);
  return copy as unknown as MotionPath;
}

/** Reads one path request per track: distinct layers, named artwork, exact paths. */
export function readTrajectoryRequests(
  requests: unknown,
  trackCount: number,
  options: { validate?: unknown } | undefined,
  kind: TrajectoryKind,
): { input: TrajectoryRequest[]; validate?: () => void } {
  if (!Array.isArray(requests)) throw new Error(`Choose ${kind} trajectory requests.`);
  const length = requests.length;
  if (length < 1 || length > trackCount) throw new Error(`Choose one ${kind} trajectory per original track.`);
  const validate = options?.validate;
  if (validate !== undefined && typeof validate !== 'function') throw new Error(`Choose a synchronous ${kind} trajectory validator.`);
  const layers = new Set<string>();
  const input: TrajectoryRequest[] = [];
  for (let index = 0; index < length; index += 1) {
    const request = requests[index] as unknown;
    if (typeof request !== 'object' || request === null) throw new Error(`Missing ${kind} trajectory request.`);
    const { layerId, shapeId, path } = request as Record<string, unknown>;
    if (typeof layerId !== 'string' || layerId === '' || typeof shapeId !== 'string' || shapeId === '' || layers.has(layerId)) {
      throw new Error(`Choose one original ${TRACK_WORDS[kind]} per track.`);
    }
    layers.add(layerId);
    input.push({ layerId, shapeId, path: normalizeTrajectory(path, kind) });
  }
  if (kind === 'selection' && requests.length !== length) throw new Error('Selection trajectory requests changed while being read.');
  return { input, validate: validate as (() => void) | undefined };
}

function sameAncestry(a: Shape, b: Shape): boolean {
  const p = a.groups ?? [];
  const q = b.groups ?? [];
  return p.length === q.length && p.every((id, index) => id === q[index]);
}

/** The refusals of trajectory admission, per kind of unit. */
export interface TrajectoryAdmission {
  recipe: string;
  orbit: string;
  order: string;
  translation: string;
  unchanged: string;
  /** The unit must be ungrouped at every key (a single root). */
  ungrouped: boolean;
  /** How a requested path is compared with the saved one: both normalised, or against the record as stored. */
  compare: 'normalised' | 'stored';
}

export const TRAJECTORY_ADMISSIONS: Record<TrajectoryKind, TrajectoryAdmission> = {
  selection: {
    recipe: 'Choose the complete original selection recipe.',
    orbit: 'Selection tangent or custom-pivot trajectories require separate orbit admission.',
    order: 'Shared trajectory requires complete original artwork order and ancestry at every key.',
    translation: 'Selection translation trajectories require equal endpoint displacement and no orbit rotation.',
    unchanged: 'Selection trajectory does not change the original recipe.',
    ungrouped: false,
    compare: 'normalised',
  },
  root: {
    recipe: 'Choose one original ungrouped root on a single-root recipe. Shared trajectories require complete-group admission.',
    orbit: 'Root tangent or custom-pivot trajectories require separate orbit admission.',
    order: 'Choose one original ungrouped root on a single-root recipe. Shared trajectories require complete-group admission.',
    translation: 'Root translation trajectories require finite displacement and no orbit rotation.',
    unchanged: 'Root trajectory does not change the original recipe.',
    ungrouped: true,
    compare: 'normalised',
  },
  group: {
    recipe: 'Shared trajectory would affect artwork outside the complete original group.',
    orbit: 'Group tangent or custom-pivot trajectories require separate orbit admission.',
    order: 'Shared trajectory would affect artwork outside the complete original group.',
    translation: 'Group translation trajectories require equal endpoint displacement and no orbit rotation.',
    unchanged: 'Group trajectory does not change the original recipe.',
    ungrouped: false,
    compare: 'stored',
  },
};

/**
 * Admits a path for artwork that a remembered span only translates: no orbit
 * or custom pivot, exactly the recipe's artwork in order with its ancestry at
 * every key of the span, the same finite displacement for every item and no
 * rotation change; a requested path must change the saved one.
 */
export function checkTrajectory(
  kind: TrajectoryKind,
  layer: Layer,
  recipe: { spanId: string; start: number; end: number; shapeIds: readonly string[] },
  path?: unknown,
): void {
  const say = TRAJECTORY_ADMISSIONS[kind];
  const span = (layer.motionSpans ?? []).find((candidate) => candidate.id === recipe.spanId);
  if (!span || span.start !== recipe.start || span.end !== recipe.end) throw new Error(say.recipe);
  if (span.path?.tangent === true || span.rotation?.savedGroupPivots === true || span.rotation?.rigidPivot !== undefined) {
    throw new Error(say.orbit);
  }
  const startKey = layer.keys.find((key) => key.frame === span.start);
  const endKey = layer.keys.find((key) => key.frame === span.end);
  const keys = layer.keys.filter((key) => key.frame >= span.start && key.frame <= span.end);
  const ids = recipe.shapeIds;
  const ordered =
    ids.length > 0 &&
    startKey !== undefined &&
    endKey !== undefined &&
    keys.every(
      (key) =>
        key.shapes.length === ids.length &&
        key.shapes.every((shape, index) => shape.id === ids[index] && sameAncestry(shape, startKey.shapes[index]) && (!say.ungrouped || (shape.groups ?? []).length === 0)),
    );
  if (!ordered) throw new Error(say.order);
  const rotation = span.rotation ?? { direction: 'shortest' as const, turns: 0 };
  const a = startKey.shapes;
  const b = endKey.shapes;
  const dx = b[0].x - a[0].x;
  const dy = b[0].y - a[0].y;
  const translated =
    Number.isFinite(dx) &&
    Number.isFinite(dy) &&
    a.every((shape, index) => b[index].x - shape.x === dx && b[index].y - shape.y === dy && rotationDelta(shape.rotation, b[index].rotation, rotation) === 0);
  if (!translated) throw new Error(say.translation);
  // A span without a path moves straight, as the zero cubic controls do; a selection leaves that comparison to its caller.
  const stored = span.path ?? (kind === 'selection' ? undefined : { startX: 0, startY: 0, endX: 0, endY: 0 });
  if (path === undefined || stored === undefined) return;
  const requested = normalizeTrajectory(path, kind);
  const saved = say.compare === 'stored' ? stored : normalizeTrajectory(stored, kind);
  if (JSON.stringify(requested) === JSON.stringify(saved)) throw new Error(say.unchanged);
}

/** Admits one shared path for a selection that a remembered span translates. */
export function checkSelectionTrajectory(
  layer: Layer,
  recipe: { spanId: string; start: number; end: number; shapeIds: readonly string[] },
  path?: unknown,
): void {
  checkTrajectory('selection', layer, recipe, path);
}

// The whole-track routes of a sampled selection and the plain arithmetic of
// their cubic controls: the remembered span that moves each track (led by its
// first member in paint order) with its path normalised, where a control
// hangs (the leader's stored position at the span's start or end), whether
// typed offsets make an edit of every track, and the control circles a stage
// draws at anchor + offset. Shared by every stage that edits such tracks.
import type { MotionPath } from '../document/motionPath';
import type { Point, Project } from '../document/records';
import { STRAIGHT_PATH, type CubicField } from './sampledRoutePaths';
import type { ResolvedSampledSelection } from './sampledUnits';
import { checkSelectionTrajectory, normalizeTrajectory } from './trajectoryRequests';

export const WAYPOINT_TRAJECTORY = 'Use a waypoint editor for this saved trajectory; cubic controls cannot replace waypoint data.';

/** What a preview or commit of typed offsets refuses. */
export const CUBIC_DRAFT_SENTENCES = {
  unusable: 'Enter finite changed cubic offsets for every selected track.',
  changed: 'The original trajectory or numeric controls changed.',
};

/** What drawing the control circles refuses. */
export const CUBIC_DISPLAY_SENTENCES = {
  finite: 'Enter finite cubic offsets.',
  overflow: 'Cubic display overflow.',
  scope: 'Original cubic display scope changed.',
};

/** The remembered span that moves one track, led by its first member in paint order. */
export interface TrackRoute {
  layerId: string;
  shapeId: string;
  spanId: string;
  start: number;
  end: number;
  path: MotionPath;
}

/** Offsets of the start control from the leader at the span's start, and of the end control from it at the span's end. */
export interface CubicControls {
  layerId: string;
  startX: number;
  startY: number;
  endX: number;
  endY: number;
}

export type CubicRole = 'start' | 'end';

export type { CubicField };

export const CUBIC_FIELDS: [CubicField, string][] = [
  ['startX', 'start X'],
  ['startY', 'start Y'],
  ['endX', 'end X'],
  ['endY', 'end Y'],
];

/** One track as a panel shows it: its saved route and the leader's positions at the span's ends. */
export interface TrajectoryTrack {
  route: TrackRoute;
  anchors: Record<CubicRole, Point>;
  members: number;
}

/** A circle a stage draws: the control of a track at anchor + offset, with the anchor it hangs from. */
export interface CubicCircle {
  layerId: string;
  role: CubicRole;
  anchor: Point;
  point: Point;
}

/** The route of every track of a resolved selection; each track must be the whole of its span's artwork. */
export function selectionTrackRoutes(snapshot: Project, owner: ResolvedSampledSelection): TrackRoute[] {
  return owner.tracks.map((track) => {
    const layer = snapshot.layers.find((candidate) => candidate.id === track.layerId)!;
    checkSelectionTrajectory(layer, track);
    const span = layer.motionSpans!.find((candidate) => candidate.id === track.spanId)!;
    const path = normalizeTrajectory(span.path ?? STRAIGHT_PATH, 'selection');
    if (path.waypoints !== undefined || path.waypointTangents !== undefined || path.waypointIncoming !== undefined || path.curvedWaypoints !== undefined) {
      throw new Error(WAYPOINT_TRAJECTORY);
    }
    return { layerId: track.layerId, shapeId: track.shapeIds[0], spanId: track.spanId, start: track.start, end: track.end, path };
  });
}

/** Where a control of a route hangs: the leader's stored position in the key at the span's start or end. */
export function trackControlAnchor(snapshot: Project, route: TrackRoute, role: CubicRole): Point {
  const layer = snapshot.layers.find((candidate) => candidate.id === route.layerId)!;
  const leader = layer.keys.find((key) => key.frame === (role === 'start' ? route.start : route.end))!.shapes.find((shape) => shape.id === route.shapeId)!;
  return { x: leader.x, y: leader.y };
}

/** The offset of a start or end control, from typed offsets or a saved path. */
export function cubicOffset(controls: Readonly<Record<CubicField, number>>, role: CubicRole): Point {
  return role === 'start' ? { x: controls.startX, y: controls.startY } : { x: controls.endX, y: controls.endY };
}

/** The saved offsets of every track's path. */
export function savedCubicControls(tracks: readonly TrajectoryTrack[]): CubicControls[] {
  return tracks.map(({ route }) => ({ layerId: route.layerId, startX: route.path.startX, startY: route.path.startY, endX: route.path.endX, endY: route.path.endY }));
}

/** Whether the typed offsets make an edit of every track: four finite numbers each, at least one off its saved path. */
export function trajectoryDraftsUsable(tracks: readonly TrajectoryTrack[], drafts: readonly CubicControls[]): boolean {
  if (tracks.length === 0 || tracks.length !== drafts.length) return false;
  const saved = savedCubicControls(tracks);
  return drafts.every((draft, index) => {
    const values = CUBIC_FIELDS.map(([field]) => draft[field]);
    return draft.layerId === saved[index].layerId && values.every(Number.isFinite) && CUBIC_FIELDS.some(([field]) => draft[field] !== saved[index][field]);
  });
}

/** The circles of every track's start and end control at anchor + typed offset. */
export function cubicControlCircles(tracks: readonly TrajectoryTrack[], drafts: readonly CubicControls[]): CubicCircle[] {
  if (tracks.length !== drafts.length || tracks.some((track, index) => track.route.layerId !== drafts[index].layerId)) throw new Error(CUBIC_DISPLAY_SENTENCES.scope);
  return tracks.flatMap((track, index) => {
    const draft = drafts[index];
    return (['start', 'end'] as const).map((role): CubicCircle => {
      const offset = cubicOffset(draft, role);
      if (!Number.isFinite(offset.x) || !Number.isFinite(offset.y)) throw new Error(CUBIC_DISPLAY_SENTENCES.finite);
      const anchor = track.anchors[role];
      const point = { x: anchor.x + offset.x, y: anchor.y + offset.y };
      if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) throw new Error(CUBIC_DISPLAY_SENTENCES.overflow);
      return { layerId: track.route.layerId, role, anchor, point };
    });
  });
}

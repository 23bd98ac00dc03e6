// The state of the sampled stage's route and pivot commands: the edits and
// their twins' sentences (root and group differ only by the table below), the
// selections a select command reads, the typed drafts, the drag and release
// options with their counters, and the standing proposal, all held in one
// record of signals that the command modules share.
import { batch, signal, type Signal } from '@preact/signals';
import type { MotionPath, PathOffset } from '../document/motionPath';
import type { Point } from '../document/records';
import type { SampledStageSample } from '../motion/sampledCapture';
import type { SampledGroupOwner, SampledOwner } from '../motion/sampledUnits';
import { CUBIC_CONTROL_FIELDS, cubicControlsOf, type CubicField, type RouteKind } from '../motion/sampledRoutePaths';
import type { SampledPoseHost, SampledPosePick } from './sampledPoseCommands';

export type RouteEdit = 'waypoint' | 'trajectory' | 'pivot';
export type CubicControl = 'start' | 'end';
export type CubicDraft = CubicField;
export type RouteProposalKind = 'group-waypoint' | 'root-waypoint' | 'group-trajectory' | 'root-trajectory' | 'group-pivot' | 'pivot';

export const CUBIC_DRAFTS = CUBIC_CONTROL_FIELDS;
export const CUBIC_CONTROL_NAMES: Record<CubicControl, string> = { start: 'Start control', end: 'End control' };

/** The sentences and labels of the root and group twins. */
export interface RouteTwin {
  finish: string;
  choose: string;
  sourceChanged: string;
  waypointSelect: string;
  waypointStale: string;
  waypointOwner: string;
  waypointCommit: string;
  waypointRelease: string;
  cubicSelect: string;
  cubicDrafts: string;
  cubicStale: string;
  cubicOwner: string;
  cubicCommit: string;
  cubicRelease: string;
  pivotSelect: string;
  pivotChoose: string;
  pivotDrafts: string;
  pivotStale: string;
  pivotOwner: string;
  pivotCommit: string;
  pivotRelease: string;
  pivotReleaseChanged: string;
  proposal: Record<RouteEdit, RouteProposalKind>;
}

export const ROUTE_TWINS: Record<RouteKind, RouteTwin> = {
  root: {
    finish: 'Finish the current edit before preparing a sampled root route.',
    choose: 'Choose one original sampled root.',
    sourceChanged: 'The original sampled root route source changed.',
    waypointSelect: 'Select original sampled root waypoints',
    waypointStale: 'The original root waypoint or target changed.',
    waypointOwner: 'The original waypoint root changed.',
    waypointCommit: 'Edit sampled root waypoint position',
    waypointRelease: 'Edit sampled root waypoint on release',
    cubicSelect: 'Select original sampled root trajectory',
    cubicDrafts: 'Enter finite changed cubic root trajectory controls.',
    cubicStale: 'The original root trajectory or controls changed.',
    cubicOwner: 'The original trajectory root changed.',
    cubicCommit: 'Edit sampled root translation trajectory',
    cubicRelease: 'Edit sampled root cubic control on release',
    pivotSelect: 'Select original sampled pivot',
    pivotChoose: 'Choose one original sampled root pivot.',
    pivotDrafts: 'Choose an original pivot and changed finite document coordinates.',
    pivotStale: 'The original sampled pivot or target changed.',
    pivotOwner: 'The original pivot recipe changed.',
    pivotCommit: 'Promote and position sampled pivot',
    pivotRelease: 'Promote and position sampled pivot on release',
    pivotReleaseChanged: 'The sampled pivot release changed. Pick it again before authoring.',
    proposal: { waypoint: 'root-waypoint', trajectory: 'root-trajectory', pivot: 'pivot' },
  },
  group: {
    finish: 'Finish the current edit before preparing a sampled group route.',
    choose: 'Choose a complete original sampled group.',
    sourceChanged: 'The original sampled group route source changed.',
    waypointSelect: 'Select original sampled group waypoints',
    waypointStale: 'The original group waypoint or target changed.',
    waypointOwner: 'The original waypoint group changed.',
    waypointCommit: 'Edit sampled group waypoint position',
    waypointRelease: 'Edit sampled group waypoint on release',
    cubicSelect: 'Select original sampled group trajectory',
    cubicDrafts: 'Enter finite changed cubic group trajectory controls.',
    cubicStale: 'The original group trajectory or controls changed.',
    cubicOwner: 'The original trajectory group changed.',
    cubicCommit: 'Edit sampled group translation trajectory',
    cubicRelease: 'Edit sampled group cubic control on release',
    pivotSelect: 'Select original sampled group pivot',
    pivotChoose: 'Choose an original complete sampled group.',
    pivotDrafts: 'Choose a complete original group and finite changed pivot.',
    pivotStale: 'The original sampled group pivot or target changed.',
    pivotOwner: 'The original complete pivot group changed.',
    pivotCommit: 'Promote and position sampled group pivot',
    pivotRelease: 'Promote and position sampled group pivot on release',
    pivotReleaseChanged: 'The sampled group pivot release changed. Pick it again before authoring.',
    proposal: { waypoint: 'group-waypoint', trajectory: 'group-trajectory', pivot: 'group-pivot' },
  },
};

export const WAYPOINT_DRAFTS = 'Choose an original waypoint and finite changed offsets.';
export const WAYPOINT_RELEASE_CHANGED = 'The waypoint authoring release changed. Pick it again before authoring.';
export const CUBIC_RELEASE_CHANGED = 'The cubic control authoring release changed. Pick it again before authoring.';
export const COMPLETE_GROUP_CHANGED = 'The complete sampled group changed. Pick it again.';

/** The remembered span of the pick as a route edit reads it. */
export interface RouteSelection {
  unit: RouteKind;
  pick: SampledPosePick;
  owner: SampledOwner | SampledGroupOwner;
  /** Where the recipe leader (the key's first shape) stands at the span's start: waypoints are offsets from it. */
  origin: Point;
  path: MotionPath;
}

export interface WaypointSelection {
  route: RouteSelection;
  index: number | null;
  point: PathOffset | null;
}

export interface CubicSelection {
  route: RouteSelection;
  /** The leader's positions at the span's start and end, which the controls are offsets from. */
  start: Point;
  end: Point;
  leaderId: string;
}

export interface PivotSelection {
  unit: RouteKind;
  pick: SampledPosePick;
  owner: SampledOwner | SampledGroupOwner;
  point: Point;
  /** Every member's own saved pivot is the point (a root: true when it has a saved pivot there). */
  shared: boolean;
}

/** The drag and release options of one edit, with the counters bumped when they change. */
export interface RouteEditOptions {
  drag: boolean;
  author: boolean;
  policy: number;
  releasePolicy: number;
}

export interface RouteProposal {
  kind: RouteProposalKind;
  edit: RouteEdit;
  pick: SampledPosePick;
  stamp: string;
  /** The drafts it was made from, as text. */
  values: string;
  pose: SampledStageSample;
}

/** What a drag of a route or pivot handle holds: the edit, its option counters at the press and the owner it started from. */
export interface RouteGesture {
  edit: RouteEdit;
  policy: number;
  releasePolicy: number;
  owner: SampledOwner | SampledGroupOwner;
}

export interface SampledRouteHost extends SampledPoseHost {
  cancelHandleSession(): void;
  chooseSelectTool(): void;
  /** Clears the single-unit pose drafts and their proposal. */
  resetPoseDrafts(): void;
  /** A route or pivot drag was switched on: the anchor and handle drags go off. */
  pointDragsOff?(): void;
}

const DEFAULT_OPTIONS: RouteEditOptions = { drag: false, author: false, policy: 0, releasePolicy: 0 };
export const finite = (...values: number[]) => values.every((value) => typeof value === 'number' && Number.isFinite(value));
export const sameOwner = (a: SampledOwner | SampledGroupOwner, b: SampledOwner | SampledGroupOwner) => JSON.stringify(a) === JSON.stringify(b);

/** The signals the route and pivot commands share. */
export interface RouteState {
  host: SampledRouteHost;
  waypoint: Signal<WaypointSelection | null>;
  waypointDrafts: Signal<Point>;
  /** Bumped when a waypoint draft is typed or a waypoint number chosen, so a proposal of equal values still goes stale. */
  waypointInput: Signal<number>;
  cubic: Signal<CubicSelection | null>;
  cubicDrafts: Signal<Record<CubicDraft, number>>;
  control: Signal<CubicControl>;
  pivot: Signal<PivotSelection | null>;
  pivotDrafts: Signal<Point>;
  options: Signal<Record<RouteEdit, RouteEditOptions>>;
  standing: Signal<RouteProposal | null>;
  typing: Signal<number>;
}

export function createRouteState(host: SampledRouteHost): RouteState {
  return {
    host,
    waypoint: signal<WaypointSelection | null>(null),
    waypointDrafts: signal<Point>({ x: 0, y: 0 }),
    waypointInput: signal(0),
    cubic: signal<CubicSelection | null>(null),
    cubicDrafts: signal<Record<CubicDraft, number>>(cubicControlsOf(undefined)),
    control: signal<CubicControl>('start'),
    pivot: signal<PivotSelection | null>(null),
    pivotDrafts: signal<Point>({ x: 0, y: 0 }),
    options: signal<Record<RouteEdit, RouteEditOptions>>({ waypoint: { ...DEFAULT_OPTIONS }, trajectory: { ...DEFAULT_OPTIONS }, pivot: { ...DEFAULT_OPTIONS } }),
    standing: signal<RouteProposal | null>(null),
    typing: signal(0),
  };
}

/** The unit kind the stage's complete-groups setting makes the pick. */
export const routeUnit = (host: SampledRouteHost): RouteKind => (host.stage.options.peek().groups ? 'group' : 'root');

/** The sentences and labels of the unit kind the stage shows. */
export const routeTwin = (host: SampledRouteHost): RouteTwin => ROUTE_TWINS[routeUnit(host)];

/** The selection an edit works on. */
export const editSelection = (state: RouteState, edit: RouteEdit): WaypointSelection | CubicSelection | PivotSelection | null =>
  edit === 'waypoint' ? state.waypoint.peek() : edit === 'trajectory' ? state.cubic.peek() : state.pivot.peek();

/** The edit's drafts (and what else a proposal of them depends on) as text; reads the signals, so a computed tracks them. */
export const draftValues = (state: RouteState, edit: RouteEdit): string =>
  JSON.stringify(
    edit === 'waypoint'
      ? [state.waypoint.value?.index ?? null, state.waypointDrafts.value, state.waypointInput.value]
      : edit === 'trajectory'
        ? [state.cubicDrafts.value, state.control.value]
        : [state.pivotDrafts.value],
  );

/** Clears every selection, draft, option and proposal; the option counters stay. */
export function resetRoutes(state: RouteState): void {
  batch(() => {
    state.waypoint.value = null;
    state.cubic.value = null;
    state.pivot.value = null;
    state.waypointDrafts.value = { x: 0, y: 0 };
    state.cubicDrafts.value = cubicControlsOf(undefined);
    state.pivotDrafts.value = { x: 0, y: 0 };
    state.control.value = 'start';
    const now = state.options.peek();
    state.options.value = {
      waypoint: { ...now.waypoint, drag: false, author: false },
      trajectory: { ...now.trajectory, drag: false, author: false },
      pivot: { ...now.pivot, drag: false, author: false },
    };
    state.standing.value = null;
  });
}

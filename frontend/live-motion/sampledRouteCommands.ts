// The route and pivot commands of the sampled motion stage for the one picked
// root or complete outer group: a saved waypoint of its remembered span's
// path, the cubic start and end controls of a path without waypoints, and the
// saved pivot at the frame. Each edit selects what it changes (reading the
// span and filling typed drafts), prepares a candidate on a plain copy of the
// document, previews it as a standing proposal and publishes it as one undo
// step, by its commit button or on the release of a drag when authoring on
// release is on. Route edits regenerate the whole span; pivot edits promote
// the frame first. Root and group twins differ only by the table below.
import { batch, computed, effect, signal, type ReadonlySignal } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import type { MotionPath, PathOffset } from '../document/motionPath';
import type { Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { captureSampledGroups, type SampledStageSample } from '../motion/sampledCapture';
import { sampledGroupMembers, type SampledGroupOwner, type SampledOwner } from '../motion/sampledUnits';
import type { SampledPoseHost, SampledPosePick } from './sampledPoseCommands';
import { keyShapesAt } from '../motion/sampledPosePromotion';
import { publishSampledPose, type PreparedSampledPose } from './sampledPosePublication';
import { captureSampledGroupPivot, captureSampledRootPivot, captureSampledRootRoutes, ownPivot, unitPivot } from './sampledRouteCapture';
import { admitRoute, type RouteKind } from '../motion/sampledRoutePaths';

export type RouteEdit = 'waypoint' | 'trajectory' | 'pivot';
export type CubicControl = 'start' | 'end';
export type CubicDraft = 'startX' | 'startY' | 'endX' | 'endY';
export type RouteProposalKind = 'group-waypoint' | 'root-waypoint' | 'group-trajectory' | 'root-trajectory' | 'group-pivot' | 'pivot';

export const CUBIC_DRAFTS: readonly CubicDraft[] = ['startX', 'startY', 'endX', 'endY'];
export const CUBIC_CONTROL_NAMES: Record<CubicControl, string> = { start: 'Start control', end: 'End control' };
const STRAIGHT: MotionPath = { startX: 0, startY: 0, endX: 0, endY: 0 };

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
  /** Whether any `curvedWaypoints` field (not only a true one) keeps the cubic editor away. */
  cubicRefusesAnyCurve: boolean;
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
    cubicRefusesAnyCurve: false,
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
    cubicRefusesAnyCurve: true,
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

/** Why a press on a route or pivot marker is refused when the pick no longer resolves to the selection's owner. */
const PRESS_CHANGED: Record<RouteKind, Record<RouteEdit, string>> = {
  root: { waypoint: 'The original waypoint root changed.', trajectory: 'The original cubic root changed.', pivot: 'The original pivot changed.' },
  group: { waypoint: 'The original waypoint group changed.', trajectory: 'The original trajectory group changed.', pivot: 'The original pivot group changed.' },
};

export const NO_WAYPOINT_PATH = 'Choose an original saved waypoint path. Cubic routes are not converted.';
export const WAYPOINT_NUMBER = 'Choose an original saved waypoint number.';
export const WAYPOINT_DRAFTS = 'Choose an original waypoint and finite changed offsets.';
export const WAYPOINT_RELEASE_CHANGED = 'The waypoint authoring release changed. Pick it again before authoring.';
export const CUBIC_WAYPOINT_DATA = 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.';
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

export interface SampledRouteCommands {
  readonly waypoint: ReadonlySignal<WaypointSelection | null>;
  readonly waypointDrafts: ReadonlySignal<Point>;
  readonly cubic: ReadonlySignal<CubicSelection | null>;
  readonly cubicDrafts: ReadonlySignal<Record<CubicDraft, number>>;
  readonly control: ReadonlySignal<CubicControl>;
  readonly pivot: ReadonlySignal<PivotSelection | null>;
  readonly pivotDrafts: ReadonlySignal<Point>;
  readonly options: ReadonlySignal<Record<RouteEdit, RouteEditOptions>>;
  readonly proposal: ReadonlySignal<RouteProposal | null>;
  /** Bumped whenever the user types into a route or pivot draft or chooses a waypoint or control. */
  readonly typing: ReadonlySignal<number>;
  /** The unit kind the stage's complete-groups setting makes the pick. */
  unit(): RouteKind;
  selectWaypoints(): void;
  chooseWaypointNumber(text: string): void;
  setWaypointDraft(axis: 'x' | 'y', value: number): void;
  selectTrajectory(): void;
  setCubicDraft(draft: CubicDraft, value: number): void;
  chooseControl(control: CubicControl): void;
  selectPivot(): void;
  setPivotDraft(axis: 'x' | 'y', value: number): void;
  setOption(edit: RouteEdit, option: 'drag' | 'author', on: boolean): void;
  /** Prepares the edit from its drafts; `gesture` lets the calling drag's own handle session stand. */
  prepare(edit: RouteEdit, gesture?: boolean): PreparedSampledPose;
  /** Writes drafts a stage drag moved, leaving the typing counter and the handle session alone. */
  dragDrafts(edit: RouteEdit, values: Partial<Point> | Partial<Record<CubicDraft, number>>): void;
  /** Stores the edit's proposal from its drafts; throws the refusal instead of showing it. */
  propose(edit: RouteEdit): void;
  /** Shows a proposal again that a cancelled drag had replaced. */
  restoreProposal(proposal: RouteProposal): void;
  preview(edit: RouteEdit): void;
  commit(edit: RouteEdit): void;
  /** The gesture a drag of the edit's handle starts with. */
  beginGesture(edit: RouteEdit): RouteGesture;
  /** Publishes a drag's release from the drafts it wrote; throws when the authoring option or the owner changed. */
  release(gesture: RouteGesture): void;
  discardProposal(): void;
  /** Clears every selection, draft, option and proposal. */
  reset(): void;
  /** Clears the waypoint and cubic selections with their drafts, options and proposal; the pivot stays. */
  clearRoutes(): void;
  /** Clears the selections on a new pick and on every stage change; answers the disposer. */
  install(): () => void;
}

const DEFAULT_OPTIONS: RouteEditOptions = { drag: false, author: false, policy: 0, releasePolicy: 0 };
const finite = (...values: number[]) => values.every((value) => typeof value === 'number' && Number.isFinite(value));
const sameOwner = (a: SampledOwner | SampledGroupOwner, b: SampledOwner | SampledGroupOwner) => JSON.stringify(a) === JSON.stringify(b);

/** The route a waypoint or cubic edit reads of the owner's span on the snapshot. */
function readRoute(unit: RouteKind, snapshot: Project, pick: SampledPosePick, owner: SampledOwner | SampledGroupOwner): RouteSelection & { leader: Shape; last: Shape } {
  const layer = snapshot.layers.find((candidate) => candidate.id === owner.layerId)!;
  const span = (layer.motionSpans ?? []).find((candidate) => candidate.id === owner.spanId)!;
  const leader = keyShapesAt(snapshot, owner.layerId, owner.start)[0];
  const last = keyShapesAt(snapshot, owner.layerId, owner.end).find((shape) => shape.id === leader.id) ?? leader;
  return { unit, pick, owner, origin: { x: leader.x, y: leader.y }, path: cloneJson(span.path ?? STRAIGHT), leader, last };
}

export function createSampledRouteCommands(host: SampledRouteHost): SampledRouteCommands {
  const { stage } = host;
  const waypoint = signal<WaypointSelection | null>(null);
  const waypointDrafts = signal<Point>({ x: 0, y: 0 });
  const waypointInput = signal(0);
  const cubic = signal<CubicSelection | null>(null);
  const cubicDrafts = signal<Record<CubicDraft, number>>({ ...STRAIGHT });
  const control = signal<CubicControl>('start');
  const pivot = signal<PivotSelection | null>(null);
  const pivotDrafts = signal<Point>({ x: 0, y: 0 });
  const options = signal<Record<RouteEdit, RouteEditOptions>>({ waypoint: { ...DEFAULT_OPTIONS }, trajectory: { ...DEFAULT_OPTIONS }, pivot: { ...DEFAULT_OPTIONS } });
  const standing = signal<RouteProposal | null>(null);
  const typing = signal(0);

  const unit = (): RouteKind => (stage.options.peek().groups ? 'group' : 'root');
  const twin = () => ROUTE_TWINS[unit()];

  const draftValues = (edit: RouteEdit): string =>
    JSON.stringify(
      edit === 'waypoint'
        ? [waypoint.value?.index ?? null, waypointDrafts.value, waypointInput.value]
        : edit === 'trajectory'
          ? [cubicDrafts.value, control.value]
          : [pivotDrafts.value],
    );
  const proposal = computed(() => {
    const current = standing.value;
    const pick = stage.pick.value;
    if (current === null || !stage.shown.value || pick === null || JSON.stringify(pick) !== JSON.stringify(current.pick)) return null;
    if (stage.presentation.value?.stamp !== current.stamp || draftValues(current.edit) !== current.values) return null;
    return current;
  });

  function reset(): void {
    batch(() => {
      waypoint.value = null;
      cubic.value = null;
      pivot.value = null;
      waypointDrafts.value = { x: 0, y: 0 };
      cubicDrafts.value = { ...STRAIGHT };
      pivotDrafts.value = { x: 0, y: 0 };
      control.value = 'start';
      const now = options.peek();
      options.value = {
        waypoint: { ...now.waypoint, drag: false, author: false },
        trajectory: { ...now.trajectory, drag: false, author: false },
        pivot: { ...now.pivot, drag: false, author: false },
      };
      standing.value = null;
    });
  }

  /** Cancels the handle session and clears every other selection and every pose option. */
  function startSelection(): void {
    host.cancelHandleSession();
    reset();
    host.resetPoseDrafts();
  }

  interface Source {
    unit: RouteKind;
    snapshot: Project;
    frame: number;
    pick: SampledPosePick;
    validate(): void;
  }

  /** The picked unit's source: checked for work in progress, the stage, its setting and the pick, then recorded for re-checks. */
  function openSource(gesture: boolean, say: { finish: string; choose: string; changed: string }): Source {
    const kind = unit();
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
        unit() === kind &&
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

  const reader = (source: Source) => () => ({ project: source.snapshot, revision: 0, frame: source.frame });

  /** The route source of a route edit with the capture of its twin; the capture is disposed after `run`. */
  function withRoute<T>(gesture: boolean, run: (source: Source, owner: SampledOwner | SampledGroupOwner, prepare: (path: MotionPath, validate: () => void) => Project) => T): T {
    const say = twin();
    const source = openSource(gesture, { finish: say.finish, choose: say.choose, changed: say.sourceChanged });
    const { pick } = source;
    if (source.unit === 'group') {
      const capture = captureSampledGroups(reader(source));
      try {
        const owner = capture.resolveGroup(pick.layerId, pick.shapeId);
        if (owner.groupId !== pick.groupId || JSON.stringify(owner.shapeIds) !== JSON.stringify(pick.shapeIds)) throw new Error(COMPLETE_GROUP_CHANGED);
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

  const routeOf = (source: Source, owner: SampledOwner | SampledGroupOwner) => {
    const route = readRoute(source.unit, source.snapshot, source.pick, owner);
    const shapeIds = 'groupId' in owner ? owner.shapeIds : [owner.shapeId];
    return { route, admit: () => admitRoute(source.unit, source.snapshot, { layerId: owner.layerId, spanId: owner.spanId, start: owner.start, end: owner.end, shapeIds }) };
  };

  /** Runs a select command: its message is shown, nothing else changes on a refusal. */
  const selecting = (run: () => void) => {
    try {
      run();
      host.clearError();
    } catch (error) {
      host.showError(error);
    }
  };

  function selectWaypoints(): void {
    selecting(() => {
      startSelection();
      const selection = withRoute(false, (source, owner) => {
        const { route, admit } = routeOf(source, owner);
        if (route.path.waypoints === undefined || route.path.waypoints.length === 0) throw new Error(NO_WAYPOINT_PATH);
        admit();
        const { unit: kind, pick, origin, path } = route;
        return { route: { unit: kind, pick, owner, origin, path }, index: null, point: null };
      });
      waypoint.value = selection;
    });
  }

  function chooseWaypointNumber(text: string): void {
    const selection = waypoint.peek();
    if (selection === null) return;
    standing.value = null;
    typing.value += 1;
    host.cancelHandleSession();
    const trimmed = text.trim();
    const count = selection.route.path.waypoints?.length ?? 0;
    const number = Number(trimmed);
    if (trimmed === '' || !Number.isInteger(number) || number < 1 || number > count) {
      waypoint.value = { ...selection, index: null, point: null };
      if (trimmed !== '') host.showError(new Error(WAYPOINT_NUMBER));
      return;
    }
    const point = selection.route.path.waypoints![number - 1];
    batch(() => {
      waypoint.value = { ...selection, index: number - 1, point: { ...point } };
      waypointDrafts.value = { x: point.x, y: point.y };
      waypointInput.value += 1;
    });
    host.clearError();
  }

  function selectTrajectory(): void {
    selecting(() => {
      startSelection();
      const say = twin();
      const selection = withRoute(false, (source, owner) => {
        const { route, admit } = routeOf(source, owner);
        const { path } = route;
        const curved = say.cubicRefusesAnyCurve ? path.curvedWaypoints !== undefined : path.curvedWaypoints === true;
        if (path.waypoints !== undefined || path.waypointTangents !== undefined || path.waypointIncoming !== undefined || curved) throw new Error(CUBIC_WAYPOINT_DATA);
        admit();
        const { unit: kind, pick, origin } = route;
        return { route: { unit: kind, pick, owner, origin, path }, start: origin, end: { x: route.last.x, y: route.last.y }, leaderId: route.leader.id };
      });
      batch(() => {
        cubic.value = selection;
        cubicDrafts.value = { startX: selection.route.path.startX, startY: selection.route.path.startY, endX: selection.route.path.endX, endY: selection.route.path.endY };
      });
    });
  }

  /** The pivot source: the complete-groups setting must match, and the unit's pivot is read in its sampled key. */
  function openPivot(gesture: boolean) {
    const say = twin();
    const source = openSource(gesture, { finish: say.finish, choose: say.pivotChoose, changed: say.pivotStale });
    const { pick } = source;
    if (source.unit === 'group') {
      const capture = captureSampledGroupPivot(reader(source));
      const owner = capture.resolveGroup(pick.layerId, pick.shapeId);
      if (owner.groupId !== pick.groupId || JSON.stringify(owner.shapeIds) !== JSON.stringify(pick.shapeIds)) {
        capture.dispose();
        throw new Error(COMPLETE_GROUP_CHANGED);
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

  function selectPivot(): void {
    selecting(() => {
      startSelection();
      const opened = openPivot(false);
      try {
        const { source, owner, point, shared } = opened;
        batch(() => {
          pivot.value = { unit: source.unit, pick: source.pick, owner, point, shared };
          pivotDrafts.value = { ...point };
        });
      } finally {
        opened.dispose();
      }
    });
  }

  /** Typing a draft cancels the handle session and drops the proposal. */
  const typed = (write: () => void) => {
    host.cancelHandleSession();
    batch(() => {
      write();
      standing.value = null;
      typing.value += 1;
    });
  };

  /** Re-checks that the edit's selection, drafts and release policy still are what the preparation started from. */
  function editWatch(edit: RouteEdit, stale: string): () => void {
    const selection = edit === 'waypoint' ? waypoint.peek() : edit === 'trajectory' ? cubic.peek() : pivot.peek();
    const values = draftValues(edit);
    const releasePolicy = options.peek()[edit].releasePolicy;
    return () => {
      const now = edit === 'waypoint' ? waypoint.peek() : edit === 'trajectory' ? cubic.peek() : pivot.peek();
      if (now !== selection || draftValues(edit) !== values || options.peek()[edit].releasePolicy !== releasePolicy) throw new Error(stale);
    };
  }

  function prepareWaypoint(gesture: boolean): PreparedSampledPose {
    const say = twin();
    const selection = waypoint.peek();
    const drafts = waypointDrafts.peek();
    if (selection === null || selection.index === null || selection.point === null || !finite(drafts.x, drafts.y) || (drafts.x === selection.point.x && drafts.y === selection.point.y)) {
      throw new Error(WAYPOINT_DRAFTS);
    }
    const index = selection.index;
    const watch = editWatch('waypoint', say.waypointStale);
    return withRoute(gesture, (source, owner, prepare) => {
      const validate = () => {
        watch();
        source.validate();
      };
      validate();
      if (!sameOwner(owner, selection.route.owner)) throw new Error(say.waypointOwner);
      const saved = selection.route.path;
      const path: MotionPath = { ...saved, waypoints: saved.waypoints!.map((point, at) => (at === index ? { x: drafts.x, y: drafts.y } : point)) };
      const candidate = prepare(path, validate);
      validate();
      return { snapshot: source.snapshot, candidate, owner, pick: source.pick, validate };
    });
  }

  function prepareTrajectory(gesture: boolean): PreparedSampledPose {
    const say = twin();
    const selection = cubic.peek();
    const drafts = cubicDrafts.peek();
    const merged = selection === null ? null : { ...selection.route.path, ...drafts };
    if (selection === null || merged === null || !finite(...CUBIC_DRAFTS.map((name) => drafts[name])) || JSON.stringify(merged) === JSON.stringify(selection.route.path)) {
      throw new Error(say.cubicDrafts);
    }
    const watch = editWatch('trajectory', say.cubicStale);
    return withRoute(gesture, (source, owner, prepare) => {
      const validate = () => {
        watch();
        source.validate();
      };
      validate();
      if (!sameOwner(owner, selection.route.owner)) throw new Error(say.cubicOwner);
      const candidate = prepare(merged, validate);
      validate();
      return { snapshot: source.snapshot, candidate, owner, pick: source.pick, validate };
    });
  }

  function preparePivot(gesture: boolean): PreparedSampledPose {
    const say = twin();
    const selection = pivot.peek();
    const drafts = { ...pivotDrafts.peek() };
    const changed = selection !== null && (drafts.x !== selection.point.x || drafts.y !== selection.point.y);
    if (selection === null || !finite(drafts.x, drafts.y) || ((unit() === 'root' || selection.shared) && !changed)) throw new Error(say.pivotDrafts);
    const watch = editWatch('pivot', say.pivotStale);
    const opened = openPivot(gesture);
    try {
      const { source, owner } = opened;
      const validate = () => {
        watch();
        source.validate();
      };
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

  const prepareEdit = (edit: RouteEdit, gesture = false): PreparedSampledPose =>
    edit === 'waypoint' ? prepareWaypoint(gesture) : edit === 'trajectory' ? prepareTrajectory(gesture) : preparePivot(gesture);

  const commitLabel = (edit: RouteEdit) => {
    const say = twin();
    return edit === 'waypoint' ? say.waypointCommit : edit === 'trajectory' ? say.cubicCommit : say.pivotCommit;
  };
  const releaseLabel = (edit: RouteEdit) => {
    const say = twin();
    return edit === 'waypoint' ? say.waypointRelease : edit === 'trajectory' ? say.cubicRelease : say.pivotRelease;
  };
  const releaseChanged = (edit: RouteEdit) => (edit === 'waypoint' ? WAYPOINT_RELEASE_CHANGED : edit === 'trajectory' ? CUBIC_RELEASE_CHANGED : twin().pivotReleaseChanged);

  const editor = {
    store: host.store,
    selectionSetOpen: () => stage.options.peek().multiple,
    leaveSampledStage: () => {
      reset();
      stage.leave();
    },
    clearError: host.clearError,
  };

  function propose(edit: RouteEdit): void {
    const prepared = prepareEdit(edit);
    const pose = host.sample(prepared.candidate, prepared.owner.frame, unit() === 'group');
    prepared.validate();
    const stamp = stage.presentation.peek()?.stamp;
    if (stamp === undefined) throw new Error(twin().sourceChanged);
    standing.value = { kind: twin().proposal[edit], edit, pick: prepared.pick as SampledPosePick, stamp, values: draftValues(edit), pose };
  }

  const publish = (prepared: PreparedSampledPose, label: string) => {
    publishSampledPose(editor, prepared, label);
    host.chooseSelectTool();
  };

  return {
    waypoint,
    waypointDrafts,
    cubic,
    cubicDrafts,
    control,
    pivot,
    pivotDrafts,
    options,
    proposal,
    typing,
    unit,
    selectWaypoints,
    chooseWaypointNumber,
    setWaypointDraft(axis, value) {
      typed(() => {
        waypointDrafts.value = { ...waypointDrafts.peek(), [axis]: value };
        waypointInput.value += 1;
      });
    },
    selectTrajectory,
    setCubicDraft(draft, value) {
      typed(() => (cubicDrafts.value = { ...cubicDrafts.peek(), [draft]: value }));
    },
    chooseControl(next) {
      typed(() => (control.value = next));
    },
    selectPivot,
    setPivotDraft(axis, value) {
      typed(() => (pivotDrafts.value = { ...pivotDrafts.peek(), [axis]: value }));
    },
    setOption(edit, option, on) {
      host.cancelHandleSession();
      if (option === 'drag' && on) host.pointDragsOff?.();
      const now = options.peek();
      const current = now[edit];
      const next = option === 'drag' ? { ...current, drag: on, policy: current.policy + 1 } : { ...current, author: on, releasePolicy: current.releasePolicy + 1 };
      batch(() => {
        options.value = { ...now, [edit]: next };
        standing.value = null;
      });
    },
    prepare: (edit, gesture = false) => prepareEdit(edit, gesture),
    preview(edit) {
      try {
        propose(edit);
        host.clearError();
      } catch (error) {
        host.showError(error);
      }
    },
    propose,
    dragDrafts(edit, values) {
      if (edit === 'waypoint') waypointDrafts.value = { ...waypointDrafts.peek(), ...(values as Partial<Point>) };
      else if (edit === 'trajectory') cubicDrafts.value = { ...cubicDrafts.peek(), ...(values as Partial<Record<CubicDraft, number>>) };
      else pivotDrafts.value = { ...pivotDrafts.peek(), ...(values as Partial<Point>) };
    },
    restoreProposal(next) {
      standing.value = next;
    },
    commit(edit) {
      try {
        publish(prepareEdit(edit), commitLabel(edit));
      } catch (error) {
        host.showError(error);
      }
    },
    beginGesture(edit) {
      const selection = edit === 'waypoint' ? waypoint.peek()?.route : edit === 'trajectory' ? cubic.peek()?.route : pivot.peek();
      if (!selection) throw new Error(edit === 'pivot' ? twin().pivotDrafts : edit === 'waypoint' ? WAYPOINT_DRAFTS : twin().cubicDrafts);
      const changed = PRESS_CHANGED[unit()][edit];
      // The pick resolved again on a fresh copy must still name the selection's owner (and, for a pivot, its saved point).
      if (edit === 'pivot') {
        const opened = openPivot(true);
        try {
          const same = sameOwner(opened.owner, selection.owner) || opened.owner.spanId === selection.owner.spanId;
          if (!same) throw new Error(changed);
          if (opened.point.x !== pivot.peek()!.point.x || opened.point.y !== pivot.peek()!.point.y) throw new Error('The original pivot changed.');
        } finally {
          opened.dispose();
        }
      } else if (!sameOwner(withRoute(true, (_source, owner) => owner), selection.owner)) throw new Error(changed);
      const { policy, releasePolicy } = options.peek()[edit];
      return { edit, policy, releasePolicy, owner: selection.owner };
    },
    release(gesture) {
      const { edit } = gesture;
      const current = options.peek()[edit];
      if (!current.author || current.policy !== gesture.policy || current.releasePolicy !== gesture.releasePolicy) throw new Error(releaseChanged(edit));
      const prepared = prepareEdit(edit, true);
      if (!sameOwner(prepared.owner, gesture.owner) && !(edit === 'pivot' && prepared.owner.spanId === gesture.owner.spanId)) throw new Error(releaseChanged(edit));
      publish(prepared, releaseLabel(edit));
    },
    discardProposal() {
      standing.value = null;
    },
    reset,
    clearRoutes() {
      batch(() => {
        waypoint.value = null;
        cubic.value = null;
        waypointDrafts.value = { x: 0, y: 0 };
        cubicDrafts.value = { ...STRAIGHT };
        control.value = 'start';
        const now = options.peek();
        const off = (current: RouteEditOptions) => ({ drag: false, author: false, policy: current.policy + 1, releasePolicy: current.releasePolicy + 1 });
        options.value = { ...now, waypoint: off(now.waypoint), trajectory: off(now.trajectory) };
        if (standing.peek() !== null && standing.peek()!.edit !== 'pivot') standing.value = null;
      });
    },
    install() {
      let last = JSON.stringify(stage.pick.peek());
      const stopPick = effect(() => {
        const now = JSON.stringify(stage.pick.value);
        if (now === last) return;
        last = now;
        reset();
      });
      const stopStage = stage.listen(() => reset());
      return () => {
        stopPick();
        stopStage();
      };
    },
  };
}

/** The saved marker of an edit's selection: the saved value a drag offsets, where it stands in the document and, for a cubic control, the route's anchor it hangs from. */
export interface SavedRouteMarker {
  /** A waypoint offset, the chosen control's path offsets or the document pivot. */
  saved: Point;
  at: Point;
  /** The point the edit's values are offsets from (zero for the pivot, which is a document point). */
  origin: Point;
  /** A cubic control hangs from the route's start or end position. */
  anchor: Point | null;
  control: CubicControl | null;
  selection: object;
}

/** A value of the edit (as `SavedRouteMarker.saved` holds it) as a document point. */
export const routeValuePoint = (marker: SavedRouteMarker, value: Point): Point => ({ x: marker.origin.x + value.x, y: marker.origin.y + value.y });

/** The edit's saved marker; null when nothing is chosen to drag (no selection, or no saved waypoint chosen). */
export function savedRouteMarker(commands: SampledRouteCommands, edit: RouteEdit): SavedRouteMarker | null {
  if (edit === 'waypoint') {
    const selection = commands.waypoint.peek();
    if (selection === null || selection.point === null) return null;
    const { origin } = selection.route;
    return { saved: { x: selection.point.x, y: selection.point.y }, at: { x: origin.x + selection.point.x, y: origin.y + selection.point.y }, origin: { ...origin }, anchor: null, control: null, selection };
  }
  if (edit === 'trajectory') {
    const selection = commands.cubic.peek();
    if (selection === null) return null;
    const control = commands.control.peek();
    const path = selection.route.path;
    const saved = { x: path[`${control}X`], y: path[`${control}Y`] };
    const anchor = control === 'start' ? selection.start : selection.end;
    return { saved, at: { x: anchor.x + saved.x, y: anchor.y + saved.y }, origin: { ...anchor }, anchor: { ...anchor }, control, selection };
  }
  const selection = commands.pivot.peek();
  return selection === null ? null : { saved: { ...selection.point }, at: { ...selection.point }, origin: { x: 0, y: 0 }, anchor: null, control: null, selection };
}

/** The edit whose selection is open: a waypoint, else a cubic route, else the pivot; null when none is. */
export function openRouteEdit(commands: SampledRouteCommands): RouteEdit | null {
  if (commands.waypoint.peek() !== null) return 'waypoint';
  if (commands.cubic.peek() !== null) return 'trajectory';
  return commands.pivot.peek() === null ? null : 'pivot';
}

/** The edit's drafts as its value (a waypoint offset, the chosen control's offsets or the pivot). */
export function routeDraftValue(commands: SampledRouteCommands, edit: RouteEdit): Point {
  if (edit === 'waypoint') return { ...commands.waypointDrafts.peek() };
  if (edit === 'pivot') return { ...commands.pivotDrafts.peek() };
  const drafts = commands.cubicDrafts.peek();
  return commands.control.peek() === 'start' ? { x: drafts.startX, y: drafts.startY } : { x: drafts.endX, y: drafts.endY };
}

// The route and pivot commands of the sampled motion stage for the one picked
// root or complete outer group: a saved waypoint of its remembered span's
// path, the cubic start and end controls of a path without waypoints, and the
// saved pivot at the frame. Each edit selects what it changes (reading the
// span and filling typed drafts), prepares a candidate on a plain copy of the
// document (sampledRoutePreparation), previews it as a standing proposal and
// publishes it as one undo step, by its commit button or on the release of a
// drag when authoring on release is on. Route edits regenerate the whole
// span; pivot edits promote the frame first. The state and the root and group
// twins' sentences live in sampledRouteState.
import { batch, computed, effect, type ReadonlySignal } from '@preact/signals';
import type { Point } from '../document/records';
import { checkCubicRoute, checkWaypointRoute, cubicControlsOf, WAYPOINT_NUMBER, type RouteKind } from '../motion/sampledRoutePaths';
import { cubicOffset } from '../motion/selectionTrajectoryRoutes';
import type { SampledPosePick } from './sampledPoseCommands';
import { publishSampledPose, type PreparedSampledPose } from './sampledPosePublication';
import { prepareRouteEdit } from './sampledRoutePreparation';
import { openPivot, routeOf, withRoute } from './sampledRouteSources';
import {
  CUBIC_RELEASE_CHANGED,
  WAYPOINT_DRAFTS,
  WAYPOINT_RELEASE_CHANGED,
  createRouteState,
  draftValues,
  resetRoutes,
  routeTwin,
  routeUnit,
  sameOwner,
  type CubicControl,
  type CubicDraft,
  type CubicSelection,
  type PivotSelection,
  type RouteEdit,
  type RouteEditOptions,
  type RouteGesture,
  type RouteProposal,
  type RouteState,
  type SampledRouteHost,
  type WaypointSelection,
} from './sampledRouteState';

export { CUBIC_CONTROL_NAMES, CUBIC_DRAFTS, ROUTE_TWINS } from './sampledRouteState';
export type {
  CubicControl,
  CubicDraft,
  CubicSelection,
  PivotSelection,
  RouteEdit,
  RouteEditOptions,
  RouteGesture,
  RouteProposal,
  RouteProposalKind,
  RouteSelection,
  RouteTwin,
  SampledRouteHost,
  WaypointSelection,
} from './sampledRouteState';

/** Why a press on a route or pivot marker is refused when the pick no longer resolves to the selection's owner. */
const PRESS_CHANGED: Record<RouteKind, Record<RouteEdit, string>> = {
  root: { waypoint: 'The original waypoint root changed.', trajectory: 'The original cubic root changed.', pivot: 'The original pivot changed.' },
  group: { waypoint: 'The original waypoint group changed.', trajectory: 'The original trajectory group changed.', pivot: 'The original pivot group changed.' },
};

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

/** Runs a select command: its message is shown, nothing else changes on a refusal. */
function selecting(host: SampledRouteHost, run: () => void): void {
  try {
    run();
    host.clearError();
  } catch (error) {
    host.showError(error);
  }
}

/** Cancels the handle session and clears every other selection and every pose option. */
function startSelection(state: RouteState): void {
  state.host.cancelHandleSession();
  resetRoutes(state);
  state.host.resetPoseDrafts();
}

function selectWaypoints(state: RouteState): void {
  selecting(state.host, () => {
    startSelection(state);
    const selection = withRoute(state.host, false, (source, owner) => {
      const { route, admit } = routeOf(source, owner);
      checkWaypointRoute(route.path);
      admit();
      const { unit: kind, pick, origin, path } = route;
      return { route: { unit: kind, pick, owner, origin, path }, index: null, point: null };
    });
    state.waypoint.value = selection;
  });
}

function chooseWaypointNumber(state: RouteState, text: string): void {
  const { host, waypoint } = state;
  const selection = waypoint.peek();
  if (selection === null) return;
  state.standing.value = null;
  state.typing.value += 1;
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
    state.waypointDrafts.value = { x: point.x, y: point.y };
    state.waypointInput.value += 1;
  });
  host.clearError();
}

function selectTrajectory(state: RouteState): void {
  selecting(state.host, () => {
    startSelection(state);
    const selection = withRoute(state.host, false, (source, owner) => {
      const { route, admit } = routeOf(source, owner);
      const { path } = route;
      checkCubicRoute(route.unit, path);
      admit();
      const { unit: kind, pick, origin } = route;
      return { route: { unit: kind, pick, owner, origin, path }, start: origin, end: { x: route.last.x, y: route.last.y }, leaderId: route.leader.id };
    });
    batch(() => {
      state.cubic.value = selection;
      state.cubicDrafts.value = cubicControlsOf(selection.route.path);
    });
  });
}

function selectPivot(state: RouteState): void {
  selecting(state.host, () => {
    startSelection(state);
    const opened = openPivot(state.host, false);
    try {
      const { source, owner, point, shared } = opened;
      batch(() => {
        state.pivot.value = { unit: source.unit, pick: source.pick, owner, point, shared };
        state.pivotDrafts.value = { ...point };
      });
    } finally {
      opened.dispose();
    }
  });
}

/** Typing a draft cancels the handle session and drops the proposal. */
function typed(state: RouteState, write: () => void): void {
  state.host.cancelHandleSession();
  batch(() => {
    write();
    state.standing.value = null;
    state.typing.value += 1;
  });
}

function setOption(state: RouteState, edit: RouteEdit, option: 'drag' | 'author', on: boolean): void {
  state.host.cancelHandleSession();
  if (option === 'drag' && on) state.host.pointDragsOff?.();
  const now = state.options.peek();
  const current = now[edit];
  const next = option === 'drag' ? { ...current, drag: on, policy: current.policy + 1 } : { ...current, author: on, releasePolicy: current.releasePolicy + 1 };
  batch(() => {
    state.options.value = { ...now, [edit]: next };
    state.standing.value = null;
  });
}

/** The standing proposal while the pick, the stage's stamp and the edit's drafts are those it was made from. */
function shownProposal(state: RouteState): ReadonlySignal<RouteProposal | null> {
  const { stage } = state.host;
  return computed(() => {
    const current = state.standing.value;
    const pick = stage.pick.value;
    if (current === null || !stage.shown.value || pick === null || JSON.stringify(pick) !== JSON.stringify(current.pick)) return null;
    if (stage.presentation.value?.stamp !== current.stamp || draftValues(state, current.edit) !== current.values) return null;
    return current;
  });
}

function propose(state: RouteState, edit: RouteEdit): void {
  const { host } = state;
  const prepared = prepareRouteEdit(state, edit);
  const pose = host.sample(prepared.candidate, prepared.owner.frame, routeUnit(host) === 'group');
  prepared.validate();
  const stamp = host.stage.presentation.peek()?.stamp;
  if (stamp === undefined) throw new Error(routeTwin(host).sourceChanged);
  state.standing.value = { kind: routeTwin(host).proposal[edit], edit, pick: prepared.pick as SampledPosePick, stamp, values: draftValues(state, edit), pose };
}

/** Publishes a prepared edit as one undo step under its label, then goes back to the select tool. */
function publish(state: RouteState, prepared: PreparedSampledPose, label: string): void {
  const { host } = state;
  const editor = {
    store: host.store,
    selectionSetOpen: () => host.stage.options.peek().multiple,
    leaveSampledStage: () => {
      resetRoutes(state);
      host.stage.leave();
    },
    clearError: host.clearError,
  };
  publishSampledPose(editor, prepared, label);
  host.chooseSelectTool();
}

function commitLabel(host: SampledRouteHost, edit: RouteEdit): string {
  const say = routeTwin(host);
  return edit === 'waypoint' ? say.waypointCommit : edit === 'trajectory' ? say.cubicCommit : say.pivotCommit;
}

function releaseLabel(host: SampledRouteHost, edit: RouteEdit): string {
  const say = routeTwin(host);
  return edit === 'waypoint' ? say.waypointRelease : edit === 'trajectory' ? say.cubicRelease : say.pivotRelease;
}

const releaseChanged = (host: SampledRouteHost, edit: RouteEdit) => (edit === 'waypoint' ? WAYPOINT_RELEASE_CHANGED : edit === 'trajectory' ? CUBIC_RELEASE_CHANGED : routeTwin(host).pivotReleaseChanged);

/** The gesture a drag of the edit's handle starts with: the pick resolved again on a fresh copy must still name the selection's owner (and, for a pivot, its saved point). */
function beginGesture(state: RouteState, edit: RouteEdit): RouteGesture {
  const { host, pivot } = state;
  const selection = edit === 'waypoint' ? state.waypoint.peek()?.route : edit === 'trajectory' ? state.cubic.peek()?.route : pivot.peek();
  if (!selection) throw new Error(edit === 'pivot' ? routeTwin(host).pivotDrafts : edit === 'waypoint' ? WAYPOINT_DRAFTS : routeTwin(host).cubicDrafts);
  const changed = PRESS_CHANGED[routeUnit(host)][edit];
  if (edit === 'pivot') {
    const opened = openPivot(host, true);
    try {
      const same = sameOwner(opened.owner, selection.owner) || opened.owner.spanId === selection.owner.spanId;
      if (!same) throw new Error(changed);
      if (opened.point.x !== pivot.peek()!.point.x || opened.point.y !== pivot.peek()!.point.y) throw new Error('The original pivot changed.');
    } finally {
      opened.dispose();
    }
  } else if (!sameOwner(withRoute(host, true, (_source, owner) => owner), selection.owner)) throw new Error(changed);
  const { policy, releasePolicy } = state.options.peek()[edit];
  return { edit, policy, releasePolicy, owner: selection.owner };
}

/** Publishes a drag's release from the drafts it wrote; throws when the authoring option or the owner changed. */
function release(state: RouteState, gesture: RouteGesture): void {
  const { host } = state;
  const { edit } = gesture;
  const current = state.options.peek()[edit];
  if (!current.author || current.policy !== gesture.policy || current.releasePolicy !== gesture.releasePolicy) throw new Error(releaseChanged(host, edit));
  const prepared = prepareRouteEdit(state, edit, true);
  if (!sameOwner(prepared.owner, gesture.owner) && !(edit === 'pivot' && prepared.owner.spanId === gesture.owner.spanId)) throw new Error(releaseChanged(host, edit));
  publish(state, prepared, releaseLabel(host, edit));
}

/** Clears the waypoint and cubic selections with their drafts, options and proposal; the pivot stays. */
function clearRoutes(state: RouteState): void {
  batch(() => {
    state.waypoint.value = null;
    state.cubic.value = null;
    state.waypointDrafts.value = { x: 0, y: 0 };
    state.cubicDrafts.value = cubicControlsOf(undefined);
    state.control.value = 'start';
    const now = state.options.peek();
    const off = (current: RouteEditOptions) => ({ drag: false, author: false, policy: current.policy + 1, releasePolicy: current.releasePolicy + 1 });
    state.options.value = { ...now, waypoint: off(now.waypoint), trajectory: off(now.trajectory) };
    if (state.standing.peek() !== null && state.standing.peek()!.edit !== 'pivot') state.standing.value = null;
  });
}

/** Clears the selections on a new pick and on every stage change; answers the disposer. */
function watchPick(state: RouteState): () => void {
  const { stage } = state.host;
  let last = JSON.stringify(stage.pick.peek());
  const stopPick = effect(() => {
    const now = JSON.stringify(stage.pick.value);
    if (now === last) return;
    last = now;
    resetRoutes(state);
  });
  const stopStage = stage.listen(() => resetRoutes(state));
  return () => {
    stopPick();
    stopStage();
  };
}

export function createSampledRouteCommands(host: SampledRouteHost): SampledRouteCommands {
  const state = createRouteState(host);
  const { waypointDrafts, cubicDrafts, control, pivotDrafts, standing } = state;
  return {
    waypoint: state.waypoint,
    waypointDrafts,
    cubic: state.cubic,
    cubicDrafts,
    control,
    pivot: state.pivot,
    pivotDrafts,
    options: state.options,
    proposal: shownProposal(state),
    typing: state.typing,
    unit: () => routeUnit(host),
    selectWaypoints: () => selectWaypoints(state),
    chooseWaypointNumber: (text) => chooseWaypointNumber(state, text),
    setWaypointDraft(axis, value) {
      typed(state, () => {
        waypointDrafts.value = { ...waypointDrafts.peek(), [axis]: value };
        state.waypointInput.value += 1;
      });
    },
    selectTrajectory: () => selectTrajectory(state),
    setCubicDraft(draft, value) {
      typed(state, () => (cubicDrafts.value = { ...cubicDrafts.peek(), [draft]: value }));
    },
    chooseControl(next) {
      typed(state, () => (control.value = next));
    },
    selectPivot: () => selectPivot(state),
    setPivotDraft(axis, value) {
      typed(state, () => (pivotDrafts.value = { ...pivotDrafts.peek(), [axis]: value }));
    },
    setOption: (edit, option, on) => setOption(state, edit, option, on),
    prepare: (edit, gesture = false) => prepareRouteEdit(state, edit, gesture),
    preview(edit) {
      try {
        propose(state, edit);
        host.clearError();
      } catch (error) {
        host.showError(error);
      }
    },
    propose: (edit) => propose(state, edit),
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
        publish(state, prepareRouteEdit(state, edit), commitLabel(host, edit));
      } catch (error) {
        host.showError(error);
      }
    },
    beginGesture: (edit) => beginGesture(state, edit),
    release: (gesture) => release(state, gesture),
    discardProposal() {
      standing.value = null;
    },
    reset: () => resetRoutes(state),
    clearRoutes: () => clearRoutes(state),
    install: () => watchPick(state),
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
    const saved = cubicOffset(selection.route.path, control);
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

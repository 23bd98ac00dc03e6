// The route and group pivot editors of the sampled symbol stage: the shared
// pivot of the picked complete group, a saved waypoint of the picked root's
// or group's remembered span, and the span's cubic start and end controls.
// Each editor is a row: what it needs of the pick and of the span's saved
// path (the route rules), the original values its drafts start from, which
// drafts count as a change, the capture operation that prepares it, and its
// sentences and labels. Route edits regenerate the whole span; the group
// pivot promotes the frame first. Their canvas drags are rows of the target
// drag machine: each owns the canvas while its target is chosen, shows one
// marker (the group pivot, the chosen waypoint at the leader's start plus its
// offsets, or the start or end control by role at the leader's start or end
// plus the control's offsets) and moves the drafts by the pointer's travel.
import type { MotionPath } from '../document/motionPath';
import type { Point, Shape } from '../document/records';
import { currentPivot } from '../motion/sharedEndpointCurves';
import { CUBIC_CONTROL_FIELDS, checkCubicRoute, checkWaypointRoute, cubicControlsOf, withCubicControls, withWaypointAt, WAYPOINT_NUMBER, type CubicField, type RouteKind } from '../motion/sampledRoutePaths';
import { endpointEditPivot } from '../motion/sharedEndpoints';
import { cubicOffset } from '../motion/selectionTrajectoryRoutes';
import type { SampledGroup, SampledRoute, SampledSymbolCapture, SampledUnit } from './sampledSymbol';
import type { ChosenTarget, PickedUnit, RouteTargetKind, TargetDrafts, TargetDragRow, TargetRow } from './sampledSymbolTargetRows';
import { finiteChange, pickedShapes } from './sampledSymbolView';


export const NO_ROOT = 'Choose one original sampled root.';
export const NO_GROUP = 'Choose one complete original sampled group.';
export const ROUTE_ORBIT: Record<RouteKind, string> = {
  root: 'Root tangent or custom-pivot trajectories require separate orbit admission.',
  group: 'Group tangent or custom-pivot trajectories require separate orbit admission.',
};

const POINT_FIELDS = ['x', 'y'] as const;

/** The help line of the group pivot editor, by its drag and author options. */
export function groupPivotHelp(drag: boolean, author: boolean): string {
  if (!drag) return 'Numeric group pivot selected. Enable pivot dragging or a group transform to resume canvas input.';
  return author
    ? 'Drag the original group pivot. Shift constrains the document axis. Valid release authors one local edit.'
    : 'Drag the original group pivot marker. Shift constrains the document axis. Release sets unapplied coordinates; commit explicitly.';
}

/**
 * What a route editor needs of the span: a waypoint editor a saved path with waypoints; a trajectory editor a path
 * without waypoint data (the root editor refusing `curvedWaypoints` true, the group editor any `curvedWaypoints`);
 * every route editor a path without `tangent` and a rotation without saved group pivots or a rigid pivot.
 */
export function checkRouteRules(edit: 'waypoint' | 'trajectory', unit: RouteKind, route: Pick<SampledRoute, 'path' | 'rotation'>): void {
  const path = route.path;
  if (edit === 'waypoint') checkWaypointRoute(path);
  else checkCubicRoute(unit, path);
  if (path?.tangent === true || route.rotation?.savedGroupPivots === true || route.rotation?.rigidPivot !== undefined) throw new Error(ROUTE_ORBIT[unit]);
}

/**
 * The group's common pivot (the members' saved pivot where they all have one agreeing within 0.00001, else the centre of
 * their joint box), and whether every member's own pivot is exactly that point, in which case only another point moves
 * a pivot.
 */
export function groupPivotTarget(members: readonly Shape[]): { point: Point; exact: boolean } {
  const point = endpointEditPivot(members);
  return {
    point,
    exact: members.every((shape) => {
      const own = currentPivot(shape);
      return own.x === point.x && own.y === point.y;
    }),
  };
}

const ownerOf = (capture: SampledSymbolCapture, unit: RouteKind, pick: PickedUnit) =>
  unit === 'group' ? capture.resolveGroup(pick.layerId, pick.shapeId) : capture.resolve(pick.layerId, pick.shapeId);

const prepareRoute = (capture: SampledSymbolCapture, owner: SampledUnit | SampledGroup, path: MotionPath) =>
  'memberIds' in owner ? capture.prepareGroupTrajectory(owner, path) : capture.prepareTrajectory(owner, path);

const routeOwner = (target: ChosenTarget) => target.owner as SampledUnit | SampledGroup;
const offsetFrom = (origin: Point | undefined, x: number, y: number): Point => ({ x: (origin?.x ?? 0) + x, y: (origin?.y ?? 0) + y });

/** A saved waypoint of the span: the route is read and checked; without a waypoint number the drafts stay empty. */
function waypointRow(unit: RouteKind): TargetRow {
  const word = unit === 'group' ? 'group' : 'root';
  return {
    kind: `${unit}-waypoint`,
    group: unit === 'group',
    fields: POINT_FIELDS,
    resolve(capture, pick, ref) {
      const owner = ownerOf(capture, unit, pick);
      const route = capture.readRoute(owner);
      checkRouteRules('waypoint', unit, route);
      if (ref.index === undefined) return { owner, original: {} as TargetDrafts, origin: route.origin };
      const point = Number.isSafeInteger(ref.index) ? route.path!.waypoints![ref.index] : undefined;
      if (!point) throw new Error(WAYPOINT_NUMBER);
      return { owner, original: { x: point.x, y: point.y }, origin: route.origin };
    },
    changes: (target, drafts) => target.ref.index !== undefined && finiteChange(POINT_FIELDS, target.original, drafts),
    prepare(capture, target, drafts) {
      const owner = routeOwner(target);
      return prepareRoute(capture, owner, withWaypointAt(capture.readRoute(owner).path!, target.ref.index!, { x: drafts.x, y: drafts.y }));
    },
    wrongMode: unit === 'group' ? NO_GROUP : NO_ROOT,
    refused: 'Choose an original waypoint and finite changed offsets.',
    targetChanged: 'The original symbol waypoint, index or target changed.',
    ownerChanged: 'The original waypoint membership changed.',
    selectionChanged: 'The original saved waypoint route changed.',
    previewStatus: 'Unapplied saved waypoint position. Picks retain original sampled artwork.',
    selectLabel: `Select original sampled symbol ${word} waypoints`,
    previewLabel: `Preview sampled symbol ${word} waypoint position`,
    publishLabel: `Commit sampled symbol ${word} waypoint position`,
    clearsCanvasOptions: true,
  };
}

/** The span's four cubic controls; a span without a path starts from all four 0. */
function trajectoryRow(unit: RouteKind): TargetRow {
  const word = unit === 'group' ? 'group' : 'root';
  return {
    kind: `${unit}-trajectory`,
    group: unit === 'group',
    fields: CUBIC_CONTROL_FIELDS,
    resolve(capture, pick) {
      const owner = ownerOf(capture, unit, pick);
      const route = capture.readRoute(owner);
      checkRouteRules('trajectory', unit, route);
      return { owner, original: cubicControlsOf(route.path), origin: route.origin, end: route.end };
    },
    changes: (target, drafts) => finiteChange(CUBIC_CONTROL_FIELDS, target.original, drafts),
    prepare(capture, target, drafts) {
      const owner = routeOwner(target);
      return prepareRoute(capture, owner, withCubicControls(capture.readRoute(owner).path, drafts as Record<CubicField, number>));
    },
    wrongMode: unit === 'group' ? NO_GROUP : NO_ROOT,
    refused: `Enter finite changed cubic ${word} trajectory controls.`,
    targetChanged: 'The original sampled symbol trajectory or controls changed.',
    ownerChanged: 'The original trajectory membership changed.',
    selectionChanged: `The original ${word} trajectory changed.`,
    previewStatus: `Unapplied ${word} trajectory. Picks retain original sampled artwork.`,
    selectLabel: `Select original sampled symbol ${word} trajectory`,
    previewLabel: `Preview sampled symbol ${word} trajectory`,
    publishLabel: `Commit sampled symbol ${word} trajectory`,
    clearsCanvasOptions: true,
  };
}

const groupPivotRow: TargetRow = {
  kind: 'group-pivot',
  group: true,
  fields: POINT_FIELDS,
  resolve(capture, pick) {
    const owner = capture.resolveGroup(pick.layerId, pick.shapeId);
    const { point, exact } = groupPivotTarget(pickedShapes(capture.scene, pick.layerId, pick.shapeId, true));
    return { owner, original: { x: point.x, y: point.y }, exact };
  },
  changes: (target, drafts) => (target.exact ? finiteChange(POINT_FIELDS, target.original, drafts) : POINT_FIELDS.every((field) => Number.isFinite(drafts[field]))),
  prepare: (capture, target, drafts) => capture.prepareGroupPivotPosition(target.owner as SampledGroup, { x: drafts.x, y: drafts.y }),
  refused: 'Choose an original complete group and finite changed pivot.',
  targetChanged: 'Sampled symbol pivot or target changed.',
  ownerChanged: 'The original sampled pivot owner changed.',
  selectionChanged: 'The original group pivot changed.',
  previewStatus: 'Unapplied group pivot position. Artwork remains fixed.',
  selectLabel: 'Select original sampled symbol group pivot',
  previewLabel: 'Preview sampled symbol group pivot position',
  publishLabel: 'Promote and position sampled symbol group pivot',
  clearsCanvasOptions: true,
};

export const ROUTE_ROWS: Record<RouteTargetKind, TargetRow> = {
  'group-pivot': groupPivotRow,
  'root-waypoint': waypointRow('root'),
  'group-waypoint': waypointRow('group'),
  'root-trajectory': trajectoryRow('root'),
  'group-trajectory': trajectoryRow('group'),
};

const POINT_AXES = POINT_FIELDS;
const START_AXES = ['startX', 'startY'] as const;
const END_AXES = ['endX', 'endY'] as const;

/** The chosen target's one marker at its original place, when a target is chosen (for waypoints, with a number). */
const chosenMarker = (kind: RouteTargetKind, at: (target: ChosenTarget, drafts: TargetDrafts, role: 'start' | 'end') => Point): TargetDragRow['markers'] =>
  (_capture, _pick, editor) => {
    const { target } = editor;
    if (!target || Object.keys(target.original).length === 0) return [];
    return [{ kind, ref: target.ref, point: at(target, target.original, editor.options.role ?? 'start') }];
  };

const waypointAt = (target: ChosenTarget, drafts: TargetDrafts) => offsetFrom(target.origin, drafts.x, drafts.y);
const controlAt = (target: ChosenTarget, drafts: TargetDrafts, role: 'start' | 'end') => {
  const offset = cubicOffset(drafts as Record<CubicField, number>, role);
  return offsetFrom(role === 'end' ? target.end : target.origin, offset.x, offset.y);
};

function waypointDragRow(unit: RouteKind): TargetDragRow {
  const word = unit === 'group' ? 'group' : 'root';
  const kind: RouteTargetKind = `${unit}-waypoint`;
  return {
    kind,
    option: `Drag sampled symbol ${word} waypoints`,
    author: `Author sampled symbol ${word} waypoint on release`,
    noun: 'waypoint',
    dragging: { authoring: 'Dragging an unapplied saved waypoint.', explicit: 'Dragging an unapplied saved waypoint.' },
    released: 'Unapplied saved waypoint position. Release did not change history.',
    messages: {
      press: 'The original symbol waypoint capture changed.',
      view: 'The waypoint view changed.',
      lost: 'The original symbol waypoint drag changed.',
      owner: unit === 'group' ? 'The original waypoint group changed.' : 'The original waypoint membership changed.',
      preview: 'Invalid isolated waypoint preview request.',
      pointer: 'Invalid waypoint pointer coordinates.',
      authoring: unit === 'group' ? 'Waypoint release authoring changed.' : 'Root waypoint release authoring changed.',
    },
    axes: () => POINT_AXES,
    at: waypointAt,
    markers: chosenMarker(kind, waypointAt),
    ownsCanvas: true,
  };
}

function controlDragRow(unit: RouteKind): TargetDragRow {
  const kind: RouteTargetKind = `${unit}-trajectory`;
  const group = unit === 'group';
  return {
    kind,
    option: group ? 'Drag sampled symbol group cubic controls' : 'Drag sampled symbol cubic controls',
    author: group ? 'Author sampled symbol group cubic control on release' : 'Author sampled symbol cubic control on release',
    noun: 'cubic control',
    dragging: { authoring: 'Dragging an unapplied cubic control.', explicit: 'Dragging an unapplied cubic control.' },
    released: 'Unapplied cubic control. Release did not change history.',
    messages: {
      press: 'The original symbol cubic control capture changed.',
      view: 'The original symbol cubic control drag changed.',
      lost: 'The original symbol cubic control drag changed.',
      owner: 'The original cubic root changed.',
      preview: 'Invalid isolated cubic preview request.',
      pointer: 'Invalid cubic control pointer.',
      authoring: group ? 'Group cubic control release authoring changed.' : 'Cubic control release authoring changed.',
    },
    axes: (options) => (options.role === 'end' ? END_AXES : START_AXES),
    at: (target, drafts, options) => controlAt(target, drafts, options.role ?? 'start'),
    markers: chosenMarker(kind, controlAt),
    ownsCanvas: true,
  };
}

const groupPivotDragRow: TargetDragRow = {
  kind: 'group-pivot',
  option: 'Drag sampled symbol group pivots',
  author: 'Author sampled symbol group pivot on release',
  noun: 'group pivot',
  dragging: { authoring: 'Dragging an unapplied group pivot. Artwork stays fixed.', explicit: 'Dragging an unapplied group pivot. Artwork stays fixed.' },
  released: 'Unapplied group pivot position. Release did not change history.',
  messages: {
    press: 'The sampled symbol group pivot capture changed.',
    view: 'The group pivot view changed.',
    lost: 'Sampled symbol group pivot drag changed or lost its view.',
    owner: 'The original sampled pivot group changed.',
    preview: 'The original pivot group changed.',
    pointer: 'Invalid group pivot pointer coordinates.',
    authoring: 'Group pivot release authoring changed.',
  },
  axes: () => POINT_AXES,
  at: (_target, drafts) => ({ x: drafts.x, y: drafts.y }),
  markers: chosenMarker('group-pivot', (_target, drafts) => ({ x: drafts.x, y: drafts.y })),
  ownsCanvas: true,
};

export const ROUTE_DRAG_ROWS: Record<RouteTargetKind, TargetDragRow> = {
  'group-pivot': groupPivotDragRow,
  'root-waypoint': waypointDragRow('root'),
  'group-waypoint': waypointDragRow('group'),
  'root-trajectory': controlDragRow('root'),
  'group-trajectory': controlDragRow('group'),
};

// The route and group pivot editors of the sampled symbol stage: the shared
// pivot of the picked complete group, a saved waypoint of the picked root's
// or group's remembered span, and the span's cubic start and end controls.
// Each editor is a row: what it needs of the pick and of the span's saved
// path (the route rules), the original values its drafts start from, which
// drafts count as a change, the capture operation that prepares it, and its
// sentences and labels. Route edits regenerate the whole span; the group
// pivot promotes the frame first.
import type { MotionPath } from '../document/motionPath';
import type { Point, Shape, SymbolDefinition } from '../document/records';
import { currentPivot } from '../motion/sharedEndpointCurves';
import { endpointEditPivot } from '../motion/sharedEndpoints';
import type { SampledGroup, SampledRoute, SampledSymbolCapture, SampledUnit } from './sampledSymbol';
import { pickedShapes } from './sampledSymbolView';

export type RouteTargetKind = 'group-pivot' | 'root-waypoint' | 'group-waypoint' | 'root-trajectory' | 'group-trajectory';
type RouteUnit = 'root' | 'group';

export const NO_ROOT = 'Choose one original sampled root.';
export const NO_GROUP = 'Choose one complete original sampled group.';
export const NO_WAYPOINT_PATH = 'Choose an original saved waypoint path. Cubic routes are not converted.';
export const WAYPOINT_NUMBER = 'Choose an original saved waypoint number.';
export const CUBIC_WAYPOINT_DATA = 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.';
export const ROUTE_ORBIT: Record<RouteUnit, string> = {
  root: 'Root tangent or custom-pivot trajectories require separate orbit admission.',
  group: 'Group tangent or custom-pivot trajectories require separate orbit admission.',
};

export const CUBIC_FIELDS = ['startX', 'startY', 'endX', 'endY'] as const;
const POINT_FIELDS = ['x', 'y'] as const;
const STRAIGHT: MotionPath = { startX: 0, startY: 0, endX: 0, endY: 0 };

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
export function checkRouteRules(edit: 'waypoint' | 'trajectory', unit: RouteUnit, route: Pick<SampledRoute, 'path' | 'rotation'>): void {
  const path = route.path;
  if (edit === 'waypoint' && (path?.waypoints?.length ?? 0) === 0) throw new Error(NO_WAYPOINT_PATH);
  if (edit === 'trajectory' && path) {
    const curved = unit === 'group' ? path.curvedWaypoints !== undefined : path.curvedWaypoints === true;
    if (path.waypoints !== undefined || path.waypointTangents !== undefined || path.waypointIncoming !== undefined || curved) throw new Error(CUBIC_WAYPOINT_DATA);
  }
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

export type RouteDrafts = Readonly<Record<string, number>>;

/** What a route target resolves to: the owner the capture answers, the original field values, and for the group pivot whether it must move. */
export interface ResolvedRoute {
  owner: SampledUnit | SampledGroup;
  original: RouteDrafts;
  exact?: boolean;
}

export interface PickedRouteUnit {
  layerId: string;
  shapeId: string;
}

export interface RouteRow {
  kind: RouteTargetKind;
  group: boolean;
  fields: readonly string[];
  resolve(capture: SampledSymbolCapture, pick: PickedRouteUnit, ref: { index?: number }): ResolvedRoute;
  changes(target: ResolvedRoute, drafts: RouteDrafts): boolean;
  prepare(capture: SampledSymbolCapture, target: ResolvedRoute & { ref: { index?: number } }, drafts: RouteDrafts): SymbolDefinition;
  /** The refusal of a pick in the other mode. */
  wrongMode: string;
  refused: string;
  targetChanged: string;
  ownerChanged: string;
  selectionChanged: string;
  previewStatus: string;
  selectLabel: string;
  previewLabel: string;
  publishLabel: string;
  clearsCanvasOptions: true;
}

const finiteChange = (fields: readonly string[], original: RouteDrafts, drafts: RouteDrafts) =>
  fields.every((field) => Number.isFinite(drafts[field])) && fields.some((field) => drafts[field] !== original[field]);

const ownerOf = (capture: SampledSymbolCapture, unit: RouteUnit, pick: PickedRouteUnit) =>
  unit === 'group' ? capture.resolveGroup(pick.layerId, pick.shapeId) : capture.resolve(pick.layerId, pick.shapeId);

const prepareRoute = (capture: SampledSymbolCapture, owner: SampledUnit | SampledGroup, path: MotionPath) =>
  'memberIds' in owner ? capture.prepareGroupTrajectory(owner, path) : capture.prepareTrajectory(owner, path);

/** A saved waypoint of the span: the route is read and checked; without a waypoint number the drafts stay empty. */
function waypointRow(unit: RouteUnit): RouteRow {
  const word = unit === 'group' ? 'group' : 'root';
  return {
    kind: `${unit}-waypoint`,
    group: unit === 'group',
    fields: POINT_FIELDS,
    resolve(capture, pick, ref) {
      const owner = ownerOf(capture, unit, pick);
      const route = capture.readRoute(owner);
      checkRouteRules('waypoint', unit, route);
      if (ref.index === undefined) return { owner, original: {} as RouteDrafts };
      const point = Number.isSafeInteger(ref.index) ? route.path!.waypoints![ref.index] : undefined;
      if (!point) throw new Error(WAYPOINT_NUMBER);
      return { owner, original: { x: point.x, y: point.y } };
    },
    changes: (target, drafts) => Object.keys(target.original).length > 0 && finiteChange(POINT_FIELDS, target.original, drafts),
    prepare(capture, target, drafts) {
      const saved = capture.readRoute(target.owner).path!;
      const index = target.ref.index;
      return prepareRoute(capture, target.owner, { ...saved, waypoints: saved.waypoints!.map((point, at) => (at === index ? { x: drafts.x, y: drafts.y } : point)) });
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
function trajectoryRow(unit: RouteUnit): RouteRow {
  const word = unit === 'group' ? 'group' : 'root';
  return {
    kind: `${unit}-trajectory`,
    group: unit === 'group',
    fields: CUBIC_FIELDS,
    resolve(capture, pick) {
      const owner = ownerOf(capture, unit, pick);
      const route = capture.readRoute(owner);
      checkRouteRules('trajectory', unit, route);
      const path = route.path ?? STRAIGHT;
      return { owner, original: { startX: path.startX, startY: path.startY, endX: path.endX, endY: path.endY } };
    },
    changes: (target, drafts) => finiteChange(CUBIC_FIELDS, target.original, drafts),
    prepare(capture, target, drafts) {
      const saved = capture.readRoute(target.owner).path ?? STRAIGHT;
      return prepareRoute(capture, target.owner, { ...saved, startX: drafts.startX, startY: drafts.startY, endX: drafts.endX, endY: drafts.endY });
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

const groupPivotRow: RouteRow = {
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
  wrongMode: 'Choose an original complete group and finite changed pivot.',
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

export const ROUTE_ROWS: Record<RouteTargetKind, RouteRow> = {
  'group-pivot': groupPivotRow,
  'root-waypoint': waypointRow('root'),
  'group-waypoint': waypointRow('group'),
  'root-trajectory': trajectoryRow('root'),
  'group-trajectory': trajectoryRow('group'),
};

// How the motion panel's controls change a recipe's rotation and path values
// before they are used: turning direction and rigid-group switches, path
// switches and waypoints, aligned joins, curves fitted through straight
// waypoints, the path canvas handles and freehand capture, the interior node
// pair text, and the rigid-group preview's sampling.
import { hypot } from '../base/deterministicMath';
import type { ContourPoint, PathPoint, Point, Shape } from '../document/records';
import type { MotionPath, PathOffset } from '../document/motionPath';
import type { MotionRotation } from '../document/rotation';
import { fitCurves } from '../geometry/curveFitting';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { matchShapePair, type ArtworkHint } from '../geometry/artworkMatching';
import { matchContourNodes, type NodeHintPair } from '../geometry/nodeMatching';
import type { ContourAlignment } from '../document/motionRecords';
import { alignContours, contoursOf } from './contourMotion';
import { pathFromGuide } from './motionGuides';
import { evaluateMotionPath } from './motionPathSampler';
import { rigidGroupPose, solveRigidGroups } from './rigidGroups';

export const DEFAULT_ROTATION: Readonly<MotionRotation> = Object.freeze({ direction: 'shortest', turns: 0 });
export const DEFAULT_FIT_TOLERANCE = 0.25;

// ------------------------------------------------------------ rotation

export type RotationSwitch = 'rigidGroups' | 'uniformGroupScale' | 'axisGroupScale' | 'axisGroupShear' | 'customPivot' | 'savedGroupPivots';

/** The direction select: "shortest" always turns 0 extra times. */
export function setRotationDirection(value: MotionRotation, direction: MotionRotation['direction']): MotionRotation {
  return direction === 'shortest' ? { ...value, direction, turns: 0 } : { ...value, direction };
}

/** "Extra full turns": a whole number of at least 0. */
export function setRotationTurns(value: MotionRotation, turns: number): MotionRotation {
  if (!Number.isSafeInteger(turns) || turns < 0) return value;
  return { ...value, turns };
}

const RIGID_FIELDS = ['groupDepth', 'savedGroupPivots', 'uniformGroupScale', 'axisGroupScale', 'axisGroupShear', 'rigidPivot'] as const;

function without(value: MotionRotation, ...fields: (keyof MotionRotation)[]): MotionRotation {
  const next = { ...value };
  for (const field of fields) delete next[field];
  return next;
}

/** One of the rigid-group checkboxes turned on or off, with the fields each switch removes. */
export function setRotationSwitch(value: MotionRotation, control: RotationSwitch, on: boolean): MotionRotation {
  switch (control) {
    case 'rigidGroups':
      return on ? { ...value, rigidGroups: true } : without(value, 'rigidGroups', ...RIGID_FIELDS);
    case 'uniformGroupScale':
      return on ? { ...without(value, 'axisGroupScale', 'axisGroupShear'), uniformGroupScale: true } : without(value, 'uniformGroupScale');
    case 'axisGroupScale':
      return on ? { ...without(value, 'uniformGroupScale'), axisGroupScale: true } : without(value, 'axisGroupScale', 'axisGroupShear');
    case 'axisGroupShear':
      return on ? { ...value, axisGroupShear: true } : without(value, 'axisGroupShear');
    case 'customPivot':
      return on ? { ...without(value, 'savedGroupPivots'), rigidPivot: { x: 0, y: 0 } } : without(value, 'rigidPivot');
    case 'savedGroupPivots':
      return on ? { ...without(value, 'rigidPivot'), savedGroupPivots: true } : without(value, 'savedGroupPivots');
  }
}

/** "Group nesting level": a whole number of at least 0. */
export function setGroupDepth(value: MotionRotation, depth: number): MotionRotation {
  if (!Number.isSafeInteger(depth) || depth < 0) return value;
  return { ...value, groupDepth: depth };
}

/** The rigid groups checkbox's label. */
export function rigidGroupsLabel(value: MotionRotation): string {
  return (value.groupDepth ?? 0) > 0 ? 'Move nested groups rigidly' : 'Move outer groups rigidly';
}

// ------------------------------------------------------------ path

export const NEW_POSITION_PATH: Readonly<MotionPath> = Object.freeze({ startX: 0, startY: -100, endX: 0, endY: -100 });

export type PathSwitch = 'waypoints' | 'curvedWaypoints' | 'waypointTangents' | 'waypointIncoming' | 'distance' | 'tangent';

const sub = (a: Point, b: Point): PathOffset => ({ x: a.x - b.x, y: a.y - b.y });
const add = (a: Point, b: Point): PathOffset => ({ x: a.x + b.x, y: a.y + b.y });
const scale = (a: Point, k: number): PathOffset => ({ x: a.x * k, y: a.y * k });

function withoutPath(path: MotionPath, ...fields: (keyof MotionPath)[]): MotionPath {
  const next = { ...path };
  for (const field of fields) delete next[field];
  return next;
}

/** The document points of the path's vertices: start, each waypoint, end. */
function vertices(path: MotionPath, start: Point, end: Point): PathOffset[] {
  return [{ x: start.x, y: start.y }, ...(path.waypoints ?? []).map((offset) => add(start, offset)), { x: end.x, y: end.y }];
}

/** Default outgoing handles: a third of the neighbouring chord at the ends, a sixth of the neighbours' chord between. */
function defaultTangents(points: readonly PathOffset[]): PathOffset[] {
  const last = points.length - 1;
  return points.map((point, index) => {
    if (index === 0) return scale(sub(points[1], point), 1 / 3);
    if (index === last) return scale(sub(point, points[last - 1]), 1 / 3);
    return scale(sub(points[index + 1], points[index - 1]), 1 / 6);
  });
}

/** A path switch turned on or off; `start` and `end` are the tween's endpoint origins. */
export function setPathSwitch(path: MotionPath, control: PathSwitch, on: boolean, start: Point, end: Point): MotionPath {
  switch (control) {
    case 'waypoints':
      if (!on) return withoutPath(path, 'waypoints', 'curvedWaypoints', 'waypointTangents', 'waypointIncoming');
      return path.waypoints ? path : { ...path, waypoints: [scale(sub(end, start), 0.5)] };
    case 'curvedWaypoints':
      return on ? { ...path, curvedWaypoints: true } : withoutPath(path, 'curvedWaypoints', 'waypointTangents', 'waypointIncoming');
    case 'waypointTangents':
      if (!on) return withoutPath(path, 'waypointTangents', 'waypointIncoming');
      return path.waypointTangents ? path : { ...path, waypointTangents: defaultTangents(vertices(path, start, end)) };
    case 'waypointIncoming':
      // Off: the incoming handles mirror the outgoing ones again.
      if (!on || !path.waypointTangents) return withoutPath(path, 'waypointIncoming');
      return { ...path, waypointIncoming: (path.waypoints ?? []).map((_, index) => scale(path.waypointTangents![index + 1], -1)) };
    case 'distance':
      return on ? { ...path, distance: true } : withoutPath(path, 'distance');
    case 'tangent':
      return on ? { ...path, tangent: true } : withoutPath(path, 'tangent', 'headingOffset', 'headingOffsetEnd');
  }
}

/** "Add waypoint": a new last waypoint halfway between the last vertex before the end and the end. */
export function addWaypoint(path: MotionPath, start: Point, end: Point): MotionPath {
  const points = vertices(path, start, end);
  const before = points[points.length - 2];
  const point = scale(add(before, end), 0.5);
  const next: MotionPath = { ...path, waypoints: [...(path.waypoints ?? []), sub(point, start)] };
  if (path.waypointTangents) {
    const handle = scale(sub(end, before), 1 / 6);
    const tangents = [...path.waypointTangents];
    tangents.splice(tangents.length - 1, 0, handle);
    next.waypointTangents = tangents;
    if (path.waypointIncoming) next.waypointIncoming = [...path.waypointIncoming, scale(handle, -1)];
  }
  return next;
}

/** "Remove waypoint": drops the last waypoint with its handles; without waypoints the path is a single curve again. */
export function removeWaypoint(path: MotionPath): MotionPath {
  const waypoints = path.waypoints ?? [];
  if (waypoints.length <= 1) return withoutPath(path, 'waypoints', 'curvedWaypoints', 'waypointTangents', 'waypointIncoming');
  const next: MotionPath = { ...path, waypoints: waypoints.slice(0, -1) };
  if (path.waypointTangents) next.waypointTangents = [...path.waypointTangents.slice(0, -2), path.waypointTangents[path.waypointTangents.length - 1]];
  if (path.waypointIncoming) next.waypointIncoming = path.waypointIncoming.slice(0, -1);
  return next;
}

export type JoinAlignment = 'tangent' | 'match';

/**
 * "Align joins for tangent rotation" (`tangent`: each incoming handle points
 * opposite the outgoing one and keeps its length) or "Match join directions
 * and lengths" (`match`: the incoming handle is the negated outgoing one).
 * The result must evaluate with the tween's endpoints.
 */
export function alignJoins(path: MotionPath, mode: JoinAlignment, start: PathPoint | undefined, end: PathPoint | undefined): MotionPath {
  if (!start || !end) throw new Error('Choose matching tween endpoints.');
  const { waypoints, waypointTangents, waypointIncoming } = path;
  if (!waypoints || !waypointTangents || !waypointIncoming) throw new Error('Choose independent incoming curve handles to align joins.');
  const incoming = waypoints.map((_, index) => {
    const o = waypointTangents[index + 1];
    const n = waypointIncoming[index];
    const length = hypot(n.x, n.y);
    const largest = Math.max(Math.abs(o.x), Math.abs(o.y));
    if (!Number.isFinite(length) || length === 0 || !Number.isFinite(largest) || largest === 0) {
      throw new Error('Join alignment requires nonzero finite incoming and outgoing handle lengths.');
    }
    // Adding 0 turns −0 into 0.
    if (mode === 'match') return { x: -o.x + 0, y: -o.y + 0 };
    const unit = { x: o.x / largest, y: o.y / largest };
    const norm = hypot(unit.x, unit.y);
    return { x: (unit.x / norm) * -length + 0, y: (unit.y / norm) * -length + 0 };
  });
  const next: MotionPath = { ...path, waypointIncoming: incoming, tangent: true };
  try {
    evaluateMotionPath(start, end, next);
  } catch (error) {
    throw new Error(error instanceof Error && error.message ? error.message : 'Join alignment failed.');
  }
  return next;
}

/**
 * "Fit waypoint curves": cubic curves fitted through start, the straight
 * waypoints and end at the tolerance; the curve joins become curved waypoints
 * with their handles. The result must evaluate with the tween's endpoints.
 */
export function fitWaypointCurves(path: MotionPath, start: PathPoint, end: PathPoint, tolerance = DEFAULT_FIT_TOLERANCE): MotionPath {
  if (!path.waypoints || path.curvedWaypoints === true) throw new Error('Choose a straight waypoint path to fit.');
  const polyline = vertices(path, start, end);
  const { curves } = fitCurves(polyline, tolerance);
  const first = curves[0];
  const last = curves[curves.length - 1];
  const next: MotionPath = withoutPath(path, 'waypoints', 'curvedWaypoints', 'waypointTangents', 'waypointIncoming', 'tangent', 'headingOffset', 'headingOffsetEnd');
  next.startX = first[1].x - start.x;
  next.startY = first[1].y - start.y;
  next.endX = last[2].x - end.x;
  next.endY = last[2].y - end.y;
  if (curves.length > 1) {
    next.waypoints = curves.slice(1).map((curve) => sub(curve[0], start));
    next.curvedWaypoints = true;
    next.waypointTangents = [...curves.map((curve) => sub(curve[1], curve[0])), sub(last[3], last[2])];
    next.waypointIncoming = curves.slice(0, -1).map((curve) => sub(curve[2], curve[3]));
  }
  evaluateMotionPath(start, end, next);
  return next;
}

/** "Copy stage guide": the chosen open path becomes the tween's path, without tangent heading. */
export function copyStageGuide(path: MotionPath | undefined, guide: Shape | undefined, start: PathPoint | undefined, end: PathPoint | undefined): MotionPath {
  if (!guide || !start || !end) throw new Error('Choose a guide and matching tween endpoints.');
  const recipe = withoutPath(path ?? { ...NEW_POSITION_PATH }, 'tangent', 'headingOffset', 'headingOffsetEnd');
  try {
    return pathFromGuide(start, end, guide, recipe, {});
  } catch (error) {
    throw new Error(error instanceof Error && error.message ? error.message : 'Guide could not be copied.');
  }
}

// ------------------------------------------------------------ path canvas

export type HandleRole = 'start' | 'end' | 'waypoint' | 'curve handle' | 'incoming';

export interface PathHandle {
  role: HandleRole;
  /** Counted from 0 within the role. */
  index: number;
  /** "start handle", "waypoint 2 handle", … */
  name: string;
  point: PathOffset;
}

/** The draggable handles of the path canvas, in document coordinates. */
export function pathHandles(path: MotionPath, start: Point, end: Point): PathHandle[] {
  if (!path.waypoints) {
    return [
      { role: 'start', index: 0, name: 'start handle', point: add(start, { x: path.startX, y: path.startY }) },
      { role: 'end', index: 0, name: 'end handle', point: add(end, { x: path.endX, y: path.endY }) },
    ];
  }
  const handles: PathHandle[] = path.waypoints.map((offset, index) => ({ role: 'waypoint', index, name: `waypoint ${index + 1} handle`, point: add(start, offset) }));
  const points = vertices(path, start, end);
  const last = (path.waypointTangents?.length ?? 0) - 1;
  (path.waypointTangents ?? []).forEach((offset, index) => {
    const point = index === last ? sub(end, offset) : add(points[index], offset);
    handles.push({ role: 'curve handle', index, name: `curve handle ${index + 1} handle`, point });
  });
  (path.waypointIncoming ?? []).forEach((offset, index) => {
    handles.push({ role: 'incoming', index, name: `incoming ${index + 1} handle`, point: add(points[index + 1], offset) });
  });
  return handles;
}

/**
 * The path's curve as SVG path text: the single cubic through its two control
 * points, straight lines through straight waypoints, or cubic pieces through
 * curved waypoints.
 */
export function pathCurveText(path: MotionPath, start: Point, end: Point): string {
  const handles = pathHandles(path, start, end);
  if (!path.waypoints) {
    const [a, b] = handles;
    return `M${start.x} ${start.y} C${a.point.x} ${a.point.y} ${b.point.x} ${b.point.y} ${end.x} ${end.y}`;
  }
  const points = [start, ...path.waypoints.map((offset) => ({ x: start.x + offset.x, y: start.y + offset.y })), end];
  if (path.curvedWaypoints !== true || !path.waypointTangents) return `M${points.map((p) => `${p.x} ${p.y}`).join(' L')}`;
  const tangents = path.waypointTangents;
  const incoming = path.waypointIncoming;
  let text = `M${start.x} ${start.y}`;
  for (let i = 0; i + 1 < points.length; i += 1) {
    const a = points[i];
    const b = points[i + 1];
    const out = { x: a.x + tangents[i].x, y: a.y + tangents[i].y };
    const last = i + 1 === points.length - 1;
    const into = last ? { x: b.x - tangents[i + 1].x, y: b.y - tangents[i + 1].y } : incoming ? { x: b.x + incoming[i].x, y: b.y + incoming[i].y } : { x: b.x - tangents[i + 1].x, y: b.y - tangents[i + 1].y };
    text += ` C${out.x} ${out.y} ${into.x} ${into.y} ${b.x} ${b.y}`;
  }
  return text;
}

const finitePoint = (p: Point) => Number.isFinite(p.x) && Number.isFinite(p.y);

/** The path with one handle moved by (dx, dy); a move that gives a non-finite value leaves the path as it was. */
export function moveHandle(path: MotionPath, handle: Pick<PathHandle, 'role' | 'index'>, dx: number, dy: number): MotionPath {
  const shift = (p: PathOffset): PathOffset => ({ x: p.x + dx, y: p.y + dy });
  const next: MotionPath = { ...path };
  switch (handle.role) {
    case 'start': {
      const moved = shift({ x: path.startX, y: path.startY });
      next.startX = moved.x;
      next.startY = moved.y;
      if (!finitePoint(moved)) return path;
      return next;
    }
    case 'end': {
      const moved = shift({ x: path.endX, y: path.endY });
      next.endX = moved.x;
      next.endY = moved.y;
      if (!finitePoint(moved)) return path;
      return next;
    }
    case 'waypoint':
    case 'curve handle':
    case 'incoming': {
      const field = handle.role === 'waypoint' ? 'waypoints' : handle.role === 'curve handle' ? 'waypointTangents' : 'waypointIncoming';
      const list = path[field];
      if (!list || !list[handle.index]) return path;
      const last = field === 'waypointTangents' && handle.index === list.length - 1;
      // The end's handle is drawn at end − offset, so dragging it moves the offset the other way.
      const moved = last ? { x: list[handle.index].x - dx, y: list[handle.index].y - dy } : shift(list[handle.index]);
      if (!finitePoint(moved)) return path;
      next[field] = list.map((entry, index) => (index === handle.index ? moved : entry));
      return next;
    }
  }
}

/** Radii of the path's endpoint dots and handles over the stage: 3 and 6 screen pixels at the stage's scale. */
export function stagePathRadii(stageScale: number): { dot: number; handle: number } {
  return { dot: 3 / stageScale, handle: 6 / stageScale };
}

/** The handle under a point (the last drawn wins), within the handle radius. */
export function hitPathHandle(handles: readonly PathHandle[], point: Point, radius: number): PathHandle | undefined {
  for (let i = handles.length - 1; i >= 0; i -= 1) {
    const handle = handles[i];
    if (hypot(handle.point.x - point.x, handle.point.y - point.y) <= radius) return handle;
  }
  return undefined;
}

/** The largest number of points a freehand capture may record. */
export const CAPTURE_LIMIT = 99_998;

/** A freehand capture of intermediate waypoints: records each pointer position that differs from the previous one. */
export class FreehandCapture {
  readonly points: Point[] = [];

  /** `view` names the view transform the capture began in. */
  constructor(private readonly view = '') {}

  /** Adds a pointer position seen in `view`; throws the sentence that cancels the capture. */
  add(point: Point, view = this.view): void {
    if (view !== this.view) throw new Error('View changed during capture. Previous settings kept.');
    if (!finitePoint(point)) throw new Error('Path capture contains unresolved coordinates. Previous settings kept.');
    const last = this.points[this.points.length - 1];
    if (last && last.x === point.x && last.y === point.y) return;
    if (this.points.length + 1 >= CAPTURE_LIMIT) throw new Error('Path capture exceeds the vector point limit. Previous settings kept.');
    this.points.push({ x: point.x, y: point.y });
  }

  /** On release: the points become straight waypoints relative to the start; handles and tangent heading go. */
  finish(path: MotionPath, start: Point): MotionPath {
    if (this.points.length < 2) throw new Error('Draw at least two distinct points. Previous settings kept.');
    const next = withoutPath(path, 'waypointTangents', 'waypointIncoming', 'tangent', 'headingOffset', 'headingOffsetEnd');
    next.waypoints = this.points.map((point) => sub(point, start));
    next.curvedWaypoints = false;
    return next;
  }
}

// ------------------------------------------------------------ node pairs

/** The "Interior node pairs" text: "source:target" pairs joined by ", ", contours by "; ". */
export function formatNodePairs(hints: readonly (readonly NodeHintPair[])[]): string {
  if (hints.every((contour) => contour.length === 0)) return '';
  return hints.map((contour) => contour.map(([source, target]) => `${source}:${target}`).join(', ')).join('; ');
}

export type PairEdit = { add: NodeHintPair } | { update: NodeHintPair; to: NodeHintPair } | { remove: NodeHintPair };

const samePair = (a: NodeHintPair, b: NodeHintPair) => a[0] === b[0] && a[1] === b[1];

/**
 * Adds, updates or removes a pair on one contour; the contour's pairs stay
 * sorted by source number and the new hints must pass `check` (node matching).
 */
export function editNodePairs(hints: readonly (readonly NodeHintPair[])[], contour: number, edit: PairEdit, check: (hints: NodeHintPair[][]) => void = () => {}): NodeHintPair[][] {
  if (!Number.isSafeInteger(contour) || contour < 0 || contour >= hints.length) throw new Error('Choose a contour.');
  let pairs = hints[contour].map((pair) => [pair[0], pair[1]] as NodeHintPair);
  if ('update' in edit) {
    const index = pairs.findIndex((pair) => samePair(pair, edit.update));
    if (index < 0) throw new Error('The selected node pair has changed.');
    pairs.splice(index, 1);
    pairs.push([edit.to[0], edit.to[1]]);
  } else if ('remove' in edit) {
    pairs = pairs.filter((pair) => !samePair(pair, edit.remove));
  } else {
    pairs.push([edit.add[0], edit.add[1]]);
  }
  pairs.sort((a, b) => a[0] - b[0]);
  const next = hints.map((entry, index) => (index === contour ? pairs : entry.map((pair) => [pair[0], pair[1]] as NodeHintPair)));
  check(next);
  return next;
}

/** The pair text of the editor's buttons: "…" for a side not yet picked. */
export function pairText(source: number | undefined, target: number | undefined): string {
  return `${source ?? '…'}:${target ?? '…'}`;
}

export interface PreviewAnchor {
  /** The anchor's number on its contour, from 0. */
  index: number;
  x: number;
  y: number;
  /** Interior anchors (not the first; not the last of an open contour) can be paired. */
  interior: boolean;
}

export interface PreviewSide {
  outline: string;
  anchors: PreviewAnchor[];
}

export interface NodePairPreview {
  contours: number;
  source: PreviewSide;
  target: PreviewSide;
}

/** Fits the anchors and handles of a contour into the 200 × 200 preview view. */
function fitPreview(contour: readonly ContourPoint[]): (p: Point) => Point {
  const points = contour.flatMap((p) => [p, ...(p.in ? [p.in] : []), ...(p.out ? [p.out] : [])]);
  const x0 = Math.min(...points.map((p) => p.x));
  const y0 = Math.min(...points.map((p) => p.y));
  const c = Math.max(Math.max(...points.map((p) => p.x)) - x0, Math.max(...points.map((p) => p.y)) - y0, 1);
  if (![x0, y0, c].every(Number.isFinite)) throw new Error('Preview bounds are unresolved.');
  return (p) => ({ x: 20 + ((p.x - x0) / c) * 160, y: 20 + ((p.y - y0) / c) * 160 });
}

/** The stage's view while hints are edited over it: its box in screen pixels and its scale. */
export interface StageHintView {
  width: number;
  height: number;
  scale: number;
}

/** Maps an item's contour points onto the stage with the item's matrix, in document coordinates. */
function stageMapping(item: Shape): (p: Point) => Point {
  const matrix = shapeMatrix(item);
  if (!matrix.every(Number.isFinite)) throw new Error('Stage hint transform is unresolved.');
  return (p) => {
    const mapped = applyMatrix(matrix, p);
    if (!finitePoint(mapped)) throw new Error('Stage hint coordinates are unresolved.');
    return mapped;
  };
}

/** One side of the preview: the contour's outline and anchors through `map`. */
function previewSide(contour: readonly ContourPoint[], closed: boolean, map: (p: Point) => Point): PreviewSide {
  const at = contour.map(map);
  let outline = `M${at[0].x} ${at[0].y}`;
  const count = closed ? contour.length : contour.length - 1;
  for (let i = 0; i < count; i += 1) {
    const a = contour[i];
    const b = contour[(i + 1) % contour.length];
    const to = at[(i + 1) % contour.length];
    if (a.out || b.in) {
      const c1 = map(a.out ?? a);
      const c2 = map(b.in ?? b);
      outline += ` C${c1.x} ${c1.y} ${c2.x} ${c2.y} ${to.x} ${to.y}`;
    } else outline += ` L${to.x} ${to.y}`;
  }
  if (closed) outline += ' Z';
  const last = contour.length - 1;
  return { outline, anchors: at.map((p, index) => ({ index, x: p.x, y: p.y, interior: index !== 0 && (closed || index !== last) })) };
}

/**
 * How the tween's nodes are matched: straight or curved, by distance, and for a shape tween whose `shapes` matching
 * pairs whole artwork, with the artwork hints it saved.
 */
export interface NodePairMatching {
  curved: boolean;
  distance: boolean;
  shapes?: boolean;
  artworkHints?: readonly ArtworkHint[];
}

/** Throws what node matching answers for these hints between the start item and the aligned end item. */
export function checkNodeHints(start: Shape, target: Shape, hints: NodeHintPair[][] | undefined, matching: NodePairMatching): void {
  if (matching.shapes) matchShapePair(start, target, hints, matching.curved, matching.artworkHints, matching.distance);
  else matchContourNodes(start, target, hints, matching.curved, matching.distance);
}

/**
 * The node pair editor's drawing of one contour: the start item and the end
 * item (after the contour alignment), checked with the current hints. Without
 * `stage` each side is fitted into the 200 × 200 view; with it each item's
 * matrix places its side on the stage, in document coordinates.
 */
export function nodePairPreview(
  start: Shape | undefined,
  end: Shape | undefined,
  alignment: ContourAlignment,
  matching: NodePairMatching | undefined,
  hints: NodeHintPair[][],
  contour: number,
  stage?: StageHintView,
): NodePairPreview {
  if (!start || !end) throw new Error('Choose nonblank endpoint keys to preview node hints.');
  if (!matching) throw new Error('Enable straight or curved node matching to preview hints.');
  const target = alignContours(end, alignment);
  const hinted = hints.length > 0 ? hints : undefined;
  checkNodeHints(start, target, hinted, matching);
  const a = contoursOf(start);
  const b = contoursOf(target);
  if (!a || !b) throw new Error('Node matching requires Bezier paths or polygon contours.');
  if (!Number.isSafeInteger(contour) || contour < 0 || contour >= a.contours.length) throw new Error('Choose a contour.');
  if (stage) {
    const box = [stage.width, stage.height];
    if (!box.every((side) => Number.isFinite(side) && side > 0) || !Number.isFinite(stage.scale) || stage.scale <= 0) throw new Error('Stage hint view is unresolved.');
  }
  const mapSource = stage ? stageMapping(start) : fitPreview(a.contours[contour]);
  const mapTarget = stage ? stageMapping(target) : fitPreview(b.contours[contour]);
  return { contours: a.contours.length, source: previewSide(a.contours[contour], a.closed, mapSource), target: previewSide(b.contours[contour], b.closed, mapTarget) };
}

/** The interior anchor under a point (the last drawn wins), within the radius. */
export function hitPreviewAnchor(side: PreviewSide, point: Point, radius: number): number | undefined {
  for (let i = side.anchors.length - 1; i >= 0; i -= 1) {
    const anchor = side.anchors[i];
    if (anchor.interior && hypot(anchor.x - point.x, anchor.y - point.y) <= radius) return anchor.index;
  }
  return undefined;
}

/** Radius of a node hint button over the stage: 7 screen pixels at the stage's scale. */
export function stageHintRadius(stageScale: number): number {
  return 7 / stageScale;
}

// ------------------------------------------------------------ stage presses

/** What a primary press on the stage does while the Motion panel edits over it. */
export type StagePressOwner = 'hints' | 'capture' | 'handle' | 'tools';

/**
 * Stage hint mode takes every press before motion-path editing, and keeps
 * the stage tools from editing artwork; then a freehand capture takes the
 * press, then a path handle under the pointer, and otherwise the stage tools.
 */
export function stagePressOwner(state: { hintMode: boolean; capturing: boolean; onHandle: boolean }): StagePressOwner {
  if (state.hintMode) return 'hints';
  if (state.capturing) return 'capture';
  return state.onHandle ? 'handle' : 'tools';
}

// ------------------------------------------------------------ rigid-group preview

export const GROUP_PREVIEW_ITEMS = 10_000;
export const GROUP_PREVIEW_SAMPLES = 2_048;

/** The preview's sample count for a group turning by the angle: max(64, ⌈|angle| / 5⌉), at most 2,048. */
export function groupPreviewSamples(startCount: number, endCount: number, degrees: number): number {
  if (startCount !== endCount || startCount > GROUP_PREVIEW_ITEMS) throw new Error('Group preview requires matching endpoints with at most 10000 artwork objects.');
  const samples = Math.max(64, Math.ceil(Math.abs(degrees) / 5));
  if (!Number.isFinite(samples) || samples > GROUP_PREVIEW_SAMPLES) throw new Error('Group preview exceeds its rotation sampling limit.');
  return samples;
}

/**
 * The drawn rigid-group preview: the start origin, the leader's corrected
 * origin at uniform progress k / samples for k = 1 … samples − 1, and the end
 * origin; none when the first item leads no group.
 */
export function groupPreviewRoute(start: readonly Shape[], end: readonly Shape[], rotation: MotionRotation): Point[] | undefined {
  groupPreviewSamples(start.length, end.length, 0);
  const leader = solveRigidGroups(start, end, rotation)[0];
  if (!leader || leader.leader !== 0) return undefined;
  const samples = groupPreviewSamples(start.length, end.length, leader.delta);
  const a = { x: start[0].x, y: start[0].y };
  const b = { x: end[0].x, y: end[0].y };
  const route: Point[] = [a];
  for (let k = 1; k < samples; k += 1) route.push(rigidGroupPose(a, b, leader, k / samples));
  route.push(b);
  if (!route.every(finitePoint)) throw new Error('Group preview exceeds numeric limits.');
  return route;
}

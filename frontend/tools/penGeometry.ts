// The Pen's geometry rules: what a press hits on the path being drawn, and
// which anchor edit a press on the selected path makes (add, remove, make a
// corner), with the edits themselves. Distances are in document units; the
// screen radii are divided by the zoom.
import { newId } from '../document/project';
import type { ContourPoint, Point, Shape } from '../document/records';
import { curveIntersections, segmentCubicIntersections, tangentPoints } from '../geometry/curveIntersections';
import { cubicPoint } from '../geometry/flattening';
import type { Cubic } from '../geometry/geometryTypes';
import { insertNode, segmentCubic } from '../geometry/nodeEditing';
import { shapePathCommands } from '../geometry/shapePath';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { snapDirection } from './snapping';

export const PEN_ANCHOR_LIMIT = 100_000;
/** Screen pixels within which a press is on the path's first or last anchor. */
export const PEN_ANCHOR_RADIUS = 9;
/** Screen pixels within which a press edits an anchor or a segment of the selected path. */
export const PEN_EDIT_RADIUS = 7;

export type PenPathHit = { kind: 'corner' } | { kind: 'close'; target: Point } | { kind: 'segment'; target: Point };

export type PenAnchorAction =
  | { kind: 'corner'; index: number }
  | { kind: 'remove'; index: number }
  | { kind: 'add'; segment: number; t: number }
  | { kind: 'blocked' };

const distance = (a: Point, b: Point) => Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2);

/** A new unfinished Pen path at the point: a Bezier without anchors, with the paint given (stroke width kept within 0..200). */
export function newPenPath(point: Point, fill: string, stroke: string, strokeWidth: number): Shape {
  return {
    id: newId(),
    kind: 'bezier',
    x: point.x,
    y: point.y,
    width: 0,
    height: 0,
    rotation: 0,
    fill,
    stroke,
    strokeWidth: Math.min(200, Math.max(0, Number.isFinite(strokeWidth) ? strokeWidth : 0)),
    points: [],
    nodes: [],
    closed: false,
  } as Shape;
}

/** The anchors of a Pen path in document coordinates. */
export function penAnchorsInDocument(path: Shape): Point[] {
  const m = shapeMatrix(path);
  return (path.nodes ?? []).map((node) => applyMatrix(m, node));
}

/**
 * What a press at `point` does to the unfinished path: on the last anchor a
 * "corner", on the first anchor of a path of more than two anchors a
 * "close", otherwise a new "segment" (its direction from the last anchor
 * rounded to the increment when one is given).
 */
export function penPathHit(path: Shape, point: Point, zoom: number, increment: number): PenPathHit {
  const anchors = penAnchorsInDocument(path);
  const radius = PEN_ANCHOR_RADIUS / zoom;
  const last = anchors[anchors.length - 1];
  if (last && distance(last, point) <= radius) return { kind: 'corner' };
  if (anchors.length > 2 && distance(anchors[0], point) <= radius) return { kind: 'close', target: { ...anchors[0] } };
  if (last && increment > 0) {
    const rounded = snapDirection(last, point, increment);
    if (rounded) return { kind: 'segment', target: rounded.point };
  }
  return { kind: 'segment', target: { ...point } };
}

/** The nearest point of a cubic to `point`: the parameter and the distance. */
export function nearestOnCubic(cubic: Cubic, point: Point): { t: number; distance: number } {
  const steps = 64;
  let best = { t: 0, distance: distance(cubicPoint(cubic, 0), point) };
  for (let k = 1; k <= steps; k += 1) {
    const t = k / steps;
    const d = distance(cubicPoint(cubic, t), point);
    if (d < best.distance) best = { t, distance: d };
  }
  // Refines around the best sample by bisection of the bracket.
  let low = Math.max(0, best.t - 1 / steps);
  let high = Math.min(1, best.t + 1 / steps);
  for (let k = 0; k < 30; k += 1) {
    const a = low + (high - low) / 3;
    const b = high - (high - low) / 3;
    if (distance(cubicPoint(cubic, a), point) < distance(cubicPoint(cubic, b), point)) high = b;
    else low = a;
  }
  const t = (low + high) / 2;
  const d = distance(cubicPoint(cubic, t), point);
  return d < best.distance ? { t, distance: d } : best;
}

const documentCubic = (m: ReturnType<typeof shapeMatrix>, a: ContourPoint, b: ContourPoint): Cubic =>
  segmentCubic(a, b).map((p) => applyMatrix(m, p)) as Cubic;

const differs = (node: ContourPoint, handle: Point | undefined) => handle !== undefined && (handle.x !== node.x || handle.y !== node.y);

/** Whether the Pen may edit the anchors of this shape at all. */
export function penEditable(shape: Shape): boolean {
  return shape.kind === 'bezier' && !shape.contours && shape.drawingMode !== 'merge' && (shape.nodes?.length ?? 0) >= 2;
}

/** The anchor edit a Pen press at `point` makes on the selected path, if any. */
export function penAnchorAction(shape: Shape, point: Point, zoom: number): PenAnchorAction | null {
  if (!penEditable(shape)) return null;
  const nodes = shape.nodes!;
  const closed = shape.closed === true;
  const m = shapeMatrix(shape);
  const anchors = nodes.map((node) => applyMatrix(m, node));
  if (!closed) {
    const endpoint = PEN_ANCHOR_RADIUS / zoom;
    if (distance(anchors[0], point) <= endpoint || distance(anchors[anchors.length - 1], point) <= endpoint) return null;
  }
  const radius = PEN_EDIT_RADIUS / zoom;
  let nearest = -1;
  anchors.forEach((anchor, index) => {
    const d = distance(anchor, point);
    if (d <= radius && (nearest < 0 || d < distance(anchors[nearest], point))) nearest = index;
  });
  if (nearest >= 0) {
    const node = nodes[nearest];
    if (differs(node, node.in) || differs(node, node.out)) return { kind: 'corner', index: nearest };
    if (nodes.length > (closed ? 3 : 2)) return { kind: 'remove', index: nearest };
    return { kind: 'blocked' };
  }
  const segments = closed ? nodes.length : nodes.length - 1;
  let best: { segment: number; t: number; distance: number } | null = null;
  for (let segment = 0; segment < segments; segment += 1) {
    const near = nearestOnCubic(documentCubic(m, nodes[segment], nodes[(segment + 1) % nodes.length]), point);
    if (near.distance <= radius && near.t > 0 && near.t < 1 && (!best || near.distance < best.distance)) best = { segment, ...near };
  }
  if (!best) return null;
  if (nodes.length >= PEN_ANCHOR_LIMIT) return { kind: 'blocked' };
  return { kind: 'add', segment: best.segment, t: best.t };
}

/** The undo step's label of an anchor action. */
export function penAnchorActionLabel(action: PenAnchorAction): string | undefined {
  if (action.kind === 'add') return 'Add Pen anchor';
  if (action.kind === 'remove') return 'Remove Pen anchor';
  if (action.kind === 'corner') return 'Make Pen anchor a corner';
  return undefined;
}

/** Applies an anchor action to a draft of the shape; answers whether it changed it. */
export function applyPenAnchorAction(shape: Shape, action: PenAnchorAction): boolean {
  const nodes = shape.nodes;
  if (!nodes) return false;
  if (action.kind === 'add') return insertNode(shape, action.segment, action.t) !== undefined;
  if (action.kind === 'remove') {
    if (nodes.length <= (shape.closed === true ? 3 : 2)) return false;
    nodes.splice(action.index, 1);
    return true;
  }
  if (action.kind === 'corner') {
    const node: ContourPoint = { x: nodes[action.index].x, y: nodes[action.index].y };
    nodes[action.index] = node;
    return true;
  }
  return false;
}

/** The path's anchors reversed, each anchor's handles swapped: continuing from the first anchor. */
export function reversedAnchors(nodes: readonly ContourPoint[]): ContourPoint[] {
  return [...nodes].reverse().map((node) => {
    const copy: ContourPoint = { x: node.x, y: node.y };
    if (node.out) copy.in = { ...node.out };
    if (node.in) copy.out = { ...node.in };
    return copy;
  });
}

/**
 * The handles of an anchor dragged to `pointer`: `out` follows the pointer
 * (its direction rounded to the increment when given), and `in` mirrors it
 * through the anchor unless `independent` (Alt).
 */
export function draggedHandles(anchor: Point, pointer: Point, increment: number, independent: boolean): Pick<ContourPoint, 'in' | 'out'> {
  let out = { ...pointer };
  if (increment > 0) out = snapDirection(anchor, pointer, increment)?.point ?? out;
  if (independent) return { out };
  return { out, in: { x: 2 * anchor.x - out.x, y: 2 * anchor.y - out.y } };
}

/** The segment pairs the Pen's crossing snap examines at most; beyond that no such snap happens. */
export const PEN_SNAP_PAIR_BUDGET = 4096;

type OutlineSegment = { kind: 'line'; a: Point; b: Point; shape: number } | { kind: 'curve'; cubic: Cubic; shape: number };

/** The outline of a shape as document-space straight segments and cubics. */
export function outlineSegments(shape: Shape, index: number): OutlineSegment[] {
  const m = shapeMatrix(shape);
  const at = (x: number, y: number) => applyMatrix(m, { x, y });
  const segments: OutlineSegment[] = [];
  let start: Point | undefined;
  let current: Point | undefined;
  for (const command of shapePathCommands(shape)) {
    if (command[0] === 'M') {
      start = current = at(command[1], command[2]);
    } else if (command[0] === 'L' && current) {
      const next = at(command[1], command[2]);
      segments.push({ kind: 'line', a: current, b: next, shape: index });
      current = next;
    } else if (command[0] === 'C' && current) {
      const end = at(command[5], command[6]);
      segments.push({ kind: 'curve', cubic: [current, at(command[1], command[2]), at(command[3], command[4]), end], shape: index });
      current = end;
    } else if (command[0] === 'Z' && current && start) {
      if (current.x !== start.x || current.y !== start.y) segments.push({ kind: 'line', a: current, b: start, shape: index });
      current = start;
    }
  }
  return segments;
}

function segmentBox(segment: OutlineSegment): { left: number; top: number; right: number; bottom: number } {
  const points = segment.kind === 'line' ? [segment.a, segment.b] : segment.cubic;
  return {
    left: Math.min(...points.map((p) => p.x)),
    top: Math.min(...points.map((p) => p.y)),
    right: Math.max(...points.map((p) => p.x)),
    bottom: Math.max(...points.map((p) => p.y)),
  };
}

const sharesEnd = (first: OutlineSegment, second: OutlineSegment) => {
  const ends = (segment: OutlineSegment) => (segment.kind === 'line' ? [segment.a, segment.b] : [segment.cubic[0], segment.cubic[3]]);
  return first.shape === second.shape && ends(first).some((p) => ends(second).some((q) => p.x === q.x && p.y === q.y));
};

/** The nearest candidate within the radius; ties prefer the smaller x, then the smaller y. */
function nearest(points: readonly Point[], point: Point, radius: number): Point | undefined {
  let best: Point | undefined;
  let bestDistance = Infinity;
  for (const p of points) {
    const d = Math.sqrt((p.x - point.x) ** 2 + (p.y - point.y) ** 2);
    if (d > radius) continue;
    if (d < bestDistance || (d === bestDistance && best && (p.x < best.x || (p.x === best.x && p.y < best.y)))) {
      best = p;
      bestDistance = d;
    }
  }
  return best ? { x: best.x, y: best.y } : undefined;
}

/**
 * The Pen's own snap of a point: the nearest crossing within `radius` between
 * outlines of the candidate shapes (a straight segment with a curve, or two
 * curves); failing one, with `tangentFrom` given, the nearest point where a
 * line from it touches a curve. Nothing when more than the pair budget of
 * segment pairs lies near the point.
 */
export function penSnapPoint(candidates: readonly Shape[], point: Point, radius: number, tangentFrom?: Point): Point | undefined {
  const near = (segment: OutlineSegment) => {
    const box = segmentBox(segment);
    return point.x >= box.left - radius && point.x <= box.right + radius && point.y >= box.top - radius && point.y <= box.bottom + radius;
  };
  const segments = candidates.flatMap((shape, index) => outlineSegments(shape, index)).filter(near);
  const pairs: [OutlineSegment, OutlineSegment][] = [];
  for (let i = 0; i < segments.length; i += 1) {
    for (let j = i + 1; j < segments.length; j += 1) {
      const first = segments[i];
      const second = segments[j];
      if (first.kind === 'line' && second.kind === 'line') continue;
      if (sharesEnd(first, second)) continue;
      pairs.push([first, second]);
      if (pairs.length > PEN_SNAP_PAIR_BUDGET) return undefined;
    }
  }
  const crossings: Point[] = [];
  for (const [first, second] of pairs) {
    if (first.kind === 'curve' && second.kind === 'curve') crossings.push(...(curveIntersections(first.cubic, second.cubic) ?? []).map((hit) => hit.point));
    else if (first.kind === 'line' && second.kind === 'curve') crossings.push(...segmentCubicIntersections(first.a, first.b, second.cubic).map((hit) => hit.point));
    else if (first.kind === 'curve' && second.kind === 'line') crossings.push(...segmentCubicIntersections(second.a, second.b, first.cubic).map((hit) => hit.point));
  }
  const crossing = nearest(crossings, point, radius);
  if (crossing || !tangentFrom) return crossing;
  const touches = segments.flatMap((segment) => (segment.kind === 'curve' ? tangentPoints(tangentFrom, segment.cubic) : []));
  return nearest(touches, point, radius);
}

/** Whether the Pen snaps to a shape's outline: not to Brush strokes, texts, symbol instances, fully transparent shapes or shapes with neither stroke nor fill. */
export function penSnapsTo(shape: Shape): boolean {
  if (shape.kind === 'brush' || shape.kind === 'text' || shape.kind === 'symbol' || shape.opacity === 0) return false;
  return shape.strokeWidth > 0 || shape.fillEnabled !== false;
}

/** Whether the point lies on the first or last anchor of a path (within the anchor radius). */
export function onPenPathEnd(path: Shape, point: Point, zoom: number): boolean {
  const anchors = penAnchorsInDocument(path);
  const radius = PEN_ANCHOR_RADIUS / zoom;
  return anchors.length > 0 && (distance(anchors[0], point) <= radius || distance(anchors[anchors.length - 1], point) <= radius);
}

export interface PenSnapSettings {
  zoom: number;
  /** The snap distance in screen pixels. */
  distance: number;
  /** The Shift increment in degrees, 0 without Shift. */
  increment: number;
  /** "Smooth anchors on finish": then no tangent snap from the last anchor. */
  smooth: boolean;
}

/**
 * The Pen's snap to the candidates' outlines for a press or hover point with
 * the path `open` being drawn (null before the first anchor): a crossing, or
 * a tangent from a last anchor without an outgoing handle; kept only when it
 * gives the same path hit as the point itself.
 */
export function penObjectSnap(candidates: readonly Shape[], open: Shape | null, point: Point, settings: PenSnapSettings): Point | undefined {
  const nodes = open?.nodes ?? [];
  const last = nodes[nodes.length - 1];
  const tangentFrom = open && last && !last.out && !settings.smooth ? applyMatrix(shapeMatrix(open), last) : undefined;
  const own = penSnapPoint(candidates, point, settings.distance / settings.zoom, tangentFrom);
  if (!own || !open) return own;
  const { zoom, increment } = settings;
  return penPathHit(open, own, zoom, increment).kind === penPathHit(open, point, zoom, increment).kind ? own : undefined;
}

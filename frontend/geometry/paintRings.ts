// A paint shape as rings of exact straight and cubic edges in stage space, their nesting depths,
// and the rebuilding of edge rings into merged fill shapes whose stage points stay bit-identical.
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Point, Shape } from '../document/records';
import { proveCompoundFit } from './compoundFitProofs';
import { flattenCommands, splitCubic } from './flattening';
import type { Cubic } from './geometryTypes';
import { isRectilinearRing, paintRingNesting, type PaintEdge } from './paintEdges';
import { mapCommands, type PathCommand } from './pathCommandList';
import { pointsBox } from './boundsIndex';
import { shapePathCommands } from './shapePath';
import { applyMatrix, shapeMatrix } from './shapeMatrix';

export interface PaintBudget {
  remaining: number;
}

export const PARTITION_BUDGET = 200_000;
export const BUDGET_MESSAGE = 'Shared paint partition budget reached';

/** Spends work units; running out throws the partition's budget sentence. */
export function chargeBudget(budget: PaintBudget, units = 1): void {
  budget.remaining -= units;
  if (budget.remaining < 0) throw new Error(BUDGET_MESSAGE);
}

const samePoint = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

/** A paint ring: closed rings come back to their first point; ink chains are open. */
export interface PaintRingSet {
  rings: PaintEdge[][];
  closed: boolean[];
}

function hasStroke(shape: Shape): boolean {
  return shape.kind !== 'brush' && Number.isFinite(shape.strokeWidth) && shape.strokeWidth > 0;
}

function edgeFrom(start: Point, c1: Point, c2: Point, end: Point, exactThirds: boolean): PaintEdge | undefined {
  if (samePoint(start, end) && samePoint(c1, start) && samePoint(c2, start)) return undefined;
  let straight = samePoint(c1, start) && samePoint(c2, end);
  if (!straight && exactThirds) {
    const dx = end.x - start.x;
    const dy = end.y - start.y;
    straight =
      c1.x === start.x + dx / 3 && c1.y === start.y + dy / 3 && c2.x === start.x + (2 * dx) / 3 && c2.y === start.y + (2 * dy) / 3;
  }
  if (straight) {
    if (samePoint(start, end)) return undefined;
    return { curve: [{ ...start }, { ...start }, { ...end }, { ...end }], cubic: false };
  }
  return { curve: [{ ...start }, { ...c1 }, { ...c2 }, { ...end }], cubic: true };
}

/** The shape's outline as edge rings in stage space ("Unsupported paint contour" for anything else). */
export function paintRings(shape: Shape, asInk = false, exactThirds = false): PaintEdge[][] {
  return paintRingSet(shape, asInk, exactThirds).rings;
}

export function paintRingSet(shape: Shape, asInk = false, exactThirds = false): PaintRingSet {
  const unsupported = () => new Error('Unsupported paint contour');
  if (shape.kind === 'text' || shape.kind === 'symbol' || shape.kind === 'brush') throw unsupported();
  if (!asInk && hasStroke(shape)) throw unsupported();
  const m = shapeMatrix(shape);
  if (!m.every(Number.isFinite)) throw unsupported();
  const commands = mapCommands(shapePathCommands(shape), (x, y) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]]);
  const rings: PaintEdge[][] = [];
  const closed: boolean[] = [];
  let current: PaintEdge[] = [];
  let start: Point | undefined;
  let at: Point | undefined;
  let wasClosed = false;
  const finish = () => {
    if (start && at && current.length > 0) {
      const isClosed = wasClosed || samePoint(start, at);
      if (!isClosed && !asInk) throw unsupported();
      if (isClosed && !samePoint(start, at)) {
        const closing = edgeFrom(at, at, start, start, false);
        if (closing) current.push(closing);
      }
      const degenerate = isClosed && (current.length < 2 || (current.length === 2 && !current[0].cubic && !current[1].cubic));
      if (!degenerate) {
        rings.push(current);
        closed.push(isClosed);
      }
    }
    current = [];
    wasClosed = false;
  };
  for (const command of commands) {
    if (command[0] === 'M') {
      finish();
      start = { x: command[1], y: command[2] };
      at = start;
    } else if (command[0] === 'L' || command[0] === 'C') {
      if (!at) throw unsupported();
      if (wasClosed) {
        finish();
        start = at;
      }
      const end = command[0] === 'L' ? { x: command[1], y: command[2] } : { x: command[5], y: command[6] };
      const c1 = command[0] === 'L' ? at : { x: command[1], y: command[2] };
      const c2 = command[0] === 'L' ? end : { x: command[3], y: command[4] };
      if (![at, c1, c2, end].every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) throw unsupported();
      const edge = edgeFrom(at, c1, c2, end, exactThirds);
      if (edge) current.push(edge);
      at = end;
    } else {
      if (start && at && !samePoint(start, at)) {
        const closing = edgeFrom(at, at, start, start, false);
        if (closing) current.push(closing);
      }
      at = start;
      wasClosed = true;
    }
  }
  finish();
  if (rings.length === 0) throw unsupported();
  if (!asInk && rings.length > 1 && shape.fillRule !== 'evenodd') throw new Error('Unsupported compound winding');
  return { rings, closed };
}

/** Path commands of one ring of edges. */
export function ringCommands(ring: PaintEdge[], close = true): PathCommand[] {
  const first = ring[0].curve[0];
  const commands: PathCommand[] = [['M', first.x, first.y]];
  for (const edge of ring) {
    const [, c1, c2, end] = edge.curve;
    commands.push(edge.cubic ? ['C', c1.x, c1.y, c2.x, c2.y, end.x, end.y] : ['L', end.x, end.y]);
  }
  if (close) commands.push(['Z']);
  return commands;
}

/** Every ring has at least three edges: a ring of two has its cubic halved. */
export function threeEdgeRing(ring: PaintEdge[]): PaintEdge[] {
  if (ring.length !== 2) return ring;
  const at = ring[0].cubic ? 0 : 1;
  const [left, right] = splitCubic(ring[at].curve, 0.5);
  const halves: PaintEdge[] = [
    { curve: left, cubic: true },
    { curve: right, cubic: true },
  ];
  return at === 0 ? [...halves, ring[1]] : [ring[0], ...halves];
}

/** Flattens the rings at 1/64, charging the budget by point count. */
export function flattenRings(rings: PaintEdge[][], budget: PaintBudget): Point[][] {
  return rings.map((ring) => {
    const line = flattenCommands(ringCommands(ring), 1 / 64)[0];
    chargeBudget(budget, line.length);
    return line;
  });
}

/** Doubled signed area of a ring of edges, exact for the cubic pieces' Bézier area formula. */
export function ringArea(ring: PaintEdge[]): number {
  const q = ring[0].curve[0];
  const cross = (a: Point, b: Point) => a.x * b.y - a.y * b.x;
  const minus = (a: Point, b: Point) => ({ x: a.x - b.x, y: a.y - b.y });
  let sum = 0;
  for (const { curve, cubic } of ring) {
    const [p0, p1, p2, p3] = curve;
    sum += cross(minus(p0, q), minus(p3, q));
    if (cubic) {
      sum += 0.3 * (cross(minus(p1, p0), minus(p2, p0)) + cross(minus(p1, p0), minus(p3, p0)) + 2 * cross(minus(p2, p0), minus(p3, p0)));
    }
  }
  return sum;
}

function curvedRing(ring: PaintEdge[]): boolean {
  return ring.some((edge) => edge.cubic);
}

/** Depth of every ring of a paint shape, proved on its flattened outline. */
export function paintRingDepths(shape: Shape, budget: PaintBudget): { rings: PaintEdge[][]; depths: number[] } {
  const rings = paintRings(shape);
  return { rings, depths: edgeRingDepths(rings, budget) };
}

export function edgeRingDepths(rings: PaintEdge[][], budget: PaintBudget): number[] {
  const fitted = rings.map(threeEdgeRing);
  const polygons = flattenRings(fitted, budget);
  try {
    return proveCompoundFit(
      polygons,
      fitted.map((ring) => ring.map((edge): Cubic => edge.curve)),
      1 / 64,
      0,
      true,
      'dense',
      true,
    ).depths;
  } catch (error) {
    if (!(error instanceof Error) || error.message !== 'Outline crosses or has insufficient fitting clearance') throw error;
    if (rings.length === 1 && isRectilinearRing(rings[0], budget)) return [0];
    if (rings.length > 1) {
      const nesting = paintRingNesting(rings, rings.map(curvedRing), budget);
      if (nesting) return nesting.depths;
    }
    throw error;
  }
}

/** Orients rings by depth: even depths get a positive signed area, odd depths a negative one. */
export function orientByDepth(rings: PaintEdge[][], depths: number[]): PaintEdge[][] {
  return rings.map((ring, r) => {
    const positive = ringArea(ring) > 0;
    return positive === (depths[r] % 2 === 0) ? ring : reverseRing(ring);
  });
}

export function reverseRing(ring: PaintEdge[]): PaintEdge[] {
  return [...ring].reverse().map((edge) => ({ curve: [edge.curve[3], edge.curve[2], edge.curve[1], edge.curve[0]], cubic: edge.cubic }));
}

/** ceil(log2 x) for a positive finite x, by exact doubling and halving. */
export function ceilLog2(x: number): number {
  let power = 0;
  let value = 1;
  while (value < x) {
    value *= 2;
    power += 1;
  }
  while (value / 2 >= x) {
    value /= 2;
    power -= 1;
  }
  return power;
}

const GRID_OFFSETS = [0, 1 / 8, 2 / 8, 3 / 8, 4 / 8, 5 / 8, 6 / 8, 7 / 8];

/**
 * A local origin on one axis from which every stage value is reproduced exactly by origin + local:
 * the minimum, then the minimum floored to a grid of 2^(ceil(log2 extent) − 52) at eighth-step offsets,
 * and 0 (always exact).
 */
export function exactOrigin(values: number[]): number {
  let min = Infinity;
  let max = -Infinity;
  for (const v of values) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  const reproduces = (origin: number) => values.every((v) => origin + (v - origin) === v);
  if (reproduces(min)) return min;
  const extent = Math.max(Math.abs(min), Math.abs(max), max - min);
  if (extent > 0 && Number.isFinite(extent)) {
    const step = 2 ** (ceilLog2(extent) - 52);
    for (const offset of GRID_OFFSETS) {
      const origin = (Math.floor(min / step) - offset) * step;
      if (origin <= min && reproduces(origin)) return origin;
    }
  }
  return 0;
}

/** Places a shape whose points are in stage coordinates so that origin + local reproduces each one. */
export function placeExactly(shape: Shape, stagePoints: Point[], localPoints: Point[]): void {
  const ox = exactOrigin(stagePoints.map((p) => p.x));
  const oy = exactOrigin(stagePoints.map((p) => p.y));
  for (const p of localPoints) {
    p.x -= ox;
    p.y -= oy;
  }
  if (shape.pivot) shape.pivot = { x: shape.pivot.x - ox, y: shape.pivot.y - oy };
  if (shape.gradient) {
    shape.gradient.from = { x: shape.gradient.from.x - ox, y: shape.gradient.from.y - oy };
    shape.gradient.to = { x: shape.gradient.to.x - ox, y: shape.gradient.to.y - oy };
  }
  if (shape.bitmap) {
    shape.bitmap.x -= ox;
    shape.bitmap.y -= oy;
  }
  shape.x = ox;
  shape.y = oy;
}

function carryPaint(shape: Shape, owner: Shape): void {
  const m = shapeMatrix(owner);
  const linearIdentity = m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1;
  if ((owner.gradient || owner.bitmap) && !linearIdentity) throw new Error('Unsupported paint contour');
  if (shape.pivot) shape.pivot = applyMatrix(m, shape.pivot);
  if (shape.gradient) {
    shape.gradient.from = applyMatrix(m, shape.gradient.from);
    shape.gradient.to = applyMatrix(m, shape.gradient.to);
  }
  if (shape.bitmap) {
    shape.bitmap.x += m[4];
    shape.bitmap.y += m[5];
  }
}

/** One merged fill shape from edge rings in stage space, copied from its owner. */
export function fillShapeFromRings(owner: Shape, rings: PaintEdge[][], id = owner.id): Shape {
  const shape = cloneJson(owner);
  carryPaint(shape, owner);
  const contours: ContourPoint[][] = rings.map((raw) => {
    const ring = threeEdgeRing(raw);
    return ring.map((edge, k) => {
      const previous = ring[(k - 1 + ring.length) % ring.length];
      const node: ContourPoint = { x: edge.curve[0].x, y: edge.curve[0].y };
      if (previous.cubic) node.in = { ...previous.curve[2] };
      if (edge.cubic) node.out = { ...edge.curve[1] };
      return node;
    });
  });
  Object.assign(shape, { id, kind: 'polygon', fillRule: 'evenodd', closed: true, drawingMode: 'merge', points: [], rotation: 0, contours });
  delete shape.transform;
  delete shape.nodes;
  delete shape.cornerRadius;
  delete shape.brush;
  delete shape.text;
  delete shape.controlBounds;
  return placeFromStage(shape, contours.flatMap(contourPoints));
}

/** One open stroke line from a chain of edges in stage space, copied from its owner. */
export function strokeShapeFromChain(owner: Shape, chain: PaintEdge[], id: string, closed = false): Shape {
  const shape = cloneJson(owner);
  carryPaint(shape, owner);
  const curved = chain.some((edge) => edge.cubic);
  const ends = [...chain.map((edge) => edge.curve[0]), chain[chain.length - 1].curve[3]];
  Object.assign(shape, { id, fillEnabled: false, drawingMode: 'merge', rotation: 0 });
  delete shape.transform;
  delete shape.contours;
  delete shape.cornerRadius;
  delete shape.gradient;
  delete shape.bitmap;
  delete shape.controlBounds;
  delete shape.fillRule;
  if (closed) shape.closed = true;
  else delete shape.closed;
  if (curved) {
    const count = closed ? chain.length : chain.length + 1;
    shape.kind = 'bezier';
    shape.nodes = ends.slice(0, count).map((p, k) => {
      const node: ContourPoint = { x: p.x, y: p.y };
      const incoming = k > 0 ? chain[k - 1] : closed ? chain[chain.length - 1] : undefined;
      const outgoing = k < chain.length ? chain[k] : undefined;
      node.in = incoming ? { ...incoming.curve[2] } : undefined;
      node.out = outgoing ? { ...outgoing.curve[1] } : undefined;
      if (!node.in) delete node.in;
      if (!node.out) delete node.out;
      return node;
    });
    shape.points = [];
    return placeFromStage(shape, shape.nodes.flatMap(contourPointsOf));
  }
  shape.kind = 'path';
  delete shape.nodes;
  shape.points = (closed ? ends.slice(0, -1) : ends).map((p) => ({ x: p.x, y: p.y }));
  return placeFromStage(shape, shape.points);
}

function contourPointsOf(node: ContourPoint): Point[] {
  return [node, ...(node.in ? [node.in] : []), ...(node.out ? [node.out] : [])];
}

function contourPoints(contour: ContourPoint[]): Point[] {
  return contour.flatMap(contourPointsOf);
}

function placeFromStage(shape: Shape, points: Point[]): Shape {
  const stage = points.map((p) => ({ x: p.x, y: p.y }));
  const box = pointsBox(stage);
  shape.width = box.right - box.left;
  shape.height = box.bottom - box.top;
  placeExactly(shape, stage, points);
  return shape;
}

/** Stage points of a placed shape: origin + local for every contour node and handle. */
export function stagePointsOf(shape: Shape): Point[] {
  const locals = shape.contours ? shape.contours.flatMap(contourPoints) : shape.nodes ? shape.nodes.flatMap(contourPointsOf) : shape.points;
  return locals.map((p) => ({ x: shape.x + p.x, y: shape.y + p.y }));
}

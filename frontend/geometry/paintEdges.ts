// Rings of straight and cubic paint edges: keys, insideness, nesting at junctions, face assembly.
import { atan2 } from '../base/deterministicMath';
import { boundsIndex, pointsBox } from './boundsIndex';
import { proveCurveClearance, type WorkCounter } from './compoundFitProofs';
import { exactValue } from './exactArithmetic';
import { cubicPoint, splitCubic } from './flattening';
import type { Point } from '../document/records';
import type { Box, Cubic } from './geometryTypes';

export interface PaintEdge {
  curve: Cubic;
  cubic: boolean;
}

export interface EdgeWork {
  remaining: number;
}

function spend(work: EdgeWork): boolean {
  if (work.remaining <= 0) return false;
  work.remaining -= 1;
  return true;
}

export function straightEdge(a: Point, b: Point): PaintEdge {
  return { curve: [{ ...a }, { ...a }, { ...b }, { ...b }], cubic: false };
}

export const pointKey = (p: Point) => `${p.x},${p.y}`;

export function edgeKey(edge: PaintEdge): string {
  const points = edge.cubic ? edge.curve : [edge.curve[0], edge.curve[3]];
  return points.map(pointKey).join(':');
}

export function reverseEdge(edge: PaintEdge): PaintEdge {
  return { curve: [edge.curve[3], edge.curve[2], edge.curve[1], edge.curve[0]], cubic: edge.cubic };
}

const FACTOR = 64 * Number.EPSILON;

/** Ray parity of a probe against a ring of edges; undecided edges fall back to exact arithmetic when allowed. */
export function edgeRingInsideTest(ring: PaintEdge[], work: EdgeWork, exactFallback = false): (edge: PaintEdge) => boolean {
  let magnitude = 0;
  for (const edge of ring) for (const p of edge.curve) magnitude = Math.max(magnitude, Math.abs(p.x), Math.abs(p.y));
  const boxes = ring.map((edge) => pointsBox(edge.curve));
  const ringBox = pointsBox(ring.flatMap((edge) => edge.curve));
  const query = boundsIndex(boxes);
  return (test) => {
    const probe = cubicPoint(test.curve, 0.5);
    const f = FACTOR * Math.max(magnitude, Math.abs(probe.x), Math.abs(probe.y));
    if (probe.x < ringBox.left - f || probe.x > ringBox.right + f || probe.y < ringBox.top - f || probe.y > ringBox.bottom + f) return false;
    let inside = false;
    for (const index of query({ left: probe.x, top: probe.y, right: ringBox.right + f, bottom: probe.y })) {
      const parity = rayParity(ring[index].curve, probe, f, work, 0);
      if (parity === undefined) {
        if (!exactFallback) throw new Error('Ambiguous paint boundary');
        const exact = exactRayParity(ring[index].curve, test.curve, work);
        if (exact === undefined) throw new Error('Ambiguous paint boundary');
        if (exact) inside = !inside;
      } else if (parity) {
        inside = !inside;
      }
    }
    return inside;
  };
}

function rayParity(curve: Cubic, probe: Point, f: number, work: EdgeWork, depth: number): boolean | undefined {
  if (!spend(work)) return undefined;
  const box = pointsBox(curve);
  if (box.right < probe.x - f || box.top > probe.y + f || box.bottom < probe.y - f) return false;
  if (box.left > probe.x + f) return curve[0].y > probe.y !== curve[3].y > probe.y;
  if (depth >= 48 || (box.right - box.left <= f && box.bottom - box.top <= f)) return undefined;
  const [left, right] = splitCubic(curve, 0.5);
  const a = rayParity(left, probe, f, work, depth + 1);
  if (a === undefined) return undefined;
  const b = rayParity(right, probe, f, work, depth + 1);
  if (b === undefined) return undefined;
  return a !== b;
}

/** Exact ray parity: the edge relative to eight times the test cubic's midpoint, subdivided exactly. */
export function exactRayParity(curve: Cubic, test: Cubic, work: EdgeWork): boolean | undefined {
  const toExact = (p: Point) => ({ x: exactValue(p.x), y: exactValue(p.y) });
  const t = test.map(toExact);
  const probe = { x: t[0].x + 3n * t[1].x + 3n * t[2].x + t[3].x, y: t[0].y + 3n * t[1].y + 3n * t[2].y + t[3].y };
  const start = curve.map(toExact).map((p) => ({ x: 8n * p.x - probe.x, y: 8n * p.y - probe.y }));
  type E = { x: bigint; y: bigint };
  const visit = (c: E[], depth: number): boolean | undefined => {
    if (!spend(work)) return undefined;
    const xs = c.map((p) => p.x);
    const ys = c.map((p) => p.y);
    const min = (v: bigint[]) => v.reduce((a, b) => (b < a ? b : a));
    const max = (v: bigint[]) => v.reduce((a, b) => (b > a ? b : a));
    if (max(xs) < 0n || min(ys) > 0n || max(ys) <= 0n) return false;
    if (min(xs) > 0n) return c[0].y > 0n !== c[3].y > 0n;
    if (depth >= 96) return undefined;
    // Halving at ½ with every coordinate scaled by 8 keeps the arithmetic in integers.
    const [p0, p1, p2, p3] = c;
    const mid = (k: 'x' | 'y') => [
      8n * p0[k],
      4n * (p0[k] + p1[k]),
      2n * (p0[k] + 2n * p1[k] + p2[k]),
      p0[k] + 3n * p1[k] + 3n * p2[k] + p3[k],
      2n * (p1[k] + 2n * p2[k] + p3[k]),
      4n * (p2[k] + p3[k]),
      8n * p3[k],
    ];
    const mx = mid('x');
    const my = mid('y');
    const left = [0, 1, 2, 3].map((i) => ({ x: mx[i], y: my[i] }));
    const right = [3, 4, 5, 6].map((i) => ({ x: mx[i], y: my[i] }));
    const a = visit(left, depth + 1);
    if (a === undefined) return undefined;
    const b = visit(right, depth + 1);
    if (b === undefined) return undefined;
    return a !== b;
  };
  return visit(start, 0);
}

/** Parents and depths of rings that meet at junctions; nothing when no ring shares a start vertex. */
export function paintRingNesting(rings: PaintEdge[][], curvedRings: boolean[], work: EdgeWork): { parents: number[]; depths: number[] } | undefined {
  const starts = rings.map((ring) => pointKey(ring[0].curve[0]));
  const vertexSets = rings.map((ring) => new Set(ring.map((edge) => pointKey(edge.curve[0]))));
  const junction = rings.some((_, i) => rings.some((__, j) => j !== i && vertexSets[j].has(starts[i])));
  if (!junction) return undefined;
  let magnitude = 1;
  for (const ring of rings) for (const edge of ring) for (const p of edge.curve) magnitude = Math.max(magnitude, Math.abs(p.x), Math.abs(p.y));
  const slack = FACTOR * magnitude;
  const counter = { used: 0 };
  const cross = () => new Error('Paint rings cross at a junction');
  try {
    rings.forEach((ring, r) => {
      if (curvedRings[r]) proveCurveClearance([ring.map((edge) => edge.curve)], true, slack, true, false, counter, true);
    });
    proveEdgeSeparation(rings, slack, counter);
  } catch (error) {
    if (error instanceof Error && error.message === 'Compound topology work limit reached') throw error;
    throw cross();
  }
  const containing = rings.map(() => [] as number[]);
  rings.forEach((ring, r) => {
    rings.forEach((other, q) => {
      if (q === r) return;
      const test = edgeRingInsideTest(other, work, true);
      const inside = ring.map((edge) => test(edge));
      if (inside.every(Boolean)) containing[r].push(q);
      else if (inside.some(Boolean)) throw cross();
    });
  });
  const depths = containing.map((list) => list.length);
  const parents = containing.map((list, r) => {
    if (list.length === 0) return -1;
    const candidates = list.filter((q) => depths[q] === depths[r] - 1);
    if (candidates.length !== 1) throw new Error('Ambiguous paint nesting');
    return candidates[0];
  });
  return { parents, depths };
}

/**
 * Proves every pair of edges from different groups whose boxes touch apart: a pair that shares an
 * end point as a two-curve chain separable at that end, any other pair as two separate curves.
 * Throws the clearance proof's sentence when a pair cannot be proved apart.
 */
export function proveEdgeSeparation(groups: PaintEdge[][], slack: number, counter: WorkCounter): void {
  const all = groups.flatMap((group, r) => group.map((edge) => ({ r, edge })));
  const query = boundsIndex(all.map((item) => pointsBox(item.edge.curve)));
  all.forEach((item, i) => {
    for (const j of query(pointsBox(item.edge.curve))) {
      if (j <= i || all[j].r === item.r) continue;
      const chain = sharedChain(item.edge, all[j].edge);
      if (chain) proveCurveClearance([chain], false, slack, true, false, counter, true);
      else proveCurveClearance([[item.edge.curve], [all[j].edge.curve]], false, slack, true, false, counter, true);
    }
  });
}

function sharedChain(a: PaintEdge, b: PaintEdge): Cubic[] | undefined {
  const [as, ae, bs, be] = [a.curve[0], a.curve[3], b.curve[0], b.curve[3]].map(pointKey);
  const rev = (e: PaintEdge) => reverseEdge(e).curve;
  if (ae === bs) return [a.curve, b.curve];
  if (be === as) return [b.curve, a.curve];
  if (as === bs) return [rev(a), b.curve];
  if (ae === be) return [a.curve, rev(b)];
  return undefined;
}

export function isRectilinearRing(ring: PaintEdge[], work: EdgeWork): boolean {
  if (ring.length < 4) return false;
  for (let i = 0; i < ring.length; i += 1) {
    if (!spend(work)) return false;
    const edge = ring[i];
    const [a, , , b] = edge.curve;
    if (edge.cubic || !edge.curve.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) return false;
    if ((a.x === b.x) === (a.y === b.y)) return false;
    const next = ring[(i + 1) % ring.length].curve[0];
    if (b.x !== next.x || b.y !== next.y) return false;
  }
  const boxes = ring.map((edge) => pointsBox(edge.curve));
  const query = boundsIndex(boxes);
  const n = ring.length;
  for (let i = 0; i < n; i += 1) {
    for (const j of query(boxes[i])) {
      if (j <= i) continue;
      if (!spend(work)) return false;
      const neighbours = j === i + 1 || (i === 0 && j === n - 1);
      if (!neighbours) return false;
      const overlapX = Math.min(boxes[i].right, boxes[j].right) - Math.max(boxes[i].left, boxes[j].left);
      const overlapY = Math.min(boxes[i].bottom, boxes[j].bottom) - Math.max(boxes[i].top, boxes[j].top);
      if (overlapX > 0 || overlapY > 0) return false;
    }
  }
  return true;
}

interface HalfEdge {
  edge: PaintEdge;
  from: string;
  to: string;
  angle: number;
  walkable: boolean;
  twin?: HalfEdge;
  next?: HalfEdge;
  visited?: boolean;
}

function leavingAngle(curve: Cubic): number {
  const start = curve[0];
  const toward = curve.slice(1).find((p) => p.x !== start.x || p.y !== start.y)!;
  return atan2(toward.y - start.y, toward.x - start.x);
}

/** Faces of a set of ring edges (walked forwards only) and extra edges (both ways), as simple rings. */
export function assemblePaintFaces(rings: PaintEdge[][], extraEdges: PaintEdge[], work: EdgeWork): PaintEdge[][] | undefined {
  const undirected = new Map<string, { edge: PaintEdge; forward: boolean; backward: boolean }>();
  const add = (edge: PaintEdge, forward: boolean, backward: boolean) => {
    if (edge.curve.every((p) => p.x === edge.curve[0].x && p.y === edge.curve[0].y)) throw new Error('Degenerate ink boundary');
    const key = edgeKey(edge);
    const reverseKey = edgeKey(reverseEdge(edge));
    const existing = undirected.get(key);
    const reversed = undirected.get(reverseKey);
    if (existing) {
      existing.forward ||= forward;
      existing.backward ||= backward;
    } else if (reversed) {
      reversed.forward ||= backward;
      reversed.backward ||= forward;
    } else {
      undirected.set(key, { edge, forward, backward });
    }
  };
  for (const ring of rings) for (const edge of ring) add(edge, true, false);
  for (const edge of extraEdges) add(edge, true, true);
  const outgoing = new Map<string, HalfEdge[]>();
  const halves: HalfEdge[] = [];
  for (const { edge, forward, backward } of undirected.values()) {
    const back = reverseEdge(edge);
    const h: HalfEdge = { edge, from: pointKey(edge.curve[0]), to: pointKey(edge.curve[3]), angle: leavingAngle(edge.curve), walkable: forward };
    const t: HalfEdge = { edge: back, from: pointKey(back.curve[0]), to: pointKey(back.curve[3]), angle: leavingAngle(back.curve), walkable: backward };
    h.twin = t;
    t.twin = h;
    halves.push(h, t);
    for (const half of [h, t]) outgoing.set(half.from, [...(outgoing.get(half.from) ?? []), half]);
  }
  for (const list of outgoing.values()) {
    list.sort((a, b) => a.angle - b.angle);
    for (let i = 1; i < list.length; i += 1) if (list[i].angle === list[i - 1].angle) return undefined;
    list.forEach((half, i) => {
      half.twin!.next = list[(i - 1 + list.length) % list.length];
    });
  }
  const faces: PaintEdge[][] = [];
  for (const start of halves) {
    if (!start.walkable || start.visited) continue;
    const walk: HalfEdge[] = [];
    let current: HalfEdge | undefined = start;
    do {
      if (!spend(work) || !current || !current.walkable || current.visited) return undefined;
      current.visited = true;
      walk.push(current);
      current = current.next;
    } while (current !== start);
    const pieces = splitSimple(walk);
    if (!pieces) return undefined;
    faces.push(...pieces);
  }
  return faces;
}

/** Cuts a closed walk into simple rings wherever it revisits a vertex; spikes are dropped. */
function splitSimple(walk: HalfEdge[]): PaintEdge[][] | undefined {
  const rings: PaintEdge[][] = [];
  const stack: HalfEdge[] = [];
  const seenAt = new Map<string, number>();
  seenAt.set(walk[0].from, 0);
  for (const half of walk) {
    stack.push(half);
    const at = seenAt.get(half.to);
    if (at !== undefined) {
      const loop = stack.splice(at);
      for (const [key, index] of [...seenAt]) if (index > at) seenAt.delete(key);
      const spike = loop.length === 2 && loop[0].twin === loop[1];
      if (!spike) rings.push(loop.map((h) => h.edge));
      seenAt.set(half.to, stack.length);
    } else {
      seenAt.set(half.to, stack.length);
    }
  }
  if (stack.length > 0) return undefined;
  return rings;
}

export function edgeBox(edge: PaintEdge): Box {
  return pointsBox(edge.curve);
}

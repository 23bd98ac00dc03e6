// Node matching for shape tweens: both contours get nodes at each other's fractions.
import { buildArcLengthTable, type ArcLengthTable } from '../base/arcLength';
import { cloneJson } from '../base/plainData';
import { splitCubic } from './flattening';
import type { ContourPoint, Point, Shape } from '../document/records';
import type { Cubic } from './geometryTypes';

export type NodeHintPair = [number, number];

export interface NodeMatchingRecipe {
  hints?: NodeHintPair[][];
  curves?: true;
  distance?: true;
}

const SYNTAX = 'Node hints use source:target interior anchor indices, separated by commas; separate contours with semicolons.';
const MATCH_LIMIT = 100_000;

export function parseNodeHints(text: string, straight: boolean, curved = false, distance = false): NodeMatchingRecipe | boolean {
  if (distance && !curved) throw new Error('Curve distance matching requires curved node matching.');
  if (straight && curved) throw new Error('Choose either straight or curved node matching.');
  if (/^ *$/.test(text)) {
    if (curved) return distance ? { curves: true, distance: true } : { curves: true };
    return straight;
  }
  if (!straight && !curved) throw new Error('Enable node matching to use node hints.');
  const hints = text.split(';').map((part) => {
    if (/^ *$/.test(part)) return [];
    return part.split(',').map((pair): NodeHintPair => {
      const match = /^ *(\d+) *: *(\d+) *$/.exec(pair);
      if (!match) throw new Error(SYNTAX);
      const source = Number(match[1]);
      const target = Number(match[2]);
      if (!Number.isSafeInteger(source) || !Number.isSafeInteger(target)) throw new Error('Node hint indices must be safe integers.');
      return [source, target];
    });
  });
  if (curved) return distance ? { hints, curves: true, distance: true } : { hints, curves: true };
  return { hints };
}

interface Ring {
  vertices: ContourPoint[];
  closed: boolean;
  fractions: number[];
  table?: ArcLengthTable;
  /** Own (unremapped) fractions, kept for distance matching. */
  own: number[];
}

function segmentsOf(vertices: ContourPoint[], closed: boolean): Cubic[] {
  const count = closed ? vertices.length : vertices.length - 1;
  const segments: Cubic[] = [];
  for (let i = 0; i < count; i += 1) {
    const a = vertices[i];
    const b = vertices[(i + 1) % vertices.length];
    segments.push([
      { x: a.x, y: a.y },
      a.out ? { x: a.out.x, y: a.out.y } : { x: a.x, y: a.y },
      b.in ? { x: b.in.x, y: b.in.y } : { x: b.x, y: b.y },
      { x: b.x, y: b.y },
    ]);
  }
  return segments;
}

function plainPoint(value: unknown): boolean {
  if (typeof value !== 'object' || value === null) return false;
  const keys = Object.keys(value);
  const record = value as Record<string, unknown>;
  return keys.length === 2 && Number.isFinite(record.x) && Number.isFinite(record.y);
}

function checkRing(vertices: unknown, closed: boolean, curved: boolean): ContourPoint[] {
  const message = 'Node matching requires finite anchors and supported handles without pressure metadata.';
  if (!Array.isArray(vertices) || vertices.length < (closed ? 3 : 2) || vertices.length > MATCH_LIMIT) throw new Error(message);
  for (const vertex of vertices) {
    if (typeof vertex !== 'object' || vertex === null) throw new Error(message);
    for (const key of Object.keys(vertex)) {
      if (key === 'x' || key === 'y') continue;
      if (curved && (key === 'in' || key === 'out') && plainPoint((vertex as Record<string, unknown>)[key])) continue;
      throw new Error(message);
    }
    if (!Number.isFinite(vertex.x) || !Number.isFinite(vertex.y)) throw new Error(message);
  }
  return vertices as ContourPoint[];
}

function strictlyIncreasing(values: number[]): boolean {
  return values.every((v, i) => Number.isFinite(v) && (i === 0 || v > values[i - 1]));
}

function straightFractions(vertices: ContourPoint[], closed: boolean): number[] {
  const lengths = [0];
  const count = closed ? vertices.length : vertices.length - 1;
  for (let i = 0; i < count; i += 1) {
    const a = vertices[i];
    const b = vertices[(i + 1) % vertices.length];
    lengths.push(lengths[i] + Math.sqrt((b.x - a.x) ** 2 + (b.y - a.y) ** 2));
  }
  if (!strictlyIncreasing(lengths)) throw new Error('Straight contour lengths are degenerate or numerically unresolved.');
  const total = lengths[lengths.length - 1];
  const fractions = lengths.map((l) => l / total);
  if (!strictlyIncreasing(fractions)) throw new Error('Straight contour fractions are numerically unresolved.');
  return fractions;
}

function buildRing(vertices: ContourPoint[], closed: boolean, curved: boolean, distance: boolean): Ring {
  if (!curved) {
    const fractions = straightFractions(vertices, closed);
    return { vertices, closed, fractions, own: fractions };
  }
  const segments = closed ? vertices.length : vertices.length - 1;
  if (!distance) {
    const fractions = Array.from({ length: segments + 1 }, (_, k) => k / segments);
    return { vertices, closed, fractions, own: fractions };
  }
  const degenerate = 'Curved contour distances are degenerate or numerically unresolved.';
  let table: ArcLengthTable;
  try {
    table = buildArcLengthTable(segmentsOf(vertices, closed));
  } catch {
    // The table's own limits (overflow, subdivision budget) mean the same thing here.
    throw new Error(degenerate);
  }
  // The table's parameter runs over [0, 1] for the whole chain: node k sits at k / segments.
  const fractions = Array.from({ length: segments + 1 }, (_, k) => table.fraction(k / segments));
  if (!(table.total > 0) || !Number.isFinite(table.total) || !strictlyIncreasing(fractions)) throw new Error(degenerate);
  return { vertices, closed, fractions, own: fractions, table };
}

function applyHints(start: Ring, end: Ring, pairs: unknown): NodeHintPair[] {
  const message = 'Node hints must pair strictly increasing interior anchors. Endpoint pairs are implicit.';
  if (!Array.isArray(pairs)) throw new Error('Node hints require ordered index pairs.');
  let previous: NodeHintPair = [0, 0];
  for (const pair of pairs) {
    if (!Array.isArray(pair) || pair.length !== 2 || !Number.isSafeInteger(pair[0]) || !Number.isSafeInteger(pair[1])) throw new Error(message);
    if (pair[0] <= previous[0] || pair[1] <= previous[1] || pair[0] >= start.fractions.length - 1 || pair[1] >= end.fractions.length - 1) {
      throw new Error(message);
    }
    previous = pair as NodeHintPair;
  }
  const framed: NodeHintPair[] = [[0, 0], ...(pairs as NodeHintPair[]), [start.fractions.length - 1, end.fractions.length - 1]];
  const old = end.fractions;
  const remapped = old.slice();
  for (let k = 0; k + 1 < framed.length; k += 1) {
    const [a, A] = framed[k];
    const [b, B] = framed[k + 1];
    for (let i = A; i <= B; i += 1) {
      const position = (old[i] - old[A]) / (old[B] - old[A]);
      remapped[i] = start.fractions[a] + (start.fractions[b] - start.fractions[a]) * position;
    }
  }
  if (!strictlyIncreasing(remapped)) throw new Error('Hinted contour fractions are numerically unresolved.');
  end.fractions = remapped;
  return pairs as NodeHintPair[];
}

function segmentAt(fractions: number[], f: number): number {
  let d = 0;
  while (d + 2 < fractions.length && fractions[d + 1] <= f) d += 1;
  return d;
}

function straightRing(ring: Ring, merged: number[]): ContourPoint[] {
  const ownVertex = new Map<number, ContourPoint>();
  ring.fractions.forEach((f, i) => ownVertex.set(f, ring.vertices[i % ring.vertices.length]));
  return merged.map((f) => {
    const existing = ownVertex.get(f);
    if (existing) return { x: existing.x, y: existing.y };
    const d = segmentAt(ring.fractions, f);
    const a = ring.vertices[d];
    const b = ring.vertices[(d + 1) % ring.vertices.length];
    const t = (f - ring.fractions[d]) / (ring.fractions[d + 1] - ring.fractions[d]);
    const point = { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
    if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) throw new Error('Matched straight node exceeds numeric limits.');
    return point;
  });
}

function localParameter(ring: Ring, d: number, f: number, atStart: boolean): number {
  if (f === ring.fractions[d] && atStart) return 0;
  if (f === ring.fractions[d + 1]) return 1;
  const fraction = (f - ring.fractions[d]) / (ring.fractions[d + 1] - ring.fractions[d]);
  if (!ring.table) return fraction;
  const own = ring.own[d] + (ring.own[d + 1] - ring.own[d]) * fraction;
  return Math.min(1, Math.max(0, ring.table.parameter(own) * (ring.own.length - 1) - d));
}

function curvedRing(ring: Ring, merged: number[]): ContourPoint[] {
  const segments = segmentsOf(ring.vertices, ring.closed);
  const stops = ring.closed ? [...merged, 1] : merged;
  const nodes: ContourPoint[] = [];
  const copy = (p: Point) => ({ x: p.x, y: p.y });
  for (let k = 0; k + 1 < stops.length; k += 1) {
    const f1 = stops[k];
    const f2 = stops[k + 1];
    const d = segmentAt(ring.fractions, f1);
    const t1 = localParameter(ring, d, f1, true);
    const t2 = localParameter(ring, d, f2, false);
    if (!(t1 >= 0 && t1 < t2 && t2 <= 1)) throw new Error('Curved matching interval is numerically unresolved.');
    const [left] = t2 === 1 ? [segments[d]] : splitCubic(segments[d], t2);
    const piece = t1 === 0 ? left : splitCubic(left, t1 / t2)[1];
    if (!piece.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) throw new Error('Matched curve exceeds numeric limits.');
    if (nodes.length === 0) nodes.push({ ...copy(piece[0]), in: copy(piece[0]), out: copy(piece[1]) });
    else nodes[nodes.length - 1].out = copy(piece[1]);
    nodes.push({ ...copy(piece[3]), in: copy(piece[2]), out: copy(piece[3]) });
  }
  if (ring.closed) {
    const last = nodes.pop()!;
    nodes[0].in = last.in;
  }
  return nodes;
}

export function matchContourNodes(
  start: Shape,
  end: Shape,
  hints?: NodeHintPair[][],
  curved = false,
  distance = false,
  onHintIndices?: (indices: number[][]) => void,
): [Shape, Shape] {
  if (start.kind !== end.kind || (start.kind !== 'bezier' && start.kind !== 'polygon')) {
    throw new Error('Node matching requires Bezier paths or polygon contours.');
  }
  const closed = start.kind === 'polygon' || start.closed === true;
  if (start.kind === 'bezier' && (start.closed === true) !== (end.closed === true)) throw new Error('Node matching requires matching closure.');
  const ringsOf = (shape: Shape) => (shape.kind === 'polygon' ? shape.contours : shape.nodes ? [shape.nodes] : undefined);
  const startRings = ringsOf(start);
  const endRings = ringsOf(end);
  if (!startRings || !endRings || startRings.length !== endRings.length) throw new Error('Node matching requires the same contour count.');
  if (hints !== undefined && (!Array.isArray(hints) || hints.length !== startRings.length)) throw new Error('Provide one node hint list per contour.');
  if (distance && !curved) throw new Error('Curve distance matching requires curved node matching.');
  const pairs = startRings.map((ring, i) => [checkRing(ring, closed, curved), checkRing(endRings[i], closed, curved)] as const);
  let matched = 0;
  const hintIndices: number[][] = [];
  const results = pairs.map(([a, b], contour) => {
    const ringA = buildRing(a, closed, curved, distance);
    const ringB = buildRing(b, closed, curved, distance);
    const contourHints = hints ? applyHints(ringA, ringB, hints[contour]) : [];
    const merged = [...new Set([...ringA.fractions, ...ringB.fractions])].sort((x, y) => x - y);
    if (closed) merged.pop();
    matched += merged.length;
    if (matched > MATCH_LIMIT) throw new Error('Matched nodes exceed the existing vector point limit.');
    if (onHintIndices) {
      hintIndices.push(
        contourHints.map(([source]) => {
          const index = merged.indexOf(ringA.fractions[source]);
          if (index <= 0) throw new Error('Matched node hint index is unresolved.');
          return index;
        }),
      );
    }
    const build = curved ? curvedRing : straightRing;
    return [build(ringA, merged), build(ringB, merged)] as const;
  });
  onHintIndices?.(hintIndices);
  const startCopy = cloneJson(start);
  const endCopy = cloneJson(end);
  if (start.kind === 'polygon') {
    startCopy.contours = results.map(([a]) => a);
    endCopy.contours = results.map(([, b]) => b);
  } else {
    startCopy.nodes = results[0][0];
    endCopy.nodes = results[0][1];
  }
  return [startCopy, endCopy];
}

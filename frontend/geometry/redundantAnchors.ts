// Removing curve anchors that change the outline by at most 0.25 stage units.
import { boundsIndex, pointsBox } from './boundsIndex';
import { cloneJson } from '../base/plainData';
import { splitCubic } from './flattening';
import type { ContourPoint, Matrix2, Point, Shape } from '../document/records';
import { segmentCubic } from './nodeEditing';
import { linearPart, shapeMatrix } from './shapeMatrix';

const LIMIT = 100_000;
const DRIFT = 0.25;
const WORK_LIMIT = 200_000;

interface Merge {
  c1: Point;
  c2: Point;
}

const sub = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });
const len = (v: Point) => Math.sqrt(v.x * v.x + v.y * v.y);
const dot = (a: Point, b: Point) => a.x * b.x + a.y * b.y;
const apply = (l: Matrix2, v: Point): Point => ({ x: l[0] * v.x + l[2] * v.y, y: l[1] * v.x + l[3] * v.y });

function monotone(points: Point[], direction: Point, epsilon: number): boolean {
  for (let i = 1; i < points.length; i += 1) {
    const step = sub(points[i], points[i - 1]);
    if (step.x === 0 && step.y === 0) continue;
    if (!(dot(step, direction) > epsilon)) return false;
  }
  return true;
}

/** The shared test: the node between p and q can be merged away within the drift. */
function redundantMerge(shape: Shape, p: ContourPoint, node: ContourPoint, q: ContourPoint): Merge | undefined {
  if (!node.in || !node.out) return undefined;
  const l = linearPart(shapeMatrix(shape));
  const det = l[0] * l[3] - l[1] * l[2];
  if (!l.every(Number.isFinite) || !Number.isFinite(det) || det === 0) return undefined;
  const chord = apply(l, sub(q, p));
  const incoming = apply(l, sub(node, node.in));
  const outgoing = apply(l, sub(node.out, node));
  const epsilon = 64 * Number.EPSILON * Math.max(len(chord), len(incoming), len(outgoing));
  if (!(len(chord) > epsilon && len(incoming) > epsilon && len(outgoing) > epsilon)) return undefined;
  const ui = { x: incoming.x / len(incoming), y: incoming.y / len(incoming) };
  const uo = { x: outgoing.x / len(outgoing), y: outgoing.y / len(outgoing) };
  if (!(dot(ui, uo) > 0) || Math.abs(ui.x * uo.y - ui.y * uo.x) > 1e-8) return undefined;
  const h = len(incoming) / (len(incoming) + len(outgoing));
  if (!(h >= 1e-6 && h <= 1 - 1e-6)) return undefined;
  const pOut = p.out ?? p;
  const qIn = q.in ?? q;
  const c1 = { x: p.x + (pOut.x - p.x) / h, y: p.y + (pOut.y - p.y) / h };
  const c2 = { x: q.x + (qIn.x - q.x) / (1 - h), y: q.y + (qIn.y - q.y) / (1 - h) };
  if (![c1.x, c1.y, c2.x, c2.y].every((v) => Number.isFinite(v) && Math.abs(v) <= LIMIT)) return undefined;
  const direction = { x: chord.x / len(chord), y: chord.y / len(chord) };
  const stage = (points: Point[]) => points.map((pt) => apply(l, pt));
  const first = [p, pOut, node.in, node];
  const second = [node, node.out, qIn, q];
  const merged = [p, c1, c2, q];
  if (![first, second, merged].every((points) => monotone(stage(points), direction, epsilon))) return undefined;
  const [left, right] = splitCubic(merged.map((pt) => ({ x: pt.x, y: pt.y })) as [Point, Point, Point, Point], h);
  const pairs: [Point, Point][] = [
    [left[1], pOut],
    [left[2], node.in],
    [left[3], node],
    [right[1], node.out],
    [right[2], qIn],
  ];
  if (!pairs.every(([a, b]) => len(apply(l, sub(a, b))) <= DRIFT)) return undefined;
  return { c1, c2 };
}

export function dissolveRedundantStrokeNode(shape: Shape, index: number): boolean {
  const nodes = shape.nodes;
  if (shape.kind !== 'bezier' || shape.closed === true || shape.contours || !nodes) return false;
  if (!Number.isInteger(index) || index <= 0 || index >= nodes.length - 1) return false;
  const p = nodes[index - 1];
  const q = nodes[index + 1];
  const merge = redundantMerge(shape, p, nodes[index], q);
  if (!merge) return false;
  // The rest of the path must lie beyond the neighbours so the merged curve cannot cross it.
  const l = linearPart(shapeMatrix(shape));
  const chord = apply(l, sub(q, p));
  const project = (pt: Point) => dot(apply(l, pt), chord);
  const behind = project(p);
  const ahead = project(q);
  for (let s = 0; s + 1 < nodes.length; s += 1) {
    if (s === index - 1 || s === index) continue;
    const segment = segmentCubic(nodes[s], nodes[s + 1]);
    for (const point of segment) {
      if (s < index - 1) {
        const shared = s === index - 2 && point.x === p.x && point.y === p.y;
        if (!shared && !(project(point) < behind)) return false;
      } else {
        const shared = s === index + 1 && point.x === q.x && point.y === q.y;
        if (!shared && !(project(point) > ahead)) return false;
      }
    }
  }
  if (p.out) nodes[index - 1] = { ...p, out: merge.c1 };
  if (q.in) nodes[index + 1] = { ...q, in: merge.c2 };
  nodes.splice(index, 1);
  return true;
}

function convexHull(points: Point[]): Point[] {
  const sorted = [...points].sort((a, b) => a.x - b.x || a.y - b.y);
  if (sorted.length < 3) return sorted;
  const cross = (o: Point, a: Point, b: Point) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  const lower: Point[] = [];
  for (const p of sorted) {
    while (lower.length >= 2 && cross(lower[lower.length - 2], lower[lower.length - 1], p) <= 0) lower.pop();
    lower.push(p);
  }
  const upper: Point[] = [];
  for (const p of [...sorted].reverse()) {
    while (upper.length >= 2 && cross(upper[upper.length - 2], upper[upper.length - 1], p) <= 0) upper.pop();
    upper.push(p);
  }
  return [...lower.slice(0, -1), ...upper.slice(0, -1)];
}

/** Separated by more than the slack along some edge normal of either hull. */
function hullsSeparated(a: Point[], b: Point[], slack: number): boolean {
  for (const hull of [convexHull(a), convexHull(b)]) {
    for (let i = 0; i < hull.length; i += 1) {
      const edge = sub(hull[(i + 1) % hull.length], hull[i]);
      const l = len(edge);
      if (l === 0) continue;
      const normal = { x: -edge.y / l, y: edge.x / l };
      const range = (points: Point[]) => {
        const values = points.map((p) => dot(p, normal));
        return [Math.min(...values), Math.max(...values)];
      };
      const [amin, amax] = range(a);
      const [bmin, bmax] = range(b);
      if (bmin - amax > slack || amin - bmax > slack) return true;
    }
  }
  return false;
}

/** At a shared end point: the two control groups lie in separate cones around it. */
function coneSeparated(shared: Point, mine: Point[], theirs: Point[], slack: number): boolean {
  const vectors = (points: Point[]) => points.map((p) => sub(p, shared)).filter((v) => len(v) > 0);
  const a = vectors(mine);
  const b = vectors(theirs);
  if (a.length === 0 || b.length === 0) return false;
  const mean = (vs: Point[]) => vs.reduce((s, v) => ({ x: s.x + v.x / len(v), y: s.y + v.y / len(v) }), { x: 0, y: 0 });
  const ma = mean(a);
  const mb = mean(b);
  const d = { x: ma.x / a.length - mb.x / b.length, y: ma.y / a.length - mb.y / b.length };
  const l = len(d);
  if (l === 0) return false;
  const u = { x: d.x / l, y: d.y / l };
  return a.every((v) => dot(v, u) > slack) && b.every((v) => dot(v, u) < -slack);
}

export function dissolveRedundantFillNode(shape: Shape, vertex: number): { artwork: Shape; selected: number } | undefined {
  const filled = shape.fillEnabled !== false && shape.strokeWidth === 0;
  const rings =
    shape.kind === 'polygon' && shape.fillRule === 'evenodd' && shape.contours
      ? shape.contours
      : shape.kind === 'bezier' && shape.closed === true && shape.nodes && !shape.contours
        ? [shape.nodes]
        : undefined;
  if (!filled || !rings || !Number.isInteger(vertex) || vertex < 0) return undefined;
  let offset = 0;
  let ringIndex = -1;
  for (let r = 0; r < rings.length; r += 1) {
    if (vertex < offset + rings[r].length) {
      ringIndex = r;
      break;
    }
    offset += rings[r].length;
  }
  if (ringIndex < 0) return undefined;
  const ring = rings[ringIndex];
  const n = ring.length;
  if (n <= 3) return undefined;
  const index = vertex - offset;
  const pIndex = (index - 1 + n) % n;
  const qIndex = (index + 1) % n;
  const p = ring[pIndex];
  const q = ring[qIndex];
  const merge = redundantMerge(shape, p, ring[index], q);
  if (!merge) return undefined;
  // Work in stage space relative to the previous vertex.
  const l = linearPart(shapeMatrix(shape));
  const local = (pt: Point) => apply(l, sub(pt, p));
  const mergedHull = [p, p.out ?? p, ring[index].in!, ring[index], ring[index].out!, q.in ?? q, q, merge.c1, merge.c2].map(local);
  const edges: { ring: number; from: number; points: Point[] }[] = [];
  let largest = 1;
  rings.forEach((other, r) => {
    for (let i = 0; i < other.length; i += 1) {
      const points = segmentCubic(other[i], other[(i + 1) % other.length]).map(local);
      for (const pt of points) largest = Math.max(largest, Math.abs(pt.x), Math.abs(pt.y));
      edges.push({ ring: r, from: i, points });
    }
  });
  const slack = 64 * Number.EPSILON * largest;
  const query = boundsIndex(edges.map((edge) => pointsBox(edge.points)));
  const replaced = (e: { ring: number; from: number }) => e.ring === ringIndex && (e.from === pIndex || e.from === index);
  let work = 0;
  for (const candidate of query(pointsBox(mergedHull), slack)) {
    work += 1;
    if (work > WORK_LIMIT) return undefined;
    const edge = edges[candidate];
    if (replaced(edge)) continue;
    if (hullsSeparated(mergedHull, edge.points, slack)) continue;
    const before = edge.ring === ringIndex && edge.from === (pIndex - 1 + n) % n;
    const after = edge.ring === ringIndex && edge.from === qIndex;
    const merged = [merge.c1, merge.c2].map(local);
    if (before && coneSeparated(local(p), [...merged, local(q)], edge.points.slice(0, 3), slack)) continue;
    if (after && coneSeparated(local(q), [local(p), ...merged], edge.points.slice(1), slack)) continue;
    return undefined;
  }
  const artwork = cloneJson(shape);
  const target = artwork.contours ? artwork.contours[ringIndex] : artwork.nodes!;
  target[pIndex] = { ...target[pIndex], out: merge.c1 };
  target[qIndex] = { ...target[qIndex], in: merge.c2 };
  target.splice(index, 1);
  const selected = offset + (pIndex < index ? pIndex : pIndex - 1);
  return { artwork, selected };
}

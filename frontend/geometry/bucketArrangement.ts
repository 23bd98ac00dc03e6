// The straight-line arrangement behind the Paint bucket: every fill outline edge and stroke centre
// line is flattened to segments, open ends are bridged across small gaps, the segments are cut
// where they cross and walked into faces, and the face under the click becomes the new fill.
import type { Point, Shape } from '../document/records';
import { boundsIndex } from './boundsIndex';
import { flattenShape } from './flattening';
import type { Box, Cubic } from './geometryTypes';
import { fixedPrecisionBoolean, ringBox } from './paintBooleans';
import type { PaintMultiPolygon, PaintPair, PaintPolygon, PaintRing } from './paintPrecision';
import { isFilledShape, shapeFillPolygons } from './shapeFillRegions';

const TOLERANCE = 1e-7;
const VERTEX_GRID = 1e6;
const POINT_MARGIN = 1 / 4096;

interface Segment {
  ax: number;
  ay: number;
  bx: number;
  by: number;
  cuts: number[];
  order: number;
  /** The shape whose stroke this segment is; none for a fill outline outside a bucket request. */
  stroke?: Shape;
  /** The original curve and parameters a stroke segment's ends came from, when its curves are kept. */
  span?: CurveSpan;
}

/** A piece of an original stroke curve: the cubic in stage coordinates and its parameters at the two ends. */
export interface CurveSpan {
  curve: Cubic;
  t0: number;
  t1: number;
}

interface Vertex {
  x: number;
  y: number;
  out: number[];
}

export interface Face {
  /** The half-edges of the cycle, in order. */
  cycle: number[];
  ring: PaintPair[];
  area: number;
  box: Box;
  sample?: PaintPair;
}

// Square roots are correctly rounded everywhere; Math.hypot is not.
const hypot = (x: number, y: number) => Math.sqrt(x * x + y * y);

const vertexKey = (x: number, y: number) => `${Math.round(x * VERTEX_GRID)},${Math.round(y * VERTEX_GRID)}`;

function pushSegment(segments: Segment[], a: PaintPair, b: PaintPair, order: number, stroke?: Shape, span?: CurveSpan): void {
  if (hypot(b[0] - a[0], b[1] - a[1]) <= TOLERANCE) return;
  segments.push({ ax: a[0], ay: a[1], bx: b[0], by: b[1], cuts: [0, 1], order, stroke, ...(span ? { span } : {}) });
}

/** Whether a stroke's centre-line curves are remembered: open Bézier strokes without fill, ellipses, rounded rectangles. */
function keepsStrokeCurves(shape: Shape, preserveStrokeCurves: boolean): boolean {
  if (shape.kind === 'ellipse' || (shape.kind === 'rectangle' && (shape.cornerRadius ?? 0) > 0)) return true;
  return preserveStrokeCurves && shape.kind === 'bezier' && shape.closed !== true && !isFilledShape(shape);
}

/**
 * Fill outline edges and stroke centre lines of the key, in stage coordinates. In a bucket request
 * the fill outlines carry the bucket paint as their stroke, so that every boundary encloses. A caller
 * that reads the fills again passes its own reader of them.
 */
export function collectSegments(
  shapes: Shape[],
  outlineStroke?: Shape,
  preserveStrokeCurves = false,
  fillPolygons: (shape: Shape) => PaintMultiPolygon = shapeFillPolygons,
): Segment[] {
  const segments: Segment[] = [];
  shapes.forEach((shape, order) => {
    if (shape.kind === 'text') return;
    if (isFilledShape(shape)) {
      for (const polygon of fillPolygons(shape)) {
        for (const ring of polygon) for (let i = 0; i + 1 < ring.length; i += 1) pushSegment(segments, ring[i], ring[i + 1], order, outlineStroke);
      }
    }
    if (shape.kind !== 'brush' && shape.strokeWidth > 0) {
      // Each flattened point remembers the curve and parameter it came from, when curves are kept.
      // Curve points are reported in the order they are added to the polylines.
      const reported: { point: Point; span: CurveSpan }[] = [];
      const remember = keepsStrokeCurves(shape, preserveStrokeCurves);
      const lines = flattenShape(shape, 0.25, remember ? (point, piece) => reported.push({ point, span: { curve: piece.curve, t0: piece.start, t1: piece.end } }) : undefined);
      let next = 0;
      for (const line of lines) {
        const spans = line.map((p) => {
          const entry = reported[next];
          if (!entry || entry.point.x !== p.x || entry.point.y !== p.y) return undefined;
          next += 1;
          return entry.span;
        });
        const points = line.map((p): PaintPair => [p.x, p.y]);
        if (shape.closed && points.length > 2) {
          const [fx, fy] = points[0];
          const [lx, ly] = points[points.length - 1];
          if (fx !== lx || fy !== ly) points.push([fx, fy]);
        }
        for (let i = 0; i + 1 < points.length; i += 1) {
          pushSegment(segments, points[i], points[i + 1], order, shape, spans[i + 1]);
        }
      }
    }
  });
  return segments;
}

/**
 * Bridges open ends (segment ends that occur once) that lie within the gap of each other, nearest
 * pairs first, each end used at most once.
 */
export function bridgeGaps(segments: Segment[], gap: number, order: number, stroke: Shape): void {
  const counts = new Map<string, number>();
  const ends: PaintPair[] = [];
  for (const s of segments) {
    for (const [x, y] of [[s.ax, s.ay], [s.bx, s.by]] as PaintPair[]) {
      const key = vertexKey(x, y);
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  const seen = new Set<string>();
  for (const s of segments) {
    for (const [x, y] of [[s.ax, s.ay], [s.bx, s.by]] as PaintPair[]) {
      const key = vertexKey(x, y);
      if (counts.get(key) === 1 && !seen.has(key)) {
        seen.add(key);
        ends.push([x, y]);
      }
    }
  }
  const cells = new Map<string, number[]>();
  const cellOf = (p: PaintPair) => [Math.floor(p[0] / gap), Math.floor(p[1] / gap)];
  ends.forEach((p, i) => {
    const [cx, cy] = cellOf(p);
    const key = `${cx},${cy}`;
    const list = cells.get(key);
    if (list) list.push(i);
    else cells.set(key, [i]);
  });
  const candidates: { i: number; j: number; d: number }[] = [];
  ends.forEach((p, i) => {
    const [cx, cy] = cellOf(p);
    for (let dx = -1; dx <= 1; dx += 1) {
      for (let dy = -1; dy <= 1; dy += 1) {
        for (const j of cells.get(`${cx + dx},${cy + dy}`) ?? []) {
          if (j <= i) continue;
          const d = hypot(ends[j][0] - p[0], ends[j][1] - p[1]);
          if (d <= gap) candidates.push({ i, j, d });
        }
      }
    }
  });
  candidates.sort((a, b) => a.d - b.d || a.i - b.i || a.j - b.j);
  const used = new Set<number>();
  for (const { i, j } of candidates) {
    if (used.has(i) || used.has(j)) continue;
    used.add(i);
    used.add(j);
    pushSegment(segments, ends[i], ends[j], order, stroke);
  }
}

const cross = (ax: number, ay: number, bx: number, by: number) => ax * by - ay * bx;

function intersectPair(s: Segment, t: Segment): void {
  const rx = s.bx - s.ax;
  const ry = s.by - s.ay;
  const qx = t.bx - t.ax;
  const qy = t.by - t.ay;
  const denominator = cross(rx, ry, qx, qy);
  const lengths = hypot(rx, ry) * hypot(qx, qy);
  const wx = t.ax - s.ax;
  const wy = t.ay - s.ay;
  if (Math.abs(denominator) > 1e-12 * lengths) {
    const u = cross(wx, wy, qx, qy) / denominator;
    const v = cross(wx, wy, rx, ry) / denominator;
    if (u < -TOLERANCE || u > 1 + TOLERANCE || v < -TOLERANCE || v > 1 + TOLERANCE) return;
    s.cuts.push(Math.min(1, Math.max(0, u)));
    t.cuts.push(Math.min(1, Math.max(0, v)));
    return;
  }
  // Parallel: only collinear segments closer than the tolerance share pieces.
  if (Math.abs(cross(rx, ry, wx, wy)) / hypot(rx, ry) >= TOLERANCE) return;
  const project = (px: number, py: number, a: Segment, dx: number, dy: number) => ((px - a.ax) * dx + (py - a.ay) * dy) / (dx * dx + dy * dy);
  for (const [px, py] of [[t.ax, t.ay], [t.bx, t.by]]) {
    const p = project(px, py, s, rx, ry);
    if (p > 0 && p < 1) s.cuts.push(p);
  }
  for (const [px, py] of [[s.ax, s.ay], [s.bx, s.by]]) {
    const p = project(px, py, t, qx, qy);
    if (p > 0 && p < 1) t.cuts.push(p);
  }
}

/** Records every crossing by a sweep along the axis in which the segments overlap least. */
export function cutSegments(segments: Segment[]): void {
  let heights = 0;
  let widths = 0;
  let top = Infinity;
  let bottom = -Infinity;
  let left = Infinity;
  let right = -Infinity;
  for (const s of segments) {
    heights += Math.abs(s.by - s.ay);
    widths += Math.abs(s.bx - s.ax);
    top = Math.min(top, s.ay, s.by);
    bottom = Math.max(bottom, s.ay, s.by);
    left = Math.min(left, s.ax, s.bx);
    right = Math.max(right, s.ax, s.bx);
  }
  const alongY = heights / Math.max(bottom - top, TOLERANCE) < widths / Math.max(right - left, TOLERANCE);
  const low = (s: Segment) => (alongY ? Math.min(s.ay, s.by) : Math.min(s.ax, s.bx));
  const high = (s: Segment) => (alongY ? Math.max(s.ay, s.by) : Math.max(s.ax, s.bx));
  const otherLow = (s: Segment) => (alongY ? Math.min(s.ax, s.bx) : Math.min(s.ay, s.by));
  const otherHigh = (s: Segment) => (alongY ? Math.max(s.ax, s.bx) : Math.max(s.ay, s.by));
  const order = segments.map((_, i) => i).sort((a, b) => low(segments[a]) - low(segments[b]) || a - b);
  let active: number[] = [];
  for (const i of order) {
    const s = segments[i];
    const start = low(s);
    active = active.filter((k) => high(segments[k]) >= start - TOLERANCE);
    for (const k of active) {
      const t = segments[k];
      if (otherLow(t) > otherHigh(s) + TOLERANCE || otherLow(s) > otherHigh(t) + TOLERANCE) continue;
      intersectPair(t, s);
    }
    active.push(i);
  }
}

/** Orders directions by angle without trigonometry, so the order is the same in every engine. */
function pseudoAngle(dx: number, dy: number): number {
  const p = dy / (Math.abs(dx) + Math.abs(dy));
  return dx < 0 ? 2 - p : dy < 0 ? 4 + p : p;
}

function ringArea(ring: PaintPair[]): number {
  let sum = 0;
  for (let i = 0; i + 1 < ring.length; i += 1) sum += ring[i][0] * ring[i + 1][1] - ring[i + 1][0] * ring[i][1];
  return sum / 2;
}

export function ringContainsPoint(ring: PaintPair[], x: number, y: number): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

function segmentDistance(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.min(1, Math.max(0, ((px - ax) * dx + (py - ay) * dy) / length));
  return hypot(px - (ax + t * dx), py - (ay + t * dy));
}

export interface ArrangementEdge {
  u: number;
  v: number;
  order: number;
  stroke?: Shape;
  /** The remembered stroke curve, with its parameters at u and at v. */
  span?: CurveSpan;
}

export interface Arrangement {
  vertices: Vertex[];
  /** Half-edge h runs along edge h >> 1, forwards when h is even. */
  edges: ArrangementEdge[];
  /** Faces of non-degenerate area; the index of each half-edge's face, or -1. */
  faces: Face[];
  faceOf: Int32Array;
}

/** The faces of the cut segments: every cycle of half-edges, its ring and area. */
export function buildArrangement(segments: Segment[]): Arrangement {
  const vertices: Vertex[] = [];
  const ids = new Map<string, number>();
  const vertexAt = (x: number, y: number) => {
    const key = vertexKey(x, y);
    let id = ids.get(key);
    if (id === undefined) {
      id = vertices.length;
      ids.set(key, id);
      vertices.push({ x, y, out: [] });
    }
    return id;
  };
  const edges: [number, number][] = [];
  const edgeData: ArrangementEdge[] = [];
  const pairs = new Map<string, number>();
  for (const s of segments) {
    const cuts = [...new Set(s.cuts)].sort((a, b) => a - b);
    const ids = cuts.map((t) =>
      t === 0 ? vertexAt(s.ax, s.ay) : t === 1 ? vertexAt(s.bx, s.by) : vertexAt(s.ax + t * (s.bx - s.ax), s.ay + t * (s.by - s.ay)),
    );
    for (let i = 0; i + 1 < ids.length; i += 1) {
      const [u, v] = [ids[i], ids[i + 1]];
      if (u === v) continue;
      const span = s.span && {
        curve: s.span.curve,
        t0: s.span.t0 + (s.span.t1 - s.span.t0) * cuts[i],
        t1: s.span.t0 + (s.span.t1 - s.span.t0) * cuts[i + 1],
      };
      const pair = u < v ? `${u},${v}` : `${v},${u}`;
      const existing = pairs.get(pair);
      if (existing !== undefined) {
        // A repeated piece only updates the edge: a stroke of the same or a higher order wins, with its curve.
        const data = edgeData[existing];
        if (s.stroke && (!data.stroke || s.order >= data.order)) {
          data.stroke = s.stroke;
          data.order = s.order;
          if (span) data.span = data.u === u ? span : { curve: span.curve, t0: span.t1, t1: span.t0 };
          else delete data.span;
        }
        continue;
      }
      pairs.set(pair, edges.length);
      edges.push([u, v]);
      edgeData.push({ u, v, order: s.order, stroke: s.stroke, ...(span ? { span } : {}) });
    }
  }
  const origin = (h: number) => edges[h >> 1][h & 1];
  const target = (h: number) => edges[h >> 1][1 - (h & 1)];
  for (let h = 0; h < edges.length * 2; h += 1) vertices[origin(h)].out.push(h);
  const slot = new Int32Array(edges.length * 2);
  for (const vertex of vertices) {
    const angle = (h: number) => pseudoAngle(vertices[target(h)].x - vertex.x, vertices[target(h)].y - vertex.y);
    vertex.out.sort((a, b) => angle(a) - angle(b) || a - b);
    vertex.out.forEach((h, i) => (slot[h] = i));
  }
  const next = (h: number) => {
    const twin = h ^ 1;
    const around = vertices[origin(twin)].out;
    return around[(slot[twin] - 1 + around.length) % around.length];
  };
  const visited = new Uint8Array(edges.length * 2);
  const faceOf = new Int32Array(edges.length * 2).fill(-1);
  const faces: Face[] = [];
  const edgeBoxes = edges.map(([u, v]) => ({
    left: Math.min(vertices[u].x, vertices[v].x),
    top: Math.min(vertices[u].y, vertices[v].y),
    right: Math.max(vertices[u].x, vertices[v].x),
    bottom: Math.max(vertices[u].y, vertices[v].y),
  }));
  const nearEdges = boundsIndex(edgeBoxes);
  for (let start = 0; start < edges.length * 2; start += 1) {
    if (visited[start]) continue;
    const cycle: number[] = [];
    for (let h = start; !visited[h]; h = next(h)) {
      visited[h] = 1;
      cycle.push(h);
    }
    const ring: PaintPair[] = cycle.map((h) => [vertices[origin(h)].x, vertices[origin(h)].y]);
    ring.push(ring[0]);
    const area = ringArea(ring);
    if (Math.abs(area) <= TOLERANCE) continue;
    const face: Face = { cycle, ring, area, box: ringBox(ring) };
    for (const h of cycle) {
      const a = vertices[origin(h)];
      const b = vertices[target(h)];
      const length = hypot(b.x - a.x, b.y - a.y);
      const mx = (a.x + b.x) / 2;
      const my = (a.y + b.y) / 2;
      let offset = Math.min(1e-4, 1e-4 * length);
      const reach = { left: mx - offset, top: my - offset, right: mx + offset, bottom: my + offset };
      for (const e of nearEdges(reach)) {
        if (e === h >> 1) continue;
        const [u, v] = edges[e];
        const d = segmentDistance(mx, my, vertices[u].x, vertices[u].y, vertices[v].x, vertices[v].y);
        offset = Math.min(offset, d / 4);
      }
      // Left of the edge, in the face's interior.
      const x = mx - ((b.y - a.y) / length) * offset;
      const y = my + ((b.x - a.x) / length) * offset;
      if (offset > 0 && cross(b.x - a.x, b.y - a.y, x - a.x, y - a.y) > 0) {
        face.sample = [x, y];
        break;
      }
    }
    if (!face.sample) throw new Error('Arrangement face is too narrow to resolve at this document origin.');
    for (const h of cycle) faceOf[h] = faces.length;
    faces.push(face);
  }
  return { vertices, edges: edgeData, faces, faceOf };
}

/**
 * The region the bucket fills at the point: the enclosed face under it, less the faces nested in
 * it. Empty when the point is not enclosed. Gap closing bridges open ends up to `gap` apart.
 */
export function bucketRegion(shapes: Shape[], paint: Shape, point: { x: number; y: number }, gap: number): PaintMultiPolygon {
  const segments = collectSegments(shapes, paint);
  if (gap > 0) bridgeGaps(segments, gap, shapes.length, paint);
  if (segments.length === 0) return [];
  cutSegments(segments);
  const { faces } = buildArrangement(segments);
  const bounded = faces.filter((face) => face.area > 0);
  const boundedIndex = boundsIndex(bounded.map((face) => face.box));
  const holes = new Map<number, PaintRing[]>();
  for (const face of faces) {
    if (face.area > 0) continue;
    const [sx, sy] = face.sample!;
    let parent = -1;
    for (const k of boundedIndex({ left: sx, top: sy, right: sx, bottom: sy }).sort((a, b) => a - b)) {
      if (!ringContainsPoint(bounded[k].ring, sx, sy)) continue;
      if (parent < 0 || bounded[k].area < bounded[parent].area) parent = k;
    }
    if (parent < 0) continue;
    const list = holes.get(parent);
    if (list) list.push(face.ring);
    else holes.set(parent, [face.ring]);
  }
  const chosen: PaintPolygon[] = [];
  const m = POINT_MARGIN;
  for (const k of boundedIndex({ left: point.x - m, top: point.y - m, right: point.x + m, bottom: point.y + m }).sort((a, b) => a - b)) {
    chosen.push([bounded[k].ring, ...(holes.get(k) ?? [])]);
  }
  const inside = (polygon: PaintPolygon) =>
    ringContainsPoint(polygon[0], point.x, point.y) && polygon.slice(1).every((hole) => !ringContainsPoint(hole, point.x, point.y));
  return chosen.flatMap((polygon) => fixedPrecisionBoolean('union', [polygon], [])).filter(inside);
}

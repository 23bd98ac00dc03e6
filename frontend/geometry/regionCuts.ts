// Cutting paint by a region: a stroke split into its runs inside or outside an area, the area
// grown by a stroke's outline, and whether a restored curve patch stays clear of it. The eraser
// and the paint regions of merge drawing share these.
import { hypot } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { ContourPoint, Point, Shape } from '../document/records';
import { boundsIndex, pointsBox } from './boundsIndex';
import { segmentCubicIntersections, subCurve } from './curveIntersections';
import { stageStrokeOutline } from './strokeOutline';
import type { PatchAcceptance } from './paintCurveRestoration';
import { exactOrientation, exactValue } from './exactArithmetic';
import { cubicPoint, flattenShape } from './flattening';
import type { Box, Cubic } from './geometryTypes';
import { paintBoolean } from './paintBooleans';
import { BUDGET_FAILURE } from './intersectionBudget';
import type { PaintMultiPolygon, PaintRing } from './paintPrecision';
import { documentPath } from './planarNormalization';
import { normalizeShapeBounds } from './shapeBounds';
import { linearNorm, shapeMatrix } from './shapeMatrix';

export function regionBox(region: PaintMultiPolygon): Box {
  return pointsBox(region.flatMap((polygon) => polygon[0].map(([x, y]) => ({ x, y }))));
}

export function boxesOverlap(a: Box, b: Box, margin: number): boolean {
  return a.left <= b.right + margin && b.left <= a.right + margin && a.top <= b.bottom + margin && b.top <= a.bottom + margin;
}

/**
 * Ray casting over the rings of a region: outer rings against holes. A point on an edge is outside, or with
 * `edgeOutside` false, wherever the ray's crossings put it.
 */
export function regionContains(region: PaintMultiPolygon, p: Point, edgeOutside = true): boolean {
  let inside = false;
  for (const polygon of region) {
    for (const ring of polygon) {
      for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
        const [xi, yi] = ring[i];
        const [xj, yj] = ring[j];
        if (edgeOutside) {
          const cross = (xj - xi) * (p.y - yi) - (yj - yi) * (p.x - xi);
          if (cross === 0 && p.x >= Math.min(xi, xj) && p.x <= Math.max(xi, xj) && p.y >= Math.min(yi, yj) && p.y <= Math.max(yi, yj)) return false;
        }
        if (yi > p.y !== yj > p.y && p.x < ((xj - xi) * (p.y - yi)) / (yj - yi) + xi) inside = !inside;
      }
    }
  }
  return inside;
}

const CUT_WORK_LIMIT = 1_000_000;
const CUT_WORK_MESSAGE = 'Stroke cut exceeds the supported intersection work.';
const CUT_FINITE_MESSAGE = 'Stroke cut requires finite geometry.';
export const UNCONTAINED = [CUT_WORK_MESSAGE, CUT_FINITE_MESSAGE, BUDGET_FAILURE];

/** The region's edges with a box index, so that each stroke segment looks only at the edges near it. */
interface RegionEdges {
  edges: [Point, Point][];
  query: (box: Box) => number[];
}

function regionEdges(rings: PaintRing[]): RegionEdges {
  const edges: [Point, Point][] = [];
  for (const ring of rings) {
    for (let i = 1; i < ring.length; i += 1) edges.push([{ x: ring[i - 1][0], y: ring[i - 1][1] }, { x: ring[i][0], y: ring[i][1] }]);
  }
  const index = boundsIndex(edges.map((edge) => pointsBox(edge)));
  return { edges, query: (box) => index(box).sort((x, y) => x - y) };
}

/** Parameters along a stroke segment (a line or a cubic) where it crosses the region's edges near it. */
function segmentCrossings(segment: StrokeSegment, region: RegionEdges, work: { used: number }): number[] {
  const ts: number[] = [];
  for (const k of region.query(pointsBox(segment))) {
    work.used += 1;
    if (work.used > CUT_WORK_LIMIT) throw new Error(CUT_WORK_MESSAGE);
    const [p, q] = region.edges[k];
    if (segment.length === 4) {
      for (const hit of segmentCubicIntersections(p, q, segment)) if (hit.t > 0 && hit.t < 1) ts.push(hit.t);
      continue;
    }
    const [a, b] = segment;
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const ex = q.x - p.x;
    const ey = q.y - p.y;
    const denom = dx * ey - dy * ex;
    if (denom === 0) continue;
    const t = ((p.x - a.x) * ey - (p.y - a.y) * ex) / denom;
    const u = ((p.x - a.x) * dy - (p.y - a.y) * dx) / denom;
    if (t > 0 && t < 1 && u >= 0 && u <= 1) ts.push(t);
  }
  return ts.sort((x, y) => x - y);
}

/** A stroke segment in document coordinates: a line (two points) or a cubic (four). */
type StrokeSegment = [Point, Point] | Cubic;

/** The stroke's centre line as segments per subpath, closed subpaths with their closing line. */
function strokeSegments(shape: Shape): { segments: StrokeSegment[]; closed: boolean }[] {
  const paths: { segments: StrokeSegment[]; closed: boolean }[] = [];
  let current: { segments: StrokeSegment[]; closed: boolean } | undefined;
  let start: Point = { x: 0, y: 0 };
  let at: Point = start;
  for (const command of documentPath(shape)) {
    if (command[0] === 'M') {
      start = at = { x: command[1], y: command[2] };
      current = { segments: [], closed: false };
      paths.push(current);
    } else if (command[0] === 'L') {
      const to = { x: command[1], y: command[2] };
      current?.segments.push([at, to]);
      at = to;
    } else if (command[0] === 'C') {
      const to = { x: command[5], y: command[6] };
      current?.segments.push([at, { x: command[1], y: command[2] }, { x: command[3], y: command[4] }, to]);
      at = to;
    } else if (current) {
      if (at.x !== start.x || at.y !== start.y) current.segments.push([at, start]);
      current.closed = true;
      at = start;
    }
  }
  if (shape.closed === true) for (const path of paths) path.closed = true;
  return paths;
}

const segmentEnd = (segment: StrokeSegment): Point => segment[segment.length - 1];

function degenerate(segment: StrokeSegment): boolean {
  return segment.every((p) => p.x === segment[0].x && p.y === segment[0].y);
}

/** The part of a segment between two parameters; a cubic's part is cut exactly from it. */
function segmentPart(segment: StrokeSegment, t0: number, t1: number): StrokeSegment {
  if (segment.length === 4) {
    const part = subCurve(segment, t0, t1);
    if (t0 === 0) part[0] = { ...segment[0] };
    if (t1 === 1) part[3] = { ...segment[3] };
    return part;
  }
  const [a, b] = segment;
  const at = (t: number) => (t === 0 ? { x: a.x, y: a.y } : t === 1 ? { x: b.x, y: b.y } : { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
  return [at(t0), at(t1)];
}

function segmentPoint(segment: StrokeSegment, t: number): Point {
  if (segment.length === 4) return cubicPoint(segment, t);
  const [a, b] = segment;
  return { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
}

/** A run of kept segment parts as a new stroke: a "path" of points, or a "bezier" with exact nodes when any part is curved. */
function strokeFromRun(shape: Shape, run: StrokeSegment[]): Shape {
  const piece = cloneJson(shape);
  Object.assign(piece, { id: newId(), closed: false, fillEnabled: false, x: 0, y: 0, rotation: 0 });
  delete piece.transform;
  delete piece.cornerRadius;
  if (run.some((segment) => segment.length === 4)) {
    const nodes: ContourPoint[] = [{ x: run[0][0].x, y: run[0][0].y }];
    for (const segment of run) {
      const last = nodes[nodes.length - 1];
      if (segment.length === 4) {
        last.out = { ...segment[1] };
        nodes.push({ x: segment[3].x, y: segment[3].y, in: { ...segment[2] } });
      } else nodes.push({ x: segment[1].x, y: segment[1].y });
    }
    Object.assign(piece, { kind: 'bezier', nodes, points: [] });
  } else {
    Object.assign(piece, { kind: 'path', points: [{ x: run[0][0].x, y: run[0][0].y }, ...run.map((segment) => ({ ...segmentEnd(segment) }))] });
    delete piece.nodes;
  }
  normalizeShapeBounds(piece);
  return piece;
}

type ExactPoint = { x: bigint; y: bigint };

/** Twice a stage point in exact integers, so that the midpoint of two points stays exact. */
function doubled(x: number, y: number): ExactPoint {
  return { x: 2n * exactValue(x), y: 2n * exactValue(y) };
}

/** Whether the segment a–b lies along the edge p–q: both ends on its line and within its extent. */
function liesAlong(a: ExactPoint, b: ExactPoint, p: ExactPoint, q: ExactPoint): boolean {
  if (p.x === q.x && p.y === q.y) return false;
  if (exactOrientation(p.x, p.y, q.x, q.y, a.x, a.y) !== 0 || exactOrientation(p.x, p.y, q.x, q.y, b.x, b.y) !== 0) return false;
  const within = (c: ExactPoint) => (c.x - p.x) * (q.x - p.x) + (c.y - p.y) * (q.y - p.y) >= 0n && (c.x - q.x) * (p.x - q.x) + (c.y - q.y) * (p.y - q.y) >= 0n;
  return within(a) && within(b);
}

/**
 * The inside test of a straight edge against the region rings: exact ray parity from the edge's
 * midpoint towards +x, with the midpoint taken a vanishing step right and (far less) down, so that an
 * edge lying on a region boundary gets a definite side: on the region's left and top edges it is
 * inside, on its right and bottom edges outside.
 */
function edgeInsideRegion(rings: PaintRing[], a: Point, b: Point): boolean {
  const probe = { x: exactValue(a.x) + exactValue(b.x), y: exactValue(a.y) + exactValue(b.y) };
  let inside = false;
  for (const ring of rings) {
    for (let i = 1; i < ring.length; i += 1) {
      const p = doubled(ring[i - 1][0], ring[i - 1][1]);
      const q = doubled(ring[i][0], ring[i][1]);
      if (p.y > probe.y === q.y > probe.y) continue;
      // The crossing lies right of the probe exactly when the orientation has the sign of the edge's rise.
      const side = exactOrientation(p.x, p.y, q.x, q.y, probe.x, probe.y);
      if (side !== 0 && side > 0 === q.y > p.y) inside = !inside;
    }
  }
  return inside;
}

/** A single straight two-point "path" lying along a region edge: the region edge it lies on, if any. */
function straightPathAlongEdge(shape: Shape, lines: Point[][], rings: PaintRing[]): [Point, Point] | undefined {
  if (shape.kind !== 'path' || shape.points.length !== 2 || (shape.nodes && shape.nodes.length > 0) || lines.length !== 1 || lines[0].length !== 2) return undefined;
  const [a, b] = lines[0];
  if (a.x === b.x && a.y === b.y) return undefined;
  const ea = doubled(a.x, a.y);
  const eb = doubled(b.x, b.y);
  const box = pointsBox([a, b]);
  for (const ring of rings) {
    for (let i = 1; i < ring.length; i += 1) {
      const [px, py] = ring[i - 1];
      const [qx, qy] = ring[i];
      if (box.left > Math.max(px, qx) || box.right < Math.min(px, qx) || box.top > Math.max(py, qy) || box.bottom < Math.min(py, qy)) continue;
      if (liesAlong(ea, eb, doubled(px, py), doubled(qx, qy))) return [a, b];
    }
  }
  return undefined;
}

/**
 * A cutter that splits an ink stroke's centre line along the region polygons and answers the kept
 * parts (inside or outside the region) as new stroke shapes of the same style.
 */
export function cutStrokeByRegion(regions: PaintMultiPolygon): (shape: Shape, keep: 'inside' | 'outside') => Shape[] {
  const rings = regions.flat();
  const box = rings.length > 0 ? regionBox(regions) : undefined;
  const edges = regionEdges(rings);
  const work = { used: 0 };
  return (shape, keep) => {
    const paths = strokeSegments(shape);
    if (paths.some((path) => path.segments.some((segment) => segment.some((p) => !Number.isFinite(p.x) || !Number.isFinite(p.y))))) {
      throw new Error(CUT_FINITE_MESSAGE);
    }
    // A straight stroke along a region edge has no midpoint off the boundary: its edge decides its side.
    const along = straightPathAlongEdge(shape, flattenShape({ ...shape, fillEnabled: false }, 0.25), rings);
    if (along) return edgeInsideRegion(rings, ...along) === (keep === 'inside') ? [shape] : [];
    const runs: StrokeSegment[][] = [];
    let cut = false;
    for (const { segments, closed } of paths) {
      let current: StrokeSegment[] | undefined;
      const pathRuns: StrokeSegment[][] = [];
      let firstKept = false;
      let lastKept = false;
      let first = true;
      for (const segment of segments) {
        if (degenerate(segment)) continue;
        const near = box !== undefined && boxesOverlap(pointsBox(segment), box, 0);
        const ts = near ? segmentCrossings(segment, edges, work) : [];
        const bounds = [0];
        for (const t of ts) if (t - bounds[bounds.length - 1] > 1e-9) bounds.push(t);
        if (1 - bounds[bounds.length - 1] > 1e-9) bounds.push(1);
        else bounds[bounds.length - 1] = 1;
        for (let k = 1; k < bounds.length; k += 1) {
          const t0 = bounds[k - 1];
          const t1 = bounds[k];
          const inside = near ? regionContains(regions, segmentPoint(segment, (t0 + t1) / 2)) : false;
          const kept = keep === 'inside' ? inside : !inside;
          if (!kept) cut = true;
          if (first) firstKept = kept;
          first = false;
          lastKept = kept;
          if (kept) {
            if (!current) {
              current = [];
              pathRuns.push(current);
            }
            current.push(segmentPart(segment, t0, t1));
          } else current = undefined;
        }
      }
      // A closed stroke whose first and last kept runs meet is joined round.
      if (closed && firstKept && lastKept && pathRuns.length > 1) {
        const last = pathRuns.pop()!;
        pathRuns[0] = [...last, ...pathRuns[0]];
      }
      runs.push(...pathRuns);
    }
    if (!cut) return keep === 'outside' ? [shape] : runs.length > 0 ? [shape] : [];
    return runs.map((run) => strokeFromRun(shape, run));
  };
}

/** The area grown by a stroke's outline along each area ring (square caps reach √2 further). */
export function grownArea(area: PaintMultiPolygon, shape: Shape): PaintMultiPolygon {
  const cap = shape.strokeCap === 'square' ? Math.SQRT2 : 1;
  const width = shape.strokeWidth * cap * linearNorm(shapeMatrix(shape));
  const outlines = area.flat().map((ring) =>
    stageStrokeOutline({
      id: 'ring',
      kind: 'path',
      x: 0,
      y: 0,
      width: 0,
      height: 0,
      rotation: 0,
      fill: '#000000',
      stroke: '#000000',
      strokeWidth: width,
      closed: true,
      fillEnabled: false,
      points: ring.slice(0, -1).map(([x, y]) => ({ x, y })),
    }),
  );
  return paintBoolean('union', area, ...outlines);
}

const PATCH_CLEARANCE = 0.25;
const PATCH_CHECK_LIMIT = 200_000;

/**
 * The eraser's acceptance of a restored curve patch: no edge of the area comes within 0.25 of the
 * patch's box and the box's top-left corner is not inside the area, so the erased edge stays the
 * eraser's own polyline. The checks share one budget of area points per request; beyond it patches
 * are refused.
 */
export function clearOfArea(area: PaintMultiPolygon, checked: { points: number }): PatchAcceptance {
  const edges = regionEdges(area.flat());
  return ({ box }) => {
    const reach = { left: box.left - PATCH_CLEARANCE, top: box.top - PATCH_CLEARANCE, right: box.right + PATCH_CLEARANCE, bottom: box.bottom + PATCH_CLEARANCE };
    for (const k of edges.query(reach)) {
      checked.points += 1;
      if (checked.points > PATCH_CHECK_LIMIT) return false;
      const [p, q] = edges.edges[k];
      if (segmentBoxDistance(p, q, box) <= PATCH_CLEARANCE) return false;
    }
    checked.points += edges.edges.length;
    if (checked.points > PATCH_CHECK_LIMIT) return false;
    return !regionContains(area, { x: box.left, y: box.top });
  };
}

/** Distance from a segment to a box (0 when they meet). */
function segmentBoxDistance(p: Point, q: Point, box: Box): number {
  const inside = (a: Point) => a.x >= box.left && a.x <= box.right && a.y >= box.top && a.y <= box.bottom;
  if (inside(p) || inside(q)) return 0;
  const corners = [
    { x: box.left, y: box.top },
    { x: box.right, y: box.top },
    { x: box.right, y: box.bottom },
    { x: box.left, y: box.bottom },
  ];
  let best = Infinity;
  for (let i = 0; i < 4; i += 1) {
    const a = corners[i];
    const b = corners[(i + 1) % 4];
    best = Math.min(best, segmentsDistance(p, q, a, b));
  }
  return best;
}

function pointSegment(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2)) : 0;
  return hypot(p.x - a.x - dx * t, p.y - a.y - dy * t);
}

function segmentsDistance(a: Point, b: Point, c: Point, d: Point): number {
  const side = (p: Point, q: Point, r: Point) => Math.sign((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
  if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) return 0;
  return Math.min(pointSegment(a, c, d), pointSegment(b, c, d), pointSegment(c, a, b), pointSegment(d, a, b));
}

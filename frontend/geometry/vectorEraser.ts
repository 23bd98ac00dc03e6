// The vector eraser: cuts paint away along a dragged trail ("all", "fills", "strokes", "inside")
// or removes whole shapes that the trail touches ("objects").
import { hypot } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { Point, Shape } from '../document/records';
import { pointsBox } from './boundsIndex';
import { stageStrokeOutline } from './strokeOutline';
import { mergeNewPaint } from './droppedPieces';
import { exactOrientation, exactValue } from './exactArithmetic';
import { flattenShape } from './flattening';
import type { Box } from './geometryTypes';
import { hitTestShapePart } from './hitTesting';
import { paintBoolean } from './paintBooleans';
import { BUDGET_FAILURE } from './intersectionBudget';
import type { PaintMultiPolygon, PaintPair, PaintRing } from './paintPrecision';
import { makePolygonPieces } from './polygonPaintResolution';
import { normalizeShapeBounds } from './shapeBounds';
import { isFilledShape, isInkStroke, paddedStageBounds, shapeFillPolygons } from './shapeFillRegions';
import { linearNorm, shapeMatrix } from './shapeMatrix';

export type EraseMode = 'all' | 'fills' | 'strokes' | 'inside';

export interface EraseRequest {
  trail: Point[];
  radius: number;
  mode: EraseMode;
  eligible?: string[];
  merge: boolean;
}

export interface EraseObjectsRequest {
  trail: Point[];
  radius: number;
  eligible: string[];
}

export interface EraseAnswer {
  artwork: Shape[];
  preserved: number;
  retainedBoundaries?: true;
}

const INVALID = 'Invalid eraser geometry';
const ERASE_MODES: readonly string[] = ['all', 'fills', 'strokes', 'inside'];

function validTrail(trail: unknown): trail is Point[] {
  return Array.isArray(trail) && trail.length > 0 && trail.every((p) => p !== null && typeof p === 'object' && typeof p.x === 'number' && typeof p.y === 'number');
}

function checkEraserGeometry(trail: unknown, radius: unknown): asserts trail is Point[] {
  if (!validTrail(trail) || typeof radius !== 'number' || !Number.isFinite(radius) || !(radius > 0 && radius <= 100)) throw new Error(INVALID);
}

/** The eraser area: a round Brush stroke along the trail, width 2 × radius, as fill polygons. */
export function eraserArea(trail: Point[], radius: number): PaintMultiPolygon {
  if (!trail.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) throw new Error('Paint region requires finite coordinates.');
  const points = trail.length === 1 ? [trail[0], { ...trail[0] }] : trail;
  const brush: Shape = {
    id: 'eraser',
    kind: 'brush',
    x: 0,
    y: 0,
    width: 0,
    height: 0,
    rotation: 0,
    fill: '#000000',
    stroke: '#000000',
    strokeWidth: 2 * radius,
    points: points.map((p) => ({ x: p.x, y: p.y })),
    brush: { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 },
  };
  return shapeFillPolygons(brush);
}

function regionBox(region: PaintMultiPolygon): Box {
  return pointsBox(region.flatMap((polygon) => polygon[0].map(([x, y]) => ({ x, y }))));
}

function matrixSize(shape: Shape): number {
  const m = shapeMatrix(shape);
  return Math.max(...m.map((v) => Math.abs(v)));
}

function boxesOverlap(a: Box, b: Box, margin: number): boolean {
  return a.left <= b.right + margin && b.left <= a.right + margin && a.top <= b.bottom + margin && b.top <= a.bottom + margin;
}

/** Ray casting over the rings of a region: outer rings against holes; a point on an edge is outside. */
export function regionContains(region: PaintMultiPolygon, p: Point): boolean {
  let inside = false;
  for (const polygon of region) {
    for (const ring of polygon) {
      for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
        const [xi, yi] = ring[i];
        const [xj, yj] = ring[j];
        const cross = (xj - xi) * (p.y - yi) - (yj - yi) * (p.x - xi);
        if (cross === 0 && p.x >= Math.min(xi, xj) && p.x <= Math.max(xi, xj) && p.y >= Math.min(yi, yj) && p.y <= Math.max(yi, yj)) return false;
        if (yi > p.y !== yj > p.y && p.x < ((xj - xi) * (p.y - yi)) / (yj - yi) + xi) inside = !inside;
      }
    }
  }
  return inside;
}

const CUT_WORK_LIMIT = 1_000_000;
const CUT_WORK_MESSAGE = 'Stroke cut exceeds the supported intersection work.';
const CUT_FINITE_MESSAGE = 'Stroke cut requires finite geometry.';
const UNCONTAINED = [CUT_WORK_MESSAGE, CUT_FINITE_MESSAGE, BUDGET_FAILURE];

function segmentCrossings(a: Point, b: Point, rings: PaintRing[], work: { used: number }): number[] {
  const ts: number[] = [];
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  for (const ring of rings) {
    for (let i = 1; i < ring.length; i += 1) {
      work.used += 1;
      if (work.used > CUT_WORK_LIMIT) throw new Error(CUT_WORK_MESSAGE);
      const [px, py] = ring[i - 1];
      const [qx, qy] = ring[i];
      const ex = qx - px;
      const ey = qy - py;
      const denom = dx * ey - dy * ex;
      if (denom === 0) continue;
      const t = ((px - a.x) * ey - (py - a.y) * ex) / denom;
      const u = ((px - a.x) * dy - (py - a.y) * dx) / denom;
      if (t > 0 && t < 1 && u >= 0 && u <= 1) ts.push(t);
    }
  }
  return ts.sort((x, y) => x - y);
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
  const work = { used: 0 };
  return (shape, keep) => {
    const lines = flattenShape({ ...shape, fillEnabled: false }, 0.25);
    if (lines.some((line) => line.some((p) => !Number.isFinite(p.x) || !Number.isFinite(p.y)))) throw new Error(CUT_FINITE_MESSAGE);
    // A straight stroke along a region edge has no midpoint off the boundary: its edge decides its side.
    const along = straightPathAlongEdge(shape, lines, rings);
    if (along) return edgeInsideRegion(rings, ...along) === (keep === 'inside') ? [shape] : [];
    const runs: Point[][] = [];
    let cut = false;
    for (const line of lines) {
      const closed = shape.closed === true && line.length > 2;
      const path = closed && (line[0].x !== line[line.length - 1].x || line[0].y !== line[line.length - 1].y) ? [...line, line[0]] : line;
      let current: Point[] | undefined;
      const lineRuns: Point[][] = [];
      let firstKept = false;
      let lastKept = false;
      for (let i = 1; i < path.length; i += 1) {
        const a = path[i - 1];
        const b = path[i];
        if (a.x === b.x && a.y === b.y) continue;
        const near = box && boxesOverlap(pointsBox([a, b]), box, 0);
        const ts = near ? segmentCrossings(a, b, rings, work) : [];
        const bounds = [0];
        for (const t of ts) if (t - bounds[bounds.length - 1] > 1e-9) bounds.push(t);
        if (1 - bounds[bounds.length - 1] > 1e-9) bounds.push(1);
        else bounds[bounds.length - 1] = 1;
        for (let k = 1; k < bounds.length; k += 1) {
          const t0 = bounds[k - 1];
          const t1 = bounds[k];
          const mid = (t0 + t1) / 2;
          const inside = near ? regionContains(regions, { x: a.x + (b.x - a.x) * mid, y: a.y + (b.y - a.y) * mid }) : false;
          const kept = keep === 'inside' ? inside : !inside;
          if (!kept) cut = true;
          if (i === 1 && k === 1) firstKept = kept;
          lastKept = kept;
          const start = { x: a.x + (b.x - a.x) * t0, y: a.y + (b.y - a.y) * t0 };
          const end = t1 === 1 ? { x: b.x, y: b.y } : { x: a.x + (b.x - a.x) * t1, y: a.y + (b.y - a.y) * t1 };
          if (kept) {
            if (!current) {
              current = [start];
              lineRuns.push(current);
            }
            current.push(end);
          } else current = undefined;
        }
      }
      // A closed stroke whose first and last kept runs meet is joined round.
      if (closed && firstKept && lastKept && lineRuns.length > 1) {
        const last = lineRuns.pop()!;
        lineRuns[0] = [...last, ...lineRuns[0].slice(1)];
      }
      runs.push(...lineRuns);
    }
    if (!cut) return keep === 'outside' ? [shape] : runs.length > 0 ? [shape] : [];
    return runs.map((points) => {
      const piece = cloneJson(shape);
      Object.assign(piece, { id: newId(), kind: 'path', closed: false, fillEnabled: false, x: 0, y: 0, rotation: 0, points });
      delete piece.transform;
      delete piece.nodes;
      delete piece.cornerRadius;
      normalizeShapeBounds(piece);
      return piece;
    });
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

function nonEmpty(region: PaintMultiPolygon): boolean {
  return region.length > 0;
}

function eraseShape(shape: Shape, area: PaintMultiPolygon, mode: EraseMode): Shape[] {
  if (isInkStroke(shape)) {
    if (mode === 'fills' || mode === 'inside') return [shape];
    const outline = stageStrokeOutline(shape);
    if (!nonEmpty(paintBoolean('intersection', outline, area))) return [shape];
    return cutStrokeByRegion(grownArea(area, shape))(shape, 'outside');
  }
  const fill = mode === 'strokes' ? [] : shapeFillPolygons(shape);
  const cutsStroke = mode !== 'fills' && mode !== 'inside';
  const stroke = cutsStroke ? stageStrokeOutline(shape) : [];
  const fillTouched = nonEmpty(fill) && nonEmpty(paintBoolean('intersection', fill, area));
  const strokeTouched = nonEmpty(stroke) && nonEmpty(paintBoolean('intersection', stroke, area));
  if (!fillTouched && !strokeTouched) return [shape];
  const result: Shape[] = [];
  if (fillTouched) result.push(...makePolygonPieces(shape, paintBoolean('difference', fill, area), true));
  else if (isFilledShape(shape)) {
    const copy = cloneJson(shape);
    if (copy.kind !== 'brush') copy.strokeWidth = 0;
    result.push(copy);
  }
  const hasStroke = shape.kind !== 'brush' && shape.strokeWidth > 0;
  if (strokeTouched) {
    const owner: Shape = { ...shape, fill: shape.stroke, bitmap: undefined, gradient: undefined, fillEnabled: true };
    delete owner.bitmap;
    delete owner.gradient;
    const pieces = makePolygonPieces(owner, paintBoolean('difference', stroke, area), false);
    if (result.length > 0 && pieces.length > 0) pieces[0].id = newId();
    result.push(...pieces);
  } else if (hasStroke) {
    const copy = cloneJson(shape);
    copy.fillEnabled = false;
    if (result.length > 0) copy.id = newId();
    result.push(copy);
  }
  return result;
}

function fillContains(shape: Shape, p: Point): PaintMultiPolygon | undefined {
  const containing = shapeFillPolygons(shape).filter((polygon) => regionContains([polygon], p));
  return containing.length > 0 ? containing : undefined;
}

/**
 * The part of the eraser area that can reach a box: the area of the trail's runs of steps that come
 * near it. Far steps add nothing inside the box, so a shape is cut by a small area instead of the
 * whole trail's; areas are shared between shapes that reach the same runs.
 */
function nearbyArea(trail: Point[], radius: number): (box: Box) => PaintMultiPolygon {
  const cache = new Map<string, PaintMultiPolygon>();
  const steps = trail.map((point, index) => pointsBox([trail[Math.max(0, index - 1)], point]));
  return (box) => {
    const runs: [number, number][] = [];
    steps.forEach((step, index) => {
      if (!boxesOverlap(step, box, radius + 1)) return;
      const last = runs[runs.length - 1];
      if (last && last[1] === index - 1) last[1] = index;
      else runs.push([Math.max(0, index - 1), index]);
    });
    const key = JSON.stringify(runs);
    let region = cache.get(key);
    if (!region) {
      const areas = runs.map(([first, last]) => eraserArea(trail.slice(first, last + 1), radius));
      region = areas.length === 0 ? [] : areas.length === 1 ? areas[0] : paintBoolean('union', areas[0], ...areas.slice(1));
      cache.set(key, region);
    }
    return region;
  };
}

/** The `erase` kind: paint cut away along the trail in one of the four cutting modes. */
export function eraseVectorPaint(shapes: Shape[], request: EraseRequest): EraseAnswer {
  if (request === null || typeof request !== 'object') throw new Error(INVALID);
  checkEraserGeometry(request.trail, request.radius);
  if (!ERASE_MODES.includes(request.mode)) throw new Error(INVALID);
  let area = eraserArea(request.trail, request.radius);
  if (area.length === 0) return { artwork: shapes, preserved: 0 };
  const areaBox = regionBox(area);
  const eligible = request.eligible ? new Set(request.eligible) : undefined;
  const erasable = shapes.map(
    (shape) =>
      (!eligible || eligible.has(shape.id)) &&
      shape.kind !== 'text' &&
      boxesOverlap(paddedStageBounds(shape), areaBox, 2 / 4096 + 1e-8 * matrixSize(shape)),
  );
  let target = -1;
  if (request.mode === 'inside') {
    const start = request.trail[0];
    for (let i = shapes.length - 1; i >= 0 && target < 0; i -= 1) {
      if (!erasable[i]) continue;
      const polygons = fillContains(shapes[i], start);
      if (!polygons) continue;
      target = i;
      try {
        area = paintBoolean('intersection', area, polygons);
      } catch {
        return { artwork: shapes, preserved: 1 };
      }
    }
    if (target < 0) return { artwork: shapes, preserved: 0 };
  }
  const localArea = target >= 0 ? () => area : nearbyArea(request.trail, request.radius);
  const artwork: Shape[] = [];
  let preserved = 0;
  shapes.forEach((shape, index) => {
    const skip = !erasable[index] || (target >= 0 && index !== target) || (request.mode === 'strokes' && !(shape.strokeWidth > 0));
    if (skip) {
      artwork.push(shape);
      return;
    }
    try {
      artwork.push(...eraseShape(shape, localArea(paddedStageBounds(shape)), request.mode));
    } catch (error) {
      // Only a Boolean failure is contained per shape; the work limits and stack exhaustion fail the request.
      if (error instanceof RangeError || (error instanceof Error && UNCONTAINED.includes(error.message))) throw error;
      artwork.push(shape);
      preserved += 1;
    }
  });
  if (!request.merge || preserved > 0) return { artwork, preserved };
  // On a merge layer the cut pieces are merged into the key again; boundaries the merge cannot
  // resolve are kept as they were cut.
  const before = new Set(shapes);
  const fresh = artwork.filter((shape) => !before.has(shape));
  try {
    return { artwork: mergeNewPaint(artwork, fresh), preserved };
  } catch (error) {
    if (error instanceof RangeError || (error instanceof Error && UNCONTAINED.includes(error.message))) throw error;
    return { artwork, preserved, retainedBoundaries: true };
  }
}

/** The `eraseObjects` kind: every eligible shape that a point along the trail hits is removed. */
export function eraseObjects(shapes: Shape[], request: EraseObjectsRequest): Shape[] {
  if (request === null || typeof request !== 'object') throw new Error(INVALID);
  checkEraserGeometry(request.trail, request.radius);
  if (!Array.isArray(request.eligible)) throw new Error(INVALID);
  const { trail, radius } = request;
  if (!trail.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) throw new Error(INVALID);
  const samples: Point[] = [];
  trail.forEach((point, index) => {
    const previous = trail[Math.max(0, index - 1)];
    const step = hypot(point.x - previous.x, point.y - previous.y);
    const count = Math.max(1, Math.min(4096, Math.ceil(step / Math.max(1, radius / 2))));
    for (let k = 0; k <= count; k += 1) samples.push({ x: previous.x + ((point.x - previous.x) * k) / count, y: previous.y + ((point.y - previous.y) * k) / count });
  });
  const eligible = new Set(request.eligible);
  return shapes.filter((shape) => !eligible.has(shape.id) || !samples.some((p) => hitTestShapePart(shape, p, radius) !== null));
}

// The vector eraser: cuts paint away along a dragged trail ("all", "fills", "strokes", "inside")
// or removes whole shapes that the trail touches ("objects").
import { hypot } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { Point, Shape } from '../document/records';
import { pointsBox } from './boundsIndex';
import { stageStrokeOutline } from './strokeOutline';
import { mergeNewPaint } from './droppedPieces';
import { hasCurves } from './curvedSeams';
import { restorePaintCurves, type PatchAcceptance } from './paintCurveRestoration';
import type { Box } from './geometryTypes';
import { hitTestShapePart } from './hitTesting';
import { paintBoolean } from './paintBooleans';
import type { PaintMultiPolygon } from './paintPrecision';
import { makePolygonPieces } from './polygonPaintResolution';
import { isFilledShape, isInkStroke, paddedStageBounds, shapeFillPolygons } from './shapeFillRegions';
import { shapeMatrix } from './shapeMatrix';
import { regionBox, boxesOverlap, regionContains, cutStrokeByRegion, grownArea, clearOfArea, UNCONTAINED } from './regionCuts';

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

function matrixSize(shape: Shape): number {
  const m = shapeMatrix(shape);
  return Math.max(...m.map((v) => Math.abs(v)));
}

function nonEmpty(region: PaintMultiPolygon): boolean {
  return region.length > 0;
}

function eraseShape(shape: Shape, area: PaintMultiPolygon, mode: EraseMode, accept?: PatchAcceptance): Shape[] {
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
  if (fillTouched) {
    const pieces = makePolygonPieces(shape, paintBoolean('difference', fill, area), true);
    // Curves come back where the pieces still follow the shape's own curves, away from the bite.
    result.push(...(hasCurves(shape) ? restorePaintCurves(pieces, [shape], accept) : pieces));
  }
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
  const checked = { points: 0 };
  shapes.forEach((shape, index) => {
    const skip = !erasable[index] || (target >= 0 && index !== target) || (request.mode === 'strokes' && !(shape.strokeWidth > 0));
    if (skip) {
      artwork.push(shape);
      return;
    }
    try {
      const near = localArea(paddedStageBounds(shape));
      artwork.push(...eraseShape(shape, near, request.mode, clearOfArea(near, checked)));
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

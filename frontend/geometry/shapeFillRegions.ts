// How a shape's fill becomes a paint region, and the footprint tests of paint selections.
import { cloneJson } from '../base/plainData';
import { flattenShape } from './flattening';
import type { Shape } from '../document/records';
import type { Box } from './geometryTypes';
import { evenOddPaintRegion, paintBoolean, unionConnectedPaint, unionPaintChunks } from './paintBooleans';
import { CONNECTIVITY_MARGIN, pairRingArea, type PaintMultiPolygon, type PaintPair, type PaintRing } from './paintPrecision';
import { boundsIndex } from './boundsIndex';
import { stageCorners } from './shapeBounds';
import { fillsOutline } from './shapeKinds/shapeKindTable';
import { shapePathCommands } from './shapePath';
import { applyMatrix, linearNorm, shapeMatrix } from './shapeMatrix';

/**
 * The fill takes part in paint regions: the painted outline is an area, or
 * the record has contours, which always enclose. Text fills glyphs, not its outline.
 */
export function isFilledShape(shape: Shape): boolean {
  if (shape.kind === 'text' || shape.fillEnabled === false) return false;
  return fillsOutline(shape) || shape.contours !== undefined;
}

export function isInkStroke(shape: Shape): boolean {
  return (
    shape.strokeWidth !== 0 &&
    !shape.contours &&
    (shape.closed !== true || shape.fillEnabled === false) &&
    (shape.kind === 'line' || shape.kind === 'path' || shape.kind === 'bezier')
  );
}

export function shapeFillPolygons(shape: Shape, tolerance = 0.25): PaintMultiPolygon {
  if (!isFilledShape(shape)) return [];
  const rings: PaintRing[] = [];
  for (const line of flattenShape(shape, tolerance)) {
    const ring: PaintRing = line.map((p): PaintPair => [p.x, p.y]);
    if (ring.length > 0) {
      const [fx, fy] = ring[0];
      const [lx, ly] = ring[ring.length - 1];
      if (fx !== lx || fy !== ly) ring.push([fx, fy]);
    }
    if (ring.length < 4 || Math.abs(pairRingArea(ring)) <= 1e-7) continue;
    rings.push(ring);
  }
  if (shape.fillRule === 'evenodd' && (shape.contours || shape.kind !== 'brush')) return evenOddPaintRegion(rings.map((ring) => [ring]));
  if (shape.contours) return unionConnectedPaint(rings);
  if (shape.kind === 'brush') return unionPaintChunks(rings.map((ring) => [ring]));
  let region: PaintMultiPolygon = [];
  for (let i = 0; i < rings.length; i += 128) {
    region = paintBoolean('union', region, ...rings.slice(i, i + 128).map((ring) => [ring]));
  }
  return region;
}

export function strokeOutset(shape: Shape): number {
  const join = shape.strokeJoin === 'miter' ? 4 : 1;
  const cap = shape.strokeCap === 'square' ? Math.SQRT2 : 1;
  return (Math.abs(shape.strokeWidth) / 2) * Math.max(join, cap) * linearNorm(shapeMatrix(shape));
}

/** The box widened to hold the point. */
function extendBox(box: Box, x: number, y: number): void {
  box.left = Math.min(box.left, x);
  box.top = Math.min(box.top, y);
  box.right = Math.max(box.right, x);
  box.bottom = Math.max(box.bottom, y);
}

/** The box widened to hold the point mapped by the matrix. */
function extendMapped(box: Box, m: readonly number[], p: { x: number; y: number }): void {
  extendBox(box, m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]);
}

export function paddedStageBounds(shape: Shape): Box {
  const m = shapeMatrix(shape);
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  if (shape.kind === 'symbol') {
    for (const p of stageCorners(shape)) extendBox(box, p.x, p.y);
  } else if (shape.contours) {
    // Contour nodes and their handles are read in place: a merged key holds thousands of such pieces.
    for (const contour of shape.contours) {
      for (const p of contour) {
        extendMapped(box, m, p);
        if (p.in) extendMapped(box, m, p.in);
        if (p.out) extendMapped(box, m, p.out);
      }
    }
  } else {
    for (const command of shapePathCommands(shape)) {
      for (let i = 1; i + 1 < command.length; i += 2) extendMapped(box, m, { x: command[i] as number, y: command[i + 1] as number });
    }
  }
  const pad = shape.strokeWidth !== 0 && shape.kind !== 'brush' ? strokeOutset(shape) : 0;
  return { left: box.left - pad, top: box.top - pad, right: box.right + pad, bottom: box.bottom + pad };
}

export function touchesFootprint(shape: Shape, box: Box): boolean {
  const padded = paddedStageBounds(shape);
  if (![padded.left, padded.top, padded.right, padded.bottom].every(Number.isFinite)) return true;
  const margin = CONNECTIVITY_MARGIN + 1e-8 * linearNorm(shapeMatrix(shape));
  return padded.right + margin >= box.left && box.right + margin >= padded.left && padded.bottom + margin >= box.top && box.bottom + margin >= padded.top;
}

/** The seeds plus every box transitively within the connectivity margin of one of them. */
export function connectedBoxes(boxes: Box[], seeds: number[]): number[] {
  const query = boundsIndex(boxes);
  const reached = new Set(seeds);
  const queue = [...seeds];
  while (queue.length > 0) {
    const index = queue.pop()!;
    for (const next of query(boxes[index], CONNECTIVITY_MARGIN)) {
      if (!reached.has(next)) {
        reached.add(next);
        queue.push(next);
      }
    }
  }
  return [...reached].sort((a, b) => a - b);
}

/** The selected shapes, combined, take the place of the first selected one; others stay in order. */
export function replaceSelectedShapes(
  shapes: Shape[],
  selected: ReadonlySet<string>,
  combine: (selectedShapes: Shape[]) => Shape[],
  replaceOther?: (shape: Shape, index: number) => Shape[],
): Shape[] {
  const chosen = shapes.filter((shape) => selected.has(shape.id));
  const result: Shape[] = [];
  let placed = false;
  shapes.forEach((shape, index) => {
    if (selected.has(shape.id)) {
      if (!placed) result.push(...combine(chosen));
      placed = true;
    } else {
      result.push(...(replaceOther ? replaceOther(shape, index) : [cloneJson(shape)]));
    }
  });
  return result;
}

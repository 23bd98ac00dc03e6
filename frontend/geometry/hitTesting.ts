// Point tests against polylines and shapes.
import { cos, sin } from '../base/deterministicMath';
import { brushStamps } from './brushGeometry';
import { flattenCommands } from './flattening';
import type { Point, Shape } from '../document/records';
import { kindRules, paintsFill } from './shapeKinds/shapeKindTable';
import { shapePathCommands } from './shapePath';
import { applyInverseMatrix, shapeMatrix } from './shapeMatrix';

export type HitPart = 'fill' | 'stroke' | null;

/** Crossing parity of the edges that cross the point's level to its right. */
export function insidePolygon(polyline: readonly Point[], p: Point): boolean {
  let inside = false;
  for (let i = 0, j = polyline.length - 1; i < polyline.length; j = i, i += 1) {
    const a = polyline[j];
    const b = polyline[i];
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

export function windingNumber(polyline: readonly Point[], p: Point): number {
  let winding = 0;
  for (let i = 0, j = polyline.length - 1; i < polyline.length; j = i, i += 1) {
    const a = polyline[j];
    const b = polyline[i];
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x) winding += b.y > a.y ? 1 : -1;
  }
  return winding;
}

export function pointSegmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length2 = dx * dx + dy * dy;
  const t = length2 > 0 ? Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2)) : 0;
  return Math.sqrt((p.x - a.x - dx * t) ** 2 + (p.y - a.y - dy * t) ** 2);
}

/** The part of a shape under a point: inside its box, under a brush tip, or on its outline's stroke or fill. */
export function hitTestShapePart(shape: Shape, point: Point, tolerance = 5): HitPart {
  const local = applyInverseMatrix(shapeMatrix(shape), point);
  if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) return null;
  const hit = kindRules(shape.kind).hit;
  if (hit === 'box') return boxHit(shape, local);
  if (hit === 'tips') return tipHit(shape, local, tolerance);
  return outlineHit(shape, local, tolerance);
}

function boxHit(shape: Shape, local: Point): HitPart {
  return local.x >= 0 && local.x <= shape.width && local.y >= 0 && local.y <= shape.height ? 'fill' : null;
}

function tipHit(shape: Shape, local: Point, tolerance: number): HitPart {
  if (shape.fillEnabled === false) return null;
  for (const tip of brushStamps(shape)) {
    const dx = local.x - tip.x;
    const dy = local.y - tip.y;
    const c = cos(tip.angle);
    const s = sin(tip.angle);
    const u = (dx * c + dy * s) / (tip.rx + tolerance);
    const v = (-dx * s + dy * c) / (tip.ry + tolerance);
    if (u * u + v * v <= 1) return 'fill';
  }
  return null;
}

function outlineHit(shape: Shape, local: Point, tolerance: number): HitPart {
  const polylines = flattenCommands(shapePathCommands(shape), 0.5);
  if (shape.strokeWidth !== 0) {
    const reach = tolerance + shape.strokeWidth / 2;
    for (const line of polylines) {
      for (let i = 1; i < line.length; i += 1) if (pointSegmentDistance(local, line[i - 1], line[i]) <= reach) return 'stroke';
      if (line.length === 1 && pointSegmentDistance(local, line[0], line[0]) <= reach) return 'stroke';
    }
  }
  if (paintsFill(shape)) {
    if (shape.fillRule === 'evenodd') {
      let inside = false;
      for (const line of polylines) if (insidePolygon(line, local)) inside = !inside;
      if (inside) return 'fill';
    } else {
      let winding = 0;
      for (const line of polylines) winding += windingNumber(line, local);
      if (winding !== 0) return 'fill';
    }
  }
  return null;
}

export function hitTestShape(shape: Shape, point: Point, tolerance = 5): boolean {
  return hitTestShapePart(shape, point, tolerance) !== null;
}

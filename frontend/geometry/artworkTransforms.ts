// Stage transforms applied to selected artwork and to paint selections.
import { assertPlainData, cloneJson } from '../base/plainData';
import type { Matrix, Matrix2, Point, Shape } from '../document/records';
import type { Box } from './geometryTypes';
import { asMultiPolygon, type PaintMultiPolygon, type PaintPolygon } from './paintPrecision';
import { normalizeShapeBounds } from './shapeBounds';
import { isInkStroke } from './shapeFillRegions';
import { bakeShapeMatrix, composeShapeMatrix, IDENTITY, invertLinear } from './shapeMatrix';

const LIMIT = 'Transform exceeds supported geometry limits.';

function isIdentity(l: Matrix2): boolean {
  return l[0] === 1 && l[1] === 0 && l[2] === 0 && l[3] === 1;
}

/** The stroke's geometry follows the full transform; its own matrix takes only the unskewed part. */
export function transformInkStroke(shape: Shape, operation: Matrix, unskewed: Matrix2): Shape {
  const full = composeShapeMatrix(shape, operation);
  const own = composeShapeMatrix({ ...shape, x: 0, y: 0 }, [unskewed[0], unskewed[1], unskewed[2], unskewed[3], 0, 0]);
  const ownInverse = invertLinear([own[0], own[1], own[2], own[3]]);
  const result = cloneJson(shape);
  if (result.kind !== 'bezier' && result.points.length === 0) {
    result.points = [
      { x: 0, y: 0 },
      { x: shape.width, y: shape.height },
    ];
  }
  const map = (p: Point) => {
    const x = full[0] * p.x + full[2] * p.y;
    const y = full[1] * p.x + full[3] * p.y;
    const nx = ownInverse[0] * x + ownInverse[2] * y;
    const ny = ownInverse[1] * x + ownInverse[3] * y;
    if (!Number.isFinite(nx) || !Number.isFinite(ny)) throw new Error(LIMIT);
    p.x = nx;
    p.y = ny;
  };
  for (const p of result.points) map(p);
  for (const node of result.nodes ?? []) {
    map(node);
    if (node.in) map(node.in);
    if (node.out) map(node.out);
  }
  if (result.pivot) map(result.pivot);
  result.x = full[4];
  result.y = full[5];
  if (!isIdentity(unskewed)) {
    result.rotation = 0;
    result.transform = [own[0], own[1], own[2], own[3]];
  }
  normalizeShapeBounds(result);
  composeShapeMatrix(result, IDENTITY);
  if (!Number.isFinite(result.width) || !Number.isFinite(result.height)) throw new Error(LIMIT);
  return result;
}

/** Applies the operation to every shape in place; nothing changes when any shape is refused. */
export function transformArtwork(shapes: Shape[], operation: Matrix, unskewed?: Matrix2): void {
  if (!unskewed) {
    bakeShapeMatrix(shapes, operation);
    return;
  }
  const strokes = new Map<Shape, Shape>();
  for (const shape of shapes) if (isInkStroke(shape)) strokes.set(shape, transformInkStroke(shape, operation, unskewed));
  bakeShapeMatrix(
    shapes.filter((shape) => !strokes.has(shape)),
    operation,
  );
  for (const [shape, result] of strokes) {
    for (const key of Object.keys(shape) as (keyof Shape)[]) delete shape[key];
    Object.assign(shape, result);
  }
}

function finiteRegion(region: PaintMultiPolygon): void {
  for (const polygon of region) {
    for (const ring of polygon) {
      for (const [x, y] of ring) if (!Number.isFinite(x) || !Number.isFinite(y)) throw new Error('Paint region requires finite coordinates.');
    }
  }
}

export function paintRegionBounds(region: PaintMultiPolygon | PaintPolygon): Box | null {
  const polygons = asMultiPolygon(region);
  finiteRegion(polygons);
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const polygon of polygons) {
    for (const ring of polygon) {
      for (const [x, y] of ring) {
        box.left = Math.min(box.left, x);
        box.top = Math.min(box.top, y);
        box.right = Math.max(box.right, x);
        box.bottom = Math.max(box.bottom, y);
      }
    }
  }
  return box.left > box.right ? null : box;
}

export function transformPaintRegion(region: PaintMultiPolygon | PaintPolygon, operation: Matrix): PaintMultiPolygon {
  const det = operation.length === 6 ? operation[0] * operation[3] - operation[1] * operation[2] : NaN;
  if (operation.length !== 6 || !operation.every(Number.isFinite) || !Number.isFinite(det) || Math.abs(det) < 1e-10) {
    throw new Error('Invalid paint selection transform.');
  }
  const polygons = asMultiPolygon(region);
  finiteRegion(polygons);
  const [a, b, c, d, e, f] = operation;
  const result = polygons.map((polygon) => polygon.map((ring) => ring.map(([x, y]): [number, number] => [a * x + c * y + e, b * x + d * y + f])));
  finiteRegion(result);
  return result;
}

export function transformPaintSelection(
  inside: Shape[],
  outside: Shape[],
  region: PaintMultiPolygon | PaintPolygon,
  operation: Matrix,
  unskewed?: Matrix2,
): { artwork: Shape[]; selection: PaintMultiPolygon } {
  assertPlainData(inside);
  assertPlainData(outside);
  assertPlainData(region);
  assertPlainData(operation);
  if (unskewed) assertPlainData(unskewed);
  const selection = transformPaintRegion(region, operation);
  const moved = cloneJson(inside);
  transformArtwork(moved, operation, unskewed);
  return { artwork: [...cloneJson(outside), ...moved], selection };
}

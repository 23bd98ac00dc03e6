// The shape's placement matrix and the tightening of its local box. The
// geometry kernel owns inverses, products and everything beyond these two.
import { cos, radians, sin } from './deterministicMath';
import type { ContourPoint, Matrix, Point, Shape } from './records';

/** [c·a − s·b, s·a + c·b, c·c′ − s·d, s·c′ + c·d, x, y] from rotation, transform and position. */
export function shapeMatrix(shape: Pick<Shape, 'rotation' | 'transform' | 'x' | 'y'>): Matrix {
  const angle = radians(shape.rotation);
  const c = cos(angle);
  const s = sin(angle);
  const [a, b, c2, d] = shape.transform ?? [1, 0, 0, 1];
  return [c * a - s * b, s * a + c * b, c * c2 - s * d, s * c2 + c * d, shape.x, shape.y];
}

/** Product m × n of two placement matrices (n applied first). */
export function multiplyMatrix(m: Matrix, n: Matrix): Matrix {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

function controlPoints(shape: Shape): Point[] {
  const out: Point[] = [...shape.points];
  const addContour = (contour: readonly ContourPoint[]) => {
    for (const point of contour) {
      out.push(point);
      if (point.in) out.push(point.in);
      if (point.out) out.push(point.out);
    }
  };
  for (const contour of shape.contours ?? []) addContour(contour);
  if (shape.nodes) addContour(shape.nodes);
  return out;
}

/** Keeps the local box tight after a geometry edit (in place). */
export function normalizeShapeBounds(shape: Shape): void {
  const points = controlPoints(shape);
  if (points.length === 0) return;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const point of points) {
    minX = Math.min(minX, point.x);
    minY = Math.min(minY, point.y);
    maxX = Math.max(maxX, point.x);
    maxY = Math.max(maxY, point.y);
  }
  if (shape.controlBounds !== true && (minX !== 0 || minY !== 0)) {
    const shift = (point: Point) => {
      point.x -= minX;
      point.y -= minY;
    };
    // Handles may be shared objects; shift each object once.
    new Set(points).forEach(shift);
    const m = shapeMatrix(shape);
    shape.x += m[0] * minX + m[2] * minY;
    shape.y += m[1] * minX + m[3] * minY;
    if (shape.pivot) shift(shape.pivot);
    if (shape.bitmap) shift(shape.bitmap);
    if (shape.gradient) {
      shift(shape.gradient.from);
      shift(shape.gradient.to);
    }
  }
  shape.width = maxX - minX;
  shape.height = maxY - minY;
}

// How a shape is placed on the stage: its matrix, products and baking.
import { cos, radians, sin } from '../base/deterministicMath';
import type { Matrix, Matrix2, Point, Shape } from '../document/records';

export const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

const TRANSFORM_LIMIT = 'Transform exceeds supported geometry limits.';

export function shapeMatrix(shape: Pick<Shape, 'x' | 'y' | 'rotation' | 'transform'>): Matrix {
  const theta = radians(shape.rotation ?? 0);
  const c = cos(theta);
  const s = sin(theta);
  const [t0, t1, t2, t3] = shape.transform ?? [1, 0, 0, 1];
  return [c * t0 - s * t1, s * t0 + c * t1, c * t2 - s * t3, s * t2 + c * t3, shape.x, shape.y];
}

export function applyMatrix(m: Matrix, p: Point): Point {
  return { x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] };
}

/** The inverse mapping; a singular matrix gives non-finite numbers, which callers reject. */
export function applyInverseMatrix(m: Matrix, p: Point): Point {
  return inverseMatrixMapping(m)(p);
}

/** `applyInverseMatrix` of one matrix for many points, its determinant taken once. */
export function inverseMatrixMapping(m: Matrix): (p: Point) => Point {
  const det = m[0] * m[3] - m[1] * m[2];
  return (p) => {
    const x = p.x - m[4];
    const y = p.y - m[5];
    return { x: (m[3] * x - m[2] * y) / det, y: (m[0] * y - m[1] * x) / det };
  };
}

/** m·n: applies n first, then m. */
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

export function pivotMatrix(pivot: Point, a: number, b: number, c: number, d: number): Matrix {
  return [a, b, c, d, pivot.x - a * pivot.x - c * pivot.y, pivot.y - b * pivot.x - d * pivot.y];
}

export function invertLinear([a, b, c, d]: Matrix2): Matrix2 {
  const det = a * d - b * c;
  return [d / det, -b / det, -c / det, a / det];
}

export function linearPart(m: Matrix): Matrix2 {
  return [m[0], m[1], m[2], m[3]];
}

export function applyLinear(l: Matrix2, p: Point): Point {
  return { x: l[0] * p.x + l[2] * p.y, y: l[1] * p.x + l[3] * p.y };
}

/** m·shapeMatrix(shape), refused when it leaves the supported range or is nearly singular. */
export function composeShapeMatrix(shape: Pick<Shape, 'x' | 'y' | 'rotation' | 'transform'>, m: Matrix): Matrix {
  const result = multiplyMatrix(m, shapeMatrix(shape)).map((v) => (Object.is(v, -0) ? 0 : v)) as Matrix;
  if (result.some((v) => !Number.isFinite(v) || Math.abs(v) > 100_000)) throw new Error(TRANSFORM_LIMIT);
  if (Math.abs(result[0] * result[3] - result[1] * result[2]) < 1e-10) throw new Error(TRANSFORM_LIMIT);
  return result;
}

/** Writes m into every shape's placement; one refusal leaves all shapes untouched. */
export function bakeShapeMatrix(shapes: Shape[], m: Matrix): void {
  const composed = shapes.map((shape) => composeShapeMatrix(shape, m));
  shapes.forEach((shape, index) => {
    const [a, b, c, d, e, f] = composed[index];
    shape.x = e;
    shape.y = f;
    shape.rotation = 0;
    shape.transform = [a, b, c, d];
  });
}

/** √(a² + b² + c² + d²) of the linear part. */
export function linearNorm(m: Matrix | Matrix2): number {
  return Math.sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
}

// Douglas–Peucker simplification of open pencil paths.
import type { Point, Shape } from '../document/records';
import { douglasPeuckerTree, keepFarthestPoints } from './douglasPeuckerTree';
import { applyMatrix, shapeMatrix } from './shapeMatrix';

/**
 * Douglas–Peucker over an open polyline: the points kept within `tolerance`,
 * both ends always. `charge` is told of each span's distance tests before they
 * run, so a caller's work limit can stop a runaway simplification.
 */
export function douglasPeucker(points: readonly Point[], tolerance: number, charge: (tests: number) => void): Point[] {
  return douglasPeuckerTree(points).simplify(tolerance, charge);
}

export function simplifyPath(shape: Shape, tolerance: number): number {
  if (!Number.isFinite(tolerance) || tolerance <= 0 || tolerance > 100) {
    throw new Error('Simplification tolerance must be greater than zero and at most 100 stage units.');
  }
  if (shape.kind !== 'path' || shape.contours || shape.closed === true || shape.points.length < 3) return 0;
  const m = shapeMatrix(shape);
  const stage = shape.points.map((p) => applyMatrix(m, p));
  const keep = new Uint8Array(stage.length);
  keep[0] = 1;
  keep[stage.length - 1] = 1;
  let examined = 0;
  keepFarthestPoints(stage, keep, [[0, stage.length - 1]], tolerance, () => {
    examined += 1;
    if (examined > 1_000_000) throw new Error('Path is too complex to simplify in one operation. Split it first.');
  });
  const before = shape.points.length;
  shape.points = shape.points.filter((_, i) => keep[i] === 1);
  return before - shape.points.length;
}

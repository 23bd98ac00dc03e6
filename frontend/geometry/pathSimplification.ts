// Douglas–Peucker simplification of open pencil paths.
import type { Point, Shape } from '../document/records';
import { douglasPeuckerTree } from './douglasPeuckerTree';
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
  const limit = tolerance * tolerance;
  let examined = 0;
  const stack: [number, number][] = [[0, stage.length - 1]];
  while (stack.length > 0) {
    const [first, last] = stack.pop()!;
    let worst = -1;
    let worstDistance = limit;
    for (let i = first + 1; i < last; i += 1) {
      examined += 1;
      if (examined > 1_000_000) throw new Error('Path is too complex to simplify in one operation. Split it first.');
      const d = squaredSegmentDistance(stage[i], stage[first], stage[last]);
      if (d > worstDistance) {
        worstDistance = d;
        worst = i;
      }
    }
    if (worst >= 0) {
      keep[worst] = 1;
      stack.push([worst, last], [first, worst]);
    }
  }
  const before = shape.points.length;
  shape.points = shape.points.filter((_, i) => keep[i] === 1);
  return before - shape.points.length;
}

function squaredSegmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length2 = dx * dx + dy * dy;
  const t = length2 > 0 ? Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2)) : 0;
  return (p.x - a.x - dx * t) ** 2 + (p.y - a.y - dy * t) ** 2;
}

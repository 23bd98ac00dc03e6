// Douglas–Peucker over one polyline at growing tolerances. A span's farthest point does not depend on
// the tolerance (only whether the span is split there does), so each span's farthest point is found
// once and every later tolerance walks the splits already found.
import type { Point } from '../document/records';
import { pointSegmentDistance } from './compoundFitProofs';

export interface DouglasPeuckerTree {
  /**
   * The points kept within `tolerance`, both ends always; `charge` is told of each span's distance
   * tests before they run, as if the span's farthest point were searched afresh.
   */
  simplify(tolerance: number, charge: (tests: number) => void): Point[];
}

export function douglasPeuckerTree(points: readonly Point[]): DouglasPeuckerTree {
  // The farthest point of each span found so far (its first index among equals) and its distance, by span.
  const farthest = new Map<number, { index: number; distance: number }>();
  const width = points.length;
  const farthestOf = (first: number, last: number) => {
    const span = first * width + last;
    let found = farthest.get(span);
    if (!found) {
      found = { index: -1, distance: -Infinity };
      for (let i = first + 1; i < last; i += 1) {
        const d = pointSegmentDistance(points[i], points[first], points[last]);
        if (d > found.distance) {
          found.distance = d;
          found.index = i;
        }
      }
      farthest.set(span, found);
    }
    return found;
  };
  return {
    simplify(tolerance, charge) {
      const keep = new Uint8Array(points.length);
      keep[0] = 1;
      keep[points.length - 1] = 1;
      const stack: [number, number][] = [[0, points.length - 1]];
      while (stack.length > 0) {
        const [first, last] = stack.pop()!;
        charge(Math.max(0, last - first - 1));
        const { index, distance } = farthestOf(first, last);
        if (index > 0 && distance > tolerance) {
          keep[index] = 1;
          stack.push([first, index], [index, last]);
        }
      }
      return points.filter((_, i) => keep[i] === 1);
    },
  };
}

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

/**
 * One Douglas–Peucker pass: marks in `keep` each span's farthest point from its chord (the first among equals) while it
 * stands more than `tolerance` off, then splits the span there. A span may end at `points.length`, which stands for the
 * first point again (a closed ring). `examine` is called before each distance test, so a work limit can stop the pass.
 */
export function keepFarthestPoints(points: readonly Point[], keep: Uint8Array, spans: [number, number][], tolerance: number, examine?: () => void): void {
  const limit = tolerance * tolerance;
  while (spans.length > 0) {
    const [first, last] = spans.pop()!;
    const a = points[first];
    const b = points[last % points.length];
    let worst = -1;
    let worstDistance = limit;
    for (let i = first + 1; i < last; i += 1) {
      examine?.();
      const d = squaredSegmentDistance(points[i], a, b);
      if (d > worstDistance) {
        worstDistance = d;
        worst = i;
      }
    }
    if (worst >= 0) {
      keep[worst] = 1;
      spans.push([first, worst], [worst, last]);
    }
  }
}

function squaredSegmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length2 = dx * dx + dy * dy;
  const t = length2 > 0 ? Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2)) : 0;
  return (p.x - a.x - dx * t) ** 2 + (p.y - a.y - dy * t) ** 2;
}

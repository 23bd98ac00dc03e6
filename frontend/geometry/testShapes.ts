// Small shape records for the geometry tests, and the checks their seeded property tests share.
import type { Point, Shape } from '../document/records';
import { flattenShape } from './flattening';
import { stagePointsOf } from './paintRings';

export function makeShape(fields: Partial<Shape> & Pick<Shape, 'kind'>): Shape {
  return {
    id: 'shape-1',
    x: 0,
    y: 0,
    width: 10,
    height: 10,
    rotation: 0,
    fill: '#336699',
    stroke: '#000000',
    strokeWidth: 0,
    points: [],
    ...fields,
  };
}

/** Shoelace area of a closed or open ring of points. */
export function ringArea(ring: readonly { x: number; y: number }[]): number {
  let sum = 0;
  for (let i = 0; i < ring.length; i += 1) {
    const a = ring[i];
    const b = ring[(i + 1) % ring.length];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

/**
 * The largest distance between nearly equal stage vertices (closer than 1e-6) of different shapes
 * that are not exactly equal: 0 when every vertex two shapes share is bit-identical in both.
 */
export function vertexDrift(shapes: readonly Shape[]): number {
  const points = shapes.map(stagePointsOf);
  let drift = 0;
  points.forEach((list, i) =>
    points.slice(i + 1).forEach((other) => {
      for (const p of list) {
        for (const q of other) {
          const d = Math.max(Math.abs(p.x - q.x), Math.abs(p.y - q.y));
          if (d > 0 && d < 1e-6) drift = Math.max(drift, d);
        }
      }
    }),
  );
  return drift;
}

function orient(a: Point, b: Point, c: Point): number {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/** Outline segments (flattened at 0.1) of different shapes that cross properly, away from their ends. */
export function properCrossings(shapes: readonly Shape[]): number {
  const segments = shapes.flatMap((shape, s) => flattenShape(shape, 0.1).flatMap((line) => line.slice(1).map((b, i) => ({ s, a: line[i], b }))));
  let count = 0;
  for (let i = 0; i < segments.length; i += 1) {
    for (let j = i + 1; j < segments.length; j += 1) {
      const p = segments[i];
      const q = segments[j];
      if (p.s === q.s) continue;
      if (orient(p.a, p.b, q.a) * orient(p.a, p.b, q.b) < -1e-6 && orient(q.a, q.b, p.a) * orient(q.a, q.b, p.b) < -1e-6) count += 1;
    }
  }
  return count;
}

export { seededRandom } from '../base/seededRandom';

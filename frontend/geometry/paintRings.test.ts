import { describe, expect, it } from 'vitest';
import type { Point } from '../document/records';
import type { PaintEdge } from './paintEdges';
import { exactOrigin, fillShapeFromRings, stagePointsOf, strokeShapeFromChain } from './paintRings';
import { makeShape, seededRandom } from './testShapes';

const straight = (a: Point, b: Point): PaintEdge => ({ curve: [a, a, b, b], cubic: false });

/** A chain through the points, every edge straight. */
const chainThrough = (points: Point[]) => points.slice(1).map((b, i) => straight(points[i], b));

describe('placing partition pieces', () => {
  it.each<[string, number[], number]>([
    ['the minimum when it gives back every value', [0.1, 0.7, 3.3, 1e3 + 0.3], 0.1],
    ['a grid value just below the minimum when the minimum does not', [0.7241, 105.38592999999999], 0.7240999999999929],
    ['0 when no grid value does', [-1e7 + 0.1, 1e-9, 12345.678], 0],
  ])('chooses an origin from which origin + local gives back each value exactly: %s', (_name, values, expected) => {
    const origin = exactOrigin(values);
    expect(origin).toBe(expected);
    for (const v of values) expect(origin + (v - origin)).toBe(v);
  });

  // Placed at an origin of their own, ink lines and fills keep every stage point bit for bit, so a
  // line's contacts keep their order along it and the vertices it shares with a fill stay shared.
  it('gives back the stage points of seeded lines and fills exactly and in order', () => {
    const random = seededRandom(6111);
    for (let trial = 0; trial < 50; trial += 1) {
      const offset = { x: (random() - 0.5) * 2e6, y: (random() - 0.5) * 2e6 };
      const points = Array.from({ length: 6 }, (_, k) => ({ x: offset.x + k * random() * 10 + random() * 1e-9, y: offset.y + random() * 0.3 }));
      const owner = makeShape({ id: 'owner', kind: 'path', strokeWidth: 1, fillEnabled: false });
      const line = strokeShapeFromChain(owner, chainThrough(points), 'line');
      expect(stagePointsOf(line)).toEqual(points);
      const ring = [...points, { x: points[5].x, y: points[0].y - 5 }];
      const fill = fillShapeFromRings(makeShape({ id: 'fill', kind: 'rectangle' }), [chainThrough([...ring, ring[0]])]);
      expect(stagePointsOf(fill)).toEqual(ring);
    }
  });
});

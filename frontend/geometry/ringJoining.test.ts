import { describe, expect, it } from 'vitest';
import { chargeIntersectionBudget, INTERSECTION_BUDGET, withBudget } from './intersectionBudget';
import { multiPolygonArea, pairRingArea, type PaintRing } from './paintPrecision';
import { joinPaintRings } from './ringJoining';

const ring = (...points: [number, number][]): PaintRing => [...points, points[0]];
const square = (left: number, top: number, size: number, reversed = false): PaintRing => {
  const corners: [number, number][] = [[left, top], [left + size, top], [left + size, top + size], [left, top + size]];
  return ring(...(reversed ? corners.reverse() : corners));
};
// A sliver hole too thin for the fixed paint precision: exact joining keeps its coordinates.
const sliver = ring([20, 20], [30, 20.00001], [30, 20]);

describe('joinPaintRings', () => {
  it.each([
    ['a square with a sliver hole', [square(0, 0, 100), sliver], [[5, 4]], 10000 - 0.00005],
    ['two squares sharing one edge, joined round it', [square(0, 0, 10), square(10, 0, 10)], [[7]], 200],
    ['two squares sharing half an edge', [square(0, 0, 10), square(10, 5, 10)], [[9]], 200],
    ['a square inside a square of the same winding, which bounds nothing', [square(0, 0, 10), square(2, 2, 4)], [[5]], 100],
    ['a hole holding an island', [square(0, 0, 30), square(5, 5, 20, true), square(10, 10, 10)], [[5, 5], [5]], 900 - 400 + 100],
    ['two squares touching at one corner', [square(0, 0, 10), square(10, 10, 10)], [[5], [5]], 200],
  ])('joins %s', (_name, rings, sizes, area) => {
    const joined = withBudget(() => joinPaintRings(rings))!;
    expect(joined.map((polygon) => polygon.map((r) => r.length))).toEqual(sizes);
    expect(multiPolygonArea(joined)).toBeCloseTo(area, 9);
    // Outer rings run positive, holes negative; every point is an input point.
    for (const polygon of joined) polygon.forEach((r, k) => expect(Math.sign(pairRingArea(r))).toBe(k === 0 ? 1 : -1));
    const inputs = new Set(rings.flat().map(([x, y]) => `${x},${y}`));
    for (const [x, y] of joined.flat(2)) expect(inputs.has(`${x},${y}`)).toBe(true);
  });

  it.each([
    ['two overlapping squares', [square(0, 0, 10), square(5, 5, 10)]],
    ['a ring crossing itself', [ring([0, 0], [10, 10], [10, 0], [0, 10]), square(20, 20, 5)]],
    ['a U shape and a bar sharing two separate stretches of its top', [ring([0, 0], [30, 0], [30, 10], [20, 10], [20, 5], [10, 5], [10, 10], [0, 10]), ring([0, 10], [30, 10], [30, 20], [0, 20])]],
  ])('refuses %s', (_name, rings) => {
    expect(withBudget(() => joinPaintRings(rings))).toBeUndefined();
  });

  it('gives up when the intersection budget runs out', () => {
    const rings = [square(0, 0, 100), sliver];
    expect(withBudget(() => (chargeIntersectionBudget(INTERSECTION_BUDGET - 20), joinPaintRings(rings)))).toBeUndefined();
  });
});

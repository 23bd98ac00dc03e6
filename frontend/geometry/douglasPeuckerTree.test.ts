import { describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { seededRandom } from '../base/seededRandom';
import type { Point } from '../document/records';
import { douglasPeuckerTree } from './douglasPeuckerTree';
import { douglasPeucker } from './pathSimplification';

/** A wobbly line with repeated points and equal distances, so that ties between farthest points occur. */
function wobble(count: number): Point[] {
  const random = seededRandom(7);
  return Array.from({ length: count }, (_, i) => (i % 9 === 4 ? { x: i - 1, y: 0 } : { x: i, y: i % 3 === 0 ? 0 : Math.round(random() * 8) / 2 }));
}

describe('Douglas–Peucker at growing tolerances', () => {
  it.each([
    ['a wobbly line', wobble(300)],
    ['two points', [{ x: 0, y: 0 }, { x: 5, y: 1 }]],
    ['a closed loop', [...Array.from({ length: 40 }, (_, i) => ({ x: 10 * cos(i / 6), y: 10 * sin(i / 6) })), { x: 10, y: 0 }]],
  ])('keeps the same points and charges the same spans as a fresh simplification (%s)', (_, points) => {
    const tree = douglasPeuckerTree(points);
    // Growing tolerances as the Brush steps ask for them, then a smaller one that needs splits not yet found.
    for (const tolerance of [0.05, 0.3, 0.5, 1, 2.5, 4, 0.01]) {
      const charged: number[] = [];
      const expected: number[] = [];
      expect(tree.simplify(tolerance, (tests) => charged.push(tests))).toEqual(douglasPeucker(points, tolerance, (tests) => expected.push(tests)));
      expect(charged).toEqual(expected);
    }
  });
});

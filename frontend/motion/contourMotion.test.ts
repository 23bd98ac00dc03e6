import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { ContourAlignment } from '../document/motionRecords';
import type { ContourPoint, Shape } from '../document/records';
import {
  alignContours,
  checkContourAlignment,
  checkContourAreas,
  checkSegmentCollapse,
  parseContourDirections,
  parseContourOffsets,
  parseContourOrder,
} from './contourMotion';

const p = (x: number, y: number): ContourPoint => ({ x, y });

function polygon(...contours: ContourPoint[][]): Shape {
  return { ...rectangle('p'), kind: 'polygon', contours };
}

function bezier(nodes: ContourPoint[], closed: boolean): Shape {
  return { ...rectangle('b'), kind: 'bezier', nodes, closed };
}

const square = (x: number, size = 10) => [p(x, 0), p(x + size, 0), p(x + size, size), p(x, size)];

describe('contour alignment', () => {
  const a = p(0, 0);
  const b = p(10, 0);
  const c = p(10, 10);
  const d = p(0, 10);
  const cases: [string, Shape, ContourAlignment, ContourPoint[][] | string][] = [
    ['a start offset of 1', polygon([a, b, c, d]), { start: 1 }, [[b, c, d, a]]],
    ['a start offset past the length wraps', polygon([a, b, c, d]), { start: 6 }, [[c, d, a, b]]],
    ['a reversal from offset 1 walks backwards', polygon([a, b, c, d]), { start: 1, reverse: true }, [[b, a, d, c]]],
    ['an order before the offsets', polygon([a, b, c], [d, c, b]), { order: [1, 0], start: [0, 1] }, [[d, c, b], [b, c, a]]],
    ['an order of the wrong length', polygon([a, b, c]), { order: [0, 1] }, 'Contour order count must match every selected path contour count.'],
    ['offsets of the wrong length', polygon([a, b, c]), { start: [0, 1] }, 'Contour offset count must match every selected path contour count.'],
    ['directions of the wrong length', polygon([a, b, c]), { reverse: [true, false] }, 'Contour direction count must match every selected path contour count.'],
    ['a repeated closing anchor', polygon([a, b, c, p(0, 0)]), { start: 1 }, 'Contour start matching requires no repeated closing anchor.'],
    ['an empty contour', polygon([]), { start: 0 }, 'Contour start matching requires nonempty contours.'],
    ['an open path reversed from offset 1', bezier([a, b, c], false), { start: 1, reverse: true }, 'Open path reversal requires a zero contour start offset.'],
  ];
  it.each(cases)('%s', (_name, shape, alignment, expected) => {
    if (typeof expected === 'string') expect(() => alignContours(shape, alignment)).toThrow(expected);
    else expect(alignContours(shape, alignment).contours).toEqual(expected);
  });

  it('reverses an open Bezier path end to start and swaps each node\'s handles', () => {
    const nodes = [
      { x: 0, y: 0, out: { x: 5, y: 5 } },
      { x: 20, y: 0, in: { x: 15, y: 5 } },
    ];
    expect(alignContours(bezier(nodes, false), { reverse: true }).nodes).toEqual([
      { x: 20, y: 0, out: { x: 15, y: 5 } },
      { x: 0, y: 0, in: { x: 5, y: 5 } },
    ]);
  });

  it('leaves artwork without contours and empty alignments alone', () => {
    const shape = rectangle('r');
    expect(alignContours(shape, { start: 2 })).toBe(shape);
    const poly = polygon(square(0));
    expect(alignContours(poly, {})).toBe(poly);
  });

  it.each([
    [{ start: -1 }, 'Contour start offsets must be nonnegative safe integers.'],
    [{ start: [] }, 'Contour start offsets must be nonnegative safe integers.'],
    [{ reverse: [] }, 'Contour directions must be a nonempty list of forward or reverse choices.'],
    [{ order: [1, 2] }, 'Contour order must include each index exactly once, starting at zero.'],
    [{ order: [0, 0] }, 'Contour order must include each index exactly once, starting at zero.'],
  ] as [ContourAlignment, string][])('refuses %j', (alignment, message) => {
    expect(() => checkContourAlignment(alignment)).toThrow(message);
  });

  it('reads the typed forms', () => {
    expect(parseContourOffsets(' 0, 3,12 ')).toEqual([0, 3, 12]);
    expect(parseContourOrder('1,0')).toEqual([1, 0]);
    expect(parseContourDirections('forward, reverse')).toEqual([false, true]);
    expect(() => parseContourOffsets('1,-2')).toThrow('Enter comma-separated nonnegative contour offsets.');
    expect(() => parseContourOrder('a')).toThrow('Enter comma-separated nonnegative contour order indices.');
    expect(() => parseContourDirections('backward')).toThrow('Enter comma-separated forward or reverse contour directions.');
  });
});

describe('contour checks along the motion', () => {
  const areaCases: [string, Shape, Shape, boolean][] = [
    ['a square that moves and grows', polygon(square(0)), polygon(square(50, 30)), true],
    // Mirrored: the end square's nodes run the other way round; the area passes through 0.
    ['a square whose winding reverses', polygon(square(0)), polygon([p(0, 0), p(0, 10), p(10, 10), p(10, 0)]), false],
    ['a square that collapses to a line', polygon(square(0)), polygon([p(0, 0), p(10, 0), p(10, 0), p(0, 0)]), false],
    // Half a turn with the same winding: every node passes through the centre halfway.
    ['a square turned half a turn along straight node paths', polygon(square(0)), polygon([p(10, 10), p(0, 10), p(0, 0), p(10, 0)]), false],
  ];
  it.each(areaCases)('areas: %s', (_name, start, end, passes) => {
    const check = () => checkContourAreas(start, end);
    if (passes) expect(check).not.toThrow();
    else expect(check).toThrow('Contour area collapses, reverses or is numerically unresolved during motion.');
  });

  it('measures curved contours by their cubic segments', () => {
    // A closed two-node Bezier lens; its area stays positive while it moves.
    const lens = (dx: number): ContourPoint[] => [
      { x: dx, y: 0, in: { x: dx, y: -10 }, out: { x: dx, y: 10 } },
      { x: dx + 20, y: 0, in: { x: dx + 20, y: 10 }, out: { x: dx + 20, y: -10 } },
    ];
    expect(() => checkContourAreas(bezier(lens(0), true), bezier(lens(40), true))).not.toThrow();
    const flat = (dx: number): ContourPoint[] => [p(dx, 0), p(dx + 20, 0)];
    expect(() => checkContourAreas(bezier(lens(0), true), bezier(flat(0), true))).toThrow(
      'Contour area collapses, reverses or is numerically unresolved during motion.',
    );
  });

  it('refuses a segment that shrinks to a point halfway', () => {
    // The first edge runs (10, 0) at the start and (−10, 0) at the end.
    const start = polygon([p(0, 0), p(10, 0), p(10, 10)]);
    const end = polygon([p(10, 0), p(0, 0), p(10, 10)]);
    expect(() => checkSegmentCollapse(start, end)).toThrow('Contour segment collapses or is numerically unresolved during motion.');
    expect(() => checkSegmentCollapse(polygon(square(0)), polygon(square(40, 5)))).not.toThrow();
    expect(() => checkSegmentCollapse(polygon(square(0)), polygon(square(0), square(1)))).toThrow('Segment validation requires matching contours.');
    expect(() => checkSegmentCollapse(polygon([p(0, 0)]), polygon([p(1, 1)]))).toThrow('Segment validation requires matching contour nodes.');
  });
});

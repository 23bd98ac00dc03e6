import { describe, expect, it } from 'vitest';
import { matchContourNodes, parseNodeHints } from './nodeMatching';
import type { ContourPoint } from '../document/records';
import { makeShape } from './testShapes';

const polygon = (ring: ContourPoint[]) => makeShape({ kind: 'polygon', contours: [ring] });
const triangle = polygon([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 0, y: 10 }]);
const square = polygon([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }]);

describe('node hints', () => {
  it('parses pairs with spaces and an empty last contour', () => {
    expect(parseNodeHints(' 1 : 2 , 3:3 ;', true)).toEqual({
      hints: [
        [
          [1, 2],
          [3, 3],
        ],
        [],
      ],
    });
    expect(parseNodeHints('   ', false, true, true)).toEqual({ curves: true, distance: true });
    expect(parseNodeHints('', true)).toBe(true);
  });

  it.each([
    ['1-2', true, false, false, 'Node hints use source:target interior anchor indices, separated by commas; separate contours with semicolons.'],
    ['1:2', false, false, false, 'Enable node matching to use node hints.'],
    ['', true, true, false, 'Choose either straight or curved node matching.'],
    ['', false, false, true, 'Curve distance matching requires curved node matching.'],
    ['99999999999999999999:1', true, false, false, 'Node hint indices must be safe integers.'],
  ])('refuses %j', (text, straight, curved, distance, message) => {
    expect(() => parseNodeHints(text, straight, curved, distance)).toThrow(message);
  });
});

describe('straight matching', () => {
  it('gives a triangle and a square rings of equal length that keep their own vertices', () => {
    const [a, b] = matchContourNodes(triangle, square);
    expect(a.contours![0]).toHaveLength(b.contours![0].length);
    for (const vertex of triangle.contours![0]) expect(a.contours![0]).toContainEqual(vertex);
    for (const vertex of square.contours![0]) expect(b.contours![0]).toContainEqual(vertex);
    expect(triangle.contours![0]).toHaveLength(3);
  });

  it('refuses hints that go backwards and reports hint positions', () => {
    expect(() => matchContourNodes(square, square, [[[2, 2], [1, 3]]])).toThrow(
      'Node hints must pair strictly increasing interior anchors. Endpoint pairs are implicit.',
    );
    let seen: number[][] = [];
    matchContourNodes(square, square, [[[2, 1]]], false, false, (indices) => (seen = indices));
    expect(seen[0][0]).toBeGreaterThan(0);
  });

  it('refuses rings whose nodes coincide', () => {
    const flat = polygon([{ x: 1, y: 1 }, { x: 1, y: 1 }, { x: 2, y: 2 }]);
    expect(() => matchContourNodes(flat, square)).toThrow('Straight contour lengths are degenerate or numerically unresolved.');
  });

  it.each([
    [makeShape({ kind: 'path' }), makeShape({ kind: 'path' }), 'Node matching requires Bezier paths or polygon contours.'],
    [square, makeShape({ kind: 'polygon', contours: [] }), 'Node matching requires the same contour count.'],
    [makeShape({ kind: 'bezier', nodes: [{ x: 0, y: 0 }, { x: 1, y: 1 }], closed: true }), makeShape({ kind: 'bezier', nodes: [{ x: 0, y: 0 }, { x: 1, y: 1 }] }), 'Node matching requires matching closure.'],
    [polygon([{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 0, y: 1, pressure: 1 } as ContourPoint]), square, 'Node matching requires finite anchors and supported handles without pressure metadata.'],
  ])('refuses mismatched input %#', (start, end, message) => {
    expect(() => matchContourNodes(start, end)).toThrow(message);
  });
});

describe('curved matching', () => {
  const open = (count: number) =>
    makeShape({ kind: 'bezier', nodes: Array.from({ length: count }, (_, i) => ({ x: i * 10, y: 0, in: { x: i * 10 - 3, y: 0 }, out: { x: i * 10 + 3, y: 0 } })) });

  // Each segment runs 0, 3, 7, 10 along x from its first node; the expected
  // [in, anchor, out] triples are its de Casteljau splits worked out by hand
  // (at t = 2/3: 40/9, 182/27, 71/9; at t = 1/3: 10 + 2 + 1/9, …).
  const xs = (shape: ReturnType<typeof open>) => shape.nodes!.map((n) => [n.in!.x, n.x, n.out!.x]);
  it.each([
    [
      'open beziers of 3 and 4 nodes by index at fractions 0, 1/3, 1/2, 2/3, 1',
      matchContourNodes(open(3), open(4), undefined, true),
      [[0, 0, 2], [40 / 9, 182 / 27, 71 / 9], [9, 10, 11], [10 + 19 / 9, 10 + 88 / 27, 10 + 50 / 9], [18, 20, 20]],
      [[0, 0, 3], [7, 10, 11.5], [13.25, 15, 16.75], [18.5, 20, 23], [27, 30, 30]],
    ],
    [
      'open beziers of 2 and 3 nodes by distance, splitting the one curve at its middle',
      matchContourNodes(open(2), open(3), undefined, true, true),
      [[0, 0, 1.5], [3.25, 5, 6.75], [8.5, 10, 10]],
      [[0, 0, 3], [7, 10, 13], [17, 20, 20]],
    ],
  ])('matches %s, keeping the shape of each segment', (_name, [a, b], expectedA, expectedB) => {
    const close = (rows: number[][]) => rows.map((row) => row.map((value) => expect.closeTo(value, 12)));
    expect(xs(a)).toEqual(close(expectedA));
    expect(xs(b)).toEqual(close(expectedB));
    expect([...a.nodes!, ...b.nodes!].every((n) => n.y === 0 && n.in!.y === 0 && n.out!.y === 0)).toBe(true);
  });

  it('places nodes by arc length when segments differ in length', () => {
    const line = (xs: number[]) =>
      makeShape({
        kind: 'bezier',
        nodes: xs.map((x, i) => ({
          x,
          y: 0,
          in: { x: x - ((x - (xs[i - 1] ?? x)) / 3), y: 0 },
          out: { x: x + (((xs[i + 1] ?? x) - x) / 3), y: 0 },
        })),
      });
    const [, b] = matchContourNodes(line([0, 10, 40]), line([0, 40]), undefined, true, true);
    expect(b.nodes!.map((n) => n.x)).toEqual([0, expect.closeTo(10, 6), 40]);
  });

  it('matches the curved contours of a polygon ring by ring, as merged paint draws them', () => {
    const [a, b] = matchContourNodes(square, triangle, undefined, true);
    expect(a.contours!.map((ring) => ring.length)).toEqual(b.contours!.map((ring) => ring.length));
  });
});

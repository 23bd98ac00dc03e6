import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { ContourPoint, Point, Shape } from '../document/records';
import { linkAttachedFills } from './attachedFills';

/** The point at parameter t of the edge from node `a` to node `b`: straight without handles, else cubic. */
const edgePoint = (a: ContourPoint, b: ContourPoint, t: number): Point => {
  if (!a.out && !b.in) return { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
  const c = [a, a.out ?? a, b.in ?? b, b];
  const u = 1 - t;
  const w = [u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t];
  return { x: c.reduce((sum, p, i) => sum + w[i] * p.x, 0), y: c.reduce((sum, p, i) => sum + w[i] * p.y, 0) };
};

const bezier = (id: string, nodes: ContourPoint[], extra: Partial<Shape> = {}): Shape => ({ ...rectangle(id, { kind: 'bezier', drawingMode: 'merge', ...extra }), nodes });

/** Lines "top" and "left" meeting at (0, 0), and the square "fill" whose edges run along them. */
const items = (fillMode: 'merge' | 'object' = 'merge'): Shape[] => [
  bezier('top', [{ x: 0, y: 0 }, { x: 100, y: 0 }]),
  bezier('left', [{ x: 0, y: 0 }, { x: 0, y: 100 }]),
  bezier('fill', [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }], { closed: true, strokeWidth: 0, drawingMode: fillMode }),
];

describe('fills attached to edited lines', () => {
  it('moves the fill anchors that lay on the line to the line’s new anchors', () => {
    const link = linkAttachedFills(items(), ['top']);
    expect(link.ids).toEqual(['fill']);
    const [fill] = link.prepare([bezier('top', [{ x: 0, y: 0 }, { x: 100, y: -20, in: { x: 80, y: -20 } }])]);
    expect(fill.nodes).toEqual([{ x: 0, y: 0 }, { x: 100, y: -20, in: { x: 80, y: -20 } }, { x: 100, y: 100 }, { x: 0, y: 100 }]);
  });

  it('leaves object-mode artwork out', () => {
    expect(linkAttachedFills(items('object'), ['top']).ids).toEqual([]);
  });

  it.each<[string, string[], Shape[], string]>([
    ['a line that lost a node', ['top'], [bezier('top', [{ x: 0, y: 0 }])], 'Attached line topology changed.'],
    ['a line missing from the edit', ['top'], [], 'Attached line changed.'],
    [
      'two lines moving a shared anchor apart',
      ['top', 'left'],
      [bezier('top', [{ x: 1, y: 0 }, { x: 100, y: 0 }]), bezier('left', [{ x: 0, y: 1 }, { x: 0, y: 100 }])],
      'Attached boundary edits disagree.',
    ],
  ])('refuses %s', (_name, lineIds, edited, message) => {
    expect(() => linkAttachedFills(items(), lineIds).prepare(edited)).toThrow(message);
  });

  // The line "top" runs from (0, 0) to (100, 0); the fill's top edge runs along it from x 20 to x 60 without sharing its anchors.
  const inner = () => bezier('inner', [{ x: 20, y: 0 }, { x: 60, y: 0 }, { x: 60, y: 50 }, { x: 20, y: 50 }], { closed: true, strokeWidth: 0 });
  const curvedTop = (end: ContourPoint) => bezier('top', [{ x: 0, y: 0, out: { x: 30, y: -60 } }, end]);

  it.each<[string, Shape, Shape, Shape, [number, number], (t: number) => Point]>([
    [
      'a straight line moved at one end',
      bezier('top', [{ x: 0, y: 0 }, { x: 100, y: 0 }]),
      bezier('top', [{ x: 0, y: 0 }, { x: 100, y: -20 }]),
      inner(),
      [0.2, 0.6],
      (t) => ({ x: 100 * t, y: -20 * t }),
    ],
    [
      'a straight line bent into a curve',
      bezier('top', [{ x: 0, y: 0 }, { x: 100, y: 0 }]),
      curvedTop({ x: 100, y: 0 }),
      inner(),
      [0.2, 0.6],
      (t) => edgePoint({ x: 0, y: 0, out: { x: 30, y: -60 } }, { x: 100, y: 0 }, t),
    ],
    [
      'a curved line whose end moves',
      curvedTop({ x: 100, y: 0 }),
      curvedTop({ x: 120, y: 40 }),
      // The fill's top edge is the piece of the old curve from t 0.25 to 0.75, written with its own handles.
      bezier('inner', [
        { x: 28.28125, y: -25.3125, out: { x: 49.84375, y: -30.9375 } },
        { x: 88.59375, y: -8.4375, in: { x: 74.53125, y: -17.8125 } },
        { x: 60, y: 50 },
      ], { closed: true, strokeWidth: 0 }),
      [0.25, 0.75],
      (t) => edgePoint({ x: 0, y: 0, out: { x: 30, y: -60 } }, { x: 120, y: 40 }, t),
    ],
  ])('keeps a fill edge running along the line between its anchors on %s', (_name, before, after, fill, [start, end], line) => {
    const link = linkAttachedFills([before, fill], ['top']);
    expect(link.ids).toEqual(['inner']);
    const [moved] = link.prepare([after]);
    const [a, b, ...rest] = moved.nodes!;
    for (const s of [0, 0.3, 0.5, 1]) {
      const onEdge = edgePoint(a, b, s);
      const onLine = line(start + (end - start) * s);
      expect(onEdge.x).toBeCloseTo(onLine.x, 6);
      expect(onEdge.y).toBeCloseTo(onLine.y, 6);
    }
    // Anchors off the line stay where they were.
    expect(rest).toEqual(fill.nodes!.slice(2));
  });

  it('moves a fill anchor lying inside a line segment without bending edges that leave the line', () => {
    const triangle = bezier('tri', [{ x: 50, y: 0 }, { x: 80, y: 40, in: { x: 70, y: 30 } }, { x: 20, y: 40 }], { closed: true, strokeWidth: 0 });
    const [moved] = linkAttachedFills([bezier('top', [{ x: 0, y: 0 }, { x: 100, y: 0 }]), triangle], ['top']).prepare([bezier('top', [{ x: 0, y: 10 }, { x: 100, y: 10 }])]);
    expect(moved.nodes).toEqual([{ x: 50, y: 10 }, { x: 80, y: 40, in: { x: 70, y: 30 } }, { x: 20, y: 40 }]);
  });

  it('attaches nothing that only comes near the line', () => {
    const off = bezier('off', [{ x: 20, y: 0.001 }, { x: 60, y: 0.001 }, { x: 60, y: 50 }], { closed: true, strokeWidth: 0 });
    expect(linkAttachedFills([bezier('top', [{ x: 0, y: 0 }, { x: 100, y: 0 }]), off], ['top']).ids).toEqual([]);
  });
});

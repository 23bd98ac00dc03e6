import { describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { seededRandom } from '../base/seededRandom';
import type { PaintPolygon, PaintRing } from './paintPrecision';
import { polygonContact } from './polygonContact';

const ring = (...points: [number, number][]): PaintRing => [...points, points[0]];
const square = (x: number, y: number, size: number): PaintRing => ring([x, y], [x + size, y], [x + size, y + size], [x, y + size]);

// An L whose notch (10..20 × 10..20) is empty; its box still holds the notch.
const ell: PaintPolygon = [ring([0, 0], [20, 0], [20, 10], [10, 10], [10, 20], [0, 20])];
// A fan along the top edge and one long edge back along the bottom: most of the vertices sit in the top row of cells.
const fan: PaintPolygon = [ring(...Array.from({ length: 40 }, (_, k): [number, number] => [k, k % 2]), [39, 30], [0, 30])];

describe('polygonContact', () => {
  it.each<[string, PaintPolygon, PaintPolygon, boolean]>([
    ['a square in the notch of an L, inside its box', ell, [square(12, 12, 6)], false],
    ['a square far away', ell, [square(100, 100, 5)], false],
    ['a square crossing an edge', ell, [square(15, 5, 10)], true],
    ['a square sharing an edge', ell, [square(20, 0, 5)], true],
    ['a square a paint unit apart', ell, [square(20 + 1 / 4096, 0, 5)], true],
    ['a square inside the subject', [square(0, 0, 20)], [square(5, 5, 2)], true],
    ['a subject inside the square', [square(5, 5, 2)], [square(0, 0, 20)], true],
    ['a square inside a hole of the subject', [square(0, 0, 20), square(5, 5, 10)], [square(8, 8, 2)], true],
    ['a square near the far end of a long edge', fan, [square(30, 29, 2)], true],
  ])('%s', (_name, subject, other, expected) => {
    expect(polygonContact(subject, 2 / 4096)(other)).toBe(expected);
  });

  it('answers like a pairwise check of edges and nesting on seeded random polygons', () => {
    const random = seededRandom(7);
    const blob = (size: number): PaintPolygon => {
      const [cx, cy] = [random() * 40, random() * 40];
      const count = 3 + Math.floor(random() * 30);
      const points = Array.from({ length: count }, (_, k): [number, number] => {
        const angle = (2 * Math.PI * k) / count;
        const radius = size * (1 + random());
        // Coordinates on the paint grid, like the polygons Clipper answers.
        return [Math.round((cx + radius * cos(angle)) * 4096) / 4096, Math.round((cy + radius * sin(angle)) * 4096) / 4096];
      });
      return [ring(...points)];
    };
    const margin = 2 / 4096;
    const edges = (polygon: PaintPolygon) => polygon.flatMap((r) => r.slice(1).map((p, k) => [r[k], p]));
    const boxesMeet = ([p, q]: PaintRing, [s, t]: PaintRing) =>
      Math.max(p[0], q[0]) + margin >= Math.min(s[0], t[0]) &&
      Math.max(s[0], t[0]) + margin >= Math.min(p[0], q[0]) &&
      Math.max(p[1], q[1]) + margin >= Math.min(s[1], t[1]) &&
      Math.max(s[1], t[1]) + margin >= Math.min(p[1], q[1]);
    const answers = { near: 0, nested: 0, apart: 0 };
    for (let k = 0; k < 300; k += 1) {
      const [a, b] = [blob(12), blob(k % 2 === 0 ? 1 : 12)];
      const near = edges(a).some((e) => edges(b).some((f) => boxesMeet(e, f)));
      const nested = inside(a[0], b[0][0]) || inside(b[0], a[0][0]);
      answers[near ? 'near' : nested ? 'nested' : 'apart'] += 1;
      expect(polygonContact(a, margin)(b)).toBe(near || nested);
    }
    expect(Math.min(answers.near, answers.nested, answers.apart)).toBeGreaterThan(5);
  });
});

function inside(r: PaintRing, [x, y]: [number, number]): boolean {
  let parity = false;
  for (let i = 0, j = r.length - 1; i < r.length; j = i++) {
    if (r[i][1] > y !== r[j][1] > y && x < ((r[j][0] - r[i][0]) * (y - r[i][1])) / (r[j][1] - r[i][1]) + r[i][0]) parity = !parity;
  }
  return parity;
}

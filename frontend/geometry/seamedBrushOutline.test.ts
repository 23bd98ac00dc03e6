import { describe, expect, it } from 'vitest';
import type { ContourPoint, Shape } from '../document/records';
import { cubicPoint } from './flattening';
import { refitSeamedOutline } from './seamedBrushOutline';
import { makeShape } from './testShapes';

const RADIUS = 200;

/** A straight circular outline of `count` points with a small seam triangle after each listed index. */
function outline(count: number, seams: number[]): Shape {
  const contour: ContourPoint[] = [];
  for (let i = 0; i < count; i += 1) {
    const a = (2 * Math.PI * i) / count;
    const p = { x: RADIUS * Math.cos(a), y: RADIUS * Math.sin(a) };
    contour.push(p);
    if (seams.includes(i)) contour.push({ x: p.x - 0.3, y: p.y }, { x: p.x - 0.3, y: p.y - 0.3 }, { ...p });
  }
  return makeShape({ id: 'piece', kind: 'polygon', fillRule: 'evenodd', contours: [contour], drawingMode: 'merge' });
}

describe('refitting a seamed Brush outline', () => {
  it('refits the outline clear of the seam with curves within half a unit and keeps the seam as its own contour', () => {
    const piece = outline(9000, [4500]);
    const refitted = refitSeamedOutline(piece)!;
    expect(refitted).toBeDefined();
    const [fitted, seam] = refitted.contours!;
    const original = piece.contours![0];
    expect(seam).toEqual(original.slice(4500, 4503));
    expect(fitted.length).toBeLessThan(original.length / 10);
    expect(fitted.some((node) => node.in || node.out)).toBe(true);
    // Every fitted curve stays within half a unit of the circle.
    for (let k = 0; k < fitted.length; k += 1) {
      const a = fitted[k];
      const b = fitted[(k + 1) % fitted.length];
      for (let t = 0; t <= 1; t += 0.125) {
        const p = cubicPoint([a, a.out ?? a, b.in ?? b, b], t);
        expect(Math.abs(Math.hypot(p.x, p.y) - RADIUS)).toBeLessThan(0.5);
      }
    }
  });

  it.each([
    ['an outline without a seam', outline(9000, [])],
    ['an outline with two seams', outline(9000, [100, 4500])],
    ['an outline of too few points', outline(8000, [4000])],
    ['an outline that is already curved', { ...outline(9000, [4500]), contours: [outline(9000, [4500]).contours![0].map((node, i) => (i === 0 ? { ...node, out: { x: node.x, y: node.y + 1 } } : node))] }],
  ])('leaves %s alone', (_name, piece) => {
    expect(refitSeamedOutline(piece as Shape)).toBeUndefined();
  });
});

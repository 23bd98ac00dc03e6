import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { flattenShape } from './flattening';
import { restorePaintCurves } from './paintCurveRestoration';
import { makePolygonPieces, normalizeMergedPaint, resolveMergedPaint } from './polygonPaintResolution';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape, ringArea } from './testShapes';

const circle = (id: string, cx: number, cy: number, r: number, fill = '#cc0000'): Shape =>
  makeShape({ kind: 'ellipse', id, x: cx - r, y: cy - r, width: 2 * r, height: 2 * r, fill, drawingMode: 'merge' });
const square = (id: string, x: number, y: number, size: number, fill = '#00aa00'): Shape =>
  makeShape({ kind: 'rectangle', id, x, y, width: size, height: size, fill, drawingMode: 'merge' });

/** Area of a piece: its outer ring less its holes, flattened finely. */
const pieceArea = (piece: Shape) => {
  const areas = flattenShape(piece, 0.001).map((ring) => Math.abs(ringArea(ring)));
  return areas.length === 0 ? 0 : areas[0] - areas.slice(1).reduce((a, b) => a + b, 0);
};
const curvedNodes = (piece: Shape) => (piece.contours ?? []).flat().filter((node) => node.in || node.out).length;

describe('restorePaintCurves', () => {
  it('gives two overlapping same-colour circles one outline that keeps both arcs', () => {
    const out = normalizeMergedPaint([circle('a', 0, 0, 20), circle('b', 25, 0, 20)]);
    expect(out).toHaveLength(1);
    expect(curvedNodes(out[0])).toBeGreaterThan(0);
    // The two circles' union: 2πr² less the lens of two circles 25 apart (the Bézier circle is a
    // little larger than the true one; flattened at 0.25 the area would be about 1 % less).
    const r = 20;
    const d = 25;
    const lens = 2 * r * r * Math.acos(d / (2 * r)) - (d / 2) * Math.sqrt(4 * r * r - d * d);
    expect(Math.abs(pieceArea(out[0]) / (2 * Math.PI * r * r - lens) - 1)).toBeLessThan(1e-3);
  });

  it('restores the arc of a circle painted over a square on both sides of the seam', () => {
    const out = normalizeMergedPaint([square('sq', 0, 0, 40), circle('c', 40, 20, 15, '#0000ff')]);
    const bitten = out.find((piece) => piece.fill === '#00aa00')!;
    const disc = out.find((piece) => piece.fill === '#0000ff')!;
    expect(curvedNodes(bitten)).toBeGreaterThan(0);
    expect(curvedNodes(disc)).toBeGreaterThan(0);
    // Flattened at 0.25 the two areas would be off by about 1 %.
    expect(Math.abs(pieceArea(bitten) / (1600 - (Math.PI * 225) / 2) - 1)).toBeLessThan(1e-3);
    expect(Math.abs(pieceArea(disc) / (Math.PI * 225) - 1)).toBeLessThan(1e-3);
  });

  it('leaves results that follow no original curve straight, and the originals untouched', () => {
    const originals = [square('a', 0, 0, 10), square('b', 5, 5, 10)];
    const results = resolveMergedPaint(originals);
    expect(restorePaintCurves(results, originals)).toEqual(results);
  });

  it('lets the acceptance test refuse a patch', () => {
    const original = circle('c', 0, 0, 10);
    const [straight] = makePolygonPieces(original, shapeFillPolygons(original), true);
    const restored = restorePaintCurves([straight], [original]);
    expect(curvedNodes(restored[0])).toBeGreaterThan(0);
    expect(restorePaintCurves([straight], [original], () => false)).toEqual([straight]);
  });

  it('keeps restored patches of different results that would cross straight, or refuses them in strict mode', () => {
    // Two results that each follow a circle, the circles crossing: their arcs would overlap.
    const first = circle('a', 0, 0, 10);
    const second = circle('b', 5, 0, 10);
    const pieces = [first, second].map((original) => makePolygonPieces(original, shapeFillPolygons(original), true)[0]);
    const results = restorePaintCurves(pieces, [first, second]);
    expect(results.every((piece) => curvedNodes(piece) === 0)).toBe(true);
    expect(() => restorePaintCurves(pieces, [first, second], undefined, true)).toThrow('Could not resolve a shared paint boundary without changing its curve.');
  });

  it('returns a restored fill to its straight form when its neighbour across the seam stays straight', () => {
    const originals = [square('sq', 0, 0, 40), circle('c', 40, 20, 15, '#0000ff')];
    const results = resolveMergedPaint(originals);
    // The square's piece may not take the arc back, so the disc beside it keeps its chords too.
    const restored = restorePaintCurves(results, originals, (patch) => patch.result.fill !== '#00aa00');
    expect(restored.map(curvedNodes)).toEqual([0, 0]);
    expect(restorePaintCurves(results, originals).every((piece) => curvedNodes(piece) > 0)).toBe(true);
  });

  describe('restored stroke curves beside restored fills', () => {
    const original = circle('c', 0, 0, 10);
    const [straight] = makePolygonPieces(original, shapeFillPolygons(original), true);
    const arcStroke = (id: string, cx: number, cy: number, r: number) =>
      makeShape({
        kind: 'bezier',
        id,
        x: 0,
        y: 0,
        width: r,
        height: r,
        strokeWidth: 1,
        fillEnabled: false,
        drawingMode: 'merge',
        // A quarter of the Bézier circle of radius r around (cx, cy), as the ellipse draws it.
        nodes: [
          { x: cx + r, y: cy, out: { x: cx + r, y: cy + 0.5522847498307936 * r } },
          { x: cx, y: cy + r, in: { x: cx + 0.5522847498307936 * r, y: cy + r } },
        ],
      });
    it.each([
      ['a stroke along the same original curve', arcStroke('along', 0, 0, 10), true],
      ['a stroke crossing the restored arc', arcStroke('across', -2, -12, 10), false],
    ])('with %s the fill keeps its curves or not', (_name, stroke, kept) => {
      const [fill] = restorePaintCurves([straight, stroke], [original]);
      expect(curvedNodes(fill) > 0).toBe(kept);
    });
  });
});

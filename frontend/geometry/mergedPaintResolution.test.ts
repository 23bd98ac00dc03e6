import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { cubicPoint } from './flattening';
import type { Cubic } from './geometryTypes';
import { normalizeMergedPaint, resolveMergedPaint, type InkRecut, type PaintSelection } from './polygonPaintResolution';
import { CURVE_REFUSAL } from './curvedSeams';
import { makeShape, ringArea } from './testShapes';

const square = (id: string, x: number, y: number, size: number, fill = '#00aa00'): Shape =>
  makeShape({ kind: 'rectangle', id, x, y, width: size, height: size, fill, drawingMode: 'merge' });
const line = (id: string, points: { x: number; y: number }[], stroke = '#000000'): Shape =>
  makeShape({ kind: 'path', id, width: 100, height: 100, points, stroke, fillEnabled: false, strokeWidth: 1, drawingMode: 'merge' });
const merged = (id: string, x: number, contour: { x: number; y: number }[]): Shape =>
  makeShape({ kind: 'polygon', id, x, y: 0, fillRule: 'evenodd', contours: [contour], drawingMode: 'merge' });
const area = (piece: Shape) => {
  const rings = (piece.contours ?? []).map((ring) => Math.abs(ringArea(ring)));
  return rings.length === 0 ? 0 : rings[0] - rings.slice(1).reduce((a, b) => a + b, 0);
};

describe('resolveMergedPaint', () => {
  const triangle = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 0, y: 10 }];
  it.each([
    ['a straight stroke that touches nothing', [line('s', [{ x: 100, y: 0 }, { x: 120, y: 5 }, { x: 130, y: 20 }])], ['s']],
    ['a stroke that turns back along both axes', [line('s', [{ x: 100, y: 0 }, { x: 120, y: 0 }, { x: 120, y: 20 }, { x: 110, y: 10 }])], []],
    ['a merged polygon away from the rest', [merged('p', 200, triangle)], ['p']],
    ['a merged polygon whose box meets another shape', [merged('p', 18, triangle)], []],
  ])('keeps %s as it is', (_name, extra, kept) => {
    const shapes = [square('a', 0, 0, 20), square('b', 10, 5, 20), ...extra];
    const out = resolveMergedPaint(shapes);
    const keptOut = out.filter((piece) => extra.some((shape) => shape.id === piece.id));
    expect(keptOut.map((piece) => piece.id)).toEqual(kept);
    // Kept shapes come after the resolved rest, unchanged apart from their drawing mode.
    keptOut.forEach((piece, k) => {
      expect(out.indexOf(piece)).toBe(out.length - keptOut.length + k);
      const source = extra.find((shape) => shape.id === piece.id)!;
      expect({ ...piece, drawingMode: source.drawingMode }).toEqual(source);
      expect(piece).not.toBe(source);
    });
  });

  it('marks the pieces of selected shapes as rebuilt only where the selected part still shows', () => {
    const hidden = square('hidden', 2, 2, 5, '#0000ff');
    const selection: PaintSelection = { original: new Set(['a', 'hidden']), rebuilt: new Set() };
    const out = resolveMergedPaint([hidden, square('a', 0, 0, 20), square('b', 10, 0, 20), square('apart', 50, 0, 10)], undefined, false, selection);
    // The hidden blue square lies under the green; the two green squares join into one piece.
    expect(out.filter((piece) => piece.fill === '#0000ff')).toEqual([]);
    const green = out.filter((piece) => piece.fill === '#00aa00');
    const joined = green.find((piece) => Math.abs(area(piece) - 600) < 1e-6)!;
    expect([...selection.rebuilt]).toEqual([joined.id]);
  });

  it('marks stroke pieces and the faces of selected fills on the arrangement as rebuilt', () => {
    const selection: PaintSelection = { original: new Set(['ink']), rebuilt: new Set() };
    const out = resolveMergedPaint([square('fill', 0, 0, 20), line('ink', [{ x: -5, y: 10 }, { x: 25, y: 10 }])], undefined, false, selection);
    const strokes = out.filter((piece) => piece.kind === 'path');
    expect(strokes).toHaveLength(3);
    expect([...selection.rebuilt].sort()).toEqual(strokes.map((piece) => piece.id).sort());
  });

  it('re-cuts only ink connected to moved ink, and answers nothing when no moved ink meets still ink', () => {
    const moved = line('moved', [{ x: 0, y: 10 }, { x: 20, y: 10 }]);
    const still = line('still', [{ x: 10, y: 0 }, { x: 10, y: 20 }], '#ff0000');
    const apart = line('apart', [{ x: 50, y: 0 }, { x: 50, y: 20 }], '#ff0000');
    const ink: InkRecut = { moved: new Set([moved]), replaced: new Set() };
    const out = resolveMergedPaint([still, apart, moved], undefined, false, undefined, undefined, ink);
    expect([...ink.replaced].map((shape) => shape.id).sort()).toEqual(['moved', 'still']);
    expect(out.map((piece) => piece.stroke).sort()).toEqual(['#000000', '#000000', '#ff0000', '#ff0000']);
    const alone: InkRecut = { moved: new Set([apart]), replaced: new Set() };
    expect(resolveMergedPaint([still, apart], undefined, false, undefined, undefined, alone)).toEqual([]);
    expect(alone.replaced.size).toBe(0);
  });

  it('keeps the curve of a Bézier stroke cut by a fill when asked to, as exact pieces of the original curve', () => {
    const curve: Cubic = [{ x: -10, y: 10 }, { x: 0, y: -10 }, { x: 20, y: 30 }, { x: 30, y: 10 }];
    const bezier = makeShape({
      kind: 'bezier',
      id: 'curve',
      width: 40,
      height: 40,
      strokeWidth: 1,
      fillEnabled: false,
      drawingMode: 'merge',
      nodes: [{ ...curve[0], out: curve[1] }, { ...curve[3], in: curve[2] }],
    });
    const shapes = [square('fill', 0, 0, 20), bezier];
    const kept = resolveMergedPaint(shapes, undefined, true).filter((piece) => piece.stroke === '#000000' && piece.fillEnabled === false);
    expect(kept.length).toBeGreaterThan(1);
    for (const piece of kept) {
      expect(piece.kind).toBe('bezier');
      // Every node lies on the original curve.
      for (const node of piece.nodes!) {
        const p = { x: node.x + piece.x, y: node.y + piece.y };
        let best = Infinity;
        for (let k = 0; k <= 4000; k += 1) {
          const q = cubicPoint(curve, k / 4000);
          best = Math.min(best, Math.hypot(q.x - p.x, q.y - p.y));
        }
        expect(best).toBeLessThan(0.05);
      }
    }
    const flat = resolveMergedPaint(shapes).filter((piece) => piece.stroke === '#000000' && piece.fillEnabled === false);
    expect(flat.every((piece) => piece.kind === 'path')).toBe(true);
  });

  it('refuses a re-cut of ink placed in stage coordinates that the exact ink cut declines, and resolves it otherwise', () => {
    const placed: Shape = { ...line('ink', [{ x: -5, y: 10 }, { x: 25, y: 10 }]), controlBounds: true };
    const shapes = [square('fill', 0, 0, 20), placed];
    const ink: InkRecut = { moved: new Set([placed]), replaced: new Set() };
    expect(() => normalizeMergedPaint(shapes, undefined, true, undefined, undefined, ink)).toThrow(CURVE_REFUSAL);
    expect(normalizeMergedPaint(shapes).filter((piece) => piece.kind === 'polygon')).toHaveLength(2);
  });
});

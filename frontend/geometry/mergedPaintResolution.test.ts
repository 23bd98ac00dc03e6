import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { cubicPoint } from './flattening';
import type { Cubic } from './geometryTypes';
import { normalizeMergedPaint, resolveMergedPaint, type InkRecut, type PaintSelection } from './polygonPaintResolution';
import { makeShape, ringArea } from './testShapes';
import { fixedPrecisionBoolean } from './paintBooleans';
import type { PaintMultiPolygon, PaintPair, PaintRing } from './paintPrecision';
import { shapeFillPolygons } from './shapeFillRegions';
import { applyMatrix, shapeMatrix } from './shapeMatrix';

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
    expect(() => normalizeMergedPaint(shapes, undefined, true, undefined, undefined, ink)).toThrow('Could not resolve a shared paint boundary without changing its curve.');
    expect(normalizeMergedPaint(shapes).filter((piece) => piece.kind === 'polygon')).toHaveLength(2);
  });
});

describe('painter\'s subtraction of a fill-only key', () => {
  const polygon = (id: string, fill: string, ...contours: [number, number][][]): Shape =>
    makeShape({ kind: 'polygon', id, fill, fillRule: 'evenodd', drawingMode: 'merge', contours: contours.map((c) => c.map(([x, y]) => ({ x, y }))) });
  const box = (id: string, fill: string, x: number, y: number, w: number, h: number) => polygon(id, fill, [[x, y], [x + w, y], [x + w, y + h], [x, y + h]]);
  const [red, blue, green] = ['#ff0000', '#0000ff', '#00aa00'];

  /** A ring as paint units from its lowest point, turning the same way whatever its direction. */
  const canonicalRing = (points: PaintRing): string => {
    const ring = points.map(([x, y]) => [Math.round(x * 4096), Math.round(y * 4096)]);
    const [fx, fy] = ring[0];
    const [lx, ly] = ring[ring.length - 1];
    if (ring.length > 1 && fx === lx && fy === ly) ring.pop();
    const turn = ring.reduce((sum, [x, y], i) => sum + x * ring[(i + 1) % ring.length][1] - ring[(i + 1) % ring.length][0] * y, 0);
    if (turn < 0) ring.reverse();
    let start = 0;
    ring.forEach(([x, y], i) => {
      if (x < ring[start][0] || (x === ring[start][0] && y < ring[start][1])) start = i;
    });
    return JSON.stringify([...ring.slice(start), ...ring.slice(0, start)]);
  };
  const canonicalPolygon = (rings: PaintRing[]) => [canonicalRing(rings[0]), ...rings.slice(1).map(canonicalRing).sort()].join(' ');
  const byFill = (entries: [string, string][]) => {
    const out: Record<string, string[]> = {};
    for (const [fill, text] of entries) (out[fill] ??= []).push(text);
    for (const list of Object.values(out)) list.sort();
    return out;
  };

  /**
   * The subtraction in its plainest form: each run of one fill, from the top, cut by every run
   * above it in one Clipper pass, and each fill's visible parts united in one pass.
   */
  const plainSubtraction = (shapes: Shape[]) => {
    const runs: { fill: string; region: PaintMultiPolygon }[] = [];
    for (let i = shapes.length - 1; i >= 0; ) {
      const fill = shapes[i].fill;
      const members: Shape[] = [];
      while (i >= 0 && shapes[i].fill === fill) members.push(shapes[i--]);
      runs.push({ fill, region: fixedPrecisionBoolean('union', members.flatMap((shape) => shapeFillPolygons(shape)), []) });
    }
    const visible = runs.map((run, k) => {
      const higher = runs.slice(0, k).flatMap((above) => above.region);
      return higher.length > 0 ? fixedPrecisionBoolean('difference', run.region, [higher]) : run.region;
    });
    const fills = [...new Set(runs.map((run) => run.fill))];
    return byFill(
      fills.flatMap((fill) =>
        fixedPrecisionBoolean('union', visible.filter((_, k) => runs[k].fill === fill).flat(), []).map((rings): [string, string] => [fill, canonicalPolygon(rings)]),
      ),
    );
  };
  const resolved = (shapes: Shape[]) =>
    byFill(
      resolveMergedPaint(shapes).map((piece): [string, string] => {
        const m = shapeMatrix(piece);
        const rings = (piece.contours ?? []).map((ring) => ring.map((p): PaintPair => [applyMatrix(m, p).x, applyMatrix(m, p).y]));
        return [piece.fill, canonicalPolygon(rings)];
      }),
    );

  it.each<[string, Shape[]]>([
    ['two clusters apart that share their fills', [box('a', red, 0, 0, 20, 20), box('b', blue, 10, 7, 20, 20), box('c', red, 100, 0, 20, 20), box('d', blue, 90, 13, 20, 20), polygon('e', red, [[5, 30], [25, 3], [28, 40]])]],
    ['boxes that overlap without their shapes touching', [box('n', blue, 12, 12, 6, 6), polygon('l', red, [[0, 0], [20, 0], [20, 10], [10, 10], [10, 20], [0, 20]]), polygon('t', green, [[15, 14], [40, 30], [14, 40]])]],
    ['edges that touch exactly', [box('a', red, 0, 0, 10, 10), box('b', blue, 10, 0, 10, 10), box('c', red, 20, 0, 10, 10), box('d', red, 5, 10, 20, 5)]],
    ['a fill inside a fill, and a fill covered whole', [box('big', red, 0, 0, 40, 40), box('small', blue, 10, 10, 5, 5), box('hidden', green, 30, 30, 4, 4), box('cover', red, 28, 28, 8, 8)]],
    ['a ring with an island of its fill, crossed by another', [polygon('ring', red, [[0, 0], [30, 0], [30, 30], [0, 30]], [[10, 10], [20, 10], [20, 20], [10, 20]]), box('island', red, 13, 13, 4, 4), polygon('cross', blue, [[-5, 14], [35, 12.5], [35, 17], [-5, 16.25]])]],
    ['one fill below and above another', [polygon('low', red, [[0, 0], [20, 1], [19, 21]]), box('mid', blue, 10, 5, 20, 10), polygon('high', red, [[25, 0], [40, 12], [22.5, 18]])]],
  ])('answers %s as the plain subtraction does', (_name, shapes) => {
    expect(resolved(shapes)).toEqual(plainSubtraction(shapes));
  });
});

import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { normalizeMergedPaint } from './polygonPaintResolution';
import { makeShape, ringArea } from './testShapes';

const square = (id: string, x: number, y: number, size: number, fill = '#00aa00'): Shape =>
  makeShape({ kind: 'rectangle', id, x, y, width: size, height: size, fill, drawingMode: 'merge' });
const line = (id: string, points: { x: number; y: number }[], closed = false, stroke = '#000000'): Shape =>
  makeShape({ kind: 'path', id, width: 100, height: 100, points, closed, stroke, fillEnabled: false, strokeWidth: 1, drawingMode: 'merge' });

const area = (piece: Shape) => {
  const rings = (piece.contours ?? []).map((ring) => Math.abs(ringArea(ring)));
  return rings.length === 0 ? 0 : rings[0] - rings.slice(1).reduce((a, b) => a + b, 0);
};
const stagePoints = (piece: Shape) => piece.points.map((p) => [p.x + piece.x, p.y + piece.y]);

describe('normalizeMergedPaint with strokes', () => {
  it('cuts a fill along a stroke crossing it and keeps the stroke as pieces between the crossings', () => {
    const out = normalizeMergedPaint([square('fill', 0, 0, 20), line('ink', [{ x: -5, y: 10 }, { x: 25, y: 10 }])]);
    const fills = out.filter((s) => s.kind === 'polygon');
    const strokes = out.filter((s) => s.kind === 'path');
    expect(fills.map(area).sort()).toEqual([200, 200].map((a) => expect.closeTo(a, 6)));
    expect(fills.every((s) => s.fill === '#00aa00' && s.drawingMode === 'merge')).toBe(true);
    expect(strokes.map(stagePoints).sort()).toEqual([
      [[-5, 10], [0, 10]],
      [[0, 10], [20, 10]],
      [[20, 10], [25, 10]],
    ]);
    expect(strokes.every((s) => s.strokeWidth === 1 && s.fillEnabled === false && s.closed === false)).toBe(true);
  });

  it('keeps a closed stroke ring as one closed stroke and merges a fill that no stroke parts', () => {
    const ring = line('ring', [{ x: 40, y: 0 }, { x: 60, y: 0 }, { x: 60, y: 20 }, { x: 40, y: 20 }], true);
    const out = normalizeMergedPaint([square('a', 0, 0, 20), square('b', 10, 0, 20), ring]);
    const fills = out.filter((s) => s.kind === 'polygon');
    expect(fills).toHaveLength(1);
    expect(area(fills[0])).toBeCloseTo(600, 6);
    const strokes = out.filter((s) => s.kind === 'path');
    expect(strokes).toHaveLength(1);
    expect(strokes[0].closed).toBe(true);
    expect(strokes[0].points).toHaveLength(4);
  });

  it('paints each face by the topmost fill over it and chains strokes only through one style', () => {
    const out = normalizeMergedPaint([
      square('low', 0, 0, 20, '#111111'),
      square('high', 10, 0, 20, '#222222'),
      line('red', [{ x: 0, y: 30 }, { x: 10, y: 30 }], false, '#ff0000'),
      line('blue', [{ x: 10, y: 30 }, { x: 20, y: 30 }], false, '#0000ff'),
    ]);
    const byFill = (fill: string) => out.filter((s) => s.kind === 'polygon' && s.fill === fill).reduce((sum, s) => sum + area(s), 0);
    expect(byFill('#111111')).toBeCloseTo(200, 6);
    expect(byFill('#222222')).toBeCloseTo(400, 6);
    expect(out.filter((s) => s.kind === 'path').map((s) => s.stroke)).toEqual(['#ff0000', '#0000ff']);
  });

  it('refuses a text shape', () => {
    expect(() => normalizeMergedPaint([line('ink', [{ x: 0, y: 0 }, { x: 5, y: 5 }]), makeShape({ kind: 'text', id: 't' })])).toThrow(
      'Text must stay on an object-drawing layer.',
    );
  });
});

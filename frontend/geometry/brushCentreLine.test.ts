import { describe, expect, it } from 'vitest';
import type { BrushSettings, PathPoint, Shape } from '../document/records';
import { roundBrushCentreLine } from './brushCentreLine';
import { commitBrushStroke } from './brushCommits';
import { paintBoolean } from './paintBooleans';
import { multiPolygonArea } from './paintPrecision';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape, seededRandom } from './testShapes';

const ROUND: BrushSettings = { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 };

function brush(points: PathPoint[], fields: Partial<Shape> = {}): Shape {
  return makeShape({ id: 'b', kind: 'brush', points, width: 0, height: 0, strokeWidth: 6, fill: '#aa0000', stroke: '#aa0000', brush: ROUND, ...fields });
}

/** A gentle wave of 200 samples with a little seeded jitter, 200 units long. */
function wave(pressure?: (i: number) => number): PathPoint[] {
  const random = seededRandom(4);
  return Array.from({ length: 200 }, (_, i) => ({
    x: i + (random() - 0.5) * 0.2,
    y: 10 * Math.sin(i / 20) + (random() - 0.5) * 0.2,
    ...(pressure ? { pressure: pressure(i) } : {}),
  }));
}

function distanceToPolyline(p: PathPoint, line: PathPoint[]): number {
  let best = Infinity;
  for (let i = 1; i < line.length; i += 1) {
    const a = line[i - 1];
    const b = line[i];
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const t = Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy)));
    best = Math.min(best, Math.hypot(p.x - a.x - dx * t, p.y - a.y - dy * t));
  }
  return best;
}

describe('roundBrushCentreLine', () => {
  it('refits a round stroke of constant size into fewer points that stay near its samples', () => {
    const samples = wave();
    const line = roundBrushCentreLine(brush(samples), 1)!;
    expect(line.length).toBeGreaterThanOrEqual(2);
    expect(line.length).toBeLessThan(samples.length / 2);
    // Tolerance t = min(0.75, r / 12, 1.5 × amount) = 0.25: fitted at 2t/3, flattened at t/3.
    for (const p of samples) expect(distanceToPolyline(p, line)).toBeLessThan(0.25 + 1e-9);
    expect(roundBrushCentreLine(brush(wave(() => 0.5), { brush: { ...ROUND, pressure: true, minimum: 0.2 } }), 1)!.every((p) => p.pressure === 0.5)).toBe(true);
  });

  it.each<[string, Shape, number]>([
    ['no smoothing amount', brush(wave()), 0],
    ['an elliptical tip', brush(wave(), { brush: { ...ROUND, aspect: 0.5 } }), 1],
    ['tilt', brush(wave(), { brush: { ...ROUND, tilt: true } }), 1],
    ['an opacity profile', brush(wave(), { brush: { ...ROUND, opacityProfile: { minimum: 0.2, response: 1 } } }), 1],
    ['changing pressure', brush(wave((i) => 0.2 + i / 400), { brush: { ...ROUND, pressure: true, minimum: 0.2 } }), 1],
    ['a rotated stroke', brush(wave(), { rotation: 10 }), 1],
    ['a stroke inside a box of twice its radius and tolerance', brush(Array.from({ length: 20 }, (_, i) => ({ x: i * 0.3, y: 0 }))), 1],
    ['a scribble that doubles back within five radii', brush(Array.from({ length: 200 }, (_, i) => ({ x: (i % 2) * 4, y: i * 0.05 }))), 1],
    ['two samples', brush([{ x: 0, y: 0 }, { x: 50, y: 0 }]), 1],
  ])('leaves the samples alone with %s', (_name, shape, amount) => {
    expect(roundBrushCentreLine(shape, amount)).toBeUndefined();
  });

  it('merges an optimised round stroke along its refitted centre line, covering the stroke it smooths', () => {
    const samples = wave();
    const answer = commitBrushStroke([], { brush: brush(samples), amount: 1, optimize: true, merge: true, mode: 'normal' });
    const plain = commitBrushStroke([], { brush: brush(samples), amount: 1, optimize: false, merge: true, mode: 'normal' });
    const paint = answer.shapes.flatMap((shape) => shapeFillPolygons(shape));
    const plainPaint = plain.shapes.flatMap((shape) => shapeFillPolygons(shape));
    // The two outlines differ only along their edges, by the centre line's moves (at most t = 0.25)
    // and the outline fitting: a band of well under 0.3 along both sides of the 210-unit wave.
    const changed = multiPolygonArea(paintBoolean('difference', paint, plainPaint)) + multiPolygonArea(paintBoolean('difference', plainPaint, paint));
    expect(changed).toBeLessThan(2 * 210 * 0.3);
    expect(answer.shapes.every((shape) => shape.kind === 'polygon' && shape.drawingMode === 'merge')).toBe(true);
  }, 20_000);
});

import { describe, expect, it } from 'vitest';
import { buildArcLengthKnots, buildArcLengthTable, type CubicSegment } from './arcLength';

const p = (x: number, y: number) => ({ x, y });

describe('buildArcLengthTable', () => {
  it('a straight segment with controls at thirds has total 3 and maps fractions to themselves', () => {
    const table = buildArcLengthTable([[p(0, 0), p(1, 0), p(2, 0), p(3, 0)]]);
    expect(table.total).toBe(3);
    for (const f of [0, 0.1, 0.5, 0.9, 1]) {
      expect(table.parameter(f)).toBeCloseTo(f, 12);
      expect(table.fraction(f)).toBeCloseTo(f, 12);
    }
  });

  it('a segment whose four points coincide has total 0 and maps inputs to themselves', () => {
    const table = buildArcLengthTable([[p(1, 1), p(1, 1), p(1, 1), p(1, 1)]]);
    expect(table.total).toBe(0);
    expect(table.parameter(0.3)).toBe(0.3);
    expect(table.fraction(0.7)).toBe(0.7);
  });

  it('maps fraction 0.5 into the segment that holds the middle of the length', () => {
    const chain: CubicSegment[] = [
      [p(0, 0), p(1, 0), p(2, 0), p(3, 0)],
      [p(3, 0), p(4, 0), p(5, 0), p(6, 0)],
      [p(6, 0), p(16, 0), p(26, 0), p(36, 0)],
    ];
    const table = buildArcLengthTable(chain);
    expect(table.total).toBeCloseTo(36, 9);
    expect(table.parameter(0.5)).toBeGreaterThan(2 / 3);
    expect(table.fraction(table.parameter(0.5))).toBeCloseTo(0.5, 9);
  });

  it('measures a quarter circle close to π/2', () => {
    const k = 0.5522847498;
    const table = buildArcLengthTable([[p(1, 0), p(1, k), p(k, 1), p(0, 1)]]);
    expect(table.total).toBeCloseTo(Math.PI / 2, 3);
  });

  it('refuses coordinates around 10^308', () => {
    expect(() => buildArcLengthTable([[p(0, 0), p(1e308, 0), p(-1e308, 0), p(1e308, 0)]])).toThrow('Motion path distance exceeds numeric limits.');
  });

  it('stops at the subdivision budget', () => {
    const wiggle: CubicSegment[] = Array.from({ length: 2000 }, (_, i) => [p(i, 0), p(i + 0.3, 500), p(i + 0.6, -500), p(i + 1, 0)]);
    expect(() => buildArcLengthTable(wiggle)).toThrow('Motion path distance calculation exceeded its subdivision budget.');
  });

  it('answers strictly increasing knots', () => {
    const knots = buildArcLengthKnots([[p(0, 0), p(0, 10), p(10, 10), p(10, 0)]]).knots;
    expect(knots[0]).toEqual({ parameter: 0, progress: 0 });
    expect(knots[knots.length - 1].progress).toBe(1);
    expect(Object.isFrozen(knots)).toBe(true);
    for (let i = 1; i < knots.length; i += 1) expect(knots[i].progress).toBeGreaterThan(knots[i - 1].progress);
  });
});

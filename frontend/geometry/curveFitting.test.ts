import { describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { cubicPoint } from './flattening';
import { fitCurves, joinContinuity } from './curveFitting';
import type { Point } from '../document/records';
import { pointSegmentDistance } from './hitTesting';

function distanceToPolyline(p: Point, samples: Point[]): number {
  let best = Infinity;
  for (let i = 1; i < samples.length; i += 1) best = Math.min(best, pointSegmentDistance(p, samples[i - 1], samples[i]));
  return best;
}

describe('curve fitting', () => {
  it('fits two samples with one straight cubic', () => {
    const fit = fitCurves([{ x: 0, y: 0 }, { x: 3, y: 0 }]);
    expect(fit.curves).toEqual([[{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 2, y: 0 }, { x: 3, y: 0 }]]);
    expect(fit.maxError).toBe(0);
    expect(fit.nodes).toHaveLength(2);
  });

  it('keeps the corner of an L as an intentional corner', () => {
    const samples = [...Array.from({ length: 6 }, (_, i) => ({ x: i * 2, y: 0 })), ...Array.from({ length: 5 }, (_, i) => ({ x: 10, y: 2 + i * 2 }))];
    const fit = fitCurves(samples);
    expect(fit.joins.intentionalCorners).toBe(1);
    expect(fit.joins.discontinuities).toBe(0);
    expect(fit.nodes.some((node) => node.x === 10 && node.y === 0)).toBe(true);
  });

  it('fits a closed circle of 64 samples without corners and within the tolerance', () => {
    const samples = Array.from({ length: 64 }, (_, k) => ({ x: 50 * cos((k / 64) * 2 * Math.PI), y: 50 * sin((k / 64) * 2 * Math.PI) }));
    const fit = fitCurves(samples, 0.25, true);
    expect(fit.joins.intentionalCorners).toBe(0);
    expect(fit.joins.discontinuities).toBe(0);
    expect(fit.maxError).toBeLessThanOrEqual(0.25);
    expect(fit.nodes[0].in).toBeDefined();
    const closedSamples = [...samples, samples[0]];
    for (const curve of fit.curves) {
      for (let t = 0; t <= 1; t += 0.125) expect(distanceToPolyline(cubicPoint(curve, t), closedSamples)).toBeLessThanOrEqual(0.25 + 1e-9);
    }
  });

  it('stays within its error bound on a noisy pencil stroke', () => {
    const samples = Array.from({ length: 200 }, (_, i) => ({ x: i, y: 20 * sin(i / 15) + ((i * 7919) % 13) / 26 }));
    const fit = fitCurves(samples, 0.5);
    expect(fit.maxError).toBeLessThanOrEqual(0.5);
    for (const curve of fit.curves) {
      for (let t = 0; t <= 1; t += 0.25) expect(distanceToPolyline(cubicPoint(curve, t), samples)).toBeLessThanOrEqual(0.5 + 1e-9);
    }
  });

  it.each([
    [[{ x: 0, y: 0 }, { x: 1, y: 0 }], 0, false, 0, 'Invalid curve-fit tolerance'],
    [[{ x: 0, y: 0 }, { x: 1, y: 0 }], 0.25, false, 0.5, 'Invalid curve-fit corner allowance'],
    [Array.from({ length: 8193 }, (_, i) => ({ x: i, y: 0 })), 0.25, false, 0, 'Too many curve-fit samples'],
    [[{ x: 0, y: 0 }, { x: 2e12, y: 0 }], 0.25, false, 0, 'Invalid curve-fit point'],
    [[{ x: 1, y: 1 }, { x: 1, y: 1 }], 0.25, false, 0, 'Not enough curve-fit points'],
    [[{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 0, y: 0 }], 0.25, true, 0, 'Not enough curve-fit points'],
  ])('refuses input %#', (samples, tolerance, closed, allowance, message) => {
    expect(() => fitCurves(samples, tolerance, closed, allowance)).toThrow(message);
  });

  it('lists degenerate and broken joins', () => {
    const straight = [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 2, y: 0 }, { x: 3, y: 0 }] as const;
    const up = [{ x: 3, y: 0 }, { x: 3, y: 1 }, { x: 3, y: 2 }, { x: 3, y: 3 }] as const;
    const dot = [{ x: 3, y: 3 }, { x: 3, y: 3 }, { x: 3, y: 3 }, { x: 3, y: 3 }] as const;
    const report = joinContinuity([[...straight], [...up], [...dot]], [], false);
    expect(report).toMatchObject({ discontinuities: 1, degenerate: 1, maxDegrees: 90 });
    expect(report.issues[0]).toEqual({ index: 1, point: { x: 3, y: 0 }, degrees: 90 });
  });
});

import { describe, expect, it } from 'vitest';
import type { Point } from '../document/records';
import { signedArea } from './compoundFitProofs';
import { cubicSamples } from './flattening';
import type { Cubic } from './geometryTypes';
import { insidePolygon } from './hitTesting';
import { insideSampledRing, sampledRing, sampledRingArea } from './sampledRings';

const p = (x: number, y: number): Point => ({ x, y });
// A closed chain of four quarter arcs (radius 10 at 5.3, 7.1), clockwise on screen.
const k = 5.522847498307936;
const arcs: Cubic[] = [
  [p(15.3, 7.1), p(15.3, 7.1 + k), p(5.3 + k, 17.1), p(5.3, 17.1)],
  [p(5.3, 17.1), p(5.3 - k, 17.1), p(-4.7, 7.1 + k), p(-4.7, 7.1)],
  [p(-4.7, 7.1), p(-4.7, 7.1 - k), p(5.3 - k, -2.9), p(5.3, -2.9)],
  [p(5.3, -2.9), p(5.3 + k, -2.9), p(15.3, 7.1 - k), p(15.3, 7.1)],
];
const reversed = arcs.map(([a, b, c, d]): Cubic => [d, c, b, a]).reverse();
// A bent, self-crossing chain of uneven curves with thirds and tenths in its coordinates.
const bow: Cubic[] = [
  [p(0.1, 0.3), p(10 / 3, -4.7), p(7.9, 12.2), p(11.1, 2 / 3)],
  [p(11.1, 2 / 3), p(13.7, -5.5), p(-2.2, 9.9), p(0.1, 0.3)],
];

describe('rings of eight samples per cubic kept as flat coordinates', () => {
  it.each<[string, Cubic[]]>([
    ['a circle of quarter arcs', arcs],
    ['the same circle the other way round', reversed],
    ['a bent self-crossing chain', bow],
    ['a single straight curve', [[p(1, 2), p(2, 3), p(3, 4), p(4, 5)]]],
    ['no curves', []],
  ])('hold the samples, the area and the crossing parity of the samples as points: %s', (_, curves) => {
    const points = cubicSamples(curves);
    const ring = sampledRing(curves);
    expect(Array.from(ring)).toEqual(points.flatMap((q) => [q.x, q.y]));
    expect(sampledRingArea(ring)).toBe(signedArea(points));
    const probes = [p(5.3, 7.1), p(15.3, 7.1), p(-4.7, 7.1), p(5.3, 17.1), p(20, 20), p(6, 3), p(0.1, 0.3), p(3, 1)];
    for (const probe of probes) expect(insideSampledRing(ring, probe.x, probe.y)).toBe(insidePolygon(points, probe));
  });
});

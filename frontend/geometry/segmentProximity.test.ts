import { describe, expect, it } from 'vitest';
import { segmentsWithin } from './segmentProximity';

const line = (x0: number, y0: number, x1: number, y1: number) => [x0, y0, x0, y0, x1, y1, x1, y1];
// A quarter-circle-like arc from (0, 10) to (10, 0) bulging towards (10, 10); its middle is near (7.07, 7.07).
const arc = [0, 10, 5.5228, 10, 10, 5.5228, 10, 0];
const MARGIN = 2 / 1024;

describe('whether two segments come within a distance', () => {
  it.each([
    ['parallel lines closer than the distance', line(0, 0, 10, 0), line(0, 0.0015, 10, 0.0015), true],
    ['parallel lines farther than the distance', line(0, 0, 10, 0), line(0, 0.003, 10, 0.003), false],
    ['crossing diagonals', line(0, 0, 10, 10), line(0, 10, 10, 0), true],
    ['diagonals whose boxes overlap but that keep apart', line(0, 0, 10, 10), line(1, 0, 11, 10), false],
    ['a line ending just short of another', line(0, 0, 10, 0), line(5, 0.001, 5, 4), true],
    ['an arc and the chord it bulges away from', arc, line(0, 10, 10, 0), true],
    ['an arc and a line just outside its bulge', arc, line(7.08, 7.12, 7.12, 7.08), false],
    ['an arc and a line crossing its bulge', arc, line(6, 6, 8, 8), true],
    ['an arc and itself', arc, arc, true],
    ['a segment whose control is not a number', [0, 0, 5, NaN, 10, 0, 10, 0], line(0, 0.5, 10, 0.5), true],
  ])('%s', (_, a, b, expected) => {
    expect(segmentsWithin(a, 0, b, 0, MARGIN)).toBe(expected);
    expect(segmentsWithin(b, 0, a, 0, MARGIN)).toBe(expected);
  });

  it('reads each segment from its offset', () => {
    const many = [...line(0, 0, 1, 1), ...line(0, 0.001, 10, 0.001)];
    expect(segmentsWithin(many, 8, line(0, 0, 10, 0), 0, MARGIN)).toBe(true);
    expect(segmentsWithin(many, 0, line(5, 0, 10, 0), 0, MARGIN)).toBe(false);
  });
});

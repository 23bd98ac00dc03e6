import { describe, expect, it } from 'vitest';
import { uncoveredStrips } from './artworkCache';

describe('strips uncovered by a pan', () => {
  it.each([
    ['right by 10', 10, 0, [{ x: 0, y: 0, width: 10, height: 50 }]],
    ['left by 10', -10, 0, [{ x: 90, y: 0, width: 10, height: 50 }]],
    ['down by 5', 0, 5, [{ x: 0, y: 0, width: 100, height: 5 }]],
    ['up-left, without counting the corner twice', -10, -5, [{ x: 90, y: 0, width: 10, height: 50 }, { x: 0, y: 45, width: 90, height: 5 }]],
    ['not at all', 0, 0, []],
  ])('%s', (_name, dx, dy, expected) => {
    expect(uncoveredStrips(100, 50, dx, dy)).toEqual(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { makeShape } from '../geometry/testShapes';
import { cullRegion } from './cullRegion';

describe('cull region', () => {
  // Two device pixels per stage unit: the strip covers stage units 0–10 on both axes, grown by one unit.
  const region = cullRegion([{ x: 0, y: 0, width: 20, height: 20 }], [2, 0, 0, 2, 0, 0], {}, 1);
  it.each<[string, number, number, boolean]>([
    ['a shape inside the strip', 2, 2, true],
    ['a shape across its edge', 8, 8, true],
    ['a shape within the padding', 10.5, 0, true],
    ['a shape just beyond the padding', 11.5, 0, false],
    ['a shape far away', 40, 40, false],
  ])('%s', (_case, x, y, meets) => {
    expect(region.meets(makeShape({ id: `r${x}`, kind: 'rectangle', x, y, width: 4, height: 4 }))).toBe(meets);
  });

  it('meets a shape that any of several strips meets', () => {
    const strips = cullRegion([{ x: 0, y: 0, width: 2, height: 2 }, { x: 100, y: 0, width: 2, height: 2 }], [2, 0, 0, 2, 0, 0], {}, 0);
    expect(strips.meets(makeShape({ kind: 'rectangle', x: 49, y: 0, width: 4, height: 4 }))).toBe(true);
    expect(strips.meets(makeShape({ kind: 'rectangle', x: 20, y: 0, width: 4, height: 4 }))).toBe(false);
  });
});

import { describe, expect, it } from 'vitest';
import { unitDrag, type UnitTool } from './hierarchyUnitDrag';

describe('hierarchy drags', () => {
  const pivot = { x: 0, y: 0 };
  it.each<[UnitTool, { x: number; y: number }, { x: number; y: number }, Record<string, number>]>([
    ['unitMove', { x: 1, y: 2 }, { x: 4, y: -2 }, { dx: 3, dy: -4 }],
    ['unitRotate', { x: 10, y: 0 }, { x: 0, y: 10 }, { rotation: 90 }],
    ['unitScale', { x: 10, y: 0 }, { x: 25, y: 0 }, { scaleX: 2.5, scaleY: 2.5 }],
    ['unitScale', { x: 0, y: 0 }, { x: 25, y: 0 }, { scaleX: 1, scaleY: 1 }],
    ['unitScale', { x: 10, y: 0 }, { x: 0, y: 0 }, { scaleX: 1, scaleY: 1 }],
    ['unitSkew', { x: 0, y: 10 }, { x: 10, y: 10 }, { skewX: 45 }],
  ])('%s from %o to %o', (tool, from, to, expected) => {
    const transform = unitDrag(tool, from, to, pivot) as Record<string, number>;
    expect(Object.keys(transform).sort()).toEqual(Object.keys(expected).sort());
    for (const [key, value] of Object.entries(expected)) expect(transform[key]).toBeCloseTo(value, 9);
  });
});

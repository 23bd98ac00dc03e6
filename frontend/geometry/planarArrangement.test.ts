import { describe, expect, it } from 'vitest';
import { sortByParameter } from './planarArrangement';

describe('the split points of an edge sorted by parameter', () => {
  it.each<[string, number[]]>([
    ['a few, out of order', [0, 1, 0.5, 0.25, 0.75]],
    ['equal parameters keep their order', [0, 1, 0.5, 0.5, 0.25, 0.5, 0.25]],
    ['-0 and 0 are equal', [0, -0, 1, 0, -0]],
    ['more than the insertion sort takes', Array.from({ length: 150 }, (_, i) => ((i * 53) % 17) / 16)],
  ])('sorts like the stable comparison sort: %s', (_, parameters) => {
    const t = Float64Array.from(parameters);
    // The list holds the split indices behind two leading entries that stay put.
    const list = Int32Array.from([-1, -2, ...parameters.map((_, i) => i)]);
    sortByParameter(list, 2, list.length, t);
    expect(Array.from(list)).toEqual([-1, -2, ...parameters.map((_, i) => i).sort((a, b) => t[a] - t[b])]);
  });
});

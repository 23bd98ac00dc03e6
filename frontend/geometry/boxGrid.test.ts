import { describe, expect, it } from 'vitest';
import { seededRandom } from '../base/seededRandom';
import { BoxGrid } from './boxGrid';
import type { Box } from './geometryTypes';

function filedGrid(boxes: Box[]): BoxGrid {
  const grid = new BoxGrid(boxes);
  boxes.forEach((box, k) => grid.add(k, box));
  return grid;
}

const meets = (box: Box, query: Box) => box.right >= query.left && query.right >= box.left && box.bottom >= query.top && query.bottom >= box.top;

describe('the box grid', () => {
  it('finds a box meeting the query wherever the query lies, also beyond the boxes', () => {
    const random = seededRandom(11);
    const boxes = Array.from({ length: 300 }, () => {
      const left = random() * 100;
      const top = random() * 100;
      // Long boxes span many cells; flat ones lie on a cell boundary.
      return { left, top, right: left + random() * (random() < 0.1 ? 60 : 3), bottom: top + (random() < 0.1 ? 0 : random() * 3) };
    });
    const grid = filedGrid(boxes);
    for (let q = 0; q < 200; q += 1) {
      const left = random() * 140 - 20;
      const top = random() * 140 - 20;
      const query = { left, top, right: left + random() * 4, bottom: top + random() * 4 };
      const expected = boxes.some((box) => meets(box, query));
      expect(grid.some(query, (k) => meets(boxes[k], query))).toBe(expected);
    }
  });

  it('tests each box once and stops at the first that passes', () => {
    // One box over the whole grid (filed in every cell) and one small box in a corner.
    const boxes = [
      { left: 0, top: 0, right: 10, bottom: 10 },
      { left: 0, top: 0, right: 1, bottom: 1 },
      ...Array.from({ length: 14 }, (_, k) => ({ left: 9, top: 9, right: 9.5 + k / 100, bottom: 9.5 })),
    ];
    const grid = filedGrid(boxes);
    const tested: number[] = [];
    expect(grid.some({ left: 0, top: 0, right: 10, bottom: 10 }, (k) => (tested.push(k), false))).toBe(false);
    expect([...tested].sort((a, b) => a - b)).toEqual(boxes.map((_, k) => k));
    tested.length = 0;
    expect(grid.some({ left: 0, top: 0, right: 10, bottom: 10 }, (k) => (tested.push(k), true))).toBe(true);
    expect(tested).toHaveLength(1);
  });
});

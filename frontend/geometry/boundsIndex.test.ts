import { describe, expect, it } from 'vitest';
import { seededRandom } from '../base/seededRandom';
import { boundsIndex } from './boundsIndex';
import type { Box } from './geometryTypes';

function randomBoxes(count: number, seed: number, scale: number): Box[] {
  const random = seededRandom(seed);
  return Array.from({ length: count }, (_, i) => {
    // Repeated centres on one axis, flat boxes and an inverted box among them.
    const left = i % 5 === 0 ? 10 * scale : Math.round(random() * 100) * scale;
    const top = Math.round(random() * 100) * scale;
    const width = i % 7 === 0 ? 0 : random() * 10 * scale;
    return i === 3 ? { left, top, right: left - 1, bottom: top } : { left, top, right: left + width, bottom: top + random() * 10 * scale };
  });
}

const meets = (box: Box, query: Box, margin: number) =>
  box.right + margin >= query.left && query.right + margin >= box.left && box.bottom + margin >= query.top && query.bottom + margin >= box.top;

describe('the bounds index', () => {
  it.each([
    ['a few boxes', 6, 1],
    ['many boxes', 700, 1],
    ['boxes whose centres overflow', 200, 1e306],
  ])('answers every query with each box it meets once (%s)', (_, count, scale) => {
    const boxes = randomBoxes(count, count, scale);
    const query = boundsIndex(boxes);
    const random = seededRandom(3);
    for (let q = 0; q < 50; q += 1) {
      const left = random() * 100 * scale;
      const top = random() * 100 * scale;
      const box = { left, top, right: left + random() * 20 * scale, bottom: top + random() * 20 * scale };
      const margin = q % 2 === 0 ? 0 : scale;
      const expected = boxes.flatMap((b, i) => (b.left <= b.right && b.top <= b.bottom && meets(b, box, margin) ? [i] : []));
      expect([...query(box, margin)].sort((a, b) => a - b)).toEqual(expected);
    }
  });
});

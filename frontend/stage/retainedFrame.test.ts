import { describe, expect, it } from 'vitest';
import { isRetainable, sameDrawing } from './retainedFrame';
import type { Shape } from '../document/records';

const square: Shape = { id: 's', kind: 'rectangle', x: 1, y: 2, width: 3, height: 3, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [], transform: [1, 0, 0, 1] };

describe('retained frames', () => {
  it.each([
    ['a copy of the same record', { ...square, transform: [1, 0, 0, 1] }, true],
    ['fields in another order', Object.fromEntries(Object.entries(square).reverse()), true],
    ['a moved shape', { ...square, x: 1.5 }, false],
    ['a changed matrix entry', { ...square, transform: [1, 0, 0.1, 1] }, false],
    ['an added field', { ...square, opacity: 0.5 }, false],
    ['a field set to nothing', { ...square, opacity: undefined }, false],
    ['an array for a record', { ...square, points: {} }, false],
  ])('compares %s as %s', (_, other, same) => {
    expect(sameDrawing(square, other)).toBe(same);
  });

  it.each([
    ['a plain rectangle', square, true],
    ['text', { ...square, kind: 'text' }, false],
    ['a brush stroke', { ...square, kind: 'brush' }, false],
    ['a bitmap fill', { ...square, bitmap: { assetId: 'a', x: 0, y: 0, width: 1, height: 1 } }, false],
    ['a blurred shape', { ...square, blurRadius: 2 }, false],
    ['a blend mode', { ...square, blendMode: 'multiply' }, false],
  ])('keeps %s retainable: %s', (_, shape, retainable) => {
    expect(isRetainable(shape as Shape)).toBe(retainable);
  });
});

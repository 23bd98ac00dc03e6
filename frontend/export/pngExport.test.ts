import { describe, expect, it } from 'vitest';
import { spriteSheetLayout } from './pngExport';

describe('sprite sheet layout', () => {
  it.each([
    ['65 frames of 512 × 512: two pages of an 8 × 8 grid', 512, 0, 65, { capacity: 64, columns: 8, rows: 8, pages: 2 }],
    ['2,048 × 2,048 frames: 16 per page', 2048, 0, 20, { capacity: 16, columns: 4, rows: 4, pages: 2 }],
    ['one frame: one page', 100, 2, 1, { capacity: 1, columns: 1, rows: 1, pages: 1 }],
  ])('%s', (_label, edge, padding, count, expected) => {
    expect(spriteSheetLayout(edge, edge, padding, count)).toMatchObject(expected);
  });

  it.each([
    [() => spriteSheetLayout(10, 10, -1, 1), 'Sprite sheet padding must be a nonnegative integer.'],
    [() => spriteSheetLayout(10, 10, 0, 0), 'Sprite sheet needs a positive frame count.'],
    [() => spriteSheetLayout(16_384, 10, 1, 1), 'PNG output exceeds the 16,384-pixel edge or 64-megapixel raster limit.'],
  ])('refuses a layout that cannot be made', (make, message) => {
    expect(make).toThrow(message);
  });
});

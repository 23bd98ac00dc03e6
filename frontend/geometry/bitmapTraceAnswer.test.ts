import { describe, expect, it } from 'vitest';
import { checkBitmapTraceAnswer } from './bitmapTraceAnswer';

const pixel = [{ x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }, { x: 0, y: 0 }];
const paint = (fields: Record<string, unknown> = {}) => ({ fill: '#aa00ff', opacity: 1, contours: [pixel], ...fields });

describe('bitmap trace answers', () => {
  it('accepts the one-pixel trace of a 1 × 1 raster', () => {
    expect(checkBitmapTraceAnswer([paint()], 1, 1)).toEqual([paint()]);
  });

  it.each([
    ['a value that is not plain data', [paint({ opacity: NaN })], 'Live motion requires finite original values.'],
    ['an empty list', [], 'Invalid bitmap trace output.'],
    ['a record instead of a list', paint(), 'Invalid bitmap trace output.'],
    ['more than 2,048 paints', Array.from({ length: 2049 }, () => paint()), 'Invalid bitmap trace output.'],
    ['an upper-case colour', [paint({ fill: '#AA00FF' })], 'Invalid bitmap trace paint.'],
    ['a short colour', [paint({ fill: '#a0f' })], 'Invalid bitmap trace paint.'],
    ['opacity 0', [paint({ opacity: 0 })], 'Invalid bitmap trace paint.'],
    ['opacity above 1', [paint({ opacity: 1.01 })], 'Invalid bitmap trace paint.'],
    ['no contours', [paint({ contours: [] })], 'Invalid bitmap trace paint.'],
    ['more than 10,000 contours', [paint({ contours: Array.from({ length: 10_001 }, () => pixel) })], 'Invalid bitmap trace paint.'],
    ['a contour of three points', [paint({ contours: [pixel.slice(0, 3)] })], 'Invalid bitmap trace boundary.'],
    ['a point off the raster', [paint({ contours: [[...pixel.slice(0, 3), { x: 2, y: 0 }]] })], 'Invalid bitmap trace boundary.'],
    ['a negative point', [paint({ contours: [[...pixel.slice(0, 3), { x: 0, y: -1 }]] })], 'Invalid bitmap trace boundary.'],
    ['a point between pixel corners', [paint({ contours: [[...pixel.slice(0, 3), { x: 0.5, y: 0 }]] })], 'Invalid bitmap trace boundary.'],
  ])('refuses %s', (_name, answer, message) => {
    expect(() => checkBitmapTraceAnswer(answer, 1, 1)).toThrow(message);
  });

  it('refuses a trace of more than 100,000 points in all', () => {
    const ring = Array.from({ length: 50_000 }, () => ({ x: 0, y: 0 }));
    expect(() => checkBitmapTraceAnswer([paint({ contours: [ring] }), paint({ contours: [ring] })], 1, 1)).not.toThrow();
    expect(() => checkBitmapTraceAnswer([paint({ contours: [ring, ring, pixel] })], 1, 1)).toThrow('Invalid bitmap trace boundary.');
  }, 30_000);
});

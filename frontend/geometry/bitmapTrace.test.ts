import { describe, expect, it } from 'vitest';
import { seededRandom } from '../base/seededRandom';
import { traceBitmapRaster } from './bitmapTrace';
import { checkBitmapTraceAnswer } from './bitmapTraceAnswer';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryResponse } from './geometryProtocol';

type Rgba = [number, number, number, number];
const RED: Rgba = [255, 0, 0, 255];
const BLUE: Rgba = [0, 0, 255, 255];
const CLEAR: Rgba = [0, 0, 0, 0];

/** A raster drawn from rows of characters, each character one pixel of the palette ('.' is transparent). */
function raster(rows: string[], palette: Record<string, Rgba> = { r: RED, b: BLUE }) {
  const width = rows[0].length;
  const rgba = new Uint8ClampedArray(width * rows.length * 4);
  rows.forEach((row, y) => [...row].forEach((cell, x) => rgba.set(cell === '.' ? CLEAR : palette[cell], (y * width + x) * 4)));
  return { width, height: rows.length, rgba };
}

function generated(width: number, height: number, colour: (x: number, y: number) => Rgba) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) rgba.set(colour(x, y), (y * width + x) * 4);
  return { width, height, rgba };
}

const corners = (...pairs: [number, number][]) => pairs.map(([x, y]) => ({ x, y }));

/** Twice the signed area of an outline; positive when clockwise on screen (y pointing down). */
function signedArea(outline: { x: number; y: number }[]): number {
  let area = 0;
  outline.forEach((point, index) => {
    const next = outline[(index + 1) % outline.length];
    area += point.x * next.y - next.x * point.y;
  });
  return area / 2;
}

describe('bitmap tracing', () => {
  it.each([
    ['one opaque pixel', ['r'], [{ fill: '#ff0000', opacity: 1, contours: [corners([1, 0], [1, 1], [0, 1], [0, 0])] }]],
    ['a solid square, corners only', ['rrr', 'rrr', 'rrr'], [{ fill: '#ff0000', opacity: 1, contours: [corners([3, 0], [3, 3], [0, 3], [0, 0])] }]],
    [
      'two colours, in the order the scan meets them',
      ['.bb', 'rrr'],
      [
        { fill: '#0000ff', opacity: 1, contours: [corners([3, 0], [3, 1], [1, 1], [1, 0])] },
        { fill: '#ff0000', opacity: 1, contours: [corners([3, 1], [3, 2], [0, 2], [0, 1])] },
      ],
    ],
    [
      'two pixels touching only at a corner, as two outlines',
      ['r.', '.r'],
      [{ fill: '#ff0000', opacity: 1, contours: [corners([1, 0], [1, 1], [0, 1], [0, 0]), corners([2, 1], [2, 2], [1, 2], [1, 1])] }],
    ],
    [
      'an L of one colour, with its inner corner',
      ['r.', 'rr'],
      [{ fill: '#ff0000', opacity: 1, contours: [corners([1, 0], [1, 1], [2, 1], [2, 2], [0, 2], [0, 0])] }],
    ],
  ])('traces %s', (_name, rows, paints) => {
    expect(traceBitmapRaster(raster(rows))).toEqual(paints);
  });

  it('traces a ring as one paint whose hole is an outline walked the other way round', () => {
    const [ring] = traceBitmapRaster(raster(['rrrr', 'r..r', 'r..r', 'rrrr']));
    expect(ring.contours).toEqual([corners([4, 0], [4, 4], [0, 4], [0, 0]), corners([1, 1], [1, 3], [3, 3], [3, 1])]);
    expect(ring.contours.map(signedArea)).toEqual([16, -4]);
  });

  it('averages the true colours of pixels that share a class, and reads opacity from the average alpha', () => {
    const noisy = generated(4, 4, (x, y) => [200 + ((x * 7 + y * 3) % 24), 40 + ((x + y) % 2) * 20, 130 + y, 128 + x * 8]);
    const [paint, ...others] = traceBitmapRaster(noisy);
    expect(others).toEqual([]);
    expect(paint.contours).toEqual([corners([4, 0], [4, 4], [0, 4], [0, 0])]);
    const sums = [0, 0, 0, 0];
    noisy.rgba.forEach((byte, index) => (sums[index % 4] += byte));
    expect(paint.fill).toBe(`#${sums.slice(0, 3).map((sum) => Math.round(sum / 16).toString(16).padStart(2, '0')).join('')}`);
    expect(paint.fill).not.toBe('#c82882');
    expect(paint.opacity).toBeCloseTo(sums[3] / 16 / 255, 12);
  });

  it('separates pixels whose colours differ above the low bits of a channel', () => {
    const paints = traceBitmapRaster(generated(2, 1, (x) => (x === 0 ? [31, 0, 0, 255] : [32, 0, 0, 255])));
    expect(paints.map((paint) => paint.fill)).toEqual(['#1f0000', '#200000']);
  });

  it.each([
    ['a fully transparent bitmap', raster(['..', '..']), 'This bitmap has no visible paint to trace.'],
    ['a raster wider than 512 pixels', { width: 513, height: 1, rgba: new Uint8ClampedArray(513 * 4) }, 'Invalid bitmap trace raster.'],
    ['a raster of no pixels', { width: 0, height: 1, rgba: new Uint8ClampedArray(0) }, 'Invalid bitmap trace raster.'],
    ['a fractional height', { width: 1, height: 1.5, rgba: new Uint8ClampedArray(6) }, 'Invalid bitmap trace raster.'],
    ['a byte count that does not match', { width: 2, height: 2, rgba: new Uint8ClampedArray(12) }, 'Invalid bitmap trace raster.'],
    ['bytes that are not clamped bytes', { width: 1, height: 1, rgba: [255, 0, 0, 255] }, 'Invalid bitmap trace raster.'],
    ['no raster', null, 'Invalid bitmap trace raster.'],
  ])('refuses %s', (_name, input, message) => {
    expect(() => traceBitmapRaster(input)).toThrow(message);
  });

  it('refuses a 512 × 512 checkerboard of four colours as too complex', () => {
    const palette: Rgba[] = [RED, BLUE, [0, 255, 0, 255], [255, 255, 255, 255]];
    const board = generated(512, 512, (x, y) => palette[(x + 2 * y) % 4]);
    expect(() => traceBitmapRaster(board)).toThrow('The trace is too complex. Choose lower detail.');
  });

  it('refuses a colour with more than 10,000 outlines', () => {
    // Two colours alternate, so one colour's ten-thousand-and-first outline comes before the point limit.
    const board = generated(512, 512, (x, y) => ((x + y) % 2 === 0 ? RED : BLUE));
    expect(() => traceBitmapRaster(board)).toThrow('The trace has too many contours. Choose lower detail.');
  });

  it('covers every classed pixel exactly once with closed axis-aligned outlines, the same on every run', () => {
    for (const seed of [1, 7, 42, 2024]) {
      const random = seededRandom(seed);
      const palette: Rgba[] = [RED, BLUE, CLEAR, [10, 200, 30, 90]];
      const input = generated(23, 17, () => palette[Math.floor(random() * palette.length)]);
      const paints = traceBitmapRaster(input);
      expect(checkBitmapTraceAnswer(paints, 23, 17)).toBe(paints);
      expect(JSON.stringify(traceBitmapRaster({ ...input, rgba: input.rgba.slice() }))).toBe(JSON.stringify(paints));
      for (const paint of paints) {
        const [red, green, blue] = [1, 3, 5].map((at) => parseInt(paint.fill.slice(at, at + 2), 16));
        let pixels = 0;
        for (let i = 0; i < input.rgba.length; i += 4) {
          if (input.rgba[i] === red && input.rgba[i + 1] === green && input.rgba[i + 2] === blue && input.rgba[i + 3] > 0) pixels += 1;
        }
        for (const outline of paint.contours) {
          outline.forEach((point, index) => {
            const next = outline[(index + 1) % outline.length];
            expect((point.x === next.x) !== (point.y === next.y)).toBe(true);
          });
        }
        expect(paint.contours.reduce((sum, outline) => sum + signedArea(outline), 0)).toBe(pixels);
      }
    }
  });

  it('answers the bitmapTrace kind in the worker before any other kind', () => {
    const responses: GeometryResponse[] = [];
    handleGeometryRequest({ id: 1, bitmapTrace: raster(['r']), fit: { selected: [], tolerance: 1 } }, (response) => responses.push(response));
    expect(responses).toEqual([{ id: 1, result: [{ fill: '#ff0000', opacity: 1, contours: [corners([1, 0], [1, 1], [0, 1], [0, 0])] }] }]);
    handleGeometryRequest({ id: 1, bitmapTrace: raster(['.']) }, (response) => responses.push(response));
    expect(responses[1]).toEqual({ id: 1, error: 'This bitmap has no visible paint to trace.' });
  });
});

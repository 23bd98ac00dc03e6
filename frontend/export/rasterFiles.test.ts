import { describe, expect, it } from 'vitest';
import { encodeBmp, encodeTiff } from './rasterFiles';
import { runBytes, tempFile } from './testing/outsideTools';

/** A 3 × 2 picture with a half-transparent pixel. */
const pixels = new Uint8ClampedArray([
  255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
  10, 20, 30, 255, 200, 100, 50, 128, 255, 255, 255, 255,
]);

/** ImageMagick's reading of the file as RGBA bytes. */
const magickRgba = (path: string) => [...runBytes('convert', [path, '-depth', '8', 'rgba:-'])];

describe('BMP and TIFF files', () => {
  it('writes a bottom-up BMP that ImageMagick reads back pixel for pixel, alpha dropped', () => {
    const bytes = encodeBmp(pixels, 3, 2);
    expect(bytes.length).toBe(54 + 12 * 2);
    const read = magickRgba(tempFile('frame.bmp', bytes));
    const opaque = [...pixels].map((value, i) => (i % 4 === 3 ? 255 : value));
    expect(read).toEqual(opaque);
  });

  it('pads rows of a BMP one pixel wide to four bytes', () => {
    const bytes = encodeBmp(new Uint8ClampedArray([1, 2, 3, 255, 4, 5, 6, 255]), 1, 2);
    expect([...bytes.subarray(54)]).toEqual([6, 5, 4, 0, 3, 2, 1, 0]);
  });

  it.each([
    [true, 4, 14],
    [false, 3, 13],
  ])('writes a TIFF (transparent %s) with %d samples and %d entries that ImageMagick reads back', (transparent, samples, entries) => {
    const bytes = encodeTiff(pixels, 3, 2, transparent);
    expect(new DataView(bytes.buffer).getUint16(8, true)).toBe(entries);
    const read = magickRgba(tempFile('frame.tiff', bytes));
    const expected = [...pixels].map((value, i) => (i % 4 === 3 && !transparent ? 255 : value));
    expect(read).toEqual(expected);
    expect(bytes.length).toBe(8 + 2 + entries * 12 + 4 + samples * 2 + 8 + 6 * samples);
  });
});

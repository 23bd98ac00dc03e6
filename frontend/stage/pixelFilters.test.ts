import { describe, expect, it } from 'vitest';
import { boxBlurPixels, edgePixels, redToAlpha, tintPixels } from './pixelFilters';

function image(width: number, height: number, at: (x: number, y: number) => number[]): Uint8ClampedArray {
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) pixels.set(at(x, y), (y * width + x) * 4);
  return pixels;
}

describe('pixel filters', () => {
  it.each([
    ['amount 0 changes nothing', '#ffffff', 0, [10, 20, 30, 40]],
    ['amount 1 takes the tint colour, keeping alpha', '#ff8000', 1, [255, 128, 0, 40]],
    ['amount 0.5 goes half-way (stored rounded half to even)', '#ffffff', 0.5, [132, 138, 142, 40]],
  ])('tint: %s', (_name, color, amount, expected) => {
    const pixels = new Uint8ClampedArray([10, 20, 30, 40]);
    tintPixels(pixels, color, amount);
    expect([...pixels]).toEqual(expected);
  });

  it('blur of radius 1 averages a 3 × 3 window with colour weighted by alpha', () => {
    // 3 × 3 source, one output pixel; one opaque red pixel and one half-opaque blue pixel.
    const source = image(3, 3, (x, y) => (x === 0 && y === 0 ? [255, 0, 0, 255] : x === 2 && y === 2 ? [0, 0, 255, 128] : [0, 255, 0, 0]));
    const out = boxBlurPixels(source, 1, 1, 1);
    // red 255·255 ÷ 383, blue 255·128 ÷ 383, alpha 383 ÷ 9
    expect([...out]).toEqual([170, 0, 85, 43]);
  });

  it('blur leaves colour 0 where no pixel is covered and spreads a solid square evenly', () => {
    const r = 2;
    const size = 6;
    const source = image(size + 2 * r, size + 2 * r, (x, y) => (x >= r && y >= r && x < r + size && y < r + size ? [10, 20, 30, 255] : [99, 99, 99, 0]));
    const out = boxBlurPixels(source, size, size, r);
    // Corner output pixel (0, 0): window covers source 0..4 × 0..4, of which 3 × 3 are opaque.
    expect([...out.slice(0, 4)]).toEqual([10, 20, 30, Math.round((9 * 255) / 25)]);
    // Centre pixel (3, 3): window 3..7 fully inside the square.
    const centre = (3 * size + 3) * 4;
    expect([...out.slice(centre, centre + 4)]).toEqual([10, 20, 30, 255]);
    const empty = boxBlurPixels(new Uint8ClampedArray(25 * 4), 1, 1, 2);
    expect([...empty]).toEqual([0, 0, 0, 0]);
  });

  it('the edge filter hollows solid artwork and keeps the border', () => {
    const pixels = image(5, 5, (x, y) => (x >= 1 && y >= 1 && x <= 3 && y <= 3 ? [0, 0, 0, 255] : [0, 0, 0, 0]));
    edgePixels(pixels, 5, 5);
    const alpha = [...pixels].filter((_v, i) => i % 4 === 3);
    expect(alpha).toEqual([
      0, 0, 0, 0, 0,
      0, 255, 255, 255, 0,
      0, 255, 0, 255, 0,
      0, 255, 255, 255, 0,
      0, 0, 0, 0, 0,
    ]);
  });

  it('red becomes alpha', () => {
    const pixels = new Uint8ClampedArray([128, 0, 0, 255, 0, 0, 0, 255]);
    redToAlpha(pixels);
    expect([...pixels]).toEqual([128, 0, 0, 128, 0, 0, 0, 0]);
  });
});

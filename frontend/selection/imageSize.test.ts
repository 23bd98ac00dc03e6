import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { readImageSize } from './imageSize';

const fixture = (name: string) => new Uint8Array(readFileSync(new URL(`./fixtures/${name}`, import.meta.url)));

/** A copy of the bytes with some of them replaced. */
function patched(bytes: Uint8Array, at: number, values: number[]): Uint8Array {
  const copy = bytes.slice();
  copy.set(values, at);
  return copy;
}

const be32 = (value: number) => [value >>> 24, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];
const png = fixture('python.png');
const webp = fixture('python.webp');

describe('the bitmap header check', () => {
  it.each([
    ['a PNG from a Debian package', png, undefined, { width: 16, height: 16 }],
    ['a JPEG from a Debian package', fixture('python.jpg'), undefined, { width: 16, height: 16 }],
    ['an extended WebP from a Debian package', webp, undefined, { width: 16, height: 16 }],
    ['the PNG where only a PNG is taken', png, 'png', { width: 16, height: 16 }],
    ['a PNG of 4096 × 3906 pixels', patched(png, 16, [...be32(4096), ...be32(3906)]), undefined, { width: 4096, height: 3906 }],
    [
      'a lossy WebP header',
      new Uint8Array([...'RIFF'].map((c) => c.charCodeAt(0)).concat([0, 0, 0, 0], [...'WEBPVP8 '].map((c) => c.charCodeAt(0)), [0, 0, 0, 0, 0, 0, 0, 0x9d, 0x01, 0x2a, 0x40, 0xc1, 0x20, 0x00])),
      undefined,
      { width: 320, height: 32 },
    ],
    [
      'a lossless WebP header',
      new Uint8Array([...'RIFF'].map((c) => c.charCodeAt(0)).concat([0, 0, 0, 0], [...'WEBPVP8L'].map((c) => c.charCodeAt(0)), [0, 0, 0, 0, 0x2f, 0x3f, 0x40, 0x1f, 0x00])),
      undefined,
      { width: 64, height: 126 },
    ],
  ] as const)('reads %s', (_name, bytes, mode, size) => {
    expect(readImageSize(bytes, mode)).toEqual(size);
  });

  it.each([
    ['a GIF from a Debian package', fixture('python.gif'), undefined, 'Only PNG, JPEG and WebP bitmap files are supported.'],
    ['a BMP from a Debian package', fixture('python.bmp'), undefined, 'Only PNG, JPEG and WebP bitmap files are supported.'],
    ['an SVG text', new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg"/>'), undefined, 'Only PNG, JPEG and WebP bitmap files are supported.'],
    ['a JPEG where only a PNG is taken', fixture('python.jpg'), 'png', 'The clipboard image is not a PNG.'],
    ['a PNG whose first chunk is not its header', patched(png, 12, [73, 68, 65, 84]), undefined, 'Invalid PNG header.'],
    ['a PNG of zero width', patched(png, 16, be32(0)), undefined, 'Invalid bitmap dimensions/header.'],
    ['a PNG of 4097 × 10 pixels', patched(png, 16, [...be32(4097), ...be32(10)]), undefined, 'Bitmap exceeds 4096 pixels per side or 16 megapixels.'],
    ['a PNG of 4096 × 3907 pixels', patched(png, 16, [...be32(4096), ...be32(3907)]), undefined, 'Bitmap exceeds 4096 pixels per side or 16 megapixels.'],
    ['a WebP flagged as animated', patched(webp, 20, [webp[20] | 0x02]), undefined, 'Animated WebP is not supported.'],
    ['a JPEG cut before its frame header', fixture('python.jpg').slice(0, 20), undefined, 'Invalid bitmap dimensions/header.'],
  ] as const)('refuses %s', (_name, bytes, mode, message) => {
    expect(() => readImageSize(bytes, mode)).toThrow(message);
  });
});

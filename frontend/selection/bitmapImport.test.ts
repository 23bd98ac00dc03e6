import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { importBitmapFile, type BitmapDecoder } from './bitmapImport';

const pngBytes = readFileSync(new URL('./fixtures/python.png', import.meta.url));

/** A decoder that answers a fixed size and data URL and counts its releases. */
function fakeDecoder(width: number, height: number, dataUrl: string) {
  const released: number[] = [];
  const decode: BitmapDecoder = async () => ({ width, height, toPngDataUrl: () => dataUrl, close: () => released.push(1) });
  return { decode, released };
}

describe('importing a bitmap file', () => {
  it('makes a bitmap asset with the PNG data URL, stored under assets/bitmaps/', async () => {
    const { decode, released } = fakeDecoder(16, 16, 'data:image/png;base64,AAAA');
    const asset = await importBitmapFile(new File([pngBytes], 'python.png', { type: 'image/png' }), undefined, decode);
    expect(asset).toEqual({ id: asset.id, path: `assets/bitmaps/${asset.id}.json`, bitmap: { name: 'python.png', width: 16, height: 16, dataUrl: 'data:image/png;base64,AAAA' } });
    expect(released).toHaveLength(1);
  });

  it.each([
    ['a name of 250 characters is cut to 200', 'n'.repeat(250), 'n'.repeat(200)],
    ['an empty name becomes "Bitmap"', '', 'Bitmap'],
  ])('%s', async (_case, fileName, name) => {
    const { decode } = fakeDecoder(16, 16, 'data:image/png;base64,AAAA');
    expect((await importBitmapFile(new File([pngBytes], fileName), undefined, decode)).bitmap?.name).toBe(name);
  });

  it.each([
    ['an empty file', new Uint8Array(0), fakeDecoder(16, 16, 'x'), 'Choose an image smaller than 4 MB.', 0],
    ['a file over 4,000,000 bytes', new Uint8Array(4_000_001), fakeDecoder(16, 16, 'x'), 'Choose an image smaller than 4 MB.', 0],
    ['a decoded image larger than its header said', pngBytes, fakeDecoder(5000, 16, 'x'), 'Bitmap exceeds 4096 pixels per side or 16 megapixels.', 1],
    ['a re-encoded PNG over 2,800,000 characters', pngBytes, fakeDecoder(16, 16, `data:image/png;base64,${'A'.repeat(2_800_000)}`), 'Decoded PNG exceeds the 2 MB asset budget.', 1],
  ])('refuses %s, releasing whatever was decoded', async (_case, bytes, fake, message, releases) => {
    await expect(importBitmapFile(new File([bytes], 'image.png'), undefined, fake.decode)).rejects.toThrow(message);
    expect(fake.released).toHaveLength(releases);
  });

  it('reports an image the platform cannot decode', async () => {
    const decode: BitmapDecoder = () => Promise.reject(new DOMException('The source image could not be decoded.', 'InvalidStateError'));
    await expect(importBitmapFile(new File([pngBytes], 'broken.png'), undefined, decode)).rejects.toThrow('The image could not be decoded.');
  });
});

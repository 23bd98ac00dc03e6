import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import type { TraceRaster } from './bitmapTrace';
import { runGeometryRequest } from './geometryClient';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryResponse } from './geometryProtocol';
import { setGeometryRunner } from './geometryRequests';
import { makeShape } from './testShapes';
import { isTraceableBitmap, readScaledRaster, setTraceRasterReader, traceBitmapAsset, tracedSize } from './traceBitmapAsset';

/** The data URL of a PNG's signature and header; the reader under test never decodes the pixels. */
function pngUrl(width: number, height: number): string {
  const bytes = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(bytes, 0);
  bytes.writeUInt32BE(13, 8);
  bytes.write('IHDR', 12, 'latin1');
  bytes.writeUInt32BE(width, 16);
  bytes.writeUInt32BE(height, 20);
  bytes.set([8, 6, 0, 0, 0], 24);
  return `data:image/png;base64,${bytes.toString('base64')}`;
}

let reads: { width: number; height: number }[] = [];
beforeEach(() => {
  reads = [];
  // An opaque red raster of the asked size, traced by the worker's operation in this thread.
  setTraceRasterReader(async (_png, width, height): Promise<TraceRaster> => {
    reads.push({ width, height });
    const rgba = new Uint8ClampedArray(width * height * 4);
    for (let i = 0; i < rgba.length; i += 4) rgba.set([255, 0, 0, 255], i);
    return { width, height, rgba };
  });
  setGeometryRunner(
    (request) =>
      new Promise((resolve, reject) =>
        handleGeometryRequest(request, (response: GeometryResponse) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result))),
      ),
  );
});
afterAll(() => {
  setTraceRasterReader(readScaledRaster);
  setGeometryRunner(runGeometryRequest);
});

describe('tracing a bitmap asset', () => {
  it('traces at the detail, never enlarging, and answers the traced size with the checked paint', async () => {
    expect(await traceBitmapAsset({ dataUrl: pngUrl(1024, 300), width: 1024, height: 300 }, 256)).toEqual({
      width: 256,
      height: 75,
      paint: [{ fill: '#ff0000', opacity: 1, contours: [[{ x: 256, y: 0 }, { x: 256, y: 75 }, { x: 0, y: 75 }, { x: 0, y: 0 }]] }],
    });
    await traceBitmapAsset({ dataUrl: pngUrl(40, 30), width: 40, height: 30 }, 512);
    expect(reads).toEqual([{ width: 256, height: 75 }, { width: 40, height: 30 }]);
  });

  it.each([
    [[1024, 1024, 512], [512, 512]],
    [[100, 50, 512], [100, 50]],
    [[3000, 1, 128], [128, 1]],
    [[333, 1000, 128], [43, 128]],
  ])('sizes %j as %j', ([width, height, detail], expected) => {
    expect(tracedSize(width, height, detail)).toEqual({ width: expected[0], height: expected[1] });
  });

  it.each([
    ['a detail not offered', { dataUrl: pngUrl(4, 4), width: 4, height: 4 }, 100, 'Invalid bitmap or trace detail.'],
    ['a bitmap that is not a PNG', { dataUrl: 'data:image/jpeg;base64,AAAA', width: 4, height: 4 }, 128, 'Invalid bitmap or trace detail.'],
    ['a data URL over 2,800,000 characters', { dataUrl: pngUrl(4, 4) + 'A'.repeat(2_800_000), width: 4, height: 4 }, 128, 'Invalid bitmap or trace detail.'],
    ['no data URL', { width: 4, height: 4 }, 128, 'Invalid bitmap or trace detail.'],
    ['bytes without a PNG header', { dataUrl: 'data:image/png;base64,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA', width: 4, height: 4 }, 128, 'Invalid bitmap or trace detail.'],
    ['a bitmap whose recorded size is not its PNG size', { dataUrl: pngUrl(4, 5), width: 4, height: 4 }, 128, 'The bitmap dimensions changed before tracing.'],
  ])('refuses %s', async (_name, bitmap, detail, message) => {
    await expect(traceBitmapAsset(bitmap, detail)).rejects.toThrow(message);
    expect(reads).toEqual([]);
  });

  it('stops with the cancel error before reading the bitmap when already aborted', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(traceBitmapAsset({ dataUrl: pngUrl(4, 4), width: 4, height: 4 }, 128, controller.signal)).rejects.toMatchObject({
      name: 'AbortError',
      message: 'Geometry operation cancelled.',
    });
    expect(reads).toEqual([]);
  });

  it('refuses a worker answer that leaves the traced raster', async () => {
    setGeometryRunner(async () => [{ fill: '#ff0000', opacity: 1, contours: [[{ x: 5, y: 0 }, { x: 5, y: 4 }, { x: 0, y: 4 }, { x: 0, y: 0 }]] }]);
    await expect(traceBitmapAsset({ dataUrl: pngUrl(4, 4), width: 4, height: 4 }, 128)).rejects.toThrow('Invalid bitmap trace boundary.');
  });
});

describe('traceable bitmaps', () => {
  const bitmap = { assetId: 'asset', x: 0, y: 0, width: 40, height: 30 };
  const base = makeShape({ kind: 'rectangle', width: 40, height: 30, strokeWidth: 0, bitmap });
  const quad = (points: [number, number][]) => ({ kind: 'polygon' as const, contours: [points.map(([x, y]) => ({ x, y }))] });
  it.each<[string, Partial<Shape>, boolean]>([
    ['a rectangle showing its bitmap', {}, true],
    ['a polygon of the four box corners', quad([[0, 0], [40, 0], [40, 30], [0, 30]]), true],
    ['the four corners counter-clockwise', quad([[0, 0], [0, 30], [40, 30], [40, 0]]), true],
    ['no bitmap', { bitmap: undefined }, false],
    ['a corner radius', { cornerRadius: 4 }, false],
    ['a stroke', { strokeWidth: 1 }, false],
    ['a disabled fill', { fillEnabled: false }, false],
    ['a repeated bitmap', { bitmap: { ...bitmap, repeat: true } }, false],
    ['a transformed bitmap', { bitmap: { ...bitmap, transform: [1, 0, 0, 1] } }, false],
    ['an offset bitmap', { bitmap: { ...bitmap, x: 2 } }, false],
    ['a bitmap smaller than the shape', { bitmap: { ...bitmap, height: 20 } }, false],
    ['a rectangle with contours', { contours: [[{ x: 0, y: 0 }]] }, false],
    ['an ellipse', { kind: 'ellipse' }, false],
    ['a polygon crossing its box diagonally', quad([[0, 0], [40, 30], [40, 0], [0, 30]]), false],
    ['a polygon with a repeated corner', quad([[0, 0], [40, 0], [40, 30], [40, 0]]), false],
    ['a polygon inside the box', quad([[0, 0], [20, 0], [20, 30], [0, 30]]), false],
    ['a polygon with a handle', { kind: 'polygon', contours: [[{ x: 0, y: 0, out: { x: 1, y: 1 } }, { x: 40, y: 0 }, { x: 40, y: 30 }, { x: 0, y: 30 }]] }, false],
    ['a polygon of two contours', { kind: 'polygon', contours: [quad([[0, 0], [40, 0], [40, 30], [0, 30]]).contours[0], []] }, false],
  ])('%s → %s', (_name, fields, traceable) => {
    expect(isTraceableBitmap({ ...base, ...fields })).toBe(traceable);
  });
});

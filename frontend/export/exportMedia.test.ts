import { describe, expect, it } from 'vitest';
import type { Asset, Shape } from '../document/records';
import { box, document, instance, layer, symbol } from '../presentation/fixtures/presentationFixtures';
import { collectExportMedia, rasterSize } from './exportMedia';

describe('rasterSize', () => {
  it.each([
    [{ width: 960, height: 540 }, 1, { width: 960, height: 540 }],
    [{ width: 101, height: 51 }, 0.5, { width: 51, height: 26 }],
    [{ width: 4096, height: 4096 }, 2, { width: 8192, height: 8192 }],
    [{ width: 16_384, height: 10 }, 1, { width: 16_384, height: 10 }],
  ])('sizes %o at scale %s', (size, scale, expected) => {
    expect(rasterSize(size, scale)).toEqual(expected);
  });

  it.each([
    [{ width: 100, height: 100 }, 0, 'PNG scale must be positive and finite.'],
    [{ width: 100, height: 100 }, Number.POSITIVE_INFINITY, 'PNG scale must be positive and finite.'],
    [{ width: 16_385, height: 1 }, 1, 'PNG output exceeds the 16,384-pixel edge or 64-megapixel raster limit.'],
    [{ width: 1, height: 1 }, 0.4, 'PNG output exceeds the 16,384-pixel edge or 64-megapixel raster limit.'],
    [{ width: 8193, height: 8192 }, 1, 'PNG output exceeds the 16,384-pixel edge or 64-megapixel raster limit.'],
  ])('refuses %o at scale %s', (size, scale, message) => {
    expect(() => rasterSize(size, scale)).toThrow(message);
  });
});

const bitmapAsset = (id: string, dataUrl?: string): Asset => ({ id, path: `assets/bitmaps/${id}.json`, bitmap: { name: `${id}.png`, width: 1, height: 1, dataUrl } });
const fontAsset = (id: string, family: string, dataUrl?: string): Asset => ({ id, path: `assets/fonts/${id}.json`, font: { family, name: `${id}.ttf`, bytes: 28, dataUrl } });
const picture = (id: string, assetId: string): Shape => ({ ...box(id, '#000000'), bitmap: { assetId, x: 0, y: 0, width: 1, height: 1 } });
const text = (id: string, font: string, runFont?: string): Shape => ({
  ...box(id, '#000000'),
  kind: 'text',
  text: { content: 'Hi', font, size: 12, bold: false, italic: false, align: 'left', runs: runFont ? [{ start: 0, end: 1, style: { font: runFont } }] : undefined },
});

describe('collectExportMedia', () => {
  it('collects the bitmaps and fonts drawn on layers and in nested symbols, in asset order', () => {
    const inner = symbol('inner', 1, [{ frame: 0, shapes: [picture('p2', 'deep'), text('t2', 'serif', ' tavrin font b ')] }]);
    const outer = symbol('outer', 1, [{ frame: 0, shapes: [instance('i2', 'inner')] }]);
    const project = document([layer('a', [{ frame: 0, shapes: [picture('p1', 'top'), instance('i1', 'outer'), text('t1', 'Tavrin Font A, sans-serif')] }])], [outer, inner], 1);
    project.assets = [fontAsset('fb', 'Tavrin Font B', 'data:b'), bitmapAsset('unused'), bitmapAsset('deep', 'data:deep'), fontAsset('fa', 'Tavrin Font A', 'data:a'), fontAsset('fc', 'Tavrin Font C'), bitmapAsset('top', 'data:top')];
    expect(collectExportMedia(project).map((asset) => asset.id)).toEqual(['fb', 'deep', 'fa', 'top']);
  });

  it.each([
    ['a drawn bitmap without data', [bitmapAsset('top')], [picture('p', 'top')], 'Cannot export: a referenced bitmap asset is missing.'],
    ['a drawn bitmap without an asset', [], [picture('p', 'gone')], 'Cannot export: a referenced bitmap asset is missing.'],
    ['a named font without data', [fontAsset('f', 'Tavrin Font A')], [text('t', 'serif', 'tavrin font a')], 'Cannot export: a referenced embedded font file is missing.'],
  ])('refuses %s', (_name, assets, shapes, message) => {
    const project = document([layer('a', [{ frame: 0, shapes }])], [], 1);
    project.assets = assets;
    expect(() => collectExportMedia(project)).toThrow(message);
  });
});

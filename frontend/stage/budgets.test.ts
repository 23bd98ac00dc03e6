// Budgets and refusals of effects and masks, checked before any raster is made:
// the contexts here are stand-ins that could not allocate one.
import { describe, expect, it } from 'vitest';
import { deviceBlurRadius, effectRectangle, effectWorkingPixels, renderDrawingEffects } from './drawingEffects';
import { drawLayersWithMasks } from './layerMasks';
import type { Context2D } from './scratchCanvas';

function standIn(width: number, height: number, transform = [1, 0, 0, 1, 0, 0], extra: Record<string, unknown> = {}): Context2D {
  const [a, b, c, d, e, f] = transform;
  return {
    canvas: { width, height },
    getTransform: () => ({ a, b, c, d, e, f }),
    globalAlpha: 1,
    globalCompositeOperation: 'source-over',
    shadowBlur: 0,
    shadowOffsetX: 0,
    shadowOffsetY: 0,
    filter: 'none',
    ...extra,
  } as unknown as Context2D;
}

const square = { commands: [['M', 0, 0], ['L', 100, 0], ['L', 100, 100], ['Z']] as never, x: 0, y: 0, rotation: 0, strokeWidth: 0 };

describe('effect budgets', () => {
  it.each([
    [1, 1.4, 1],
    [1, 0.3, 0],
    [4, 2, 8],
    [32, 1, 32],
  ])('a blur radius of %s at zoom %s is %s device pixels', (radius, zoom, expected) => {
    expect(deviceBlurRadius(radius, [zoom, 0, 0, zoom, 0, 0])).toBe(expected);
  });

  it.each([
    // canvas, reserved, rect, r, tint, software → total
    ['plain', [100, 100], 0, [0, 0, 100, 100], 0, false, false, 100 * 100 + 100 * 100],
    ['tint', [100, 100], 5, [0, 0, 100, 100], 0, true, false, 10_000 + 5 + 2 * 10_000],
    ['blur 2', [1000, 1000], 0, [0, 0, 1000, 1000], 2, false, false, 1_000_000 + 3 * 516 * 516 + 8 * 516],
    ['software blend', [100, 50], 0, [10, 0, 60, 50], 0, false, true, 5_000 + 2 * 50 * 50 + 50 * 50],
  ])('%s', (_name, [w, h], reserved, rect, r, tint, software, total) => {
    expect(effectWorkingPixels({ width: w, height: h }, reserved as number, rect as never, r as number, tint as boolean, software as boolean).total).toBe(total);
  });

  it('an effect subject on a 4096 × 4096 canvas with 60 megapixels of bitmaps is refused', () => {
    expect(() => renderDrawingEffects(standIn(4096, 4096), { ...square, blurRadius: 2 }, () => {}, 60_000_000)).toThrow(
      'Blur working rasters exceed the stage pixel budget.',
    );
  });

  it('counts the pixels enclosing rasters attached to the context', async () => {
    const { setMaskReservedPixels } = await import('./scratchCanvas');
    const context = standIn(4096, 4096);
    setMaskReservedPixels(context, 60_000_000);
    expect(() => renderDrawingEffects(context, { ...square, tint: { color: '#ffffff', amount: 0.5 } }, () => {}, 0)).toThrow(
      'Blur working rasters exceed the stage pixel budget.',
    );
  });

  it.each([
    ['a shape far outside the canvas', { ...square, x: 10_000 }],
    ['an empty command list', { ...square, commands: [] }],
    ['world bounds outside the canvas', { worldBounds: { left: -500, top: -500, right: -400, bottom: -400 } }],
  ])('%s draws nothing and allocates nothing', (_name, subject) => {
    let drawn = false;
    expect(() => renderDrawingEffects(standIn(200, 200), { ...subject, blurRadius: 3 }, () => (drawn = true), 0)).not.toThrow();
    expect(drawn).toBe(false);
  });

  it('widens the shape rectangle by the blur, 2 pixels and twice the stroke, and clips it to the canvas', () => {
    expect(effectRectangle([1, 0, 0, 1, 0, 0], { ...square, x: 50, y: 50, strokeWidth: 1 }, 3, { width: 1000, height: 120 })).toEqual([43, 43, 157, 120]);
  });

  it('refuses a reservation that is not a non-negative integer', () => {
    expect(() => renderDrawingEffects(standIn(10, 10), { ...square, blurRadius: 1 }, () => {}, -1)).toThrow('Blur working rasters exceed the stage pixel budget.');
  });
});

describe('mask budgets and views', () => {
  const layers = [{ id: 'a', visible: true }, { id: 'm', visible: true }];
  const masks = [{ maskLayerId: 'm', layerIds: ['a'] }];

  it.each([
    ['a 5000 × 4000 canvas', standIn(5000, 4000), 0],
    ['a reservation that overflows the budget', standIn(2000, 2000), 60_000_000],
    ['a canvas wider than 16,384', standIn(20_000, 1), 0],
  ])('%s is refused with the 64-megapixel message', (_name, context, reserved) => {
    expect(() => drawLayersWithMasks(context, layers, masks, () => {}, reserved)).toThrow('Mask working rasters exceed the shared 64-megapixel budget.');
  });

  it.each([
    ['a half-transparent view', standIn(10, 10, undefined, { globalAlpha: 0.5 })],
    ['another composite mode', standIn(10, 10, undefined, { globalCompositeOperation: 'multiply' })],
    ['a singular transform', standIn(10, 10, [0, 0, 0, 0, 0, 0])],
    ['a shadow', standIn(10, 10, undefined, { shadowBlur: 3 })],
    ['a filter', standIn(10, 10, undefined, { filter: 'blur(2px)' })],
  ])('%s is an unsupported mask painting view', (_name, context) => {
    expect(() => drawLayersWithMasks(context, layers, masks, () => {})).toThrow('Unsupported mask painting view.');
  });

  it('without masks draws the visible layers directly, in order, without scratch rasters', () => {
    const drawn: string[] = [];
    drawLayersWithMasks(standIn(10, 10), [{ id: 'a', visible: true }, { id: 'b', visible: false }, { id: 'c', visible: true }], [], (_c, id) => drawn.push(id));
    expect(drawn).toEqual(['a', 'c']);
  });
});

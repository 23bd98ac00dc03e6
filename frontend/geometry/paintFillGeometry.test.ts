import { describe, expect, it } from 'vitest';
import { checkBitmapFill, dragBitmapHandle, resizeBitmapFill, transformBitmapFill } from './bitmapFillGeometry';
import type { Gradient } from '../document/records';
import {
  addGradientStop,
  dragGradientStop,
  dragSecondaryAxis,
  gradientBasisPoint,
  gradientStopHandle,
  moveGradient,
  removeGradientStop,
  resizeGradient,
  setGradientShape,
  updateGradientStop,
} from './gradientGeometry';
import { hitPaintHandle } from './paintHandles';
import { makeShape } from './testShapes';

const gradient = (offsets: number[], fields: Partial<Gradient> = {}): Gradient => ({
  kind: 'linear',
  from: { x: 0, y: 0 },
  to: { x: 100, y: 0 },
  stops: offsets.map((offset, i) => ({ offset, color: i % 2 === 0 ? '#000000' : '#ffffff' })),
  ...fields,
});

describe('gradient stops', () => {
  it.each([
    [[0, 1], 0.5],
    [[0.2, 0.8], 0.5],
    [[0, 0.5, 1], 0.25],
  ])('adding to stops %o inserts at %s', (offsets, expected) => {
    const result = addGradientStop(gradient(offsets));
    expect(result.stops.map((s) => s.offset)).toContain(expected);
  });

  it('interpolates the colour of a new stop', () => {
    expect(addGradientStop(gradient([0, 1])).stops[1]).toEqual({ offset: 0.5, color: '#808080' });
  });

  it('limits the stop count in both directions', () => {
    expect(() => addGradientStop(gradient(Array.from({ length: 32 }, (_, i) => i / 31)))).toThrow('A gradient supports up to 32 stops');
    expect(() => removeGradientStop(gradient([0, 1]), 0)).toThrow('A gradient needs at least two stops');
  });

  it('clamps, validates and re-sorts stop edits', () => {
    const g = updateGradientStop(gradient([0, 0.5, 1]), 0, { offset: 2 });
    expect(g.stops.map((s) => s.offset)).toEqual([0.5, 1, 1]);
    expect(() => updateGradientStop(g, 0, { color: 'red' })).toThrow('Invalid gradient color');
    expect(() => updateGradientStop(g, 5, {})).toThrow('Unknown gradient stop');
  });

  it('drags a stop along the axis', () => {
    expect(dragGradientStop(gradient([0, 1]), 0, { x: 25, y: 40 }).stops[0].offset).toBe(0.25);
    expect(gradientStopHandle(gradient([0, 0.5]), 1)).toEqual({ x: 50, y: 0 });
  });
});

describe('gradient basis', () => {
  it('rotates a shear basis together with the axis', () => {
    const sheared = setGradientShape(gradient([0, 1]), 1, 45);
    const turned = moveGradient(sheared, 0, 0, 90, 1);
    expect(turned.to.x).toBeCloseTo(0, 9);
    expect(turned.to.y).toBeCloseTo(100, 9);
    const [a, b, c, d] = turned.transform!;
    expect([a, b, c, d].map((v) => Math.round(v * 1e9) / 1e9)).toEqual([1, -1, 0, 1]);
  });

  it('keeps stops at the same relative places when resized along a diagonal', () => {
    const g = gradient([0, 1], { from: { x: 0, y: 0 }, to: { x: 10, y: 10 } });
    const resized = resizeGradient(g, 2, 1);
    const drawn = gradientBasisPoint(resized, resized.to);
    expect(drawn.x).toBeCloseTo(20, 9);
    expect(drawn.y).toBeCloseTo(10, 9);
    expect(() => resizeGradient(g, 0, 1)).toThrow('Gradient artwork needs nonzero dimensions');
  });

  it('refuses editing the secondary axis without a radius', () => {
    const g = gradient([0, 1], { kind: 'radial', to: { x: 0, y: 0 } });
    expect(() => dragSecondaryAxis(g, { x: 5, y: 5 })).toThrow('Set a gradient radius before editing its secondary axis');
    const stretched = dragSecondaryAxis(gradient([0, 1]), { x: 0, y: 50 });
    expect(stretched.transform).toEqual([1, 0, 0, 0.5]);
  });

  it.each([
    [() => moveGradient(gradient([0, 1]), 0, 0, 0, 0), 'Invalid gradient transform'],
    [() => moveGradient(gradient([0, 1]), 200_000, 0, 0, 1), 'Gradient transform exceeds coordinate limits'],
    [() => setGradientShape(gradient([0, 1]), 1, 85), 'Invalid gradient shape'],
  ])('refuses gradient edit %#', (run, message) => {
    expect(run).toThrow(message);
  });
});

describe('bitmap fills', () => {
  const fill = { assetId: 'a', x: 10, y: 20, width: 100, height: 50 };

  it('resizes box and basis', () => {
    expect(resizeBitmapFill({ ...fill, transform: [1, 1, 0, 1] }, 2, 4)).toEqual({
      ...fill,
      x: 20,
      y: 80,
      width: 200,
      height: 200,
      transform: [1, 2, 0, 1],
    });
    expect(() => resizeBitmapFill(fill, 0, 1)).toThrow('Bitmap resize requires positive dimensions.');
  });

  it('drags the handles and refuses a singular basis', () => {
    expect(dragBitmapHandle(fill, 'x', { x: 60, y: 20 }).transform).toEqual([0.5, 0, 0, 1]);
    expect(() => dragBitmapHandle(fill, 'y', { x: 10, y: 20 })).toThrow(
      'Bitmap paint transform exceeds coordinate or invertibility limits.',
    );
    expect(() => checkBitmapFill({ ...fill, width: 0 })).toThrow('Bitmap paint transform exceeds coordinate or invertibility limits.');
  });

  it('refuses steep skews', () => {
    const change = { dx: 0, dy: 0, rotation: 0, skewX: 81, skewY: 0, scaleX: 1, scaleY: 1 };
    expect(() => transformBitmapFill(fill, change)).toThrow('Use finite bitmap transforms and skew between -80 and 80 degrees.');
    expect(transformBitmapFill(fill, { ...change, skewX: 0, dx: 5 }).x).toBe(15);
  });

  it('hits bitmap handles before gradient handles', () => {
    const shape = makeShape({ kind: 'rectangle', bitmap: fill, gradient: gradient([0, 1], { from: { x: 10, y: 20 } }) });
    expect(hitPaintHandle(shape, (p) => p, { x: 12, y: 22 })).toEqual({ kind: 'bitmap', part: 'origin' });
    const plain = makeShape({ kind: 'rectangle', gradient: gradient([0, 1]) });
    expect(hitPaintHandle(plain, (p) => p, { x: 100, y: 16 })).toEqual({ kind: 'gradient', part: 'stop', index: 1 });
    expect(hitPaintHandle(plain, (p) => p, { x: 100, y: 0 })).toEqual({ kind: 'gradient', part: 'to' });
  });
});

import { describe, expect, it } from 'vitest';
import { gridLines, rulerAt, rulerAxes, rulerTicks, stageViewMatrix, visibleStageRect, zoomPercent, zoomPresetList } from './stageView';

const viewport = { width: 800, height: 600 };
const extent = { width: 400, height: 200 };

describe('stage view matrix', () => {
  it.each([
    ['unturned, zoom 1, centred', 1, { x: 0, y: 0 }, 0, [1, 0, 0, 1, 200, 200]],
    ['zoom 2 with a pan', 2, { x: 10, y: -5 }, 0, [2, 0, 0, 2, 10, 95]],
    ['quarter turn exactly', 1, { x: 0, y: 0 }, 90, [0, 1, -1, 0, 500, 100]],
    ['half turn exactly', 1, { x: 0, y: 0 }, 180, [-1, 0, -0, -1, 600, 400]],
    ['three quarters turn exactly', 1, { x: 0, y: 0 }, -90, [0, -1, 1, 0, 300, 500]],
  ])('%s', (_name, zoom, pan, rotation, expected) => {
    const { matrix } = stageViewMatrix(viewport, extent, zoom, pan, rotation);
    expect(matrix.map((v) => (Object.is(v, -0) ? 0 : v))).toEqual(expected.map((v) => (Object.is(v, -0) ? 0 : v)));
  });

  it('centres the extent for any rotation: the extent centre lands on the viewport centre', () => {
    const { matrix } = stageViewMatrix(viewport, extent, 1.5, { x: 0, y: 0 }, 30);
    const [a, b, c, d, e, f] = matrix;
    expect(a * 200 + c * 100 + e).toBeCloseTo(400, 9);
    expect(b * 200 + d * 100 + f).toBeCloseTo(300, 9);
  });

  it('carries the aspect and shear of an in-place symbol and moves the origin to its bounds', () => {
    const { matrix, origin } = stageViewMatrix(viewport, extent, 1, { x: 0, y: 0 }, 0, 2, 0.5, { left: -3, top: 4 });
    expect(matrix.slice(0, 4)).toEqual([1, 0, 0.5, 2]);
    expect(origin).toEqual({ x: -3, y: 4 });
  });
});

describe('rulers', () => {
  it.each([
    ['unturned', 0, 'x', 'y'],
    ['turned 30°', 30, 'x', 'y'],
    ['turned a quarter', 90, 'y', 'x'],
    ['turned 60°', 60, 'y', 'x'],
    ['half turn', 180, 'x', 'y'],
  ])('%s: the top ruler reads %s', (_name, rotation, top, left) => {
    const { matrix } = stageViewMatrix(viewport, extent, 1, { x: 0, y: 0 }, rotation);
    const axes = rulerAxes(matrix);
    expect([axes.top.axis, axes.left.axis]).toEqual([top, left]);
  });

  it('the origin is the stage coordinate under the inner edge and the scale the inverse zoom', () => {
    const { matrix } = stageViewMatrix(viewport, extent, 2, { x: 0, y: 0 }, 0);
    const axes = rulerAxes(matrix);
    // e = (800 − 800) / 2 = 0, f = (600 − 400) / 2 = 100.
    expect(axes.top).toEqual({ axis: 'x', origin: 0, unitsPerPixel: 0.5 });
    expect(axes.left).toEqual({ axis: 'y', origin: -50, unitsPerPixel: 0.5 });
  });

  it.each([
    // zoom 1: 36 px = 36 units → step 100
    [1, 0, 960, [0, 100, 200, 300, 400, 500, 600, 700, 800, 900]],
    // zoom 0.1: 36 px = 360 units → step 400
    [0.1, 0, 960, [0, 400, 800]],
    // the ticks stay within the document size
    [1, 0, 250, [0, 100, 200]],
  ])('ticks at zoom %s over a %s..%s document', (zoom, _from, limit, expected) => {
    const axis = { axis: 'x' as const, origin: 0, unitsPerPixel: 1 / zoom };
    expect(rulerTicks(axis, 0, 10000, limit).map((tick) => tick.value)).toEqual(expected);
  });

  it('ticks are placed at their pixel along the ruler', () => {
    const axis = { axis: 'x' as const, origin: -50, unitsPerPixel: 0.5 };
    expect(rulerTicks(axis, 0, 300, 960)).toEqual([
      { value: 0, pixel: 100 },
      { value: 100, pixel: 300 },
    ]);
  });

  it.each([
    [{ x: 100, y: 5 }, 'top'],
    [{ x: 10, y: 100 }, 'left'],
    [{ x: 10, y: 10 }, 'top'],
    [{ x: 100, y: 100 }, undefined],
    [{ x: 100, y: 700 }, undefined],
  ])('ruler at %o is %s', (point, expected) => {
    expect(rulerAt(point, viewport)).toBe(expected);
  });
});

describe('grid lines', () => {
  it.each([
    ['spacing 10 at zoom 1', 0, 50, 10, 1, [0, 10, 20, 30, 40, 50]],
    ['lines closer than 4 screen pixels are thinned', 0, 20, 1, 1, [0, 4, 8, 12, 16, 20]],
    ['start off a multiple', 5, 35, 10, 1, [10, 20, 30]],
  ])('%s', (_name, start, end, spacing, zoom, expected) => {
    expect(gridLines(start, end, spacing, zoom)).toEqual(expected);
  });

  it('never gives more than 1,024 lines', () => {
    const lines = gridLines(0, 1_000_000, 1, 100);
    expect(lines.length).toBeLessThanOrEqual(1024);
    expect(lines.length).toBeGreaterThan(1000);
  });
});

describe('zoom presets', () => {
  it.each([
    [0.1, 32, 1, [0.1, 0.25, 0.5, 1, 1.5, 2, 4, 8, 10, 16, 20, 32]],
    [0.5, 4, 3, [0.5, 1, 1.5, 2, 3, 4]],
  ])('between %s and %s with zoom %s', (minimum, maximum, current, expected) => {
    expect(zoomPresetList(minimum, maximum, current)).toEqual(expected);
  });

  it.each([
    [1, 100],
    [0.12345, 12.3],
    [2.0004, 200],
  ])('zoom %s shows %s %%', (zoom, percent) => {
    expect(zoomPercent(zoom)).toBe(percent);
  });
});

describe('visible stage box', () => {
  it.each<[string, number[], { left: number; right: number; top: number; bottom: number }]>([
    ['at identity the viewport itself', [1, 0, 0, 1, 0, 0], { left: 0, right: 200, top: 0, bottom: 100 }],
    ['zoomed in twice and panned', [2, 0, 0, 2, 50, 20], { left: -25, right: 75, top: -10, bottom: 40 }],
    ['a quarter turn swaps the extents', [0, 1, -1, 0, 100, 0], { left: 0, right: 100, top: -100, bottom: 100 }],
  ])('%s', (_case, matrix, expected) => {
    const box = visibleStageRect(200, 100, matrix);
    expect(Object.fromEntries(Object.entries(box).map(([side, value]) => [side, Math.round(value * 1e9) / 1e9 + 0]))).toEqual(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { exp } from '../base/deterministicMath';
import { stageViewMatrix } from '../stage/stageView';
import { canvasToDocument, clampZoom, clientToCanvas, fitZoom, wheelZoomFactor, zoomRange, zoomToolFactor, zoomViewportAt } from './stageNavigation';

const viewport = { width: 800, height: 550 };
const extent = { width: 960, height: 540 };
const documentPoint = (pan: { x: number; y: number }, zoom: number, point: { x: number; y: number }) =>
  canvasToDocument(point, stageViewMatrix(viewport, extent, zoom, pan, 0).matrix);

describe('zoomViewportAt', () => {
  it.each([
    [{ x: 0, y: 0 }, { x: 400, y: 275 }, 1, 2],
    [{ x: 30, y: -12 }, { x: 100, y: 50 }, 0.8, 1.6],
    [{ x: -200, y: 90 }, { x: 790, y: 10 }, 2, 0.25],
  ])('keeps the document point under the pointer fixed (pan %o, point %o, %s → %s)', (pan, point, oldZoom, newZoom) => {
    const before = documentPoint(pan, oldZoom, point);
    const after = documentPoint(zoomViewportAt(pan, point, viewport, oldZoom, newZoom), newZoom, point);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
  });

  it.each([
    [{ x: Number.NaN, y: 0 }, { x: 0, y: 0 }, 1, 2],
    [{ x: 0, y: 0 }, { x: Infinity, y: 0 }, 1, 2],
    [{ x: 0, y: 0 }, { x: 0, y: 0 }, 0, 2],
    [{ x: 0, y: 0 }, { x: 0, y: 0 }, 1, -1],
  ])('refuses pan %o, point %o, zooms %s → %s', (pan, point, oldZoom, newZoom) => {
    expect(() => zoomViewportAt(pan, point, viewport, oldZoom, newZoom)).toThrow('Invalid viewport zoom');
  });
});

describe('wheel and Zoom tool steps', () => {
  it.each([
    ['pixel mode, deltaY 1000, limited to 100', 1000, 0, exp(-0.2)],
    ['pixel mode, deltaY −1000', -1000, 0, exp(0.2)],
    ['pixel mode, deltaY 50', 50, 0, exp(-0.1)],
    ['line mode, deltaY 3 (48 pixels)', 3, 1, exp(-0.096)],
    ['page mode, one page of a 550-pixel canvas, limited', 1, 2, exp(-0.2)],
    ['no delta', 0, 0, 1],
  ])('%s', (_name, deltaY, mode, factor) => {
    expect(wheelZoomFactor(deltaY, mode, 550)).toBe(factor);
  });

  it('zooms in by 1.25 on a click and out by 0.8 with Alt', () => {
    expect([zoomToolFactor(false), zoomToolFactor(true)]).toEqual([1.25, 0.8]);
  });
});

describe('the zoom range and fitting', () => {
  it.each([
    ['the preferences alone', [0.05, 20, undefined], { minimum: 0.05, maximum: 20 }],
    ['a symbol entered at 40×', [0.05, 20, { entryZoom: 40 }], { minimum: 0.05, maximum: 40 }],
    ['a symbol entered at 0.01', [0.05, 20, { entryZoom: 0.01 }], { minimum: 0.01, maximum: 20 }],
    ['a symbol larger than the document', [0.05, 20, { entryZoom: 1, fitZoom: 0.02 }], { minimum: 0.02, maximum: 20 }],
  ] as const)('%s', (_name, [min, max, symbol], expected) => {
    expect(zoomRange(min, max, symbol)).toEqual(expected);
  });

  it('stops at the maximum and the minimum', () => {
    const range = { minimum: 0.05, maximum: 20 };
    expect([clampZoom(50, range), clampZoom(0.001, range), clampZoom(3, range)]).toEqual([20, 0.05, 3]);
  });

  it.each([
    ['a large stage shows the document at 100 %', { width: 1600, height: 900 }, 1],
    ['the initial 800 × 550 stage fits the width', { width: 800, height: 550 }, 700 / 960],
    ['a short stage fits the height', { width: 2000, height: 360 }, 270 / 540],
    ['a stage smaller than its margins', { width: 50, height: 50 }, 0.05],
  ])('%s', (_name, canvas, zoom) => {
    expect(fitZoom(canvas, extent, { minimum: 0.05, maximum: 20 })).toBeCloseTo(zoom, 12);
  });
});

describe('pointer positions', () => {
  it('maps a client position through the canvas box and the inverse view into document coordinates', () => {
    const canvasPoint = clientToCanvas({ x: 150, y: 80 }, { left: 100, top: 50, width: 400, height: 275 }, viewport);
    expect(canvasPoint).toEqual({ x: 100, y: 60 });
    // Unrotated: (canvas offset − view origin) / zoom.
    const zoom = 0.5;
    const { matrix } = stageViewMatrix(viewport, extent, zoom, { x: 10, y: 20 }, 0);
    expect(canvasToDocument(canvasPoint, matrix)).toEqual({ x: (100 - matrix[4]) / zoom, y: (60 - matrix[5]) / zoom });
  });
});

import { describe, expect, it } from 'vitest';
import { exp } from '../base/deterministicMath';
import type { Matrix } from '../document/records';
import { documentPointAt, screenPointOf } from '../motion/sampledStageView';
import { transformPoint } from '../stage/stageView';
import { cameraView, canvasStageView, editorZoomRange, fitView, initialEditorView, stageToCanvas, wheelZoomView, zoomViewAt } from './symbolEditorView';

const range = editorZoomRange({ minCanvasZoom: 0.05, maxCanvasZoom: 20 });
const atOne = { zoom: 1, origin: { x: 0, y: 0 } };

describe('wheel zoom', () => {
  it.each([
    ['pixels', 0, 50, exp(-0.1)],
    ['pixels past the limit', 0, 400, exp(-0.2)],
    ['pixels zooming in past the limit', 0, -250, exp(0.2)],
    ['lines of 16 pixels', 1, 3, exp(-0.096)],
    ['lines past the limit', 1, 10, exp(-0.2)],
    ['a page of the canvas height (330)', 2, 0.25, exp(-0.165)],
    ['a whole page', 2, -1, exp(0.2)],
  ])('%s: mode %i, delta %d zooms by %f', (_name, deltaMode, deltaY, factor) => {
    const next = wheelZoomView(atOne, { deltaY, deltaMode }, { x: 0, y: 0 }, 330, range);
    expect(next.zoom).toBeCloseTo(factor, 12);
  });

  it('keeps the stage point under the pointer in place', () => {
    const view = { zoom: 2, origin: { x: 10, y: -20 } };
    const pointer = { x: 200, y: 100 };
    const stagePoint = { x: (pointer.x - view.origin.x) / view.zoom, y: (pointer.y - view.origin.y) / view.zoom };
    const next = wheelZoomView(view, { deltaY: -100, deltaMode: 0 }, pointer, 330, range);
    expect(next.zoom * stagePoint.x + next.origin.x).toBeCloseTo(pointer.x, 9);
    expect(next.zoom * stagePoint.y + next.origin.y).toBeCloseTo(pointer.y, 9);
  });
});

describe('zoom limits', () => {
  const narrow = editorZoomRange({ minCanvasZoom: 0.5, maxCanvasZoom: 3 });
  it.each([
    [1, 10, 3],
    [1, 0.01, 0.5],
    [2.9, 2.95, 2.95],
    [0.6, Number.NaN, 0.6],
  ])('from %f, asking for %f gives %f', (from, asked, expected) => {
    expect(zoomViewAt({ zoom: from, origin: { x: 0, y: 0 } }, { x: 0, y: 0 }, asked, narrow).zoom).toBe(expected);
  });

  it('the wheel stops at the user maximum', () => {
    let view = { zoom: 2.9, origin: { x: 0, y: 0 } };
    for (let step = 0; step < 5; step += 1) view = wheelZoomView(view, { deltaY: -100, deltaMode: 0 }, { x: 50, y: 50 }, 330, narrow);
    expect(view.zoom).toBe(3);
  });
});

describe('in-place placement', () => {
  const matrix: Matrix = [2, 0, 0, 2, 120, 80];
  it.each([
    ['at the stage zoom', { x: 300, y: 200, zoom: 1.5 }, 1, { zoom: 1.5, origin: { x: 300 - 180, y: 200 - 120 } }],
    ['camera CSS pixels on a denser canvas', { x: 300, y: 200, zoom: 1 }, 2, { zoom: 1, origin: { x: 600 - 120, y: 400 - 80 } }],
    ['a stage zoom above the user maximum is clamped', { x: 0, y: 0, zoom: 50 }, 1, { zoom: 20, origin: { x: -2400, y: -1600 } }],
  ])('%s', (_name, camera, ratio, expected) => {
    const view = cameraView(camera, matrix, range, ratio)!;
    expect(view).toEqual(expected);
    if (camera.zoom <= 20) {
      // The definition's origin lands on the instance's screen position.
      expect(view.zoom * matrix[4] + view.origin.x).toBe(camera.x * ratio);
      expect(view.zoom * matrix[5] + view.origin.y).toBe(camera.y * ratio);
    }
  });

  it('a camera that is not finite falls back to the fitted stage', () => {
    const canvas = { width: 540, height: 330 };
    const stage = { width: 960, height: 540 };
    expect(cameraView({ x: Number.NaN, y: 0, zoom: 1 }, matrix, range)).toBeNull();
    expect(initialEditorView(canvas, { stage, matrix, camera: { x: Number.NaN, y: 0, zoom: 1 } }, range)).toEqual(fitView(canvas, stage, range));
  });
});

describe('Fit', () => {
  it.each([
    ['a stage larger than the canvas shrinks to the margins', { width: 540, height: 330 }, { width: 960, height: 540 }, Math.min(440 / 960, 240 / 540)],
    ['a small stage stays at 100 %', { width: 540, height: 330 }, { width: 100, height: 50 }, 1],
  ])('%s', (_name, canvas, stage, scale) => {
    const view = fitView(canvas, stage, range);
    expect(view.zoom).toBeCloseTo(scale, 12);
    // Centred on the canvas.
    expect(view.origin.x * 2 + stage.width * view.zoom).toBeCloseTo(canvas.width, 9);
    expect(view.origin.y * 2 + stage.height * view.zoom).toBeCloseTo(canvas.height, 9);
  });

  it('outside an in-place edit returns to 100 %', () => {
    expect(fitView({ width: 540, height: 330 }, null, range).zoom).toBe(1);
  });
});

describe('the canvas as a stage view', () => {
  // Canvas pixel (140, 60) = 2 × (50, 20) + (40, 20); the 540 × 330 canvas is shown at half size from client (100, 50).
  const view = { zoom: 2, origin: { x: 40, y: 20 } };
  const stage = canvasStageView(view, { width: 540, height: 330 }, { left: 100, top: 50, width: 270, height: 165 });

  it('a press maps to the stage point painted under it', () => {
    expect(documentPointAt(stage, 170, 80)).toEqual({ x: 50, y: 20 });
    expect(screenPointOf(stage, { x: 50, y: 20 })).toEqual({ x: 170, y: 80 });
    expect(transformPoint(stageToCanvas(view), { x: 50, y: 20 })).toEqual({ x: 140, y: 60 });
  });
});

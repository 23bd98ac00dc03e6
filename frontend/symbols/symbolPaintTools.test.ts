import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { PathPoint, Shape, SymbolDefinition } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { createBrushOptions, type BrushPreferences } from '../tools/brushTool';
import { TEST_BRUSH_PREFERENCES } from './brushPreferenceFixture';
import { STROKE_POINT_CAPACITY } from '../tools/pointerInput';
import { SymbolArtworkModel } from './symbolArtworkModel';
import {
  commitSymbolBrush,
  runSymbolPaint,
  SymbolBrushStroke,
  symbolBucketFill,
  symbolEyedropper,
  symbolInkStroke,
  type BrushRequester,
  type SymbolBrushSettings,
} from './symbolPaintTools';

// The geometry operations run in this thread.
beforeEach(() => runGeometryInThisThread());
afterEach(() => setGeometryRunner(runGeometryRequest));

const preferences = TEST_BRUSH_PREFERENCES;

function brushSettings(extra: Partial<SymbolBrushSettings> = {}, prefs: Partial<BrushPreferences> = {}): SymbolBrushSettings {
  return { size: 24, fill: '#6366f1', stroke: '#000000', options: createBrushOptions(), preferences: { ...preferences, ...prefs }, viewScale: 1, ...extra };
}

const start: PathPoint = { x: 10, y: 20, pressure: 1 };

/** An unfilled square outline from 0 to 40, a red square at 60 and a nested instance at 120. */
const outline = rectangle('outline', { x: 0, y: 0, width: 40, height: 40, fillEnabled: false, strokeWidth: 2, stroke: '#222222' });
const red = rectangle('red', { x: 60, y: 0, width: 20, height: 20, fill: '#ff0000', stroke: '#0000ff', strokeWidth: 3 });
const instance: Shape = { ...rectangle('nested', { x: 120, y: 0, width: 20, height: 20 }), kind: 'symbol', symbolId: 'other' };
const artwork: readonly Shape[] = [outline, red, instance];
/** A brush stroke from 0 to 40 along y = 100, 10 units wide. */
const brushed: Shape = { ...rectangle('brushed', { x: 0, y: 100, width: 0, height: 0, strokeWidth: 10 }), kind: 'brush', points: [{ x: 0, y: 0, pressure: 1 }, { x: 40, y: 0, pressure: 1 }] };

describe('symbol paint refusals', () => {
  it.each([
    ['a zero brush size', () => new SymbolBrushStroke(start, brushSettings({ size: 0 })), 'Brush size must be greater than zero and at most 1000.'],
    ['a brush wider than 1000', () => new SymbolBrushStroke(start, brushSettings({ size: 1001 })), 'Brush size must be greater than zero and at most 1000.'],
    ['a screen-sized brush zoomed far out', () => new SymbolBrushStroke(start, brushSettings({ size: 24, viewScale: 0.02 }, { brushScreenSize: true })), 'Brush size must be greater than zero and at most 1000.'],
    ['brush simplify above 200 percent', () => new SymbolBrushStroke(start, brushSettings({}, { brushSmoothing: 250 })), 'Choose Simplify from 0 to 200 percent.'],
  ])('%s is refused at the press', (_, press, message) => {
    expect(press).toThrow(message);
  });

  it.each([
    ['a negative gap', () => symbolBucketFill(artwork, { x: 20, y: 20 }, { fill: '#00ff00', stroke: '#000000', gap: -1 }, 4), 'Gap tolerance must be between 0 and 40 symbol units.'],
    ['a gap above 40', () => symbolBucketFill(artwork, { x: 20, y: 20 }, { fill: '#00ff00', stroke: '#000000', gap: 41 }, 4), 'Gap tolerance must be between 0 and 40 symbol units.'],
    ['a bucket on a nested instance', () => symbolBucketFill(artwork, { x: 130, y: 10 }, { fill: '#00ff00', stroke: '#000000', gap: 0 }, 4), 'Break apart the symbol before changing its paint.'],
    ['a bucket in open space', () => symbolBucketFill(artwork, { x: 200, y: 200 }, { fill: '#00ff00', stroke: '#000000', gap: 0 }, 4), 'No enclosed region here. Close the outline or increase gap tolerance.'],
    ['a negative ink width', () => symbolInkStroke(artwork, { x: 0, y: 20 }, { stroke: '#00ff00', width: -1, scope: 'object' }, 4), 'Stroke width must be nonnegative.'],
    ['ink on a nested instance', () => symbolInkStroke(artwork, { x: 130, y: 10 }, { stroke: '#00ff00', width: 2, scope: 'object' }, 4), 'Break apart the symbol before changing its paint.'],
    ['ink on a brush stroke', () => symbolInkStroke([brushed], { x: 20, y: 100 }, { stroke: '#00ff00', width: 2, scope: 'object' }, 4), 'A Brush stroke is a fill with no outline to ink. Use the Paint bucket to change its colour.'],
  ])('%s is refused', async (_, paint, message) => {
    await expect(paint()).rejects.toThrow(message);
  });
});

describe('the symbol Paint bucket and Ink stroke', () => {
  it('fills the region an outline encloses with a new fill below the artwork, selected', async () => {
    const result = await symbolBucketFill(artwork, { x: 20, y: 20 }, { fill: '#00ff00', stroke: '#000000', gap: 0 }, 4);
    const [fill, ...rest] = result.artwork;
    expect(rest).toEqual(artwork);
    expect(fill).toMatchObject({ kind: 'polygon', fill: '#00ff00', strokeWidth: 0, fillEnabled: true });
    expect(result.selected).toBe(fill.id);
  });

  it('repaints the fill under the point in place, dropping its gradient', async () => {
    const shaded = { ...red, gradient: { kind: 'linear', stops: [] } } as unknown as Shape;
    const result = await symbolBucketFill([outline, shaded], { x: 70, y: 10 }, { fill: '#00ff00', stroke: '#000000', gap: 0 }, 4);
    expect(result.artwork.map((shape) => shape.id)).toEqual(['outline', 'red']);
    expect(result.artwork[1].fill).toBe('#00ff00');
    expect(result.artwork[1].gradient).toBeUndefined();
  });

  it.each([
    ['the whole outline of the clicked shape', { x: 0, y: 20 }, { stroke: '#00ff00', strokeWidth: 5 }],
    ['nothing beside every outline', { x: 200, y: 200 }, null],
  ])('inks %s', async (_, point, painted) => {
    const result = await symbolInkStroke(artwork, point, { stroke: '#00ff00', width: 5, scope: 'object' }, 4);
    if (painted === null) expect(result).toBeNull();
    else {
      expect(result!.artwork[0]).toMatchObject({ id: 'outline', ...painted });
      expect(result!.selected).toBe('outline');
    }
  });
});

describe('the symbol Eyedropper', () => {
  const render = (colour: string | null) => () => colour;
  it.each([
    ['stored fill', { x: 70, y: 10 }, 'stored', null, { fill: '#ff0000', status: 'Sampled stored fill', handOver: 'bucket' }],
    ['stored stroke', { x: 0, y: 20 }, 'stored', null, { stroke: '#222222', strokeWidth: 2, status: 'Sampled stored stroke', handOver: 'ink' }],
    ['whole object style', { x: 70, y: 10 }, 'object', null, { fill: '#ff0000', stroke: '#0000ff', strokeWidth: 3, status: 'Sampled object style' }],
    ['rendered fill', { x: 70, y: 10 }, 'rendered', '#FF0000', { fill: '#ff0000', status: 'Sampled rendered fill #ff0000' }],
    ['nothing from an uncovered pixel', { x: 300, y: 300 }, 'rendered', null, undefined],
    ['no stored paint from a nested instance', { x: 130, y: 10 }, 'stored', null, undefined],
  ] as const)('samples %s', (_, point, source, colour, sampled) => {
    expect(symbolEyedropper(artwork, point, 4, source, render(colour))).toEqual(sampled);
  });
});

describe('the symbol Brush', () => {
  it('drops a stroke that reaches the point capacity instead of committing part of it', () => {
    const stroke = new SymbolBrushStroke(start, brushSettings());
    let added = true;
    for (let index = 1; index <= STROKE_POINT_CAPACITY && added; index += 1) added = stroke.add({ x: start.x + index, y: start.y, pressure: 1 }, false);
    expect(added).toBe(false);
    expect(stroke.stroke.points).toHaveLength(STROKE_POINT_CAPACITY);
  });

  it.each([
    ['a first move within 2 screen pixels leaves the axis open', 1, [[0, 0], [1.5, 0.5], [0, 30]]],
    ['a first move beyond 2 screen pixels fixes the axis', 4, [[0, 0], [1.5, 0], [2, 0]]],
  ])('with Shift held, %s', (_, zoom, expected) => {
    // At zoom 4, 1.5 units are 6 screen pixels; at zoom 1 they are 1.5.
    const stroke = new SymbolBrushStroke(start, brushSettings({ viewScale: zoom }));
    stroke.add({ x: start.x + 1.5, y: start.y + 0.5, pressure: 1 }, true);
    stroke.add({ x: start.x + 2, y: start.y + 30, pressure: 1 }, true);
    expect(stroke.stroke.points.map((p) => [p.x, p.y])).toEqual(expected);
  });

  /** A worker that answers the shapes it was sent with one new piece `at` the requested place, and records the request. */
  function fakeWorker(sent: { request?: Parameters<BrushRequester>[1]; shapes?: Shape[] }): BrushRequester {
    return async (shapes, request) => {
      sent.request = request;
      sent.shapes = shapes;
      const piece = { ...request.brush, id: 'piece', kind: 'polygon' } as Shape;
      if (request.merge) return { shapes: [...shapes.slice(0, request.at), piece, ...shapes.slice(request.at)] };
      return { shapes: [piece] };
    };
  }

  it.each([
    ['merged into the artwork', false, 'normal', ['outline', 'red', 'nested', 'piece'], undefined],
    ['kept as its own shape on top, selected', true, 'normal', ['outline', 'red', 'nested', 'piece'], 'piece'],
    ['kept behind the artwork, selected', true, 'behind', ['piece', 'outline', 'red', 'nested'], 'piece'],
  ] as const)('a finished stroke is %s', async (_, objects, mode, order, selected) => {
    const settings = brushSettings();
    settings.options.objects.value = objects;
    settings.options.paintMode.value = mode;
    const stroke = new SymbolBrushStroke(start, settings);
    stroke.finish({ x: 50, y: 20, pressure: 1 }, false);
    const sent: { request?: Parameters<BrushRequester>[1]; shapes?: Shape[] } = {};
    const result = await commitSymbolBrush(artwork, stroke, [], fakeWorker(sent));
    expect(result.artwork.map((shape) => shape.id)).toEqual(order);
    expect(result.selected).toBe(selected);
    // The worker works in the symbol's own units: its symbol mode at scale 1, with the brush size as the stroke width.
    expect(sent.request).toMatchObject({ symbol: true, viewScale: 1, merge: !objects, mode });
    expect(sent.request!.brush.strokeWidth).toBe(24);
    expect(sent.shapes).toHaveLength(objects ? 0 : artwork.length);
  });

  it('refuses a stroke that paints nothing', async () => {
    const stroke = new SymbolBrushStroke(start, brushSettings());
    stroke.finish({ x: 50, y: 20, pressure: 1 }, false);
    await expect(commitSymbolBrush(artwork, stroke, [], async (shapes) => ({ shapes }))).rejects.toThrow('No eligible fill for this brush stroke.');
  });

  it('paints one piece of merge paint along a stroke through the geometry kernel', async () => {
    const stroke = new SymbolBrushStroke(start, brushSettings());
    stroke.finish({ x: 110, y: 20, pressure: 1 }, false);
    const result = await commitSymbolBrush([], stroke, []);
    expect(result.artwork).toHaveLength(1);
    expect(result.artwork[0]).toMatchObject({ fill: '#6366f1', drawingMode: 'merge' });
  });
});

describe('a paint as a step of the artwork editor', () => {
  const definition: SymbolDefinition = { id: 'mark', name: 'Mark', width: 100, height: 100, shapes: [outline] };
  const bucket = (model: SymbolArtworkModel) => runSymbolPaint(model, (shapes) => symbolBucketFill(shapes, { x: 20, y: 20 }, { fill: '#00ff00', stroke: '#000000', gap: 0 }, 4));

  it.each([
    ['accepted', () => {}, true, ''],
    ['refused by the parent', () => { throw new Error('Symbol artwork exceeds the shape limit.'); }, false, 'Symbol artwork exceeds the shape limit.'],
  ])('a fill the parent validation has %s', async (_, validate, changed, message) => {
    const model = new SymbolArtworkModel({ validate, apply: () => null, cancel: () => {} }, definition);
    expect(await bucket(model)).toBe(changed);
    expect(model.past.value).toHaveLength(changed ? 1 : 0);
    expect(model.artwork.value).toHaveLength(changed ? 2 : 1);
    expect(model.message.value).toBe(message);
    expect(model.painting.value).toBe(false);
  });

  it('installs nothing when the artwork changed while the fill was worked out', async () => {
    const model = new SymbolArtworkModel({ validate: () => {}, apply: () => null, cancel: () => {} }, definition);
    const running = runSymbolPaint(model, async (shapes) => {
      const result = await symbolBucketFill(shapes, { x: 20, y: 20 }, { fill: '#00ff00', stroke: '#000000', gap: 0 }, 4);
      model.artwork.value = [];
      return result;
    });
    expect(await running).toBe(false);
    expect(model.message.value).toBe('Symbol artwork changed while the paint was worked out. Paint again.');
    expect(model.past.value).toHaveLength(0);
  });

  it.each([
    ['a second paint', (model: SymbolArtworkModel) => bucket(model)],
    ['an undo', async (model: SymbolArtworkModel) => model.history(false)],
    ['another edit', async (model: SymbolArtworkModel) => model.quickAdd('rectangle', '#000000')],
  ])('ignores %s while a paint is worked out, and the paint still lands', async (_, other) => {
    const model = new SymbolArtworkModel({ validate: () => {}, apply: () => null, cancel: () => {} }, definition);
    model.add(rectangle('far', { x: 80, y: 80, width: 5, height: 5 }));
    const first = bucket(model);
    expect(await other(model)).toBe(false);
    expect(await first).toBe(true);
    expect(model.past.value).toHaveLength(2);
    const [fill, ...rest] = model.artwork.value;
    expect(fill.kind).toBe('polygon');
    expect(rest.map((shape) => shape.id)).toEqual(['outline', 'far']);
  });
});

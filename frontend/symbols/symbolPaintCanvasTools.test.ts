import { describe, expect, it, vi } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape, SymbolDefinition } from '../document/records';
import { createBrushOptions, type BrushPreferences } from '../tools/brushTool';
import { TEST_BRUSH_PREFERENCES } from './brushPreferenceFixture';
import { STROKE_POINT_CAPACITY } from '../tools/pointerInput';
import { SymbolArtworkModel } from './symbolArtworkModel';
import type { SymbolPointer, SymbolToolKey, SymbolToolView } from './symbolCanvasTool';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { createSymbolPaintTools, type SymbolPaintHost, type SymbolPaintTool } from './symbolPaintCanvasTools';
import { createSymbolPaintOptions } from './symbolPaintTools';

const preferences = TEST_BRUSH_PREFERENCES;

const view: SymbolToolView = { matrix: [1, 0, 0, 1, 0, 0] };
const at = (x: number, y: number): SymbolPointer => ({ point: { x, y }, screen: { x, y }, shift: false, alt: false, command: false });

/** An editor over a red square with a blue 3-wide outline, its paint tools and the drawing paint they read and write. */
function setup(brushSize = 24) {
  const definition: SymbolDefinition = {
    id: 'mark',
    name: 'Mark',
    width: 100,
    height: 100,
    shapes: [rectangle('red', { x: 0, y: 0, width: 20, height: 20, fill: '#ff0000', stroke: '#0000ff', strokeWidth: 3 })],
  };
  const model = new SymbolArtworkModel({ validate: () => {}, apply: () => null, cancel: () => {} }, definition);
  const drawing = { fill: '#6366f1', stroke: '#000000', lineWidth: 2 };
  const chosen: SymbolPaintTool[] = [];
  const options = createSymbolPaintOptions(brushSize);
  const host = (over: SymbolArtworkModel = model): SymbolPaintHost => ({
    model: over,
    options,
    drawing: () => ({ ...drawing }),
    takePaint: (paint) => {
      if (paint.fill !== undefined) drawing.fill = paint.fill;
      if (paint.stroke !== undefined) drawing.stroke = paint.stroke;
      if (paint.strokeWidth !== undefined) drawing.lineWidth = paint.strokeWidth;
    },
    brush: () => ({ preferences, options: createBrushOptions() }),
    render: () => null,
    chooseTool: (tool) => chosen.push(tool),
    redraw: () => {},
  });
  return { model, drawing, chosen, options, host, tools: createSymbolPaintTools(host()) };
}

describe('the symbol Eyedropper tool', () => {
  it.each([
    ['the fill, then hands over to the Paint bucket', at(10, 10), false, { fill: '#ff0000', stroke: '#000000', lineWidth: 2 }, 'Sampled stored fill', ['bucket']],
    ['the stroke and its width, then hands over to the Ink stroke', at(0, 10), false, { fill: '#6366f1', stroke: '#0000ff', lineWidth: 3 }, 'Sampled stored stroke', ['ink']],
    ['the fill and, keeping sampling, stays chosen', at(10, 10), true, { fill: '#ff0000', stroke: '#000000', lineWidth: 2 }, 'Sampled stored fill', []],
    ['the stroke and, keeping sampling, stays chosen', at(0, 10), true, { fill: '#6366f1', stroke: '#0000ff', lineWidth: 3 }, 'Sampled stored stroke', []],
  ] as const)('takes %s', (_, pointer, keep, paint, status, next) => {
    const { model, drawing, chosen, options, tools } = setup();
    options.keepSampling.value = keep;
    expect(tools.eyedropper.press(pointer, view)).toBe(false);
    expect(drawing).toEqual(paint);
    expect(model.notice.value).toBe(status);
    expect(chosen).toEqual(next);
    expect(model.past.value).toHaveLength(0);
  });

  it('samples the rendered colour with Alt held, whatever the source', () => {
    const { model, drawing, chosen, host } = setup();
    const tools = createSymbolPaintTools({ ...host(), render: () => '#12AB34' });
    tools.eyedropper.press({ ...at(10, 10), alt: true }, view);
    expect(drawing.fill).toBe('#12ab34');
    expect(model.notice.value).toBe('Sampled rendered fill #12ab34');
    expect(chosen).toEqual([]);
  });
});

describe('the symbol Ink stroke tool', () => {
  /** Two touching outlines: the red square's and a line that starts on its right edge. */
  function inking() {
    const editor = setup();
    const line: Shape = { ...rectangle('line', { x: 0, y: 0, width: 0, height: 0, stroke: '#0000ff', strokeWidth: 3 }), kind: 'line', fillEnabled: false, points: [{ x: 20, y: 10 }, { x: 60, y: 10 }] };
    editor.model.add(line);
    editor.model.steps.clear();
    editor.options.inkScope.value = 'network';
    return editor;
  }

  it.each([
    ['paints the connected contours as one step', false, 1, '#00ff00', ''],
    ['stops on Escape, painting nothing', true, 0, '#0000ff', 'Connected contour paint cancelled.'],
  ])('searching for connected contours %s', async (_, escape, steps, colour, notice) => {
    runGeometryInThisThread();
    try {
      const { model, drawing, tools } = inking();
      drawing.stroke = '#00ff00';
      const before = model.artwork.value;
      tools.ink.press(at(40, 10), view);
      expect(model.notice.value).toBe('Finding touching stroke contours. Escape cancels.');
      if (escape) expect(tools.ink.cancel()).toBe(true);
      await vi.waitFor(() => expect(model.painting.value).toBe(false));
      expect(model.past.value).toHaveLength(steps);
      expect(model.artwork.value.map((shape) => shape.stroke)).toEqual([colour, colour]);
      if (escape) expect(model.artwork.value).toBe(before);
      expect(model.notice.value).toBe(notice);
      expect(tools.ink.cancel()).toBe(false);
    } finally {
      setGeometryRunner(runGeometryRequest);
    }
  });
});

describe('the symbol Brush tool', () => {
  it('refuses a press with a brush size out of range and shows why', () => {
    const { model, tools } = setup(0);
    expect(tools.brush.press(at(50, 50), view)).toBe(false);
    expect(model.message.value).toBe('Brush size must be greater than zero and at most 1000.');
  });

  it('shows the stroke while it is drawn and drops it on Escape without a step', () => {
    const { model, tools } = setup();
    expect(tools.brush.press(at(50, 50), view)).toBe(true);
    tools.brush.move(at(60, 50), view);
    expect(tools.brush.shown(model.artwork.value).map((shape) => shape.kind)).toEqual(['rectangle', 'brush']);
    expect(tools.brush.cancel()).toBe(true);
    expect(tools.brush.shown(model.artwork.value)).toHaveLength(1);
    expect(model.past.value).toHaveLength(0);
  });

  const reading = (pressure: number, tiltX: number, tiltY: number, twist: number) => ({ pressure, tiltX, tiltY, twist });
  const pen = (x: number, y: number, type: string, fields: ReturnType<typeof reading>): SymbolPointer => ({ ...at(x, y), pen: true, input: { type, pointerType: 'pen', ...fields } });
  const mouse = (x: number, y: number, type: string): SymbolPointer => ({ ...at(x, y), input: { type, pointerType: 'mouse' } });

  it.each([
    // A release reports no contact: it keeps the last sample's pressure and angles.
    ['a pen its pressure, tilt and twist', pen, [reading(0.3, 20, -10, 45), reading(0.8, 40, 0, 90), reading(0.8, 40, 0, 90)]],
    ['a mouse full pressure, upright', mouse, [reading(1, 0, 0, 0), reading(1, 0, 0, 0), reading(1, 0, 0, 0)]],
  ] as const)('a kept brush stroke carries from %s, with the nib the preferences and options give', async (_, pointer, samples) => {
    runGeometryInThisThread();
    try {
      const { model, host } = setup();
      const options = createBrushOptions();
      options.objects.value = true;
      options.nib.value = 'calligraphy';
      const tools = createSymbolPaintTools({
        ...host(),
        brush: () => ({ preferences: { ...preferences, tiltNib: true, twistNib: true, brushSmoothing: 0, brushOptimize: false }, options }),
      });
      tools.brush.press(pointer(50, 50, 'pointerdown', reading(0.3, 20, -10, 45)), view);
      tools.brush.move(pointer(60, 50, 'pointermove', reading(0.8, 40, 0, 90)), view);
      tools.brush.release(pointer(70, 50, 'pointerup', reading(0, 0, 0, 0)), view);
      await vi.waitFor(() => expect(model.artwork.value).toHaveLength(2));
      const stroke = model.artwork.value[1];
      expect(stroke.points.map(({ pressure, tiltX, tiltY, twist }) => ({ pressure, tiltX, tiltY, twist }))).toEqual(samples);
      expect(stroke.brush).toMatchObject({ pressure: true, tilt: true, twist: true, aspect: 0.3 });
    } finally {
      setGeometryRunner(runGeometryRequest);
    }
  });

  it('takes every coalesced position of a move as a sample, with its own pressure', () => {
    const { model, tools } = setup();
    tools.brush.press(pen(0, 50, 'pointerdown', reading(0.5, 0, 0, 0)), view);
    const coalesced = [10, 20, 30].map((x) => pen(x, 50, 'pointermove', reading(x / 100, 0, 0, 0)));
    tools.brush.move({ ...coalesced[2], coalesced }, view);
    const [, shown] = tools.brush.shown(model.artwork.value);
    expect(shown.points.map((point) => [point.x, point.pressure])).toEqual([[0, 0.5], [10, 0.1], [20, 0.2], [30, 0.3]]);
  });

  const key = (name: string, mods: Partial<SymbolToolKey> = {}): SymbolToolKey => ({ key: name, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...mods });

  it.each([
    ['[ makes it smaller by 1', 24, key('['), true, 23],
    ['] makes it larger by 1', 24, key(']'), true, 25],
    ['Shift+] makes it larger by 10', 24, key('}', { shiftKey: true }), true, 34],
    ['Shift+[ makes it smaller by 10', 24, key('{', { shiftKey: true }), true, 14],
    ['it stops at 1', 1, key('['), true, 1],
    ['it stops at the symbol limit of 1000', 995, key('}', { shiftKey: true }), true, 1000],
    ['Ctrl+] leaves it to the shortcut', 24, key(']', { ctrlKey: true }), false, 24],
    ['another key leaves it', 24, key('a'), false, 24],
  ] as const)('Brush size keys: %s', (_, size, event, used, after) => {
    const { options, tools } = setup(size);
    expect(tools.brush.key(event)).toBe(used);
    expect(options.brushSize.value).toBe(after);
  });

  it('drops a stroke beyond the point capacity with its message and commits nothing', () => {
    const { model, tools } = setup();
    tools.brush.press(at(0, 50), view);
    for (let index = 1; index <= STROKE_POINT_CAPACITY; index += 1) tools.brush.move(at(index, 50), view);
    expect(model.message.value).toBe('Stroke exceeds the document point capacity; no partial stroke was committed.');
    tools.brush.release(at(STROKE_POINT_CAPACITY + 1, 50), view);
    expect(model.painting.value).toBe(false);
    expect(tools.brush.shown(model.artwork.value)).toHaveLength(1);
  });
});

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setActiveLayer, setSelection } from '../document/editorView';
import { pendingMerge } from '../document/editPipeline';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { keyAtFrame } from '../document/project';
import type { Point, Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { hitTestShape } from '../geometry/hitTesting';
import { handleGeometryRequest } from '../geometry/geometryDispatcher';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { eraseStatus } from '../tools/eraserTool';
import { eraserRadius } from '../tools/paintToolOptions';
import type { StageGesture, StagePress } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import type { ToolId } from '../tools/toolTable';
import { createShellState } from './shellState';
import { shellShapeTools, shellStageTools, stageToolKeyDown } from './stageTools';

afterEach(() => setGeometryRunner(runGeometryRequest));

// The geometry operations run in this thread.
beforeEach(() =>
  setGeometryRunner(
    (request) =>
      new Promise((resolve, reject) =>
        handleGeometryRequest(request as never, (response) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result))),
      ) as never,
  ),
);

const event = (modifiers: { altKey?: boolean; button?: number } = {}) =>
  ({ shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, pointerId: 1, button: 0, type: 'pointermove', ...modifiers }) as unknown as StagePointerEvent;

/** A square outline with no fill, 0..100 on both axes. */
const outline = (id = 'outline'): Shape => rectangle(id, { width: 100, height: 100, strokeWidth: 2, stroke: '#111111', fill: '#ffffff', fillEnabled: false });

/** A shell on one object layer (or merge layer) holding the shapes. */
function shellWith(shapes: Shape[], merge = false, change?: (project: Project) => void) {
  const project: Project = minimalProject();
  project.layers[0].drawingMode = merge ? 'merge' : 'object';
  project.layers[0].keys = [{ frame: 0, shapes }];
  change?.(project);
  const shell = createShellState(createEditorStore(project));
  const tools = shellStageTools(shell);
  return { shell, tools, store: shell.current.value, options: shellShapeTools(shell).paint };
}

type Setup = ReturnType<typeof shellWith>;

/** A press with the tool at the point through the gesture pipeline's step for it, dragged along `drag` and released; then the queue runs. */
async function use(setup: Setup, tool: ToolId, point: Point, drag: Point[] = [], modifiers: { altKey?: boolean; button?: number } = {}) {
  const { shell, tools, store } = setup;
  shell.tools.tool.value = tool;
  let gesture: StageGesture | undefined;
  const begin = (kind: StageGesture['kind'], behaviour: StageGesture['behaviour'], data = {}) => {
    gesture = { kind, tool, pointerId: 1, before: store.state.document.value, start: point, last: point, basePan: { x: 0, y: 0 }, data, behaviour };
    return gesture;
  };
  const press = { event: event(modifiers), tool, point, store, temporarySelection: false, eyedropper: tool === 'eyedropper', penEraser: false } as unknown as StagePress;
  const hooks = tools.hooks;
  if (tool === 'eyedropper') hooks.eyedropper!(press, begin);
  else if (tool === 'eraser') hooks.draw!.eraser!(press, begin);
  else hooks.handles!(press, begin);
  if (gesture) {
    for (const p of drag) gesture.behaviour.move?.(gesture, p, event(modifiers));
    gesture.behaviour.release?.(gesture, drag[drag.length - 1] ?? point, event(modifiers));
  }
  await tools.queue.idle();
  await pendingMerge(store);
  return gesture;
}

const shapes = ({ store }: Setup) => keyAtFrame(store.state.document.value.layers[0], 0).shapes;
const undoLabel = ({ store }: Setup) => store.state.history.value.undoLabel;

describe('the Paint bucket', () => {
  it('fills the region inside a closed outline below it and selects it; a second click recolours that fill', async () => {
    const setup = shellWith([outline()]);
    setup.shell.tools.fill.value = '#00aa00';
    await use(setup, 'bucket', { x: 50, y: 50 });
    expect(undoLabel(setup)).toBe('Fill enclosed region');
    const [fill, kept] = shapes(setup);
    expect(kept.id).toBe('outline');
    expect(fill).toMatchObject({ kind: 'polygon', fill: '#00aa00', strokeWidth: 0, fillEnabled: true, drawingMode: 'object' });
    expect(setup.store.state.selection.value).toEqual([fill.id]);
    setup.shell.tools.fill.value = '#0000aa';
    await use(setup, 'bucket', { x: 50, y: 50 });
    expect(undoLabel(setup)).toBe('Paint fill');
    expect(shapes(setup)[0]).toMatchObject({ id: fill.id, fill: '#0000aa' });
  });

  it('recolours the fill under a click on its own thick stroke', async () => {
    const setup = shellWith([rectangle('box', { width: 100, height: 100, strokeWidth: 20, stroke: '#111111', fill: '#eeeeee' })]);
    setup.shell.tools.fill.value = '#00aa00';
    await use(setup, 'bucket', { x: 5, y: 50 });
    expect(undoLabel(setup)).toBe('Paint fill');
    expect(shapes(setup)).toMatchObject([{ id: 'box', fill: '#00aa00', stroke: '#111111' }]);
  });

  it.each([
    ['open space with gap 0', [outline()], { x: 300, y: 300 }, 'No enclosed region here; adjust gap tolerance or close the outline.'],
    ['a symbol instance', [{ ...rectangle('instance', { width: 50, height: 50 }), kind: 'symbol' as const, symbolId: 'missing' }], { x: 20, y: 20 }, 'Break apart the symbol before changing its paint.'],
  ])('refuses a click in %s and records nothing', async (_name, artwork, point, status) => {
    const setup = shellWith(artwork);
    await use(setup, 'bucket', point);
    expect(setup.store.state.status.value).toBe(status);
    expect(undoLabel(setup)).toBeUndefined();
  });

  it('makes the layer of the shape under the point current when the current layer is locked', async () => {
    const setup = shellWith([rectangle('below', { width: 100, height: 100 })], false, (project) =>
      project.layers.push({ ...structuredClone(project.layers[0]), id: 'locked', locked: true, keys: [{ frame: 0, shapes: [] }] }),
    );
    const project = setup.store.state.document.value;
    setActiveLayer(setup.store, 'locked');
    setup.shell.tools.fill.value = '#123456';
    await use(setup, 'bucket', { x: 10, y: 10 });
    expect(setup.store.state.activeLayerId.value).toBe(project.layers[0].id);
    expect(shapes(setup)[0].fill).toBe('#123456');
  });
});

describe('the Ink bottle', () => {
  const twoRings = (): Shape => ({
    ...rectangle('rings', { width: 300, height: 100, strokeWidth: 2, stroke: '#111111', fill: '#eeeeee' }),
    kind: 'polygon',
    controlBounds: true,
    contours: [
      [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }],
      [{ x: 200, y: 0 }, { x: 300, y: 0 }, { x: 300, y: 100 }, { x: 200, y: 100 }],
    ],
  });
  const square = (): Shape => ({
    ...rectangle('square', { width: 100, height: 100, strokeWidth: 2, stroke: '#111111', fill: '#eeeeee' }),
    kind: 'bezier',
    closed: true,
    nodes: [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }],
  });

  it.each([
    ['object', rectangle('box', { width: 100, height: 100, strokeWidth: 1, stroke: '#111111' }), { x: 100, y: 50 }, 'Paint stroke', 1],
    ['contour', twoRings(), { x: 300, y: 50 }, 'Paint stroke contour', 3],
    ['edge', square(), { x: 100, y: 50 }, 'Paint stroke edge', 3],
  ] as const)('restrokes with scope %s as one step, the last piece selected and in the drawing stroke', async (scope, shape, point, label, pieces) => {
    const setup = shellWith([shape]);
    setup.options.inkScope.value = scope;
    setup.shell.tools.stroke.value = '#ff0000';
    setup.shell.tools.shapeStrokeWidth.value = 6;
    await use(setup, 'ink', point);
    expect(undoLabel(setup)).toBe(label);
    const result = shapes(setup);
    expect(result).toHaveLength(pieces);
    const last = result[result.length - 1];
    expect(last).toMatchObject({ stroke: '#ff0000', strokeWidth: 6 });
    expect(setup.store.state.selection.value).toEqual([last.id]);
    // Everything but the restroked piece keeps the old stroke or none.
    expect(result.slice(0, -1).every((piece) => piece.stroke === '#111111' || piece.strokeWidth === 0)).toBe(true);
  });

  it.each([
    ['an outline already in the drawing stroke and width', rectangle('box', { width: 100, height: 100, strokeWidth: 6, stroke: '#ff0000' }), undefined],
    [
      'a Brush stroke, which is a fill',
      { ...rectangle('paint', { width: 100, height: 20, strokeWidth: 0, fill: '#eeeeee' }), kind: 'brush' as const, points: [{ x: 0, y: 10 }, { x: 100, y: 10 }] },
      'A Brush stroke is a fill with no outline to ink. Use the Paint bucket to change its colour.',
    ],
  ])('records no step for a click on %s', async (_name, shape, status) => {
    const setup = shellWith([shape]);
    setup.options.inkScope.value = 'object';
    setup.shell.tools.stroke.value = '#ff0000';
    setup.shell.tools.shapeStrokeWidth.value = 6;
    await use(setup, 'ink', { x: 50, y: 10 });
    expect(undoLabel(setup)).toBeUndefined();
    expect(shapes(setup)).toEqual([shape]);
    if (status) expect(setup.store.state.status.value).toBe(status);
  });

  it('records no step for a click on a merge fill whose outline is already in the drawing stroke and width', async () => {
    // The pieces a merge rectangle becomes: its fill and its outline.
    const corners = [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }];
    const piece = { x: 0, y: 0, width: 100, height: 100, fill: '#eeeeee', stroke: '#111111', drawingMode: 'merge' as const, closed: true, controlBounds: true as const };
    const artwork: Shape[] = [
      { ...rectangle('fill', { ...piece, strokeWidth: 0 }), kind: 'polygon', fillEnabled: true, fillRule: 'evenodd', contours: [corners] },
      { ...rectangle('outline', { ...piece, strokeWidth: 2 }), kind: 'path', fillEnabled: false, points: [...corners.slice(1), corners[0]] },
    ];
    const setup = shellWith(artwork, true);
    // The merge hands its pieces back under new ids, as the geometry worker does.
    const normalize = setup.store.services.normalizeMergeKey!;
    setup.store.services.normalizeMergeKey = async (request) => {
      const result = await normalize(request);
      return { ...result, artwork: result.artwork.map((piece, index) => ({ ...piece, id: `new-${index}` })) };
    };
    setup.options.inkScope.value = 'object';
    setup.shell.tools.stroke.value = '#111111';
    setup.shell.tools.shapeStrokeWidth.value = 2;
    await use(setup, 'ink', { x: 50, y: 50 });
    expect(undoLabel(setup)).toBeUndefined();
    expect(shapes(setup)).toEqual(artwork);
  });

  const stroke = (id: string, a: Point, b: Point): Shape => ({
    ...rectangle(id, { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y, strokeWidth: 2, stroke: '#111111', fillEnabled: false }),
    kind: 'line',
    points: [{ x: 0, y: 0 }, { x: b.x - a.x, y: b.y - a.y }],
  });
  const network = () => [stroke('across', { x: 0, y: 50 }, { x: 100, y: 50 }), stroke('down', { x: 50, y: 0 }, { x: 50, y: 100 }), stroke('apart', { x: 300, y: 0 }, { x: 300, y: 100 })];

  it('restrokes the strokes touching the clicked one with scope network, leaving the others', async () => {
    const setup = shellWith(network());
    setup.options.inkScope.value = 'network';
    setup.shell.tools.stroke.value = '#ff0000';
    await use(setup, 'ink', { x: 20, y: 50 });
    expect(undoLabel(setup)).toBe('Paint connected contours');
    expect(shapes(setup).map((shape) => [shape.id, shape.stroke])).toEqual([
      ['across', '#ff0000'],
      ['down', '#ff0000'],
      ['apart', '#111111'],
    ]);
  });

  it('stops the connected-contour search on Escape without a step', async () => {
    const setup = shellWith(network());
    setup.options.inkScope.value = 'network';
    setGeometryRunner(((_request: unknown, signal?: AbortSignal) => new Promise((_resolve, reject) => signal?.addEventListener('abort', () => reject(new Error('aborted'))))) as never);
    const running = use(setup, 'ink', { x: 20, y: 50 });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(setup.store.state.status.value).toBe('Finding touching stroke contours. Escape cancels.');
    expect(stageToolKeyDown(setup.shell, { key: 'Escape', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false } as KeyboardEvent)).toBe(true);
    await running;
    expect(setup.store.state.status.value).toBe('Connected contour paint cancelled.');
    expect(undoLabel(setup)).toBeUndefined();
  });

  it('splits the clicked edge of a closed square out as an open two-anchor stroke', async () => {
    const setup = shellWith([square()]);
    setup.options.inkScope.value = 'edge';
    await use(setup, 'ink', { x: 100, y: 50 });
    const [fill, rest, edge] = shapes(setup);
    expect(fill).toMatchObject({ id: 'square', strokeWidth: 0, closed: true });
    expect(rest).toMatchObject({ kind: 'bezier', closed: false, fillEnabled: false });
    expect(rest.nodes).toHaveLength(4);
    expect(edge.nodes!.map((node) => ({ x: node.x + edge.x, y: node.y + edge.y }))).toEqual([{ x: 100, y: 0 }, { x: 100, y: 100 }]);
  });

  it('does nothing where no edge is hit', async () => {
    const setup = shellWith([square()]);
    setup.options.inkScope.value = 'edge';
    await use(setup, 'ink', { x: 50, y: 50 });
    expect(undoLabel(setup)).toBeUndefined();
  });
});

describe('the Eraser', () => {
  it.each([
    [24, 12],
    [500, 100],
    [0, 0.5],
    [Number.NaN, 12],
  ])('a diameter of %s erases with radius %s', (diameter, radius) => {
    expect(eraserRadius(diameter)).toBe(radius);
  });

  it.each([
    [1, false, 'Kept 1 drawing where the Eraser could not resolve the boundary.'],
    [3, true, 'Kept 3 drawings where the Eraser could not resolve the boundary.'],
    [0, true, 'Erased the resolved paint. Kept nearby boundaries that were too fine to merge.'],
    [0, false, undefined],
  ])('reports %s kept drawings (boundaries kept: %s)', (kept, boundaries, status) => {
    expect(eraseStatus(kept, boundaries)).toBe(status);
  });

  it('cuts a fill along the trail as one step "Erase all" and clears the selection', async () => {
    const setup = shellWith([rectangle('box', { width: 100, height: 100, strokeWidth: 0, fill: '#333333' })]);
    setSelection(setup.store, ['box']);
    await use(setup, 'eraser', { x: -20, y: 50 }, [{ x: 50, y: 50 }, { x: 120, y: 50 }]);
    expect(undoLabel(setup)).toBe('Erase all');
    // The band through the middle is gone; the paint above and below it stays.
    const painted = (point: Point) => shapes(setup).some((shape) => hitTestShape(shape, point, 0));
    expect([painted({ x: 50, y: 50 }), painted({ x: 50, y: 10 }), painted({ x: 50, y: 90 })]).toEqual([false, true, true]);
    expect(setup.store.state.selection.value).toEqual([]);
  });

  it('removes the touched objects in "Whole objects" mode, and only selected ones with "Erase selected only"', async () => {
    const artwork = [rectangle('a', { width: 40, height: 40 }), rectangle('b', { x: 60, width: 40, height: 40 })];
    const setup = shellWith(artwork);
    setup.options.eraserMode.value = 'objects';
    setup.options.selectedOnly.value = true;
    expect(await use(setup, 'eraser', { x: 0, y: 20 }, [{ x: 100, y: 20 }])).toBeUndefined();
    setSelection(setup.store, ['b']);
    await use(setup, 'eraser', { x: 0, y: 20 }, [{ x: 100, y: 20 }]);
    expect(undoLabel(setup)).toBe('Erase objects');
    expect(shapes(setup).map((shape) => shape.id)).toEqual(['a']);
  });
});

describe('the Eyedropper', () => {
  const box = () => rectangle('box', { width: 100, height: 100, strokeWidth: 7, stroke: '#aa0000', fill: '#00bb00' });

  it.each([
    ['a stroke switches to the Ink bottle', { x: 100, y: 50 }, false, 'ink', 'Sampled stored stroke'],
    ['a fill switches to the Paint bucket', { x: 50, y: 50 }, false, 'bucket', 'Sampled stored fill'],
    ['Keep sampling stays on the Eyedropper', { x: 100, y: 50 }, true, 'eyedropper', 'Sampled stored stroke'],
  ] as const)('%s', async (_name, point, keep, tool, status) => {
    const setup = shellWith([box()]);
    setup.options.keepSampling.value = keep;
    await use(setup, 'eyedropper', point);
    expect(setup.shell.tools.tool.value).toBe(tool);
    expect(setup.store.state.status.value).toBe(status);
    if (status === 'Sampled stored stroke') {
      expect(setup.shell.tools.stroke.value).toBe('#aa0000');
      expect(setup.shell.tools.shapeStrokeWidth.value).toBe(7);
    } else expect(setup.shell.tools.fill.value).toBe('#00bb00');
    expect(undoLabel(setup)).toBeUndefined();
  });

  it('takes the whole style with the source "object", from a locked layer too', async () => {
    const setup = shellWith([box()], false, (project) => void (project.layers[0].locked = true));
    setup.options.eyedropperSource.value = 'object';
    await use(setup, 'eyedropper', { x: 50, y: 50 });
    expect([setup.shell.tools.fill.value, setup.shell.tools.stroke.value, setup.shell.tools.shapeStrokeWidth.value]).toEqual(['#00bb00', '#aa0000', 7]);
    expect(setup.store.state.status.value).toBe('Sampled object style');
    expect(setup.shell.tools.tool.value).toBe('eyedropper');
  });
});

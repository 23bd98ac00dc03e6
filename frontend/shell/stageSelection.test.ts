import { afterEach, describe, expect, it, vi } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setActiveLayer, setGroupScope, setSelection } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Point, Project, Shape } from '../document/records';
import { stageBounds } from '../geometry/shapeBounds';
import { makeShape } from '../geometry/testShapes';
import { runGeometryRequest } from '../geometry/geometryClient';
import { handleGeometryRequest } from '../geometry/geometryDispatcher';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { requestPaintRegionSelection } from '../selection/paintRegionSelection';
import { paintRegionOf, selectionExtras, type PendingMergeCompletion } from '../selection/selectionState';
import type { StageGesture, StagePress } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { createShellState } from './shellState';
import { chooseSelectionLayers, shellSelectionTool } from './stageSelection';
import { shellStageTools } from './stageTools';

const rect = (id: string, x: number): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 20, height: 20 });

function twoLayerShell() {
  const project: Project = minimalProject();
  project.layers = [
    { id: 'low', name: 'Low', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [rect('a', 0)] }] },
    { id: 'top', name: 'Top', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [rect('b', 50)] }] },
  ];
  const shell = createShellState(createEditorStore(project));
  shellStageTools(shell);
  shellSelectionTool(shell);
  shell.tools.tool.value = 'select';
  return { shell, store: shell.current.value };
}

const pointer = (type: string, shiftKey = false) =>
  ({ type, pointerId: 1, pointerType: 'mouse', button: 0, buttons: 1, clientX: 0, clientY: 0, shiftKey, altKey: false, ctrlKey: false, metaKey: false }) as StagePointerEvent;

/** A Selection-tool drag through document points, as the gesture pipeline runs it. */
function drag(setup: ReturnType<typeof twoLayerShell>, points: Point[], shiftKey = false, shiftMoves = shiftKey) {
  const { shell, store } = setup;
  const tools = shellStageTools(shell);
  let gesture: StageGesture | undefined;
  const press = { event: pointer('pointerdown', shiftKey), tool: 'select', point: points[0], store } as unknown as StagePress;
  const begin = (kind: StageGesture['kind'], behaviour: StageGesture['behaviour'], data: Record<string, unknown> = {}) => {
    gesture = { kind, tool: 'select', pointerId: 1, before: store.state.document.value, start: points[0], last: points[0], basePan: { x: 0, y: 0 }, data, behaviour };
    return gesture;
  };
  if (!tools.hooks.polygonSelection?.(press, begin)) tools.hooks.selection!(press, begin);
  for (const point of points.slice(1)) gesture?.behaviour.move?.(gesture, point, pointer('pointermove', shiftMoves));
  gesture?.behaviour.release?.(gesture, points.at(-1)!, pointer('pointerup', shiftMoves));
}

describe('cross-layer selection on the stage', () => {
  it('picks artwork on two layers with a marquee and moves it by a drag as one step', () => {
    const setup = twoLayerShell();
    const { shell, store } = setup;
    expect(chooseSelectionLayers(shell, 'visible')).toBe(true);
    expect(shell.mode.session('crossLayerSelection').value).toBe(true);
    drag(setup, [{ x: -5, y: -5 }, { x: 40, y: 30 }, { x: 80, y: 30 }]);
    expect(selectionExtras(store).crossLayerItems.value).toHaveLength(2);
    // Shift held while dragging locks the larger axis.
    drag(setup, [{ x: 10, y: 10 }, { x: 40, y: 14 }], false, true);
    const shapes = store.state.document.value.layers.map((layer) => layer.keys[0].shapes[0]);
    expect(shapes.map((shape) => [shape.x, shape.y])).toEqual([
      [30, 0],
      [80, 0],
    ]);
    expect(store.state.undoLabel.value).toBe('Move cross-layer artwork');
    // A Shift press on a picked unit takes it out of the picks.
    drag(setup, [{ x: 40, y: 10 }], true);
    expect(selectionExtras(store).crossLayerItems.value).toEqual([JSON.stringify(['top', 0, 'b'])]);
  });

  it('is refused inside a group and ends when a drawing tool is chosen', async () => {
    const setup = twoLayerShell();
    const { shell, store } = setup;
    setGroupScope(store, ['g']);
    expect(chooseSelectionLayers(shell, 'visible')).toBe(false);
    expect(store.state.notice.value).toBe('Error: Exit group isolation before selecting across layers.');
    setGroupScope(store, []);
    expect(chooseSelectionLayers(shell, 'visible')).toBe(true);
    shellStageTools(shell).chooseTool('rectangle');
    await Promise.resolve();
    expect(shell.mode.session('crossLayerSelection').value).toBe(false);
    expect(shell.preferences.value.selectionLayers).toBe('active');
  });

  it('scales the picks from their box corner handle as one transform step', () => {
    const setup = twoLayerShell();
    const { shell, store } = setup;
    chooseSelectionLayers(shell, 'visible');
    drag(setup, [{ x: -5, y: -5 }, { x: 80, y: 30 }]);
    // The box spans (0, 0)–(70, 20); its south-east corner doubles it from the north-west one.
    drag(setup, [{ x: 70, y: 20 }, { x: 140, y: 40 }]);
    expect(store.state.undoLabel.value).toBe('Transform cross-layer artwork');
    const [a, b] = store.state.document.value.layers.map((layer) => layer.keys[0].shapes[0]);
    expect(stageBounds(a)).toEqual({ left: 0, top: 0, right: 40, bottom: 40 });
    expect(stageBounds(b)).toEqual({ left: 100, top: 0, right: 140, bottom: 40 });
  });
});

describe('cross-layer selection over merge layers', () => {
  afterEach(() => setGeometryRunner(runGeometryRequest));

  function inProcessGeometry() {
    setGeometryRunner(
      (request) =>
        new Promise((resolve, reject) =>
          handleGeometryRequest(request as never, (response) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result))),
        ) as never,
    );
  }
  const paint = (id: string, x: number, fill: string): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 40, height: 40, fill, drawingMode: 'merge' });

  function mergeShell() {
    const setup = twoLayerShell();
    const low = setup.store.state.document.value.layers[0];
    const project: Project = { ...setup.store.state.document.value, layers: [{ ...low, drawingMode: 'merge', keys: [{ frame: 0, shapes: [paint('paint', 0, '#0000ff'), paint('moved', 20, '#ff0000')] }] }, setup.store.state.document.value.layers[1]] };
    const shell = createShellState(createEditorStore(project));
    shellStageTools(shell);
    shellSelectionTool(shell);
    shell.tools.tool.value = 'select';
    return { shell, store: shell.current.value };
  }

  it('selects the paint a marquee encloses through the worker, with the objects of other layers', async () => {
    inProcessGeometry();
    const setup = mergeShell();
    const { shell, store } = setup;
    chooseSelectionLayers(shell, 'visible');
    drag(setup, [{ x: -5, y: -5 }, { x: 100, y: 50 }]);
    expect(store.state.status.value).toBe('Selecting paint across layers…');
    await vi.waitFor(() => expect(store.state.status.value).toBe('Paint selected across layers.'));
    expect(new Set(selectionExtras(store).crossLayerItems.value)).toEqual(new Set(['paint', 'moved'].map((id) => JSON.stringify(['low', 0, id])).concat(JSON.stringify(['top', 0, 'b']))));
  });

  it('drops floating merge artwork into its paint before carrying the selection across layers', async () => {
    inProcessGeometry();
    const { shell, store } = mergeShell();
    setActiveLayer(store, 'low');
    setSelection(store, ['moved']);
    const record: PendingMergeCompletion = {
      document: store.state.document.value,
      history: store.state.history.value,
      layer: 'low',
      key: 0,
      frame: 0,
      scope: [],
      revision: store.state.revision.value,
      selection: { kind: 'objects', selected: ['moved'] },
      vacatedInk: [],
    };
    selectionExtras(store).pendingCompletions.value = [record];
    expect(chooseSelectionLayers(shell, 'visible')).toBe(true);
    await vi.waitFor(() => expect(shell.mode.session('crossLayerSelection').value).toBe(true));
    expect(store.state.notice.value).toBe('');
    expect(store.state.undoLabel.value).toBe('Merge moved paint');
    expect(selectionExtras(store).pendingCompletions.value).toEqual([]);
    // The picks name the pieces the floating square became, every one of them in the paint now.
    const present = new Set(store.state.document.value.layers[0].keys[0].shapes.map((shape) => JSON.stringify(['low', 0, shape.id])));
    const picks = selectionExtras(store).crossLayerItems.value;
    expect(picks.length).toBeGreaterThan(0);
    expect(picks.every((pick) => present.has(pick))).toBe(true);
    expect(store.state.selection.value).toEqual([]);
  });
});

describe('choosing a tool while a lasso paint region is computed', () => {
  afterEach(() => setGeometryRunner(runGeometryRequest));

  it.each([
    ['another tool', 'select'],
    ['the same tool', 'lasso'],
  ] as const)('choosing %s drops the region whose answer arrives afterwards', async (_name, next) => {
    // The worker's answer is held back until the tool has been chosen.
    let answer: () => void = () => {};
    setGeometryRunner(
      (request) =>
        new Promise((resolve, reject) => {
          answer = () => handleGeometryRequest(request as never, (response) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result)));
        }) as never,
    );
    const project: Project = minimalProject();
    project.layers[0].drawingMode = 'merge';
    project.layers[0].keys = [{ frame: 0, shapes: [makeShape({ id: 'paint', kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, fill: '#0000ff', drawingMode: 'merge' })] }];
    const shell = createShellState(createEditorStore(project));
    const store = shell.current.value;
    shellStageTools(shell);
    shellSelectionTool(shell);
    shell.tools.tool.value = 'lasso';
    const box = [{ x: -10, y: -10 }, { x: 20, y: -10 }, { x: 20, y: 50 }, { x: -10, y: 50 }];
    const pending = requestPaintRegionSelection(store, box, 'replace', () => true);
    expect(shellStageTools(shell).chooseTool(next)).toBe(true);
    answer();
    await pending;
    expect([paintRegionOf(store).value, store.state.status.value === 'Paint region ready: copy, cut or move.', store.state.busy.value]).toEqual([null, false, '']);
  });
});

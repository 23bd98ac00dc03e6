import { afterEach, describe, expect, it, vi } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import { setSelection } from '../document/editorView';
import type { Point, Project } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { stageBounds } from '../geometry/shapeBounds';
import { makeShape } from '../geometry/testShapes';
import { testGestureEnvironment, testPointerEvent, type TestPointerKeys } from '../tools/gestureTestEnvironment';
import { createStageGestures } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { createToolState } from '../tools/toolState';
import { insidePaintRegion, queuedRegionOffset, queuePaintRegionMove, requestPaintRegionSelection } from './paintRegionSelection';
import { selectConnectedGesture } from './connectedSelection';
import { currentKeyShapes } from './selectionCommands';
import { createLassoOptions, createSelectionTool } from './selectionTool';
import { paintRegionOf } from './selectionState';

afterEach(() => setGeometryRunner(runGeometryRequest));

function mergeProject(): Project {
  const project: Project = minimalProject();
  project.layers[0].drawingMode = 'merge';
  project.layers[0].keys = [{ frame: 0, shapes: [makeShape({ id: 'paint', kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, fill: '#0000ff', drawingMode: 'merge' })] }];
  return project;
}

function setUp(project: Project = mergeProject()) {
  runGeometryInThisThread();
  const store = createEditorStore(project);
  const tools = createToolState();
  const lasso = createLassoOptions();
  const moves: string[][] = [];
  const tool = createSelectionTool({
    store: () => store,
    tool: () => tools.tool.value,
    zoom: () => 1,
    gesture: () => 'box',
    lasso,
    environment: () => ({}),
    startMove: () => {
      moves.push([...store.state.selection.value]);
      return true;
    },
    insidePaintRegion: (point) => insidePaintRegion(paintRegionOf(store).value, point),
  });
  const gestures = createStageGestures({
    ...testGestureEnvironment(store),
    tools,
    busy: () => store.state.busy.value !== '',
    hooks: { selection: tool.hooks.selection, polygonSelection: tool.hooks.polygonSelection, busyPress: tool.hooks.busyPress, draw: { lasso: tool.hooks.lasso } },
  });
  const event = testPointerEvent;
  const drag = (from: Point, to: Point, keys: TestPointerKeys = {}) => {
    gestures.stagePointerDown(event('pointerdown', from, keys), false);
    gestures.stagePointerMove(event('pointermove', to, keys));
    gestures.stagePointerUp(event('pointerup', to, keys));
  };
  return { store, tools, lasso, moves, gestures, drag, event, tool };
}

const square = (left: number, top: number, size: number) => [
  { x: left, y: top },
  { x: left + size, y: top },
  { x: left + size, y: top + size },
  { x: left, y: top + size },
];

describe('dragging a paint region', () => {
  it('queues a drag made while the previous one is being applied, from where that one leaves the region', async () => {
    const { store, gestures, drag, event } = setUp();
    await requestPaintRegionSelection(store, square(20, -10, 60), 'replace', () => true);
    drag({ x: 30, y: 20 }, { x: 130, y: 20 });
    expect(store.state.busy.value).not.toBe('');
    // Presses elsewhere are ignored while the move is applied; one inside the moved outline drags again.
    gestures.stagePointerDown(event('pointerdown', { x: 30, y: 20 }), false);
    expect(gestures.gesture).toBeNull();
    drag({ x: 130, y: 20 }, { x: 130, y: 70 });
    expect(queuedRegionOffset(store).value).toEqual({ x: 100, y: 50 });
    await queuePaintRegionMove(store, 0, 0);
    expect(store.state.notice.value).toBe('');
    expect(store.state.undoLabel.value).toBe('Move paint region');
    const moved = store.state.document.value.layers[0].keys[0].shapes.map(stageBounds).filter((bounds) => bounds.left > 50);
    expect(moved.map((bounds) => [Math.round(bounds.left), Math.round(bounds.top)])).toEqual([[120, 50]]);
  });

  it('lets the Lasso with Partial and Drag paint region drag a selected whole drawing, and lasso elsewhere', () => {
    const { store, tools, lasso, moves, gestures, event } = setUp();
    tools.tool.value = 'lasso';
    lasso.partialRegion.value = true;
    lasso.dragRegion.value = true;
    setSelection(store, ['paint']);
    gestures.stagePointerDown(event('pointerdown', { x: 20, y: 20 }), false);
    expect(moves).toEqual([['paint']]);
    gestures.cancelStageGesture();
    setSelection(store, []);
    gestures.stagePointerDown(event('pointerdown', { x: 20, y: 20 }), false);
    expect(moves).toHaveLength(1);
    expect(gestures.gesture?.kind).toBe('lasso');
  });
});

describe('the marquee on an object layer', () => {
  // a and b form a group; c is loose.
  function objectLayer() {
    const project: Project = minimalProject();
    const rect = (id: string, x: number, groups?: string[]) => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, ...(groups ? { groups } : {}) });
    project.layers[0].keys = [{ frame: 0, shapes: [rect('a', 0, ['g']), rect('b', 20, ['g']), rect('c', 100)] }];
    return setUp(project);
  }

  it.each<[string, TestPointerKeys]>([
    ['without modifiers', {}],
    ['with Shift', { shiftKey: true }],
    ['with Alt', { altKey: true }],
  ])('selects exactly the artwork it encloses %s, widened to whole groups', (_name, keys) => {
    const { store, drag } = objectLayer();
    setSelection(store, ['c']);
    drag({ x: -5, y: -5 }, { x: 15, y: 15 }, keys);
    expect([...store.state.selection.value].sort()).toEqual(['a', 'b']);
  });

  it('keeps the selection on view while a Shift marquee is dragged', () => {
    const { store, gestures, event } = objectLayer();
    setSelection(store, ['c']);
    gestures.stagePointerDown(event('pointerdown', { x: -5, y: -5 }, { shiftKey: true }), false);
    gestures.stagePointerMove(event('pointermove', { x: 15, y: 15 }, { shiftKey: true }));
    expect(store.state.selection.value).toEqual(['c']);
  });
});

describe('Delete pressed while a double-click searches connected paint', () => {
  it('waits for the connected pieces and then removes them all', async () => {
    const project = mergeProject();
    project.layers[0].keys[0].shapes.push(makeShape({ id: 'touching', kind: 'rectangle', x: 40, y: 0, width: 40, height: 40, fill: '#0000ff', drawingMode: 'merge' }));
    const { store, tool } = setUp(project);
    setSelection(store, ['paint']);
    const search = selectConnectedGesture(store, 'paint', { x: 10, y: 10 }, 1, () => 'select');
    expect(tool.keyDown({ key: 'Delete', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false })).toBe(true);
    expect(currentKeyShapes(store).map((shape) => shape.id)).toEqual(['paint', 'touching']);
    await search;
    await vi.waitFor(() => expect(currentKeyShapes(store)).toEqual([]));
    expect(store.state.notice.value).toBe('');
  });
});


import { describe, expect, it, vi } from 'vitest';

const regionTransforms = vi.hoisted(() => [] as unknown[]);
vi.mock('./paintRegionSelection', async (original) => ({
  ...(await original<typeof import('./paintRegionSelection')>()),
  transformPaintRegion: async (_store: unknown, matrix: unknown) => void regionTransforms.push(matrix),
}));
import { installGestureChange, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Point, Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import type { MovingPreview } from '../stage/dragParts';
import { testGestureEnvironment, testPointerEvent, type TestPointerKeys } from '../tools/gestureTestEnvironment';
import { createStageGestures, type StageGesture } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { createToolState } from '../tools/toolState';
import { shownTransformBox, transformHandlePress } from './transformGesture';
import { paintRegionOf, selectionContextOf, selectionExtras } from './selectionState';

const rect = (id: string, x: number, y: number): Shape => makeShape({ id, kind: 'rectangle', x, y, width: 100, height: 100 });

function setUp(shapes: Shape[], selected: string[], extra: (project: Project) => void = () => {}) {
  const project = createProject();
  project.layers[0].keys[0].shapes = shapes;
  extra(project);
  const store = createEditorStore(project);
  setSelection(store, selected);
  const tools = createToolState();
  const previews: (MovingPreview | null)[] = [];
  let viewKey = 'view';
  const press = transformHandlePress({
    store: () => store,
    tool: () => tools.tool.value,
    mode: () => 'free',
    viewScale: () => ({ x: 1, y: 1 }),
    viewKey: () => viewKey,
    angleIncrement: () => 0,
    snap: (point) => point,
    candidateLines: () => ({ x: [], y: [] }),
    setCursor: () => {},
    preview: (preview) => void previews.push(preview),
  });
  const gestures = createStageGestures({
    ...testGestureEnvironment(store),
    tools,
    busy: () => false,
    hooks: { transformHandles: press },
  });
  type Keys = TestPointerKeys;
  const event = testPointerEvent;
  const drag = (from: Point, to: Point, keys: Keys = {}) => {
    gestures.stagePointerDown(event('pointerdown', from, keys), false);
    gestures.stagePointerMove(event('pointermove', to, keys));
    gestures.stagePointerUp(event('pointerup', to, keys));
  };
  return { store, gestures, drag, event, previews, changeView: () => void (viewKey = 'moved') };
}

const shape = (store: EditorStore, id: string) => store.state.document.value.layers[0].keys[0].shapes.find((candidate) => candidate.id === id)!;

describe('transform box gestures', () => {
  it('previews a scale drag as one matrix and writes it on release as one step', () => {
    const { store, drag, previews } = setUp([rect('a', 0, 0)], ['a']);
    const before = store.state.document.value;
    drag({ x: 100, y: 50 }, { x: 150, y: 50 });
    expect(previews[0]?.matrix).toEqual([1.5, 0, 0, 1, 0, 0]);
    expect(previews.at(-1)).toBeNull();
    expect(shape(store, 'a').transform).toEqual([1.5, 0, 0, 1]);
    expect(store.state.undoLabel.value).toBe('Transform selection');
    undoEdit(store);
    expect(store.state.document.value).toEqual(before);
  });

  it('moves the selection from a press on it, and a Shift click without movement toggles instead', () => {
    const { store, drag } = setUp([rect('a', 0, 0), rect('b', 200, 0)], ['a', 'b']);
    drag({ x: 20, y: 20 }, { x: 30, y: 40 });
    expect([shape(store, 'a').x, shape(store, 'a').y, shape(store, 'b').x]).toEqual([10, 20, 210]);
    expect(store.state.undoLabel.value).toBe('Move selection');
    drag({ x: 230, y: 40 }, { x: 231, y: 41 }, { shiftKey: true });
    expect(store.state.selection.value).toEqual(['a']);
    expect(shape(store, 'b').x).toBe(210);
  });

  it('moves the pivot with a pivot drag and stores it in the shape; a click on it changes nothing', () => {
    const { store, drag } = setUp([rect('a', 0, 0)], ['a']);
    drag({ x: 50, y: 50 }, { x: 50, y: 50 });
    expect(store.state.undoLabel.value).toBeUndefined();
    drag({ x: 50, y: 50 }, { x: 70, y: 60 });
    expect(shape(store, 'a').pivot).toEqual({ x: 70, y: 60 });
    expect(store.state.undoLabel.value).toBe('Move transform pivot');
  });

  it('rebuilds the shapes during the drag where live motion depends on them', () => {
    const { store, gestures, event, previews } = setUp([rect('a', 0, 0), rect('b', 300, 0)], ['a'], (project) => {
      project.duration = 10;
      project.layers[0].keys.push({ frame: 9, shapes: [rect('a', 50, 0), rect('b', 300, 0)] });
      project.layers[0].liveMotionSpans = [{ id: 'span', start: 0, end: 9, ease: 'linear', options: { affine: true } as never }];
    });
    gestures.stagePointerDown(event('pointerdown', { x: 100, y: 50 }), false);
    gestures.stagePointerMove(event('pointermove', { x: 200, y: 50 }));
    expect(previews).toEqual([]);
    expect(shape(store, 'a').transform).toEqual([2, 0, 0, 1]);
    gestures.cancelStageGesture();
    expect(shape(store, 'a').transform).toBeUndefined();
  });

  it('cancels a preview whose document changed under it', () => {
    const { store, gestures, event, previews } = setUp([rect('a', 0, 0), rect('b', 300, 0)], ['a']);
    gestures.stagePointerDown(event('pointerdown', { x: 100, y: 50 }), false);
    gestures.stagePointerMove(event('pointermove', { x: 150, y: 50 }));
    expect(previews.at(-1)).not.toBeNull();
    installGestureChange(store, (document) => void (document.layers[0].keys[0].shapes[1].x = 310));
    gestures.stagePointerMove(event('pointermove', { x: 200, y: 50 }));
    expect(store.state.notice.value).toBe('Error: Selection preview cancelled because its source or view changed.');
    expect(gestures.gesture).toBeNull();
    expect(previews.at(-1)).toBeNull();
    expect(shape(store, 'a').transform).toBeUndefined();
  });

  it('cancels when the view changes during the drag', () => {
    const { store, gestures, event, changeView } = setUp([rect('a', 0, 0)], ['a']);
    gestures.stagePointerDown(event('pointerdown', { x: 100, y: 50 }), false);
    changeView();
    gestures.stagePointerMove(event('pointermove', { x: 200, y: 50 }));
    expect(store.state.notice.value).toContain('Selection transform cancelled because the view or selection changed.');
    expect(gestures.gesture).toBeNull();
    expect(shape(store, 'a').transform).toBeUndefined();
  });

  it('transforms a paint region through the same box, leaving the step to the region\u2019s own operation', async () => {
    const { store, drag } = setUp([rect('a', 0, 0)], [], (project) => void (project.layers[0].drawingMode = 'merge'));
    const square = [[[0, 0], [100, 0], [100, 100], [0, 100], [0, 0]]] as [number, number][][];
    paintRegionOf(store).value = { polygons: [square], mask: [square], separate: false, omitted: [], cutCandidates: [], context: selectionContextOf(store) };
    drag({ x: 100, y: 50 }, { x: 150, y: 50 });
    await Promise.resolve();
    expect(regionTransforms).toEqual([[1.5, 0, 0, 1, 0, 0]]);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it.each([
    ['over empty space', [] as Shape[], true],
    ['over paint outside the region', [rect('outside', 105, 105)], false],
  ])('starts a region rotation from the corner zone %s', (_case, extra, rotates) => {
    const { store, gestures, event } = setUp([rect('a', 0, 0), ...extra], [], (project) => void (project.layers[0].drawingMode = 'merge'));
    const square = [[[0, 0], [100, 0], [100, 100], [0, 100], [0, 0]]] as [number, number][][];
    paintRegionOf(store).value = { polygons: [square], mask: [square], separate: false, omitted: [], cutCandidates: [], context: selectionContextOf(store) };
    gestures.stagePointerDown(event('pointerdown', { x: 110, y: 110 }), false);
    expect(gestures.gesture?.kind).toBe(rotates ? 'resize' : undefined);
  });

  it('keeps a pivot dragged on a paint region with the region, recording nothing', () => {
    const { store, drag } = setUp([rect('a', 0, 0)], [], (project) => void (project.layers[0].drawingMode = 'merge'));
    const square = [[[0, 0], [100, 0], [100, 100], [0, 100], [0, 0]]] as [number, number][][];
    paintRegionOf(store).value = { polygons: [square], mask: [square], separate: false, omitted: [], cutCandidates: [], context: selectionContextOf(store) };
    drag({ x: 50, y: 50 }, { x: 70, y: 60 });
    expect(paintRegionOf(store).value?.pivot).toEqual({ x: 70, y: 60 });
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it.each([
    ['a move that the span can follow', { x: 150, y: 150 }, 'Move selection', 50, ''],
    ['a scale that the span cannot sample', { x: 220, y: 110 }, undefined, 0, 'Error: Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.'],
  ])('previews the whole artwork of a live tween endpoint and proves the span at the release: %s', (_case, press, label, x, notice) => {
    const { store, gestures, event, previews } = setUp([rect('a', 0, 0), rect('b', 120, 120)], ['a', 'b'], (project) => {
      project.duration = 10;
      project.layers[0].keys.push({ frame: 9, shapes: [rect('a', 50, 0), rect('b', 170, 120)] });
      project.layers[0].liveMotionSpans = [{ id: 'span', start: 0, end: 9, ease: 'linear' }];
    });
    gestures.stagePointerDown(event('pointerdown', press), false);
    gestures.stagePointerMove(event('pointermove', { x: press.x + 50, y: press.y }));
    expect(previews.at(-1)).not.toBeNull();
    expect(shape(store, 'a').x).toBe(0);
    gestures.stagePointerUp(event('pointerup', { x: press.x + 50, y: press.y }));
    expect(previews.at(-1)).toBeNull();
    expect(store.state.notice.value).toBe(notice);
    expect(store.state.undoLabel.value).toBe(label);
    expect(shape(store, 'a').x).toBe(x);
  });

  it('records moving the whole artwork of a tween endpoint on a merge layer as its own step, without floating it', () => {
    const { store, drag } = setUp([rect('a', 0, 0)], ['a'], (project) => {
      project.duration = 10;
      project.layers[0].drawingMode = 'merge';
      project.layers[0].keys.push({ frame: 9, shapes: [rect('a', 50, 0)] });
      project.layers[0].liveMotionSpans = [{ id: 'span', start: 0, end: 9, ease: 'linear' }];
    });
    drag({ x: 20, y: 20 }, { x: 30, y: 20 });
    expect(store.state.undoLabel.value).toBe('Move tween endpoint artwork');
    expect(shape(store, 'a').x).toBe(10);
    expect(selectionExtras(store).pendingCompletions.value).toEqual([]);
  });

  it('moves a stroke joined to the dragged one by its joined end on a merge layer', () => {
    const line = (id: string, from: Point, to: Point) =>
      makeShape({ id, kind: 'line', x: 0, y: 0, width: Math.abs(to.x - from.x), height: Math.abs(to.y - from.y), strokeWidth: 2, points: [from, to] });
    const { store, drag } = setUp([line('moved', { x: 0, y: 0 }, { x: 50, y: 0 }), line('joined', { x: 50, y: 0 }, { x: 50, y: 50 })], ['moved'], (project) => void (project.layers[0].drawingMode = 'merge'));
    drag({ x: 10, y: 0 }, { x: 20, y: 5 });
    expect(store.state.undoLabel.value).toBe('Move selection');
    expect(shape(store, 'moved').x).toBe(10);
    expect(shape(store, 'joined').points).toEqual([{ x: 60, y: 5 }, { x: 50, y: 50 }]);
  });

  it('shows the box of a paint region riding along with a drag of the region', () => {
    const { store } = setUp([rect('a', 0, 0)], [], (project) => void (project.layers[0].drawingMode = 'merge'));
    const square = [[[0, 0], [100, 0], [100, 100], [0, 100], [0, 0]]] as [number, number][][];
    paintRegionOf(store).value = { polygons: [square], mask: [square], separate: false, omitted: [], cutCandidates: [], context: selectionContextOf(store) };
    const dragging = { kind: 'region-move', start: { x: 50, y: 50 }, last: { x: 60, y: 55 }, data: {} } as unknown as StageGesture;
    expect(shownTransformBox(store, dragging)).toEqual({ frame: { basis: [1, 0, 0, 1, 10, 5], box: { left: 0, top: 0, right: 100, bottom: 100 } }, pivot: { x: 60, y: 55 } });
    expect(shownTransformBox(store, null)?.pivot).toEqual({ x: 50, y: 50 });
  });
});

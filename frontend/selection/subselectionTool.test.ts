import { describe, expect, it } from 'vitest';
import { loadDocument, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { ContourPoint, Point, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { testGestureEnvironment, testPointerEvent, type TestPointerKeys } from '../tools/gestureTestEnvironment';
import { createStageGestures } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { createToolState } from '../tools/toolState';
import type { ToolId } from '../tools/toolTable';
import { selectionExtras } from './selectionState';
import { stageVertices } from './anchorGeometry';
import { nodeSetsOf } from './nodeSets';
import { brushWidthHandle, connectedAnchorSets, createSubselectionTool, createSubselectionView } from './subselectionTool';

const bezier = (id: string, nodes: ContourPoint[], fields: Partial<Shape> = {}): Shape =>
  makeShape({ id, kind: 'bezier', nodes, fillEnabled: false, strokeWidth: 2, controlBounds: true, ...fields });

const open = (id: string, y: number) => bezier(id, [{ x: 0, y }, { x: 100, y }]);

/** Three anchors; the middle one smooth with handles 20 units either side. */
const smooth = bezier('s', [{ x: 0, y: 0 }, { x: 100, y: 0, in: { x: 80, y: 0 }, out: { x: 120, y: 0 } }, { x: 200, y: 0 }]);

function setUp(shapes: Shape[], { tool: chosen = 'subselect', merge = false }: { tool?: ToolId; merge?: boolean } = {}) {
  const project = createProject();
  project.layers[0].keys[0].shapes = shapes;
  project.layers[0].drawingMode = merge ? 'merge' : 'object';
  const store = createEditorStore(project);
  const tools = createToolState();
  tools.tool.value = chosen;
  const view = createSubselectionView();
  const tool = createSubselectionTool(
    { toScreen: () => (point) => point, zoom: () => 1, angleIncrement: () => 45, snap: (point) => point, brushSample: () => 2 },
    view,
  );
  const gestures = createStageGestures({
    ...testGestureEnvironment(store),
    tools,
    busy: () => false,
    hooks: { selection: (press, begin) => (press.tool === 'subselect' ? tool.press(press, begin) : tool.directReshape(press, begin)) },
  });
  type Keys = TestPointerKeys;
  const event = testPointerEvent;
  const drag = (from: Point, to: Point, keys: Keys = {}) => {
    gestures.stagePointerDown(event('pointerdown', from, keys), false);
    gestures.stagePointerMove(event('pointermove', to, keys));
    gestures.stagePointerUp(event('pointerup', to, keys));
  };
  const click = (p: Point, keys: Keys = {}) => drag(p, p, keys);
  return { store, gestures, view, drag, click, event };
}

const shape = (store: EditorStore, id: string) => store.state.document.value.layers[0].keys[0].shapes.find((candidate) => candidate.id === id)!;
const anchors = (store: EditorStore, id: string) => stageVertices(shape(store, id)).map((vertex) => vertex.anchor);
const picks = (store: EditorStore) => [...nodeSetsOf(store.state.nodeSelection.value)];

describe('Subselection tool', () => {
  it('drags every picked anchor of every shape as one "Edit vector node" step', () => {
    const { store, click, drag } = setUp([open('a', 0), open('b', 50)]);
    click({ x: 100, y: 0 });
    click({ x: 100, y: 50 }, { shiftKey: true });
    expect(picks(store)).toEqual([['b', [1]], ['a', [1]]]);
    drag({ x: 100, y: 0 }, { x: 110, y: 5 });
    expect(anchors(store, 'a')).toEqual([{ x: 0, y: 0 }, { x: 110, y: 5 }]);
    expect(anchors(store, 'b')).toEqual([{ x: 0, y: 50 }, { x: 110, y: 55 }]);
    expect(store.state.undoLabel.value).toBe('Edit vector node');
    undoEdit(store);
    expect(anchors(store, 'a')).toEqual([{ x: 0, y: 0 }, { x: 100, y: 0 }]);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('Shift-clicking an anchor twice leaves it unpicked', () => {
    const { store, click } = setUp([open('a', 0)]);
    click({ x: 0, y: 0 }, { shiftKey: true });
    expect(picks(store)).toEqual([['a', [0]]]);
    click({ x: 0, y: 0 }, { shiftKey: true });
    expect(picks(store)).toEqual([]);
  });

  it('moves the anchor of a rotated shape with the pointer on the stage', () => {
    const { store, drag } = setUp([bezier('r', [{ x: 0, y: 0 }, { x: 100, y: 0 }], { x: 10, y: 10, rotation: 90 })]);
    drag({ x: 10, y: 110 }, { x: 30, y: 115 });
    const [first, second] = anchors(store, 'r');
    expect(first.x).toBeCloseTo(10, 9);
    expect(first.y).toBeCloseTo(10, 9);
    expect(second.x).toBeCloseTo(30, 9);
    expect(second.y).toBeCloseTo(115, 9);
  });

  it('turns a rectangle into a Bezier path when one of its corners is dragged', () => {
    const { store, drag } = setUp([makeShape({ id: 'box', kind: 'rectangle', width: 40, height: 20 })]);
    drag({ x: 40, y: 20 }, { x: 50, y: 30 });
    expect(shape(store, 'box').kind).toBe('bezier');
    expect(shape(store, 'box').closed).toBe(true);
    expect(anchors(store, 'box')).toContainEqual({ x: 50, y: 30 });
  });

  it.each([
    ['mirrors the opposite handle', {}, { x: 100, y: -20 }],
    ['with Alt leaves the opposite handle unchanged', { altKey: true }, { x: 120, y: 0 }],
  ])('dragging a smooth anchor’s handle %s', (_name, keys, expectedOut) => {
    const { store, click, drag } = setUp([smooth]);
    click({ x: 100, y: 0 });
    drag({ x: 80, y: 0 }, { x: 100, y: 20 }, keys);
    const middle = stageVertices(shape(store, 's'))[1];
    expect(middle.in).toEqual({ x: 100, y: 20 });
    expect(middle.out!.x).toBeCloseTo(expectedOut.x, 9);
    expect(middle.out!.y).toBeCloseTo(expectedOut.y, 9);
  });

  it('rounds a Shift-dragged handle to the angle increment and shows the angle', () => {
    const { store, click, gestures, event, view } = setUp([smooth]);
    click({ x: 100, y: 0 });
    gestures.stagePointerDown(event('pointerdown', { x: 120, y: 0 }), false);
    gestures.stagePointerMove(event('pointermove', { x: 138, y: 21 }, { shiftKey: true }));
    expect(view.angle.value?.degrees).toBe(45);
    gestures.stagePointerUp(event('pointerup', { x: 138, y: 21 }, { shiftKey: true }));
    const out = stageVertices(shape(store, 's'))[1].out!;
    expect(out.x - 100).toBeCloseTo(out.y, 9);
  });

  it.each([
    ['without Shift follows the pointer', {}, { x: 56, y: 20 }],
    ['with Shift moves only along the larger axis', { shiftKey: true }, { x: 50, y: 20 }],
  ])('bending an edge %s', (_name, keys, grabbed) => {
    const { store, click, gestures, event } = setUp([open('a', 0)]);
    click({ x: 0, y: 0 });
    gestures.stagePointerDown(event('pointerdown', { x: 50, y: 0 }), false);
    gestures.stagePointerMove(event('pointermove', { x: 56, y: 20 }, keys));
    gestures.stagePointerUp(event('pointerup', { x: 56, y: 20 }, keys));
    expect(store.state.undoLabel.value).toBe('Bend vector edge');
    const [from, to] = [shape(store, 'a').nodes![0], shape(store, 'a').nodes![1]];
    const m = { x: shape(store, 'a').x, y: shape(store, 'a').y };
    // The curve's point at the grabbed parameter (0.5) sits under the pointer.
    const mid = { x: (from.x + 3 * from.out!.x + 3 * to.in!.x + to.x) / 8 + m.x, y: (from.y + 3 * from.out!.y + 3 * to.in!.y + to.y) / 8 + m.y };
    expect(mid.x).toBeCloseTo(grabbed.x, 6);
    expect(mid.y).toBeCloseTo(grabbed.y, 6);
  });

  it('inserts an anchor on the focused curve with Alt and picks it', () => {
    const { store, click } = setUp([open('a', 0)]);
    click({ x: 0, y: 0 });
    click({ x: 25, y: 0 }, { altKey: true });
    expect(store.state.undoLabel.value).toBe('Insert anchor on curve');
    expect(anchors(store, 'a')[1].x).toBeCloseTo(25, 6);
    expect(picks(store)).toEqual([['a', [1]]]);
  });

  it.each([
    ['replace', {}, [['b', [0]]]],
    ['add', { shiftKey: true }, [['a', [1]], ['b', [0]]]],
    ['subtract', { altKey: true }, [['a', [1]]]],
    ['intersect', { shiftKey: true, altKey: true }, []],
  ])('a node marquee in %s mode combines with the picked anchors', (_mode, keys, expected) => {
    const { store, click, drag } = setUp([open('a', 0), open('b', 50)]);
    click({ x: 100, y: 0 });
    drag({ x: -10, y: 40 }, { x: 10, y: 60 }, keys);
    expect(picks(store)).toEqual(expected);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('a tiny node-marquee click on another shape selects that shape instead of picking anchors', () => {
    const { store, click } = setUp([open('a', 0), open('b', 50)]);
    click({ x: 100, y: 0 });
    click({ x: 50, y: 51 }, { shiftKey: false });
    // The click lies on b's stroke, not on a: no edge of the focused shape, so a marquee that ends at once.
    expect(store.state.selection.value).toEqual(['b']);
    expect(store.state.nodeSelection.value).toBeNull();
  });

  it('cancelling a drag puts the shape and the picked anchors back and records nothing', () => {
    const { store, click, gestures, event } = setUp([open('a', 0), open('b', 50)]);
    click({ x: 100, y: 50 });
    const before = store.state.nodeSelection.value;
    setSelection(store, ['b'], before);
    gestures.stagePointerDown(event('pointerdown', { x: 0, y: 0 }), false);
    gestures.stagePointerMove(event('pointermove', { x: 30, y: 30 }));
    expect(anchors(store, 'a')[0]).toEqual({ x: 30, y: 30 });
    gestures.cancelStageGesture();
    expect(anchors(store, 'a')[0]).toEqual({ x: 0, y: 0 });
    expect(store.state.nodeSelection.value).toBe(before);
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});

describe('node edits on merge layers', () => {
  const fill = makeShape({ id: 'fill', kind: 'rectangle', width: 100, height: 100, strokeWidth: 0 });
  const edge = (id: string, from: Point, to: Point) => bezier(id, [from, to]);

  it('drags the coincident anchors of connected strokes together and keeps them floating as one node edit', () => {
    const { store, drag } = setUp([fill, edge('top', { x: 0, y: 0 }, { x: 100, y: 0 }), edge('right', { x: 100, y: 0 }, { x: 100, y: 100 })], { merge: true });
    drag({ x: 100, y: 0 }, { x: 120, y: -10 });
    expect(store.state.undoLabel.value).toBe('Edit vector node');
    expect(anchors(store, 'top')[1]).toEqual({ x: 120, y: -10 });
    expect(anchors(store, 'right')[0]).toEqual({ x: 120, y: -10 });
    const [pending] = selectionExtras(store).pendingCompletions.value;
    // The topmost stroke's anchor was picked; the one below moved with it.
    expect(pending.selection).toEqual({ kind: 'node-edit', selected: ['right'], edited: ['top', 'right'] });
    expect(store.state.document.value.layers[0].keys[0].shapes.map((shape) => shape.id)).toEqual(['fill', 'top', 'right']);
  });

  it('the Selection tool reshapes an unselected stroke that bounds a fill, then clears the picked anchors', () => {
    const { store, drag } = setUp([fill, edge('top', { x: 0, y: 0 }, { x: 100, y: 0 })], { tool: 'select', merge: true });
    drag({ x: 98, y: 1 }, { x: 110, y: -5 });
    expect(anchors(store, 'top')[1]).toEqual({ x: 112, y: -6 });
    expect(store.state.undoLabel.value).toBe('Edit vector node');
    expect(store.state.nodeSelection.value).toBeNull();
  });

  it('stops searching for connected anchors at the work limit', () => {
    const strokes = [edge('a', { x: 0, y: 0 }, { x: 10, y: 0 }), edge('b', { x: 10, y: 0 }, { x: 20, y: 0 })];
    expect(connectedAnchorSets(strokes, new Map([['a', [1]]]))).toEqual(new Map([['a', [1]], ['b', [0]]]));
    expect(() => connectedAnchorSets(strokes, new Map([['a', [1]]]), 1)).toThrow('Connected anchor work limit reached.');
  });
});

describe('Brush width handle', () => {
  const stroke = makeShape({
    id: 'brush',
    kind: 'brush',
    strokeWidth: 20,
    points: [{ x: 0, y: 0, pressure: 0.5 }, { x: 50, y: 0, pressure: 0.5 }, { x: 100, y: 0, pressure: 0.5 }],
    brush: { pressure: true, tilt: false, minimum: 0.2, aspect: 1, angle: 0 },
  });

  it.each([
    ['out to the full width', 30, 1],
    ['in past the minimum', 0, 0],
  ])('dragging the chosen sample’s handle %s sets its pressure, clamped, as "Edit brush width"', (_name, reach, pressure) => {
    const { store, drag } = setUp([stroke]);
    setSelection(store, ['brush']);
    const { at, handle } = brushWidthHandle(stroke, 2)!;
    const away = { x: (handle.x - at.x) / Math.sqrt((handle.x - at.x) ** 2 + (handle.y - at.y) ** 2), y: (handle.y - at.y) / Math.sqrt((handle.x - at.x) ** 2 + (handle.y - at.y) ** 2) };
    drag(handle, { x: at.x + away.x * reach, y: at.y + away.y * reach });
    expect(store.state.undoLabel.value).toBe('Edit brush width');
    expect(shape(store, 'brush').points.map((point) => point.pressure)).toEqual([0.5, pressure, 0.5]);
  });
});

describe('node drags at live motion endpoints', () => {
  it('samples the live span starting at the edited key on every move and refuses what it cannot sample', () => {
    // The span moves the path 50 units to the right; changing its anchors at one end breaks it.
    const endShape = { ...open('a', 0), x: 50 };
    const { store, gestures, event } = setUp([open('a', 0)]);
    const project = structuredClone(store.state.document.value);
    project.duration = Math.max(project.duration, 20);
    project.layers[0].keys.push({ frame: 10, shapes: [endShape] });
    project.layers[0].liveMotionSpans = [{ id: 's', start: 0, end: 10, ease: 'linear' }];
    loadDocument(store, project, null, null);
    gestures.stagePointerDown(event('pointerdown', { x: 100, y: 0 }), false);
    gestures.stagePointerMove(event('pointermove', { x: 110, y: 10 }));
    expect(anchors(store, 'a')[1]).toEqual({ x: 100, y: 0 });
    expect(store.state.notice.value).toBe('Error: Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.');
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});

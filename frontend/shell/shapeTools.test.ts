import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setGroupScope, setSelection } from '../document/editorView';
import { pendingMerge, undoEdit } from '../document/editPipeline';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { keyAtFrame } from '../document/project';
import type { Point, Project, Shape } from '../document/records';
import { commitShapeDrawing } from '../geometry/drawingCommits';
import { runGeometryRequest } from '../geometry/geometryClient';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { createShellState } from './shellState';
import { shellShapeTools, shellStageTools } from './stageTools';
import { polystarPoints, shapeDragGeometry, type ShapeToolId } from '../tools/shapeTools';
import type { StageGesture, StagePress } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';

afterEach(() => setGeometryRunner(runGeometryRequest));

const event = (modifiers: { shiftKey?: boolean; altKey?: boolean } = {}) => ({ shiftKey: false, altKey: false, pointerId: 1, ...modifiers }) as unknown as StagePointerEvent;

/** A shell whose only layer draws objects (or merges) and holds the given shapes. */
function shellWith(shapes: Shape[], merge = false) {
  const project: Project = minimalProject();
  project.layers[0].drawingMode = merge ? 'merge' : 'object';
  project.layers[0].keys = [{ frame: 0, shapes }];
  const shell = createShellState(createEditorStore(project));
  const tools = shellStageTools(shell);
  return { shell, tools, store: shell.current.value };
}

/** Presses, drags and releases a shape tool as the stage gesture pipeline does, then waits for the queue. */
async function drag(setup: ReturnType<typeof shellWith>, tool: ShapeToolId, from: Point, to: Point, shift = false) {
  const { shell, tools, store } = setup;
  shell.tools.tool.value = tool;
  let gesture: StageGesture | undefined;
  const press = { event: event(), tool, point: from, store } as unknown as StagePress;
  tools.hooks.draw![tool]!(press, (kind, behaviour, data = {}) => {
    gesture = { kind, tool, pointerId: 1, before: store.state.document.value, start: from, last: from, basePan: { x: 0, y: 0 }, data, behaviour };
    return gesture;
  });
  const active = gesture!;
  active.behaviour.move!(active, { x: (from.x + to.x) / 2, y: (from.y + to.y) / 2 }, event({ shiftKey: shift }));
  active.behaviour.move!(active, to, event({ shiftKey: shift }));
  active.behaviour.release!(active, to, event({ shiftKey: shift }));
  expect(shellShapeTools(shell).provisional.value).toBeNull();
  await tools.queue.idle();
  await pendingMerge(store);
}

const keyShapes = (store: ReturnType<typeof shellWith>['store']) => keyAtFrame(store.state.document.value.layers[0], 0).shapes;

describe('shape drag geometry', () => {
  it.each([
    ['Shift squares a rectangle dragged up and right', 'rectangle', { x: 10, y: -4 }, true, { x: 0, y: -10, width: 10, height: 10 }],
    ['a plain rectangle keeps its box', 'rectangle', { x: -6, y: 3 }, false, { x: -6, y: 0, width: 6, height: 3 }],
    ['Shift with a zero component keeps the positive sign', 'ellipse', { x: 0, y: -8 }, true, { x: 0, y: -8, width: 8, height: 8 }],
  ] as const)('%s', (_name, kind, to, shift, box) => {
    const geometry = shapeDragGeometry(kind, { x: 0, y: 0 }, to, shift, 45);
    expect({ x: geometry.x, y: geometry.y, width: geometry.width, height: geometry.height }).toEqual(box);
  });

  it('rounds a Shift-dragged line at 30° to 45°, keeping its length, from the press point to the pointer', () => {
    const length = 20;
    const to = { x: 5 + length * Math.cos(Math.PI / 6), y: 5 + length * Math.sin(Math.PI / 6) };
    const line = shapeDragGeometry('line', { x: 5, y: 5 }, to, true, 45);
    const [a, b] = line.points;
    expect(line.x + a.x).toBeCloseTo(5);
    expect(line.y + a.y).toBeCloseTo(5);
    expect(b.x - a.x).toBeCloseTo(length / Math.SQRT2);
    expect(b.y - a.y).toBeCloseTo(length / Math.SQRT2);
  });

  it.each([
    ['Points 40 is clamped to 32 (a star of 64 vertices)', 40, 0.45, 64],
    ['Points 2.9 is floored and raised to 3', 2.9, 0.45, 6],
    ['"Polygon" gives a regular n-gon', 5, 1, 5],
  ])('%s', (_name, points, inner, count) => {
    const outline = polystarPoints(100, 100, points, inner);
    expect(outline).toHaveLength(count);
    // The first vertex is the outer one at the top.
    expect(outline[0].x).toBeCloseTo(50);
    expect(outline[0].y).toBeCloseTo(0);
  });

  it('uses 0.05 for an inner radius below it', () => {
    const outline = polystarPoints(100, 100, 5, 0.01);
    const inner = outline[1];
    expect(Math.hypot(inner.x - 50, inner.y - 50)).toBeCloseTo(50 * 0.05);
  });
});

describe('the shape tools', () => {
  it('adds a rectangle on an object layer as one selected "Draw rectangle" step that undo removes', async () => {
    const setup = shellWith([rectangle('old')]);
    await drag(setup, 'rectangle', { x: 10, y: 20 }, { x: 60, y: 50 });
    const shapes = keyShapes(setup.store);
    expect(shapes.map((shape) => shape.kind)).toEqual(['rectangle', 'rectangle']);
    expect(shapes[1]).toMatchObject({ x: 10, y: 20, width: 50, height: 30, rotation: 0, fill: setup.shell.tools.fill.value, strokeWidth: 2, drawingMode: 'object' });
    // The old shape is left as it was.
    expect(shapes[0].drawingMode).toBeUndefined();
    expect(setup.store.state.selection.value).toEqual([shapes[1].id]);
    expect(setup.store.state.undoLabel.value).toBe('Draw rectangle');
    undoEdit(setup.store);
    expect(keyShapes(setup.store).map((shape) => shape.id)).toEqual(['old']);
  });

  it.each([
    ['a rounded rectangle takes the corner radius', 'rounded', 'Draw rectangle', { cornerRadius: 20 }],
    ['a Polystar is a polygon of 10 points', 'star', 'Draw polygon', { kind: 'polygon' }],
    ['the no-stroke flag gives an oval stroke width 0', 'ellipse', 'Draw ellipse', { strokeWidth: 0 }],
    ['a line keeps its stroke width with the no-stroke flag', 'line', 'Draw line', { strokeWidth: 2 }],
  ] as const)('%s', async (_name, tool, label, expected) => {
    const setup = shellWith([]);
    setup.shell.tools.noStroke.value = true;
    await drag(setup, tool, { x: 0, y: 0 }, { x: 40, y: 30 });
    const [shape] = keyShapes(setup.store);
    expect(shape).toMatchObject(expected);
    if (tool === 'star') expect(shape.points).toHaveLength(10);
    expect(setup.store.state.undoLabel.value).toBe(label);
  });

  it('creates nothing for a drag of at most 2 pixels', async () => {
    const setup = shellWith([]);
    await drag(setup, 'rectangle', { x: 0, y: 0 }, { x: 1, y: 1 });
    expect(keyShapes(setup.store)).toEqual([]);
    expect(setup.store.state.undoLabel.value).toBeUndefined();
    await drag(setup, 'rectangle', { x: 0, y: 0 }, { x: 2, y: 1 });
    expect(keyShapes(setup.store)).toMatchObject([{ kind: 'rectangle', width: 2, height: 1 }]);
  });

  it('joins an entered group and lands above its topmost member', async () => {
    const setup = shellWith([rectangle('a', { groups: ['g'] }), rectangle('b', { groups: ['g'] }), rectangle('c')]);
    setGroupScope(setup.store, ['g']);
    await drag(setup, 'ellipse', { x: 0, y: 0 }, { x: 30, y: 30 });
    const shapes = keyShapes(setup.store);
    expect(shapes.map((shape) => shape.id.length > 1 ? 'new' : shape.id)).toEqual(['a', 'b', 'new', 'c']);
    expect(shapes[2]).toMatchObject({ groups: ['g'], drawingMode: 'object' });
  });

  it('merges a shape on a merge layer through the geometry worker as "Merge drawing", clearing the selection', async () => {
    const setup = shellWith([], true);
    const requests: unknown[] = [];
    setGeometryRunner(async (request) => {
      if (!request.shapeDrawing) return request.shapes!.map((_shape, index) => index);
      requests.push(request.shapeDrawing);
      return commitShapeDrawing(request.shapes!, request.shapeDrawing);
    });
    setSelection(setup.store, ['gone']);
    await drag(setup, 'rectangle', { x: 0, y: 0 }, { x: 40, y: 40 });
    expect(requests).toMatchObject([{ merge: true, removeCoveredStrokes: setup.shell.preferences.value.removeCoveredStrokes }]);
    expect([setup.store.state.notice.value, setup.store.state.status.value]).toEqual(['', 'Merge drawing']);
    expect(keyShapes(setup.store).length).toBeGreaterThan(0);
    expect(keyShapes(setup.store).every((shape) => shape.drawingMode === 'merge')).toBe(true);
    expect(setup.store.state.undoLabel.value).toBe('Merge drawing');
    expect(setup.store.state.selection.value).toEqual([]);
    undoEdit(setup.store);
    expect(keyShapes(setup.store)).toEqual([]);
  });

  it('says so when the worker kept the overlap separately', async () => {
    const setup = shellWith([rectangle('old', { drawingMode: 'merge' } as Partial<Shape>)], true);
    setGeometryRunner(async (request) =>
      request.shapeDrawing ? { shapes: [...request.shapes!, { ...request.shapeDrawing.shape, drawingMode: 'merge' }], retainedOverlap: true } : request.shapes!.map((_shape, index) => index),
    );
    await drag(setup, 'rectangle', { x: 0, y: 0 }, { x: 40, y: 40 });
    expect(keyShapes(setup.store)).toHaveLength(2);
    expect(setup.store.state.status.value).toBe('Merge drawing. Shape kept separately because its overlap could not be merged safely.');
  });

  it('applies nothing when the key kept separately would not pass as the layer\'s merge paint', async () => {
    const setup = shellWith([rectangle('old', { drawingMode: 'merge' } as Partial<Shape>)], true);
    const before = setup.store.state.document.value;
    setGeometryRunner(async (request) =>
      request.shapeDrawing
        ? { shapes: [...request.shapes!, { ...request.shapeDrawing.shape, drawingMode: 'merge', strokeWidth: -3 }], retainedOverlap: true }
        : request.shapes!.map((_shape, index) => index),
    );
    await drag(setup, 'rectangle', { x: 0, y: 0 }, { x: 40, y: 40 });
    expect(setup.store.state.document.value).toBe(before);
    expect(setup.store.state.notice.value).toMatch(/Invalid project: /);
    expect(setup.store.state.undoLabel.value).toBeUndefined();
  });

  it('shows the worker\'s message when the request fails and draws nothing', async () => {
    const setup = shellWith([], true);
    setGeometryRunner(async () => {
      throw new Error('Geometry operation timed out. Split the artwork across layers.');
    });
    await drag(setup, 'rectangle', { x: 0, y: 0 }, { x: 40, y: 40 });
    expect(keyShapes(setup.store)).toEqual([]);
    expect(setup.store.state.notice.value).toContain('Geometry operation timed out.');
  });
});

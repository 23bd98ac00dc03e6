import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame, setSelection } from '../document/editorView';
import { pendingMerge } from '../document/editPipeline';
import { minimalProject } from '../document/fixtures/fixtures';
import { keyAtFrame } from '../document/project';
import type { ContourPoint, Point, Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { setGeometryRunner } from '../geometry/geometryRequests';
import type { StageGesture, StagePress } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { createShellState } from './shellState';
import { finishDrawingFirst, shellPenTool, shellShapeTools, shellStageTools } from './stageTools';

afterEach(() => setGeometryRunner(runGeometryRequest));

type Modifiers = { shiftKey?: boolean; altKey?: boolean; ctrlKey?: boolean };
const event = (modifiers: Modifiers = {}) =>
  ({ shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, pointerId: 1, button: 0, type: 'pointermove', ...modifiers }) as unknown as StagePointerEvent;

function bezier(id: string, nodes: ContourPoint[]): Shape {
  return { id, kind: 'bezier', x: 0, y: 0, width: 200, height: 0, rotation: 0, strokeWidth: 2, fill: '#000000', stroke: '#000000', points: [], nodes, closed: false, fillEnabled: false };
}

/** A shell on one object layer holding the shapes (two frames long), with the Pen chosen. */
function shellWith(shapes: Shape[] = []) {
  const project: Project = minimalProject();
  project.duration = Math.max(2, project.duration ?? 2);
  project.layers[0].drawingMode = 'object';
  project.layers[0].keys = [{ frame: 0, shapes }];
  const shell = createShellState(createEditorStore(project));
  const tools = shellStageTools(shell);
  shell.tools.tool.value = 'pen';
  return { shell, tools, store: shell.current.value, pen: shellPenTool(shell) };
}

type Setup = ReturnType<typeof shellWith>;

/** A Pen press at the point as the gesture pipeline makes it (anchor shortcuts first), dragged to `to`, and released. */
function press(setup: Setup, point: Point, modifiers: Modifiers = {}, to?: Point) {
  const { tools, store } = setup;
  let gesture: StageGesture | undefined;
  const begin = (kind: StageGesture['kind'], behaviour: StageGesture['behaviour'], data = {}) => {
    gesture = { kind, tool: 'pen', pointerId: 1, before: store.state.document.value, start: point, last: point, basePan: { x: 0, y: 0 }, data, behaviour };
    return gesture;
  };
  const stagePress = { event: event(modifiers), tool: 'pen', point, store, temporarySelection: false } as unknown as StagePress;
  if (tools.hooks.penShortcuts!(stagePress, begin)) return;
  tools.hooks.draw!.pen!(stagePress, begin);
  if (!gesture) return;
  const end = to ?? point;
  gesture.behaviour.move?.(gesture, end, event(modifiers));
  gesture.behaviour.release?.(gesture, end, event(modifiers));
}

const key = (setup: Setup, name: string, modifiers: Modifiers = {}) =>
  setup.pen.keyDown({ key: name, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...modifiers });

async function settle({ tools, store }: Setup) {
  await tools.queue.idle();
  await pendingMerge(store);
}

const shapes = ({ store }: Setup) => keyAtFrame(store.state.document.value.layers[0], 0).shapes;
const stageNodes = (shape: Shape) => shape.nodes!.map((node) => ({ x: node.x + shape.x, y: node.y + shape.y }));

describe('drawing a Pen path', () => {
  it('commits two clicks and Enter as an open two-anchor Bezier in one undo step', async () => {
    const setup = shellWith();
    press(setup, { x: 10, y: 10 });
    press(setup, { x: 110, y: 60 });
    expect(setup.shell.mode.gesture('penPath').value).toBe(true);
    expect(key(setup, 'Enter')).toBe(true);
    await settle(setup);
    const [path] = shapes(setup);
    expect(path.kind).toBe('bezier');
    expect(path.closed).toBe(false);
    expect(stageNodes(path)).toEqual([{ x: 10, y: 10 }, { x: 110, y: 60 }]);
    expect(setup.store.state.history.value.undoLabel).toBe('Draw bezier');
    expect(setup.shell.mode.gesture('penPath').value).toBe(false);
  });

  it('gives a closed path drawn with the no-stroke flag stroke width 0, and asks the worker to smooth it when chosen', async () => {
    const setup = shellWith();
    setup.shell.tools.noStroke.value = true;
    setup.shell.tools.shapeStrokeWidth.value = 3;
    setup.shell.preferences.value = { ...setup.shell.preferences.value, snapObjects: false };
    shellShapeTools(setup.shell).pen.smoothOnFinish.value = true;
    const asked: unknown[] = [];
    setGeometryRunner((async (request: { shapeDrawing: { shape: Shape; smoothPen?: boolean } }) => {
      asked.push(request.shapeDrawing.smoothPen);
      return { shapes: [request.shapeDrawing.shape] };
    }) as never);
    for (const point of [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 50, y: 80 }, { x: 0, y: 0 }]) press(setup, point);
    await settle(setup);
    expect(asked).toEqual([true]);
    expect(shapes(setup)[0]).toMatchObject({ closed: true, strokeWidth: 0 });
  });

  it('gives nothing for one click and Enter', async () => {
    const setup = shellWith();
    press(setup, { x: 10, y: 10 });
    key(setup, 'Enter');
    await settle(setup);
    expect(shapes(setup)).toEqual([]);
    expect(setup.store.state.history.value.undoLabel).toBeUndefined();
  });

  it('adds a third anchor on the first anchor of a two-anchor path; closes on the first anchor of a three-anchor path', async () => {
    const setup = shellWith();
    press(setup, { x: 0, y: 0 });
    press(setup, { x: 100, y: 0 });
    press(setup, { x: 1, y: 1 });
    expect(setup.pen.path.value!.nodes).toHaveLength(3);
    key(setup, 'Escape');
    press(setup, { x: 0, y: 0 });
    press(setup, { x: 100, y: 0 });
    press(setup, { x: 50, y: 80 });
    press(setup, { x: 1, y: 1 });
    await settle(setup);
    const [path] = shapes(setup);
    expect(path.closed).toBe(true);
    expect(stageNodes(path)).toEqual([{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 50, y: 80 }]);
    expect(setup.store.state.history.value.undoLabel).toBe('Draw bezier');
  });

  it('pulls mirrored handles on a drag, and only the outgoing handle with Alt', () => {
    const setup = shellWith();
    press(setup, { x: 0, y: 0 }, {}, { x: 30, y: 0 });
    press(setup, { x: 100, y: 0 }, { altKey: true }, { x: 100, y: 40 });
    const [first, second] = setup.pen.path.value!.nodes!;
    expect(first.out).toEqual({ x: 30, y: 0 });
    expect(first.in).toEqual({ x: -30, y: 0 });
    expect(second.out).toEqual({ x: 100, y: 40 });
    expect(second.in).toBeUndefined();
  });

  it('removes the last anchor on Backspace and drops the draft with the last one', () => {
    const setup = shellWith();
    press(setup, { x: 0, y: 0 });
    press(setup, { x: 50, y: 0 });
    key(setup, 'Backspace');
    expect(setup.pen.path.value!.nodes).toHaveLength(1);
    key(setup, 'Delete');
    expect(setup.pen.path.value).toBeNull();
    expect(setup.store.state.status.value).toBe('Pen: empty draft cancelled');
  });

  it('is finished by choosing another tool and before a save, tab switch or tab close', async () => {
    const setup = shellWith();
    press(setup, { x: 0, y: 0 });
    press(setup, { x: 50, y: 0 });
    setup.tools.chooseTool('select');
    await settle(setup);
    expect(shapes(setup)).toHaveLength(1);
    setup.tools.chooseTool('pen');
    press(setup, { x: 0, y: 100 });
    press(setup, { x: 50, y: 100 });
    let repeated = 0;
    expect(finishDrawingFirst(setup.shell, () => (repeated += 1))).toBe(true);
    await settle(setup);
    await Promise.resolve();
    expect(shapes(setup)).toHaveLength(2);
    expect(repeated).toBe(1);
  });

  it('is finished by a Ctrl-click on empty stage, not by one on the path itself', async () => {
    const setup = shellWith();
    press(setup, { x: 0, y: 0 });
    press(setup, { x: 100, y: 0 });
    press(setup, { x: 50, y: 1 }, { ctrlKey: true });
    expect(setup.pen.path.value).not.toBeNull();
    press(setup, { x: 300, y: 300 }, { ctrlKey: true });
    await settle(setup);
    expect(shapes(setup)).toHaveLength(1);
  });
});

describe('Pen anchor edits and continuing a path', () => {
  const open = () => bezier('open', [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 200, y: 0 }]);

  it.each([
    ['clicking a middle anchor of a three-anchor open path removes it', open(), { x: 100, y: 2 }, 'Remove Pen anchor', 2],
    ['clicking a segment adds an anchor', open(), { x: 50, y: 2 }, 'Add Pen anchor', 4],
  ])('%s', (_name, shape, point, label, count) => {
    const setup = shellWith([shape]);
    setSelection(setup.store, [shape.id]);
    press(setup, point);
    expect(setup.store.state.history.value.undoLabel).toBe(label);
    expect(shapes(setup)[0].nodes).toHaveLength(count);
    expect(setup.pen.path.value).toBeNull();
  });

  it('continues from the first anchor in reversed order and replaces the path as one step', () => {
    const setup = shellWith([open()]);
    setSelection(setup.store, ['open']);
    press(setup, { x: 1, y: 1 });
    expect(setup.pen.path.value?.id).toBe('open');
    press(setup, { x: -100, y: 50 });
    press(setup, { x: -200, y: 50 });
    key(setup, 'Enter');
    const [path] = shapes(setup);
    expect(shapes(setup)).toHaveLength(1);
    expect(stageNodes(path)).toEqual([
      { x: 200, y: 0 },
      { x: 100, y: 0 },
      { x: 0, y: 0 },
      { x: -100, y: 50 },
      { x: -200, y: 50 },
    ]);
    expect(setup.store.state.history.value.undoLabel).toBe('Continue Bezier path');
    expect(setup.store.state.selection.value).toEqual(['open']);
  });

  it('cancels a continuation when an original anchor would be removed, and when the frame changes', async () => {
    const setup = shellWith([open()]);
    setSelection(setup.store, ['open']);
    press(setup, { x: 200, y: 0 });
    key(setup, 'Backspace');
    expect(setup.pen.path.value).toBeNull();
    expect(setup.store.state.status.value).toBe('Pen continuation cancelled; original anchors retained.');
    setSelection(setup.store, ['open']);
    press(setup, { x: 200, y: 0 });
    press(setup, { x: 300, y: 0 });
    setCurrentFrame(setup.store, 1);
    await Promise.resolve();
    await Promise.resolve();
    expect(setup.pen.path.value).toBeNull();
    expect(setup.store.state.status.value).toBe('Pen continuation cancelled because its editing context changed.');
    expect(setup.store.state.history.value.undoLabel).toBeUndefined();
  });
});

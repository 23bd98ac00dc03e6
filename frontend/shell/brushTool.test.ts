import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { addLayer } from '../document/documentEdits';
import { applyEdit, pendingMerge, undoEdit } from '../document/editPipeline';
import { setSelection } from '../document/editorView';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { keyAtFrame } from '../document/project';
import type { PathPoint, Point, Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { handleGeometryRequest } from '../geometry/geometryDispatcher';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import {
  brushDocumentWidth,
  brushSizeAfterKey,
  brushSizeHint,
  contactOpacity,
} from '../tools/brushTool';
import { validateMergeCandidate } from '../tools/mergeCandidate';
import type { StageGesture, StagePress } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import type { EditorPreferences } from './editorPreferences';
import { createShellState, openNewDocumentTab } from './shellState';
import { shellShapeTools, shellStageTools } from './stageTools';

afterEach(() => setGeometryRunner(runGeometryRequest));

/** The geometry operations run in this thread. */
function inProcessGeometry() {
  setGeometryRunner(
    (request) =>
      new Promise((resolve, reject) =>
        handleGeometryRequest(request as never, (response) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result))),
      ) as never,
  );
}

interface Contact extends Point {
  pressure?: number;
  tiltX?: number;
  shiftKey?: boolean;
}

const pointer = (at: Contact, type: string, pointerType: string) =>
  ({
    clientX: at.x,
    clientY: at.y,
    type,
    pointerType,
    pressure: at.pressure ?? 0.5,
    tiltX: at.tiltX ?? 0,
    tiltY: 0,
    twist: 0,
    buttons: type === 'pointerup' ? 0 : 1,
    button: 0,
    pointerId: 1,
    shiftKey: at.shiftKey ?? false,
    altKey: false,
  }) as unknown as StagePointerEvent;

function shellWith(mode: 'merge' | 'object', preferences: Partial<EditorPreferences> = {}, shapes: Shape[] = []) {
  const project: Project = minimalProject();
  project.layers[0].drawingMode = mode;
  project.layers[0].keys = [{ frame: 0, shapes }];
  const shell = createShellState(createEditorStore(project));
  shell.preferences.value = { ...shell.preferences.value, ...preferences };
  const tools = shellStageTools(shell);
  shell.tools.tool.value = 'brush';
  return { shell, tools, store: shell.current.value, brush: shellShapeTools(shell).brush, provisional: shellShapeTools(shell).provisional };
}

type Setup = ReturnType<typeof shellWith>;

/** Presses, moves through and releases at the client points as the gesture pipeline does; answers the stroke queued. */
function drag(setup: Setup, points: Contact[], pointerType = 'mouse'): { gesture: StageGesture; queued: Shape | undefined } {
  const { tools, store } = setup;
  const down = pointer(points[0], 'pointerdown', pointerType);
  let gesture: StageGesture | undefined;
  const press = { event: down, tool: 'brush', point: tools.documentPoint(down), store, drawing: true, penEraser: false } as unknown as StagePress;
  tools.hooks.brushContactOpacity!(press);
  tools.hooks.draw!.brush!(press, (kind, behaviour, data = {}) => {
    gesture = { kind, tool: 'brush', pointerId: 1, before: store.state.document.value, start: press.point, last: press.point, basePan: { x: 0, y: 0 }, data, behaviour };
    return gesture;
  });
  for (const point of points.slice(1, -1)) gesture!.behaviour.move!(gesture!, tools.documentPoint(point as never), pointer(point, 'pointermove', pointerType));
  const up = pointer(points[points.length - 1], 'pointerup', pointerType);
  let queued: Shape | undefined;
  const queue = tools.queue.queueDrawingJob;
  tools.queue.queueDrawingJob = (job) => {
    if (job.kind === 'brush') queued = job.stroke;
    queue(job);
  };
  gesture!.behaviour.move!(gesture!, tools.documentPoint(up), up);
  gesture!.behaviour.release!(gesture!, tools.documentPoint(up), up);
  tools.queue.queueDrawingJob = queue;
  return { gesture: gesture!, queued };
}

async function stroke(setup: Setup, points: Contact[], pointerType = 'mouse') {
  const result = drag(setup, points, pointerType);
  await setup.tools.queue.idle();
  await pendingMerge(setup.store);
  return result;
}

const line = (from: Point, count: number, step: Point, pressure?: (i: number) => number): Contact[] =>
  Array.from({ length: count }, (_, i) => ({ x: from.x + i * step.x, y: from.y + i * step.y, pressure: pressure?.(i) }));

const keyShapes = (setup: Setup, layer = 0) => keyAtFrame(setup.store.state.document.value.layers[layer], 0).shapes;

describe('Brush options', () => {
  it.each([
    ['size in document pixels', 24, 2, false, 24],
    ['size on screen shrinks when zoomed in', 24, 2, true, 12],
    ['size on screen at zoom 0.25 stops at the 200 pixel cap', 100, 0.25, true, 200],
    ['a size above 200 is taken as 200', 500, 1, false, 200],
    ['a size below 1 is taken as 1', 0, 1, false, 1],
  ])('%s', (_name, size, zoom, screen, width) => {
    expect(brushDocumentWidth(size, zoom, screen)).toBe(width);
  });

  it('tells how Size is measured and reads out both widths', () => {
    expect(brushSizeHint(24, 1.5, true)).toEqual({
      hint: 'Size is measured in screen pixels; zoom in for finer document strokes. [ and ] change the size; the document width is limited to 200 pixels.',
      readout: 'Current width: 16 document px · 24 screen px',
    });
    expect(brushSizeHint(10, 3, false).hint.startsWith('Size is measured in document pixels and grows on screen when zoomed in.')).toBe(true);
  });

  it.each([
    ['"[" makes it smaller by 1', 24, '[', false, false, false, 23],
    ['"]" makes it larger by 1', 24, ']', false, false, false, 25],
    ['Shift steps by 10', 24, '}', true, false, false, 34],
    ['"{" with Shift steps down by 10', 24, '{', true, false, false, 14],
    ['it stops at 200', 195, '}', true, false, false, 200],
    ['it stops at 1', 1, '[', false, false, false, 1],
    ['Ctrl or Cmd leaves the size alone', 24, ']', false, true, false, undefined],
    ['Alt leaves the size alone', 24, ']', false, false, true, undefined],
    ['other keys are not size keys', 24, 'b', false, false, false, undefined],
  ])('size keys: %s', (_name, size, key, shift, ctrl, alt, expected) => {
    expect(brushSizeAfterKey(size, key, shift, ctrl, alt)).toBe(expected);
  });

  it.each([
    ['full pressure is opaque', 1, 0.1, 1, 1],
    ['no pressure leaves the minimum', 0, 0.1, 1, 0.1],
    ['the response curves the pressure', 0.5, 0, 2, 0.25],
    ['pressure above 1 counts as 1', 3, 0.2, 1, 1],
  ])('contact opacity: %s', (_name, pressure, minimum, response, expected) => {
    expect(contactOpacity(pressure, minimum, response)).toBeCloseTo(expected, 12);
  });

  it.each([
    [-0.1, 1, 'Minimum brush opacity must be between 0 and 1'],
    [1.5, 1, 'Minimum brush opacity must be between 0 and 1'],
    [0.1, 0.2, 'Pressure response must be between 0.25 and 4'],
    [0.1, 5, 'Pressure response must be between 0.25 and 4'],
  ])('contact opacity refuses minimum %s with response %s', (minimum, response, message) => {
    expect(() => contactOpacity(0.5, minimum, response)).toThrow(message);
  });
});

describe('the Brush', () => {
  it('merges a mouse stroke into a merge layer as one "Merge drawing" step that undo removes', async () => {
    inProcessGeometry();
    const setup = shellWith('merge');
    await stroke(setup, line({ x: 300, y: 200 }, 30, { x: 4, y: 2 }));
    expect(setup.store.state.notice.value).toBe('');
    const shapes = keyShapes(setup);
    expect(shapes.length).toBeGreaterThan(0);
    expect(shapes.every((shape) => shape.drawingMode === 'merge')).toBe(true);
    expect(setup.store.state.undoLabel.value).toBe('Merge drawing');
    undoEdit(setup.store);
    expect(keyShapes(setup)).toEqual([]);
  });

  it('keeps the pen pressure and tilt of every sample in a separate brush object, selected', async () => {
    inProcessGeometry();
    const setup = shellWith('object', { tiltNib: true });
    setup.brush.objects.value = true;
    const points = line({ x: 300, y: 200 }, 12, { x: 8, y: 0 }, (i) => 0.1 + i * 0.08).map((point, i) => ({ ...point, tiltX: i * 5 }));
    const { queued } = await stroke(setup, points, 'pen');
    const [shape] = keyShapes(setup);
    expect(setup.store.state.undoLabel.value).toBe('Draw brush');
    expect(setup.store.state.selection.value).toEqual([shape.id]);
    expect(shape.kind).toBe('brush');
    expect(shape.brush).toMatchObject({ pressure: true, tilt: true, minimum: 0.1, aspect: 1, angle: 0 });
    const pressures = queued!.points.map((sample: PathPoint) => sample.pressure);
    expect(pressures.slice(0, -1)).toEqual(points.slice(0, -1).map((point) => point.pressure));
    // The release keeps the previous sample's pen state.
    expect(pressures.at(-1)).toBe(points.at(-2)!.pressure);
    expect(queued!.points.slice(0, -1).map((sample: PathPoint) => sample.tiltX)).toEqual(points.slice(0, -1).map((point) => point.tiltX));
  });

  it('makes the paint of a light stroke narrower than that of a firm one', async () => {
    inProcessGeometry();
    const heights: number[] = [];
    for (const pressure of [0.1, 1]) {
      const setup = shellWith('merge');
      await stroke(setup, line({ x: 300, y: 200 }, 20, { x: 8, y: 0 }, () => pressure), 'pen');
      const shapes = keyShapes(setup);
      heights.push(Math.max(...shapes.map((shape) => shape.height)));
    }
    expect(heights[0]).toBeLessThan(heights[1] / 2);
  });

  it('gives a pen contact its opacity at the stroke start when separate objects and pressure opacity are on', async () => {
    inProcessGeometry();
    const setup = shellWith('object', { pressureOpacity: 'initial', contactOpacityMinimum: 20, contactOpacityResponse: 1 });
    setup.brush.objects.value = true;
    await stroke(setup, line({ x: 300, y: 200 }, 10, { x: 8, y: 0 }, () => 0.5), 'pen');
    const [shape] = keyShapes(setup);
    expect(shape.opacity).toBeCloseTo(0.6, 12);
  });

  it.each([
    ['a mouse press', 'mouse', { pressureOpacity: 'initial' }, true, 'normal'],
    ['a pen press without separate objects', 'pen', { pressureOpacity: 'initial' }, false, 'normal'],
    ['pressure opacity off', 'pen', { pressureOpacity: 'off' }, true, 'normal'],
    ['continuous opacity while tilt shapes the nib', 'pen', { pressureOpacity: 'continuous', tiltNib: true }, true, 'normal'],
    ['the Fills paint mode', 'pen', { pressureOpacity: 'initial' }, true, 'fills'],
  ] as const)('draws without contact opacity after %s', (_name, pointerType, preferences, objects, paintMode) => {
    const setup = shellWith('object', preferences as Partial<EditorPreferences>);
    setup.brush.objects.value = objects;
    setup.brush.paintMode.value = paintMode;
    const { queued } = drag(setup, line({ x: 300, y: 200 }, 6, { x: 8, y: 0 }, () => 0.5), pointerType);
    expect(queued!.opacity).toBeUndefined();
    expect(queued!.brush!.opacityProfile).toBeUndefined();
  });

  it('records the opacity profile for continuous pressure opacity', () => {
    const setup = shellWith('object', { pressureOpacity: 'continuous', contactOpacityMinimum: 30, contactOpacityResponse: 2 });
    setup.brush.objects.value = true;
    const { queued } = drag(setup, line({ x: 300, y: 200 }, 6, { x: 8, y: 0 }, () => 0.5), 'pen');
    expect(queued!.brush!.opacityProfile).toEqual({ minimum: 0.3, response: 2 });
    expect(queued!.opacity).toBeUndefined();
  });

  it('keeps the stroke the stabilizer distance behind the pointer', () => {
    inProcessGeometry();
    const setup = shellWith('merge', { stabilization: 20 });
    const zoom = setup.tools.documentPoint({ clientX: 1, clientY: 0 }).x - setup.tools.documentPoint({ clientX: 0, clientY: 0 }).x;
    // A move 10 screen pixels away stays at the press; one 50 away moves 30 pixels.
    const { queued } = drag(setup, [{ x: 300, y: 200 }, { x: 310, y: 200 }, { x: 350, y: 200 }, { x: 350, y: 200 }]);
    const xs = queued!.points.map((sample: PathPoint) => sample.x / zoom);
    expect(xs.slice(0, 2).map((x: number) => Math.round(x * 1000) / 1000)).toEqual([0, 30]);
    expect(Math.round(xs.at(-1)! * 1000) / 1000).toBe(50);
  });

  it('locks a Shift stroke to the axis of its first sample farther than 2 screen pixels from the press', () => {
    inProcessGeometry();
    const setup = shellWith('merge');
    const { queued } = drag(setup, [
      { x: 300, y: 200, shiftKey: true },
      { x: 301, y: 201, shiftKey: true },
      { x: 320, y: 205, shiftKey: true },
      { x: 340, y: 230, shiftKey: true },
      { x: 350, y: 240, shiftKey: true },
    ]);
    const ys = queued!.points.slice(2).map((sample: PathPoint) => sample.y);
    expect(ys).toEqual([0, 0, 0]);
  });

  it('puts separate objects drawn on a merge layer on a new "Brush objects" layer', async () => {
    inProcessGeometry();
    const setup = shellWith('merge');
    setup.brush.objects.value = true;
    await stroke(setup, line({ x: 300, y: 200 }, 10, { x: 8, y: 0 }));
    const layers = setup.store.state.document.value.layers;
    expect(layers.map((layer) => layer.name).at(-1)).toBe('Brush objects');
    expect(layers.at(-1)!.drawingMode).toBe('object');
    expect(setup.store.state.activeLayerId.value).toBe(layers.at(-1)!.id);
    expect(setup.store.state.undoLabel.value).toBe('Draw brush');
  });

  it('keeps a stroke the worker kept beside the paint as one step, without normalising the key again', async () => {
    const old = rectangle('old', { drawingMode: 'merge' });
    const setup = shellWith('merge', {}, [old]);
    const requests: string[] = [];
    setGeometryRunner(async (request) => {
      if (!request.brushCommit) {
        requests.push('normalise');
        throw new Error('Paint contour collapses at the supported precision.');
      }
      requests.push('brush');
      return { shapes: [...request.shapes!, { ...request.brushCommit.brush, drawingMode: 'merge' }], retainedOverlap: true };
    });
    await stroke(setup, line({ x: 300, y: 200 }, 10, { x: 8, y: 0 }));
    expect(requests).toEqual(['brush']);
    expect(keyShapes(setup).map((shape) => shape.kind)).toEqual(['rectangle', 'brush']);
    expect(setup.store.state.status.value).toBe('Merge drawing. Brush stroke kept separately. The overlap could not be merged safely.');
  });

  it('changes nothing in "Selected fills" with nothing selected, and says so', async () => {
    inProcessGeometry();
    const fill = rectangle('fill', { x: 0, y: 0, width: 600, height: 600, fill: '#336699', strokeWidth: 0, drawingMode: 'merge' });
    const setup = shellWith('merge', {}, [fill]);
    setup.brush.paintMode.value = 'selection';
    setSelection(setup.store, []);
    const before = setup.store.state.document.value;
    await stroke(setup, line({ x: 300, y: 200 }, 10, { x: 8, y: 0 }));
    expect(setup.store.state.status.value).toBe('No eligible fill for this brush stroke.');
    expect(setup.store.state.document.value).toBe(before);
    expect(setup.store.state.undoLabel.value).toBeUndefined();
  });

  it('discards the stroke when the gesture is cancelled', () => {
    const setup = shellWith('merge');
    const down = pointer({ x: 300, y: 200 }, 'pointerdown', 'mouse');
    const press = { event: down, tool: 'brush', point: setup.tools.documentPoint(down), store: setup.store, drawing: true } as unknown as StagePress;
    let gesture: StageGesture | undefined;
    setup.tools.hooks.draw!.brush!(press, (kind, behaviour, data = {}) => (gesture = { kind, behaviour, data } as StageGesture));
    expect(setup.provisional.value?.kind).toBe('brush');
    gesture!.behaviour.cancel!(gesture!);
    expect(setup.provisional.value).toBeNull();
    expect(setup.tools.queue.size).toBe(0);
  });
});

describe('separate objects', () => {
  it.each([
    ['a new document', (setup: Setup) => openNewDocumentTab(setup.shell)],
    ['"Add layer"', (setup: Setup) => addLayer(setup.store)],
  ])('are turned off for %s', (_name, change) => {
    const setup = shellWith('merge');
    const options = shellShapeTools(setup.shell);
    options.brushObjects.value = true;
    options.pencil.objects.value = true;
    change(setup);
    expect([options.brushObjects.value, options.pencil.objects.value]).toEqual([false, false]);
  });

  it('stay on for other steps', () => {
    const setup = shellWith('object');
    const options = shellShapeTools(setup.shell);
    options.brushObjects.value = true;
    applyEdit(setup.store, 'Rename layer', (draft) => void (draft.layers[0].name = 'Ink'));
    expect(options.brushObjects.value).toBe(true);
  });
});

describe('merge candidates', () => {
  const project = () => {
    const document = minimalProject();
    document.layers[0].drawingMode = 'object';
    document.layers[0].keys = [{ frame: 0, shapes: [rectangle('a')] }];
    return document;
  };

  it('accepts a key that passes as the layer\u2019s merge paint, also on a layer not yet in the document', () => {
    const document = project();
    expect(() => validateMergeCandidate(document, document.layers[0], 0, [rectangle('a'), rectangle('b', { drawingMode: 'merge' })])).not.toThrow();
    expect(() => validateMergeCandidate(document, { ...document.layers[0], id: 'added' }, 0, [rectangle('c')])).not.toThrow();
    // The document itself is left as it was.
    expect(document.layers[0].drawingMode).toBe('object');
  });

  it('throws the validator\u2019s message for a key it refuses', () => {
    const document = project();
    expect(() => validateMergeCandidate(document, document.layers[0], 0, [rectangle('a', { width: Number.NaN })])).toThrow(/^Invalid project: /);
  });
});

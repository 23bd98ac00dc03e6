import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { pendingMerge, undoEdit } from '../document/editPipeline';
import { minimalProject } from '../document/fixtures/fixtures';
import { keyAtFrame } from '../document/project';
import type { Point, Project } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { handleGeometryRequest } from '../geometry/geometryDispatcher';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { createShellState } from './shellState';
import { shellShapeTools, shellStageTools } from './stageTools';
import { lockedSample } from '../tools/pencilTool';
import type { StageGesture, StagePress } from '../tools/stageGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';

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

const pointer = (x: number, y: number, type = 'pointermove', shiftKey = false) =>
  ({ clientX: x, clientY: y, type, pointerType: 'mouse', pressure: 0.5, buttons: 1, button: 0, pointerId: 1, shiftKey, altKey: false }) as unknown as StagePointerEvent;

function shellWith(mode: 'merge' | 'object', objects = false) {
  const project: Project = minimalProject();
  project.layers[0].drawingMode = mode;
  project.layers[0].keys = [{ frame: 0, shapes: [] }];
  const shell = createShellState(createEditorStore(project));
  const tools = shellStageTools(shell);
  shellShapeTools(shell).pencil.objects.value = objects;
  shell.tools.tool.value = 'path';
  return { shell, tools, store: shell.current.value };
}

/** A Pencil stroke through the client points, as the gesture pipeline runs it. */
async function stroke(setup: ReturnType<typeof shellWith>, points: Point[]) {
  const { tools, store } = setup;
  const down = pointer(points[0].x, points[0].y, 'pointerdown');
  let gesture: StageGesture | undefined;
  const press = { event: down, tool: 'path', point: tools.documentPoint(down), store } as unknown as StagePress;
  tools.hooks.draw!.path!(press, (kind, behaviour, data = {}) => {
    gesture = { kind, tool: 'path', pointerId: 1, before: store.state.document.value, start: press.point, last: press.point, basePan: { x: 0, y: 0 }, data, behaviour };
    return gesture;
  });
  for (const point of points.slice(1, -1)) gesture!.behaviour.move!(gesture!, tools.documentPoint(point as never), pointer(point.x, point.y));
  const last = points[points.length - 1];
  const up = pointer(last.x, last.y, 'pointerup');
  gesture!.behaviour.move!(gesture!, tools.documentPoint(up), up);
  gesture!.behaviour.release!(gesture!, tools.documentPoint(up), up);
  await tools.queue.idle();
  await pendingMerge(store);
}

const line = (from: Point, count: number, step: Point) => Array.from({ length: count }, (_, i) => ({ x: from.x + i * step.x, y: from.y + i * step.y }));

describe('the Pencil', () => {
  it.each([
    ['Shift locks the x axis after a mostly horizontal first sample', { x: 5, y: 2 }, true, { x: 5, y: 0 }],
    ['Shift locks the y axis after a mostly vertical first sample', { x: 1, y: -6 }, true, { x: 0, y: -6 }],
    ['without Shift the sample is kept', { x: 5, y: 2 }, false, { x: 5, y: 2 }],
  ])('%s', (_name, sample, shift, expected) => {
    expect(lockedSample({ ...sample }, {}, shift)).toEqual(expected);
  });

  it('merges a stroke into a merge layer as one "Merge drawing" step', async () => {
    inProcessGeometry();
    const setup = shellWith('merge');
    await stroke(setup, line({ x: 300, y: 200 }, 30, { x: 4, y: 2 }));
    expect(setup.store.state.notice.value).toBe('');
    const shapes = keyAtFrame(setup.store.state.document.value.layers[0], 0).shapes;
    expect(shapes.length).toBeGreaterThan(0);
    expect(setup.store.state.undoLabel.value).toBe('Merge drawing');
    undoEdit(setup.store);
    expect(keyAtFrame(setup.store.state.document.value.layers[0], 0).shapes).toEqual([]);
  });

  it('keeps a separate object on an object layer, selected', async () => {
    inProcessGeometry();
    const setup = shellWith('object', true);
    await stroke(setup, line({ x: 300, y: 200 }, 30, { x: 4, y: 2 }));
    const [shape] = keyAtFrame(setup.store.state.document.value.layers[0], 0).shapes;
    expect(shape.fillEnabled).toBe(false);
    expect(setup.store.state.selection.value).toEqual([shape.id]);
    expect(setup.store.state.undoLabel.value).toBe(`Draw ${shape.kind}`);
  });

  it('puts separate objects drawn on a merge layer on a new "Pencil objects" layer', async () => {
    inProcessGeometry();
    const setup = shellWith('merge', true);
    await stroke(setup, line({ x: 300, y: 200 }, 30, { x: 4, y: 2 }));
    const layers = setup.store.state.document.value.layers;
    expect(setup.store.state.notice.value).toBe('');
    expect(layers.map((layer) => layer.name).at(-1)).toBe('Pencil objects');
    expect(setup.store.state.activeLayerId.value).toBe(layers.at(-1)!.id);
    expect(layers.at(-1)!.keys[0].shapes).toHaveLength(1);
  });

  it('keeps a stroke the worker kept beside the paint, without normalising the key again', async () => {
    const setup = shellWith('merge');
    const requests: string[] = [];
    setGeometryRunner(async (request) => {
      if (!request.pencil) {
        requests.push('normalise');
        throw new Error('Paint contour collapses at the supported precision.');
      }
      requests.push('pencil');
      const stroke = request.pencil.stroke;
      return { shape: { ...stroke, width: 100, height: 40, drawingMode: 'merge', fillEnabled: false }, retainedOverlap: true };
    });
    await stroke(setup, line({ x: 300, y: 200 }, 30, { x: 4, y: 2 }));
    expect(requests).toEqual(['pencil']);
    expect(keyAtFrame(setup.store.state.document.value.layers[0], 0).shapes).toHaveLength(1);
    expect(setup.store.state.status.value).toBe('Merge drawing. Pencil stroke kept separately. The overlap could not be merged safely.');
  });

  it('ends a stroke that is too short with its message and no step', async () => {
    inProcessGeometry();
    const setup = shellWith('merge');
    await stroke(setup, [{ x: 300, y: 200 }, { x: 300.5, y: 200 }]);
    expect(setup.store.state.status.value).toBe('Pencil stroke too short.');
    expect(setup.store.state.undoLabel.value).toBeUndefined();
  });
});

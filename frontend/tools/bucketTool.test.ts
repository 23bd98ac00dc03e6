import { describe, expect, it } from 'vitest';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setActiveLayer } from '../document/editorView';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { keyAtFrame } from '../document/project';
import type { Point, Project, Shape } from '../document/records';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { selectionExtras, type PendingMergeCompletion } from '../selection/selectionState';
import { bucketClick, splitInkEdge } from './bucketTool';
import type { DrawingJob, DrawingJobRun } from './drawingJobQueue';

const stagePoints = (shape: Shape): Point[] => (shape.nodes ?? []).map((node) => applyMatrix(shapeMatrix(shape), node));
const near = (a: Point, b: Point) => Math.abs(a.x - b.x) < 1e-6 && Math.abs(a.y - b.y) < 1e-6;

describe('the Ink bottle on one edge of a primitive', () => {
  const box = rectangle('box', { x: 100, y: 50, width: 40, height: 20, stroke: '#111111', strokeWidth: 2, fill: '#ff0000' });
  const oval = rectangle('oval', { kind: 'ellipse', x: 100, y: 50, width: 40, height: 20, stroke: '#111111', strokeWidth: 2, fill: '#ff0000' });
  it.each([
    // The rectangle's left side, between its two left corners.
    ['rectangle', box, { x: 100.5, y: 61 }, [{ x: 100, y: 70 }, { x: 100, y: 50 }]],
    // The oval's right quarter below its widest point, between the right and the bottom anchors.
    ['oval', oval, { x: 137.3, y: 67.2 }, [{ x: 140, y: 60 }, { x: 120, y: 70 }]],
  ])('splits the clicked %s edge out with the new stroke and keeps the fill and the rest', (_, shape, point, ends) => {
    const pieces = splitInkEdge(shape, point, 4, '#00ff00', 5)!;
    expect(pieces).toBeDefined();
    const [fill, rest, edge] = pieces;
    expect(pieces).toHaveLength(3);
    // The fill stays the primitive, without its stroke.
    expect(fill).toMatchObject({ id: shape.id, kind: shape.kind, strokeWidth: 0, fill: '#ff0000' });
    // The rest of the outline is one open stroke in the old paint, from one end of the edge round to the other.
    expect(rest).toMatchObject({ kind: 'bezier', stroke: '#111111', strokeWidth: 2, fillEnabled: false });
    expect(rest.closed).toBeFalsy();
    expect(rest.nodes).toHaveLength(4);
    // The clicked edge is the last piece: an open stroke between the two anchors in the new paint.
    expect(edge).toMatchObject({ kind: 'bezier', stroke: '#00ff00', strokeWidth: 5, fillEnabled: false });
    expect(edge.closed).toBeFalsy();
    const got = stagePoints(edge);
    expect(got).toHaveLength(2);
    expect(ends.every((end) => got.some((p) => near(p, end)))).toBe(true);
    expect(new Set(pieces.map((piece) => piece.id)).size).toBe(3);
  });

  it('does nothing when the click misses every edge', () => {
    expect(splitInkEdge(box, { x: 120, y: 60 }, 4, '#00ff00', 5)).toBeUndefined();
    expect(splitInkEdge(oval, { x: 101, y: 51 }, 1, '#00ff00', 5)).toBeUndefined();
  });
});

/** A square even-odd fill of the merge layer. */
function square(id: string, x: number, fill: string): Shape {
  const points = [
    { x, y: 0 },
    { x: x + 10, y: 0 },
    { x: x + 10, y: 10 },
    { x, y: 10 },
  ];
  return { ...rectangle(id, { kind: 'polygon', fill, strokeWidth: 0, drawingMode: 'merge', fillRule: 'evenodd' }), width: 0, height: 0, contours: [points] };
}

function mergeStore(shapes: Shape[]): EditorStore {
  const project: Project = minimalProject();
  project.layers[0].drawingMode = 'merge';
  keyAtFrame(project.layers[0], 0).shapes = shapes;
  const store = createEditorStore(project);
  setActiveLayer(store, project.layers[0].id);
  return store;
}

describe('the Paint bucket on a merge layer', () => {
  it('joins the repainted fill with the touching fill of its colour and tells the floating artwork which id was absorbed', async () => {
    // "moved" floats on top of the paint; the bucket repaints its blue neighbour in its colour.
    const store = mergeStore([square('blue', 0, '#0000ff'), square('moved', 10, '#ff0000')]);
    const layer = store.state.document.value.layers[0];
    const record: PendingMergeCompletion = {
      document: store.state.document.value,
      history: store.state.history.value,
      layer: layer.id,
      key: 0,
      frame: 0,
      scope: [],
      revision: store.state.revision.value,
      selection: { kind: 'objects', selected: ['moved'] },
      vacatedInk: [],
    };
    selectionExtras(store).pendingCompletions.value = [record];
    const job: DrawingJob = { kind: 'paint', tool: 'bucket', point: { x: 5, y: 5 }, radius: 4, fill: '#ff0000', stroke: '#000000', width: 1, gap: 0, inkScope: 'object' };
    const run: DrawingJobRun = {
      store,
      context: { document: store.state.document.value, frame: 0, layerId: layer.id, groupScope: '' },
      check: () => {},
    };
    await bucketClick({ setSearch: () => {} })(job, run);
    const shapes = keyAtFrame(store.state.document.value.layers[0], 0).shapes;
    expect(store.state.undoLabel.value).toBe('Paint fill');
    // One red fill is left: the two squares became one shape.
    expect(shapes).toHaveLength(1);
    const survivor = shapes[0];
    expect(survivor.fill).toBe('#ff0000');
    expect(store.state.selection.value).toEqual([survivor.id]);
    // The pending record floats the survivor, remembered as it now is.
    const [pending] = selectionExtras(store).pendingCompletions.peek();
    expect(pending.selection).toEqual({ kind: 'objects', selected: [survivor.id] });
    const remembered = keyAtFrame(pending.document.layers[0], 0).shapes;
    expect(remembered.map((shape) => shape.id)).toEqual([survivor.id]);
    expect(JSON.stringify(remembered[0])).toBe(JSON.stringify(survivor));
  });
});

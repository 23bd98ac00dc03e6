import { describe, expect, it } from 'vitest';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { ContourPoint, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { stageVertices } from './anchorGeometry';
import {
  continuableEndpoint,
  convertSelectedAnchors,
  deleteSelectedNodes,
  dissolveSelectedAnchor,
  insertAnchorAfterSelection,
  joinBezierEndpoints,
  nudgeSelectedNodes,
  setPathClosed,
  splitPathAtAnchor,
} from './anchorCommands';

const path = (id: string, nodes: ContourPoint[], fields: Partial<Shape> = {}): Shape =>
  makeShape({ id, kind: 'bezier', nodes, fillEnabled: false, strokeWidth: 2, controlBounds: true, ...fields });
const line = (id: string, ...xs: number[]) => path(id, xs.map((x) => ({ x, y: 0 })));

function storeWith(shapes: Shape[], picked?: { shapeId: string; indices: number[] }, locked = false): EditorStore {
  const project = createProject();
  project.layers[0].keys[0].shapes = shapes;
  project.layers[0].locked = locked;
  const store = createEditorStore(project);
  if (picked) setSelection(store, [picked.shapeId], { ...picked, picked: { index: picked.indices[0], part: 'anchor' } });
  return store;
}

const key = (store: EditorStore) => store.state.document.value.layers[0].keys[0].shapes;
const anchorsOf = (store: EditorStore, id: string) => stageVertices(key(store).find((shape) => shape.id === id)!).map((v) => v.anchor);

describe('anchor commands', () => {
  it.each([
    ['deletes picked anchors', [line('a', 0, 50, 100)], [1], true, 'Delete vector nodes', [{ x: 0, y: 0 }, { x: 100, y: 0 }]],
    ['refuses to leave an open path with one anchor', [line('a', 0, 100)], [0], false, undefined, [{ x: 0, y: 0 }, { x: 100, y: 0 }]],
  ])('%s', (_name, shapes, indices, done, label, expected) => {
    const store = storeWith(shapes, { shapeId: 'a', indices });
    expect(deleteSelectedNodes(store)).toBe(done);
    expect(store.state.undoLabel.value).toBe(label);
    expect(anchorsOf(store, 'a')).toEqual(expected);
    if (!done) expect(store.state.notice.value).toBe('Keep at least two anchors in open paths and three in closed contours.');
  });

  it('nudges picked anchors by the stage offset as "Nudge vector nodes"', () => {
    const store = storeWith([line('a', 0, 100)], { shapeId: 'a', indices: [1] });
    expect(nudgeSelectedNodes(store, 0, 10)).toBe(true);
    expect(anchorsOf(store, 'a')).toEqual([{ x: 0, y: 0 }, { x: 100, y: 10 }]);
    expect(store.state.undoLabel.value).toBe('Nudge vector nodes');
  });

  it('inserts after the picked anchor at the segment position, and dissolving it again restores the path exactly', () => {
    const store = storeWith([line('a', 0, 100)], { shapeId: 'a', indices: [0] });
    expect(insertAnchorAfterSelection(store, 50)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Insert Bezier anchor');
    expect(anchorsOf(store, 'a')[1]).toEqual({ x: 50, y: 0 });
    expect(store.state.nodeSelection.value?.indices).toEqual([1]);
    expect(dissolveSelectedAnchor(store)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Dissolve redundant curve anchor');
    expect(anchorsOf(store, 'a')).toEqual([{ x: 0, y: 0 }, { x: 100, y: 0 }]);
  });

  it('refuses to dissolve an anchor that shapes the curve and leaves the artwork alone', () => {
    const corner = path('a', [{ x: 0, y: 0 }, { x: 50, y: 40 }, { x: 100, y: 0 }], { fillEnabled: true, strokeWidth: 0 });
    const store = storeWith([corner], { shapeId: 'a', indices: [1] });
    expect(dissolveSelectedAnchor(store)).toBe(false);
    expect(store.state.status.value).toBe('This anchor cannot be removed without changing the curve. Artwork is unchanged.');
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it.each(['smooth', 'corner'] as const)('converts picked anchors to %s', (kind) => {
    const start = kind === 'smooth' ? path('a', [{ x: 0, y: 0 }, { x: 50, y: 40 }, { x: 100, y: 0 }]) : path('a', [{ x: 0, y: 0 }, { x: 50, y: 40, in: { x: 30, y: 40 }, out: { x: 70, y: 40 } }, { x: 100, y: 0 }]);
    const store = storeWith([start], { shapeId: 'a', indices: [1] });
    expect(convertSelectedAnchors(store, kind)).toBe(true);
    expect(store.state.undoLabel.value).toBe(`Convert anchors to ${kind}`);
    const middle = stageVertices(key(store)[0])[1];
    if (kind === 'corner') expect([middle.in, middle.out]).toEqual([undefined, undefined]);
    // A smooth anchor between neighbours at equal height gets level handles.
    else expect([middle.in!.y, middle.out!.y]).toEqual([40, 40]);
  });

  it('splits an open path at an interior anchor into two selected paths', () => {
    const store = storeWith([line('a', 0, 50, 100)], { shapeId: 'a', indices: [1] });
    expect(splitPathAtAnchor(store)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Split Bezier path');
    expect(key(store).map((shape) => stageVertices(shape).map((v) => v.anchor.x))).toEqual([[0, 50], [50, 100]]);
    expect(store.state.selection.value).toEqual(key(store).map((shape) => shape.id));
  });

  it('closes and opens the focused path', () => {
    const store = storeWith([line('a', 0, 50, 100)], { shapeId: 'a', indices: [0] });
    expect(setPathClosed(store, true)).toBe(true);
    expect([store.state.undoLabel.value, key(store)[0].closed]).toEqual(['Close Bezier path', true]);
    expect(setPathClosed(store, false)).toBe(true);
    expect([store.state.undoLabel.value, key(store)[0].closed]).toEqual(['Open Bezier path', undefined]);
  });

  it.each([
    ['joins two adjacent paths that meet', [line('a', 0, 50), line('b', 50, 100)], ['a', 'b'], 'Join Bezier paths', ''],
    ['refuses paths that are not adjacent in the stack', [line('a', 0, 50), line('x', 200, 300), line('b', 50, 100)], ['a', 'b'], undefined, 'Join two adjacent paths in the current group.'],
    ['refuses paths of different paint', [line('a', 0, 50), { ...line('b', 50, 100), stroke: '#ff0000' }], ['a', 'b'], undefined, 'Join requires matching paint and affine bases with coincident endpoints.'],
  ])('%s', (_name, shapes, selected, label, status) => {
    const store = storeWith(shapes);
    setSelection(store, selected);
    joinBezierEndpoints(store);
    expect(store.state.undoLabel.value).toBe(label);
    if (label) {
      expect(key(store)).toHaveLength(1);
      expect(stageVertices(key(store)[0]).map((v) => v.anchor.x)).toEqual([0, 50, 100]);
      expect(store.state.selection.value).toEqual([key(store)[0].id]);
    } else expect(store.state.status.value).toBe(status);
  });

  it('changes nothing on a locked layer', () => {
    const store = storeWith([line('a', 0, 50, 100)], { shapeId: 'a', indices: [1] }, true);
    const results = [deleteSelectedNodes(store), nudgeSelectedNodes(store, 1, 0), convertSelectedAnchors(store, 'smooth'), splitPathAtAnchor(store), setPathClosed(store, true)];
    expect(results).toEqual([false, false, false, false, false]);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it.each([
    ['the last anchor of an open path', line('a', 0, 50, 100), 2, 2],
    ['the first anchor of an open path', line('a', 0, 50, 100), 0, 0],
    ['an interior anchor', line('a', 0, 50, 100), 1, undefined],
    ['an anchor of a closed path', { ...line('a', 0, 50, 100), closed: true }, 2, undefined],
  ])('the Pen continues from %s', (_name, shape, index, expected) => {
    const store = storeWith([shape], { shapeId: 'a', indices: [index] });
    expect(continuableEndpoint(store)?.index).toBe(expected);
  });
});

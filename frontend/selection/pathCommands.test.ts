import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Shape } from '../document/records';
import '../geometry/geometryOperations';
import { runGeometryRequest } from '../geometry/geometryClient';
import { handleGeometryRequest } from '../geometry/geometryDispatcher';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { makeShape } from '../geometry/testShapes';
import {
  applyFittedContours,
  cancelContourFit,
  contourFitPreviewOf,
  convertToEditablePath,
  previewFittedContours,
  simplifyPaths,
  simplifySelectedArtwork,
  smoothPaths,
} from './pathCommands';

function storeWith(shapes: Shape[], selected: string[]): EditorStore {
  const project = createProject();
  project.layers[0].keys[0].shapes = shapes;
  project.layers[0].drawingMode = 'object';
  const store = createEditorStore(project);
  setSelection(store, selected);
  return store;
}

const key = (store: EditorStore) => store.state.document.value.layers[0].keys[0].shapes;
/** A round blob of 24 whole-number vertices. */
const ring = Array.from({ length: 24 }, (_, k) => ({ x: 50 + Math.round(40 * cos((k * Math.PI) / 12)), y: 50 + Math.round(40 * sin((k * Math.PI) / 12)) }));
const blob = makeShape({ id: 'blob', kind: 'polygon', fillRule: 'evenodd', contours: [ring], width: 100, height: 100 });
const pencil = (id: string, points: [number, number][]) => makeShape({ id, kind: 'path', strokeWidth: 2, fillEnabled: false, points: points.map(([x, y]) => ({ x, y })) });

beforeEach(() => {
  // The worker's operations run in this thread.
  setGeometryRunner(
    (request) =>
      new Promise((resolve, reject) => handleGeometryRequest(request, (response) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result)))),
  );
});
afterEach(() => setGeometryRunner(runGeometryRequest));

describe('path commands', () => {
  it('converts selected primitives to editable Bezier paths and chooses the Subselection', () => {
    const store = storeWith([makeShape({ id: 'e', kind: 'ellipse', width: 40, height: 20 }), makeShape({ id: 'b', kind: 'brush', points: [{ x: 0, y: 0 }] })], ['e', 'b']);
    let chosen = false;
    expect(convertToEditablePath(store, () => (chosen = true))).toBe(true);
    expect(store.state.undoLabel.value).toBe('Convert to editable Bézier path');
    expect(key(store).map((shape) => [shape.id, shape.kind, shape.closed])).toEqual([['e', 'bezier', true], ['b', 'brush', undefined]]);
    expect(key(store)[0].nodes).toHaveLength(4);
    expect(chosen).toBe(true);
  });

  it.each([
    [false, 'Smooth paths', [{ x: 0, y: 0 }, { x: 10, y: 5 }, { x: 20, y: 0 }]],
    [true, 'Straighten paths', [{ x: 0, y: 0 }, { x: 20, y: 0 }]],
  ])('smooths or straightens a Pencil path (straighten %s)', (straighten, label, points) => {
    const store = storeWith([pencil('p', [[0, 0], [10, 10], [20, 0]])], ['p']);
    expect(smoothPaths(store, straighten)).toBe(true);
    expect(store.state.undoLabel.value).toBe(label);
    const shape = key(store)[0];
    expect(shape.points.map((p) => ({ x: p.x + shape.x, y: p.y + shape.y }))).toEqual(points);
  });

  it.each([
    [0.5, 'Simplify paths', 2, ''],
    [0, undefined, 5, 'Error: Simplification tolerance must be greater than zero and at most 100 stage units.'],
  ])('simplifies a Pencil path with tolerance %s', (tolerance, label, count, notice) => {
    const store = storeWith([pencil('p', [[0, 0], [5, 0.1], [10, 0], [15, 0.1], [20, 0]])], ['p']);
    simplifyPaths(store, tolerance);
    expect(store.state.undoLabel.value).toBe(label);
    expect(key(store)[0].points).toHaveLength(count);
    expect(store.state.notice.value).toBe(notice);
  });

  it('previews fitted contours, discards the preview on cancel and applies a new one as one step', async () => {
    const store = storeWith([blob], ['blob']);
    expect(await previewFittedContours(store, 'subselect', 0.5)).toBe(true);
    expect(store.state.status.value).toBe('Fitted outline preview — Apply or Cancel');
    expect(contourFitPreviewOf(store).value?.fitted).toEqual(['blob']);
    expect(cancelContourFit(store)).toBe(true);
    expect(applyFittedContours(store, 'subselect', 0.5)).toBe(false);
    await previewFittedContours(store, 'subselect', 0.5);
    // A changed tolerance invalidates the preview.
    expect(applyFittedContours(store, 'subselect', 0.4)).toBe(false);
    await previewFittedContours(store, 'subselect', 0.5);
    expect(applyFittedContours(store, 'subselect', 0.5)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Fit selected contours');
    expect(key(store)[0].contours![0].some((vertex) => vertex.in || vertex.out)).toBe(true);
  });

  it('reports when simplifying the selected artwork removes nothing', async () => {
    const store = storeWith([makeShape({ id: 'r', kind: 'rectangle', width: 10, height: 10 })], ['r']);
    expect(await simplifySelectedArtwork(store)).toBe(false);
    expect(store.state.status.value).toBe('No more vertices can be safely removed from this selection');
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('simplifies the selected artwork as one step and says how many vertices went', async () => {
    const store = storeWith([blob], ['blob']);
    expect(await simplifySelectedArtwork(store)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Simplify selected artwork');
    const left = store.state.document.value.layers[0].keys[0].shapes.flatMap((shape) => shape.contours ?? []).reduce((n, contour) => n + contour.length, 0);
    expect(store.state.status.value).toBe(`Removed ${24 - left} vertices from selection`);
  });
});

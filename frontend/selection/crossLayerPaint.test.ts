import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Point, Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { makeShape, ringArea } from '../geometry/testShapes';
import { cancelCrossLayerEdit } from './crossLayerMerge';
import { resolveLayerPaint, selectPaintAcrossLayers, selectsPaint, type LayerPaintRequest } from './crossLayerPaint';
import { selectionExtras } from './selectionState';
import { crossLayerDocument, editCrossLayerArtwork, withPaintCuts } from './crossLayerSelection';
import { pickedShapes } from './crossLayerTool';
import { stageCorners } from '../geometry/shapeBounds';

afterEach(() => setGeometryRunner(runGeometryRequest));

const paint = (id: string, x: number, fill = '#0000ff'): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 20, height: 20, fill, drawingMode: 'merge' });
const box = (x0: number, y0: number, x1: number, y1: number): Point[] => [
  { x: x0, y: y0 },
  { x: x1, y: y0 },
  { x: x1, y: y1 },
  { x: x0, y: y1 },
];
const item = (layer: string, id: string) => JSON.stringify([layer, 0, id]);

/** A merge layer under an object layer: paint at 0 and 100 below, an object at 0 above. */
function layeredStore() {
  const project: Project = minimalProject();
  project.layers = [
    { id: 'paint', name: 'Paint', visible: true, locked: false, drawingMode: 'merge', keys: [{ frame: 0, shapes: [paint('near', 0), paint('far', 100, '#ff0000')] }] },
    { id: 'objects', name: 'Objects', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [makeShape({ id: 'o', kind: 'rectangle', x: 2, y: 2, width: 10, height: 10 })] }] },
  ];
  return createEditorStore(project);
}

describe('resolving one merge layer\'s selected paint', () => {
  const shapes = [paint('a', 0), paint('b', 30), paint('c', 60)];
  const polygon = box(-5, -5, 45, 25);
  it.each([
    ['complete drawings', { mask: [], footprint: [], whole: ['a'] }, { selected: ['a'], crossed: [], leftOut: 0 }],
    ['candidates inside and crossed by the edge', { mask: [], footprint: [[[[0, 0]]]], cutCandidates: ['a', 'b'] }, { selected: ['a'], crossed: ['b'], leftOut: 0 }],
    ['candidates too fine to cut', { mask: [], footprint: [[[[0, 0]]]], cutCandidates: ['a', 'c'], omitted: ['c'] }, { selected: ['a'], crossed: [], leftOut: 1 }],
    ['no paint enclosed', { mask: [], footprint: [], cutCandidates: [] }, { selected: [], crossed: [], leftOut: 0 }],
  ])('%s', (_name, answer, expected) => {
    expect(resolveLayerPaint(shapes, polygon, answer)).toEqual(expected);
  });

  it.each([
    ['no answer', null],
    ['no footprint', { whole: ['a'] }],
    ['a shape the key does not hold', { mask: [], footprint: [], whole: ['ghost'] }],
    ['candidates that are not ids', { mask: [], footprint: [], cutCandidates: [7] }],
    ['an omission the key does not hold', { mask: [], footprint: [[[[0, 0]]]], cutCandidates: ['a'], omitted: ['ghost'] }],
  ])('refuses an answer with %s', (_name, answer) => {
    expect(() => resolveLayerPaint(shapes, polygon, answer)).toThrow('Geometry worker returned an invalid layer selection.');
  });

  it('takes a box or lasso as paint selection only beyond one screen pixel', () => {
    expect([selectsPaint(box(0, 0, 0.4, 0.4), 2), selectsPaint(box(0, 0, 0.6, 0.1), 2), selectsPaint(box(0, 0, 3, 3), 1)]).toEqual([false, true, true]);
  });
});

describe('selecting paint across layers', () => {
  it('asks the worker for the merge layer and picks the enclosed paint with the objects above it', async () => {
    runGeometryInThisThread();
    const store = layeredStore();
    const done = selectPaintAcrossLayers(store, box(-5, -5, 30, 30), 'replace', { unchanged: () => true });
    expect([store.state.status.value, store.state.busy.value !== '']).toEqual(['Selecting paint across layers…', true]);
    expect(await done).toBe(true);
    expect(store.state.notice.value).toBe('');
    expect(store.state.status.value).toBe('Paint selected across layers.');
    expect(store.state.busy.value).toBe('');
    expect(new Set(selectionExtras(store).crossLayerItems.value)).toEqual(new Set([item('paint', 'near'), item('objects', 'o')]));
  });

  it('adds to the picks by mode and reports paint it could not take whole', async () => {
    const store = layeredStore();
    selectionExtras(store).crossLayerItems.value = [item('paint', 'far')];
    const request: LayerPaintRequest = async () => ({ mask: [], footprint: [[[[0, 0]]]], cutCandidates: ['near', 'far'], omitted: ['far'] });
    expect(await selectPaintAcrossLayers(store, box(-5, -5, 30, 30), 'add', { unchanged: () => true, request })).toBe(true);
    expect(store.state.status.value).toBe('Selected the paint that could be resolved. Some drawings were too fine to cut and were left out.');
    expect(new Set(selectionExtras(store).crossLayerItems.value)).toEqual(new Set([item('paint', 'far'), item('paint', 'near'), item('objects', 'o')]));
  });

  it.each([
    ['an invalid answer', async () => ({ mask: [], footprint: [], whole: ['o'] }), () => true, 'Error: Geometry worker returned an invalid layer selection.'],
    ['a view changed while the worker ran', async () => ({ mask: [], footprint: [], whole: ['near'] }), () => false, 'Error: Selection changed before the paint could be selected.'],
    ['a worker failure', async () => Promise.reject(new Error('Geometry worker stopped.')), () => true, 'Error: Geometry worker stopped.'],
  ] as [string, LayerPaintRequest, () => boolean, string][])('keeps the picks on %s', async (_name, request, unchanged, notice) => {
    const store = layeredStore();
    selectionExtras(store).crossLayerItems.value = [item('objects', 'o')];
    expect(await selectPaintAcrossLayers(store, box(-5, -5, 30, 30), 'replace', { unchanged, request })).toBe(false);
    expect(store.state.notice.value).toBe(notice);
    expect(selectionExtras(store).crossLayerItems.value).toEqual([item('objects', 'o')]);
    expect(store.state.busy.value).toBe('');
  });

  it('drops the answer when the picks change while the worker runs', async () => {
    const store = layeredStore();
    let answer: (value: unknown) => void = () => {};
    const request: LayerPaintRequest = () => new Promise((resolve) => (answer = resolve));
    const done = selectPaintAcrossLayers(store, box(-5, -5, 30, 30), 'replace', { unchanged: () => true, request });
    selectionExtras(store).crossLayerItems.value = [item('objects', 'o')];
    answer({ mask: [], footprint: [], whole: ['near'] });
    expect(await done).toBe(false);
    expect(store.state.notice.value).toBe('Error: Selection changed before the paint could be selected.');
    expect(selectionExtras(store).crossLayerItems.value).toEqual([item('objects', 'o')]);
  });

  it('is cancelled by Escape without changing the picks or saying anything', async () => {
    const store = layeredStore();
    const request: LayerPaintRequest = (_shapes, _polygon, signal) => new Promise((_resolve, reject) => signal.addEventListener('abort', () => reject(new Error('aborted'))));
    const done = selectPaintAcrossLayers(store, box(-5, -5, 30, 30), 'replace', { unchanged: () => true, request });
    expect(cancelCrossLayerEdit(store)).toBe(true);
    expect(await done).toBe(false);
    expect([store.state.notice.value, store.state.status.value, store.state.busy.value, selectionExtras(store).crossLayerItems.value]).toEqual(['', '', '', []]);
  });
});

describe('cutting paint across layers at the selection\'s edge', () => {
  /** Two merge layers, each with a 20 × 20 drawing at the origin. */
  function twoPaintLayers() {
    const project: Project = minimalProject();
    project.layers = [
      { id: 'low', name: 'Low', visible: true, locked: false, drawingMode: 'merge', keys: [{ frame: 0, shapes: [paint('low-square', 0)] }] },
      { id: 'high', name: 'High', visible: true, locked: false, drawingMode: 'merge', keys: [{ frame: 0, shapes: [paint('high-square', 0, '#ff0000')] }] },
    ];
    return createEditorStore(project);
  }
  /** The x extent of a drawing, rounded. */
  const span = (shape: Shape) => {
    const xs = stageCorners(shape).map((p) => p.x);
    return [Math.round(Math.min(...xs)), Math.round(Math.max(...xs))];
  };
  /** The x extents of a layer's paint, left to right. */
  const spans = (project: Project, layerId: string) =>
    project.layers
      .find((layer) => layer.id === layerId)!
      .keys[0].shapes.map(span)
      .sort((a, b) => a[0] - b[0]);
  const area = (project: Project, layerId: string) =>
    project.layers.find((layer) => layer.id === layerId)!.keys[0].shapes.reduce((sum, shape) => sum + Math.abs(ringArea(stageCorners(shape))), 0);

  it('picks only the paint inside on each layer and leaves the document as it was', async () => {
    runGeometryInThisThread();
    const store = twoPaintLayers();
    const before = store.state.document.value;
    expect(await selectPaintAcrossLayers(store, box(10, -5, 40, 30), 'replace', { unchanged: () => true })).toBe(true);
    expect(store.state.status.value).toBe('Paint selected across layers.');
    expect(store.state.document.value).toBe(before);
    const seen = crossLayerDocument(store);
    expect([spans(seen, 'low'), spans(seen, 'high')]).toEqual([
      [[0, 10], [10, 20]],
      [[0, 10], [10, 20]],
    ]);
    expect(pickedShapes(store).map(span)).toEqual([[10, 20], [10, 20]]);
  });

  it('moves the inside across both layers and keeps the outside in place', async () => {
    runGeometryInThisThread();
    const store = twoPaintLayers();
    await selectPaintAcrossLayers(store, box(10, -5, 40, 30), 'replace', { unchanged: () => true });
    expect(await editCrossLayerArtwork(store, { kind: 'move', dx: 50, dy: 0 })).toBe(true);
    const after = store.state.document.value;
    expect(store.state.undoLabel.value).toBe('Move cross-layer artwork');
    for (const layer of ['low', 'high']) {
      expect(spans(after, layer)).toEqual([[0, 10], [60, 70]]);
      expect(area(after, layer)).toBeCloseTo(400, 6);
    }
    expect(selectionExtras(store).crossLayerItems.value.map((text) => JSON.parse(text)[0]).sort()).toEqual(['high', 'low']);
    expect(selectionExtras(store).crossLayerCuts.value).toEqual([]);
  });

  it('deletes only the inside and leaves a drawing wholly inside whole', async () => {
    runGeometryInThisThread();
    const store = twoPaintLayers();
    await selectPaintAcrossLayers(store, box(-5, -5, 10, 30), 'replace', { unchanged: () => true });
    expect(await editCrossLayerArtwork(store, { kind: 'delete' })).toBe(true);
    for (const layer of ['low', 'high']) expect(spans(store.state.document.value, layer)).toEqual([[10, 20]]);
  });

  it('drops a cut once the key it was made from changes', async () => {
    runGeometryInThisThread();
    const store = twoPaintLayers();
    await selectPaintAcrossLayers(store, box(10, -5, 40, 30), 'replace', { unchanged: () => true });
    const cuts = selectionExtras(store).crossLayerCuts.value;
    const changed = structuredClone(store.state.document.value);
    expect(withPaintCuts(changed, 0, cuts)).toBe(changed);
  });

  it('adds a second cut to the pieces the first one picked', async () => {
    runGeometryInThisThread();
    const store = twoPaintLayers();
    await selectPaintAcrossLayers(store, box(10, -5, 40, 30), 'replace', { unchanged: () => true });
    expect(await selectPaintAcrossLayers(store, box(-5, -5, 5, 30), 'add', { unchanged: () => true })).toBe(true);
    expect(spans(crossLayerDocument(store), 'low')).toEqual([[0, 5], [5, 10], [10, 20]]);
    expect(pickedShapes(store).map(span).sort((a, b) => a[0] - b[0])).toEqual([[0, 5], [0, 5], [10, 20], [10, 20]]);
  });

  it('sees the paint whole again once the picks leave the pieces (Escape, a click elsewhere)', async () => {
    runGeometryInThisThread();
    const store = twoPaintLayers();
    await selectPaintAcrossLayers(store, box(10, -5, 40, 30), 'replace', { unchanged: () => true });
    expect(crossLayerDocument(store)).not.toBe(store.state.document.value);
    selectionExtras(store).crossLayerItems.value = [];
    expect(crossLayerDocument(store)).toBe(store.state.document.value);
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Point, Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { makeShape } from '../geometry/testShapes';
import { cancelCrossLayerEdit } from './crossLayerMerge';
import { resolveLayerPaint, selectPaintAcrossLayers, selectsPaint, type LayerPaintRequest } from './crossLayerPaint';
import { selectionExtras } from './selectionState';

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
    ['complete drawings', { mask: [], footprint: [], whole: ['a'] }, { selected: ['a'], leftOut: 0 }],
    ['candidates inside and crossed by the edge', { mask: [], footprint: [[[[0, 0]]]], cutCandidates: ['a', 'b'] }, { selected: ['a'], leftOut: 1 }],
    ['candidates too fine to cut', { mask: [], footprint: [[[[0, 0]]]], cutCandidates: ['a', 'c'], omitted: ['c'] }, { selected: ['a'], leftOut: 1 }],
    ['no paint enclosed', { mask: [], footprint: [], cutCandidates: [] }, { selected: [], leftOut: 0 }],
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
    const request: LayerPaintRequest = async () => ({ mask: [], footprint: [[[[0, 0]]]], cutCandidates: ['near', 'far'] });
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

import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore, editorWrites } from '../document/editorStore';
import { setGesture, setSelection } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { makeShape } from '../geometry/testShapes';
import { afterConnectedSearch, cancelConnectedSelection, selectConnectedGesture } from './connectedSelection';

afterEach(() => setGeometryRunner(runGeometryRequest));

const line = (id: string, from: [number, number], to: [number, number]): Shape =>
  makeShape({ id, kind: 'line', x: 0, y: 0, width: 0, height: 0, strokeWidth: 2, points: [{ x: from[0], y: from[1] }, { x: to[0], y: to[1] }] });

function storeWith(shapes: Shape[], merge = false) {
  const project: Project = minimalProject();
  if (merge) project.layers[0].drawingMode = 'merge';
  project.layers[0].keys = [{ frame: 0, shapes }];
  return createEditorStore(project);
}

describe('select connected', () => {
  it('selects the lines joined to the one under the double-click', async () => {
    runGeometryInThisThread();
    const store = storeWith([line('a', [0, 0], [50, 0]), line('b', [50, 0], [50, 50]), line('c', [100, 100], [150, 100])]);
    const search = selectConnectedGesture(store, 'a', { x: 25, y: 0 }, 1, () => 'select');
    expect(store.state.status.value).toBe('Finding connected lines…');
    await search;
    expect(store.state.notice.value).toBe('');
    expect([...store.state.selection.value].sort()).toEqual(['a', 'b']);
    expect(store.state.status.value).toBe('Selected 2 connected lines');
  });

  it('refuses an answer after the selection changed', async () => {
    runGeometryInThisThread();
    const store = storeWith([line('a', [0, 0], [50, 0]), line('b', [50, 0], [50, 50])]);
    const search = selectConnectedGesture(store, 'a', { x: 25, y: 0 }, 1, () => 'select');
    setSelection(store, ['b']);
    await search;
    expect(store.state.notice.value).toBe('Error: Connected line selection changed.');
    expect(store.state.selection.value).toEqual(['b']);
  });

  it('selects after the double-click\u2019s release wrote the same selection again', async () => {
    runGeometryInThisThread();
    const store = storeWith([line('a', [0, 0], [50, 0]), line('b', [50, 0], [50, 50])]);
    setSelection(store, ['a']);
    const search = selectConnectedGesture(store, 'a', { x: 25, y: 0 }, 1, () => 'select');
    setSelection(store, ['a']);
    await search;
    expect(store.state.notice.value).toBe('');
    expect(store.state.status.value).toBe('Selected 2 connected lines');
  });

  it('selects touching paint pieces from a fill on a merge layer, and nothing from the fill of an object layer', async () => {
    runGeometryInThisThread();
    const square = (id: string, x: number) => makeShape({ id, kind: 'rectangle', x, y: 0, width: 20, height: 20, drawingMode: 'merge' });
    const merge = storeWith([square('p', 0), square('q', 20), square('r', 100)], true);
    await selectConnectedGesture(merge, 'p', { x: 10, y: 10 }, 1, () => 'select');
    expect([...merge.state.selection.value].sort()).toEqual(['p', 'q']);
    expect(merge.state.status.value).toBe('Selected 2 connected paint pieces');
    const objects = storeWith([square('p', 0), square('q', 20)]);
    expect(selectConnectedGesture(objects, 'p', { x: 10, y: 10 }, 1, () => 'select')).toBe(false);
  });

  it('leaves a drag begun during the search alone and selects once it has ended', async () => {
    runGeometryInThisThread();
    const store = storeWith([line('a', [0, 0], [50, 0]), line('b', [50, 0], [50, 50])]);
    setSelection(store, ['a']);
    const search = selectConnectedGesture(store, 'a', { x: 25, y: 0 }, 1, () => 'select');
    setGesture(store, true);
    await search;
    expect([store.state.selection.value, store.state.status.value]).toEqual([['a'], 'Finding connected lines…']);
    // The drag's own change of the document does not void the answer.
    editorWrites(store).revision.value += 1;
    setGesture(store, false);
    await Promise.resolve();
    expect([...store.state.selection.value].sort()).toEqual(['a', 'b']);
    expect([store.state.notice.value, store.state.status.value]).toEqual(['', 'Selected 2 connected lines']);
  });

  it.each([
    ['answered', async (_store: ReturnType<typeof storeWith>, search: Promise<void>) => search, 'Selected 2 connected lines'],
    ['cancelled', async (store: ReturnType<typeof storeWith>) => void cancelConnectedSelection(store), 'Connected line selection cancelled.'],
  ])('runs the commands asked for during the search, in order, once it is %s', async (_name, end, status) => {
    runGeometryInThisThread();
    const store = storeWith([line('a', [0, 0], [50, 0]), line('b', [50, 0], [50, 50])]);
    const ran: string[] = [];
    const search = selectConnectedGesture(store, 'a', { x: 25, y: 0 }, 1, () => 'select') as Promise<void>;
    afterConnectedSearch(store, () => ran.push(`first: ${store.state.status.value}`));
    afterConnectedSearch(store, () => ran.push('second'));
    expect(ran).toEqual([]);
    await end(store, search);
    expect(ran).toEqual([`first: ${status}`, 'second']);
    afterConnectedSearch(store, () => ran.push('at once'));
    expect(ran.at(-1)).toBe('at once');
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { minimalProject } from '../document/fixtures/fixtures';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { stageBounds } from '../geometry/shapeBounds';
import { cancelPaintRegionWork, requestPaintRegionSelection } from './paintRegionSelection';
import { paintRegionOf } from './selectionState';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setGroupScope, setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { copyPaintRegion, copySelection, pasteShapes, tabClipboards } from './artworkClipboardCommands';
import { selectionExtras } from './selectionState';

const rect = (id: string, x: number, groups?: string[]): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, ...(groups ? { groups } : {}) });

function storeWith(shapes: Shape[], extra: (project: Project) => void = () => {}): EditorStore {
  const project = createProject();
  project.layers[0].keys[0].shapes = shapes;
  extra(project);
  return createEditorStore(project);
}

const key = (store: EditorStore) => store.state.document.value.layers[0].keys[0].shapes;
const byId = (store: EditorStore, id: string) => key(store).find((shape) => shape.id === id) as Shape;

describe('copy, cut, paste and duplicate', () => {
  it('offsets every Paste by (16, 16) from where it was copied, Paste in place by nothing, and selects what it pasted', () => {
    const store = storeWith([rect('a', 10), rect('b', 50)]);
    setSelection(store, ['a']);
    expect(copySelection(store, false)).toBe(true);
    const first = pasteShapes(store, 'paste')!;
    const second = pasteShapes(store, 'paste')!;
    const third = pasteShapes(store, 'inPlace')!;
    expect([first, second, third].map((outcome) => [byId(store, outcome.ids[0]).x, byId(store, outcome.ids[0]).y])).toEqual([[26, 16], [26, 16], [10, 0]]);
    expect(new Set([first.ids[0], second.ids[0], third.ids[0], 'a']).size).toBe(4);
    expect(store.state.selection.value).toEqual(third.ids);
    expect(store.state.undoLabel.value).toBe('Paste in place');
  });

  it('duplicates the selection as "Duplicate shapes" without touching the clipboard', () => {
    const store = storeWith([rect('a', 10), rect('b', 50)]);
    setSelection(store, ['b']);
    const outcome = pasteShapes(store, 'duplicate')!;
    expect(byId(store, outcome.ids[0])).toMatchObject({ x: 66, y: 16 });
    expect(store.state.undoLabel.value).toBe('Duplicate shapes');
    expect(tabClipboards(store).artwork.value).toBeNull();
  });

  it('recreates the inner groups with new ids and no outer group when members copied inside a group are pasted outside it', () => {
    const store = storeWith([rect('a', 0, ['outer', 'inner']), rect('b', 10, ['outer', 'inner']), rect('c', 20, ['outer'])]);
    setGroupScope(store, ['outer']);
    setSelection(store, ['a', 'b']);
    copySelection(store, false);
    setGroupScope(store, []);
    const { ids } = pasteShapes(store, 'paste')!;
    const groups = ids.map((id) => byId(store, id).groups);
    expect(groups[0]).toHaveLength(1);
    expect(groups[0]).toEqual(groups[1]);
    expect(groups[0]![0]).not.toBe('inner');
    expect(key(store).slice(-2).map((shape) => shape.id)).toEqual(ids);
  });

  it('pastes inside an entered group just above its topmost member', () => {
    const store = storeWith([rect('a', 0, ['g']), rect('b', 10, ['g']), rect('top', 20)]);
    setSelection(store, ['top']);
    copySelection(store, false);
    setGroupScope(store, ['g']);
    const { ids } = pasteShapes(store, 'inPlace')!;
    expect(key(store).map((shape) => shape.id)).toEqual(['a', 'b', ids[0], 'top']);
    expect(byId(store, ids[0]).groups).toEqual(['g']);
  });

  it('cuts the selection and pastes it back with the same look', () => {
    const store = storeWith([rect('a', 10), rect('b', 50)]);
    setSelection(store, ['a']);
    copySelection(store, true);
    expect(key(store).map((shape) => shape.id)).toEqual(['b']);
    expect(store.state.undoLabel.value).toBe('Delete selection');
    const { ids } = pasteShapes(store, 'inPlace')!;
    const { id: _id, ...look } = byId(store, ids[0]);
    expect(look).toEqual((({ id: _a, ...rest }) => rest)(rect('a', 10)));
  });

  it('cuts on an object layer with opacity bindings as "Cut selection", removing the cut shapes\' bindings', () => {
    const store = storeWith([rect('a', 10), rect('b', 50)], (project) => {
      project.layers[0].drawingMode = 'object';
      project.opacityBindings = [{ layerId: project.layers[0].id, shapeId: 'a', start: 0, end: 4, keys: [{ frame: 0, opacity: 1 }, { frame: 4, opacity: 0 }] }];
    });
    setSelection(store, ['a']);
    expect(copySelection(store, true)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Cut selection');
    expect(store.state.document.value.opacityBindings ?? []).toEqual([]);
  });

  it('keeps one clipboard per document tab', () => {
    const first = storeWith([rect('a', 10)]);
    const second = storeWith([rect('b', 10)]);
    setSelection(first, ['a']);
    copySelection(first, false);
    expect(pasteShapes(second, 'paste')).toBeNull();
  });

  it.each([
    ['a symbol instance whose symbol is not in the document', [makeShape({ id: 's', kind: 'symbol', symbolId: 'elsewhere' })], 'object', 'Paste symbol instances into an object layer in their source document.', 'status'],
    ['grouped shapes onto a merge layer', [rect('g1', 0, ['g']), rect('g2', 5, ['g'])], 'merge', 'Paste groups into an object drawing layer.', 'status'],
    ['a bitmap fill whose asset is missing', [rect('p', 0)].map((shape) => ({ ...shape, bitmap: { assetId: 'gone', x: 0, y: 0, width: 10, height: 10 } })), 'object', 'Paste requires the source bitmap asset in this document.', 'notice'],
    ['artwork 32 groups deep into an entered group', [rect('d', 0, Array.from({ length: 32 }, (_, i) => `n${i}`))], 'object', 'Groups support at most 32 nested levels.', 'notice'],
  ] as const)('refuses to paste %s', (_case, shapes, mode, message, line) => {
    const store = storeWith([rect('host', 0, ['entered'])], (project) => void (project.layers[0].drawingMode = mode));
    tabClipboards(store).artwork.value = { shapes: shapes as Shape[], depth: 0 };
    if (message === 'Groups support at most 32 nested levels.') setGroupScope(store, ['entered']);
    const before = store.state.document.value;
    expect(pasteShapes(store, 'paste')).toBeNull();
    expect(store.state.document.value).toBe(before);
    if (line === 'status') expect(store.state.status.value).toBe(message);
    else expect(store.state.notice.value).toBe(`Error: ${message}`);
  });

  it('leaves pasted shapes on a merge layer floating above the paint as a pending completion', () => {
    const store = storeWith([rect('a', 10)], (project) => void (project.layers[0].drawingMode = 'merge'));
    setSelection(store, ['a']);
    copySelection(store, false);
    const outcome = pasteShapes(store, 'paste')!;
    expect(outcome.merge).toBe(true);
    expect(key(store).map((shape) => shape.id)).toEqual(['a', ...outcome.ids]);
    expect(selectionExtras(store).pendingCompletions.value.map((pending) => pending.selection)).toEqual([{ kind: 'objects', selected: outcome.ids }]);
  });
});

describe('copy and cut of a paint region', () => {
  afterEach(() => setGeometryRunner(runGeometryRequest));

  function regionStore() {
    runGeometryInThisThread();
    const project = minimalProject();
    project.layers[0].drawingMode = 'merge';
    project.layers[0].keys = [{ frame: 0, shapes: [makeShape({ id: 'paint', kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, fill: '#0000ff', drawingMode: 'merge' })] }];
    return createEditorStore(project);
  }
  const rightHalf = [{ x: 20, y: -10 }, { x: 60, y: -10 }, { x: 60, y: 50 }, { x: 20, y: 50 }];
  const extent = (shapes: readonly Shape[]) => [Math.min(...shapes.map((shape) => stageBounds(shape).left)), Math.max(...shapes.map((shape) => stageBounds(shape).right))];

  it('copies the paint inside the region to the clipboard and leaves the key alone', async () => {
    const store = regionStore();
    await requestPaintRegionSelection(store, rightHalf, 'replace', () => true);
    const before = store.state.document.value;
    expect(await copyPaintRegion(store, false)).toBe(true);
    expect(store.state.status.value).toBe('Copied paint region');
    expect(store.state.document.value).toBe(before);
    const [left, right] = extent(tabClipboards(store).artwork.value!.shapes);
    expect(left).toBeCloseTo(20, 6);
    expect(right).toBeCloseTo(40, 6);
  });

  it('cuts the region as one step, keeping the outside paint, and the cut paint pastes back', async () => {
    const store = regionStore();
    await requestPaintRegionSelection(store, rightHalf, 'replace', () => true);
    expect(await copyPaintRegion(store, true)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Cut paint region');
    expect(paintRegionOf(store).value).toBeNull();
    const [, right] = extent(key(store));
    expect(right).toBeCloseTo(20, 6);
    const { ids } = pasteShapes(store, 'inPlace')!;
    const [left] = extent(key(store).filter((shape) => ids.includes(shape.id)));
    expect(left).toBeCloseTo(20, 6);
  });

  it('Escape cancels a cut while the paint is split: no step, the clipboard and key as they were', async () => {
    const store = regionStore();
    await requestPaintRegionSelection(store, rightHalf, 'replace', () => true);
    const before = store.state.document.value;
    const cutting = copyPaintRegion(store, true);
    expect(cancelPaintRegionWork(store)).toBe(true);
    expect(await cutting).toBe(false);
    expect(store.state.status.value).toBe('Cut paint region cancelled.');
    expect(store.state.document.value).toBe(before);
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(tabClipboards(store).artwork.value).toBeNull();
  });
});

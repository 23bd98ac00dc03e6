import { afterEach, describe, expect, it } from 'vitest';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { stageBounds } from '../geometry/shapeBounds';
import { makeShape } from '../geometry/testShapes';
import { completePendingMerges, selectionLeftFloating } from './pendingMerges';
import { selectionExtras, type PendingMergeCompletion } from './selectionState';

afterEach(() => setGeometryRunner(runGeometryRequest));

const square = (id: string, x: number, fill: string): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 40, height: 40, fill, drawingMode: 'merge' });

function floatingStore() {
  const project: Project = minimalProject();
  project.layers[0].drawingMode = 'merge';
  project.layers[0].keys = [{ frame: 0, shapes: [square('paint', 0, '#0000ff'), square('moved', 20, '#ff0000')] }];
  const store = createEditorStore(project);
  setSelection(store, ['moved']);
  const record: PendingMergeCompletion = {
    document: store.state.document.value,
    history: store.state.history.value,
    layer: project.layers[0].id,
    key: 0,
    frame: 0,
    scope: [],
    revision: 0,
    selection: { kind: 'objects', selected: ['moved'] },
    vacatedInk: [],
  };
  selectionExtras(store).pendingCompletions.value = [record];
  return { store, record };
}

describe('pending merge completions', () => {
  it('drops floating artwork into the paint below as one step and keeps it selected', async () => {
    runGeometryInThisThread();
    const { store } = floatingStore();
    expect(selectionLeftFloating(store)).toBe(false);
    setSelection(store, []);
    expect(selectionLeftFloating(store)).toBe(true);
    setSelection(store, ['moved']);
    await completePendingMerges(store);
    expect(store.state.notice.value).toBe('');
    expect(store.state.undoLabel.value).toBe('Merge moved paint');
    expect(selectionExtras(store).pendingCompletions.value).toEqual([]);
    const shapes = store.state.document.value.layers[0].keys[0].shapes;
    // The blue paint under the red square is cut away; the red stays whole and on top.
    expect(shapes.at(-1)?.fill).toBe('#ff0000');
    const blue = shapes.filter((shape) => shape.fill === '#0000ff');
    expect(blue.length).toBeGreaterThan(0);
    expect(Math.max(...blue.map((shape) => stageBounds(shape).right))).toBeCloseTo(20, 6);
    expect(store.state.selection.value.length).toBeGreaterThan(0);
    expect(store.state.selection.value.every((id) => shapes.find((shape) => shape.id === id)?.fill === '#ff0000')).toBe(true);
  });

  it('drops a record whose layer is gone without recording anything', async () => {
    const { store, record } = floatingStore();
    selectionExtras(store).pendingCompletions.value = [{ ...record, layer: 'gone' }];
    await completePendingMerges(store);
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(selectionExtras(store).pendingCompletions.value).toEqual([]);
  });

  it('joins the drop to the step of the move that left the artwork floating', async () => {
    runGeometryInThisThread();
    const { store, record } = floatingStore();
    const before = store.state.document.value;
    applyEdit(store, 'Move selection', (draft) => void (draft.layers[0].keys[0].shapes[1].y = 1), true);
    selectionExtras(store).pendingCompletions.value = [{ ...record, document: store.state.document.value, revision: store.state.revision.value }];
    await completePendingMerges(store);
    expect(store.state.notice.value).toBe('');
    expect(store.state.undoLabel.value).toBe('Move selection');
    expect(store.state.document.value.layers[0].keys[0].shapes.at(-1)).toMatchObject({ fill: '#ff0000' });
    expect(store.state.selection.value.length).toBeGreaterThan(0);
    undoEdit(store);
    expect(store.state.document.value).toBe(before);
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});

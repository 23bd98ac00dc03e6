import { describe, expect, it } from 'vitest';
import { pendingMerge, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setGroupScope, setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import {
  clearSelection,
  deleteSelection,
  enterGroup,
  exitGroup,
  focusHasPaint,
  selectMatchingPaint,
  groupSelection,
  pickArtwork,
  selectAllOnLayer,
  ungroupSelection,
} from './selectionCommands';

const rect = (id: string, x: number, groups?: string[]): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, ...(groups ? { groups } : {}) });

function storeWith(shapes: Shape[], extra: (project: ReturnType<typeof createProject>) => void = () => {}): EditorStore {
  const project = createProject();
  project.layers[0].keys[0].shapes = shapes;
  extra(project);
  return createEditorStore(project);
}

const keyIds = (store: EditorStore) => store.state.document.value.layers[0].keys[0].shapes.map((shape) => `${shape.id}:${(shape.groups ?? []).join('/')}`);

describe('selection commands', () => {
  it('groups and ungroups as one undo step each, keeping the members selected', () => {
    const store = storeWith([rect('a', 0), rect('x', 20), rect('b', 40)]);
    setSelection(store, ['a', 'b']);
    expect(groupSelection(store)).toBe(true);
    const group = store.state.document.value.layers[0].keys[0].shapes[2].groups![0];
    expect(keyIds(store)).toEqual(['x:', `a:${group}`, `b:${group}`]);
    expect(store.state.undoLabel.value).toBe('Group selection');
    expect(store.state.selection.value).toEqual(['a', 'b']);
    expect(ungroupSelection(store)).toBe(true);
    expect(keyIds(store)).toEqual(['x:', 'a:', 'b:']);
    expect(store.state.undoLabel.value).toBe('Ungroup selection');
    undoEdit(store);
    undoEdit(store);
    expect(keyIds(store)).toEqual(['a:', 'x:', 'b:']);
  });

  it('does not group on a merge layer', () => {
    const store = storeWith([rect('a', 0), rect('b', 40)], (project) => void (project.layers[0].drawingMode = 'merge'));
    setSelection(store, ['a', 'b']);
    expect(groupSelection(store)).toBe(false);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('enters a selected group and leaves it selecting the group members', () => {
    const store = storeWith([rect('a', 0, ['g']), rect('b', 20, ['g']), rect('c', 40)]);
    setSelection(store, ['a', 'b']);
    expect(enterGroup(store)).toBe(true);
    expect(store.state.groupScope.value).toEqual(['g']);
    expect(store.state.status.value).toBe('Editing group · Escape exits one level');
    // Inside the group a click picks only the member.
    expect(pickArtwork(store, { x: 25, y: 5 }, 1)?.id).toBe('b');
    expect(pickArtwork(store, { x: 45, y: 5 }, 1)).toBeUndefined();
    expect(exitGroup(store)).toBe(true);
    expect(store.state.groupScope.value).toEqual([]);
    expect(store.state.selection.value).toEqual(['a', 'b']);
  });

  it('refuses to enter a group with an unfinished pen path', () => {
    const store = storeWith([rect('a', 0, ['g']), rect('b', 20, ['g'])]);
    setSelection(store, ['a', 'b']);
    expect(enterGroup(store, { penPathOpen: true })).toBe(false);
    expect(store.state.status.value).toBe('Finish or cancel the pen path before entering a group.');
    expect(store.state.groupScope.value).toEqual([]);
  });

  it('selects every in-scope unit and clears', () => {
    const store = storeWith([rect('a', 0, ['g', 'k']), rect('b', 20, ['g']), rect('c', 40)]);
    setGroupScope(store, ['g']);
    selectAllOnLayer(store);
    expect(store.state.selection.value).toEqual(['a', 'b']);
    clearSelection(store);
    expect(store.state.selection.value).toEqual([]);
  });

  it('deletes the selection as one step with the opacity bindings of the removed shapes', () => {
    const store = storeWith([rect('a', 0), rect('b', 20)], (project) => {
      project.duration = 10;
      project.opacityBindings = [{ layerId: project.layers[0].id, shapeId: 'a', start: 0, end: 4, keys: [{ frame: 0, opacity: 1 }, { frame: 4, opacity: 0 }] }];
    });
    setSelection(store, ['a']);
    deleteSelection(store);
    expect(keyIds(store)).toEqual(['b:']);
    expect(store.state.document.value.opacityBindings ?? []).toEqual([]);
    expect(store.state.undoLabel.value).toBe('Delete selection');
    expect(store.state.selection.value).toEqual([]);
  });

  it('deletes the selection of a merge layer as one step once the merge completion answers', async () => {
    const project = createProject();
    project.layers[0].drawingMode = 'merge';
    project.layers[0].keys[0].shapes = [rect('a', 0), rect('b', 20)];
    const store = createEditorStore(project, { normalizeMergeKey: async ({ shapes }) => ({ artwork: shapes }) });
    setSelection(store, ['a']);
    deleteSelection(store);
    await pendingMerge(store);
    expect(keyIds(store)).toEqual(['b:']);
    expect(store.state.undoLabel.value).toBe('Delete selection');
    expect(store.state.status.value).toBe('Delete selection');
    expect(store.state.selection.value).toEqual([]);
  });

  it('does not delete on a locked layer', () => {
    const store = storeWith([rect('a', 0)], (project) => void (project.layers[0].locked = true));
    setSelection(store, ['a']);
    deleteSelection(store);
    expect(keyIds(store)).toEqual(['a:']);
  });
});

describe('select matching paint', () => {
  it.each<['fill' | 'stroke', string[]]>([
    ['fill', ['a', 'c']],
    ['stroke', ['a', 'b']],
  ])('selects the shapes with the focused shape’s %s', (which, expected) => {
    const paint = (id: string, fill: string, stroke: string) => makeShape({ id, kind: 'rectangle', x: 0, y: 0, fill, stroke, strokeWidth: 1 });
    const store = storeWith([paint('a', '#111111', '#222222'), paint('b', '#333333', '#222222'), paint('c', '#111111', '#444444')]);
    setSelection(store, ['a']);
    selectMatchingPaint(store, which);
    expect(store.state.selection.value).toEqual(expected);
    expect(store.state.status.value).toBe(`Selected matching ${which} paint`);
  });

  it('a shape without a stroke has no stroke paint to match', () => {
    const store = storeWith([rect('a', 0)]);
    setSelection(store, ['a']);
    expect(focusHasPaint(store, 'stroke')).toBe(false);
    expect(focusHasPaint(store, 'fill')).toBe(true);
  });
});

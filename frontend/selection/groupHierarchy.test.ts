import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame, setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import {
  anchorUnits,
  dropHierarchySelection,
  groupPaths,
  moveSelectionToGroup,
  placeInGroup,
  startHierarchyDrag,
  type StackPlacement,
} from './groupHierarchy';

const rect = (id: string, groups?: string[]): Shape => makeShape({ id, kind: 'rectangle', ...(groups ? { groups } : {}) });
// Stack: loose a; group g (b, and group h inside it with c); loose d.
const key = [rect('a'), rect('b', ['g']), rect('c', ['g', 'h']), rect('d')];
const paths = (shapes: Shape[]) => shapes.map((shape) => `${shape.id}:${(shape.groups ?? []).join('/')}`);

describe('group hierarchy', () => {
  it('lists the group paths and the anchor units of a destination', () => {
    expect(groupPaths(key).map((path) => path.join(' / '))).toEqual(['g', 'g / h']);
    expect(anchorUnits(key, ['g'])).toEqual([{ unit: 'b', label: 'rectangle · b' }, { unit: 'h', label: 'Group h' }]);
  });

  it.each<[string, string[], readonly string[], StackPlacement, string[]]>([
    ['appends a loose shape after the destination\u2019s children', ['a'], ['g'], { kind: 'append' }, ['b:g', 'c:g/h', 'a:g', 'd:']],
    ['places below an anchor unit', ['d'], ['g'], { kind: 'below', anchor: 'h' }, ['a:', 'b:g', 'd:g', 'c:g/h']],
    ['places above an anchor unit', ['a'], ['g', 'h'], { kind: 'above', anchor: 'c' }, ['b:g', 'c:g/h', 'a:g/h', 'd:']],
    ['moves a whole group to the root, keeping its inner paths', ['b', 'c'], [], { kind: 'append' }, ['a:', 'd:', 'b:g', 'c:g/h']],
  ])('%s', (_name, ids, destination, placement, expected) => {
    expect(paths(placeInGroup(key, ids, [], destination, placement))).toEqual(expected);
  });

  it('refuses moving a group into itself or deeper than 32 levels', () => {
    expect(() => placeInGroup(key, ['b', 'c'], [], ['g', 'h'], { kind: 'append' })).toThrow('Cannot move a group into itself or its descendants.');
    const deep = rect('x', Array.from({ length: 32 }, (_value, index) => `n${index}`));
    expect(() => placeInGroup([deep, rect('y', ['g'])], ['y'], [], deep.groups!, { kind: 'append' })).toThrow('Group nesting exceeds 32.');
  });

  it('moves the selection as one step, enters the destination and reports it', () => {
    const project = createProject();
    project.layers[0].keys[0].shapes = key.map((shape) => ({ ...shape }));
    const store = createEditorStore(project);
    setSelection(store, ['d']);
    expect(moveSelectionToGroup(store, ['g'], { kind: 'append' })).toBe(true);
    expect(store.state.undoLabel.value).toBe('Move selection to group');
    expect(store.state.groupScope.value).toEqual(['g']);
    expect(store.state.status.value).toBe('Moved selection to g');
  });

  describe('dragging the selection onto a destination', () => {
    function dragStore() {
      const project = createProject();
      project.layers[0].keys[0].shapes = key.map((shape) => ({ ...shape }));
      const store = createEditorStore(project);
      setSelection(store, ['d']);
      return store;
    }

    it('moves the dragged units as "Move hierarchy selection"', () => {
      const store = dragStore();
      const token = startHierarchyDrag(store)!;
      expect(dropHierarchySelection(store, token, ['g'], { kind: 'below', anchor: 'h' })).toBe(true);
      expect(store.state.undoLabel.value).toBe('Move hierarchy selection');
      expect(paths(store.state.document.value.layers[0].keys[0].shapes as Shape[])).toEqual(['a:', 'b:g', 'd:g', 'c:g/h']);
    });

    it.each<[string, (store: ReturnType<typeof dragStore>, token: string) => [string | undefined, string[], StackPlacement], string]>([
      ['another token', (_store, token) => [`${token}x`, ['g'], { kind: 'append' }], 'Start a new hierarchy drag from this selection.'],
      ['no token', () => [undefined, ['g'], { kind: 'append' }], 'Start a new hierarchy drag from this selection.'],
      ['a selection changed since the drag started', (store, token) => (setSelection(store, ['a']), [token, ['g'], { kind: 'append' }]), 'Hierarchy source, selection or frame changed. Start a new drag.'],
      ['a frame changed since the drag started', (store, token) => (setCurrentFrame(store, 1), [token, ['g'], { kind: 'append' }]), 'Hierarchy source, selection or frame changed. Start a new drag.'],
      ['a destination no longer offered', (_store, token) => [token, ['gone'], { kind: 'append' }], 'Hierarchy destination or anchor changed.'],
      ['an anchor outside the destination', (_store, token) => [token, ['g'], { kind: 'above', anchor: 'a' }], 'Hierarchy destination or anchor changed.'],
    ])('refuses a drop with %s and changes nothing', (_name, prepare, message) => {
      const store = dragStore();
      const token = startHierarchyDrag(store)!;
      const [carried, destination, placement] = prepare(store, token);
      expect(dropHierarchySelection(store, carried, destination, placement)).toBe(false);
      expect(store.state.status.value).toBe(message);
      expect(store.state.undoLabel.value).toBeUndefined();
    });

    it('takes a token once and refuses a drag while work is pending', () => {
      const store = dragStore();
      const token = startHierarchyDrag(store)!;
      expect(dropHierarchySelection(store, token, ['g'], { kind: 'append' })).toBe(true);
      expect(dropHierarchySelection(store, token, [], { kind: 'append' })).toBe(false);
      expect(store.state.status.value).toBe('Start a new hierarchy drag from this selection.');
      expect(startHierarchyDrag(store, true)).toBeUndefined();
      expect(store.state.status.value).toBe('Finish pending work and select unlocked object artwork before moving hierarchy units.');
    });
  });
});

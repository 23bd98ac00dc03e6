import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { anchorUnits, groupPaths, INTO_ITSELF, moveSelectionToGroup, placeInGroup, type StackPlacement } from './groupHierarchy';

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
    expect(() => placeInGroup(key, ['b', 'c'], [], ['g', 'h'], { kind: 'append' })).toThrow(INTO_ITSELF);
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
});

import { describe, expect, it } from 'vitest';
import {
  createFolder,
  folderPathText,
  moveFolderAmongSiblings,
  moveLayerToFolder,
  removeFolder,
  setFolderLayers,
  stackFolderLayers,
  timelineRows,
  updateFolder,
} from './folders';
import { ids, timelineProject } from './fixtures';
import type { Project } from '../document/records';

// a ⊃ b; layers bottom first: loose, a1 (in a), b1 (in b), a2 (in a), top.
function nested(locked: string[] = []): Project {
  return timelineProject(
    ['loose', 'a1', 'b1', 'a2', 'top'].map((id) => ({
      id,
      locked: locked.includes(id),
      folderId: id.startsWith('a') ? 'a' : id.startsWith('b') ? 'b' : undefined,
    })),
    { folders: [{ id: 'a', name: 'Arms' }, { id: 'b', name: 'Hands', parentId: 'a' }, { id: 'c', name: 'Legs' }] },
  );
}

describe('folder operations', () => {
  it('removing a folder moves its sub-folder and layers to its parent and keeps the stacking order', () => {
    const next = removeFolder(nested(), 'a');
    expect(next.folders).toEqual([{ id: 'b', name: 'Hands' }, { id: 'c', name: 'Legs' }]);
    expect(next.layers.map((layer) => [layer.id, layer.folderId])).toEqual([
      ['loose', undefined], ['a1', undefined], ['b1', 'b'], ['a2', undefined], ['top', undefined],
    ]);
    expect(removeFolder(nested(), 'b').layers.find((layer) => layer.id === 'b1')?.folderId).toBe('a');
  });

  it('stacks the folder layers at the top or bottom keeping their internal order', () => {
    expect(ids(stackFolderLayers(nested(), 'a', 'top'))).toEqual(['loose', 'top', 'a1', 'b1', 'a2']);
    expect(ids(stackFolderLayers(nested(), 'b', 'bottom'))).toEqual(['b1', 'loose', 'a1', 'a2', 'top']);
  });

  const refusals: [string, (project: Project) => unknown, string][] = [
    ['a locked layer in a nested sub-folder blocks stacking', (p) => stackFolderLayers(p, 'a', 'top'), 'Unlock all folder layers before changing their stack order.'],
    ['updating a missing folder', (p) => updateFolder(p, 'x', 'X'), 'Folder missing.'],
    ['removing a missing folder', (p) => removeFolder(p, 'x'), 'Folder missing.'],
    ['moving a missing folder', (p) => moveFolderAmongSiblings(p, 'x', 1), 'Folder missing.'],
    ['a missing layer into a folder', (p) => moveLayerToFolder(p, 'x', 'a'), 'Layer missing.'],
    ['a folder made its own ancestor', (p) => updateFolder(p, 'a', 'Arms', 'b'), 'folder cycle or depth'],
  ];
  it.each(refusals)('%s is refused and changes nothing', (_name, run, message) => {
    const project = nested(['b1']);
    const text = JSON.stringify(project);
    expect(() => run(project)).toThrow(message);
    expect(JSON.stringify(project)).toBe(text);
  });

  it('creates, renames and re-parents folders', () => {
    const { project, id } = createFolder(nested(), 'New folder', 'c');
    expect(project.folders?.at(-1)).toEqual({ id, name: 'New folder', parentId: 'c' });
    expect(updateFolder(project, id, 'Feet').folders?.at(-1)).toEqual({ id, name: 'Feet' });
  });

  it('refuses a ninth nesting level and a 129th folder', () => {
    const deep = timelineProject([{ id: 'l' }], {
      folders: Array.from({ length: 8 }, (_, i) => ({ id: `f${i}`, name: `F${i}`, ...(i > 0 ? { parentId: `f${i - 1}` } : {}) })),
    });
    expect(() => createFolder(deep, 'Too deep', 'f7')).toThrow('folder cycle or depth');
    const many = timelineProject([{ id: 'l' }], { folders: Array.from({ length: 128 }, (_, i) => ({ id: `f${i}`, name: `F${i}` })) });
    expect(() => createFolder(many, 'One more')).toThrow('layer folders');
  });

  it('shows, hides, locks and unlocks every layer of the folder, nested ones included', () => {
    const hidden = setFolderLayers(nested(), 'a', 'hide');
    expect(hidden.layers.map((layer) => layer.visible)).toEqual([true, false, false, false, true]);
    const locked = setFolderLayers(hidden, 'b', 'lock');
    expect(locked.layers.map((layer) => layer.locked)).toEqual([false, false, true, false, false]);
    expect(setFolderLayers(locked, 'a', 'unlock').layers.every((layer) => !layer.locked)).toBe(true);
  });

  it('swaps a folder with its sibling and does nothing at either end', () => {
    const project = nested();
    expect(moveFolderAmongSiblings(project, 'a', 1).folders?.map((folder) => folder.id)).toEqual(['c', 'b', 'a']);
    expect(moveFolderAmongSiblings(project, 'a', -1)).toBe(project);
    expect(moveFolderAmongSiblings(project, 'b', 1)).toBe(project);
  });

  it('moves a layer into a folder and out again', () => {
    const inside = moveLayerToFolder(nested(), 'top', 'c');
    expect(inside.layers.at(-1)?.folderId).toBe('c');
    expect('folderId' in (moveLayerToFolder(inside, 'top').layers.at(-1) ?? {})).toBe(false);
  });
});

describe('timeline rows', () => {
  it('lists folders above the loose layers of their level, each followed by its own rows', () => {
    const rows = timelineRows(nested());
    expect(rows.map((row) => `${'  '.repeat(row.depth)}${row.id}`)).toEqual([
      'folder:a', '  folder:b', '    b1', '  a2', '  a1', 'folder:c', 'top', 'loose',
    ]);
    expect(rows[0]).toMatchObject({ folderRowId: 'a', name: 'Arms', visible: true, locked: false, keys: [] });
  });

  it('collapsing a folder hides its rows only; its layers still draw', () => {
    const project = nested();
    expect(timelineRows(project, new Set(['a'])).map((row) => row.id)).toEqual(['folder:a', 'folder:c', 'top', 'loose']);
    expect(project.layers.every((layer) => layer.visible)).toBe(true);
  });

  it('names the folder path with " / "', () => {
    expect(folderPathText(nested().folders ?? [], 'b')).toBe('Arms / Hands');
  });
});

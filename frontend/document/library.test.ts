import { describe, expect, it } from 'vitest';
import { minimalProject, symbolsProject } from './fixtures/fixtures';
import {
  deleteLibraryFolder,
  libraryFolderPaths,
  libraryItemFolder,
  libraryLinkName,
  moveLibraryItem,
  putLibraryFolder,
  setLibraryLink,
  uniqueLibraryLinkName,
  validateLibraryOrganization,
} from './library';

describe('library organisation checks', () => {
  const cases: [string, Record<string, unknown>, string | null][] = [
    ['links, folders and items', {
      libraryLinks: [{ kind: 'symbol', id: 's', name: 'characters.Hero' }],
      libraryFolders: [{ id: 'f', name: 'Characters' }, { id: 'g', name: 'Heroes', parentId: 'f' }],
      libraryItems: [{ kind: 'symbol', id: 's', folderId: 'g' }],
    }, null],
    ['a link name that is not an identifier', { libraryLinks: [{ kind: 'symbol', id: 's', name: '2hero' }] }, 'Use a code identifier for the link name, such as Hero or characters.Hero.'],
    ['a link name with "prototype"', { libraryLinks: [{ kind: 'symbol', id: 's', name: 'a.prototype' }] }, 'Use a code identifier for the link name, such as Hero or characters.Hero.'],
    ['two links with one name', { libraryLinks: [{ kind: 'symbol', id: 's', name: 'A' }, { kind: 'audio', id: 'b', name: 'A' }] }, 'Library link names must be unique.'],
    ['a link of an unknown kind', { libraryLinks: [{ kind: 'font', id: 's', name: 'A' }] }, 'Invalid library link.'],
    ['a sparse link list', { libraryLinks: [, { kind: 'symbol', id: 's', name: 'A' }] }, 'Library links require a dense original list.'],
    ['a blank folder name', { libraryFolders: [{ id: 'f', name: '  ' }] }, 'Enter a library folder name from 1 to 200 characters.'],
    ['two sibling folders with one name', { libraryFolders: [{ id: 'f', name: 'Art' }, { id: 'g', name: ' art ' }] }, 'A folder with that name already exists here.'],
    ['a folder cycle', { libraryFolders: [{ id: 'f', name: 'A', parentId: 'g' }, { id: 'g', name: 'B', parentId: 'f' }] }, 'Library folders cannot contain themselves.'],
    ['a missing parent', { libraryFolders: [{ id: 'f', name: 'A', parentId: 'zz' }] }, 'Missing parent library folder.'],
    ['a folder with an extra field', { libraryFolders: [{ id: 'f', name: 'A', colour: 1 }] }, 'Invalid library folder.'],
    ['an item in a missing folder', { libraryItems: [{ kind: 'symbol', id: 's', folderId: 'zz' }] }, 'Invalid or missing item library folder.'],
    ['an item placed twice', {
      libraryFolders: [{ id: 'f', name: 'A' }],
      libraryItems: [{ kind: 'symbol', id: 's', folderId: 'f' }, { kind: 'symbol', id: 's', folderId: 'f' }],
    }, 'Duplicate library item location.'],
  ];
  it.each(cases)('%s', (_name, fields, error) => {
    const check = () => validateLibraryOrganization({ ...minimalProject(), ...fields });
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it('an accessor field is refused', () => {
    const project = Object.defineProperty(minimalProject(), 'libraryLinks', { get: () => [], enumerable: true });
    expect(() => validateLibraryOrganization(project)).toThrow('Library organization requires original own data fields.');
  });
});

describe('library operations', () => {
  it('derives unique link names from item names', () => {
    const project = minimalProject();
    expect(uniqueLibraryLinkName(project, '2 hero.png')).toBe('item_2_hero');
    project.libraryLinks = [{ kind: 'symbol', id: 'a', name: 'Hero' }];
    expect(uniqueLibraryLinkName(project, 'Hero')).toBe('Hero_2');
    expect(uniqueLibraryLinkName(project, 'constructor')).toBe('item_constructor');
    expect(uniqueLibraryLinkName(project, '.png')).toBe('item_');
  });

  it('sets, reads and removes a link', () => {
    const project = symbolsProject();
    setLibraryLink(project, 'symbol', 'graphic', 'Blinker');
    expect(libraryLinkName(project, 'symbol', 'graphic')).toBe('Blinker');
    setLibraryLink(project, 'symbol', 'graphic', '');
    expect(project.libraryLinks).toBeUndefined();
    expect(() => setLibraryLink(project, 'symbol', '', 'X')).toThrow('Choose an original library item and link name.');
  });

  it('moves items between folders and back to the root', () => {
    const project = symbolsProject();
    putLibraryFolder(project, { id: 'f', name: '  Art ' });
    expect(project.libraryFolders).toEqual([{ id: 'f', name: 'Art' }]);
    moveLibraryItem(project, 'symbol', 'graphic', 'f');
    expect(libraryItemFolder(project, 'symbol', 'graphic')).toBe('f');
    moveLibraryItem(project, 'symbol', 'graphic');
    expect(libraryItemFolder(project, 'symbol', 'graphic')).toBe('');
    expect(() => moveLibraryItem(project, 'symbol', 'graphic', 'zz')).toThrow('Missing destination library folder.');
    expect(() => moveLibraryItem(project, 'bitmap', 'graphic', 'f')).toThrow('Library item no longer exists.');
  });

  it('deleting a folder whose parent is the root moves its items and child folders to the root', () => {
    const project = symbolsProject();
    putLibraryFolder(project, { id: 'f', name: 'A' });
    putLibraryFolder(project, { id: 'g', name: 'B', parentId: 'f' });
    moveLibraryItem(project, 'symbol', 'graphic', 'f');
    moveLibraryItem(project, 'symbol', 'button', 'g');
    deleteLibraryFolder(project, 'f');
    expect(project.libraryFolders).toEqual([{ id: 'g', name: 'B' }]);
    expect(project.libraryItems).toEqual([{ kind: 'symbol', id: 'button', folderId: 'g' }]);
    expect(() => deleteLibraryFolder(project, 'f')).toThrow('Library folder no longer exists.');
  });

  it('lists folder paths sorted', () => {
    const project = minimalProject();
    project.libraryFolders = [{ id: 'b', name: 'Zoo' }, { id: 'a', name: 'Art' }, { id: 'c', name: 'Heroes', parentId: 'a' }];
    expect(libraryFolderPaths(project).map((entry) => entry.path)).toEqual(['Art', 'Art / Heroes', 'Zoo']);
  });
});

import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { undoEdit } from '../document/editPipeline';
import { setCurrentFrame } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { makeShape } from '../geometry/testShapes';
import { addFolder, deleteItems, duplicateSymbols, moveItems, placeAudio, removeFolder, renameItem, setItemLink } from './libraryEdits';
import {
  bitmapDownloadName,
  deleteLibraryItems,
  libraryItems,
  listLibraryItems,
  newSymbolDefinition,
  usedLibraryKeys,
  type LibraryView,
} from './libraryModel';
import { moveLibraryFocus, pickLibraryItem, keepListed, type LibrarySelection } from './librarySelection';

const instance = (symbolId: string): Shape => makeShape({ kind: 'symbol', id: `use-${symbolId}`, symbolId });

/** Three symbols, a bitmap, two sounds and a folder: Walk in "Characters", the bitmap used as a fill, Hero placed on the stage. */
function fixture(): Project {
  const project = createProject('Library');
  project.symbols = [
    { id: 'hero', name: 'Hero', width: 10, height: 10, shapes: [makeShape({ kind: 'rectangle', id: 'h1' })] },
    { id: 'walk', name: 'Walk 10', width: 10, height: 10, shapes: [makeShape({ kind: 'rectangle', id: 'w1' })], defaultPlayback: 'movie' },
    { id: 'go', name: 'walk 9', width: 10, height: 10, shapes: [makeShape({ kind: 'rectangle', id: 'g1' })], timeline: { duration: 1, keys: [] }, buttonStates: { up: 0, over: 0, down: 0, hit: 0 } },
  ];
  project.assets = [
    { id: 'paper', path: 'assets/bitmaps/paper.json', bitmap: { name: 'My file.png', width: 4, height: 4 } },
    { id: 'step', path: 'assets/audio/step.wav', audio: { name: 'Step.wav', format: 'pcm16-wav', sampleRate: 44_100, channels: 1, frames: 100 } },
    { id: 'bell', path: 'assets/audio/bell.wav', audio: { name: 'Bell.wav', format: 'pcm16-wav', sampleRate: 44_100, channels: 1, frames: 100 } },
  ];
  project.layers[0].keys[0].shapes = [
    instance('hero'),
    makeShape({ kind: 'rectangle', id: 'filled', bitmap: { assetId: 'paper', x: 0, y: 0, width: 10, height: 10 } }),
  ];
  project.audioClips = [{ id: 'clip', assetId: 'bell', startFrame: 0, offsetSamples: 0, gain: 1 }];
  project.libraryFolders = [{ id: 'chars', name: 'Characters' }];
  project.libraryItems = [{ kind: 'symbol', id: 'walk', folderId: 'chars' }];
  project.libraryLinks = [{ kind: 'symbol', id: 'hero', name: 'characters.Hero' }];
  return project;
}

const view = (fields: Partial<LibraryView> = {}): LibraryView => ({ search: '', filter: 'all', sort: 'name', descending: false, folderId: '', ...fields });
const names = (project: Project, fields: Partial<LibraryView>) => listLibraryItems(libraryItems(project), view(fields)).map((item) => item.name);

describe('library listing', () => {
  it('is valid as a document', () => {
    expect(() => validateProject(fixture())).not.toThrow();
  });

  it.each<[string, Partial<LibraryView>, string[]]>([
    ['the root folder by name, numbers in order and case ignored', {}, ['Bell.wav', 'Hero', 'My file.png', 'Step.wav', 'walk 9']],
    ['a folder', { folderId: 'chars' }, ['Walk 10']],
    ['descending', { descending: true }, ['walk 9', 'Step.wav', 'My file.png', 'Hero', 'Bell.wav']],
    ['by type, then name', { sort: 'type' }, ['Bell.wav', 'Step.wav', 'My file.png', 'walk 9', 'Hero']],
    ['by link name, unlinked first', { sort: 'link' }, ['Bell.wav', 'My file.png', 'Step.wav', 'walk 9', 'Hero']],
    ['a search in every folder', { search: '  WALK ' }, ['walk 9', 'Walk 10']],
    ['a search that finds the link name', { search: 'characters.hero' }, ['Hero']],
    ['all symbols', { filter: 'symbol', search: 'e' }, ['Hero']],
    ['movie clips in every folder while searching', { filter: 'movie', search: 'w' }, ['Walk 10']],
    ['buttons', { filter: 'button' }, ['walk 9']],
    ['graphics', { filter: 'graphic' }, ['Hero']],
    ['bitmaps', { filter: 'bitmap' }, ['My file.png']],
    ['audio', { filter: 'audio' }, ['Bell.wav', 'Step.wav']],
  ])('lists %s', (_name, fields, expected) => {
    expect(names(fixture(), fields)).toEqual(expected);
  });

  it('knows which items are used: placed symbols, bitmap fills and sounds of clips, also inside symbols', () => {
    const project = fixture();
    expect([...usedLibraryKeys(project)].sort()).toEqual(['audio:bell', 'bitmap:paper', 'symbol:hero']);
    project.symbols![0].shapes.push(instance('go'));
    expect(usedLibraryKeys(project).has('symbol:go')).toBe(true);
  });

  it.each([
    ['My file.png', 'My_file.png'],
    ['a/b\\c.jpeg', 'a_b_c.png'],
    ['no extension', 'no_extension.png'],
  ])('downloads the bitmap %s as %s', (name, file) => {
    expect(bitmapDownloadName(name)).toBe(file);
  });
});

describe('library edits', () => {
  const store = () => createEditorStore(fixture());
  const keysOf = (project: Project) => libraryItems(project).map((item) => item.key);

  it.each([
    ['an empty name', '   ', 'Error: Enter a library item name from 1 to 200 characters.'],
    ['a name of 201 characters', 'x'.repeat(201), 'Error: Enter a library item name from 1 to 200 characters.'],
  ])('refuses to rename to %s', (_name, name, notice) => {
    const editor = store();
    expect(renameItem(editor, 'symbol:hero', name)).toBe(false);
    expect(editor.state.notice.value).toBe(notice);
    expect(editor.state.undoLabel.value).toBeUndefined();
  });

  it('renames with the name trimmed as one undo step', () => {
    const editor = store();
    expect(renameItem(editor, 'bitmap:paper', '  Paper  ')).toBe(true);
    expect(editor.state.document.value.assets[0].bitmap!.name).toBe('Paper');
    expect(editor.state.undoLabel.value).toBe('Rename library item');
    undoEdit(editor);
    expect(editor.state.document.value.assets[0].bitmap!.name).toBe('My file.png');
  });

  it('sets a link name, removes it when empty and refuses one that is not a code identifier', () => {
    const editor = store();
    expect(setItemLink(editor, 'audio:step', ' sounds.Step ')).toBe(true);
    expect(editor.state.document.value.libraryLinks).toContainEqual({ kind: 'audio', id: 'step', name: 'sounds.Step' });
    expect(editor.state.undoLabel.value).toBe('Set library link name');
    expect(setItemLink(editor, 'audio:step', '')).toBe(true);
    expect(editor.state.document.value.libraryLinks!.some((link) => link.id === 'step')).toBe(false);
    expect(setItemLink(editor, 'audio:step', '2 bad')).toBe(false);
    expect(editor.state.notice.value).toBe('Error: Use a code identifier for the link name, such as Hero or characters.Hero.');
  });

  it('moves items into a folder and back, and records nothing when none changes folder', () => {
    const editor = store();
    expect(moveItems(editor, ['symbol:hero', 'bitmap:paper'], 'chars')).toBe(true);
    expect(names(editor.state.document.value, { folderId: 'chars' })).toEqual(['Hero', 'My file.png', 'Walk 10']);
    expect(moveItems(editor, ['symbol:hero'], 'chars')).toBe(false);
    expect(moveItems(editor, ['symbol:hero'], '')).toBe(true);
    expect(names(editor.state.document.value, { folderId: 'chars' })).toEqual(['My file.png', 'Walk 10']);
    expect(moveItems(editor, ['symbol:go'], 'vanished')).toBe(false);
    expect(editor.state.notice.value).toBe('Error: Missing destination library folder.');
  });

  it('duplicates a symbol as "copy" in the same folder with a unique link name', () => {
    const editor = store();
    const copies = duplicateSymbols(editor, ['symbol:walk', 'symbol:hero', 'bitmap:paper'])!;
    const project = editor.state.document.value;
    expect(copies).toHaveLength(2);
    const [walk, hero] = copies.map((key) => libraryItems(project).find((item) => item.key === key)!);
    expect([walk.name, walk.folderId, walk.link]).toEqual(['Walk 10 copy', 'chars', 'Walk_10_copy']);
    expect([hero.name, hero.folderId, hero.link]).toEqual(['Hero copy', '', 'Hero_copy']);
    expect(project.symbols!.find((symbol) => `symbol:${symbol.id}` === walk.key)!.defaultPlayback).toBe('movie');
    expect(editor.state.undoLabel.value).toBe('Duplicate library symbols');
    const longNamed = fixture();
    longNamed.symbols!.push({ id: 's', name: 'n'.repeat(200), width: 1, height: 1, shapes: [makeShape({ kind: 'rectangle', id: 's1' })] });
    const long = createEditorStore(longNamed);
    const [key] = duplicateSymbols(long, ['symbol:s'])!;
    expect(libraryItems(long.state.document.value).find((item) => item.key === key)!.name).toBe(`${'n'.repeat(195)} copy`);
  });

  it('refuses to delete a selection with any used item and deletes unused ones with their folder entries and links', () => {
    const editor = store();
    expect(deleteItems(editor, ['symbol:go', 'bitmap:paper'])).toBe(false);
    expect(editor.state.notice.value).toBe('Error: Used library items cannot be deleted. Remove their instances first.');
    expect(() => deleteLibraryItems(fixture(), ['audio:bell'])).toThrow('Used library items cannot be deleted. Remove their instances first.');
    const unused = libraryItems(editor.state.document.value)
      .filter((item) => !usedLibraryKeys(editor.state.document.value).has(item.key))
      .map((item) => item.key);
    expect(unused).toEqual(['symbol:walk', 'symbol:go', 'audio:step']);
    expect(deleteItems(editor, unused)).toBe(true);
    const project = editor.state.document.value;
    expect(keysOf(project)).toEqual(['symbol:hero', 'bitmap:paper', 'audio:bell']);
    expect(project.libraryItems).toBeUndefined();
    expect(project.libraryLinks).toEqual([{ kind: 'symbol', id: 'hero', name: 'characters.Hero' }]);
    expect(editor.state.undoLabel.value).toBe('Delete library items');
    undoEdit(editor);
    expect(keysOf(editor.state.document.value)).toHaveLength(6);
  });

  it('adds a folder inside the open folder and removes a folder by moving its items and subfolders to its parent', () => {
    const editor = store();
    const inner = addFolder(editor, 'chars', 'Heroes')!;
    expect(editor.state.undoLabel.value).toBe('Add library folder');
    expect(moveItems(editor, ['symbol:hero'], inner)).toBe(true);
    const deeper = addFolder(editor, inner, 'Capes')!;
    expect(addFolder(editor, 'chars', 'heroes ')).toBeUndefined();
    expect(editor.state.notice.value).toBe('Error: A folder with that name already exists here.');
    expect(addFolder(editor, '', ' ')).toBeUndefined();
    expect(editor.state.notice.value).toBe('Error: Enter a library folder name from 1 to 200 characters.');
    expect(removeFolder(editor, inner)).toBe(true);
    const project = editor.state.document.value;
    expect(editor.state.undoLabel.value).toBe('Remove library folder');
    expect(names(project, { folderId: 'chars' })).toEqual(['Hero', 'Walk 10']);
    expect(project.libraryFolders!.find((folder) => folder.id === deeper)!.parentId).toBe('chars');
  });

  it.each([
    ['graphic', { defaultPlayback: undefined, buttonStates: undefined, timeline: undefined }],
    ['movie', { defaultPlayback: 'movie', buttonStates: undefined, timeline: { duration: 48, keys: [] } }],
    ['button', { defaultPlayback: undefined, buttonStates: { up: 0, over: 0, down: 0, hit: 0 }, timeline: { duration: 1, keys: [] } }],
  ] as const)('builds a new %s symbol definition of 100 × 100 without artwork', (kind, fields) => {
    const symbol = newSymbolDefinition(kind, ' Symbol 1 ', 48);
    expect([symbol.name, symbol.width, symbol.height, symbol.shapes]).toEqual(['Symbol 1', 100, 100, []]);
    expect({ defaultPlayback: symbol.defaultPlayback, buttonStates: symbol.buttonStates, timeline: symbol.timeline }).toEqual(fields);
    expect(() => newSymbolDefinition(kind, ' ', 48)).toThrow('Enter a symbol name from 1 to 200 characters.');
  });

  it('places a sound on the timeline at the playhead', () => {
    const editor = store();
    setCurrentFrame(editor, 5);
    expect(placeAudio(editor, 'step')).toBe(true);
    expect(editor.state.document.value.audioClips![1]).toMatchObject({ assetId: 'step', startFrame: 5, offsetSamples: 0, gain: 1 });
    expect(editor.state.undoLabel.value).toBe('Place library audio on timeline');
  });
});

describe('library list selection', () => {
  const listed = ['a', 'b', 'c', 'd', 'e'];
  const at = (selected: string[], anchor?: string, focus?: string): LibrarySelection => ({ selected, anchor, focus });
  it.each<[string, LibrarySelection, string, { toggle?: boolean; range?: boolean }, LibrarySelection]>([
    ['a click selects one item', at(['a', 'b'], 'a', 'b'), 'c', {}, at(['c'], 'c', 'c')],
    ['Ctrl adds an item', at(['a'], 'a', 'a'), 'c', { toggle: true }, at(['a', 'c'], 'c', 'c')],
    ['Ctrl removes a selected item', at(['a', 'c'], 'c', 'c'), 'a', { toggle: true }, at(['c'], 'a', 'a')],
    ['Shift selects the range from the anchor', at(['d'], 'd', 'd'), 'b', { range: true }, at(['b', 'c', 'd'], 'd', 'b')],
    ['Ctrl+Shift adds the range', at(['a'], 'c', 'a'), 'e', { range: true, toggle: true }, at(['a', 'c', 'd', 'e'], 'c', 'e')],
    ['a key no longer listed changes nothing', at(['a'], 'a', 'a'), 'z', {}, at(['a'], 'a', 'a')],
  ])('%s', (_name, selection, key, modifiers, expected) => {
    expect(pickLibraryItem(selection, listed, key, modifiers)).toEqual(expected);
  });

  it.each<[string, LibrarySelection, 'up' | 'down' | 'first' | 'last', { toggle?: boolean; range?: boolean }, LibrarySelection]>([
    ['Arrow Down selects the next item', at(['b'], 'b', 'b'), 'down', {}, at(['c'], 'c', 'c')],
    ['Arrow Up stops at the first item', at(['a'], 'a', 'a'), 'up', {}, at(['a'], 'a', 'a')],
    ['Shift+End extends to the last item', at(['b'], 'b', 'b'), 'last', { range: true }, at(['b', 'c', 'd', 'e'], 'b', 'e')],
    ['Ctrl+Home moves only the focus', at(['c'], 'c', 'c'), 'first', { toggle: true }, at(['c'], 'c', 'a')],
    ['Arrow Down without a focus starts at the top', at([]), 'down', {}, at(['a'], 'a', 'a')],
  ])('%s', (_name, selection, move, modifiers, expected) => {
    expect(moveLibraryFocus(selection, listed, move, modifiers)).toEqual(expected);
  });

  it('keeps only listed keys', () => {
    expect(keepListed(at(['e', 'x', 'a'], 'x', 'e'), listed)).toEqual({ selected: ['a', 'e'], focus: 'e' });
  });
});

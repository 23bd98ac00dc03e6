import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { loadDocument } from '../document/editPipeline';
import { createProject } from '../document/project';
import { validateProject } from '../document/validateProject';
import { addLibraryItems, importLibraryFiles, libraryImportLabel, type ImportedItem } from './libraryImport';

const PNG_URL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR4nGNgYPj/nwEZEBIAAPnGA/0+9uUXAAAAAElFTkSuQmCC';
const bitmap = (id: string, name: string): ImportedItem => ({ kind: 'bitmap', asset: { id, path: `assets/bitmaps/${id}.json`, bitmap: { name, width: 4, height: 2, dataUrl: PNG_URL } } });

describe('importing images into the library', () => {
  it('gives an image named My file.png imported twice the link names My_file and My_file_2, in the current folder', () => {
    const document = { ...createProject(), libraryFolders: [{ id: 'textures', name: 'Textures' }] };
    addLibraryItems(document, [bitmap('one', 'My file.png'), bitmap('two', 'My file.png')], 'textures');
    expect(document.libraryLinks).toEqual([
      { kind: 'bitmap', id: 'one', name: 'My_file' },
      { kind: 'bitmap', id: 'two', name: 'My_file_2' },
    ]);
    expect(document.libraryItems?.map((item) => item.folderId)).toEqual(['textures', 'textures']);
    validateProject(document);
  });

  it.each([
    [[bitmap('one', 'a.png')], 'Add bitmap asset'],
    [[bitmap('one', 'a.png'), bitmap('two', 'b.png')], 'Import library images'],
    [[{ kind: 'symbol', symbol: { id: 's', name: 's', width: 1, height: 1, shapes: [] } } as ImportedItem], 'Import library images'],
  ])('labels the step of %j', (items, label) => {
    expect(libraryImportLabel(items)).toBe(label);
  });

  it.each([
    ['a blocked library', [new File(['x'], 'a.png')], { blocked: true }, 'Finish the current edit before importing into the Library.'],
    ['one audio file in an unsaved document', [new File(['x'], 'beep.wav', { type: 'audio/wav' })], { blocked: false }, 'Audio import requires a saved project in the desktop editor or local development browser.'],
    ['one audio file while another edit holds the editor', [new File(['x'], 'beep.wav', { type: 'audio/wav' })], { blocked: true, folder: '/p.tvn' }, 'Audio import requires a saved project in the desktop editor or local development browser.'],
  ])('refuses %s', async (_case, files, { folder, ...environment }: { blocked: boolean; folder?: string }, message) => {
    const store = createEditorStore();
    if (folder) loadDocument(store, store.state.document.value, folder, null);
    const opened: File[] = [];
    await expect(importLibraryFiles(store, files, { folderId: '', importAudio: (file) => opened.push(file), ...environment })).rejects.toThrow(message);
    expect(opened).toEqual([]);
  });

  it('opens the sound import with one audio file dropped into a saved project', async () => {
    const store = createEditorStore();
    loadDocument(store, store.state.document.value, '/p.tvn', null);
    const opened: File[] = [];
    const file = new File(['x'], 'Beep.MP3');
    expect(await importLibraryFiles(store, [file], { folderId: '', blocked: false, importAudio: (chosen) => opened.push(chosen) })).toBe(false);
    expect(opened).toEqual([file]);
  });
});

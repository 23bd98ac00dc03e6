import { afterEach, describe, expect, it } from 'vitest';
import type { WorkerLike } from '../base/workerRequest';
import { loadDocument, undoEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { createProject } from '../document/project';
import { AudioImportPersistenceError } from './audioImport';
import { importAudioFile, type AudioImportHost } from './audioImportEdit';
import { wavWorkers } from './wavClient';
import { decodePcm16Wav, encodePcm16Wav } from './wavCodec';

const realDecoder = wavWorkers.decoder;
afterEach(() => {
  wavWorkers.decoder = realDecoder;
});

function inlineDecoder(): WorkerLike {
  const self: WorkerLike = {
    onmessage: null,
    onerror: null,
    onmessageerror: null,
    postMessage: (message: any) => setTimeout(() => self.onmessage?.({ data: { ok: true, result: decodePcm16Wav(message.bytes, message.options) } } as MessageEvent), 0),
    terminate() {},
  };
  return self;
}

const bytes = encodePcm16Wav([new Float32Array(400).fill(0.1)], 8000);
const file = { name: 'Kick.wav', size: bytes.byteLength, arrayBuffer: async () => bytes.slice().buffer };

function setup(folder: string | null = '/projects/a.tvn') {
  wavWorkers.decoder = inlineDecoder;
  const project = createProject('Sound');
  project.libraryFolders = [{ id: 'drums', name: 'Drums' }];
  const store = createEditorStore(project);
  loadDocument(store, project, folder, null);
  const written: string[] = [];
  const host: AudioImportHost & { writeHook?: () => void } = {
    store: () => store,
    blocked: () => false,
    dialog: () => 1,
    libraryFolder: () => 'drums',
    desktop: () => true,
    audioStore: () => ({
      async writeNewAudio(path) {
        written.push(path);
        host.writeHook?.();
      },
    }),
  };
  return { store, host, written };
}

describe('the editor’s sound import', () => {
  it('commits the asset, its library link in the open folder, as one undo step', async () => {
    const { store, host, written } = setup();
    await importAudioFile(host, file);
    const document = store.state.document.value;
    const asset = document.assets.find((item) => item.audio)!;
    expect(asset.audio).toMatchObject({ name: 'Kick.wav', sampleRate: 8000, channels: 1, frames: 400 });
    expect(written).toEqual([asset.path]);
    expect(document.libraryItems).toContainEqual(expect.objectContaining({ kind: 'audio', id: asset.id, folderId: 'drums' }));
    expect(store.state.history.value.undoLabel).toBe('Import audio asset');
    undoEdit(store);
    expect(store.state.document.value.assets.some((item) => item.audio)).toBe(false);
  });

  it.each<[string, (host: AudioImportHost) => void, string | null]>([
    ['in the browser editor', (host) => (host.desktop = () => false), null],
    ['without a project folder', () => undefined, '(none)'],
    ['while another edit runs', (host) => (host.blocked = () => true), null],
  ])('refuses %s', async (_case, change, folder) => {
    const { host, written } = setup(folder === '(none)' ? null : undefined);
    change(host);
    await expect(importAudioFile(host, file)).rejects.toThrow('Save the project and finish pending edits before importing audio.');
    expect(written).toEqual([]);
  });

  it('reports a dialog closed while the file was written as an unpublished import, leaving the document alone', async () => {
    const { store, host, written } = setup();
    const before = store.state.document.value;
    let generation = 1;
    host.dialog = () => generation;
    host.writeHook = () => {
      generation = 2;
    };
    const error = await importAudioFile(host, file).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(AudioImportPersistenceError);
    expect(error).toMatchObject({ path: written[0], cause: new Error('Project or import dialog changed.') });
    expect(store.state.document.value).toBe(before);
    expect(store.state.busy.value).toBe('');
  });
});

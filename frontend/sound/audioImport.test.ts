import { afterEach, describe, expect, it } from 'vitest';
import type { WorkerLike } from '../base/workerRequest';
import { createProject } from '../document/project';
import type { Project } from '../document/records';
import { AudioImportPersistenceError, audioFormatOfName, persistAudioImport, prepareAudioImport } from './audioImport';
import { wavWorkers } from './wavClient';
import { decodePcm16Wav, encodePcm16Wav } from './wavCodec';

const realDecoder = wavWorkers.decoder;
afterEach(() => {
  wavWorkers.decoder = realDecoder;
});

/** The decoder worker run in place. */
function inlineDecoder(): WorkerLike {
  const self: WorkerLike = {
    onmessage: null,
    onerror: null,
    onmessageerror: null,
    postMessage: (message: any) =>
      setTimeout(() => {
        try {
          self.onmessage?.({ data: { ok: true, result: decodePcm16Wav(message.bytes, message.options) } } as MessageEvent);
        } catch (error) {
          self.onmessage?.({ data: { ok: false, error: (error as Error).message } } as MessageEvent);
        }
      }, 0),
    terminate() {},
  };
  return self;
}

const wav = (frames = 800, channels = 1) =>
  encodePcm16Wav(Array.from({ length: channels }, () => new Float32Array(frames).fill(0.25)), 8000);
const fileOf = (bytes: Uint8Array, size = bytes.byteLength) => ({ size, arrayBuffer: async () => bytes.slice().buffer });

function memoryStore(fail?: Error) {
  const written = new Map<string, Uint8Array>();
  return {
    written,
    async writeNewAudio(path: string, bytes: Uint8Array) {
      written.set(path, bytes);
      if (fail) throw fail;
    },
  };
}

describe('sound import', () => {
  it.each([
    ['tone.wav', 'wav'],
    ['TONE.MP3', 'mp3'],
    ['a.Opus', 'opus'],
    ['a.ogg', 'opus'],
    ['a.OGA', 'opus'],
    ['a.flac', null],
    ['mp3', null],
  ])('reads the format of %s as %s', (name, format) => {
    expect(audioFormatOfName(name)).toBe(format);
  });

  it('prepares a WAV asset and a clip without writing, then persists it once', async () => {
    wavWorkers.decoder = inlineDecoder;
    const project = createProject('Sound');
    const bytes = wav(800, 2);
    const preparation = await prepareAudioImport(project, fileOf(bytes), 'tone.wav', { clip: { startFrame: 2, offsetSamples: 10, gain: 0.5 } });
    expect(preparation.path).toBe(`assets/audio/${preparation.assetId}.wav`);
    const asset = preparation.nextProject.assets.find((item) => item.id === preparation.assetId);
    expect(asset?.audio).toEqual({ name: 'tone.wav', format: 'pcm16-wav', sampleRate: 8000, channels: 2, frames: 800 });
    expect(preparation.nextProject.audioClips).toEqual([
      { id: expect.any(String), assetId: preparation.assetId, startFrame: 2, offsetSamples: 10, gain: 0.5 },
    ]);
    expect(project.assets).toHaveLength(0);

    const store = memoryStore();
    const result = await persistAudioImport(preparation, store, () => project);
    expect([...store.written.keys()]).toEqual([preparation.path]);
    expect(store.written.get(preparation.path)).toEqual(bytes);
    expect(result.nextProject).toEqual(preparation.nextProject);
    expect(result.baseSignature).toBe(JSON.stringify(project));
    await expect(persistAudioImport(preparation, store, () => project)).rejects.toThrow('Audio import preparation is unknown or already consumed.');
  });

  it.each<[string, (project: Project) => Parameters<typeof prepareAudioImport>, string]>([
    ['a bad deadline', (p) => [p, fileOf(wav()), 'a.wav', { timeoutMs: 0 }], 'Invalid audio import deadline.'],
    ['an empty name', (p) => [p, fileOf(wav()), ''], 'Invalid audio asset name.'],
    ['a long name', (p) => [p, fileOf(wav()), 'a'.repeat(201)], 'Invalid audio asset name.'],
    ['a clip past the end', (p) => [p, fileOf(wav()), 'a.wav', { clip: { startFrame: p.duration, offsetSamples: 0, gain: 1 } }], 'Invalid imported audio clip.'],
    ['a loud clip', (p) => [p, fileOf(wav()), 'a.wav', { clip: { startFrame: 0, offsetSamples: 0, gain: 17 } }], 'Invalid imported audio clip.'],
    ['a tiny file', (p) => [p, fileOf(new Uint8Array(11)), 'a.wav'], 'Audio import requires a file between 12 bytes and 64 MiB.'],
    ['a huge file', (p) => [p, fileOf(wav(), 64 * 1024 * 1024 + 1), 'a.wav'], 'Audio import requires a file between 12 bytes and 64 MiB.'],
    ['a file that changed size', (p) => [p, fileOf(wav(), wav().byteLength + 2), 'a.wav'], 'Audio import file size changed.'],
  ])('refuses %s', async (_case, args, message) => {
    wavWorkers.decoder = inlineDecoder;
    await expect(prepareAudioImport(...args(createProject('Sound')))).rejects.toThrow(message);
  });

  it('treats another audio extension as WAV, and refuses when the PCM budget is spent', async () => {
    wavWorkers.decoder = inlineDecoder;
    const mp3ish = new Uint8Array(64).fill(0xff);
    await expect(prepareAudioImport(createProject('Sound'), fileOf(mp3ish), 'song.flac')).rejects.toThrow(/WAV|RIFF/);
    // 128 MiB of PCM leaves nothing; four bytes fewer still admit one mono sample.
    for (const [frames, outcome] of [[33_554_432, 'refused'], [33_554_431, 'admitted']] as const) {
      const full = createProject('Sound');
      full.assets.push({ id: 'a', path: 'assets/audio/a.wav', audio: { name: 'a', format: 'pcm16-wav', sampleRate: 8000, channels: 1, frames } });
      const result = prepareAudioImport(full, fileOf(wav(1)), 'a.wav');
      if (outcome === 'refused') await expect(result).rejects.toThrow('Audio project PCM budget exhausted.');
      else expect((await result).nextProject.assets).toHaveLength(2);
    }
  });

  it('writes nothing when the document changed after preparing', async () => {
    wavWorkers.decoder = inlineDecoder;
    const project = createProject('Sound');
    const preparation = await prepareAudioImport(project, fileOf(wav()), 'tone.wav');
    const store = memoryStore();
    const edited = { ...project, name: 'Edited' };
    await expect(persistAudioImport(preparation, store, () => edited)).rejects.toThrow('Audio import project changed.');
    (preparation as { path: string }).path = 'assets/audio/other.wav';
    await expect(persistAudioImport(preparation, store, () => project)).rejects.toThrow('Audio import preparation changed.');
    expect(store.written.size).toBe(0);
  });

  it('reports a failure after the write started as a persistence error of the prepared path', async () => {
    wavWorkers.decoder = inlineDecoder;
    const project = createProject('Sound');
    const refused = await prepareAudioImport(project, fileOf(wav()), 'tone.wav');
    const hostRefusal = new Error('Another audio transfer is in progress.');
    const error = await persistAudioImport(refused, memoryStore(hostRefusal), () => project).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(AudioImportPersistenceError);
    expect(error).toMatchObject({
      name: 'AudioImportPersistenceError',
      path: refused.path,
      assetMayExist: true,
      cause: hostRefusal,
      message: `Audio import was not published; an unreferenced asset may exist at ${refused.path}.`,
    });

    // The caller's signal fires after the host accepted the write: the file exists, the import is not published.
    const late = await prepareAudioImport(project, fileOf(wav()), 'tone.wav');
    const controller = new AbortController();
    const store = memoryStore();
    const writing = store.writeNewAudio.bind(store);
    store.writeNewAudio = async (path, bytes) => {
      await writing(path, bytes);
      controller.abort(new Error('Import dialog closed.'));
    };
    const lateError = await persistAudioImport(late, store, () => project, controller.signal).catch((caught: unknown) => caught);
    expect(store.written.has(late.path)).toBe(true);
    expect(lateError).toBeInstanceOf(AudioImportPersistenceError);
    expect((lateError as Error).cause).toEqual(new Error('Import dialog closed.'));
  });
});

import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project } from '../document/records';
import { createPreviewPreparation, initialPreviewSettings, previewReady, referencedAudioPaths, withChosenFile, type PreviewSettings } from './audioPreviewSettings';
import { encodePcm16Wav } from './wavCodec';
import { useInProcessAudioWorkers } from './fixtures/inProcessAudioWorkers';

useInProcessAudioWorkers();

/** A document whose three clips use two sounds, the second twice, and a clip whose sound is gone. */
function clipsDocument(): Project {
  const project = createProject('Clips');
  for (const id of ['a', 'b']) project.assets.push({ id, path: `assets/audio/${id}.wav`, audio: { name: `${id}.wav`, format: 'pcm16-wav', sampleRate: 8_000, channels: 1, frames: 8 } });
  project.audioClips = ['a', 'b', 'b', 'gone'].map((assetId, index) => ({ id: `c${index}`, assetId, startFrame: 0, offsetSamples: 0, gain: 1 }));
  return project;
}

const wav = new Blob([encodePcm16Wav([new Float32Array(1_600).fill(0.5)], 8_000) as Uint8Array<ArrayBuffer>]);

describe('the settings of the audio preview dialog', () => {
  it('lists each referenced WAV path once, in clip order', () => {
    expect(referencedAudioPaths(clipsDocument())).toEqual(['assets/audio/a.wav', 'assets/audio/b.wav', '']);
  });

  const settings = (extra: Partial<PreviewSettings>): PreviewSettings => ({ ...initialPreviewSettings(4, false), ...extra });
  const referenced = ['a.wav', 'b.wav'];
  it.each([
    ['saved, no file chosen', true, settings({}), false],
    ['saved, one of two files chosen', true, settings({ files: new Map([['a.wav', wav]]) }), false],
    ['saved, every file chosen', true, settings({ files: new Map([['a.wav', wav], ['b.wav', wav]]) }), true],
    ['saved, from the project folder', true, settings({ useFolder: true }), true],
    ['temporary, no file', false, settings({}), false],
    ['temporary, a file', false, settings({ file: wav }), true],
  ])('preparation can start: %s', (_name, saved, chosen, ready) => {
    expect(previewReady(chosen, saved, referenced)).toBe(ready);
  });

  it('replaces or clears the file chosen for a path', () => {
    const other = new Blob([]);
    const files = withChosenFile(new Map([['a.wav', wav]]), 'b.wav', other);
    expect([...files.entries()]).toEqual([['a.wav', wav], ['b.wav', other]]);
    expect([...withChosenFile(files, 'a.wav', undefined).keys()]).toEqual(['b.wav']);
  });
});

describe('the preparation of the audio preview', () => {
  const givens = { saved: false, document: createProject('Temporary'), fps: 10, duration: 4 };

  function reporting() {
    const seen: string[] = [];
    const preparation = createPreviewPreparation({
      preparing: (on) => seen.push(`preparing ${on}`),
      prepared: (result) => seen.push(`prepared ${result.startFrame}..${result.endFrame}`),
      status: (text) => seen.push(`status ${text}`),
      error: (text) => seen.push(`error ${text}`),
    });
    return { seen, preparation };
  }

  it('prepares the typed settings and says playback waits for Play', async () => {
    const { seen, preparation } = reporting();
    await preparation.start({ ...initialPreviewSettings(4, false), file: wav, startFrame: '2', firstFrame: '2', lastFrame: '3' }, givens);
    expect(seen).toEqual(['preparing true', 'status Preparing audio...', 'prepared 1..3', 'status Audio prepared. Playback starts only when you press Play.', 'preparing false']);
  });

  it('reports a refused setting as a failed preparation', async () => {
    const { seen, preparation } = reporting();
    await preparation.start({ ...initialPreviewSettings(4, false), file: wav, gain: '5' }, givens);
    expect(seen).toEqual(['preparing true', 'status Preparing audio...', 'status Preparation failed.', 'error Choose a valid start frame and gain from 0 to 4.', 'preparing false']);
  });

  it('says a cancelled preparation was cancelled, and shows nothing of a discarded one', async () => {
    const cancelled = reporting();
    const work = cancelled.preparation.start({ ...initialPreviewSettings(4, false), file: wav }, givens);
    cancelled.preparation.cancel();
    await work;
    expect(cancelled.seen.slice(2)).toEqual(['status Audio preparation cancelled.', 'error Audio preparation cancelled.', 'preparing false']);
    const discarded = reporting();
    const dropped = discarded.preparation.start({ ...initialPreviewSettings(4, false), file: wav }, givens);
    discarded.preparation.discard();
    await dropped;
    expect(discarded.seen).toEqual(['preparing true', 'status Preparing audio...']);
  });
});

import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project } from '../document/records';
import { prepareSavedPreview, prepareTemporaryPreview, preparedSummary, type TemporaryPreviewRequest } from './audioPreview';
import { encodePcm16Wav } from './wavCodec';
import { useInProcessAudioWorkers } from './fixtures/inProcessAudioWorkers';

useInProcessAudioWorkers();

/** A file of an 8 kHz mono WAV holding `samples`. */
const wavFile = (samples: number[], rate = 8_000) => new Blob([encodePcm16Wav([Float32Array.from(samples)], rate) as Uint8Array<ArrayBuffer>]);

// 10 fps over 4 frames at 8 kHz: 800 samples a frame.
const temporary = (extra: Partial<TemporaryPreviewRequest> = {}): TemporaryPreviewRequest => ({
  fps: 10,
  duration: 4,
  firstFrame: 1,
  lastFrame: 4,
  rate: 'keep',
  file: wavFile(new Array(1_600).fill(0.5)),
  startFrame: 2,
  gain: 1,
  fadeInMs: 0,
  fadeOutMs: 0,
  ...extra,
});

describe('the temporary audio preview', () => {
  it.each([
    ['a range starting at frame 0', { firstFrame: 0 }, 'Choose a valid audio range inside the document.'],
    ['a range ending past the document', { lastFrame: 5 }, 'Choose a valid audio range inside the document.'],
    ['a reversed range', { firstFrame: 3, lastFrame: 2 }, 'Choose a valid audio range inside the document.'],
    ['a start frame past the document', { startFrame: 5 }, 'Choose a valid start frame and gain from 0 to 4.'],
    ['a gain above 4', { gain: 4.1 }, 'Choose a valid start frame and gain from 0 to 4.'],
    ['no file', { file: null }, 'WAV file must be between 12 bytes and 64 MiB.'],
    ['an 11-byte file', { file: new Blob([new Uint8Array(11)]) }, 'WAV file must be between 12 bytes and 64 MiB.'],
    ['a negative fade', { fadeOutMs: -1 }, 'Choose nonnegative finite fade durations.'],
    ['an unlisted rate', { rate: 22_050 }, 'Choose a supported output rate.'],
    ['a fade longer than the sound (1,000 ms on 0.2 s)', { fadeInMs: 1_000 }, 'Invalid audio clip fade lengths.'],
  ])('refuses %s', async (_case, extra, message) => {
    await expect(prepareTemporaryPreview(temporary(extra as Partial<TemporaryPreviewRequest>))).rejects.toThrow(new Error(message));
  });

  it('mixes the file as one clip at its start frame with its gain and fades over the chosen range', async () => {
    // The clip starts at frame 2 (sample 800); the range is frames 2..3 (samples 800..2,399).
    const prepared = await prepareTemporaryPreview(temporary({ firstFrame: 2, lastFrame: 3, gain: 0.5, fadeInMs: 100 }));
    const [channel] = prepared.mix.channels;
    expect([prepared.startFrame, prepared.endFrame, prepared.mix.startSample, prepared.mix.endSample, prepared.note]).toEqual([1, 3, 800, 2_400, '']);
    expect([channel[0], channel[400], channel[800], channel[1_599]].map((x) => Math.round(x * 1000) / 1000)).toEqual([0, 0.125, 0.25, 0.25]);
    expect(preparedSummary(prepared.mix)).toBe('1 channels · 8000 Hz · 1600 samples · Peak 0.250 · 0 clipped samples');
  });

  it('is cancelled by its signal', async () => {
    const abort = new AbortController();
    const work = prepareTemporaryPreview(temporary(), abort.signal);
    abort.abort();
    await expect(work).rejects.toMatchObject({ name: 'AbortError' });
  });
});

describe('the saved audio preview', () => {
  /** A 10 fps document of 4 frames whose two clips use sounds at the given rates. */
  function savedDocument(rates: [number, number]): Project {
    const project = createProject('Saved');
    project.fps = 10;
    project.duration = 4;
    rates.forEach((rate, index) =>
      project.assets.push({ id: `s${index}`, path: `assets/audio/s${index}.wav`, audio: { name: `s${index}.wav`, format: 'pcm16-wav', sampleRate: rate, channels: 1, frames: 800 } }),
    );
    project.audioClips = [
      { id: 'c0', assetId: 's0', startFrame: 0, offsetSamples: 0, gain: 1 },
      { id: 'c1', assetId: 's1', startFrame: 1, offsetSamples: 0, gain: 1 },
    ];
    return project;
  }

  it('mixes the chosen files over the range, and asks for a file not chosen', async () => {
    const document = savedDocument([8_000, 8_000]);
    const files = new Map([['assets/audio/s0.wav', wavFile(new Array(800).fill(0.25))]]);
    const request = { document, channels: 'keep' as const, firstFrame: 1, lastFrame: 2, rate: 'keep' as const, files };
    await expect(prepareSavedPreview(request)).rejects.toThrow('Select WAV for assets/audio/s1.wav');
    files.set('assets/audio/s1.wav', wavFile(new Array(800).fill(0.5)));
    const prepared = await prepareSavedPreview(request);
    expect([prepared.mix.endSample, prepared.mix.channels[0][0], prepared.mix.channels[0][800], prepared.mix.peak]).toEqual([1_600, 0.25, 0.5, 0.5]);
  });

  it('refuses mixed rates with the source rate kept, and a range outside the document', async () => {
    const document = savedDocument([8_000, 16_000]);
    const base = { document, channels: 'keep' as const, firstFrame: 1, lastFrame: 4, rate: 'keep' as const, files: new Map() };
    await expect(prepareSavedPreview(base)).rejects.toThrow('Project audio requires matching sample rates and channels.');
    await expect(prepareSavedPreview({ ...base, lastFrame: 5 })).rejects.toThrow('Choose a valid audio range inside the document.');
  });
});

import { describe, expect, it } from 'vitest';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Asset } from '../document/records';
import { clipFrameSpan, soundBands, soundNamesAt } from './soundBands';

describe('the frames a sound clip covers', () => {
  it.each([
    // name, sample rate, sample frames, offset, fps, start frame, duration, expected [start, end)
    ['one second at 24 fps', 48_000, 48_000, 0, 24, 0, 48, [0, 24]],
    ['a partial last frame counts', 44_100, 44_101, 0, 24, 2, 48, [2, 27]],
    ['the offset skips samples', 8_000, 8_000, 4_000, 10, 5, 48, [5, 10]],
    ['a clip past its sound plays one frame', 8_000, 8_000, 8_000, 24, 7, 48, [7, 8]],
    ['the timeline end cuts it', 48_000, 480_000, 0, 30, 40, 48, [40, 48]],
    ['a high rate at a high fps', 96_000, 96_000, 0, 120, 0, 200, [0, 120]],
  ])('%s', (_name, sampleRate, frames, offsetSamples, fps, startFrame, duration, expected) => {
    const span = clipFrameSpan({ startFrame, offsetSamples }, { sampleRate, frames }, fps, duration);
    expect(span && [span.start, span.end]).toEqual(expected);
  });

  it('has no span for a clip that starts at or after the end of the timeline', () => {
    expect(clipFrameSpan({ startFrame: 48, offsetSamples: 0 }, { sampleRate: 8_000, frames: 8_000 }, 24, 48)).toBeUndefined();
  });
});

describe('the sound bands of a document', () => {
  const sound = (id: string, name: string, frames: number): Asset => ({ id, path: `assets/audio/${id}.wav`, audio: { name, format: 'pcm16-wav', sampleRate: 8_000, channels: 1, frames } });

  it('names each placed sound and leaves out clips whose sound is missing', () => {
    const document = minimalProject();
    document.fps = 24;
    document.duration = 48;
    document.assets = [sound('drum', 'drum.wav', 4_000), sound('voice', 'voice.wav', 16_000)];
    document.audioClips = [
      { id: 'a', assetId: 'drum', startFrame: 0, offsetSamples: 0, gain: 1 },
      { id: 'b', assetId: 'gone', startFrame: 3, offsetSamples: 0, gain: 1 },
      { id: 'c', assetId: 'voice', startFrame: 10, offsetSamples: 0, gain: 1 },
    ];
    const bands = soundBands(document);
    expect(bands).toEqual([
      { start: 0, end: 12, name: 'drum.wav' },
      { start: 10, end: 48, name: 'voice.wav' },
    ]);
    expect([soundNamesAt(bands, 11), soundNamesAt(bands, 5), soundNamesAt(bands, 12)]).toEqual(['drum.wav, voice.wav', 'drum.wav', 'voice.wav']);
    expect(soundNamesAt(soundBands(minimalProject()), 0)).toBe('');
  });
});

import { describe, expect, it } from 'vitest';
import { createAudioTransport, frameOfSample } from './audioTransport';

describe('audio transport', () => {
  it('follows the clock from a seek to the end of the range', () => {
    const transport = createAudioTransport({ startFrame: 0, endFrame: 24, fps: 24, sampleRate: 48_000 });
    expect(transport.seek(12, 0)).toEqual({ frame: 12, sample: 24_000, offsetSeconds: 0.5, playing: false, ended: false });
    expect(transport.play(0)).toMatchObject({ sample: 24_000, playing: true });
    expect(transport.position(0.25)).toEqual({ frame: 18, sample: 36_000, offsetSeconds: 0.75, playing: true, ended: false });
    for (const time of [0.5, 0.75]) {
      expect(transport.position(time)).toMatchObject({ frame: 23, sample: 48_000, playing: false, ended: true });
    }
    // Playing after the end reports the end and does not start.
    expect(transport.play(1)).toMatchObject({ sample: 48_000, playing: false, ended: true });
    expect(transport.pause(1)).toMatchObject({ ended: true, playing: false });
  });

  it('keeps its position while paused and resumes from it', () => {
    const transport = createAudioTransport({ startFrame: 10, endFrame: 20, fps: 10, sampleRate: 8_000 });
    transport.play(1);
    expect(transport.pause(1.25)).toMatchObject({ sample: 10_000, frame: 12, playing: false });
    expect(transport.position(5)).toMatchObject({ sample: 10_000, frame: 12 });
    transport.play(5);
    expect(transport.position(5.5)).toMatchObject({ sample: 14_000, frame: 17, playing: true });
  });

  it.each<[string, () => unknown, string]>([
    ['a clock going back', () => {
      const transport = createAudioTransport({ startFrame: 0, endFrame: 24, fps: 24, sampleRate: 48_000 });
      transport.position(2);
      transport.position(1);
    }, 'Audio transport clock must be finite and monotonic.'],
    ['a clock that is not finite', () => createAudioTransport({ startFrame: 0, endFrame: 24, fps: 24, sampleRate: 48_000 }).play(Number.NaN), 'Audio transport clock must be finite and monotonic.'],
    ['a negative clock', () => createAudioTransport({ startFrame: 0, endFrame: 24, fps: 24, sampleRate: 48_000 }).pause(-1), 'Audio transport clock must be finite and monotonic.'],
    ['a seek past the range', () => createAudioTransport({ startFrame: 0, endFrame: 24, fps: 24, sampleRate: 48_000 }).seek(24, 0), 'Audio transport seek is outside the prepared range.'],
    ['a seek before the range', () => createAudioTransport({ startFrame: 4, endFrame: 24, fps: 24, sampleRate: 48_000 }).seek(3, 0), 'Audio transport seek is outside the prepared range.'],
    ['more frames than samples a second', () => createAudioTransport({ startFrame: 0, endFrame: 10, fps: 10_000, sampleRate: 8_000 }), 'Audio transport requires at least one sample per frame.'],
  ])('refuses %s', (_case, run, message) => {
    expect(run).toThrow(message);
  });

  it('runs at 48 fps over an 8 kHz range', () => {
    const transport = createAudioTransport({ startFrame: 0, endFrame: 96, fps: 48, sampleRate: 8_000 });
    transport.play(0);
    expect(transport.position(1)).toMatchObject({ frame: 48, sample: 8_000 });
  });

  it.each([
    [0, 0],
    [1_999, 0],
    [2_000, 1],
    [47_999, 23],
    [1_000_000, 23],
    [-5, 0],
  ])('places sample %i in frame %i', (sample, frame) => {
    expect(frameOfSample(sample, 0, 24, 24, 48_000)).toBe(frame);
  });
});

import { describe, expect, it } from 'vitest';
import { audioSampleRange, mixTimelinePcm, planMixWindows, type MixedPcm, type MixerClip, type MixerOptions } from './timelineMix';

const f32 = (...values: number[]) => new Float32Array(values);
const ones = (length: number) => new Float32Array(length).fill(1);
/** 1 frame = 1 sample: 8,000 fps at 8,000 Hz. */
const options = (frames: number, extra: Partial<MixerOptions> = {}): MixerOptions => ({
  startFrame: 0,
  endFrame: frames,
  fps: 8_000,
  sampleRate: 8_000,
  channelCount: 1,
  ...extra,
});
const clip = (channels: Float32Array[], extra: Partial<MixerClip> = {}): MixerClip => ({ channels, sampleRate: 8_000, startFrame: 0, ...extra });
const samples = (array: Float32Array) => Array.from(array, (value) => Math.round(value * 1e6) / 1e6);

describe('audio sample ranges', () => {
  it.each([
    [0, 48, 24, 48_000, { start: 0, end: 96_000 }],
    [1, 2, 30, 44_100, { start: 1_470, end: 2_940 }],
    // 1 × 8,000 ÷ 3 = 2,666.67 and 2 × 8,000 ÷ 3 = 5,333.33
    [1, 2, 3, 8_000, { start: 2_667, end: 5_333 }],
    // A half rounds upwards: 1 × 8,001 ÷ 2 = 4,000.5
    [1, 2, 2, 8_001, { start: 4_001, end: 8_001 }],
  ])('frames [%d, %d) at %d fps and %d Hz', (start, end, fps, rate, expected) => {
    expect(audioSampleRange(start, end, fps, rate)).toEqual(expected);
  });

  it.each([
    [-1, 2, 24, 48_000],
    [2, 2, 24, 48_000],
    [0.5, 2, 24, 48_000],
    [0, 2, 0, 48_000],
    [0, 2, Infinity, 48_000],
    [0, 2, 24, 7_999],
    [0, 2, 24, 192_001],
  ])('refuses [%d, %d) at %d fps and %d Hz', (start, end, fps, rate) => {
    expect(() => audioSampleRange(start, end, fps, rate)).toThrow('Invalid audio frame range, frame rate or sample rate.');
  });

  it('refuses a range that rounds to nothing or past the safe integers', () => {
    expect(() => audioSampleRange(0, 1, 1e9, 8_000)).toThrow('Audio sample range exceeds numeric limits or is empty.');
    expect(() => audioSampleRange(0, Number.MAX_SAFE_INTEGER, 1, 192_000)).toThrow('Audio sample range exceeds numeric limits or is empty.');
  });
});

describe('mixing clips', () => {
  it.each([
    ['no fade plays at full weight', {}, [1, 1, 1, 1]],
    ['a fade-in of 1 starts with one silent sample', { fadeInSamples: 1 }, [0, 1, 1, 1]],
    ['a fade-in of 2 reaches 1 on its second sample', { fadeInSamples: 2 }, [0, 1, 1, 1]],
    ['a fade-in of 4 rises linearly', { fadeInSamples: 4 }, [0, 1 / 3, 2 / 3, 1]],
    ['a fade-out of 1 ends with one silent sample', { fadeOutSamples: 1 }, [1, 1, 1, 0]],
    ['a fade-out of 3 falls linearly', { fadeOutSamples: 3 }, [1, 1, 0.5, 0]],
    ['fades multiply', { fadeInSamples: 4, fadeOutSamples: 4 }, [0, 2 / 9, 2 / 9, 0]],
    ['gain −1 inverts', { gain: -1 }, [-1, -1, -1, -1]],
    ['gain 0.5 halves', { gain: 0.5 }, [0.5, 0.5, 0.5, 0.5]],
    ['an offset skips source samples', { offsetSamples: 2 }, [1, 1, 0, 0]],
    ['an offset equal to the source length contributes nothing', { offsetSamples: 4 }, [0, 0, 0, 0]],
    ['a later start frame shifts the clip', { startFrame: 2 }, [0, 0, 1, 1]],
  ])('%s', (_, extra, expected) => {
    const mixed = mixTimelinePcm([clip([ones(4)], extra)], options(4));
    expect(samples(mixed.channels[0])).toEqual(samples(f32(...expected)));
  });

  it('sums overlapping clips in order, clamps, and counts the clipped samples', () => {
    const mixed = mixTimelinePcm([clip([ones(3)]), clip([ones(3)], { startFrame: 1 })], options(5));
    expect(samples(mixed.channels[0])).toEqual([1, 1, 1, 1, 0]);
    expect([mixed.peak, mixed.clippedSamples, mixed.startSample, mixed.endSample]).toEqual([2, 2, 0, 5]);
  });

  it('converts channels: stereo into mono averages, mono into stereo copies', () => {
    const stereo = clip([f32(1, 0.5), f32(0, -0.5)]);
    expect(samples(mixTimelinePcm([stereo], options(2, { convertChannels: true })).channels[0])).toEqual([0.5, 0]);
    const mono = mixTimelinePcm([clip([f32(0.25, -0.25)])], options(2, { channelCount: 2, convertChannels: true }));
    expect(mono.channels.map(samples)).toEqual([[0.25, -0.25], [0.25, -0.25]]);
    expect(() => mixTimelinePcm([clip([f32(0.25)])], options(2, { channelCount: 2 }))).toThrow('Invalid audio clip timing, channels or sample rate.');
  });

  it('mixes only the requested range, with clips placed by their start frame at 24 fps', () => {
    // Frame 1 at 24 fps and 8,000 Hz starts at sample 333.
    const source = new Float32Array(1_000).map((_, index) => index / 1_000);
    const mixed = mixTimelinePcm([clip([source], { startFrame: 1 })], { startFrame: 2, endFrame: 3, fps: 24, sampleRate: 8_000, channelCount: 1 });
    expect([mixed.startSample, mixed.endSample]).toEqual([667, 1_000]);
    expect(mixed.channels[0][0]).toBeCloseTo((667 - 333) / 1_000, 6);
    expect(mixed.channels[0][332]).toBeCloseTo((999 - 333) / 1_000, 6);
  });

  it('leaves silent blocks between clips silent across block edges', () => {
    const mixed = mixTimelinePcm([clip([ones(10)]), clip([ones(10)], { startFrame: 3_000 })], options(4_096));
    const heard = [...mixed.channels[0].keys()].filter((index) => mixed.channels[0][index] !== 0);
    expect(heard).toEqual([...Array(10).keys(), ...Array.from({ length: 10 }, (_, index) => 3_000 + index)]);
  });

  const refusals: [string, MixerClip[], Partial<MixerOptions>, string][] = [
    ['a non-boolean conversion option', [], { convertChannels: 1 as unknown as boolean }, 'Invalid channel conversion option.'],
    ['three output channels', [], { channelCount: 3 }, 'Audio requires one or two output channels.'],
    ['an output over its byte budget', [], { maxBytes: 15 }, 'Audio output exceeds the PCM byte budget.'],
    ['10,001 clips', Array.from({ length: 10_001 }, () => clip([ones(1)])), {}, 'Audio requires at most 10000 clips.'],
    ['a work budget above the maximum', [], { maxWorkSamples: 50_000_001 }, 'Invalid audio work budget.'],
    ['a clip at another rate', [clip([ones(1)], { sampleRate: 16_000 })], {}, 'Invalid audio clip timing, channels or sample rate.'],
    ['a negative start frame', [clip([ones(1)], { startFrame: -1 })], {}, 'Invalid audio clip timing, channels or sample rate.'],
    ['gain 16.5', [clip([ones(1)], { gain: 16.5 })], {}, 'Invalid audio clip gain or source offset.'],
    ['a fractional offset', [clip([ones(2)], { offsetSamples: 0.5 })], {}, 'Invalid audio clip gain or source offset.'],
    ['an offset past the source', [clip([ones(2)], { offsetSamples: 3 })], {}, 'Invalid audio clip source length or offset.'],
    ['an empty source', [clip([new Float32Array(0)])], {}, 'Invalid audio clip source length or offset.'],
    ['a fade longer than what plays', [clip([ones(4)], { offsetSamples: 2, fadeOutSamples: 3 })], {}, 'Invalid audio clip fade lengths.'],
    ['stereo channels of two lengths', [clip([ones(2), ones(3)])], { channelCount: 2 }, 'Audio channels must be equal-length Float32 PCM.'],
    ['more work than the budget', [clip([ones(4)])], { maxWorkSamples: 7 }, 'Audio mixing exceeds the synchronous work budget.'],
    ['a source sample above 1', [clip([f32(0, 1.5)])], {}, 'Audio source samples must be finite and normalized.'],
    ['a NaN source sample', [clip([f32(Number.NaN)])], {}, 'Audio source samples must be finite and normalized.'],
  ];
  it.each(refusals)('refuses %s', (_, clips, extra, sentence) => {
    expect(() => mixTimelinePcm(clips, options(4, extra))).toThrow(new Error(sentence));
  });
});

describe('mixing in windows', () => {
  /** The windows' mixes laid end to end, as the client joins them. */
  function joined(clips: MixerClip[], range: MixerOptions): MixedPcm {
    const windows = planMixWindows(clips, range)!;
    const whole = audioSampleRange(range.startFrame, range.endFrame, range.fps, range.sampleRate);
    const channels = Array.from({ length: range.channelCount }, () => new Float32Array(whole.end - whole.start));
    let peak = 0;
    let clippedSamples = 0;
    for (const window of windows) {
      const part = mixTimelinePcm(window.clips, { ...range, startFrame: window.startFrame, endFrame: window.endFrame });
      part.channels.forEach((channel, index) => channels[index].set(channel, part.startSample - whole.start));
      peak = Math.max(peak, part.peak);
      clippedSamples += part.clippedSamples;
    }
    return { channels, sampleRate: range.sampleRate, startSample: whole.start, endSample: whole.end, peak, clippedSamples };
  }

  const ramp = (length: number, scale: number) => new Float32Array(length).map((_, index) => (((index * 7) % 101) / 100) * scale);
  const clips = [
    clip([ramp(5_000, 1), ramp(5_000, -0.5)], { startFrame: 1, offsetSamples: 300, fadeInSamples: 2_500, fadeOutSamples: 1_700, gain: 1.5 }),
    clip([ramp(3_000, 0.8), ramp(3_000, 0.2)], { startFrame: 13, gain: -1, fadeInSamples: 1 }),
    clip([ramp(800, 0.9), ramp(800, 0.9)], { startFrame: 20, fadeOutSamples: 800, gain: 2 }),
    clip([ramp(4_000, 1), ramp(4_000, 1)], { startFrame: 3_500, offsetSamples: 4_000 }),
  ];

  it.each([
    ['stereo', 2],
    ['stereo mixed into mono', 1],
  ])('of %s gives the samples, peak and clipped count of one pass', (_, channelCount) => {
    // At 24 fps and 8,000 Hz a frame is 333 or 334 samples; the budget makes windows of a few frames.
    const range = { startFrame: 0, endFrame: 30, fps: 24, sampleRate: 8_000, channelCount, convertChannels: true };
    const windows = planMixWindows(clips, { ...range, maxWorkSamples: 20_000 })!;
    expect(windows.length).toBeGreaterThan(3);
    const whole = mixTimelinePcm(clips, range);
    const windowed = joined(clips, { ...range, maxWorkSamples: 20_000 });
    expect([windowed.startSample, windowed.endSample, windowed.clippedSamples]).toEqual([whole.startSample, whole.endSample, whole.clippedSamples]);
    expect(whole.clippedSamples).toBeGreaterThan(0);
    expect(windowed.peak).toBeCloseTo(whole.peak, 6);
    windowed.channels.forEach((channel, index) => {
      const reference = whole.channels[index];
      expect(channel.every((value, at) => Math.abs(value - reference[at]) <= 1e-6)).toBe(true);
    });
  });

  it('plans nothing for a mix within the budget or a refused one, and keeps every window within the budget', () => {
    const range = { startFrame: 0, endFrame: 30, fps: 24, sampleRate: 8_000, channelCount: 2 };
    expect(planMixWindows(clips, range)).toBeNull();
    expect(planMixWindows([clip([ones(2)], { gain: 17 })], { ...range, maxWorkSamples: 10 })).toBeNull();
    expect(() => mixTimelinePcm(clips, { ...range, maxWorkSamples: 20_000 })).toThrow('Audio mixing exceeds the synchronous work budget.');
    for (const window of planMixWindows(clips, { ...range, maxWorkSamples: 20_000 })!) {
      expect(() => mixTimelinePcm(window.clips, { ...range, startFrame: window.startFrame, endFrame: window.endFrame, maxWorkSamples: 20_000 })).not.toThrow();
    }
  });

  it('mixes a 60-second stereo timeline of ten 12-second clips at 48 kHz in windows within the 50,000,000 budget', () => {
    const source = [ramp(576_000, 0.5), ramp(576_000, -0.5)];
    const clips = Array.from({ length: 10 }, (_, index) => clip([source[0], source[1]], { sampleRate: 48_000, startFrame: index * 120 }));
    const range = { startFrame: 0, endFrame: 1_440, fps: 24, sampleRate: 48_000, channelCount: 2 };
    expect(() => mixTimelinePcm(clips, range)).toThrow('Audio mixing exceeds the synchronous work budget.');
    const windowed = joined(clips, range);
    expect(planMixWindows(clips, range)!.length).toBe(3);
    expect(windowed.endSample).toBe(2_880_000);
    expect(windowed.peak).toBeCloseTo(1, 6);
    // Clip n plays from 5n to 5n + 12 seconds: two or three overlap until 57 s, then silence.
    const heard = (sample: number, channel: number) =>
      Math.fround(clips.reduce((sum, _, index) => (sample >= index * 240_000 && sample < index * 240_000 + 576_000 ? sum + source[channel][sample - index * 240_000] : sum), 0));
    for (const sample of [33, 240_033, 997_999, 998_000, 1_995_999, 1_996_000, 1_440_017, 2_735_999, 2_736_000, 2_879_999]) {
      expect([windowed.channels[0][sample], windowed.channels[1][sample]]).toEqual([heard(sample, 0), heard(sample, 1)]);
    }
  });
});

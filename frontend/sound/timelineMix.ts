// Mixing the timeline's sound clips into one block of PCM for a frame range:
// the frame-to-sample rule, and the mixer itself (gains, linear fades, channel
// conversion, peak and clipped counts) under a fixed work budget. Pure
// functions; the mixer worker and its client wrap them.
import { validSampleRate } from './wavCodec';

export const MIX_MAX_BYTES = 128 * 1024 * 1024;
export const MIX_MAX_WORK_SAMPLES = 50_000_000;
export const MIX_MAX_CLIPS = 10_000;
const BLOCK_SAMPLES = 1_024;

export interface MixedPcm {
  channels: Float32Array[];
  sampleRate: number;
  startSample: number;
  endSample: number;
  /** The largest absolute summed value before clamping. */
  peak: number;
  /** Output samples whose summed value had an absolute value above 1. */
  clippedSamples: number;
}

export interface MixerClip {
  /** The decoded source at the output rate: 1 or 2 arrays of one length. */
  channels: Float32Array[];
  sampleRate: number;
  startFrame: number;
  offsetSamples?: number;
  gain?: number;
  fadeInSamples?: number;
  fadeOutSamples?: number;
}

export interface MixerOptions {
  startFrame: number;
  endFrame: number;
  fps: number;
  sampleRate: number;
  channelCount: number;
  convertChannels?: boolean;
  maxBytes?: number;
  maxWorkSamples?: number;
}

const RANGE_INPUT = 'Invalid audio frame range, frame rate or sample rate.';
const RANGE_LIMITS = 'Audio sample range exceeds numeric limits or is empty.';

/** Nearest integer, halves upwards. */
const roundHalfUp = (value: number) => Math.floor(value + 0.5);

/** The first sample of a document frame at a rate. */
export function frameSample(frame: number, sampleRate: number, fps: number): number {
  return roundHalfUp((frame * sampleRate) / fps);
}

/** The samples [start, end) that the frames [startFrame, endFrame) cover. */
export function audioSampleRange(startFrame: number, endFrame: number, fps: number, sampleRate: number): { start: number; end: number } {
  if (
    !Number.isSafeInteger(startFrame) ||
    startFrame < 0 ||
    !Number.isSafeInteger(endFrame) ||
    endFrame <= startFrame ||
    typeof fps !== 'number' ||
    !Number.isFinite(fps) ||
    fps <= 0 ||
    !validSampleRate(sampleRate)
  ) {
    throw new Error(RANGE_INPUT);
  }
  const start = frameSample(startFrame, sampleRate, fps);
  const end = frameSample(endFrame, sampleRate, fps);
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || end <= start) throw new Error(RANGE_LIMITS);
  return { start, end };
}

const isFloat32 = (value: unknown): value is Float32Array => value instanceof Float32Array;

interface PlacedClip {
  channels: Float32Array[];
  at: number;
  end: number;
  offset: number;
  gain: number;
  fadeIn: number;
  fadeOut: number;
}

interface Placement {
  start: number;
  end: number;
  placed: PlacedClip[];
  /** The mixer's work estimate for the whole range. */
  work: number;
  maxWork: number;
}

/** Checks the options and clips in the worker's words and places every clip in output samples. */
function placeClips(clips: readonly MixerClip[], options: MixerOptions): Placement {
  const convert = options.convertChannels ?? false;
  if (typeof convert !== 'boolean') throw new Error('Invalid channel conversion option.');
  const { sampleRate, fps, channelCount } = options;
  const { start, end } = audioSampleRange(options.startFrame, options.endFrame, fps, sampleRate);
  if (channelCount !== 1 && channelCount !== 2) throw new Error('Audio requires one or two output channels.');
  const maxBytes = options.maxBytes ?? MIX_MAX_BYTES;
  const frames = end - start;
  if (!Number.isSafeInteger(maxBytes) || maxBytes < 1 || maxBytes > MIX_MAX_BYTES || frames * channelCount * 4 > maxBytes) {
    throw new Error('Audio output exceeds the PCM byte budget.');
  }
  if (!Array.isArray(clips) || clips.length > MIX_MAX_CLIPS) throw new Error('Audio requires at most 10000 clips.');
  const maxWork = options.maxWorkSamples ?? MIX_MAX_WORK_SAMPLES;
  if (!Number.isSafeInteger(maxWork) || maxWork < 1 || maxWork > MIX_MAX_WORK_SAMPLES) throw new Error('Invalid audio work budget.');

  let work = frames * channelCount * Math.max(1, clips.length);
  const placed: PlacedClip[] = [];
  for (const clip of clips) {
    const channels = clip.channels;
    const count = Array.isArray(channels) ? channels.length : 0;
    if (
      clip.sampleRate !== sampleRate ||
      !Number.isSafeInteger(clip.startFrame) ||
      clip.startFrame < 0 ||
      !(count === channelCount || (convert && (count === 1 || count === 2)))
    ) {
      throw new Error('Invalid audio clip timing, channels or sample rate.');
    }
    const gain = clip.gain ?? 1;
    const offset = clip.offsetSamples ?? 0;
    if (typeof gain !== 'number' || !Number.isFinite(gain) || Math.abs(gain) > 16 || !Number.isSafeInteger(offset) || offset < 0) {
      throw new Error('Invalid audio clip gain or source offset.');
    }
    const length = isFloat32(channels[0]) ? channels[0].length : 0;
    if (length < 1 || offset > length) throw new Error('Invalid audio clip source length or offset.');
    const fadeIn = clip.fadeInSamples ?? 0;
    const fadeOut = clip.fadeOutSamples ?? 0;
    const room = length - offset;
    if (![fadeIn, fadeOut].every((fade) => Number.isSafeInteger(fade) && fade >= 0 && fade <= room)) throw new Error('Invalid audio clip fade lengths.');
    if (!channels.every((channel: unknown) => isFloat32(channel) && channel.length === length)) throw new Error('Audio channels must be equal-length Float32 PCM.');
    const at = frameSample(clip.startFrame, sampleRate, fps);
    const clipEnd = at + room;
    if (!Number.isSafeInteger(at) || !Number.isSafeInteger(clipEnd)) throw new Error('Audio clip exceeds numeric timing limits.');
    work += length * count + (count === 2 && channelCount === 1 ? frames : 0);
    placed.push({ channels, at, end: clipEnd, offset, gain, fadeIn, fadeOut });
  }
  return { start, end, placed, work, maxWork };
}

/** Mixes the clips over the options' range, in the worker's words. */
export function mixTimelinePcm(clips: readonly MixerClip[], options: MixerOptions): MixedPcm {
  const { start, end, placed, work, maxWork } = placeClips(clips, options);
  const { sampleRate, channelCount } = options;
  const frames = end - start;
  if (work > maxWork) throw new Error('Audio mixing exceeds the synchronous work budget.');
  for (const clip of placed) {
    for (const channel of clip.channels) {
      for (let index = 0; index < channel.length; index += 1) {
        const sample = channel[index];
        if (!(sample >= -1 && sample <= 1)) throw new Error('Audio source samples must be finite and normalized.');
      }
    }
  }

  const output = Array.from({ length: channelCount }, () => new Float32Array(frames));
  // Per block, each clip adds its terms into a double-precision sum per
  // sample; clips are visited in list order, so every sample's sum is formed
  // in list order as well.
  const sums = Array.from({ length: channelCount }, () => new Float64Array(BLOCK_SAMPLES));
  let peak = 0;
  let clippedSamples = 0;
  const active: PlacedClip[] = [];
  for (let blockStart = start; blockStart < end; blockStart += BLOCK_SAMPLES) {
    const blockEnd = Math.min(end, blockStart + BLOCK_SAMPLES);
    active.length = 0;
    for (const clip of placed) if (clip.at < blockEnd && clip.end > blockStart) active.push(clip);
    if (active.length === 0) continue;
    const size = blockEnd - blockStart;
    for (const sum of sums) sum.fill(0, 0, size);
    for (const clip of active) {
      const from = Math.max(blockStart, clip.at);
      const to = Math.min(blockEnd, clip.end);
      for (let channel = 0; channel < channelCount; channel += 1) {
        addClipTerms(clip, channel, channelCount, from, to, sums[channel], blockStart);
      }
    }
    for (let channel = 0; channel < channelCount; channel += 1) {
      const sum = sums[channel];
      const target = output[channel];
      const base = blockStart - start;
      for (let index = 0; index < size; index += 1) {
        const value = sum[index];
        const magnitude = Math.abs(value);
        if (magnitude > peak) peak = magnitude;
        if (magnitude > 1) clippedSamples += 1;
        target[base + index] = value > 1 ? 1 : value < -1 ? -1 : value;
      }
    }
  }
  return { channels: output, sampleRate, startSample: start, endSample: end, peak, clippedSamples };
}

/** Adds one clip's terms for output channel `channel` at the samples [from, to) into `sum` (indexed from `blockStart`). */
function addClipTerms(clip: PlacedClip, channel: number, channelCount: number, from: number, to: number, sum: Float64Array, blockStart: number): void {
  const { channels: source, at, end, offset, gain, fadeIn, fadeOut } = clip;
  const first = source.length === channelCount ? source[channel] : source[0];
  const second = source.length === 2 && channelCount === 1 ? source[1] : null;
  const shift = offset - at;
  // The samples outside both fades, [plainFrom, plainTo), have weights of exactly 1 and take the short loop.
  const plainFrom = Math.min(Math.max(from, at + fadeIn), to);
  const plainTo = Math.max(Math.min(to, end - fadeOut), plainFrom);
  const faded = (low: number, high: number) => {
    for (let i = low; i < high; i += 1) {
      const k = i + shift;
      const value = second ? (first[k] + second[k]) / 2 : first[k];
      sum[i - blockStart] += value * gain * fadeWeight(fadeIn, i - at) * fadeWeight(fadeOut, end - 1 - i);
    }
  };
  faded(from, plainFrom);
  if (second) {
    for (let i = plainFrom; i < plainTo; i += 1) sum[i - blockStart] += ((first[i + shift] + second[i + shift]) / 2) * gain;
  } else {
    for (let i = plainFrom; i < plainTo; i += 1) sum[i - blockStart] += first[i + shift] * gain;
  }
  faded(plainTo, to);
}

/** A linear fade's weight `distance` samples from its silent end. */
function fadeWeight(length: number, distance: number): number {
  if (length === 0) return 1;
  if (length === 1) return distance === 0 ? 0 : 1;
  return Math.min(1, distance / (length - 1));
}

/** One part of a mix that is done in several passes: its frame range and the clip pieces it hears. */
export interface MixWindow {
  startFrame: number;
  endFrame: number;
  clips: MixerClip[];
}

/**
 * The windows a mix is done in when the whole range would exceed the work
 * budget; null when one pass is within it (or when the request is refused, so
 * that the single pass reports why). Each window gets the pieces of the clips
 * it overlaps: the source samples it reads, copied, placed at the window's
 * start when the clip began earlier. A clip cut inside a fade carries the fade
 * weights in its samples, since the fade is measured from the clip's own ends.
 */
export function planMixWindows(clips: readonly MixerClip[], options: MixerOptions): MixWindow[] | null {
  let placement: Placement;
  try {
    placement = placeClips(clips, options);
  } catch {
    return null;
  }
  const { placed, work, maxWork } = placement;
  if (work <= maxWork) return null;
  const { sampleRate, fps, channelCount } = options;
  // A window of S output samples hearing every clip costs at most S per output
  // channel and clip, plus each clip's piece (two channels and a mono mix-down).
  const perSample = channelCount * Math.max(1, placed.length) + 3 * placed.length;
  const windowFrames = Math.floor(((Math.floor(maxWork / perSample) - 1) * fps) / sampleRate);
  if (windowFrames < 1) return null;
  const windows: MixWindow[] = [];
  for (let first = options.startFrame; first < options.endFrame; first += windowFrames) {
    const last = Math.min(options.endFrame, first + windowFrames);
    const from = frameSample(first, sampleRate, fps);
    const to = frameSample(last, sampleRate, fps);
    const pieces: MixerClip[] = [];
    placed.forEach((clip, index) => {
      const low = Math.max(from, clip.at);
      const high = Math.min(to, clip.end);
      if (high <= low) return;
      const skip = low - clip.at + clip.offset;
      const channels = clip.channels.map((channel) => channel.slice(skip, skip + high - low));
      const piece: MixerClip = { channels, sampleRate, startFrame: low === clip.at ? clips[index].startFrame : first, gain: clip.gain };
      const whole = low === clip.at && high === clip.end;
      if (whole) {
        if (clip.fadeIn > 0) piece.fadeInSamples = clip.fadeIn;
        if (clip.fadeOut > 0) piece.fadeOutSamples = clip.fadeOut;
      } else if (clip.fadeIn > 0 || clip.fadeOut > 0) {
        for (let i = low; i < high; i += 1) {
          const weight = fadeWeight(clip.fadeIn, i - clip.at) * fadeWeight(clip.fadeOut, clip.end - 1 - i);
          if (weight !== 1) for (const channel of channels) channel[i - low] *= weight;
        }
      }
      pieces.push(piece);
    });
    windows.push({ startFrame: first, endFrame: last, clips: pieces });
  }
  return windows;
}

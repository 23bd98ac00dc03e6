// A document's sound as one block of PCM: the mixer worker's client, and the
// preparation that loads each referenced WAV once, decodes it, resamples it to
// the output rate when needed, converts the clip timings and mixes.
import { abortReason, runWorkerRequest, type WorkerLike } from '../base/workerRequest';
import type { Asset, AudioAssetInfo, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { resamplePcm } from './resample';
import { audioSampleRange, MIX_MAX_BYTES, MIX_MAX_CLIPS, MIX_MAX_WORK_SAMPLES, planMixWindows, type MixedPcm, type MixerClip, type MixerOptions } from './timelineMix';
import { decodePcm16WavAsync, isRecord, validDeadline } from './wavClient';
import { cutErrorText, isSharedBuffer } from './wavCodec';

export interface MixRequestOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  maxInputBytes?: number;
}

/** Where the mixer worker comes from; tests may start it otherwise. */
export const mixerPlatform = {
  worker: (): WorkerLike =>
    new Worker(new URL('./mixerWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin PCM mixer' }) as unknown as WorkerLike,
};

const safeWithin = (value: unknown, low: number, high: number): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= low && value <= high;

/** Mixes `clips` in the mixer worker. The clips' channels are copied for it; the caller keeps them. */
export async function mixTimelinePcmAsync(clips: readonly MixerClip[], options: MixerOptions, request: MixRequestOptions = {}): Promise<MixedPcm> {
  const timeoutMs = request.timeoutMs ?? 10_000;
  const maxInputBytes = request.maxInputBytes ?? MIX_MAX_BYTES;
  if (!validDeadline(timeoutMs)) throw new Error('Invalid audio worker deadline.');
  if (!safeWithin(maxInputBytes, 1, MIX_MAX_BYTES)) throw new Error('Invalid audio input budget.');
  const convert = options.convertChannels ?? false;
  if (typeof convert !== 'boolean') throw new Error('Invalid channel conversion option.');
  const { start, end } = audioSampleRange(options.startFrame, options.endFrame, options.fps, options.sampleRate);
  const channelCount = options.channelCount;
  const maxBytes = options.maxBytes ?? MIX_MAX_BYTES;
  const maxWorkSamples = options.maxWorkSamples ?? MIX_MAX_WORK_SAMPLES;
  const frames = end - start;
  if (
    (channelCount !== 1 && channelCount !== 2) ||
    !safeWithin(maxBytes, 1, MIX_MAX_BYTES) ||
    frames * channelCount * 4 > maxBytes ||
    !safeWithin(maxWorkSamples, 1, MIX_MAX_WORK_SAMPLES)
  ) {
    throw new Error('Invalid audio output or work budget.');
  }
  if (!Array.isArray(clips) || clips.length > MIX_MAX_CLIPS) throw new Error('Audio requires at most 10000 clips.');
  const buffers = new Set<ArrayBufferLike>();
  let inputBytes = 0;
  for (const clip of clips) {
    const count = isRecord(clip) && Array.isArray(clip.channels) ? clip.channels.length : 0;
    if (!(count === channelCount || (convert && (count === 1 || count === 2)))) throw new Error('Invalid audio clip channels.');
    for (const channel of clip.channels) {
      if (!(channel instanceof Float32Array)) throw new Error('Audio input requires Float32 PCM.');
      if (isSharedBuffer(channel.buffer)) throw new Error('Audio input requires nonshared buffers.');
      if (channel.length === 0 || channel.buffer.byteLength === 0) throw new Error('Audio input is empty or detached.');
      if (!buffers.has(channel.buffer)) {
        buffers.add(channel.buffer);
        inputBytes += channel.buffer.byteLength;
      }
    }
  }
  if (inputBytes > maxInputBytes) throw new Error('Audio input exceeds the clone byte budget.');
  const deadline = Date.now() + timeoutMs;
  // The worker gets copies, one per distinct channel array, and owns them; the caller keeps its own.
  const copies = new Map<Float32Array, Float32Array>();
  const copy = (channel: Float32Array) => {
    let held = copies.get(channel);
    if (!held) {
      held = new Float32Array(channel);
      copies.set(channel, held);
    }
    return held;
  };
  const sent = clips.map((clip) => ({ ...clip, channels: clip.channels.map(copy) }));
  const answer = await runWorkerRequest({
    start: mixerPlatform.worker,
    message: { clips: sent, options: { ...options, convertChannels: convert, maxBytes, maxWorkSamples } },
    transfer: [...copies.values()].map((held) => held.buffer),
    deadline,
    signal: request.signal,
    texts: { timedOut: 'Audio mixing timed out.', failed: 'Audio mixer worker failed.', unreadable: 'Audio worker response could not be read.', cancelled: 'Audio mixing cancelled.' },
  });
  if (!isRecord(answer) || answer.ok !== true) {
    throw new Error(isRecord(answer) && typeof answer.error === 'string' && answer.error !== '' ? cutErrorText(answer.error) : 'Invalid audio worker response.');
  }
  return verifyMix(answer.result, options.sampleRate, start, end, channelCount);
}

/**
 * Mixes `clips` like `mixTimelinePcmAsync`; a range whose mix would exceed the
 * work budget in one pass is mixed window by window, one worker each, under
 * one deadline, and joined.
 */
export async function mixTimelineInWindowsAsync(clips: readonly MixerClip[], options: MixerOptions, request: MixRequestOptions = {}): Promise<MixedPcm> {
  const windows = planMixWindows(clips, options);
  if (!windows) return mixTimelinePcmAsync(clips, options, request);
  const timeoutMs = request.timeoutMs ?? 10_000;
  if (!validDeadline(timeoutMs)) throw new Error('Invalid audio worker deadline.');
  const deadline = Date.now() + timeoutMs;
  const { start, end } = audioSampleRange(options.startFrame, options.endFrame, options.fps, options.sampleRate);
  const channels = Array.from({ length: options.channelCount }, () => new Float32Array(end - start));
  let peak = 0;
  let clippedSamples = 0;
  for (const window of windows) {
    const remaining = deadline - Date.now();
    if (remaining < 1) throw new Error('Audio mixing timed out.');
    const part = await mixTimelinePcmAsync(window.clips, { ...options, startFrame: window.startFrame, endFrame: window.endFrame }, { ...request, timeoutMs: remaining });
    part.channels.forEach((channel, index) => channels[index].set(channel, part.startSample - start));
    peak = Math.max(peak, part.peak);
    clippedSamples += part.clippedSamples;
  }
  return { channels, sampleRate: options.sampleRate, startSample: start, endSample: end, peak, clippedSamples };
}

function verifyMix(result: unknown, sampleRate: number, start: number, end: number, channelCount: number): MixedPcm {
  const frames = end - start;
  if (
    !isRecord(result) ||
    result.sampleRate !== sampleRate ||
    result.startSample !== start ||
    result.endSample !== end ||
    typeof result.peak !== 'number' ||
    !(result.peak >= 0 && result.peak <= 160_000) ||
    !safeWithin(result.clippedSamples, 0, frames * channelCount) ||
    !Array.isArray(result.channels) ||
    result.channels.length !== channelCount
  ) {
    throw new Error('Invalid audio worker output.');
  }
  const channels = result.channels as unknown[];
  for (const channel of channels) {
    if (!(channel instanceof Float32Array) || channel.length !== frames || channel.byteOffset !== 0 || channel.buffer.byteLength !== channel.byteLength) {
      throw new Error('Invalid audio worker channel.');
    }
    for (let index = 0; index < frames; index += 1) {
      const sample = channel[index];
      if (!(sample >= -1 && sample <= 1)) throw new Error('Invalid audio worker samples.');
    }
  }
  return {
    channels: channels as Float32Array[],
    sampleRate,
    startSample: start,
    endSample: end,
    peak: result.peak,
    clippedSamples: result.clippedSamples as number,
  };
}

// ------------------------------------------------------ a document's mix

/** What a loader answers: the asset's bytes with their announced size. */
export interface AudioBlobLike {
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export type AudioAssetLoader = (path: string, signal: AbortSignal) => Promise<AudioBlobLike> | AudioBlobLike;

export interface PrepareProjectAudioOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  sampleRate?: number;
  channelCount?: number;
  startFrame?: number;
  endFrame?: number;
}

export interface PreparedProjectAudio extends MixedPcm {
  resampling: { assets: number; peak: number; clippedSamples: number };
}

const LOADED_MIN_BYTES = 12;
const LOADED_MAX_BYTES = 64 * 1024 * 1024;
const BUDGET_BYTES = 128 * 1024 * 1024;

export async function prepareProjectAudio(document: unknown, loader: AudioAssetLoader, options: PrepareProjectAudioOptions = {}): Promise<PreparedProjectAudio> {
  const timeoutMs = options.timeoutMs ?? 10_000;
  if (!validDeadline(timeoutMs)) throw new Error('Invalid project audio deadline.');
  const project: Project = validateProject(document);
  const clips = project.audioClips ?? [];
  if (clips.length === 0) throw new Error('Project has no audio clips.');
  const assetById = new Map<string, Asset & { audio: AudioAssetInfo }>();
  for (const asset of project.assets) if (asset.audio) assetById.set(asset.id, asset as Asset & { audio: AudioAssetInfo });
  const reference = assetById.get(clips[0].assetId)!.audio;
  const channelCount = options.channelCount ?? reference.channels;
  if (channelCount !== 1 && channelCount !== 2) throw new Error('Invalid project audio output channels.');
  const sampleRate = options.sampleRate ?? reference.sampleRate;
  const startFrame = options.startFrame ?? 0;
  const endFrame = options.endFrame ?? project.duration;
  const range = audioSampleRange(startFrame, endFrame, project.fps, sampleRate);
  if (endFrame > project.duration || (range.end - range.start) * channelCount * 4 > BUDGET_BYTES) throw new Error('Project audio range exceeds limits.');

  const used: (Asset & { audio: AudioAssetInfo })[] = [];
  for (const clip of clips) {
    const asset = assetById.get(clip.assetId)!;
    if ((options.sampleRate === undefined && asset.audio.sampleRate !== reference.sampleRate) || (options.channelCount === undefined && asset.audio.channels !== reference.channels)) {
      throw new Error('Project audio requires matching sample rates and channels.');
    }
    if (!used.includes(asset)) used.push(asset);
  }
  const scale = (asset: AudioAssetInfo) => (value: number) => Math.floor((value * sampleRate) / asset.sampleRate + 0.5);
  let convertedBytes = 0;
  for (const { audio } of used) {
    const length = scale(audio)(audio.frames);
    convertedBytes += length * audio.channels * 4;
    if (!Number.isSafeInteger(length) || length < 1 || convertedBytes > BUDGET_BYTES) throw new Error('Project converted PCM budget exceeded.');
  }

  const deadline = Date.now() + timeoutMs;
  const controller = new AbortController();
  const timedOut = () => new Error('Project audio preparation timed out.');
  const timer = setTimeout(() => controller.abort(timedOut()), timeoutMs);
  const onCancel = () => controller.abort(abortReason(options.signal, 'Audio preparation cancelled.'));
  if (options.signal?.aborted) onCancel();
  else options.signal?.addEventListener('abort', onCancel);
  const signal = controller.signal;
  /** The time left for the next step, refused when under 1 ms. */
  const remaining = () => {
    if (signal.aborted) throw signal.reason;
    const left = Math.floor(deadline - Date.now());
    if (left < 1) throw timedOut();
    return Math.min(60_000, left);
  };
  /** Waits for a step, ending the wait when the preparation aborts. */
  const step = <T>(work: Promise<T>): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const onAbort = () => reject(signal.reason);
      if (signal.aborted) onAbort();
      signal.addEventListener('abort', onAbort, { once: true });
      work.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
    });
  try {
    const sources = new Map<string, Float32Array[]>();
    const resampling = { assets: 0, peak: 0, clippedSamples: 0 };
    let loadedBytes = 0;
    for (const asset of used) {
      const { audio } = asset;
      remaining();
      const blob = await step(Promise.resolve(loader(asset.path, signal)));
      const size: unknown = typeof blob === 'object' && blob !== null ? blob.size : undefined;
      loadedBytes += typeof size === 'number' && Number.isSafeInteger(size) ? size : Infinity;
      if (!safeWithin(size, LOADED_MIN_BYTES, LOADED_MAX_BYTES) || loadedBytes > BUDGET_BYTES) throw new Error('Project audio encoded byte budget exceeded.');
      remaining();
      const bytes = new Uint8Array(await step(blob.arrayBuffer()));
      if (bytes.byteLength !== size) throw new Error('Project audio file size changed.');
      const decoded = await decodePcm16WavAsync(bytes, { signal, timeoutMs: remaining(), maxPcmBytes: audio.frames * audio.channels * 4 });
      if (decoded.sampleRate !== audio.sampleRate || decoded.frames !== audio.frames || decoded.channels.length !== audio.channels) {
        throw new Error(`Audio metadata mismatch: ${asset.path}`);
      }
      let channels = decoded.channels;
      if (audio.sampleRate !== sampleRate) {
        const converted = await resamplePcm(channels, audio.sampleRate, sampleRate, { signal, timeoutMs: remaining() });
        channels = converted.channels;
        resampling.assets += 1;
        resampling.peak = Math.max(resampling.peak, converted.peak);
        resampling.clippedSamples += converted.clippedSamples;
      }
      sources.set(asset.id, channels);
    }
    const mixerClips: MixerClip[] = clips.map((clip) => {
      const audio = assetById.get(clip.assetId)!.audio;
      const s = scale(audio);
      const converted: MixerClip = {
        channels: sources.get(clip.assetId)!,
        sampleRate,
        startFrame: clip.startFrame,
        offsetSamples: s(clip.offsetSamples),
        gain: clip.gain,
      };
      if (clip.fadeInSamples !== undefined) converted.fadeInSamples = s(clip.offsetSamples + clip.fadeInSamples) - s(clip.offsetSamples);
      if (clip.fadeOutSamples !== undefined) converted.fadeOutSamples = s(audio.frames) - s(audio.frames - clip.fadeOutSamples);
      return converted;
    });
    const mixed = await mixTimelineInWindowsAsync(
      mixerClips,
      { startFrame, endFrame, fps: project.fps, sampleRate, channelCount, convertChannels: options.channelCount !== undefined },
      { signal, timeoutMs: remaining() },
    );
    return { ...mixed, resampling };
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener('abort', onCancel);
  }
}

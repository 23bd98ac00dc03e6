// Sample-rate conversion through the web view's offline audio renderer. One
// conversion renders in the page at a time; a cancelled or timed-out one keeps
// the page-wide flag until the platform finishes it, and its result is dropped.
import { settleOnce, type SettleLimits } from '../base/settleOnce';
import { abortReason } from '../base/workerRequest';
import { validSampleRate } from './wavCodec';

export interface ResampleOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  maxBytes?: number;
}

export interface ResampledPcm {
  channels: Float32Array[];
  sampleRate: number;
  frames: number;
  /** The largest absolute rendered sample, before clamping. */
  peak: number;
  /** Rendered samples whose absolute value was above 1. */
  clippedSamples: number;
}

/** What resampling needs of the platform. */
export interface OfflineRenderer {
  readonly sampleRate: number;
  createBuffer(channels: number, frames: number, sampleRate: number): AudioBuffer;
  createBufferSource(): AudioBufferSourceNode;
  readonly destination: AudioDestinationNode;
  startRendering(): Promise<AudioBuffer>;
}

/** Where the offline renderer comes from; tests may supply another. */
export const resamplingPlatform = {
  renderer: (channels: number, frames: number, sampleRate: number): OfflineRenderer =>
    new OfflineAudioContext({ numberOfChannels: channels, length: frames, sampleRate }),
};

const MAX_BYTES = 128 * 1024 * 1024;
let rendering = false;

/** Whether an offline conversion still holds the page-wide flag. */
export function offlineConversionRunning(): boolean {
  return rendering;
}

/**
 * Runs one offline render under the page-wide flag, which stays held until
 * the platform has finished, even when the caller stops waiting at the
 * deadline or an abort.
 */
export function runOfflineRender(render: () => Promise<AudioBuffer>, limits: SettleLimits): Promise<AudioBuffer> {
  rendering = true;
  let work: Promise<AudioBuffer>;
  try {
    work = Promise.resolve(render());
  } catch (error) {
    rendering = false;
    throw error;
  }
  const finished = work.finally(() => {
    rendering = false;
  });
  return settleOnce<AudioBuffer>(limits, (settlement) => finished.then(settlement.finish, settlement.fail));
}

export async function resamplePcm(channels: Float32Array[], sourceRate: number, targetRate: number, options: ResampleOptions = {}): Promise<ResampledPcm> {
  const timeoutMs = options.timeoutMs ?? 10_000;
  const maxBytes = options.maxBytes ?? MAX_BYTES;
  const integerWithin = (value: unknown, low: number, high: number) => typeof value === 'number' && Number.isInteger(value) && value >= low && value <= high;
  if (!integerWithin(timeoutMs, 1, 60_000) || !integerWithin(maxBytes, 4, MAX_BYTES)) throw new Error('Invalid resampling limits.');
  if (!validSampleRate(sourceRate) || !validSampleRate(targetRate)) throw new Error('Invalid resampling rate.');
  if (!Array.isArray(channels) || (channels.length !== 1 && channels.length !== 2)) throw new Error('Resampling requires mono or stereo PCM.');
  if (rendering) throw new Error('An offline audio conversion is still rendering.');
  const frames = channels[0] instanceof Float32Array ? channels[0].length : 0;
  if (frames === 0 || channels.some((channel) => !(channel instanceof Float32Array) || channel.length !== frames)) {
    throw new Error('Invalid resampling channels.');
  }
  const outputFrames = Math.round((frames * targetRate) / sourceRate);
  const count = channels.length;
  if (!Number.isSafeInteger(outputFrames) || outputFrames < 1 || frames * count * 4 > maxBytes || outputFrames * count * 4 > maxBytes) {
    throw new Error('Resampling exceeds input/output PCM budgets.');
  }
  for (const channel of channels) {
    for (let index = 0; index < frames; index += 1) {
      const sample = channel[index];
      if (!(sample >= -1 && sample <= 1)) throw new Error('Invalid resampling source samples.');
    }
  }
  const { signal } = options;
  const cancelled = () => abortReason(signal, 'Resampling cancelled.');
  if (signal?.aborted) throw cancelled();
  const deadline = Date.now() + timeoutMs;
  const timedOut = () => new Error('Audio resampling timed out.');
  if (Date.now() >= deadline) throw timedOut();

  const renderer = resamplingPlatform.renderer(count, outputFrames, targetRate);
  const source = renderer.createBuffer(count, frames, sourceRate);
  channels.forEach((channel, index) => source.copyToChannel(channel as Float32Array<ArrayBuffer>, index));
  const node = renderer.createBufferSource();
  node.buffer = source;
  node.connect(renderer.destination);
  node.start(0);
  if (Date.now() >= deadline) throw timedOut();

  const rendered = await runOfflineRender(() => renderer.startRendering(), { deadline, signal, timedOut, aborted: cancelled });
  if (Date.now() > deadline) throw timedOut();
  if (rendered.length !== outputFrames || rendered.numberOfChannels !== count || rendered.sampleRate !== targetRate) {
    throw new Error('Invalid resampling output.');
  }
  let peak = 0;
  let clippedSamples = 0;
  const output: Float32Array[] = [];
  for (let index = 0; index < count; index += 1) {
    const data = new Float32Array(outputFrames);
    rendered.copyFromChannel(data, index);
    for (let at = 0; at < outputFrames; at += 1) {
      const sample = data[at];
      if (!Number.isFinite(sample)) throw new Error('Invalid resampled sample.');
      const size = Math.abs(sample);
      if (size > peak) peak = size;
      if (size > 1) {
        clippedSamples += 1;
        data[at] = sample > 0 ? 1 : -1;
      }
    }
    output.push(data);
  }
  return { channels: output, sampleRate: targetRate, frames: outputFrames, peak, clippedSamples };
}

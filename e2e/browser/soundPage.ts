// Bundled into one script for the sound tests and the mixing benchmark:
// runs the editor's sound workers from bundled sources and exposes
// transcoding, resampling, a document mix and a timed mix to the page.
import { admitCompressedAudio } from '../../frontend/sound/compressedAdmission';
import { compressedPlatform, compressedDecodeRunning, transcodeCompressedAudio } from '../../frontend/sound/compressedTranscode';
import { createProject } from '../../frontend/document/project';
import { mixerPlatform, mixTimelinePcmAsync, prepareProjectAudio } from '../../frontend/sound/projectAudio';
import { offlineConversionRunning, resamplePcm } from '../../frontend/sound/resample';
import { mixTimelinePcm, type MixerClip } from '../../frontend/sound/timelineMix';
import { wavWorkers } from '../../frontend/sound/wavClient';
import { decodePcm16Wav, encodePcm16Wav } from '../../frontend/sound/wavCodec';
import type { WorkerLike } from '../../frontend/base/workerRequest';

export interface WorkerSources {
  preflight: string;
  encoder: string;
  decoder: string;
  mixer: string;
}

/** How many WAV encoders were started: an import that is refused starts none. */
export const started = { encoder: 0 };

export function installWorkers(sources: WorkerSources): void {
  const start = (code: string, name: string) => (): WorkerLike => {
    const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
    return new Worker(url, { name }) as unknown as WorkerLike;
  };
  compressedPlatform.preflight = start(sources.preflight, 'Tavrin compressed audio preflight');
  const encoder = start(sources.encoder, 'Tavrin WAV encoder');
  wavWorkers.encoder = () => {
    started.encoder += 1;
    return encoder();
  };
  wavWorkers.decoder = start(sources.decoder, 'Tavrin WAV decoder');
  mixerPlatform.worker = start(sources.mixer, 'Tavrin PCM mixer');
}

const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface TranscodeOutcome {
  channels?: number;
  frames?: number;
  sampleRate?: number;
  /** The WAV payload decodes to the reported frames and channels. */
  payloadMatches?: boolean;
  error?: string;
  encodersStarted: number;
}

export async function transcode(base64: string, format: 'mp3' | 'opus', maxPcmBytes = 128 * 1024 * 1024): Promise<TranscodeOutcome> {
  const before = started.encoder;
  try {
    const bytes = bytesOf(base64);
    const result = await transcodeCompressedAudio(bytes.buffer, format, maxPcmBytes, Date.now() + 20_000);
    const wav = decodePcm16Wav(new Uint8Array(await result.payload.arrayBuffer()));
    const payloadMatches = wav.frames === result.frames && wav.channels.length === result.channels && wav.sampleRate === 48_000 && result.payload.type === 'audio/wav';
    return { channels: result.channels, frames: result.frames, sampleRate: result.sampleRate, payloadMatches, encodersStarted: started.encoder - before };
  } catch (error) {
    return { error: message(error), encodersStarted: started.encoder - before };
  }
}

export const decodeRunning = () => compressedDecodeRunning();

/** The preflight walk alone, on the page's thread. */
export const admit = (bytes: Uint8Array) => admitCompressedAudio(bytes, 'mp3', 128 * 1024 * 1024);

/** Resamples a sine of `frames` frames; answers the frame count and peak, or the refusal. */
export async function resample(frames: number, from: number, to: number): Promise<{ frames?: number; peak?: number; clipped?: number; error?: string }> {
  try {
    const source = new Float32Array(frames).map((_, index) => 0.5 * Math.sign(((index * 441) % 100) - 50));
    const result = await resamplePcm([source], from, to);
    return { frames: result.frames, peak: result.peak, clipped: result.clippedSamples };
  } catch (error) {
    return { error: message(error) };
  }
}

/** A second conversion while a cancelled one still renders is refused. */
export async function resampleWhileCancelled(): Promise<string[]> {
  const controller = new AbortController();
  const first = resamplePcm([new Float32Array(1_000_000).fill(0.25)], 8_000, 48_000, { signal: controller.signal });
  controller.abort(new Error('stopped'));
  const outcomes = [await first.then(() => 'finished', (error: unknown) => (error as DOMException).name + ': ' + message(error))];
  outcomes.push(await resamplePcm([new Float32Array(8)], 8_000, 16_000).then(() => 'finished', message));
  while (offlineConversionRunning()) await new Promise((resolve) => setTimeout(resolve, 10));
  outcomes.push(await resamplePcm([new Float32Array(8)], 8_000, 16_000).then((result) => `finished with ${result.frames} frames`, message));
  return outcomes;
}

/** A document with a 44.1 kHz and a 48 kHz sound, mixed without and with an output rate. */
export async function mixTwoRates(): Promise<{ without: string; with?: { rate: number; frames: number; resampled: number; middle: number[] } }> {
  const project = createProject('Sound');
  project.duration = 24;
  const files = new Map<string, Uint8Array>();
  for (const [id, rate] of [['low', 44_100], ['high', 48_000]] as const) {
    const path = `assets/audio/${id}.wav`;
    files.set(path, encodePcm16Wav([new Float32Array(rate).fill(0.25)], rate));
    project.assets.push({ id, path, audio: { name: `${id}.wav`, format: 'pcm16-wav', sampleRate: rate, channels: 1, frames: rate } });
  }
  project.audioClips = [
    { id: 'a', assetId: 'low', startFrame: 0, offsetSamples: 0, gain: 1 },
    { id: 'b', assetId: 'high', startFrame: 0, offsetSamples: 0, gain: 1 },
  ];
  const loader = (path: string) => new Blob([files.get(path)! as Uint8Array<ArrayBuffer>]);
  const without = await prepareProjectAudio(project, loader).then(() => 'mixed', message);
  try {
    const mixed = await prepareProjectAudio(project, loader, { sampleRate: 48_000 });
    const channel = mixed.channels[0];
    return { without, with: { rate: mixed.sampleRate, frames: channel.length, resampled: mixed.resampling.assets, middle: [channel[24_000], channel[30_000]] } };
  } catch (error) {
    return { without: message(error) };
  }
}

/** Ten stereo 12 s clips at 48 kHz, one starting every 5 s of a 24 fps minute, with fades. */
function benchClips(): MixerClip[] {
  const rate = 48_000;
  return Array.from({ length: 10 }, (_, index) => {
    const left = new Float32Array(rate * 12).map((_, at) => ((at * (index + 3)) % 200) / 400 - 0.25);
    return { channels: [left, left.slice().reverse()], sampleRate: rate, startFrame: index * 5 * 24, gain: 0.8, fadeInSamples: 4_800, fadeOutSamples: 4_800 };
  });
}
const BENCH_RANGES = [[0, 720], [720, 1_440]];

/**
 * Mixes the minute `rounds` times through the mixer worker and answers each
 * round's milliseconds. It is mixed as two 30 s ranges: one 60 s range of 10
 * stereo clips is above the mixer's work budget.
 */
export async function mixBench(rounds: number): Promise<number[]> {
  const clips = benchClips();
  const times: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const begin = performance.now();
    for (const [startFrame, endFrame] of BENCH_RANGES) {
      await mixTimelinePcmAsync(clips, { startFrame, endFrame, fps: 24, sampleRate: 48_000, channelCount: 2 }, { timeoutMs: 60_000 });
    }
    times.push(performance.now() - begin);
  }
  return times;
}

/** The same minute through the mixer itself on the page's thread, without the worker and its copies. */
export function mixCoreBench(rounds: number): number[] {
  const clips = benchClips();
  const times: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const begin = performance.now();
    for (const [startFrame, endFrame] of BENCH_RANGES) mixTimelinePcm(clips, { startFrame, endFrame, fps: 24, sampleRate: 48_000, channelCount: 2 });
    times.push(performance.now() - begin);
  }
  return times;
}

/** The admission of a file and what the page's own decoder makes of it at 48 kHz. */
export async function decodeWithAdmission(base64: string, format: 'mp3' | 'opus'): Promise<{ admission: object; frames: number; channels: number; sampleRate: number }> {
  const bytes = bytesOf(base64);
  const admission = admitCompressedAudio(bytes, format, 128 * 1024 * 1024);
  const decoded = await compressedPlatform.decoder(48_000)!.decodeAudioData(bytes.buffer);
  return { admission, frames: decoded.length, channels: decoded.numberOfChannels, sampleRate: decoded.sampleRate };
}

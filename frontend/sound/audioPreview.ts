// The preparation behind the "Preview audio" dialog: the settings are checked,
// then either the document's own clips are mixed over a frame range (from the
// project folder's WAVs or from files the user picked) or one temporary WAV
// is mixed as a single clip, all under one deadline. Nothing here touches the
// document or the stage.
import { settleOnce } from '../base/settleOnce';
import { abortReason } from '../base/workerRequest';
import type { Project } from '../document/records';
import { prepareProjectAudio, mixTimelineInWindowsAsync, type AudioAssetLoader, type AudioBlobLike } from './projectAudio';
import { resamplePcm } from './resample';
import type { MixedPcm, MixerClip } from './timelineMix';
import { decodePcm16WavAsync } from './wavClient';
import { WAV_MAX_BYTES } from './wavCodec';

export const PREVIEW_RATES = [8_000, 16_000, 44_100, 48_000, 96_000] as const;
export type PreviewRate = 'keep' | number;
export type PreviewChannels = 'keep' | 'mono' | 'stereo';

export const PREPARATION_CANCELLED = 'Audio preparation cancelled.';
const PREPARATION_MS = 10_000;

/** The settings both modes share; frames are one-based as the dialog shows them. */
export interface PreviewRange {
  firstFrame: number;
  lastFrame: number;
  rate: PreviewRate;
}

export interface SavedPreviewRequest extends PreviewRange {
  document: Project;
  channels: PreviewChannels;
  /** The project folder's WAVs, when the dialog uses them. */
  folderLoader?: AudioAssetLoader;
  /** The files the user chose, by asset path. */
  files: ReadonlyMap<string, AudioBlobLike>;
}

export interface TemporaryPreviewRequest extends PreviewRange {
  fps: number;
  duration: number;
  file: AudioBlobLike | null;
  startFrame: number;
  gain: number;
  fadeInMs: number;
  fadeOutMs: number;
}

export interface PreparedPreview {
  mix: MixedPcm;
  /** Zero-based, the end exclusive. */
  startFrame: number;
  endFrame: number;
  /** The resampling note, or ''. */
  note: string;
}

const isInteger = (value: number) => Number.isSafeInteger(value);

/** The refusals every mode checks before any work starts. */
function checkRange(request: PreviewRange, duration: number): void {
  const { firstFrame, lastFrame } = request;
  if (!isInteger(firstFrame) || !isInteger(lastFrame) || firstFrame < 1 || lastFrame < firstFrame || lastFrame > duration) {
    throw new Error('Choose a valid audio range inside the document.');
  }
}

function checkRate(rate: PreviewRate): void {
  if (rate !== 'keep' && !(PREVIEW_RATES as readonly number[]).includes(rate)) throw new Error('Choose a supported output rate.');
}

/** The settings of a temporary preview, checked in the dialog's order. */
function checkTemporaryPreview(request: TemporaryPreviewRequest): void {
  checkRange(request, request.duration);
  const { startFrame, gain } = request;
  if (!isInteger(startFrame) || startFrame < 1 || startFrame > request.duration || !Number.isFinite(gain) || gain < 0 || gain > 4) {
    throw new Error('Choose a valid start frame and gain from 0 to 4.');
  }
  const size = request.file?.size;
  if (typeof size !== 'number' || !isInteger(size) || size < 12 || size > WAV_MAX_BYTES) throw new Error('WAV file must be between 12 bytes and 64 MiB.');
  if (![request.fadeInMs, request.fadeOutMs].every((ms) => Number.isFinite(ms) && ms >= 0)) throw new Error('Choose nonnegative finite fade durations.');
  checkRate(request.rate);
}

function checkSavedPreview(request: SavedPreviewRequest): void {
  checkRange(request, request.document.duration);
  checkRate(request.rate);
}

const peakText = (peak: number) => peak.toFixed(3);

/** Runs `work` under the preparation's deadline and the caller's cancellation; either one also aborts the work's own signal. */
function underDeadline<T>(signal: AbortSignal | undefined, work: (signal: AbortSignal, remaining: () => number) => Promise<T>): Promise<T> {
  const deadline = Date.now() + PREPARATION_MS;
  const controller = new AbortController();
  const stopped = (error: unknown) => {
    controller.abort(error);
    return error;
  };
  const timeout = () => new Error('Audio preparation timed out.');
  const timedOut = () => stopped(timeout());
  const remaining = () => {
    if (controller.signal.aborted) throw controller.signal.reason;
    const left = Math.floor(deadline - Date.now());
    if (left < 1) throw timeout();
    return left;
  };
  const aborted = () => stopped(abortReason(signal, PREPARATION_CANCELLED));
  return settleOnce<T>({ deadline, signal, timedOut, aborted }, (settlement) => {
    if (signal?.aborted) settlement.fail(aborted());
    work(controller.signal, remaining).then(settlement.finish, settlement.fail);
  });
}

/** Mixes the document's own clips over the range. */
export async function prepareSavedPreview(request: SavedPreviewRequest, signal?: AbortSignal): Promise<PreparedPreview> {
  checkSavedPreview(request);
  const startFrame = request.firstFrame - 1;
  const endFrame = request.lastFrame;
  return underDeadline(signal, async (inner, remaining) => {
    const loader: AudioAssetLoader = (path, loadSignal) => {
      if (request.folderLoader) return request.folderLoader(path, loadSignal);
      const file = request.files.get(path);
      if (!file) throw new Error(`Select WAV for ${path}`);
      return file;
    };
    const mix = await prepareProjectAudio(request.document, loader, {
      signal: inner,
      timeoutMs: remaining(),
      sampleRate: request.rate === 'keep' ? undefined : request.rate,
      channelCount: request.channels === 'keep' ? undefined : request.channels === 'mono' ? 1 : 2,
      startFrame,
      endFrame,
    });
    const { assets, peak, clippedSamples } = mix.resampling;
    const note = assets > 0 ? `Resampled ${assets} saved assets to ${mix.sampleRate} Hz. Filter peak ${peakText(peak)}; ${clippedSamples} clipped samples before mixing.` : '';
    return { mix, startFrame, endFrame, note };
  });
}

/** Mixes one temporary WAV as a single clip over the range. */
export async function prepareTemporaryPreview(request: TemporaryPreviewRequest, signal?: AbortSignal): Promise<PreparedPreview> {
  checkTemporaryPreview(request);
  const file = request.file!;
  const startFrame = request.firstFrame - 1;
  const endFrame = request.lastFrame;
  return underDeadline(signal, async (inner, remaining) => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (bytes.byteLength !== file.size) throw new Error('WAV file size changed.');
    const source = await decodePcm16WavAsync(bytes, { signal: inner, timeoutMs: Math.min(60_000, remaining()) });
    const samplesOf = (ms: number) => Math.floor((ms * source.sampleRate) / 1000 + 0.5);
    const fadeIn = samplesOf(request.fadeInMs);
    const fadeOut = samplesOf(request.fadeOutMs);
    if (fadeIn > source.frames || fadeOut > source.frames) throw new Error('Invalid audio clip fade lengths.');
    const rate = request.rate === 'keep' ? source.sampleRate : request.rate;
    let channels = source.channels;
    let note = '';
    if (rate !== source.sampleRate) {
      const converted = await resamplePcm(channels, source.sampleRate, rate, { signal: inner, timeoutMs: Math.min(60_000, remaining()) });
      channels = converted.channels;
      note = `Resampled ${source.sampleRate} to ${rate} Hz. Filter peak ${peakText(converted.peak)}; ${converted.clippedSamples} clipped samples before mixing.`;
    }
    const scale = (n: number) => Math.floor((n * rate) / source.sampleRate + 0.5);
    const clip: MixerClip = { channels, sampleRate: rate, startFrame: request.startFrame - 1, gain: request.gain };
    if (fadeIn > 0) clip.fadeInSamples = Math.min(channels[0].length, scale(fadeIn));
    if (fadeOut > 0) clip.fadeOutSamples = Math.min(channels[0].length, scale(fadeOut));
    const mix = await mixTimelineInWindowsAsync(
      [clip],
      { startFrame, endFrame, fps: request.fps, sampleRate: rate, channelCount: channels.length },
      { signal: inner, timeoutMs: Math.min(60_000, remaining()) },
    );
    return { mix, startFrame, endFrame, note };
  });
}

/** The dialog's line about a prepared result. */
export function preparedSummary(mix: MixedPcm): string {
  return `${mix.channels.length} channels · ${mix.sampleRate} Hz · ${mix.endSample - mix.startSample} samples · Peak ${peakText(mix.peak)} · ${mix.clippedSamples} clipped samples`;
}

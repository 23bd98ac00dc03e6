// The FFmpeg input bundle: a flat ZIP of the range's PNG frames, optionally
// its sound mixed to a 48 kHz PCM16 WAV, the job manifest and a read-me, for
// the user to extract and encode with their own FFmpeg. Built in memory or
// streamed to a sink in slices.
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { captureRememberedAnimation } from '../motion/rememberedCapture';
import type { AudioAssetLoader } from '../sound/projectAudio';
import { mixFfmpegWav } from './ffmpegCapture';
import { ffmpegBundlePlan, ffmpegReadme, projectSoundChannels, type FfmpegBundlePlan } from './ffmpegPlan';
import { rasterSize } from './exportMedia';
import type { FrameRange } from './frameRaster';
import { frameFileName, pngFrameBlobs, type PngOptions } from './pngExport';
import { ZipArchiveWriter } from './zipArchive';

export interface FfmpegBundleOptions {
  range?: FrameRange;
  scale?: number;
  transparent?: boolean;
  includeAudio?: boolean;
  remembered?: boolean;
  timeoutMs?: number;
  maxBytes?: number;
  audioChannels?: 1 | 2;
  validate?: () => void;
  progress?: (done: number, total: number) => void;
}

/** The manifest written into a bundle: the plan, with what the sound mix reported and the motion choice. */
export interface FfmpegBundleManifest extends Omit<FfmpegBundlePlan, 'audio'> {
  audio: (NonNullable<FfmpegBundlePlan['audio']> & { channels: 1 | 2; frames: number; clippedSamples: number; resampledAssets: number }) | null;
  remembered: boolean;
}

export interface FfmpegBundleSink {
  write: (bytes: Uint8Array) => Promise<void> | void;
  abort: (reason: Error) => Promise<void> | void;
}

/** Where the frames come from; tests may hand in others. */
export const ffmpegBundleFrames = {
  source: (project: Project, range: FrameRange, options: PngOptions): AsyncIterable<{ frame: number; blob: Blob }> => pngFrameBlobs(project, range, options),
};

const OPTION_KEYS = new Set(['range', 'scale', 'transparent', 'includeAudio', 'remembered', 'timeoutMs', 'maxBytes', 'audioChannels', 'validate', 'progress']);
const DEFAULT_MAX_BYTES = 536_870_912;
const SINK_SLICE = 65_536;
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const CANCELLED = 'FFmpeg bundle cancelled.';

const isThenable = (value: unknown) => typeof (value as { then?: unknown } | null)?.then === 'function';
const within = (value: unknown, low: number, high: number) => typeof value === 'number' && Number.isSafeInteger(value) && value >= low && value <= high;

function checkOptions(options: FfmpegBundleOptions): Required<Omit<FfmpegBundleOptions, 'range' | 'audioChannels' | 'validate' | 'progress'>> {
  const bad = () => new Error('Invalid FFmpeg bundle options.');
  if (typeof options !== 'object' || options === null || Object.keys(options).some((key) => !OPTION_KEYS.has(key))) throw bad();
  const { scale = 1, transparent = false, includeAudio = false, remembered = false, timeoutMs = 60_000, maxBytes = DEFAULT_MAX_BYTES } = options;
  if (
    typeof scale !== 'number' || !Number.isFinite(scale) || scale <= 0 ||
    typeof transparent !== 'boolean' || typeof includeAudio !== 'boolean' || typeof remembered !== 'boolean' ||
    !within(timeoutMs, 1, 60_000) || !within(maxBytes, 22, DEFAULT_MAX_BYTES) ||
    (options.audioChannels !== undefined && options.audioChannels !== 1 && options.audioChannels !== 2) ||
    (options.validate !== undefined && typeof options.validate !== 'function') ||
    (options.progress !== undefined && typeof options.progress !== 'function')
  ) {
    throw bad();
  }
  return { scale, transparent, includeAudio, remembered, timeoutMs, maxBytes };
}

/** Whether the PNG starts with its signature and an IHDR of 13 bytes stating this size. */
function pngHeaderMatches(png: Uint8Array, width: number, height: number): boolean {
  if (png.length < 33 || PNG_SIGNATURE.some((byte, index) => png[index] !== byte)) return false;
  const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
  const ihdr = String.fromCharCode(png[12], png[13], png[14], png[15]);
  return view.getUint32(8) === 13 && ihdr === 'IHDR' && view.getUint32(16) === width && view.getUint32(20) === height;
}

/** Builds the bundle, writing each block the ZIP writer produces to `deliver` when given. */
async function buildBundle(
  source: Project,
  loadWav: AudioAssetLoader | null,
  signal: AbortSignal | undefined,
  options: FfmpegBundleOptions,
  deliver: ((block: Uint8Array) => Promise<void>) | null,
): Promise<{ blob: Blob | null; manifest: FfmpegBundleManifest }> {
  const settings = checkOptions(options);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new Error('FFmpeg bundle timed out.')), settings.timeoutMs);
  const onCancel = () => controller.abort(new Error(CANCELLED));
  if (signal?.aborted) onCancel();
  else signal?.addEventListener('abort', onCancel);
  const inner = controller.signal;
  const check = () => {
    if (inner.aborted) throw inner.reason;
    if (options.validate && isThenable(options.validate())) throw new Error('FFmpeg bundle validation must be synchronous.');
  };
  try {
    check();
    const project = validateProject(source);
    const range = options.range ?? { start: 0, end: project.duration - 1 };
    const plan = ffmpegBundlePlan(project, range, settings.scale, settings.transparent, settings.includeAudio);
    if (settings.includeAudio && (project.audioClips ?? []).length === 0) throw new Error('Project has no audio clips for this bundle.');
    if (settings.includeAudio && typeof loadWav !== 'function') throw new Error('Invalid FFmpeg bundle options.');
    const writer = new ZipArchiveWriter(settings.maxBytes, deliver, false);
    let audio: FfmpegBundleManifest['audio'] = null;
    if (plan.audio) {
      const channels = options.audioChannels ?? projectSoundChannels(project);
      const wav = await mixFfmpegWav(project, range, plan.audio, loadWav!, channels, { signal: inner, maxBytes: settings.maxBytes });
      check();
      audio = { ...plan.audio, channels, frames: wav.frames, clippedSamples: wav.clippedSamples, resampledAssets: wav.resampledAssets };
      await writer.add('audio.wav', wav.bytes, inner);
      check();
    }
    let drawn = project;
    if (settings.remembered) {
      rasterSize(project, settings.scale);
      drawn = await captureRememberedAnimation(project, { signal: inner, validate: options.validate });
      check();
    }
    const { frameCount, width, height } = plan.video;
    let expected = range.start;
    for await (const { frame, blob } of ffmpegBundleFrames.source(drawn, range, { scale: settings.scale, transparent: settings.transparent, signal: inner, validate: check })) {
      if (frame !== expected || !(blob instanceof Blob) || blob.size < 33 || blob.size > settings.maxBytes) throw new Error('Invalid FFmpeg PNG frame.');
      const size = blob.size;
      const png = new Uint8Array(await blob.arrayBuffer());
      if (blob.type !== 'image/png' || blob.size !== size || png.length !== size) throw new Error('PNG frame metadata changed.');
      if (!pngHeaderMatches(png, width, height)) throw new Error('FFmpeg PNG dimensions or header changed.');
      check();
      await writer.add(frameFileName(frame), png, inner);
      expected += 1;
      if (options.progress && isThenable(options.progress(expected - range.start, frameCount))) throw new Error('FFmpeg bundle progress must be synchronous.');
      check();
    }
    if (expected !== range.end + 1) throw new Error('Incomplete FFmpeg frame sequence.');
    const manifest: FfmpegBundleManifest = { ...plan, audio, remembered: settings.remembered };
    await writer.add('ffmpeg.json', new TextEncoder().encode(JSON.stringify(manifest, null, 2)), inner);
    await writer.add('README.txt', new TextEncoder().encode(ffmpegReadme(plan)), inner);
    check();
    if (deliver) {
      await writer.finishToSink(inner);
      return { blob: null, manifest };
    }
    return { blob: writer.finish(), manifest };
  } catch (failure) {
    throw inner.aborted ? inner.reason : failure;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', onCancel);
  }
}

/** The bundle as one ZIP in memory, with its manifest. */
export async function exportFFmpegBundle(project: Project, loadWav: AudioAssetLoader | null, signal: AbortSignal | undefined, options: FfmpegBundleOptions = {}): Promise<{ blob: Blob; manifest: FfmpegBundleManifest }> {
  const { blob, manifest } = await buildBundle(project, loadWav, signal, options, null);
  return { blob: blob!, manifest };
}

/** The bundle streamed to a sink in slices of 64 KiB; any failure aborts the sink. */
export async function exportFFmpegBundleToSink(
  project: Project,
  loadWav: AudioAssetLoader | null,
  signal: AbortSignal | undefined,
  sink: FfmpegBundleSink,
  options: FfmpegBundleOptions = {},
): Promise<{ bytesWritten: number; chunkCount: number; manifest: FfmpegBundleManifest }> {
  let produced = 0;
  let bytesWritten = 0;
  let chunkCount = 0;
  const limit = options.maxBytes ?? DEFAULT_MAX_BYTES;
  const deliver = async (block: Uint8Array) => {
    if (!(block instanceof Uint8Array) || block.length < 1 || produced + block.length > limit) throw new Error('Invalid FFmpeg archive part receipt.');
    produced += block.length;
    let sent = 0;
    for (let at = 0; at < block.length; at += SINK_SLICE) {
      const slice = block.slice(at, Math.min(block.length, at + SINK_SLICE));
      await sink.write(slice);
      sent += slice.length;
      chunkCount += 1;
    }
    if (sent !== block.length) throw new Error('Incomplete FFmpeg archive part.');
    bytesWritten += sent;
  };
  try {
    const { manifest } = await buildBundle(project, loadWav, signal, options, deliver);
    if (bytesWritten !== produced || bytesWritten < 22) throw new Error('Incomplete FFmpeg sink receipt.');
    return { bytesWritten, chunkCount, manifest };
  } catch (failure) {
    try {
      await sink.abort(failure instanceof Error ? failure : new Error(String(failure)));
    } catch {
      throw new Error('FFmpeg delivery and destination abort failed.');
    }
    throw failure;
  }
}

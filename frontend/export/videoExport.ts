// The video exports: a frame range drawn by the frame rasteriser (opaque, at
// document size), compressed one frame at a time by the platform's VP8 or
// H.264 encoder and written into IVF, WebM (optionally with the mixed sound as
// Opus) or fragmented MP4, all in memory within the byte budget, under one
// deadline and the caller's cancellation.
import type { Project } from '../document/records';
import { prepareProjectAudio, type AudioAssetLoader } from '../sound/projectAudio';
import { audioSampleRange } from '../sound/timelineMix';
import { checkExport, exportedProject, streamProjectCanvasFrames, type FrameRange } from './frameRaster';
import { IvfWriter } from './ivfWriter';
import { avcLevelFor, checkAvcSample, parseAvcConfig, writeMp4, type Mp4Sample } from './mp4Writer';
import { encodeOpus, OPUS_RATE } from './opusEncoder';
import { createAvcEncoder, createVp8Encoder, type EncodedFrame, type FrameEncoder } from './videoEncoders';
import { frameTimeUs, roundedQuotient, VIDEO_BUDGET, videoExportPlan, type VideoContainer, type VideoPlan } from './videoTiming';
import { AvWebmWriter, WebmWriter, type OpusTrack } from './webmWriter';

export interface VideoExportOptions {
  range?: FrameRange;
  bitrate?: number;
  keyFrameInterval?: number;
  timeoutMs?: number;
  maxBytes?: number;
  progress?: (done: number, total: number) => void;
  validate?: () => void;
}

export interface VideoExportResult {
  bytes: Uint8Array;
  byteLength: number;
  frameCount: number;
  rate: number;
  scale: number;
  keyFrames: number;
  deltaFrames: number;
  container: VideoContainer;
  start: number;
  end: number;
  width: number;
  height: number;
}

/** The messages of a deadline passed and of a cancellation. */
interface StopTexts {
  timedOut: string;
  cancelled: string;
}

/**
 * Runs the work with its own signal, which aborts with the timeout message
 * when the work makes no progress for the deadline (the work calls `alive`
 * after each frame, which restarts it) and with the cancellation message
 * when the caller's signal aborts; every failure after either reads as that
 * message.
 */
async function underDeadline<T>(signal: AbortSignal | undefined, timeoutMs: number, texts: StopTexts, work: (signal: AbortSignal, alive: () => void) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const alive = () => {
    clearTimeout(timer);
    timer = setTimeout(() => controller.abort(new Error(texts.timedOut)), timeoutMs);
  };
  alive();
  const forward = () => controller.abort(new Error(texts.cancelled));
  if (signal?.aborted) forward();
  signal?.addEventListener('abort', forward, { once: true });
  try {
    return await work(controller.signal, alive);
  } catch (failure) {
    if (controller.signal.aborted) throw controller.signal.reason;
    throw failure;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', forward);
  }
}

const budgetOf = (maxBytes: number | undefined) => {
  const budget = maxBytes ?? VIDEO_BUDGET;
  if (!Number.isSafeInteger(budget) || budget < 1 || budget > VIDEO_BUDGET) throw new Error('Invalid VP8 timing, bitrate or RGBA work budget.');
  return budget;
};

/**
 * Draws each frame of the plan's range and hands its pixels to the encoder
 * and the packet to `take`. The next frame is drawn while the encoder works
 * on the last one (its pixels were copied out of the canvas); the encoder
 * still holds one frame at a time.
 */
async function encodeRange(project: Project, plan: VideoPlan, encoder: FrameEncoder, signal: AbortSignal, options: VideoExportOptions, alive: () => void, take: (packet: EncodedFrame) => void): Promise<void> {
  let encoding: Promise<void> | null = null;
  const settle = async () => {
    if (encoding) await encoding;
    encoding = null;
  };
  try {
    for await (const { frame, canvas, context } of streamProjectCanvasFrames(project, plan.range, { transparent: false, signal, validate: options.validate })) {
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      await settle();
      encoding = encoder.append(pixels).then((packet) => {
        take(packet);
        alive();
        options.progress?.(frame - plan.range.start + 1, plan.count);
      });
      encoding.catch(() => undefined);
    }
    await settle();
  } finally {
    await (encoding as Promise<void> | null)?.catch(() => undefined);
  }
  encoder.finish();
}

const encoderSettings = (plan: VideoPlan, budget: number, signal: AbortSignal) => ({
  width: plan.width, height: plan.height, rate: plan.rate, scale: plan.scale, bitrate: plan.bitrate, keyFrameInterval: plan.keyFrameInterval,
  frameCount: plan.count, budget, signal,
});

function result(plan: VideoPlan, bytes: Uint8Array, keyFrames: number): VideoExportResult {
  return {
    bytes, byteLength: bytes.length, frameCount: plan.count, rate: plan.rate, scale: plan.scale, keyFrames, deltaFrames: plan.count - keyFrames,
    container: plan.container, start: plan.range.start, end: plan.range.end, width: plan.width, height: plan.height,
  };
}

const VIDEO_STOP: StopTexts = { timedOut: 'Video export timed out.', cancelled: 'Video export cancelled.' };

/** A VP8 stream in IVF or in WebM without sound. */
async function exportVp8(source: Project, container: 'ivf' | 'webm', signal: AbortSignal | undefined, options: VideoExportOptions): Promise<VideoExportResult> {
  checkExport(signal, options.validate);
  const project = exportedProject(source);
  const budget = budgetOf(options.maxBytes);
  const writerFor = (plan: VideoPlan) => {
    const video = { width: plan.width, height: plan.height, rate: plan.rate, scale: plan.scale, frameCount: plan.count };
    return container === 'ivf' ? new IvfWriter({ ...video, budget }) : new WebmWriter(video, budget);
  };
  const plan = videoExportPlan(project, { ...options, container }, writerFor);
  return underDeadline(signal, plan.timeoutMs, VIDEO_STOP, async (stop, alive) => {
    const writer = writerFor(plan);
    const reserve = container === 'ivf' ? 32 + 12 * plan.count : 1024 + 256 * plan.count;
    const encoder = await createVp8Encoder(encoderSettings(plan, budget - reserve, stop));
    let keys = 0;
    try {
      await encodeRange(project, plan, encoder, stop, options, alive, (packet) => {
        keys += packet.key ? 1 : 0;
        if (writer instanceof IvfWriter) writer.addFrame(packet.data);
        else writer.addFrame(packet.data, packet.key);
      });
      checkExport(stop, options.validate);
      return result(plan, writer.finish(), keys);
    } finally {
      encoder.dispose();
    }
  });
}

export const exportIVF = (project: Project, signal: AbortSignal | undefined, options: VideoExportOptions = {}) => exportVp8(project, 'ivf', signal, options);
export const exportWebM = (project: Project, signal: AbortSignal | undefined, options: VideoExportOptions = {}) => exportVp8(project, 'webm', signal, options);

export interface AvWebmOptions extends VideoExportOptions {
  audioBitrate?: number;
  /** 1 or 2; none keeps the authored layout. */
  audioChannels?: 1 | 2;
}

export interface AvWebmResult extends VideoExportResult {
  audio: OpusTrack;
  audioPacketCount: number;
  inputSamples: number;
  durationUs: number;
  peak: number;
  clippedSamples: number;
  resampledAssets: number;
}

/** Writes video packets and 960-sample Opus packets into the writer merged by time, a video packet first when the times are equal. */
function muxAv(writer: AvWebmWriter, frames: readonly EncodedFrame[], packets: readonly Uint8Array[], plan: VideoPlan): void {
  let audioAt = 0;
  let audioSamples = 0;
  const audioTime = () => roundedQuotient(audioSamples, 1_000_000, OPUS_RATE);
  for (let index = 0; index <= frames.length; index += 1) {
    const videoTime = index < frames.length ? frameTimeUs(index, plan) : Infinity;
    while (audioAt < packets.length && audioTime() < videoTime) {
      writer.addAudio(packets[audioAt], 960);
      audioSamples += 960;
      audioAt += 1;
    }
    if (index < frames.length) writer.addVideo(frames[index].data, frames[index].key);
  }
}

export interface FrameWebmOptions {
  signal?: AbortSignal;
  /** Sound at 48,000 Hz, one array per channel, encoded as Opus at 128,000 bits per second. */
  sound?: Float32Array[];
  /** Runs before and after every frame. */
  check?: () => void;
}

/**
 * A VP8 WebM (with Opus sound when given) of the plan's frames, whose pixels
 * `frameAt` answers one at a time in order; the encoder's deadline restarts
 * with every frame.
 */
export async function encodeWebmFrames(plan: VideoPlan, frameAt: (index: number) => Promise<Uint8ClampedArray> | Uint8ClampedArray, options: FrameWebmOptions = {}): Promise<Uint8Array> {
  const budget = VIDEO_BUDGET;
  return underDeadline(options.signal, plan.timeoutMs, VIDEO_STOP, async (stop, alive) => {
    const opus = options.sound ? await encodeOpus(options.sound, { bitrate: 128_000, budget: budget - 257 * plan.count, signal: stop }) : undefined;
    alive();
    const reserve = 1024 + 256 * plan.count + (opus ? opus.byteCount + 256 * opus.packets.length : 0);
    const encoder = await createVp8Encoder(encoderSettings(plan, budget - reserve, stop));
    const frames: EncodedFrame[] = [];
    try {
      for (let index = 0; index < plan.count; index += 1) {
        options.check?.();
        const pixels = await frameAt(index);
        options.check?.();
        frames.push(await encoder.append(pixels));
        alive();
      }
      encoder.finish();
    } finally {
      encoder.dispose();
    }
    const video = { width: plan.width, height: plan.height, rate: plan.rate, scale: plan.scale, frameCount: plan.count };
    if (opus) {
      const writer = new AvWebmWriter(video, opus.track, budget);
      muxAv(writer, frames, opus.packets, plan);
      return writer.finish();
    }
    const writer = new WebmWriter(video, budget);
    for (const frame of frames) writer.addFrame(frame.data, frame.key);
    return writer.finish();
  });
}

/** VP8 video with the range's mixed sound as Opus in one WebM file. */
export async function exportProjectAvWebm(source: Project, loadWav: AudioAssetLoader, signal: AbortSignal | undefined, options: AvWebmOptions = {}): Promise<AvWebmResult> {
  const audioBitrate = options.audioBitrate ?? 128_000;
  const channels = options.audioChannels;
  if (!Number.isSafeInteger(audioBitrate) || audioBitrate < 6_000 || audioBitrate > 510_000 || (channels !== undefined && channels !== 1 && channels !== 2)) {
    throw new Error('Invalid project AV options.');
  }
  checkExport(signal, options.validate);
  const project = exportedProject(source);
  const budget = budgetOf(options.maxBytes);
  const plan = videoExportPlan(project, { ...options, container: 'webm' }, (checked) => new WebmWriter({ ...checked, frameCount: checked.count }, budget));
  if ((project.audioClips ?? []).length === 0) throw new Error('Project has no audio clips for AV capture.');
  if (typeof AudioEncoder !== 'function' || typeof AudioData !== 'function' || typeof VideoEncoder !== 'function' || typeof VideoFrame !== 'function') {
    throw new Error('WebCodecs AV encoding is unavailable.');
  }
  return underDeadline(signal, plan.timeoutMs, { timedOut: 'Project AV capture timed out.', cancelled: 'Project AV capture cancelled.' }, async (stop, alive) => {
    const { start, end } = plan.range;
    const mix = await prepareProjectAudio(project, loadWav, {
      signal: stop, timeoutMs: plan.timeoutMs, sampleRate: OPUS_RATE, channelCount: channels, startFrame: start, endFrame: end + 1,
    });
    const expected = audioSampleRange(start, end + 1, project.fps, OPUS_RATE);
    const length = expected.end - expected.start;
    if (mix.startSample !== expected.start || mix.endSample !== expected.end || mix.channels.some((channel) => channel.length !== length)) {
      throw new Error('Project AV mixed audio timing changed.');
    }
    alive();
    checkExport(stop, options.validate);
    const opus = await encodeOpus(mix.channels, { bitrate: audioBitrate, budget: budget - 257 * plan.count, signal: stop });
    alive();
    checkExport(stop, options.validate);
    const video = { width: plan.width, height: plan.height, rate: plan.rate, scale: plan.scale, frameCount: plan.count };
    const writer = new AvWebmWriter(video, opus.track, budget);
    const encoder = await createVp8Encoder(encoderSettings(plan, budget - opus.byteCount - 256 * opus.packets.length - 1024 - 256 * plan.count, stop));
    const frames: EncodedFrame[] = [];
    try {
      await encodeRange(project, plan, encoder, stop, options, alive, (packet) => frames.push(packet));
    } finally {
      encoder.dispose();
    }
    const videoBytes = frames.reduce((sum, frame) => sum + frame.data.length, 0);
    if (1024 + 256 * (plan.count + opus.packets.length) + videoBytes + opus.byteCount > budget) throw new Error('Combined AV output exceeds byte budget.');
    muxAv(writer, frames, opus.packets, plan);
    checkExport(stop, options.validate);
    const bytes = writer.finish();
    const keys = frames.filter((frame) => frame.key).length;
    return {
      ...result(plan, bytes, keys), audio: opus.track, audioPacketCount: opus.packets.length, inputSamples: opus.inputSamples,
      durationUs: Math.max(frameTimeUs(plan.count, plan), writer.audioDurationUs), peak: mix.peak, clippedSamples: mix.clippedSamples, resampledAssets: mix.resampling.assets,
    };
  });
}

export interface Mp4Result {
  bytes: Uint8Array;
  byteLength: number;
  frameCount: number;
  width: number;
  height: number;
  rate: number;
  scale: number;
  durationTicks: number;
  timescale: number;
  codec: string;
  start: number;
  end: number;
}

/** Silent H.264 Baseline in fragmented MP4, at the lowest level that holds the frame size and rate. */
export async function exportProjectMp4(source: Project, signal: AbortSignal | undefined, options: VideoExportOptions = {}): Promise<Mp4Result> {
  checkExport(signal, options.validate);
  const project = exportedProject(source);
  const budget = budgetOf(options.maxBytes);
  const plan = videoExportPlan(project, { ...options, container: 'mp4' });
  if (1024 + 257 * plan.count + 1 > budget) throw new Error('Invalid AVC settings or work/byte budget.');
  const { level, codec } = avcLevelFor(plan.width, plan.height, plan);
  if (typeof VideoEncoder !== 'function' || typeof VideoFrame !== 'function' || typeof VideoEncoder.isConfigSupported !== 'function') {
    throw new Error('WebCodecs AVC encoding is unavailable.');
  }
  return underDeadline(signal, plan.timeoutMs, { timedOut: 'Project MP4 capture timed out.', cancelled: 'Project MP4 capture cancelled.' }, async (stop, alive) => {
    const encoder = await createAvcEncoder(encoderSettings(plan, budget - 1024 - 256 * plan.count, stop), codec);
    const samples: Mp4Sample[] = [];
    try {
      await encodeRange(project, plan, encoder, stop, options, alive, (packet) => samples.push({ data: packet.data, key: packet.key }));
    } finally {
      encoder.dispose();
    }
    const description = encoder.description;
    if (description === null) throw new Error('Unexpected AVC decoder configuration.');
    const config = parseAvcConfig(description, codec, level);
    for (const sample of samples) checkAvcSample(sample.data, config.nalLengthSize);
    checkExport(stop, options.validate);
    const bytes = writeMp4({ width: plan.width, height: plan.height, rate: plan.rate, scale: plan.scale, frameCount: plan.count, description, budget }, samples);
    return {
      bytes, byteLength: bytes.length, frameCount: plan.count, width: plan.width, height: plan.height, rate: plan.rate, scale: plan.scale,
      durationTicks: plan.count * plan.scale, timescale: plan.rate, codec: config.codec, start: plan.range.start, end: plan.range.end,
    };
  });
}

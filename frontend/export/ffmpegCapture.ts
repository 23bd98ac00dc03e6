// The desktop FFmpeg capture: the range's frames are drawn by the frame
// rasteriser and its sound mixed to 48 kHz PCM16 here, then pushed to the
// host one by one, which encodes them with the user's FFmpeg and publishes
// the file. Also the sound mix that an input bundle carries.
import type { Project } from '../document/records';
import { runFfmpegBundle, runFfmpegCapture, type FfmpegAudioPlan, type FfmpegCaptureStage, type FfmpegDesktopFormat, type FfmpegJobInfo } from '../host/ffmpegHost';
import { prepareProjectAudio, type AudioAssetLoader } from '../sound/projectAudio';
import { encodePcm16WavAsync } from '../sound/wavClient';
import { WAV_MAX_BYTES } from '../sound/wavCodec';
import type { FrameRange } from './frameRaster';
import { pngFrameBlobs } from './pngExport';
import { FFMPEG_SAMPLE_RATE, ffmpegBundlePlan, ffmpegFormatEntry, type FfmpegBundleAudio, type FfmpegBundlePlan } from './ffmpegPlan';

const MINUTE = 60_000;
const PNG_INPUT_LIMIT = 536_870_912;

/** The sound of a range as a canonical WAV, with what the mix reports. */
export interface FfmpegWav {
  bytes: Uint8Array;
  channels: 1 | 2;
  frames: number;
  clippedSamples: number;
  resampledAssets: number;
}

/**
 * Mixes the document's sound over the plan's frames at 48 kHz and encodes it
 * as PCM16 WAV; the mix must cover exactly the plan's samples.
 */
export async function mixFfmpegWav(
  project: Project,
  range: FrameRange,
  audio: FfmpegBundleAudio,
  load: AudioAssetLoader,
  channels: 1 | 2,
  options: { signal?: AbortSignal; maxBytes?: number } = {},
): Promise<FfmpegWav> {
  const mix = await prepareProjectAudio(project, load, {
    signal: options.signal,
    timeoutMs: MINUTE,
    sampleRate: FFMPEG_SAMPLE_RATE,
    channelCount: channels,
    startFrame: range.start,
    endFrame: range.end + 1,
  });
  const frames = audio.end - audio.start;
  if (mix.startSample !== audio.start || mix.endSample !== audio.end || mix.channels.length !== channels || mix.channels.some((channel) => channel.length !== frames)) {
    throw new Error('Prepared WAV timing changed.');
  }
  const bytes = await encodePcm16WavAsync(mix.channels, FFMPEG_SAMPLE_RATE, { signal: options.signal, maxBytes: Math.min(WAV_MAX_BYTES, options.maxBytes ?? WAV_MAX_BYTES) });
  return { bytes, channels, frames, clippedSamples: mix.clippedSamples, resampledAssets: mix.resampling.assets };
}

/** The sound a capture may carry: the project folder's WAVs, mixed to this many channels. */
export interface CaptureSound {
  channels: 1 | 2;
  load: AudioAssetLoader;
}

const soundPhrase = (channels: 1 | 2 | null) => (channels === null ? '' : channels === 1 ? ' with mono PCM audio' : ' with stereo PCM audio');

interface JobHooks {
  signal: AbortSignal;
  status: (text: string) => void;
  /** Tells the caller when the file is being saved (the cancel button says so). */
  saving?: (saving: boolean) => void;
}

/** The status lines of a job's encode and save, and its summary once published. */
function jobTexts(format: FfmpegDesktopFormat, hooks: JobHooks) {
  const entry = ffmpegFormatEntry(format);
  return {
    progress(stage: FfmpegCaptureStage, job?: FfmpegJobInfo): void {
      if (stage === 'encoding' && job) hooks.status(`Encoding ${job.frameCount} frames at ${job.width} × ${job.height}${soundPhrase(job.audioChannels)}…`);
      else if (stage === 'saving') {
        hooks.saving?.(true);
        hooks.status(`Saving the complete ${entry.saving} file…`);
      }
    },
    summary: (job: FfmpegJobInfo) => `Saved ${job.frameCount} frames as ${entry.label}${soundPhrase(job.audioChannels)}.`,
  };
}

/** Encodes an extracted input bundle the user picks; answers the summary. */
export async function encodeFfmpegBundle(format: FfmpegDesktopFormat, hooks: JobHooks & { validate: () => void }): Promise<string> {
  const texts = jobTexts(format, hooks);
  hooks.validate();
  try {
    const job = await runFfmpegBundle({ format, signal: hooks.signal, progress: (stage, _done, _total, job) => texts.progress(stage, job) });
    return texts.summary(job);
  } finally {
    hooks.saving?.(false);
  }
}

export interface DesktopCaptureRequest extends JobHooks {
  project: Project;
  range: FrameRange;
  scale: number;
  transparent: boolean;
  format: FfmpegDesktopFormat;
  sound: CaptureSound | null;
  /** The caller's check, made before and after every step. */
  validate: () => void;
}

/** Runs a capture from the choice of FFmpeg and destination to the published file; answers the summary. */
export async function encodeDesktopCapture(request: DesktopCaptureRequest): Promise<string> {
  const { project, range, scale, transparent, format, sound, signal, validate, status } = request;
  const texts = jobTexts(format, request);
  validate();
  const plan: FfmpegBundlePlan = ffmpegBundlePlan(project, range, scale, transparent, sound !== null);
  const audio: FfmpegAudioPlan | null =
    plan.audio && sound ? { ...plan.audio, frames: plan.audio.end - plan.audio.start, channels: sound.channels } : null;
  const { frameCount } = plan.video;
  let frames: AsyncGenerator<{ blob: Blob }> | null = null;
  let deadline = Number.POSITIVE_INFINITY;
  /** Ends a capture step at the capture's deadline. */
  const timed = async <T>(work: () => Promise<T>): Promise<T> => {
    const left = deadline - Date.now();
    if (left < 1) throw new Error('Desktop capture timed out.');
    let timer: ReturnType<typeof setTimeout> | undefined;
    try {
      return await Promise.race([
        work(),
        new Promise<never>((_, reject) => {
          timer = setTimeout(() => reject(new Error('Desktop capture timed out.')), left);
        }),
      ]);
    } finally {
      clearTimeout(timer);
    }
  };
  try {
    return texts.summary(await runFfmpegCapture({
      format,
      video: { ...plan.video },
      audio,
      signal,
      wav: async () => {
        status('Preparing project audio…');
        const wav = await mixFfmpegWav(project, range, plan.audio!, sound!.load, sound!.channels, { signal });
        if (wav.bytes.byteOffset !== 0 || wav.bytes.byteLength !== wav.bytes.buffer.byteLength) throw new Error('Prepared WAV does not own its complete bytes.');
        validate();
        return wav.bytes;
      },
      frame: (index) => {
        // The frames have one minute together, counted from the first.
        if (index === 0) deadline = Date.now() + MINUTE;
        return timed(async () => {
          validate();
          frames ??= pngFrameBlobs(project, range, { scale, transparent, signal, validate });
          const next = await frames.next();
          if (next.done) throw new Error('Incomplete FFmpeg frame sequence.');
          const { blob } = next.value;
          if (blob.size > PNG_INPUT_LIMIT) throw new Error('Desktop PNG exceeds its input budget.');
          const png = new Uint8Array(await blob.arrayBuffer());
          validate();
          return png;
        });
      },
      progress: (stage, done, _total, job) => {
        if (stage === 'choosing') status('Choose the FFmpeg executable and a new destination.');
        else if (stage === 'capturing') status(done === 0 ? 'Preparing desktop frame capture…' : `Captured ${done} of ${frameCount} frames…`);
        else texts.progress(stage, job);
      },
    }));
  } finally {
    request.saving?.(false);
    await (frames as AsyncGenerator<unknown> | null)?.return(undefined);
  }
}

// Native video export through the user's FFmpeg, as the desktop host offers
// it: choose a job (an extracted input bundle, or a capture that this page
// feeds), push the capture's sound and frames as raw bodies, encode,
// publish, and release a job that was not published. `runFfmpegCapture` runs
// the whole road of a capture for the export dialog.
import { hostCommands } from './hostCommands';
import { invokeHost } from './hostBridge';

/** The host's output formats, by wire name. */
export type FfmpegDesktopFormat = 'matroska' | 'quickTime' | 'avi' | 'mpeg' | 'hevc';

/** The frames of a capture (extra keys of the bundle plan may ride along; the host ignores them). */
export interface FfmpegVideoPlan {
  pattern: 'frame-%06d.png';
  firstNumber: number;
  frameCount: number;
  width: number;
  height: number;
  frameRate: { numerator: number; denominator: number };
  buttons: 'Up';
  [extra: string]: unknown;
}

/** The one mixed 48 kHz PCM16 sound track of a capture. */
export interface FfmpegAudioPlan {
  file: 'audio.wav';
  format: 'pcm_s16le';
  sampleRate: 48000;
  start: number;
  end: number;
  frames: number;
  channels: 1 | 2;
  [extra: string]: unknown;
}

/** What the host answers for a new job. */
export interface FfmpegJobInfo {
  id: string;
  frameCount: number;
  width: number;
  height: number;
  audioChannels: 1 | 2 | null;
  format: FfmpegDesktopFormat;
}

/** The host rejects with its own sentence; the page throws it as an Error. */
async function call(command: Parameters<typeof invokeHost>[0], payload?: Parameters<typeof invokeHost>[1], headers?: Record<string, string>): Promise<unknown> {
  try {
    return await invokeHost(command, payload, headers);
  } catch (error) {
    throw error instanceof Error ? error : new Error(String(error));
  }
}

function jobInfo(answer: unknown): FfmpegJobInfo | null {
  if (answer === null) return null;
  const info = answer as Partial<FfmpegJobInfo> | undefined;
  if (typeof info !== 'object' || typeof info.id !== 'string' || typeof info.frameCount !== 'number' || typeof info.format !== 'string') {
    throw new Error('The desktop host answered an unreadable FFmpeg job.');
  }
  return info as FfmpegJobInfo;
}

/** Asks the user for an extracted bundle's ffmpeg.json, their FFmpeg and a new destination; null when they closed a dialog. */
export async function chooseFfmpegBundle(format: FfmpegDesktopFormat): Promise<FfmpegJobInfo | null> {
  return jobInfo(await call(hostCommands.ffmpegChoose, { format }));
}

/** Asks for the FFmpeg and a new destination for frames and sound this page will push; null when a dialog was closed. */
export async function chooseFfmpegCapture(format: FfmpegDesktopFormat, video: FfmpegVideoPlan, audio: FfmpegAudioPlan | null): Promise<FfmpegJobInfo | null> {
  return jobInfo(await call(hostCommands.ffmpegChooseCapture, { format, video, audio }));
}

/** The capture's WAV (44-byte canonical header and samples); pushed once, before any frame. */
export async function pushFfmpegAudio(id: string, wav: Uint8Array): Promise<void> {
  await call(hostCommands.ffmpegPushAudio, wav, { 'x-tavrin-job': id });
}

/** One PNG frame; `frameNumber` is the timeline frame counted from 1, in order from the plan's first number. */
export async function pushFfmpegFrame(id: string, frameNumber: number, png: Uint8Array): Promise<void> {
  await call(hostCommands.ffmpegPushFrame, png, { 'x-tavrin-job': id, 'x-tavrin-frame': String(frameNumber) });
}

export async function encodeFfmpegJob(id: string): Promise<void> {
  await call(hostCommands.ffmpegEncode, { id });
}

export async function publishFfmpegJob(id: string): Promise<void> {
  await call(hostCommands.ffmpegPublish, { id });
}

/** Drops a job that will not be published, or stops its running encode or publish. */
export async function cancelFfmpegJob(id: string): Promise<void> {
  await call(hostCommands.ffmpegCancel, { id });
}

export type FfmpegCaptureStage = 'choosing' | 'capturing' | 'encoding' | 'saving';

export interface FfmpegCaptureRun {
  format: FfmpegDesktopFormat;
  video: FfmpegVideoPlan;
  audio: FfmpegAudioPlan | null;
  /** The mixed sound as a canonical WAV; called once, when the plan has sound. */
  wav?: () => Promise<Uint8Array>;
  /** The PNG of frame `index` (0 to frameCount − 1), asked for in order; the next is asked for while the last is pushed. */
  frame: (index: number) => Promise<Uint8Array>;
  signal?: AbortSignal;
  /** Called as the run moves on; `done` of `total` frames while capturing; the job while encoding and saving. */
  progress?: (stage: FfmpegCaptureStage, done?: number, total?: number, job?: FfmpegJobInfo) => void;
}

const cancelled = 'FFmpeg export cancelled.';

/**
 * Runs a desktop capture from choice to published file: the host's job is
 * checked against the plan, fed, encoded and saved. A closed dialog or an
 * abort ends with "FFmpeg export cancelled."; any failure releases the job.
 * Answers the published job.
 */
export async function runFfmpegCapture(run: FfmpegCaptureRun): Promise<FfmpegJobInfo> {
  const { format, video, audio, signal } = run;
  return runFfmpegJob(signal, run.progress, () => chooseFfmpegCapture(format, video, audio), async (job, stop) => {
    if (job.format !== format) throw new Error(FORMAT_CHANGED);
    if (job.frameCount !== video.frameCount || job.width !== video.width || job.height !== video.height || job.audioChannels !== (audio ? audio.channels : null)) {
      throw new Error('The desktop capture settings changed. Reopen export.');
    }
    run.progress?.('capturing', 0, video.frameCount);
    if (audio) {
      if (!run.wav) throw new Error('The capture has sound but no WAV to send.');
      const wav = await run.wav();
      stop();
      await pushFfmpegAudio(job.id, wav);
    }
    // The next frame renders while the host takes the last one.
    let coming: Promise<Uint8Array> | null = null;
    try {
      for (let index = 0; index < video.frameCount; index += 1) {
        stop();
        const png = await (coming ?? run.frame(index));
        coming = null;
        stop();
        const pushing = pushFfmpegFrame(job.id, video.firstNumber + index, png);
        if (index + 1 < video.frameCount) {
          coming = run.frame(index + 1);
          coming.catch(() => undefined);
        }
        await pushing;
        run.progress?.('capturing', index + 1, video.frameCount);
      }
    } finally {
      await coming?.catch(() => undefined);
    }
  });
}

/**
 * Encodes an extracted input bundle that the user picks (its ffmpeg.json)
 * and publishes the file, like a capture without the feeding. Answers the
 * published job.
 */
export async function runFfmpegBundle(run: Pick<FfmpegCaptureRun, 'format' | 'signal' | 'progress'>): Promise<FfmpegJobInfo> {
  return runFfmpegJob(run.signal, run.progress, () => chooseFfmpegBundle(run.format), async (job) => {
    if (job.format !== run.format) throw new Error(FORMAT_CHANGED);
  });
}

const FORMAT_CHANGED = 'The desktop output format changed. Retry export.';

/** Chooses a job, prepares it, encodes and publishes it; a job that was not published is released. */
async function runFfmpegJob(
  signal: AbortSignal | undefined,
  progress: FfmpegCaptureRun['progress'],
  choose: () => Promise<FfmpegJobInfo | null>,
  prepare: (job: FfmpegJobInfo, stop: () => void) => Promise<void>,
): Promise<FfmpegJobInfo> {
  const stop = () => {
    if (signal?.aborted) throw new Error(cancelled);
  };
  stop();
  progress?.('choosing');
  const job = await choose();
  if (!job) throw new Error(cancelled);
  // An abort while the host works stops that work at once.
  const onAbort = () => void cancelFfmpegJob(job.id).catch(() => {});
  signal?.addEventListener('abort', onAbort);
  let published = false;
  try {
    stop();
    await prepare(job, stop);
    stop();
    progress?.('encoding', undefined, undefined, job);
    await encodeFfmpegJob(job.id);
    stop();
    progress?.('saving', undefined, undefined, job);
    await publishFfmpegJob(job.id);
    published = true;
    return job;
  } catch (error) {
    throw signal?.aborted ? new Error(cancelled) : error;
  } finally {
    signal?.removeEventListener('abort', onAbort);
    if (!published) {
      try {
        await cancelFfmpegJob(job.id);
      } catch (error) {
        // Nothing else can release it; the message says so.
        // eslint-disable-next-line no-unsafe-finally
        throw new Error(`Could not release the FFmpeg job. ${error instanceof Error ? error.message : String(error)}`);
      }
    }
  }
}

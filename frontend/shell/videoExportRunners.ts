// The video buttons of the Export dialog: VP8 in IVF or WebM, WebM with the
// project's sound as Opus, and silent H.264 MP4, each downloaded or saved to a
// file chosen in the save-file picker (written only after the export
// finished, through a budgeted destination that is aborted on every other
// path).
import { createMediaWritableDestination } from '../export/mediaDestination';
import { exportIVF, exportProjectAvWebm, exportProjectMp4, exportWebM, type VideoExportOptions } from '../export/videoExport';
import { VIDEO_BUDGET } from '../export/videoTiming';
import { projectSoundLoader } from '../sound/audioStore';
import { downloadBlob, NOT_PUBLISHED, openSaveFile, prepared, rangeOf, type ExportButton, type ExportJob, type ExportSettings } from './exportJob';

export type WebmChannels = 'preserve' | 'mono' | 'stereo';

export const VIDEO_BITRATES: readonly number[] = [1, 4, 10, 20];
export const WEBM_AUDIO_BITRATES: readonly number[] = [64, 128, 192, 256];
export const WEBM_CHANNEL_CHOICES: readonly { value: WebmChannels; label: string }[] = [
  { value: 'preserve', label: 'Matching authored channels' },
  { value: 'mono', label: 'Convert to mono' },
  { value: 'stereo', label: 'Convert to stereo' },
];

const CHUNK = 65_536;

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A timer that rejects with the message after a minute; `clear` stops it. */
function minute(text: string): { deadline: Promise<never>; clear: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(text)), 60_000);
  });
  deadline.catch(() => undefined);
  return { deadline, clear: () => clearTimeout(timer) };
}

/** How a finished file is delivered and what its failures are called. */
interface Delivery {
  fileName: string;
  description: string;
  type: string;
  extension: string;
  /** The status while the file is written: downloads "Writing …", saves "Finishing …". */
  writing: string;
  finishing: string;
  notCommitted: string;
  cleanup: string;
  /** The runner's own deadline message for writing the chosen file. */
  timedOut?: string;
}

/**
 * Runs the export and delivers its bytes: a download, or (when saving) a file
 * chosen first in the picker, written in 64 KiB chunks and committed only
 * after everything was written. The export itself has its own deadline; the
 * runner's deadline covers the writing of the file.
 */
async function deliver(job: ExportJob, save: boolean, delivery: Delivery, make: () => Promise<Uint8Array>): Promise<void> {
  if (!save) {
    const bytes = await make();
    job.status(delivery.writing);
    job.validate();
    downloadBlob(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: delivery.type }), delivery.fileName);
    return;
  }
  const stream = await openSaveFile(delivery.fileName, delivery.description, delivery.type, delivery.extension, job.signal);
  const destination = createMediaWritableDestination(stream, VIDEO_BUDGET);
  let saving: ReturnType<typeof minute> | null = null;
  const timed = <T>(work: Promise<T>) => (saving ? Promise.race([work, saving.deadline]) : work);
  try {
    const bytes = await make();
    saving = delivery.timedOut === undefined ? null : minute(delivery.timedOut);
    job.status(delivery.finishing);
    job.validate();
    for (let at = 0; at < bytes.length; at += CHUNK) await timed(destination.write(bytes.subarray(at, at + CHUNK), job.signal));
    job.validate();
    await timed(destination.commit({ bytesWritten: bytes.length }, job.signal));
  } catch (failure) {
    try {
      await destination.abort(new Error(delivery.notCommitted));
    } catch (cleanup) {
      throw new Error(`${delivery.cleanup}: ${message(cleanup)}`);
    }
    throw failure;
  } finally {
    saving?.clear();
  }
}

/** The bitrate and key-frame interval of the dialog, checked. */
function videoOptions(job: ExportJob, selected: boolean, progress: string): VideoExportOptions {
  const { videoKeyInterval, videoBitrate } = job.settings;
  if (!Number.isInteger(videoKeyInterval) || videoKeyInterval < 1 || videoKeyInterval > 300) throw new Error('Video keyframe interval must be a whole number from 1 to 300.');
  if (!VIDEO_BITRATES.includes(videoBitrate)) throw new Error('Invalid VP8 timing, bitrate or RGBA work budget.');
  return {
    range: rangeOf(job, selected),
    bitrate: videoBitrate * 1_000_000,
    keyFrameInterval: videoKeyInterval,
    validate: job.validate,
    progress: (done, total) => job.status(`${progress}: ${done} / ${total}`),
  };
}

const videoChanged = (settings: Readonly<ExportSettings>, live: boolean) =>
  settings.videoRemembered
    ? `Remembered video source or options changed. ${NOT_PUBLISHED}`
    : live
      ? `Live-motion video source or options changed. ${NOT_PUBLISHED}`
      : 'The source or settings changed during frame export.';

const verbOf = (save: boolean) => (save ? 'Saved' : 'Exported');
const countText = (job: ExportJob, count: number) => `${job.settings.videoRemembered ? 'remembered ' : ''}${count}`;

/** A VP8 stream in IVF or WebM (without sound). */
export function vp8Button(container: 'ivf' | 'webm', label: string, selected: boolean, save: boolean): ExportButton {
  const name = container === 'ivf' ? 'IVF' : 'WebM';
  return {
    label,
    cancelled: `${name} export cancelled`,
    browserOnly: true,
    picker: save,
    changed: videoChanged,
    async run(job) {
      const options = videoOptions(job, selected, `Rendering ${name} video`);
      const source = await prepared(job, job.settings.videoRemembered, 'video');
      let summary = '';
      await deliver(
        job,
        save,
        {
          fileName: `${source.name}.${container}`, description: `${name} video`, type: container === 'ivf' ? 'video/x-ivf' : 'video/webm', extension: `.${container}`,
          writing: `Writing ${name} file…`, finishing: `Finishing ${name} file…`, notCommitted: 'Video export did not commit.', cleanup: 'Video destination cleanup failed',
        },
        async () => {
          const result = await (container === 'ivf' ? exportIVF : exportWebM)(source.project, job.signal, options);
          summary = `${verbOf(save)} ${countText(job, result.frameCount)} ${name} frames · VP8 video · ${result.keyFrames} key / ${result.deltaFrames} delta frames · target ${job.settings.videoBitrate} Mbps · no audio · buttons Up`;
          return result.bytes;
        },
      );
      return summary;
    },
  };
}

/** Silent H.264 Baseline MP4. */
export function mp4Button(label: string, selected: boolean, save: boolean): ExportButton {
  return {
    label,
    cancelled: 'MP4 export cancelled',
    browserOnly: true,
    picker: save,
    changed: (settings, live) => (settings.videoRemembered || live ? videoChanged(settings, live) : `MP4 source, settings or context changed. ${NOT_PUBLISHED}`),
    async run(job) {
      const options = videoOptions(job, selected, 'Encoding silent MP4');
      job.status('Preparing silent MP4 video…');
      const source = await prepared(job, job.settings.videoRemembered, 'video');
      let summary = '';
      await deliver(
        job,
        save,
        {
          fileName: `${source.name}.mp4`, description: 'Silent H.264 MP4 video', type: 'video/mp4', extension: '.mp4', writing: 'Writing silent MP4 file…',
          finishing: 'Finishing silent MP4 file…', notCommitted: 'MP4 output did not commit.', cleanup: 'MP4 destination cleanup failed', timedOut: 'MP4 export timed out.',
        },
        async () => {
          const result = await exportProjectMp4(source.project, job.signal, options);
          summary = `${verbOf(save)} ${countText(job, result.frameCount)} MP4 frames · Baseline H.264 · target ${job.settings.videoBitrate} Mbps · no audio · buttons Up`;
          return result.bytes;
        },
      );
      return summary;
    },
  };
}

/** The channel count of the dialog's choice; none keeps the authored layout. */
const channelCount = (choice: WebmChannels) => (choice === 'mono' ? 1 : choice === 'stereo' ? 2 : undefined);

/** The sound dialog's summary of what will be written. */
export function webmAudioSummary(settings: Readonly<ExportSettings>, range: { start: number; end: number } | null): string {
  const channels = settings.webmChannels === 'preserve' ? 'matching authored channels' : settings.webmChannels;
  const frames = range === null ? 'Full timeline' : `Frames ${range.start + 1}-${range.end + 1}`;
  return `${frames} · VP8 video and 48 kHz Opus audio · ${settings.webmAudioBitrate} kbps · ${channels}${settings.videoRemembered ? ' · remembered motion' : ''} · buttons Up`;
}

/** VP8 video with the project's sound as Opus; each WAV comes from the files the user picked, else from the project folder. */
export function webmAudioButton(selected: boolean, save: boolean, picked: ReadonlyMap<string, Blob>): ExportButton {
  return {
    label: save ? 'Save WebM with audio' : 'Export WebM with audio',
    cancelled: 'WebM audio export cancelled',
    browserOnly: true,
    picker: save,
    changed: () => `Audio-video source, folder or options changed. ${NOT_PUBLISHED}`,
    async run(job) {
      const { settings } = job;
      const options = videoOptions(job, selected, 'Rendering WebM audio-video');
      if (!WEBM_AUDIO_BITRATES.includes(settings.webmAudioBitrate) || !WEBM_CHANNEL_CHOICES.some((choice) => choice.value === settings.webmChannels)) {
        throw new Error('Invalid WebM audio bitrate or channel choice.');
      }
      if ((job.project.audioClips ?? []).length === 0) throw new Error('Project has no audio clips.');
      job.status('Preparing WebM project audio…');
      const source = await prepared(job, settings.videoRemembered, 'video');
      let summary = '';
      await deliver(
        job,
        save,
        {
          fileName: `${source.name}-audio.webm`, description: 'WebM video with Opus audio', type: 'video/webm', extension: '.webm', writing: 'Writing WebM audio file…',
          finishing: 'Finishing WebM audio file…', notCommitted: 'WebM audio output did not commit.', cleanup: 'WebM audio destination cleanup failed',
          timedOut: 'WebM audio export timed out.',
        },
        async () => {
          const result = await exportProjectAvWebm(source.project, projectSoundLoader(job.folder, picked), job.signal, {
            ...options, audioBitrate: settings.webmAudioBitrate * 1000, audioChannels: channelCount(settings.webmChannels),
          });
          summary = [
            `${verbOf(save)} ${countText(job, result.frameCount)} WebM frames`, 'VP8 video', `${result.keyFrames} key / ${result.deltaFrames} delta`,
            `48 kHz Opus ${result.audio.channels === 1 ? 'mono' : 'stereo'} at target ${settings.webmAudioBitrate} kbps`, `${result.inputSamples} samples`,
            `${result.resampledAssets} resampled assets`, `${result.clippedSamples} clipped samples`, 'buttons Up',
          ].join(' · ');
          return result.bytes;
        },
      );
      return summary;
    },
  };
}

// The prepared audio preview written out as a PCM16 WAV: a download of the
// encoded bytes, or a stream into a file the platform's save-file picker
// chose, completed only once every byte is written. One export at a time: a
// newer one or a changed setting aborts the older, whose outcome is then not
// shown. Both end within ten seconds or fail with "Audio export timed out.".
import type { PreparedPreview } from '../sound/audioPreview';
import { errorText } from '../sound/audioPreviewPlayer';
import { encodePcm16WavAsync } from '../sound/wavClient';
import { WAV_MAX_BYTES } from '../sound/wavCodec';
import { streamPcm16Wav } from '../sound/wavStream';
import { createMediaWritableDestination, type WritableFileLike } from './mediaDestination';

const EXPORT_MS = 10_000;

export interface WavExportHooks {
  /** Starts the download of the encoded file. */
  download(bytes: Uint8Array, name: string): void;
  exporting(on: boolean): void;
  /** The file is being completed: cancelling is withdrawn until it is. */
  committing(on: boolean): void;
  status(text: string): void;
  error(text: string): void;
}

export interface WavExport {
  download(prepared: PreparedPreview): Promise<void>;
  /** Streams into the file `open` answers (the save-file picker's choice). */
  save(prepared: PreparedPreview, open: () => Promise<WritableFileLike>): Promise<void>;
  /** Aborts the running export, if any. */
  abort(reason: unknown): void;
  /** A file is being completed. */
  readonly committing: boolean;
}

export function createWavExport(hooks: WavExportHooks): WavExport {
  let generation = 0;
  let running: AbortController | null = null;
  let committing = false;

  /** A new export overtakes the running one. */
  const begin = () => {
    const mine = ++generation;
    running?.abort(new DOMException('Stale audio export.', 'AbortError'));
    const abort = new AbortController();
    running = abort;
    return { mine, abort };
  };
  const settled = (mine: number) => {
    if (mine !== generation) return;
    running = null;
    hooks.exporting(false);
  };

  return {
    async download(prepared) {
      const { mine, abort } = begin();
      hooks.exporting(true);
      hooks.error('');
      hooks.status('Encoding WAV...');
      try {
        const bytes = await encodePcm16WavAsync(prepared.mix.channels, prepared.mix.sampleRate, { signal: abort.signal, timeoutMs: EXPORT_MS }).catch((failure: unknown) => {
          throw errorText(failure) === 'WAV encoding timed out.' ? new Error('Audio export timed out.') : failure;
        });
        if (mine !== generation) throw new Error('Stale audio export.');
        hooks.download(bytes, 'tavrin-audio.wav');
        hooks.status('WAV download started. PCM16 quantization; no dithering.');
      } catch (failure) {
        if (mine !== generation) return;
        hooks.status('Audio export did not download.');
        hooks.error(errorText(failure));
      } finally {
        settled(mine);
      }
    },
    async save(prepared, open) {
      const { mine, abort } = begin();
      hooks.error('');
      let destination: ReturnType<typeof createMediaWritableDestination> | undefined;
      let committed = false;
      try {
        const stream = await open();
        destination = createMediaWritableDestination(stream, WAV_MAX_BYTES);
        if (mine !== generation) throw new Error('Stale audio export.');
        hooks.exporting(true);
        const deadline = setTimeout(() => abort.abort(new Error('Audio export timed out.')), EXPORT_MS);
        try {
          hooks.status('Streaming WAV file...');
          const target = destination;
          const receipt = await streamPcm16Wav(prepared.mix.channels, prepared.mix.sampleRate, (bytes, signal) => target.write(bytes, signal), {
            signal: abort.signal,
            timeoutMs: EXPORT_MS,
            maxBytes: WAV_MAX_BYTES,
          });
          if (mine !== generation) throw new Error('Stale audio export.');
          // From here the file is being completed: the dialog is locked and cancelling is withdrawn.
          committing = true;
          hooks.committing(true);
          hooks.status('Finishing WAV file...');
          await destination.commit(receipt);
          committed = true;
          hooks.status('WAV file saved. PCM16 quantization; no dithering.');
        } finally {
          clearTimeout(deadline);
        }
      } catch (failure) {
        const notCommitted = destination && !committed ? destination.abort(new Error('Audio export did not commit.')).then(() => '', (cleanup: unknown) => `Audio destination cleanup failed: ${errorText(cleanup)}`) : Promise.resolve('');
        const cleanup = await notCommitted;
        if (mine === generation) {
          hooks.status('Audio export did not save.');
          hooks.error(cleanup || errorText(failure));
        }
      } finally {
        committing = false;
        hooks.committing(false);
        settled(mine);
      }
    },
    abort(reason) {
      running?.abort(reason);
    },
    get committing() {
      return committing;
    },
  };
}

// Compressed sound to a 48 kHz PCM16 WAV: the preflight worker admits the
// stream, the web view's decoder decodes it at 48 kHz, the result is checked
// against the admission and written by the WAV encoder. One platform decode
// runs in the page at a time.
import { settleOnce } from '../base/settleOnce';
import { runWorkerRequest, type WorkerLike } from '../base/workerRequest';
import { IMPORT_SAMPLE_RATE, decodedSizeFits, type AudioAdmission, type CompressedAudioFormat } from './compressedAdmission';
import { encodePcm16WavAsync, isRecord } from './wavClient';
import { cutErrorText } from './wavCodec';

/** What decoding needs of the platform: the web view's decoder at a fixed rate. */
export interface PlatformAudioDecoder {
  decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer>;
}

/** Where the preflight worker and the decoder come from; tests may supply others. */
export const compressedPlatform = {
  preflight: (): WorkerLike =>
    new Worker(new URL('./compressedPreflightWorker.ts', import.meta.url), {
      type: 'module',
      name: 'Tavrin compressed audio preflight',
    }) as unknown as WorkerLike,
  decoder: (sampleRate: number): PlatformAudioDecoder | null =>
    typeof OfflineAudioContext === 'function' ? new OfflineAudioContext({ numberOfChannels: 1, length: 1, sampleRate }) : null,
};

export interface TranscodedAudio {
  payload: Blob;
  sampleRate: number;
  channels: 1 | 2;
  frames: number;
}

/** The running platform decode, if any; a token so that a late ending cannot clear a newer one. */
let runningDecode: object | null = null;

/** Whether a platform decode is still holding the page-wide flag. */
export function compressedDecodeRunning(): boolean {
  return runningDecode !== null;
}

function checkAdmission(answer: unknown, sentBytes: number, format: CompressedAudioFormat, maxPcmBytes: number): { admission: AudioAdmission; buffer: ArrayBuffer } {
  if (isRecord(answer) && typeof answer.error === 'string') throw new Error(cutErrorText(answer.error));
  const invalid = () => new Error('Invalid audio import preflight response.');
  if (!isRecord(answer) || !(answer.buffer instanceof ArrayBuffer) || answer.buffer.byteLength !== sentBytes || !isRecord(answer.admission)) throw invalid();
  const { channels, maxFrames, exactFrames } = answer.admission;
  if ((channels !== 1 && channels !== 2) || typeof maxFrames !== 'number' || !decodedSizeFits(maxFrames, channels, maxPcmBytes)) throw invalid();
  if (format === 'opus' ? exactFrames !== maxFrames : exactFrames !== undefined) throw invalid();
  const admission: AudioAdmission = { channels, maxFrames };
  if (format === 'opus') admission.exactFrames = maxFrames;
  return { admission, buffer: answer.buffer };
}

/**
 * Waits for the platform decode. The decode itself cannot be withdrawn: the
 * signal only ends the wait. The page-wide flag is released when the decode
 * ends, or at the deadline when it never does, so a decode that hangs cannot
 * block every later import.
 */
function decodeOnce(decoder: PlatformAudioDecoder, buffer: ArrayBuffer, label: string, deadline: number, signal: AbortSignal | undefined): Promise<AudioBuffer> {
  const token = {};
  runningDecode = token;
  const release = () => {
    if (runningDecode === token) runningDecode = null;
  };
  const limits = {
    deadline,
    signal,
    timedOut: () => {
      release();
      return new Error('Audio import timed out.');
    },
    aborted: () => signal!.reason ?? new DOMException('Audio import cancelled.', 'AbortError'),
  };
  return settleOnce<AudioBuffer>(limits, (settlement) => {
    let decoding: Promise<AudioBuffer>;
    try {
      decoding = Promise.resolve(decoder.decodeAudioData(buffer));
    } catch (error) {
      decoding = Promise.reject(error);
    }
    decoding.then(
      (audio) => {
        release();
        settlement.finish(audio);
      },
      (error: unknown) => {
        release();
        settlement.fail(new Error(`The editor could not decode this ${label} file.`, { cause: error }));
      },
    );
  });
}

/**
 * Admits, decodes at 48 kHz and encodes one MP3 or Ogg Opus file. `buffer` is
 * transferred to the preflight worker and back, then handed to the decoder;
 * `deadline` is a `Date.now()` time.
 */
export async function transcodeCompressedAudio(
  buffer: ArrayBuffer,
  format: CompressedAudioFormat,
  maxPcmBytes: number,
  deadline: number,
  signal?: AbortSignal,
): Promise<TranscodedAudio> {
  const sentBytes = buffer.byteLength;
  const answer = await runWorkerRequest({
    start: compressedPlatform.preflight,
    message: { buffer, format, maxPcmBytes },
    transfer: [buffer],
    deadline,
    signal,
    texts: {
      timedOut: 'Audio import timed out.',
      failed: 'Audio import preflight failed.',
      unreadable: 'Unreadable audio import preflight response.',
      cancelled: 'Audio import cancelled.',
    },
  });
  const { admission, buffer: returned } = checkAdmission(answer, sentBytes, format, maxPcmBytes);
  if (runningDecode !== null) throw new Error('An audio decode is still finishing. Try again shortly.');
  const decoder = compressedPlatform.decoder(IMPORT_SAMPLE_RATE);
  if (!decoder) throw new Error('This editor does not provide a compressed audio decoder.');
  const decoded = await decodeOnce(decoder, returned, format === 'mp3' ? 'MP3' : 'Ogg Opus', deadline, signal);
  const frames = decoded.length;
  if (
    decoded.numberOfChannels !== admission.channels ||
    decoded.sampleRate !== IMPORT_SAMPLE_RATE ||
    frames < 1 ||
    frames > admission.maxFrames ||
    (admission.exactFrames !== undefined && frames !== admission.exactFrames)
  ) {
    throw new Error('Decoded audio does not match the admitted channel count or sample range.');
  }
  const remaining = deadline - Date.now();
  if (remaining < 1) throw new Error('Audio import timed out.');
  const channels = Array.from({ length: admission.channels }, (_, index) => decoded.getChannelData(index));
  const bytes = await encodePcm16WavAsync(channels, IMPORT_SAMPLE_RATE, {
    signal,
    timeoutMs: Math.max(1, Math.min(60_000, Math.floor(remaining))),
    clampDecoded: true,
  });
  return { payload: new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'audio/wav' }), sampleRate: IMPORT_SAMPLE_RATE, channels: admission.channels, frames };
}

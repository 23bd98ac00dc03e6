// Promise clients of the WAV decoder and encoder workers: budgets and the
// deadline are checked first, inputs copied into fresh buffers, and what a
// worker answers is verified in full before it is returned.
import {
  canonicalWavHeader,
  cutErrorText,
  isSharedBuffer,
  PCM_MAX_BYTES,
  validSampleRate,
  WAV_HEADER_BYTES,
  WAV_MAX_BYTES,
  WAV_MAX_CHUNKS,
  type PcmAudio,
} from './wavCodec';
import { runWorkerRequest, type WorkerLike } from '../base/workerRequest';

export interface DecodeOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  maxInputBytes?: number;
  maxPcmBytes?: number;
  maxChunks?: number;
}

export interface EncodeOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  maxBytes?: number;
  clampDecoded?: boolean;
}

const DEFAULT_TIMEOUT_MS = 10_000;
const MAX_TIMEOUT_MS = 60_000;
const MAX_DECODED_SAMPLE = 32767 / 32768;

export const validDeadline = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= MAX_TIMEOUT_MS;

/** Where the workers come from; tests of the clients may start them otherwise. */
export const wavWorkers = {
  decoder: (): WorkerLike =>
    new Worker(new URL('./wavDecoderWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin WAV decoder' }) as unknown as WorkerLike,
  encoder: (): WorkerLike =>
    new Worker(new URL('./wavEncoderWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin WAV encoder' }) as unknown as WorkerLike,
};

function throwIfAborted(signal: AbortSignal | undefined, cancelled: string): void {
  if (signal?.aborted) throw signal.reason !== undefined ? signal.reason : new DOMException(cancelled, 'AbortError');
}

/** Whether a worker answer is an object whose fields can be read. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function workerFailure(answer: unknown, fallback: string): Error {
  const text = isRecord(answer) && typeof answer.error === 'string' && answer.error !== '' ? cutErrorText(answer.error) : fallback;
  return new Error(text);
}

export async function decodePcm16WavAsync(bytes: Uint8Array, options: DecodeOptions = {}): Promise<PcmAudio> {
  const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const maxInputBytes = options.maxInputBytes ?? WAV_MAX_BYTES;
  const maxPcmBytes = options.maxPcmBytes ?? PCM_MAX_BYTES;
  const maxChunks = options.maxChunks ?? WAV_MAX_CHUNKS;
  if (!validDeadline(timeoutMs)) throw new Error('Invalid WAV decoding deadline.');
  const within = (value: number, max: number) => Number.isSafeInteger(value) && value >= 1 && value <= max;
  if (!within(maxInputBytes, WAV_MAX_BYTES) || !within(maxPcmBytes, PCM_MAX_BYTES) || !within(maxChunks, WAV_MAX_CHUNKS)) {
    throw new Error('Invalid WAV decode budget.');
  }
  throwIfAborted(options.signal, 'WAV decoding cancelled.');
  const deadline = Date.now() + timeoutMs;
  if (!(bytes instanceof Uint8Array) || bytes.byteLength < 12 || bytes.byteLength > maxInputBytes) throw new Error('Invalid or oversized WAV input.');
  if (isSharedBuffer(bytes.buffer)) throw new Error('WAV input must use a nonshared buffer.');
  const copy = bytes.slice();
  const answer = await runWorkerRequest({
    start: wavWorkers.decoder,
    message: { bytes: copy, options: { maxInputBytes, maxPcmBytes, maxChunks } },
    transfer: [copy.buffer],
    deadline,
    signal: options.signal,
    texts: { timedOut: 'WAV decoding timed out.', failed: 'WAV decoder worker failed.', unreadable: 'WAV worker response could not be read.', cancelled: 'WAV decoding cancelled.' },
  });
  if (!isRecord(answer) || answer.ok !== true) throw workerFailure(answer, 'Invalid WAV worker response.');
  const result = answer.result;
  if (!isRecord(result)) throw new Error('Invalid WAV worker response.');
  const { sampleRate, frames, channels } = result;
  if (
    !validSampleRate(sampleRate) ||
    typeof frames !== 'number' || !Number.isSafeInteger(frames) || frames < 1 ||
    !Array.isArray(channels) || (channels.length !== 1 && channels.length !== 2) ||
    frames * channels.length * 4 > maxPcmBytes
  ) {
    throw new Error('Invalid WAV worker output.');
  }
  for (const channel of channels) {
    if (!(channel instanceof Float32Array) || channel.length !== frames || channel.byteOffset !== 0 || channel.buffer.byteLength !== channel.byteLength) {
      throw new Error('Invalid WAV worker channel.');
    }
  }
  for (const channel of channels as Float32Array[]) {
    for (let index = 0; index < channel.length; index += 1) {
      const sample = channel[index];
      if (!(sample >= -1 && sample <= MAX_DECODED_SAMPLE)) throw new Error('Invalid WAV worker samples.');
    }
  }
  return { channels: channels as Float32Array[], sampleRate, frames };
}

/** The checks of an encode request before any worker starts. Answers the total length. */
export function checkEncodeRequest(channels: unknown, sampleRate: unknown, maxBytes: unknown): number {
  if (!validSampleRate(sampleRate) || typeof maxBytes !== 'number' || !Number.isSafeInteger(maxBytes) || maxBytes < WAV_HEADER_BYTES || maxBytes > WAV_MAX_BYTES) {
    throw new Error('Invalid WAV encoding options.');
  }
  if (!Array.isArray(channels) || (channels.length !== 1 && channels.length !== 2)) throw new Error('Invalid WAV channels.');
  const frames = channels[0] instanceof Float32Array ? channels[0].length : 0;
  if (frames === 0 || channels.some((channel) => !(channel instanceof Float32Array) || channel.length !== frames)) {
    throw new Error('Invalid WAV channel lengths.');
  }
  const total = WAV_HEADER_BYTES + frames * channels.length * 2;
  if (!Number.isSafeInteger(total) || total > maxBytes) throw new Error('WAV output exceeds byte budget.');
  return total;
}

export async function encodePcm16WavAsync(channels: Float32Array[], sampleRate: number, options: EncodeOptions = {}): Promise<Uint8Array> {
  const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const maxBytes = options.maxBytes ?? WAV_MAX_BYTES;
  if (!validDeadline(timeoutMs)) throw new Error('Invalid WAV encoding deadline.');
  const deadline = Date.now() + timeoutMs;
  const total = checkEncodeRequest(channels, sampleRate, maxBytes);
  throwIfAborted(options.signal, 'WAV encoding cancelled.');
  // A shared buffer cannot be copied this way; the platform's error passes through.
  const copies = channels.map((channel) => new Float32Array(channel));
  if (deadline - Date.now() < 1) throw new Error('WAV encoding timed out.');
  const answer = await runWorkerRequest({
    start: wavWorkers.encoder,
    message: { channels: copies, sampleRate, options: { maxBytes }, clampDecoded: options.clampDecoded === true },
    transfer: copies.map((copy) => copy.buffer),
    deadline,
    signal: options.signal,
    texts: { timedOut: 'WAV encoding timed out.', failed: 'WAV encoder worker failed.', unreadable: 'Unreadable WAV encoder response.', cancelled: 'WAV encoding cancelled.' },
  });
  if (!isRecord(answer) || answer.ok !== true) throw workerFailure(answer, 'Invalid WAV encoding response.');
  const bytes = answer.bytes;
  if (!(bytes instanceof Uint8Array) || bytes.byteOffset !== 0 || bytes.byteLength !== total || bytes.buffer.byteLength !== total) {
    throw new Error('Invalid WAV encoding output.');
  }
  const header = canonicalWavHeader(channels.length, sampleRate, channels[0].length);
  for (let index = 0; index < WAV_HEADER_BYTES; index += 1) if (bytes[index] !== header[index]) throw new Error('Invalid WAV encoding header.');
  if (Date.now() >= deadline) throw new Error('WAV encoding timed out.');
  return bytes;
}

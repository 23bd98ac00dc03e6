// Streams a canonical PCM16 WAV to a byte sink in acknowledged chunks: the
// worker makes the next chunk only after the sink has written the last one.
import { checkEncodeRequest, validDeadline } from './wavClient';
import { isCanonicalWavHeader, WAV_HEADER_BYTES, WAV_MAX_BYTES } from './wavCodec';
import { MAX_CHUNK_FRAMES, type WavReceipt } from './wavChunks';
import { runWorkerRequest, type WorkerExchange, type WorkerLike } from '../base/workerRequest';

export type WavSink = (bytes: Uint8Array, signal: AbortSignal) => unknown;

export interface WavStreamOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  maxBytes?: number;
  chunkFrames?: number;
}

export const wavStreamWorker = {
  start: (): WorkerLike =>
    new Worker(new URL('./wavStreamWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin WAV stream' }) as unknown as WorkerLike,
};

export function streamPcm16Wav(channels: Float32Array[], sampleRate: number, sink: WavSink, options: WavStreamOptions = {}): Promise<WavReceipt> {
  const timeoutMs = options.timeoutMs ?? 10_000;
  const chunkFrames = options.chunkFrames ?? MAX_CHUNK_FRAMES;
  const maxBytes = options.maxBytes ?? WAV_MAX_BYTES;
  const deadline = Date.now() + (typeof timeoutMs === 'number' ? timeoutMs : 0);
  try {
    if (typeof sink !== 'function' || !validDeadline(timeoutMs) || !Number.isSafeInteger(chunkFrames) || chunkFrames < 1 || chunkFrames > MAX_CHUNK_FRAMES) {
      throw new Error('Invalid WAV stream options.');
    }
    const total = checkEncodeRequest(channels, sampleRate, maxBytes);
    const copies = channels.map((channel) => new Float32Array(channel));
    if (deadline - Date.now() < 1) throw new Error('WAV encoding timed out.');
    return run(copies, sampleRate, sink, { total, deadline, chunkFrames, maxBytes, signal: options.signal });
  } catch (error) {
    return Promise.reject(error);
  }
}

function run(
  channels: Float32Array[],
  sampleRate: number,
  sink: WavSink,
  plan: { total: number; deadline: number; chunkFrames: number; maxBytes: number; signal?: AbortSignal },
): Promise<WavReceipt> {
  const frames = channels[0].length;
  const channelCount = channels.length;
  const own = new AbortController();
  let expected = 0;
  let written = 0;
  let sinkBusy = false;
  const receive = async (message: unknown, exchange: WorkerExchange<WavReceipt>): Promise<void> => {
    const fail = (text: string) => exchange.fail(new Error(text));
    if (Date.now() >= plan.deadline) return fail('WAV encoding timed out.');
    if (own.signal.aborted) return;
    if (sinkBusy) return fail('Unsolicited WAV chunk response.');
    const record = typeof message === 'object' && message !== null ? (message as Record<string, unknown>) : {};
    if (record.type === 'error') return fail(typeof record.error === 'string' && record.error !== '' ? record.error.slice(0, 2000) : 'WAV worker failed.');
    if (record.sequence !== expected) return fail('Invalid WAV chunk sequence.');
    if (record.type === 'done') {
      const receipt = record.receipt as Record<string, unknown> | undefined;
      const valid =
        written === plan.total && typeof receipt === 'object' && receipt !== null && Object.keys(receipt).length === 4 &&
        receipt.bytesWritten === plan.total && receipt.frames === frames && receipt.sampleRate === sampleRate && receipt.channelCount === channelCount;
      if (!valid) return fail('Invalid WAV completion receipt.');
      return exchange.finish({ bytesWritten: plan.total, frames, sampleRate, channelCount });
    }
    if (record.type !== 'chunk' || written >= plan.total) return fail('Invalid WAV chunk response.');
    const bytes = record.bytes;
    const size = expected === 0 ? WAV_HEADER_BYTES : Math.min(plan.chunkFrames * channelCount * 2, plan.total - written);
    if (!(bytes instanceof Uint8Array) || bytes.byteLength !== size || bytes.byteOffset !== 0 || bytes.buffer.byteLength !== size) {
      return fail('Invalid WAV chunk envelope.');
    }
    if (expected === 0 && !isCanonicalWavHeader(bytes, channelCount, sampleRate, frames)) return fail('Invalid WAV encoding header.');
    sinkBusy = true;
    try {
      await sink(bytes, own.signal);
    } catch (error) {
      return exchange.fail(error ?? new Error('WAV sink failed.'));
    }
    if (exchange.settled) return;
    if (Date.now() >= plan.deadline) return fail('WAV encoding timed out.');
    written += size;
    const sequence = expected;
    expected += 1;
    sinkBusy = false;
    exchange.post({ type: 'ack', sequence }, []);
  };
  return runWorkerRequest({
    start: wavStreamWorker.start,
    message: { type: 'start', channels, sampleRate, options: { maxBytes: plan.maxBytes, chunkFrames: plan.chunkFrames } },
    transfer: channels.map((channel) => channel.buffer),
    deadline: plan.deadline,
    signal: plan.signal,
    texts: { timedOut: 'WAV encoding timed out.', failed: 'WAV stream worker failed.', unreadable: 'Unreadable WAV stream response.', cancelled: 'WAV stream cancelled.' },
    receive,
    onFailure: (failure) => own.abort(failure),
  });
}

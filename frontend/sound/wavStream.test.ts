import { afterEach, describe, expect, it, vi } from 'vitest';
import { decodePcm16Wav } from './wavCodec';
import { WavChunkProcessor } from './wavChunks';
import { streamPcm16Wav, wavStreamWorker } from './wavStream';
import type { WorkerLike } from '../base/workerRequest';

const realStart = wavStreamWorker.start;
afterEach(() => (wavStreamWorker.start = realStart));

/** The real chunk processor behind a worker-shaped object, answering on the next turn. */
function inProcessWorker(log: string[] = []): () => WorkerLike {
  return () => {
    const processor = new WavChunkProcessor();
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage(message) {
        const reply = processor.handle(structuredClone(message));
        setTimeout(() => worker.onmessage?.(new MessageEvent('message', { data: reply.message })), 0);
      },
      terminate: () => log.push('terminated'),
    };
    return worker;
  };
}

describe('streamed WAV writing', () => {
  it('sends a 40,000-frame stereo stream as header, 65,536, 65,536 and 28,928 bytes, and the parts make the WAV', async () => {
    wavStreamWorker.start = inProcessWorker();
    const left = new Float32Array(40_000).map((_, index) => ((index % 200) - 100) / 100);
    const right = new Float32Array(40_000).map((_, index) => -((index % 50) - 25) / 25);
    const pieces: Uint8Array[] = [];
    const receipt = await streamPcm16Wav([left, right], 48_000, (bytes) => void pieces.push(bytes.slice()));
    expect(pieces.map((piece) => piece.byteLength)).toEqual([44, 65_536, 65_536, 28_928]);
    expect(receipt).toEqual({ bytesWritten: 160_044, frames: 40_000, sampleRate: 48_000, channelCount: 2 });
    const whole = new Uint8Array(160_044);
    let offset = 0;
    for (const piece of pieces) {
      whole.set(piece, offset);
      offset += piece.byteLength;
    }
    const decoded = decodePcm16Wav(whole);
    expect(decoded.frames).toBe(40_000);
    expect(decoded.channels[1][7]).toBeCloseTo(right[7], 4);
  });

  it('fails at the deadline when the sink never finishes, and aborts the sink signal', async () => {
    vi.useFakeTimers();
    try {
      const log: string[] = [];
      wavStreamWorker.start = inProcessWorker(log);
      let sinkSignal: AbortSignal | undefined;
      const outcome = streamPcm16Wav([new Float32Array(10)], 8000, (_bytes, signal) => {
        sinkSignal = signal;
        return new Promise(() => undefined);
      }, { timeoutMs: 20 }).then(() => 'finished', (error: Error) => error.message);
      await vi.advanceTimersByTimeAsync(19);
      expect(sinkSignal?.aborted).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toBe('WAV encoding timed out.');
      expect(sinkSignal?.aborted).toBe(true);
      expect(log).toEqual(['terminated']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('checks options before any worker starts, and a sink failing without a value', async () => {
    wavStreamWorker.start = () => {
      throw new Error('no worker expected');
    };
    await expect(streamPcm16Wav([new Float32Array(1)], 8000, () => undefined, { chunkFrames: 16_385 })).rejects.toThrow('Invalid WAV stream options.');
    await expect(streamPcm16Wav([new Float32Array(1)], 8000, 'sink' as never)).rejects.toThrow('Invalid WAV stream options.');
    await expect(streamPcm16Wav([new Float32Array(1)], 7000, () => undefined)).rejects.toThrow('Invalid WAV encoding options.');
    wavStreamWorker.start = inProcessWorker();
    await expect(streamPcm16Wav([new Float32Array(1)], 8000, () => Promise.reject(undefined))).rejects.toThrow('WAV sink failed.');
  });

  it('the processor refuses a wrong acknowledgement and anything after closing', () => {
    const processor = new WavChunkProcessor();
    expect(processor.handle({ type: 'ack', sequence: 0 }).message).toEqual({ type: 'error', error: 'Expected WAV chunk start.' });
    expect(processor.handle({ type: 'start' }).message).toEqual({ type: 'error', error: 'WAV chunk processor is closed.' });
    const second = new WavChunkProcessor();
    second.handle({ type: 'start', channels: [new Float32Array(2)], sampleRate: 8000, options: { maxBytes: 1000, chunkFrames: 1 } });
    expect(second.handle({ type: 'ack', sequence: 1 }).message).toEqual({ type: 'error', error: 'Invalid WAV chunk acknowledgement.' });
    expect(new WavChunkProcessor().handle({ type: 'start', channels: [new Float32Array(2)], sampleRate: 8000, options: { maxBytes: 1000, chunkFrames: 1, extra: 1 } }).message).toEqual({ type: 'error', error: 'Invalid WAV chunk options.' });
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { decodePcm16WavAsync, encodePcm16WavAsync, wavWorkers } from './wavClient';
import { encodePcm16Wav } from './wavCodec';
import type { WorkerLike } from '../base/workerRequest';

const realWorkers = { ...wavWorkers };
afterEach(() => Object.assign(wavWorkers, realWorkers));

/** A worker that answers with `answer(message)` on the next turn, and records being ended. */
function answering(answer: (message: any) => unknown, log: string[] = []): () => WorkerLike {
  return () => {
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage(message) {
        setTimeout(() => worker.onmessage?.(new MessageEvent('message', { data: answer(message) })), 0);
      },
      terminate: () => log.push('terminated'),
    };
    return worker;
  };
}

describe('WAV worker clients', () => {
  it('refuse bad deadlines and mismatched channels before any worker starts', async () => {
    wavWorkers.encoder = () => {
      throw new Error('no worker expected');
    };
    await expect(encodePcm16WavAsync([new Float32Array(1)], 8000, { timeoutMs: 0 })).rejects.toThrow('Invalid WAV encoding deadline.');
    await expect(encodePcm16WavAsync([new Float32Array(1)], 8000, { timeoutMs: 60_001 })).rejects.toThrow('Invalid WAV encoding deadline.');
    await expect(encodePcm16WavAsync([new Float32Array(1), new Float32Array(2)], 8000)).rejects.toThrow('Invalid WAV channel lengths.');
    wavWorkers.decoder = wavWorkers.encoder;
    await expect(decodePcm16WavAsync(new Uint8Array(64 * 1024 * 1024 + 1))).rejects.toThrow('Invalid or oversized WAV input.');
    await expect(decodePcm16WavAsync(new Uint8Array(12), { timeoutMs: 0 })).rejects.toThrow('Invalid WAV decoding deadline.');
  });

  it('verify the answer: samples out of range, a changed header, worker error texts', async () => {
    const log: string[] = [];
    wavWorkers.decoder = answering(() => ({ ok: true, result: { channels: [new Float32Array([2])], sampleRate: 8000, frames: 1 } }), log);
    const wav = encodePcm16Wav([new Float32Array([0])], 8000);
    await expect(decodePcm16WavAsync(wav)).rejects.toThrow('Invalid WAV worker samples.');
    wavWorkers.decoder = answering(() => ({ ok: false, error: 'x'.repeat(3000) }), log);
    await expect(decodePcm16WavAsync(wav)).rejects.toThrow(new Error('x'.repeat(2000)));
    wavWorkers.encoder = answering((message) => {
      const bytes = encodePcm16Wav(message.channels, 16000);
      return { ok: true, bytes };
    }, log);
    await expect(encodePcm16WavAsync([new Float32Array([0])], 8000)).rejects.toThrow('Invalid WAV encoding header.');
    expect(log).toEqual(['terminated', 'terminated', 'terminated']);
  });

  it('cancels with the signal reason and times out', async () => {
    wavWorkers.decoder = () => ({ onmessage: null, onerror: null, onmessageerror: null, postMessage() {}, terminate() {} });
    const wav = encodePcm16Wav([new Float32Array([0])], 8000);
    const controller = new AbortController();
    const pending = decodePcm16WavAsync(wav, { signal: controller.signal });
    controller.abort(new Error('stop'));
    await expect(pending).rejects.toThrow('stop');
    await expect(decodePcm16WavAsync(wav, { timeoutMs: 5 })).rejects.toThrow('WAV decoding timed out.');
  });
});

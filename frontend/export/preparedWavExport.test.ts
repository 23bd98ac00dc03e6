import { afterEach, describe, expect, it } from 'vitest';
import type { WorkerLike } from '../base/workerRequest';
import type { PreparedPreview } from '../sound/audioPreview';
import { wavWorkers } from '../sound/wavClient';
import { encodePcm16Wav } from '../sound/wavCodec';
import { createWavExport } from './preparedWavExport';

const realEncoder = wavWorkers.encoder;
afterEach(() => {
  wavWorkers.encoder = realEncoder;
});

/** An encoder that answers on the next turn as the real one does. */
const encoder = (): WorkerLike => {
  const worker: WorkerLike = {
    onmessage: null,
    onerror: null,
    onmessageerror: null,
    postMessage(message) {
      const { channels, sampleRate } = message as { channels: Float32Array[]; sampleRate: number };
      setTimeout(() => worker.onmessage?.({ data: { ok: true, bytes: encodePcm16Wav(channels, sampleRate) } }), 0);
    },
    terminate() {},
  };
  return worker;
};

// Three samples of mono at 8 kHz.
const prepared = { mix: { channels: [new Float32Array([0, 0.5, -0.5])], sampleRate: 8_000 }, startFrame: 0, endFrame: 1, note: '' } as unknown as PreparedPreview;

function exporting() {
  const seen: string[] = [];
  const wavExport = createWavExport({
    download: (bytes, name) => seen.push(`download ${name} ${bytes.byteLength} bytes`),
    exporting: (on) => seen.push(`exporting ${on}`),
    committing: (on) => seen.push(`committing ${on}`),
    status: (text) => seen.push(`status ${text}`),
    error: (text) => seen.push(`error ${text}`),
  });
  return { seen, wavExport };
}

describe('the prepared audio written out as a WAV', () => {
  it('downloads the encoded file', async () => {
    wavWorkers.encoder = encoder;
    const { seen, wavExport } = exporting();
    await wavExport.download(prepared);
    expect(seen).toEqual([
      'exporting true',
      'error ',
      'status Encoding WAV...',
      'download tavrin-audio.wav 50 bytes',
      'status WAV download started. PCM16 quantization; no dithering.',
      'exporting false',
    ]);
  });

  it('shows nothing of a download a newer one overtook', async () => {
    wavWorkers.encoder = encoder;
    const { seen, wavExport } = exporting();
    const first = wavExport.download(prepared);
    const second = wavExport.download(prepared);
    await Promise.all([first, second]);
    expect(seen.filter((line) => line.startsWith('download') || line.startsWith('status WAV'))).toEqual([
      'download tavrin-audio.wav 50 bytes',
      'status WAV download started. PCM16 quantization; no dithering.',
    ]);
  });

  it('says the file was not saved when the save-file picker was dismissed', async () => {
    const { seen, wavExport } = exporting();
    await wavExport.save(prepared, () => Promise.reject(new DOMException('The user aborted a request.', 'AbortError')));
    expect(seen).toEqual(['error ', 'status Audio export did not save.', 'error The user aborted a request.', 'committing false', 'exporting false']);
    expect(wavExport.committing).toBe(false);
  });
});

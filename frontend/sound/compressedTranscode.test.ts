import { afterEach, describe, expect, it } from 'vitest';
import type { WorkerLike } from '../base/workerRequest';
import { admitCompressedAudio } from './compressedAdmission';
import { compressedDecodeRunning, compressedPlatform, transcodeCompressedAudio, type PlatformAudioDecoder } from './compressedTranscode';
import { wavWorkers } from './wavClient';
import { decodePcm16Wav, encodePcm16Wav } from './wavCodec';

const real = { ...compressedPlatform, encoder: wavWorkers.encoder };
afterEach(() => {
  Object.assign(compressedPlatform, { preflight: real.preflight, decoder: real.decoder });
  wavWorkers.encoder = real.encoder;
});

/** A worker that answers `work(message)` on the next turn. */
function worker(work: (message: any) => unknown): () => WorkerLike {
  return () => {
    const self: WorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage: (message) => setTimeout(() => self.onmessage?.({ data: work(message) }), 0),
      terminate() {},
    };
    return self;
  };
}
const preflight = worker((message) => {
  try {
    return { admission: admitCompressedAudio(new Uint8Array(message.buffer), message.format, message.maxPcmBytes), buffer: message.buffer };
  } catch (error) {
    return { error: (error as Error).message };
  }
});
const encoder = worker((message) => ({ ok: true, bytes: encodePcm16Wav(message.channels, message.sampleRate, message.options.maxBytes, message.clampDecoded) }));

/** 10 MPEG-1 mono frames at 48 kHz, 128 kbit/s: 11,520 frames at most. */
function mp3(): ArrayBuffer {
  const frame = new Uint8Array(384);
  new DataView(frame.buffer).setUint32(0, 0xfffb94c0);
  const bytes = new Uint8Array(3_840);
  for (let index = 0; index < 10; index += 1) bytes.set(frame, index * 384);
  return bytes.buffer;
}
/** A decoded buffer of the web platform's shape. */
const decoded = (channels: Float32Array[], sampleRate = 48_000) =>
  ({ numberOfChannels: channels.length, sampleRate, length: channels[0].length, getChannelData: (index: number) => channels[index] }) as unknown as AudioBuffer;
const decoderOf = (decode: PlatformAudioDecoder['decodeAudioData']) => () => ({ decodeAudioData: decode });
const soon = () => Date.now() + 5_000;

describe('transcoding compressed sound', () => {
  it('decodes the admitted stream and writes a 48 kHz WAV, clamping decoded overshoot', async () => {
    compressedPlatform.preflight = preflight;
    compressedPlatform.decoder = decoderOf(async () => decoded([new Float32Array([0.5, 1.25, -2])]));
    wavWorkers.encoder = encoder;
    const result = await transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, soon());
    expect([result.sampleRate, result.channels, result.frames, result.payload.type]).toEqual([48_000, 1, 3, 'audio/wav']);
    const wav = decodePcm16Wav(new Uint8Array(await result.payload.arrayBuffer()));
    expect(Array.from(wav.channels[0])).toEqual([0.5, 32767 / 32768, -1]);
  });

  it('refuses a decode that does not match the admission', async () => {
    compressedPlatform.preflight = preflight;
    const cases = [decoded([new Float32Array(11_521)]), decoded([new Float32Array(10), new Float32Array(10)]), decoded([new Float32Array(10)], 44_100)];
    for (const audio of cases) {
      compressedPlatform.decoder = decoderOf(async () => audio);
      await expect(transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, soon())).rejects.toThrow('Decoded audio does not match the admitted channel count or sample range.');
    }
  });

  it('names the format when the platform cannot decode, and says when there is no decoder', async () => {
    compressedPlatform.preflight = preflight;
    compressedPlatform.decoder = decoderOf(() => Promise.reject(new Error('EncodingError')));
    const failure = (await transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, soon()).catch((error: Error) => error)) as Error;
    expect([failure.message, (failure.cause as Error).message]).toEqual(['The editor could not decode this MP3 file.', 'EncodingError']);
    compressedPlatform.decoder = () => null;
    await expect(transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, soon())).rejects.toThrow('This editor does not provide a compressed audio decoder.');
  });

  it('refuses one decode while another runs, and frees the page when a hung decode reaches its deadline', async () => {
    compressedPlatform.preflight = preflight;
    compressedPlatform.decoder = decoderOf(() => new Promise(() => {}));
    const hung = transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, Date.now() + 200);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(compressedDecodeRunning()).toBe(true);
    await expect(transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, soon())).rejects.toThrow('An audio decode is still finishing. Try again shortly.');
    await expect(hung).rejects.toThrow('Audio import timed out.');
    expect(compressedDecodeRunning()).toBe(false);
    compressedPlatform.decoder = decoderOf(async () => decoded([new Float32Array(4)]));
    wavWorkers.encoder = encoder;
    await expect(transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, soon())).resolves.toMatchObject({ frames: 4 });
  });

  it('keeps the flag after a cancellation until the decode ends', async () => {
    compressedPlatform.preflight = preflight;
    let finish: (audio: AudioBuffer) => void = () => {};
    compressedPlatform.decoder = decoderOf(() => new Promise((resolve) => (finish = resolve)));
    const controller = new AbortController();
    const pending = transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, soon(), controller.signal);
    await new Promise((resolve) => setTimeout(resolve, 20));
    controller.abort(new Error('stop'));
    await expect(pending).rejects.toThrow('stop');
    expect(compressedDecodeRunning()).toBe(true);
    finish(decoded([new Float32Array(1)]));
    await Promise.resolve();
    expect(compressedDecodeRunning()).toBe(false);
  });

  it('checks what the preflight answers', async () => {
    const answers: [(message: any) => unknown, string][] = [
      [() => ({ error: 'Truncated MP3 frame.' }), 'Truncated MP3 frame.'],
      [() => ({ admission: { channels: 1, maxFrames: 10 }, buffer: new ArrayBuffer(1) }), 'Invalid audio import preflight response.'],
      [(message) => ({ admission: { channels: 3, maxFrames: 10 }, buffer: message.buffer }), 'Invalid audio import preflight response.'],
      [(message) => ({ admission: { channels: 1, maxFrames: 1 << 30 }, buffer: message.buffer }), 'Invalid audio import preflight response.'],
      [(message) => ({ admission: { channels: 1, maxFrames: 10 }, buffer: message.buffer }), 'Invalid audio import preflight response.'],
    ];
    for (const [answer, sentence] of answers) {
      compressedPlatform.preflight = worker(answer);
      await expect(transcodeCompressedAudio(mp3(), 'opus', 1 << 20, soon())).rejects.toThrow(new Error(sentence));
    }
    compressedPlatform.preflight = () => {
      const self: WorkerLike = { onmessage: null, onerror: null, onmessageerror: null, postMessage: () => setTimeout(() => self.onerror?.({}), 0), terminate() {} };
      return self;
    };
    await expect(transcodeCompressedAudio(mp3(), 'mp3', 1 << 20, soon())).rejects.toThrow('Audio import preflight failed.');
  });
});

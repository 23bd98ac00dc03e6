import { describe, expect, it } from 'vitest';
import { encodeGif, type GifSettings } from './gifEncoder';
import { GifStreamProcessor, type GifAnswer } from './gifStreamProcessor';

const settings: GifSettings = {
  width: 300, height: 300, frameCount: 2, fps: 12, startFrame: 0, matte: [255, 255, 255],
  transparent: false, loop: true, dither: 'ordered', compression: 'literal',
};
const frames = [0, 1].map((shift) => new Uint8ClampedArray(300 * 300 * 4).map((_, i) => (i % 4 === 3 ? 255 : (i * (7 + shift)) & 0xff)));

/** Runs the whole protocol, acknowledging every chunk; answers the written bytes and the final answer. */
function runStream(chunked: boolean): { bytes: Uint8Array; done: GifAnswer } {
  const processor = new GifStreamProcessor();
  const written: number[] = [];
  let seq = 0;
  let done: GifAnswer | undefined;
  const send = (request: Parameters<GifStreamProcessor['handle']>[0]) => {
    let answers = processor.handle(request);
    for (;;) {
      const answer = answers[0];
      if ('kind' in answer && answer.kind === 'chunk') {
        expect(answer.bytes.length).toBeLessThanOrEqual(65_536);
        written.push(...answer.bytes);
        answers = processor.handle({ kind: 'ack-chunk', seq: answer.seq, chunkId: answer.chunkId });
        continue;
      }
      if ('ok' in answer && !answer.ok) throw new Error(answer.error);
      return answer;
    }
  };
  send({ kind: 'init', seq: seq++, settings, maxBytes: 1 << 29, maxIndexedBytes: 1 << 29, chunked });
  for (const frame of frames) send({ kind: 'analyze', seq: seq++, frame: frame.slice() });
  send({ kind: 'seal', seq: seq++ });
  for (const frame of frames) send({ kind: 'index', seq: seq++, frame: frame.slice() });
  done = send({ kind: 'finish', seq: seq++ });
  const bytes = chunked ? new Uint8Array(written) : (done as { bytes: Uint8Array }).bytes;
  return { bytes, done };
}

describe('GIF stream', () => {
  it.each([false, true])('writes the same file as the one-piece encoder (chunked %s)', (chunked) => {
    const { bytes, done } = runStream(chunked);
    const whole = encodeGif(frames, settings);
    expect([...bytes]).toEqual([...whole.bytes]);
    expect(done).toMatchObject({ ok: true, phase: 'done', accepted: 2, quantized: whole.quantized });
  });

  it.each([
    ['a request out of sequence', [{ kind: 'seal', seq: 1 }], 'Invalid GIF stream sequence.'],
    ['a frame before init', [{ kind: 'analyze', seq: 0, frame: new Uint8ClampedArray(4) }], 'Invalid GIF stream phase.'],
    ['a bad budget', [{ kind: 'init', seq: 0, settings, maxBytes: 0, maxIndexedBytes: 1 }], 'Invalid GIF stream budget.'],
    ['sealing before every frame was analysed', [{ kind: 'init', seq: 0, settings, maxBytes: 1 << 29, maxIndexedBytes: 1 << 29 }, { kind: 'seal', seq: 1 }], 'GIF analysis is incomplete.'],
  ] as const)('refuses %s and then takes nothing more', (_label, requests, message) => {
    const processor = new GifStreamProcessor();
    let last: GifAnswer[] = [];
    for (const request of requests) last = processor.handle(request as never);
    expect(last).toEqual([{ ok: false, error: message }]);
    expect(processor.handle({ kind: 'seal', seq: 9 })).toEqual([{ ok: false, error: 'GIF stream is closed.' }]);
  });
});

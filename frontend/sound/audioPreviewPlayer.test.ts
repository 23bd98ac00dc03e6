import { describe, expect, it } from 'vitest';
import type { PreparedPreview } from './audioPreview';
import { createPreviewPlayer, type PreviewAudioContext } from './audioPreviewPlayer';

/** An audio context whose clock the test moves; it resumes at once. */
function fakeContext(sampleRate: number) {
  const context = {
    state: 'suspended' as AudioContextState,
    sampleRate,
    currentTime: 0,
    destination: {} as AudioDestinationNode,
    closed: false,
    createBuffer: (channels: number, length: number, rate: number) => ({ numberOfChannels: channels, length, sampleRate: rate, copyToChannel() {} }) as unknown as AudioBuffer,
    createBufferSource: () => ({ connect() {}, disconnect() {}, start() {}, stop() {} }) as unknown as AudioBufferSourceNode,
    async resume() {
      context.state = 'running';
    },
    async close() {
      context.closed = true;
    },
  };
  return context;
}

// 10 fps at 8 kHz, frames 2..4 (zero-based 1 up to 4): 2,400 samples.
const prepared: PreparedPreview = {
  mix: { channels: [new Float32Array(2_400)], sampleRate: 8_000, startSample: 800, endSample: 3_200, peak: 0, clippedSamples: 0 } as unknown as PreparedPreview['mix'],
  startFrame: 1,
  endFrame: 4,
  note: '',
};

function player() {
  const seen: string[] = [];
  const contexts: ReturnType<typeof fakeContext>[] = [];
  const frames: (() => void)[] = [];
  const made = createPreviewPlayer({
    fps: 10,
    context: (rate) => {
      const context = fakeContext(rate);
      contexts.push(context);
      return context as unknown as PreviewAudioContext;
    },
    showFrame: (frame) => seen.push(`frame ${frame + 1}`),
    playing: (on) => seen.push(`playing ${on}`),
    status: (text) => seen.push(`status ${text}`),
    error: (text) => seen.push(`error ${text}`),
    stopped: () => seen.push('stopped'),
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: () => undefined,
  });
  return { player: made, seen, contexts, frames };
}

describe('the player of a prepared audio preview', () => {
  it.each([
    ['before the prepared range', 1],
    ['at its exclusive end', 5],
    ['between frames', 2.5],
  ])('refuses a seek %s without making a context', (_name, frame) => {
    const { player: made, seen, contexts } = player();
    made.seek(prepared, frame, 2);
    expect(seen).toEqual(['error Choose a frame inside the prepared range.']);
    expect(contexts).toHaveLength(0);
  });

  it('seeks and pauses, follows the playing position, and closes its context on stop', async () => {
    const { player: made, seen, contexts, frames } = player();
    made.seek(prepared, 3, 2);
    expect(seen.splice(0)).toEqual(['error ', 'frame 3', 'playing false', 'status Audio seeked and paused.']);
    await made.play(prepared, 3);
    expect(seen.splice(0)).toEqual(['error ', 'status Starting audio...', 'playing true', 'status Playing audio.', 'frame 3']);
    contexts[0].currentTime = 0.1;
    frames.shift()!();
    expect(seen.splice(0)).toEqual(['frame 4']);
    made.stop();
    await Promise.resolve();
    await Promise.resolve();
    expect(seen).toEqual(['playing false', 'stopped']);
    expect([contexts.length, contexts[0].closed]).toEqual([1, true]);
  });
});

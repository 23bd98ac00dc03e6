import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkerLike } from '../base/workerRequest';
import type { Project } from '../document/records';
import { canonicalWavHeader } from '../sound/wavCodec';
import fixture from './fixtures/artworkDocument.json';
import { artworkWorkers, compileScriptArtwork } from './scriptArtwork';
import { answerArtworkRequest } from './scriptArtworkCompiler';
import { queryScriptArtworkTargets } from './scriptArtworkRenderer';

const project = fixture as unknown as Project;
const poses = [
  { frame: 0, tick: 0 },
  { frame: 1, tick: 1 },
];

/** A worker that answers with `answer(request)`, or fails as told; it records whether it was ended. */
function fakeWorker(answer: (request: unknown) => unknown | 'error' | 'unreadable' | 'silent') {
  const worker = {
    terminated: false,
    onmessage: null as WorkerLike['onmessage'],
    onerror: null as WorkerLike['onerror'],
    onmessageerror: null as WorkerLike['onmessageerror'],
    postMessage(message: unknown) {
      const reply = answer(structuredClone(message));
      setTimeout(() => {
        if (reply === 'error') worker.onerror?.({ preventDefault() {} });
        else if (reply === 'unreadable') worker.onmessageerror?.({});
        else if (reply !== 'silent') worker.onmessage?.({ data: reply });
      }, 0);
    },
    terminate() {
      worker.terminated = true;
    },
  };
  vi.spyOn(artworkWorkers, 'start').mockReturnValue(worker);
  return worker;
}

afterEach(() => vi.restoreAllMocks());

describe('compiling script artwork', () => {
  it('builds a still page with its poses and texts, and ends the worker', async () => {
    const worker = fakeWorker(answerArtworkRequest);
    const html = await compileScriptArtwork(project, poses, { textValues: { score: '12' } });
    expect(worker.terminated).toBe(true);
    expect(html).toContain('data-script-artwork="still"');
    expect(html).toContain('"textValues":{"score":"12"}');
    expect(html).toContain("default-src 'none'");
    expect(html).not.toContain('<audio');
  });

  it('gives a replay page an audio element and a transport button only with a WAV', async () => {
    fakeWorker(answerArtworkRequest);
    const silent = await compileScriptArtwork(project, poses, { playback: { replayText: [{ tick: 1, values: { score: '3' } }] } });
    expect(silent).not.toContain('<audio');
    expect(silent).not.toContain('<button');
    fakeWorker(answerArtworkRequest);
    // Ticks 0 and 1 at 12 frames per second: 8,000 samples at 48 kHz.
    const wave = new Uint8Array(44 + 16_000);
    wave.set(canonicalWavHeader(1, 48_000, 8_000));
    const sounding = await compileScriptArtwork(project, poses, { playback: { replayWave: wave } });
    expect(sounding).toContain('<button type="button" disabled>Play replay</button>');
    expect(sounding).toContain('<audio hidden preload="auto" src="data:audio/wav;base64,');
  });

  it.each([
    ['a deadline of zero', { timeoutMs: 0 }, 'Invalid artwork compiler deadline.'],
    ['a deadline of 60,001 ms', { timeoutMs: 60_001 }, 'Invalid artwork compiler deadline.'],
    ['both replay modes', { playback: {}, replayCapture: {} }, 'Invalid artwork compiler mode.'],
    ['a WAV one sample short', { playback: { replayWave: (() => { const bytes = new Uint8Array(44 + 15_998); bytes.set(canonicalWavHeader(1, 48_000, 7_999)); return bytes; })() } }, 'Replay WAV does not match the recorded timeline.'],
    ['a WAV that is no byte array', { playback: { replayWave: [0] } }, 'Invalid replay WAV data.'],
  ])('refuses %s before any worker starts', async (_name, options, message) => {
    const start = vi.spyOn(artworkWorkers, 'start');
    await expect(compileScriptArtwork(project, poses, options as never)).rejects.toThrow(message);
    expect(start).not.toHaveBeenCalled();
  });

  it.each([
    ['the worker refuses', () => ({ ok: false, error: 'Replay must begin with authored artwork.' }), 'Replay must begin with authored artwork.'],
    ['the answer is malformed', () => ({ ok: true, html: 5 }), 'Invalid or oversized artwork compiler output.'],
    ['the worker fails', () => 'error', 'Artwork compiler worker failed.'],
    ['the answer cannot be read', () => 'unreadable', 'Artwork compiler response could not be read.'],
  ])('reports when %s, and ends the worker', async (_name, answer, message) => {
    const worker = fakeWorker(answer);
    await expect(compileScriptArtwork(project, poses)).rejects.toThrow(message);
    expect(worker.terminated).toBe(true);
  });

  it('times out and is cancelled, ending the worker each time', async () => {
    const late = fakeWorker(() => 'silent');
    await expect(compileScriptArtwork(project, poses, { timeoutMs: 20 })).rejects.toThrow('Script artwork compilation timed out.');
    expect(late.terminated).toBe(true);
    const cancelled = fakeWorker(() => 'silent');
    const controller = new AbortController();
    const compile = compileScriptArtwork(project, poses, { signal: controller.signal });
    controller.abort();
    await expect(compile).rejects.toMatchObject({ name: 'AbortError', message: 'Artwork compilation cancelled.' });
    expect(cancelled.terminated).toBe(true);
  });

  it('answers a one-pose replay with the sentence of the worker', () => {
    expect(answerArtworkRequest({ project, poses: [poses[0]], playback: true })).toEqual({ ok: false, error: 'Replay HTML requires a completed presentation tick.' });
  });
});

describe('artwork hit queries', () => {
  const points = (count: number) => Array.from({ length: count }, () => ({ x: 1, y: 1 }));
  it.each([
    ['65 points', poses, points(65), {}, 'Query between one and 64 artwork points.'],
    ['no point', poses, [], {}, 'Query between one and 64 artwork points.'],
    ['a point at infinity', poses, [{ x: Infinity, y: 0 }], {}, 'Invalid artwork query coordinates.'],
    ['no trajectory', [], points(1), {}, 'Artwork query requires a trajectory.'],
    ['a deadline of zero', poses, points(1), { timeoutMs: 0 }, 'Invalid artwork query deadline.'],
  ])('refuses %s', async (_name, trajectory, query, options, message) => {
    await expect(queryScriptArtworkTargets(project, trajectory as never, query, options)).rejects.toThrow(message);
  });
});

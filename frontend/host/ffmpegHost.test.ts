import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FfmpegAudioPlan, FfmpegVideoPlan } from './ffmpegHost';

const video: FfmpegVideoPlan = {
  pattern: 'frame-%06d.png',
  firstNumber: 11,
  frameCount: 3,
  width: 64,
  height: 48,
  frameRate: { numerator: 24, denominator: 1 },
  buttons: 'Up',
  sourceStartFrame: 10,
};
const audio: FfmpegAudioPlan = { file: 'audio.wav', format: 'pcm_s16le', sampleRate: 48000, start: 20000, end: 26000, frames: 6000, channels: 2 };
const id = '0c8e4a52-4f7b-4d8e-9a51-2b7d0c6f1e3a';

type Call = [string, unknown, Record<string, string> | undefined];

// A desktop host that answers the FFmpeg commands from a table and records every call.
async function loadWithHost(answers: Record<string, (payload: unknown) => unknown>) {
  const calls: Call[] = [];
  const invoke = vi.fn((command: string, payload?: unknown, headers?: Record<string, string>) => {
    calls.push([command, payload, headers]);
    try {
      return Promise.resolve(answers[command] ? answers[command](payload) : null);
    } catch (message) {
      return Promise.reject(message);
    }
  });
  vi.resetModules();
  vi.stubGlobal('__TAVRIN_IPC__', { invoke, listen: vi.fn(), Channel: class {} });
  return { client: await import('./ffmpegHost'), calls };
}

afterEach(() => vi.unstubAllGlobals());

const job = { id, frameCount: 3, width: 64, height: 48, audioChannels: 2, format: 'avi' };
const png = (index: number) => Promise.resolve(new Uint8Array([index]));
const wav = () => Promise.resolve(new Uint8Array([1, 2]));

describe('desktop capture through the host', () => {
  it('chooses, pushes the sound and each frame by its timeline number, encodes and publishes', async () => {
    const { client, calls } = await loadWithHost({ ffmpeg_choose_capture: () => job });
    const stages: string[] = [];
    await expect(
      client.runFfmpegCapture({ format: 'avi', video, audio, wav, frame: png, progress: (stage, done) => stages.push(done === undefined ? stage : `${stage} ${done}`) }),
    ).resolves.toEqual(job);
    expect(calls.map(([command, , headers]) => [command, headers?.['x-tavrin-frame'] ?? null])).toEqual([
      ['ffmpeg_choose_capture', null],
      ['ffmpeg_push_audio', null],
      ['ffmpeg_push_frame', '11'],
      ['ffmpeg_push_frame', '12'],
      ['ffmpeg_push_frame', '13'],
      ['ffmpeg_encode', null],
      ['ffmpeg_publish', null],
    ]);
    expect(calls[0][1]).toEqual({ format: 'avi', video, audio });
    expect(calls[2][1]).toEqual(new Uint8Array([0]));
    expect(calls[2][2]).toEqual({ 'x-tavrin-job': id, 'x-tavrin-frame': '11' });
    expect(stages).toEqual(['choosing', 'capturing 0', 'capturing 1', 'capturing 2', 'capturing 3', 'encoding', 'saving']);
  });

  it.each([
    ['a closed dialog', { ffmpeg_choose_capture: () => null }, 'FFmpeg export cancelled.', false],
    ['another format', { ffmpeg_choose_capture: () => ({ ...job, format: 'mpeg' }) }, 'The desktop output format changed. Retry export.', true],
    ['other settings', { ffmpeg_choose_capture: () => ({ ...job, audioChannels: 1 }) }, 'The desktop capture settings changed. Reopen export.', true],
    [
      'a refused encode',
      { ffmpeg_choose_capture: () => job, ffmpeg_encode: () => { throw 'FFmpeg did not finish successfully.'; } },
      'FFmpeg did not finish successfully.',
      true,
    ],
    [
      'a release that fails too',
      { ffmpeg_choose_capture: () => job, ffmpeg_publish: () => { throw 'No matching FFmpeg output is ready.'; }, ffmpeg_cancel: () => { throw 'poisoned lock: another task failed inside'; } },
      'Could not release the FFmpeg job. poisoned lock: another task failed inside',
      true,
    ],
  ])('ends with one sentence after %s and releases the job', async (_, answers, message, released) => {
    const { client, calls } = await loadWithHost(answers);
    await expect(client.runFfmpegCapture({ format: 'avi', video, audio, wav, frame: png })).rejects.toThrow(message);
    expect(calls.some(([command, payload]) => command === 'ffmpeg_cancel' && (payload as { id: string }).id === id)).toBe(released);
  });

  it('asks for the next frame while the host is still taking the last one, and never for one past the end', async () => {
    let releasePush: () => void = () => undefined;
    let pushing: number | null = null;
    const asked: string[] = [];
    const { client, calls } = await loadWithHost({
      ffmpeg_choose_capture: () => job,
      ffmpeg_push_frame: () => {
        pushing = calls.filter(([command]) => command === 'ffmpeg_push_frame').length - 1;
        return new Promise<null>((resolve) => (releasePush = () => ((pushing = null), resolve(null))));
      },
    });
    const frame = (index: number) => {
      asked.push(pushing === null ? `frame ${index}` : `frame ${index} while frame ${pushing} is pushed`);
      return png(index);
    };
    const running = client.runFfmpegCapture({ format: 'avi', video, audio, wav, frame });
    for (let pushed = 1; pushed <= video.frameCount; pushed += 1) {
      await vi.waitFor(() => expect(calls.filter(([command]) => command === 'ffmpeg_push_frame')).toHaveLength(pushed));
      releasePush();
    }
    await expect(running).resolves.toEqual(job);
    expect(asked).toEqual(['frame 0', 'frame 1 while frame 0 is pushed', 'frame 2 while frame 1 is pushed']);
  });

  it('stops the host work when the page aborts mid-capture', async () => {
    const { client, calls } = await loadWithHost({ ffmpeg_choose_capture: () => job });
    const abort = new AbortController();
    const frame = (index: number) => {
      if (index === 1) abort.abort();
      return png(index);
    };
    await expect(client.runFfmpegCapture({ format: 'avi', video, audio, wav, frame, signal: abort.signal })).rejects.toThrow('FFmpeg export cancelled.');
    expect(calls.filter(([command]) => command === 'ffmpeg_push_frame')).toHaveLength(1);
    expect(calls.filter(([command]) => command === 'ffmpeg_cancel').length).toBeGreaterThan(0);
    expect(calls.some(([command]) => command === 'ffmpeg_encode')).toBe(false);
  });

  it('names the bundle job the host chose', async () => {
    const { client, calls } = await loadWithHost({ ffmpeg_choose: () => ({ ...job, format: 'matroska' }) });
    await expect(client.chooseFfmpegBundle('matroska')).resolves.toMatchObject({ id, format: 'matroska' });
    expect(calls).toEqual([['ffmpeg_choose', { format: 'matroska' }, undefined]]);
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FfmpegCaptureRun } from '../host/ffmpegHost';
import type { Project } from '../document/records';

const host = vi.hoisted(() => ({ runs: [] as FfmpegCaptureRun[], pushed: [] as unknown[] }));
const mix = vi.hoisted(() => ({ start: 20_000, end: 40_000 }));

// The host runs the capture as the real client would, asking for the sound and each frame in turn.
vi.mock('../host/ffmpegHost', () => ({
  runFfmpegBundle: vi.fn(),
  async runFfmpegCapture(run: FfmpegCaptureRun) {
    host.runs.push(run);
    const job = { id: 'job', frameCount: run.video.frameCount, width: run.video.width, height: run.video.height, audioChannels: run.audio?.channels ?? null, format: run.format };
    run.progress?.('choosing');
    run.progress?.('capturing', 0, run.video.frameCount);
    if (run.audio) host.pushed.push(await run.wav!());
    for (let index = 0; index < run.video.frameCount; index += 1) {
      host.pushed.push(await run.frame(index));
      run.progress?.('capturing', index + 1, run.video.frameCount);
    }
    run.progress?.('encoding', undefined, undefined, job);
    run.progress?.('saving', undefined, undefined, job);
    return job;
  },
}));
vi.mock('./pngExport', () => ({
  async *pngFrameBlobs(_project: Project, range: { start: number; end: number }) {
    for (let frame = range.start; frame <= range.end; frame += 1) yield { frame, blob: new Blob([new Uint8Array([frame])], { type: 'image/png' }) };
  },
}));
vi.mock('../sound/projectAudio', () => ({
  prepareProjectAudio: vi.fn(async (_project: Project, _load: unknown, options: { channelCount: number }) => ({
    channels: Array.from({ length: options.channelCount }, () => new Float32Array(mix.end - mix.start)),
    startSample: mix.start,
    endSample: mix.end,
    clippedSamples: 0,
    resampling: { assets: 0, peak: 0, clippedSamples: 0 },
  })),
}));
vi.mock('../sound/wavClient', () => ({ encodePcm16WavAsync: vi.fn(async () => new Uint8Array(44)) }));

const { encodeDesktopCapture } = await import('./ffmpegCapture');

const project = { width: 100, height: 50, fps: 24, duration: 30, background: '#ffffff' } as Project;

beforeEach(() => {
  host.runs = [];
  host.pushed = [];
  mix.start = 20_000;
});

function capture(withSound: boolean) {
  const statuses: string[] = [];
  const done = encodeDesktopCapture({
    project,
    range: { start: 10, end: 19 },
    scale: 0.5,
    transparent: false,
    format: 'quickTime',
    sound: withSound ? { channels: 2, load: vi.fn() } : null,
    signal: new AbortController().signal,
    validate: () => undefined,
    status: (text) => statuses.push(text),
  });
  return { done, statuses };
}

describe('the desktop capture', () => {
  it('sends the plan with its stereo sound record, pushes the WAV and every frame, and reports each step', async () => {
    const { done, statuses } = capture(true);
    expect(await done).toBe('Saved 10 frames as lossless QuickTime MOV with stereo PCM audio.');
    const [run] = host.runs;
    expect(run.video).toMatchObject({ firstNumber: 11, frameCount: 10, width: 50, height: 25 });
    expect(run.audio).toEqual({ file: 'audio.wav', format: 'pcm_s16le', sampleRate: 48000, start: 20_000, end: 40_000, frames: 20_000, channels: 2 });
    expect(host.pushed).toHaveLength(11);
    expect(statuses).toEqual([
      'Choose the FFmpeg executable and a new destination.',
      'Preparing desktop frame capture…',
      'Preparing project audio…',
      ...Array.from({ length: 10 }, (_, i) => `Captured ${i + 1} of 10 frames…`),
      'Encoding 10 frames at 50 × 25 with stereo PCM audio…',
      'Saving the complete QuickTime MOV file…',
    ]);
  });

  it('sends no sound record without the sound choice', async () => {
    const { done } = capture(false);
    expect(await done).toBe('Saved 10 frames as lossless QuickTime MOV.');
    expect(host.runs[0].audio).toBeNull();
  });

  it('refuses a mix that does not start at the plan\u2019s sample', async () => {
    mix.start = 19_999;
    await expect(capture(true).done).rejects.toThrow('Prepared WAV timing changed.');
  });
});

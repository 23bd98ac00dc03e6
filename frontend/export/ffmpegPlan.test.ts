import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { ffmpegBundlePlan, ffmpegFrameRate, ffmpegReadme } from './ffmpegPlan';

const project = (duration: number, fps = 24, width = 320, height = 240) => ({ width, height, duration, fps, background: '#ffeedd' }) as Project;

describe('the exact FFmpeg frame rate', () => {
  it.each([
    [24, 24, 1],
    [29.97, 2997, 100],
    [23.976, 2997, 125],
    [0.5, 1, 2],
    [1e-7, 1, 10_000_000],
    [2_147_483_647, 2_147_483_647, 1],
  ])('reads %s fps as %d/%d', (fps, numerator, denominator) => {
    expect(ffmpegFrameRate(fps)).toEqual({ numerator, denominator });
  });

  it.each([
    [1 / 3, 'Source frame rate cannot be represented exactly by FFmpeg.'],
    [2_147_483_648, 'Source frame rate cannot be represented exactly by FFmpeg.'],
    [1e21, 'Source frame rate cannot be represented exactly by FFmpeg.'],
    [0, 'Invalid FFmpeg frame rate.'],
    [-24, 'Invalid FFmpeg frame rate.'],
    [Number.NaN, 'Invalid FFmpeg frame rate.'],
    [Number.POSITIVE_INFINITY, 'Invalid FFmpeg frame rate.'],
  ])('refuses %s fps', (fps, message) => {
    expect(() => ffmpegFrameRate(fps)).toThrow(message);
  });
});

describe('the FFmpeg bundle plan', () => {
  it('numbers the frames of a range from its timeline frame and takes the sound samples it covers', () => {
    const plan = ffmpegBundlePlan(project(30), { start: 10, end: 19 }, 2, false, true);
    expect(plan.video).toEqual({
      pattern: 'frame-%06d.png',
      firstNumber: 11,
      frameCount: 10,
      width: 640,
      height: 480,
      frameRate: { numerator: 24, denominator: 1 },
      sourceStartFrame: 10,
      sourceEndFrameExclusive: 20,
      timelineFrames: 30,
      sourceWidth: 320,
      sourceHeight: 240,
      scale: 2,
      background: '#ffeedd',
      buttons: 'Up',
    });
    expect(plan.audio).toEqual({ file: 'audio.wav', format: 'pcm_s16le', sampleRate: 48000, start: 20_000, end: 40_000 });
    expect(plan.inputArguments).toEqual([
      '-framerate', '24/1', '-pattern_type', 'sequence', '-start_number', '11', '-start_number_range', '1', '-i', 'frame-%06d.png', '-i', 'audio.wav',
    ]);
    expect(plan.suggestedArguments).toEqual([
      '-hide_banner', '-n', ...plan.inputArguments, '-map', '0:v:0', '-map', '1:a:0', '-frames:v', '10', '-c:v', 'ffv1', '-pix_fmt', 'bgra', '-c:a', 'pcm_s16le', 'output.mkv',
    ]);
    expect(plan).toMatchObject({ version: 1, kind: 'tavrin-ffmpeg-inputs', executable: 'ffmpeg', output: 'output.mkv' });
    expect(plan.references).toHaveLength(2);
  });

  it('leaves the sound out and marks a transparent background', () => {
    const plan = ffmpegBundlePlan(project(5, 29.97), { start: 0, end: 4 }, 1, true, false);
    expect(plan.audio).toBeNull();
    expect(plan.video.background).toBe('transparent');
    expect(plan.inputArguments).toEqual(['-framerate', '2997/100', '-pattern_type', 'sequence', '-start_number', '1', '-start_number_range', '1', '-i', 'frame-%06d.png']);
    expect(plan.suggestedArguments.slice(-9)).toEqual(['-map', '0:v:0', '-frames:v', '5', '-c:v', 'ffv1', '-pix_fmt', 'bgra', 'output.mkv']);
  });

  it('fits 65,532 frames without sound and 65,531 with it', () => {
    const long = project(70_000, 24, 2, 2);
    expect(ffmpegBundlePlan(long, { start: 0, end: 65_531 }, 1, false, false).video.frameCount).toBe(65_532);
    expect(ffmpegBundlePlan(long, { start: 0, end: 65_530 }, 1, false, true).video.frameCount).toBe(65_531);
    expect(() => ffmpegBundlePlan(long, { start: 0, end: 65_531 }, 1, false, true)).toThrow('FFmpeg bundle exceeds the existing ZIP entry limit.');
    expect(() => ffmpegBundlePlan(long, { start: 0, end: 65_532 }, 1, false, false)).toThrow('FFmpeg bundle exceeds the existing ZIP entry limit.');
  });

  it.each([
    ['an end past the timeline', project(10), { start: 0, end: 10 }, false],
    ['a start after the end', project(10), { start: 5, end: 4 }, false],
    ['a negative start', project(10), { start: -1, end: 4 }, false],
    ['a fractional frame', project(10), { start: 0.5, end: 4 }, false],
    ['an empty timeline', project(0), { start: 0, end: 0 }, false],
    ['a sound flag that is not a boolean', project(10), { start: 0, end: 4 }, 1],
  ])('refuses %s', (_label, source, range, withSound) => {
    expect(() => ffmpegBundlePlan(source, range, 1, false, withSound as boolean)).toThrow('Invalid FFmpeg bundle range or flags.');
  });

  it('refuses a frame rate FFmpeg cannot state exactly', () => {
    expect(() => ffmpegBundlePlan(project(10, 1 / 3), { start: 0, end: 9 }, 1, false, false)).toThrow('Source frame rate cannot be represented exactly by FFmpeg.');
  });
});

describe('the bundle read-me', () => {
  it('writes the example command with unsafe arguments quoted', () => {
    const text = ffmpegReadme({ notice: 'Notice.', suggestedArguments: ['-i', 'frame-%06d.png', 'my output.mkv'] });
    expect(text.split('\n')).toEqual([
      'Tavrin Animator FFmpeg input bundle',
      '',
      'Notice.',
      '',
      'Run from the extracted folder with FFmpeg installed. ffmpeg.json lists separate argument tokens for an encoder integration.',
      '',
      'Example (interactive terminal, not a batch file):',
      'ffmpeg -i frame-%06d.png "my output.mkv"',
      '',
      'PNG files are exact integer timeline samples. Audio starts at the nearest absolute 48 kHz sample boundary for the first selected frame; ffmpeg.json records original start/end samples. No authored script source is included or executed.',
      '',
    ]);
  });
});

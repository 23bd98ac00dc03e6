import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { gifExportPlan } from './gifExport';
import { exportStill } from './stillExport';

const project = (width: number, height: number, duration: number, fps = 24) => ({ width, height, duration, fps }) as Project;

describe('export plans checked before any frame is drawn', () => {
  it.each([
    ['a range past the timeline', project(10, 10, 5), { start: 0, end: 5 }, 'Invalid GIF frame range.'],
    ['a range that ends before it starts', project(10, 10, 5), { start: 3, end: 2 }, 'Invalid GIF frame range.'],
    ['37 frames of 1280 × 720', project(1280, 720, 240), { start: 0, end: 36 }, 'GIF RGBA frames exceed the 128 MiB capture budget. Choose a shorter range.'],
    ['131,073 frames', project(1, 1, 131_073), { start: 0, end: 131_072 }, 'GIF replay digests exceed the 4 MiB verification budget. Choose a shorter range.'],
    ['101 fps', project(10, 10, 5, 101), { start: 0, end: 4 }, 'Invalid GIF frame count, range or rate (maximum 100 fps).'],
  ])('refuses %s', (_label, source, range, message) => {
    expect(() => gifExportPlan(source, range)).toThrow(message);
  });

  it('accepts 36 frames of 1280 × 720 and 131,072 frames of one pixel', () => {
    expect(gifExportPlan(project(1280, 720, 240), { start: 0, end: 35 })).toMatchObject({ width: 1280, height: 720, count: 36 });
    expect(gifExportPlan(project(1, 1, 131_072, 100)).count).toBe(131_072);
  });

  it.each([
    [5, 'png', 'Invalid still frame.'],
    [-1, 'png', 'Invalid still frame.'],
    [0, 'webp', 'Unknown still format.'],
  ])('refuses a still of frame %d as %s', async (frame, format, message) => {
    await expect(exportStill(project(10, 10, 5), frame, format, false)).rejects.toThrow(message);
  });
});

import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { rememberedTrackProject } from '../motion/fixtures/rememberedTrack';
import { captureRememberedRange, createMotionCaptureCache, createRevisionMotionSampler } from './rangeCapture';

/** Layer "track": a rectangle moving by 10 per frame, remembered from frame 0 to 4. */
function rememberedProject(endX = 40): Project {
  return rememberedTrackProject({ endX, duration: 10 });
}

describe('createRevisionMotionSampler', () => {
  it('samples the tracks and rebuilds after a new revision', () => {
    let state = { project: rememberedProject(), revision: 0 };
    const sampler = createRevisionMotionSampler(() => state, ['track'], 0, 4);
    expect(sampler.sample(2)[0][0].x).toBe(20);
    state = { project: rememberedProject(80), revision: 1 };
    expect(sampler.sample(2)[0][0].x).toBe(40);
    sampler.dispose();
    expect(() => sampler.sample(2)).toThrow('Revision motion sampler is disposed.');
  });

  it('refuses malformed and changing sources', () => {
    const project = rememberedProject();
    const cases: [reader: () => unknown, error: string][] = [
      [() => ({ project, revision: -1 }), 'Motion source requires a project and a nonnegative safe integer revision.'],
      [() => ({ revision: 0 }), 'Motion source requires a project and a nonnegative safe integer revision.'],
      [(() => { let revision = 0; return () => ({ project, revision: revision++ }); })(), 'Motion source changed during preparation.'],
    ];
    for (const [reader, error] of cases) {
      expect(() => createRevisionMotionSampler(reader as () => { project: Project; revision: number }, ['track'], 0, 4).sample(2)).toThrow(error);
    }
  });
});

describe('range captures', () => {
  it('writes every frame of the range into a copy, reporting progress', async () => {
    const project = rememberedProject();
    const progress: string[] = [];
    const copy = await captureRememberedRange(project, ['track'], 0, 4, { progress: (done, total) => progress.push(`${done}/${total}`) });
    expect(copy.layers[1].keys.map((key) => key.shapes[0].x)).toEqual([0, 10, 20, 30, 40]);
    expect(copy).not.toBe(project);
    expect(progress).toEqual(['1/5', '2/5', '3/5', '4/5', '5/5']);
  });

  it('computes once per cache, refuses overlapping and disposed requests', async () => {
    const cache = createMotionCaptureCache(rememberedProject(), ['track'], 0, 4, () => {}, 'range');
    const first = cache.get();
    await expect(cache.get()).rejects.toThrow('Motion capture preparation is already running.');
    const result = await first;
    expect(await cache.get()).toBe(result);
    cache.invalidate();
    expect(await cache.get()).not.toBe(result);
    cache.dispose();
    await expect(cache.get()).rejects.toThrow('Motion capture cache is disposed.');
    const timeline = createMotionCaptureCache(rememberedProject(), ['track'], 0, 4, () => {}, 'timeline');
    expect((await timeline.get()).layers[1].motionSpans).toHaveLength(1);
  });
});

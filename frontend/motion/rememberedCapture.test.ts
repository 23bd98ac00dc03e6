import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle, symbolsProject } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { rememberedTrackProject } from './fixtures/rememberedTrack';
import { createRememberedMotion } from './rememberedMotion';
import {
  bakeRememberedAnimation,
  captureRememberedAnimation,
  captureRememberedChildren,
  captureRememberedTimeline,
  createRememberedTimelineSampler,
} from './rememberedCapture';

/** Layer "track": a rectangle moving by 10 per frame, remembered between the given frames. */
function rememberedProject(start = 0, end = 4): Project {
  return rememberedTrackProject({ start, end, duration: 10 });
}

describe('createRememberedTimelineSampler', () => {
  it('samples strictly inside remembered spans and answers the key in force elsewhere', () => {
    const project = rememberedProject(2, 6);
    const sampler = createRememberedTimelineSampler(() => ({ project, revision: 3 }));
    const cases: [frame: number, sampled: boolean, x: number][] = [
      [1, false, Number.NaN],
      [2, false, 20],
      [3, true, 30],
      [5, true, 50],
      [6, false, 60],
      [9, false, 60],
    ];
    for (const [frame, sampled, x] of cases) {
      const track = sampler.sample(frame).find((entry) => entry.layerId === 'track')!;
      expect(track.sampled).toBe(sampled);
      expect(track.key.shapes[0]?.x ?? Number.NaN).toBe(x);
    }
    sampler.dispose();
    expect(() => sampler.sample(3)).toThrow('Timeline sampler is disposed.');
  });

  it('refuses bad frames, revisions, duplicate tracks and ambiguous ranges', () => {
    const cases: [name: string, change: (project: Project) => void, revision: unknown, frame: number, error: string][] = [
      ['a frame at the duration', () => {}, 0, 10, 'Invalid timeline sample frame.'],
      ['a negative revision', () => {}, -1, 3, 'Invalid timeline source revision.'],
      ['two tracks of one id', (p) => void (p.layers[0].id = 'track'), 0, 3, 'Duplicate timeline track identity.'],
      ['a span reaching the duration', (p) => void (p.layers[1].motionSpans![0].end = 10), 0, 3, 'Ambiguous or invalid remembered timeline ranges.'],
      ['overlapping spans', (p) => void p.layers[1].motionSpans!.push({ ...p.layers[1].motionSpans![0], id: 'other', start: 3, end: 8 }), 0, 3, 'Ambiguous or invalid remembered timeline ranges.'],
    ];
    for (const [, change, revision, frame, error] of cases) {
      const project = rememberedProject();
      change(project);
      const sampler = createRememberedTimelineSampler(() => ({ project, revision: revision as number }));
      expect(() => sampler.sample(frame)).toThrow(error);
    }
  });

  it('refuses a source that changes while it samples or is invalidated while read', () => {
    const project = rememberedProject();
    let reads = 0;
    const changing = createRememberedTimelineSampler(() => ({ project, revision: reads++ }));
    expect(() => changing.sample(2)).toThrow('Timeline source changed during sampling.');
    let sampler!: ReturnType<typeof createRememberedTimelineSampler>;
    sampler = createRememberedTimelineSampler(() => {
      sampler.invalidate();
      return { project, revision: 0 };
    });
    expect(() => sampler.sample(2)).toThrow('Timeline source was invalidated while being read.');
  });
});

describe('remembered captures', () => {
  it('captures the one interior frame of a span from 0 to 2', async () => {
    const project = rememberedProject(0, 2);
    const progress: number[] = [];
    const layers = await captureRememberedTimeline(project, { progress: (done) => progress.push(done) });
    expect(layers[1].keys.map((key) => [key.frame, key.shapes[0].x])).toEqual([[0, 0], [1, 10], [2, 20]]);
    expect(progress).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    await expect(captureRememberedTimeline({ ...project, duration: 0 })).rejects.toThrow('Invalid timeline capture duration.');
  });

  it('keeps the records when capturing and removes them from visible layers when baking', async () => {
    const project = rememberedProject();
    const captured = await captureRememberedAnimation(project);
    expect(captured).toEqual(project);
    expect(captured).not.toBe(project);
    const baked = await bakeRememberedAnimation(project);
    expect(baked.layers[1].motionSpans).toBeUndefined();
    expect(baked.layers[1].keys).toEqual(project.layers[1].keys);
    const hidden = rememberedProject();
    hidden.layers[1].visible = false;
    expect((await bakeRememberedAnimation(hidden)).layers[1].motionSpans).toHaveLength(1);
  });

  it('refuses to bake a visible locked remembered track, which a plain capture accepts', async () => {
    const project = rememberedProject();
    project.layers[1].locked = true;
    await expect(bakeRememberedAnimation(project)).rejects.toThrow('Unlock remembered motion tracks before baking.');
    await expect(captureRememberedAnimation(project)).resolves.toEqual(project);
  });

  it('checks the library, cancellation and the validator', async () => {
    const missing = symbolsProject();
    missing.symbols = missing.symbols!.filter((symbol) => symbol.id !== missing.layers[0].keys[0].shapes[0].symbolId);
    await expect(captureRememberedAnimation(missing)).rejects.toThrow('Referenced symbol definition is missing.');
    const twice = symbolsProject();
    twice.symbols!.push({ ...twice.symbols![0] });
    await expect(captureRememberedChildren(twice)).rejects.toThrow('Duplicate symbol definition identity.');
    const controller = new AbortController();
    controller.abort(new Error('Stopped.'));
    await expect(captureRememberedAnimation(rememberedProject(), { signal: controller.signal })).rejects.toThrow('Stopped.');
    const validate = () => {
      throw new Error('Editor changed.');
    };
    await expect(captureRememberedAnimation(rememberedProject(), { validate })).rejects.toThrow('Editor changed.');
  });

  it('leaves the root timeline of a child capture as it is', async () => {
    const project = symbolsProject();
    expect(await captureRememberedChildren(project)).toEqual(project);
  });

  /** The root shows an instance of "moving", whose base layer moves a rectangle in a remembered span from 0 to 4. */
  function symbolProject(): Project {
    const project = minimalProject();
    project.schemaVersion = 60;
    project.symbols = [
      { id: 'moving', name: 'Moving', width: 50, height: 20, shapes: [rectangle('m')], timeline: { duration: 6, keys: [{ frame: 4, shapes: [rectangle('m', { x: 40 })] }] } },
    ];
    const symbol = project.symbols[0];
    const timeline = { ...project, layers: symbolLayers(symbol), duration: 6 };
    createRememberedMotion(timeline, ['@base'], 0, 4, 'linear');
    const [base] = timeline.layers;
    symbol.shapes = base.keys[0].shapes;
    symbol.timeline!.keys = base.keys.slice(1);
    symbol.timeline!.motionSpans = base.motionSpans;
    project.layers[1].keys[0].shapes = [{ ...rectangle('instance'), kind: 'symbol', symbolId: 'moving' }];
    return validateProject(project);
  }

  it('captures the remembered motion of a reachable symbol and bakes it away', async () => {
    const project = symbolProject();
    const children = await captureRememberedChildren(project);
    expect(children).toEqual(project);
    const baked = await bakeRememberedAnimation(project);
    expect(baked.symbols![0].timeline!.motionSpans).toBeUndefined();
    expect(baked.symbols![0].timeline!.keys.map((key) => [key.frame, key.shapes[0].x])).toEqual([[1, 10], [2, 20], [3, 30], [4, 40]]);
    const locked = symbolProject();
    locked.symbols![0].baseLayer = { name: 'Artwork', visible: true, locked: true };
    await expect(bakeRememberedAnimation(locked)).rejects.toThrow('Unlock remembered motion tracks before baking.');
  });
});

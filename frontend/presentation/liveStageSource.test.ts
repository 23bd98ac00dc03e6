import { describe, expect, it } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import { rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { createLiveStageSource, type LiveStageSource } from './liveStageSource';

/** Layer 1 moves a rectangle from x 0 at frame 2 to x 100 at frame 12; layer 2 holds a still rectangle. */
function frozenProject(change?: (project: Project) => void): Project {
  const project = liveMotionProject({ still: true });
  change?.(project);
  return freezeDocument(project);
}

function sourceOf(project: Project, options = {}) {
  return createLiveStageSource(() => ({ project, revision: 3 }), options);
}

describe('createLiveStageSource', () => {
  it('samples the layers strictly inside a live span and leaves the span endpoints stored', () => {
    const source = sourceOf(frozenProject());
    const cases: [frame: number, sampled: string[], keys: [number, number | undefined][]][] = [
      [7, ['layer-1'], [[0, undefined], [2, 0], [7, 50], [12, 100]]],
      [2, [], [[0, undefined], [2, 0], [12, 100]]],
      [12, [], [[0, undefined], [2, 0], [12, 100]]],
      [15, [], [[0, undefined], [2, 0], [12, 100]]],
    ];
    for (const [frame, sampled, keys] of cases) {
      const record = source.sample(frame);
      expect(record.sampledLayerIds).toEqual(sampled);
      expect(record.project.layers.every((layer) => layer.liveMotionSpans === undefined)).toBe(true);
      expect(record.project.layers[0].keys.map((key) => [key.frame, key.shapes[0]?.x])).toEqual(keys);
      expect(Object.isFrozen(record) && Object.isFrozen(record.project)).toBe(true);
    }
  });

  it('keeps only the latest record current and refuses a changed one', () => {
    const source = sourceOf(frozenProject());
    const first = source.sample(7);
    source.assertFrame(first, 7);
    const second = source.sample(7);
    expect(second.project).not.toBe(first.project);
    expect(() => source.assertFrame(first, 7)).toThrow('Choose the current privately owned live stage frame.');
    expect(() => source.assertFrame(second, 8)).toThrow('Choose the current privately owned live stage frame.');
    source.assertFrame(second, 7);
  });

  it('applies opacity bindings at the frame before the sampled poses', () => {
    const source = sourceOf(
      frozenProject((project) => {
        project.opacityBindings = [{ layerId: 'layer-2', shapeId: 'still', start: 0, end: 10, keys: [{ frame: 0, opacity: 0 }, { frame: 10, opacity: 1 }] }];
      }),
    );
    const record = source.sample(5);
    expect(record.project.layers[1].keys.find((key) => key.frame === 0)?.shapes[0].opacity).toBeCloseTo(0.5);
  });

  it('allows hand edits only on visible unlocked layers that are not sampled', () => {
    const source = sourceOf(frozenProject((project) => (project.layers[1].locked = false)));
    const record = source.sample(7);
    source.assertAuthored(record, 7, ['layer-2']);
    const cases: [ids: unknown, error: string][] = [
      [[], 'Choose distinct original authored tracks.'],
      [['layer-2', 'layer-2'], 'Choose distinct original authored tracks.'],
      [['nowhere'], 'Choose visible unlocked original authored tracks.'],
      [['layer-1'], 'Insert an authored live tween key before editing this sampled track.'],
    ];
    for (const [ids, error] of cases) expect(() => source.assertAuthored(record, 7, ids as string[])).toThrow(error);
    const locked = sourceOf(frozenProject((project) => (project.layers[1].locked = true)));
    expect(() => locked.assertAuthored(locked.sample(7), 7, ['layer-2'])).toThrow('Choose visible unlocked original authored tracks.');
  });

  it('refuses bad readers, options and frames', () => {
    const project = frozenProject();
    const reader = () => ({ project, revision: 0 });
    const cases: [reader: unknown, options: unknown, error: string][] = [
      [null, {}, 'Choose a live stage source reader.'],
      [reader, { other: 1 }, 'Invalid live stage admission.'],
      [reader, { validate: 'no' }, 'Invalid live stage admission.'],
      [() => ({ project }), {}, 'Live stage requires original project/revision data fields.'],
      [() => ({ project, revision: -1 }), {}, 'Live stage requires original project/revision data fields.'],
      [reader, { validate: async () => undefined }, 'Live stage admission must be synchronous.'],
    ];
    for (const [given, options, error] of cases) expect(() => createLiveStageSource(given as never, options as never)).toThrow(error);
    const source = sourceOf(project);
    for (const frame of [-1, 20, 2.5]) expect(() => sourceOf(project).sample(frame)).toThrow('Choose an exact live stage frame.');
    expect(source.sample(3).frame).toBe(3);
  });

  it('is disposed by a changed source, an abort or a re-entering check', () => {
    let project = frozenProject();
    const source = createLiveStageSource(() => ({ project, revision: 0 }));
    const record = source.sample(4);
    project = frozenProject((changed) => changed.layers[1].keys[0].shapes.push(rectangle('other')));
    expect(() => source.sample(4)).toThrow('Live stage source changed. Capture again.');
    expect(() => source.assertFrame(record, 4)).toThrow('Live stage capture is stale or disposed.');

    const controller = new AbortController();
    const aborted = sourceOf(frozenProject(), { signal: controller.signal });
    controller.abort(new Error('gone'));
    expect(() => aborted.sample(4)).toThrow('gone');
    expect(() => aborted.sample(4)).toThrow('Live stage capture is stale or disposed.');

    const inside: [inner: (source: LiveStageSource) => void, error: string][] = [
      [(source) => source.assertFrame(null as never, 5), 'Live stage admission cannot reenter.'],
      [(source) => source.sample(5), 'Live stage sampling cannot reenter.'],
    ];
    for (const [call, error] of inside) {
      let inner: (() => void) | undefined;
      const reentering = sourceOf(frozenProject(), { validate: () => inner?.() });
      inner = () => call(reentering);
      expect(() => reentering.sample(4)).toThrow(error);
      inner = undefined;
      expect(() => reentering.sample(4)).toThrow('Live stage capture is stale or disposed.');
    }
  });
});

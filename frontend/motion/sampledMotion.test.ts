import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import { createRememberedMotion } from './rememberedMotion';
import { promotePickedPose } from './pickedPose';
import { captureSampledMotion, createOpacityBindingSampler, sampledSceneProject } from './sampledMotion';

/** Layer "track": "a" from x 0 (frame 0) to x 200 (frame 20), remembered; optionally "a" bound to fade 1 → 0 over frames 0–20. */
function remembered(binding = false): Project {
  const document = minimalProject();
  document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: [0, 20].map((frame) => ({ frame, shapes: [rectangle('a', { x: frame * 10 })] })) };
  createRememberedMotion(document, ['track'], 0, 20, 'linear');
  if (binding) document.opacityBindings = [{ layerId: 'track', shapeId: 'a', start: 0, end: 20, keys: [{ frame: 0, opacity: 1 }, { frame: 20, opacity: 0 }] }];
  return freezeDocument(document);
}

const entryOf = (entries: { layerId: string; key: { shapes: { x: number; opacity?: number }[] } }[], id: string) => entries.find((entry) => entry.layerId === id)!.key.shapes[0];

describe('the opacity binding sampler', () => {
  it('applies the binding keys to the remembered sample', () => {
    const project = remembered(true);
    const sampler = createOpacityBindingSampler(() => ({ project, revision: 3 }));
    expect(entryOf(sampler.sample(5), 'track')).toMatchObject({ x: 50, opacity: 0.75 });
    sampler.dispose();
    expect(() => sampler.sample(5)).toThrow('Opacity binding sampler is disposed.');
  });

  it.each<[string, () => unknown, string]>([
    ['a negative revision', () => createOpacityBindingSampler(() => ({ project: remembered(true), revision: -1 })), 'Invalid opacity binding source.'],
    [
      'a changed source',
      () => {
        let revision = 0;
        const project = remembered(true);
        const sampler = createOpacityBindingSampler(() => ({ project, revision: revision++ }));
        return sampler.sample(5);
      },
      'Opacity binding source changed; prepare bindings again.',
    ],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});

describe('picking a sampled pose', () => {
  it('offers the items of a remembered layer and answers the picked record that promotion takes', () => {
    const project = remembered();
    const capture = captureSampledMotion(() => ({ project, revision: 7 }), 8);
    expect(entryOf(capture.scene, 'track').x).toBe(80);
    expect(capture.choices).toEqual([{ layerId: 'track', shapeId: 'a' }]);
    const picked = capture.resolve('track', 'a');
    expect(picked).toEqual({ layerId: 'track', shapeId: 'a', frame: 8, spanId: project.layers[1].motionSpans![0].id, start: 0, end: 20, revision: 7 });
    const promoted = promotePickedPose(project, picked, { offset: { x: 0, y: 10 } });
    expect(promoted.layers[1].motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, 8], [8, 20]]);
  });

  it.each<[string, number, string, string]>([
    ['an item that is not there', 8, 'b', 'Choose one sampled root artwork item on a visible, unlocked track.'],
    ['a frame next to the span end', 19, 'a', 'Promotion requires at least three frames in each half.'],
  ])('refuses %s', (_name, frame, shapeId, message) => {
    const project = remembered();
    const capture = captureSampledMotion(() => ({ project, revision: 0 }), frame);
    expect(() => capture.resolve('track', shapeId)).toThrow(message);
  });

  it('refuses once the source changed or the capture is disposed', () => {
    const project = remembered();
    let revision = 0;
    const capture = captureSampledMotion(() => ({ project, revision }), 8);
    revision = 1;
    expect(() => capture.resolve('track', 'a')).toThrow('Sampled motion source changed. Sample the frame again.');
    capture.dispose();
    expect(() => capture.resolve('track', 'a')).toThrow('Sampled motion capture is disposed.');
  });
});

describe('the sampled scene document', () => {
  it('shows at the frame exactly the sampled pose, not the authored keys', () => {
    const project = remembered(true);
    const capture = captureSampledMotion(() => ({ project, revision: 0 }), 5);
    const scene = sampledSceneProject(project, capture.scene, 5);
    capture.dispose();
    const track = scene.layers[1];
    expect(track.keys).toHaveLength(1);
    expect(track.keys[0].frame).toBe(5);
    expect(track.keys[0].shapes[0]).toMatchObject({ x: 50, opacity: 0.75 });
    expect(track.motionSpans).toBeUndefined();
    expect(project.layers[1].motionSpans).toHaveLength(1);
    expect(project.layers[1].keys.map((key) => key.frame)).toEqual(Array.from({ length: 21 }, (_, frame) => frame));
  });
});

import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Layer, Project, Shape } from '../document/records';
import { bakeLiveMotionForExport } from './liveExportBake';
import { createLiveMotionSampler } from './liveMotionSampler';

const shapes = (count: number, x: number): Shape[] => Array.from({ length: count }, (_, index) => rectangle(`r${index}`, { x: x + index }));

/** A layer whose `count` rectangles move 100 to the right in a live span over each range. */
function liveLayer(id: string, ranges: [number, number][], count = 1): Layer {
  const frames = [...new Set(ranges.flat())].sort((a, b) => a - b);
  return {
    id,
    name: id,
    visible: true,
    locked: false,
    keys: [...(frames[0] > 0 ? [{ frame: 0, shapes: [] }] : []), ...frames.map((frame, index) => ({ frame, shapes: shapes(count, index * 100) }))],
    liveMotionSpans: ranges.map(([start, end], index) => ({ id: `${id}-${index}`, start, end, ease: 'linear' as const })),
  };
}

function project(layers: Layer[], duration = 20): Project {
  const document = minimalProject();
  document.duration = duration;
  document.layers = layers;
  return document;
}

describe('bakeLiveMotionForExport', () => {
  it('writes every interior frame of a visible span as a key and drops the span', () => {
    const document = project([liveLayer('track', [[0, 10]])]);
    const before = cloneJson(document);
    const baked = bakeLiveMotionForExport(document);
    const layer = baked.layers[0];
    expect(layer.liveMotionSpans).toBeUndefined();
    expect(layer.keys.map((key) => key.frame)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    const sampler = createLiveMotionSampler(document, 'track', document.layers[0].liveMotionSpans![0]);
    for (const frame of [1, 5, 9]) expect(layer.keys[frame].shapes).toEqual(sampler.sample(frame));
    expect(document).toEqual(before);
  });

  it('drops the spans of a hidden layer without adding keys, and copies a document without spans', () => {
    const hidden = liveLayer('hidden', [[2, 8]]);
    hidden.visible = false;
    const baked = bakeLiveMotionForExport(project([hidden]));
    expect(baked.layers[0].liveMotionSpans).toBeUndefined();
    expect(baked.layers[0].keys).toEqual(hidden.keys);
    const plain = minimalProject();
    const copy = bakeLiveMotionForExport(plain);
    expect(copy).toEqual(plain);
    expect(copy).not.toBe(plain);
  });

  it('bakes two spans of one layer in order', () => {
    const baked = bakeLiveMotionForExport(project([liveLayer('track', [[0, 3], [3, 6]])]));
    expect(baked.layers[0].keys.map((key) => key.frame)).toEqual([0, 1, 2, 3, 4, 5, 6]);
  });

  // The bake of exactly one million shapes (the bound itself) is run by bench/motion/liveExportBake.mjs.
  it('refuses before sampling a span that takes the generated shapes past one million', { timeout: 30_000 }, () => {
    // One interior frame of one shape, then 10 interior frames of 100,000 shapes: 1,000,001.
    const document = project([liveLayer('small', [[0, 2]]), liveLayer('large', [[0, 11]], 100_000)]);
    expect(() => bakeLiveMotionForExport(document)).toThrow('Live motion HTML export exceeds one million compiled shapes.');
  });

});

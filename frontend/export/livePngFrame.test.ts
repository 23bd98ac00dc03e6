// A frame of live motion prepared for a PNG capture: the sampled artwork as a
// plain key, the refusals, and the checks that follow the source.
import { describe, expect, it } from 'vitest';
import { keyAtFrame } from '../document/project';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { prepareLivePNGFrame } from './livePngFrame';

describe('a live PNG frame', () => {
  it('writes the frame’s live motion into a frozen copy as a plain key', () => {
    const project = liveMotionProject();
    const prepared = prepareLivePNGFrame(project, 7, 1);
    const layer = prepared.project.layers[0];
    expect(layer.liveMotionSpans).toBeUndefined();
    const shape = keyAtFrame(layer, 7).shapes[0];
    // Half way between x 0 and 100 on a linear span from frame 2 to 12.
    expect(shape.x).toBeCloseTo(50, 6);
    expect(Object.isFrozen(prepared.project)).toBe(true);
    expect(project.layers[0].liveMotionSpans).toHaveLength(1);
    expect(() => prepared.check()).not.toThrow();
  });

  it.each([
    ['options it does not know', () => prepareLivePNGFrame(liveMotionProject(), 3, 1, { other: 1 } as never), 'Invalid live PNG admission.'],
    ['a frame past the timeline', () => prepareLivePNGFrame(liveMotionProject(), 20, 1), 'Choose a frame within the existing timeline.'],
    ['a raster over the limits', () => prepareLivePNGFrame(liveMotionProject(), 3, 1000), 'PNG output exceeds the 16,384-pixel edge or 64-megapixel raster limit.'],
    ['an asynchronous check', () => prepareLivePNGFrame(liveMotionProject(), 3, 1, { validate: (async () => undefined) as never }), 'Live PNG admission must be synchronous.'],
  ])('refuses %s', (_name, prepare, message) => {
    expect(prepare).toThrow(message);
  });

  it('fails once the source changed, and stays stale after a failure', () => {
    const project = liveMotionProject();
    const prepared = prepareLivePNGFrame(project, 5, 1);
    project.layers[0].name = 'Renamed';
    expect(() => prepared.check()).toThrow('Live PNG source changed. Capture again.');
    expect(() => prepared.check()).toThrow('Live PNG capture is stale. Capture again.');
  });

  it('fails when the caller’s check refuses, and stays stale after it', () => {
    let refused = false;
    const prepared = prepareLivePNGFrame(liveMotionProject(), 5, 1, {
      validate: () => {
        if (refused) throw new Error('Editor changed.');
      },
    });
    refused = true;
    expect(() => prepared.check()).toThrow('Editor changed.');
    refused = false;
    expect(() => prepared.check()).toThrow('Live PNG capture is stale. Capture again.');
  });

  it('stops at the signal', () => {
    const abort = new AbortController();
    abort.abort(new Error('Stopped.'));
    expect(() => prepareLivePNGFrame(liveMotionProject(), 5, 1, { signal: abort.signal })).toThrow('Stopped.');
  });
});

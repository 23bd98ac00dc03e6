import { describe, expect, it } from 'vitest';
import { rectangle, trackProject } from '../document/fixtures/fixtures';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import { layerArtworkAt } from './frameArtwork';

/** A rectangle keyed at x 0 (frame 0) and x 40 (frame 4) with a live span between them. */
function tweened(span: Partial<LiveMotionSpan> = {}): Project {
  return trackProject(
    [
      { frame: 0, shapes: [rectangle('a', { x: 0 })] },
      { frame: 4, shapes: [rectangle('a', { x: 40 })] },
    ],
    { liveMotionSpans: [{ id: 'tween', start: 0, end: 4, ease: 'linear', ...span }] },
  );
}

describe('live spans on the stage', () => {
  it('draws every frame inside a live span from its recipe, and the keys at its ends', () => {
    const document = tweened();
    const xs = [0, 1, 2, 3, 4, 5].map((frame) => layerArtworkAt(document, document.layers[1], frame)[0].x);
    expect(xs).toEqual([0, 10, 20, 30, 40, 40]);
  });

  it('follows the easing of the span', () => {
    const document = tweened({ ease: 'in' });
    // e = r²: 40 × 1/4 at the middle frame.
    expect(layerArtworkAt(document, document.layers[1], 2)[0].x).toBe(10);
  });

  it('shows the exposed key when the sampler refuses the span', () => {
    const document = tweened();
    document.layers[1].keys[1].shapes = [];
    expect(layerArtworkAt(document, document.layers[1], 2).map((shape) => shape.x)).toEqual([0]);
  });
});

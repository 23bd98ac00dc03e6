// The sampled stage's kept pixels in Chromium: a preview drawn from the pixels
// kept beneath its first changed shape equals, byte for byte, the same preview
// drawn in full, and a changed view draws everything again.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { withChromiumPage } from '../desktop/engines.mjs';
import { bundleScript } from './stageBundle.mjs';

const script = await bundleScript(new URL('./sampledArtworkPage.ts', import.meta.url), '__tavrinSampledArtwork');

describe('sampled stage kept pixels', () => {
  it('draw every preview exactly as a full redraw, and only the moved square and those above it once kept', async () => {
    const frames = await withChromiumPage((page) => page.evaluate(`${script}\n__tavrinSampledArtwork.runSampledArtworkCache();`));
    // Six squares, the third moved: the first preview draws all six and keeps the two beneath; the next
    // two draw four; the changed view draws all six again.
    assert.deepEqual(frames.map((frame) => frame.drawn), [6, 4, 4, 6]);
    for (const frame of frames) {
      assert.ok(frame.painted > 10_000, 'the artwork covers the canvas');
      assert.equal(frame.differing, 0);
    }
  });
});

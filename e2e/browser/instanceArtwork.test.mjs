// The editing stage in Chromium drawing symbol instances from the placed
// copies and paths it keeps across repaints: each repaint equals, byte for
// byte, a first paint of a fresh copy of the document; zoomed in, the
// instances cut by the canvas edges are drawn exactly as the artwork drawn
// shape by shape.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { withChromiumPage } from '../desktop/engines.mjs';
import { bundleScript } from './stageBundle.mjs';

const script = await bundleScript(new URL('./instanceArtworkPage.ts', import.meta.url), '__tavrinInstanceArtwork');

describe('editing stage instance artwork', () => {
  it('repaints turned, scaled, transparent and nested instances exactly as a fresh document paints them', async () => {
    const result = await withChromiumPage(async (page) => {
      await page.setViewportSize({ width: 640, height: 480 });
      return page.evaluate(`${script}\n__tavrinInstanceArtwork.runInstanceArtwork();`);
    });
    assert.deepEqual(result.comparisons.map((comparison) => comparison.frame), [0, 5]);
    for (const comparison of result.comparisons) {
      assert.ok(comparison.painted > 10_000, `frame ${comparison.frame} shows artwork`);
      assert.equal(comparison.differing, 0, `frame ${comparison.frame} equals the fresh paint`);
    }
    assert.ok(result.framesDiffer, 'the symbol shows other artwork at frame 5');
  });

  it('zoomed in, draws the instances the canvas edges cut through exactly as the artwork drawn shape by shape', async () => {
    const result = await withChromiumPage(async (page) => {
      await page.setViewportSize({ width: 640, height: 480 });
      return page.evaluate(`${script}\n__tavrinInstanceArtwork.runZoomedView();`);
    });
    assert.ok(result.painted > 10_000, 'instances cover much of the canvas');
    assert.equal(result.differing, 0);
  });
});

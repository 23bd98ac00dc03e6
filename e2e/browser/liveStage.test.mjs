// The live stage in Chromium: tween roots on a masked live layer are confirmed
// by the pixel the mask leaves, an outline mask layer masks nothing and is
// drawn as an outline, a paint with an offset moves the tween's artwork, and
// the picture of a draft equals a fresh paint of it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { withChromiumPage } from '../desktop/engines.mjs';
import { bundleScript } from './stageBundle.mjs';

const script = await bundleScript(new URL('./liveStagePage.ts', import.meta.url), '__tavrinLiveStage');
const run = (outline, points) => withChromiumPage((page) => page.evaluate(`${script}\n__tavrinLiveStage.runLiveStage(${JSON.stringify(outline)}, ${JSON.stringify(points)});`));

// Inside the pane, outside the pane on the square, and on the pane's left edge above the square.
const points = [[60, 40], [80, 40], [50, 10]];

describe('live stage', () => {
  it('confirms a hit on a masked live layer by the pixel the mask leaves', async () => {
    const result = await run(false, points);
    assert.deepEqual(result.roots, ['sq', null, null]);
    assert.deepEqual(result.colours, ['#ff0000ff', '#00000000', '#00000000']);
    // Moved 40 to the left, the square leaves the pane: nothing shows inside it.
    assert.deepEqual(result.shifted, [0, 0, 0]);
  });

  it('paints each draft of a drag as a fresh copy of the draft paints', async () => {
    const result = await withChromiumPage((page) => page.evaluate(`${script}\n__tavrinLiveStage.runDraftPictures();`));
    assert.deepEqual(result.differing, [0, 0, 0]);
    assert.ok(result.moved.every((count) => count > 0), `every draft moves the square: ${result.moved}`);
  });

  it('masks nothing with an outline mask layer and draws that layer as an outline', async () => {
    const result = await run(true, points);
    // The pane is now ordinary artwork above the square: a hit on it finds no live tween root.
    assert.deepEqual(result.roots, [null, 'sq', null]);
    // The square shows whole; the pane's edge is a one-unit line half over the pixel at x 50.
    assert.deepEqual(result.colours, ['#ff0000ff', '#ff0000ff', '#00ff0080']);
  });
});

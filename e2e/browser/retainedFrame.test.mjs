// Test Movie's retained Canvas 2D stage in Chromium: every frame of two loops
// of a document with nested movie clips, a graphic symbol on its own clock, a
// button, movie clips drawn as one raster of their whole-pixel pose, a live
// span and a shape tween (and, in a second document, a layer
// mask, blend modes and filters) equals a fresh paint of the same frame byte for byte;
// so does every frame of a document with buttons under the pointer, nested
// movie clips and graphics, against the same frame resolved afresh; a stage
// that goes on from the frame its destroyed predecessor kept (Test Movie
// opened again) paints every frame the same as a fresh paint; and a
// run of shapes drawn without a save per shape equals the shapes drawn one by
// one, leaving the context's state as it was.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { fontFiles, openBundledPage } from './stageBundle.mjs';

let browser;
let page;
before(async () => {
  ({ browser, page } = await openBundledPage(new URL('./retainedFramePage.ts', import.meta.url), '__tavrinRetained'));
  // The shapes' text draws with fonts the test brings, not the machine's.
  const files = fontFiles(await page.evaluate(() => window.__tavrinRetained.fontFiles()));
  await page.evaluate((given) => window.__tavrinRetained.loadFonts(given), files);
});
after(() => browser?.close());

describe('retained Test Movie frames in Chromium', () => {
  it('repaints only what changed, and every frame equals a fresh paint', async () => {
    const { mismatched, frames, ways } = await page.evaluate(() => window.__tavrinRetained.compareRetained(false));
    assert.equal(frames, 48);
    assert.deepEqual(mismatched, []);
    // The loop exercises each way of repainting: tiles, the held prefix and a frame that did not change.
    assert.ok(ways.tiles > 0 && ways.prefix > 0, JSON.stringify(ways));
  });

  it('draws the movie clips whose poses keep to whole pixels as one raster each, and only those', async () => {
    assert.deepEqual(await page.evaluate(() => window.__tavrinRetained.rasterRuns()), ['px1', 'px2']);
  });

  it('paints frames with a layer mask and blend modes whole, equal to a fresh paint', async () => {
    const { mismatched, ways } = await page.evaluate(() => window.__tavrinRetained.compareRetained(true));
    assert.deepEqual(mismatched, []);
    assert.deepEqual(Object.keys(ways), ['whole']);
  });

  it('draws a run of shapes as it draws each shape alone, and leaves the context state as it was', async () => {
    assert.deepEqual(await page.evaluate(() => window.__tavrinRetained.compareShapeRun()), [
      // Seven shapes set their state directly, less the run's own save.
      { state: 'scaled, faded and dashed', samePixels: true, stateKept: true, savesSpared: 6 },
      { state: 'clipped, multiplied and shadowed', samePixels: true, stateKept: true, savesSpared: 6 },
      // Shapes on fine offsets are moved back by the opposite translation.
      { state: 'doubled on offsets of whole sixteenths', samePixels: true, stateKept: true, savesSpared: 6 },
      // A fill that does not read back as it was set cannot be set back directly: every shape saves.
      { state: 'with a translucent fill', samePixels: true, stateKept: true, savesSpared: 0 },
    ]);
  });

  it('goes on from the frame the last stage kept when Test Movie opens again, every frame equal to a fresh paint', async () => {
    const { mismatched, ways, otherSize } = await page.evaluate(() => window.__tavrinRetained.compareResumed());
    assert.deepEqual(mismatched, []);
    // The reopened stage's clips restart their clocks: its first frame repaints what differs from the kept frame 9, not the whole frame.
    assert.equal(ways.length, 21);
    assert.ok(!ways.includes('whole'), ways.join());
    assert.equal(otherSize, 'whole');
  });

  it('draws frames kept from earlier frames equal to the same frames resolved and painted afresh, with the pointer over buttons', async () => {
    const { mismatched, frames } = await page.evaluate(() => window.__tavrinRetained.compareKeptWithFresh());
    assert.equal(frames, 120);
    assert.deepEqual(mismatched, []);
  });
});

// The exported page draws from its compiled record: in Chromium, every frame
// of documents with nested movie clips, an animated graphic placed twice,
// shared artwork, a layer mask, bound opacities, a symbol masked on its own
// timeline, a tinted instance and buttons nested in a graphic, a movie clip
// and a button state, drawn by the page's sequence capture (the mode frame
// replay loads), equals the stage painter's pixels.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { differing, launchChromium, stagePixels } from './exportPixels.mjs';
import { loadFrontendModules } from './frontendModules.mjs';
import { bundleScript } from './stageBundle.mjs';

let exporter;
let fixtures;
let browser;
let stageScript;
before(async () => {
  [exporter, fixtures] = await loadFrontendModules('export/htmlPlayer.ts', 'export/testing/recordFixtures.ts');
  stageScript = await bundleScript(new URL('./exportStagePage.ts', import.meta.url), '__tavrinExportStage');
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

/** Every frame of a sequence capture of the one-file page. */
async function capturedFrames(project) {
  const html = exporter.buildHtmlPlayer(project, { capture: 'sequence' });
  const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setContent(html);
  await page.locator('canvas[data-capture-state="waiting"]').waitFor();
  const frames = [];
  for (let frame = 0; frame < project.duration; frame += 1) {
    await page.locator('canvas').evaluate((canvas) => canvas.dispatchEvent(new Event('capture-next')));
    await page.locator(`canvas[data-capture-frame="${frame}"][data-capture-state="ready"]`).waitFor();
    frames.push(await page.locator('canvas').evaluate((canvas) => Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data)));
  }
  await page.close();
  assert.deepEqual(errors, []);
  return frames;
}

describe('the compiled record in Chromium', () => {
  const documents = { sharedFixture: 'shared-artwork', boundFixture: 'bound-opacity', buttonFixture: 'nested-button' };
  for (const name of Object.keys(documents)) {
    it(`draws every frame of the ${documents[name]} document as the stage does`, async () => {
      const project = fixtures[name]();
      const record = exporter.buildHtmlPlayer(project, { capture: 'sequence' });
      assert.equal(record.includes('"project"'), false);
      // The symbols come compiled: the knob's frame label stays behind.
      assert.equal(record.includes('"hover"'), false);
      const frames = Array.from({ length: project.duration }, (_, frame) => [frame, frame / project.fps]);
      const expected = await stagePixels(browser, stageScript, project, frames);
      const captured = await capturedFrames(project);
      for (let frame = 0; frame < project.duration; frame += 1) assert.equal(differing(captured[frame], expected[frame]), 0, `frame ${frame}`);
      // The frames differ from each other: the clips, the graphics and the bound opacities move.
      assert.ok(differing(expected[0], expected[3]) > 0 && differing(expected[3], expected[6]) > 0);
    });
  }
});

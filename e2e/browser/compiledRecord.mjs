// What the compiled record tests share: Chromium with the export code, the
// record fixtures and the stage page's script loaded once for the file, every
// frame of a page's sequence capture, and the check that a fixture's page
// draws every frame as the stage painter does.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { canvasPixels, differing, launchChromium, stagePixels } from './exportPixels.mjs';
import { loadFrontendModules } from './frontendModules.mjs';
import { bundleScript } from './stageBundle.mjs';

/** The export code, the record fixtures, the stage page's script and the browser, once `startRecordChromium`'s hook has run. */
export const loaded = {};
/** Loads what the file's tests use before them and closes the browser after them. */
export function startRecordChromium() {
  before(async () => {
    [loaded.exporter, loaded.fixtures] = await loadFrontendModules('export/htmlPlayer.ts', 'export/testing/recordFixtures.ts');
    loaded.stageScript = await bundleScript(new URL('./exportStagePage.ts', import.meta.url), '__tavrinExportStage');
    loaded.browser = await launchChromium();
  });
  after(async () => {
    await loaded.browser?.close();
  });
}

/** Every frame of a sequence capture of the one-file page. */
async function capturedFrames(project) {
  const html = loaded.exporter.buildHtmlPlayer(project, { capture: 'sequence' });
  const page = await loaded.browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setContent(html);
  await page.locator('canvas[data-capture-state="waiting"]').waitFor();
  const frames = [];
  for (let frame = 0; frame < project.duration; frame += 1) {
    await page.locator('canvas').evaluate((canvas) => canvas.dispatchEvent(new Event('capture-next')));
    await page.locator(`canvas[data-capture-frame="${frame}"][data-capture-state="ready"]`).waitFor();
    frames.push(await canvasPixels(page.locator('canvas')));
  }
  await page.close();
  assert.deepEqual(errors, []);
  return frames;
}

/** Checks that the page of the record fixture `name` draws every frame as the stage does. */
export async function drawsEveryFrame(name) {
  const { exporter, fixtures, browser, stageScript } = loaded;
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
}

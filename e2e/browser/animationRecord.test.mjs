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

describe('the nested-button page in Chromium', () => {
  it('answers the pointer and keys from its compiled record: Over with the button inside, Down with its clip running, activation on release', async () => {
    const project = fixtures.buttonFixture();
    const { KNOB } = fixtures;
    const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setContent(exporter.buildHtmlPlayer(project, {}));
    const canvas = page.locator('canvas');
    await page.locator('canvas[data-frame]').waitFor();
    assert.equal(await canvas.getAttribute('role'), 'button');
    assert.equal(await canvas.getAttribute('title'), 'Left/Right selects a button. Space/Enter activates. Escape cancels a press.');
    await page.evaluate(() => document.querySelector('canvas').addEventListener('tavrin-button-activate', (event) => (window.activated = event.detail)));
    const box = await canvas.boundingBox();
    const scale = box.width / project.width;
    const at = (x, y) => ({ x: box.x + (KNOB.x + x) * scale, y: box.y + (KNOB.y + y) * scale });
    /** Waits until the knob shows `colour` at its local point. */
    const shows = (x, y, colour) =>
      page.waitForFunction(
        ([px, py, hex]) => {
          const d = document.querySelector('canvas').getContext('2d').getImageData(px, py, 1, 1).data;
          return `#${[0, 1, 2].map((c) => d[c].toString(16).padStart(2, '0')).join('')}` === hex;
        },
        [KNOB.x + x, KNOB.y + y, colour],
      );

    await shows(3, 3, KNOB.up);
    // Over a corner clear of the small button its Over state places.
    await page.mouse.move(at(3, 3).x, at(3, 3).y);
    await shows(3, 3, KNOB.over);
    await shows(15, 15, '#9b59b6');
    // The hovered knob, the button its Over state places included, as the stage draws it.
    const [hoveredStage] = await stagePixels(browser, stageScript, project, [[0, 0]], 'knob');
    const knobArea = (pixels) => Array.from({ length: KNOB.size }, (_, row) => pixels.slice(((KNOB.y + row) * project.width + KNOB.x) * 4, ((KNOB.y + row) * project.width + KNOB.x + KNOB.size) * 4)).flat();
    const pagePixels = await canvas.evaluate((element) => Array.from(element.getContext('2d').getImageData(0, 0, element.width, element.height).data));
    assert.equal(differing(knobArea(pagePixels), knobArea(hoveredStage)), 0);
    // Down plays the spinning clip on the state's own clock: its blade reaches the right half.
    await page.mouse.down();
    await shows(3, 3, KNOB.down);
    await shows(15, 15, '#0000ff');
    await shows(25, 15, '#0000ff');
    await page.mouse.up();
    await shows(3, 3, KNOB.over);
    assert.equal(await canvas.getAttribute('data-activations'), '1');
    assert.deepEqual(await page.evaluate(() => ({ instanceId: window.activated.instanceId, symbolId: window.activated.symbolId })), { instanceId: 'knob', symbolId: 'knob' });

    // The keyboard moves among the buttons shown, the knob and the small buttons nested in the graphic and the clip.
    await page.mouse.move(1, 1);
    await shows(3, 3, KNOB.up);
    await canvas.focus();
    const labels = new Set();
    // As many presses as buttons can be shown (the knob, the pip its Over state places, the tray's and the carrier's), so one full round is seen whichever is focused first.
    for (let step = 0; step < 4; step += 1) {
      await page.keyboard.press('ArrowRight');
      labels.add(await canvas.getAttribute('aria-label'));
    }
    assert.ok(labels.has('Animation button: knob') && labels.has('Animation button: pip'), [...labels].join(', '));
    while ((await canvas.getAttribute('aria-label')) !== 'Animation button: knob') await page.keyboard.press('ArrowLeft');
    await page.keyboard.down('Enter');
    await shows(3, 3, KNOB.down);
    await page.keyboard.press('Escape');
    await page.keyboard.up('Enter');
    await shows(3, 3, KNOB.up);
    assert.equal(await canvas.getAttribute('data-activations'), '1');
    await page.keyboard.down(' ');
    await page.keyboard.up(' ');
    assert.equal(await canvas.getAttribute('data-activations'), '2');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

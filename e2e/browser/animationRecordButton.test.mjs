// The exported page of a document with buttons nested in a graphic, a movie
// clip and a button state, in Chromium: drawn by the page's sequence capture,
// every frame equals the stage painter's pixels, and the page answers the
// pointer and keys from its compiled record.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { drawsEveryFrame, loaded, startRecordChromium } from './compiledRecord.mjs';
import { canvasPixels, differing, stagePixels } from './exportPixels.mjs';
import { afterPaint } from './harness.mjs';

startRecordChromium();

describe('the compiled record in Chromium', () => {
  const documents = { buttonFixture: 'nested-button' };
  for (const name of Object.keys(documents)) {
    it(`draws every frame of the ${documents[name]} document as the stage does`, () => drawsEveryFrame(name));
  }
});

describe('the nested-button page in Chromium', () => {
  it('answers the pointer and keys from its compiled record: Over with the button inside, Down with its clip running, activation on release', async () => {
    const { exporter, fixtures, browser, stageScript } = loaded;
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
    const pagePixels = await canvasPixels(canvas);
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
    // The click left the knob focused. The label each key gives the canvas is taken as the key is handled:
    // a pip in the playing clip or graphic is shown for a frame or two, and once its exposure has gone the
    // focus returns to the first button, so a label read later may already be the knob's again.
    assert.equal(await canvas.getAttribute('aria-label'), 'Animation button: knob');
    await page.evaluate(() => {
      window.keyLabels = [];
      document.querySelector('canvas').addEventListener('keydown', (event) => window.keyLabels.push(event.target.getAttribute('aria-label')));
    });
    // As many presses as buttons can be shown (the knob, the pip its Over state places, the tray's and the carrier's), so one full round is seen whichever is focused first.
    // The page draws the frame a key changed at its next animation frame, and only the buttons drawn are
    // stepped through (the pip shows once the knob's Over state is drawn): each key waits for that frame.
    for (let step = 0; step < 4; step += 1) {
      await page.keyboard.press('ArrowRight');
      await afterPaint(page);
    }
    const labels = await page.evaluate(() => window.keyLabels);
    assert.ok(labels.includes('Animation button: pip'), labels.join(', '));
    while ((await canvas.getAttribute('aria-label')) !== 'Animation button: knob') {
      await page.keyboard.press('ArrowLeft');
      await afterPaint(page);
    }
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

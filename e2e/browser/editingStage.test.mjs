// The editing stage in the editor page: the canvas the shell mounts, painted
// from the open document and following the View menu and the theme.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { focusedElement, startBrowser } from './harness.mjs';
import { stagePixel as pixel, waitForStagePixel as waitForPixel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const openEditor = (viewport) => browser.openEditor({ viewport });

/** The stage canvas's device pixel under the CSS point (x, y) of the canvas, as "#rrggbbaa". */

async function chooseView(page, label) {
  await page.locator('button[data-application-menu="View"]').click();
  await page.locator('#application-menu-View .menu-item', { hasText: label }).click();
}

describe('the editing stage', () => {
  it('is the focused stage canvas after "Open editor" and paints the document, repainting on a stage colour change', async () => {
    const page = await openEditor({ width: 1900, height: 1200 });
    assert.equal(await page.locator('canvas#drawing-stage').count(), 1);
    assert.equal(await focusedElement(page), '#drawing-stage');
    const box = await page.locator('#drawing-stage').boundingBox();
    const centre = { x: box.width / 2, y: box.height / 2 };
    // The new 960 × 540 document at zoom 1 in the middle; the stage area shows around it, past its shadow.
    await waitForPixel(page, centre.x, centre.y, '#ffffffff');
    await waitForPixel(page, centre.x + 470, centre.y + 260, '#ffffffff');
    assert.equal(await pixel(page, centre.x + 520, centre.y), '#00000000');

    await page.getByRole('region', { name: 'Document settings' }).getByLabel('Stage color', { exact: true }).fill('#ff0000');
    await waitForPixel(page, centre.x, centre.y, '#ff0000ff');
    await waitForPixel(page, centre.x + 470, centre.y + 260, '#ff0000ff');
  });

  it('follows View > Fit stage and Show rulers, and repaints the rulers on a theme change', async () => {
    const page = await openEditor({ width: 1280, height: 800 });
    const box = await page.locator('#drawing-stage').boundingBox();
    // Fit: zoom = min(1, (width − 100) / 960, (height − 90) / 540), the document centred.
    await chooseView(page, 'Fit stage');
    const zoom = Math.min(1, (box.width - 100) / 960, (box.height - 90) / 540);
    assert.ok(zoom < 1, 'the stage area is smaller than the document with its margins');
    const right = box.width / 2 + (960 * zoom) / 2;
    await waitForPixel(page, right + 40, box.height / 2, '#00000000');
    assert.equal(await pixel(page, right - 3, box.height / 2), '#ffffffff');

    // Rulers are shown by default, in the theme's ruler colour.
    await waitForPixel(page, 4, 4, '#2d3038ff');
    await chooseView(page, 'Show rulers');
    await waitForPixel(page, 4, 4, '#00000000');
    await chooseView(page, 'Show rulers');
    await waitForPixel(page, 4, 4, '#2d3038ff');

    await page.evaluate(() => {
      document.documentElement.style.setProperty('--stage-ruler-background', '#123456');
      document.dispatchEvent(new Event('tavrin-canvas-theme-change'));
    });
    await waitForPixel(page, 4, 4, '#123456ff');
  });
});

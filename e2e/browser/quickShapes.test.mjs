// Shapes drawn quickly one after another on a merge layer: each shows on the
// stage as its drag ends, and each is committed as its own undo step once the
// geometry worker has merged it, however soon the next one follows.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { stagePixel as pixel, waitForStagePixel as waitForPixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

/** Drags a rectangle from (x0, y0) to (x1, y1), CSS points of the stage. */
async function dragRectangle(page, box, [x0, y0], [x1, y1]) {
  await page.mouse.move(box.x + x0, box.y + y0);
  await page.mouse.down();
  await page.mouse.move(box.x + x1, box.y + y1, { steps: 3 });
  await page.mouse.up();
}

/** Keeps every text the status line shows from now on in `window.__statusLine`. */
function recordStatusLine(page) {
  return page.evaluate(() => {
    const line = document.querySelector('.statusbar .status-text');
    window.__statusLine = [];
    new MutationObserver(() => window.__statusLine.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
  });
}

describe('quick shapes on a merge layer', () => {
  it('keeps both of two rectangles drawn while the first is still being merged, each as one undo step', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    const centre = { x: box.width / 2, y: box.height / 2 };
    await stage.focus();
    await page.keyboard.press('r');
    await waitForPixel(page, centre.x, centre.y, '#ffffffff');
    await dragRectangle(page, box, [centre.x - 150, centre.y - 60], [centre.x - 20, centre.y + 60]);
    // The second drag starts while the first rectangle is still in the worker and ends after it was recorded.
    await page.mouse.move(box.x + centre.x + 20, box.y + centre.y - 60);
    await page.mouse.down();
    await page.mouse.move(box.x + centre.x + 150, box.y + centre.y + 60, { steps: 3 });
    await page.locator('.statusbar .status-text', { hasText: /^Merge drawing$/ }).waitFor();
    await recordStatusLine(page);
    await page.mouse.up();
    // Both fills show, the tools' initial "#6d5efc".
    await waitForPixel(page, centre.x - 85, centre.y, '#6d5efcff');
    await waitForPixel(page, centre.x + 85, centre.y, '#6d5efcff');
    // The second rectangle is resolved, then recorded under the same label.
    await page.waitForFunction(() => window.__statusLine.join('|').includes('Resolving fill regions and stroke intersections…|Merge drawing'));
    await waitForUndoLabel(page, 'Undo Merge drawing');
    assert.equal(await page.locator('.notice, [role="alert"]').filter({ hasText: 'Drawing changed before queued geometry finished.' }).count(), 0);
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x + 85, centre.y, '#ffffffff');
    assert.equal(await pixel(page, centre.x - 85, centre.y), '#6d5efcff');
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x - 85, centre.y, '#ffffffff');
  });
});

// Guides on the editing stage: dragged out of a ruler, moved, and removed by
// dropping them back on a ruler, each as one undo step "Edit guide".
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

/** The CSS x positions along a row of the stage canvas (±1 pixel) whose colour is the guides' teal, blended or not. */
function tealAlongRow(page, y, fromX, toX) {
  return page.evaluate(
    ([row, from, to]) => {
      const canvas = document.getElementById('drawing-stage');
      const d = window.devicePixelRatio || 1;
      const width = Math.round((to - from) * d);
      const top = Math.round((row - 1) * d);
      const data = canvas.getContext('2d').getImageData(Math.round(from * d), top, width, Math.round(3 * d)).data;
      const found = new Set();
      for (let index = 0; index < data.length; index += 4) {
        const [r, g, b, a] = [data[index], data[index + 1], data[index + 2], data[index + 3]];
        if (a > 200 && b > r + 40 && g > r + 30) found.add(Math.floor(((index / 4) % width) / d));
      }
      return found.size;
    },
    [y, fromX, toX],
  );
}

async function waitFor(check, what) {
  const deadline = Date.now() + 5000;
  while (!(await check())) {
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function undoLabel(page) {
  await page.locator('button[data-application-menu="Edit"]').click();
  const text = await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).locator('.menu-label').textContent();
  await page.keyboard.press('Escape');
  return text;
}

describe('guides on the stage', () => {
  it('drags a guide out of the top ruler, shows it while dragging, and removes it when dropped back on the ruler', async () => {
    const page = await browser.openEditor({ viewport: { width: 1280, height: 800 } });
    const box = await page.locator('#drawing-stage').boundingBox();
    const x = box.x + box.width / 2;
    const row = Math.round(box.height / 2 + 40);
    assert.equal(await tealAlongRow(page, row, box.width / 2 - 100, box.width / 2 + 100), 0);

    await page.mouse.move(x, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(x, box.y + row, { steps: 6 });
    // The guide follows the pointer before the release.
    await waitFor(async () => (await tealAlongRow(page, row, box.width / 2 - 100, box.width / 2 + 100)) > 40, 'the dragged guide');
    await page.mouse.up();
    await waitFor(async () => (await tealAlongRow(page, row, box.width / 2 - 100, box.width / 2 + 100)) > 40, 'the dropped guide');
    assert.equal(await undoLabel(page), 'Undo Edit guide');

    // The Selection tool grabs it within 4 pixels and drops it back on the ruler.
    await page.mouse.move(x + 50, box.y + row + 3);
    await page.mouse.down();
    await page.mouse.move(x + 50, box.y + 8, { steps: 6 });
    await page.mouse.up();
    await waitFor(async () => (await tealAlongRow(page, row, box.width / 2 - 100, box.width / 2 + 100)) === 0, 'the guide to go');
    await page.locator('button[data-application-menu="Edit"]').click();
    await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo Edit guide/ }).click();
    await waitFor(async () => (await tealAlongRow(page, row, box.width / 2 - 100, box.width / 2 + 100)) > 40, 'the guide back after undo');
  });
});

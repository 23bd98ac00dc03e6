// Guides on the editing stage: dragged out of a ruler, moved, and removed by
// dropping them back on a ruler, each as one undo step "Edit guide".
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { afterPaint, startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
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

/** The CSS y positions down a column of the stage canvas (±1 pixel) in the snapping colour. */
function snapColourDownColumn(page, x, fromY, toY) {
  return page.evaluate(
    ([column, from, to]) => {
      const canvas = document.getElementById('drawing-stage');
      const d = window.devicePixelRatio || 1;
      const height = Math.round((to - from) * d);
      const data = canvas.getContext('2d').getImageData(Math.round((column - 1) * d), Math.round(from * d), Math.round(3 * d), height).data;
      const width = Math.round(3 * d);
      const found = new Set();
      for (let index = 0; index < data.length; index += 4) {
        const [r, g, b, a] = [data[index], data[index + 1], data[index + 2], data[index + 3]];
        if (a > 200 && r > g + 50 && r > b + 20) found.add(Math.floor(Math.floor(index / 4 / width) / d));
      }
      return found.size;
    },
    [x, fromY, toY],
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

  it("snaps a shape tool's press to a guide dragged out of the left ruler, unless Alt is held", async () => {
    const page = await browser.openEditor({ viewport: { width: 1280, height: 800 } });
    const box = await page.locator('#drawing-stage').boundingBox();
    const column = Math.round(box.width / 2 + 40);
    const y = box.height / 2;
    await page.mouse.move(box.x + 10, box.y + y);
    await page.mouse.down();
    await page.mouse.move(box.x + column, box.y + y, { steps: 6 });
    await page.mouse.up();
    await waitFor(async () => (await tealAlongRow(page, y, column - 2, column + 3)) > 0, 'the vertical guide');
    assert.equal(await undoLabel(page), 'Undo Edit guide');

    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('r');
    // 3 screen pixels beside the guide, within the snap distance of 6: with Alt no snap line.
    await page.keyboard.down('Alt');
    await page.mouse.move(box.x + column + 3, box.y + y - 60);
    await page.mouse.down();
    await page.mouse.up();
    await page.keyboard.up('Alt');
    await afterPaint(page);
    assert.equal(await snapColourDownColumn(page, column, y - 150, y + 150), 0);
    // Without Alt the press snaps to the guide and the snap line runs along it.
    await page.mouse.down();
    await page.mouse.up();
    await waitFor(async () => (await snapColourDownColumn(page, column, y - 150, y + 150)) > 100, 'the snap line on the guide');
    // Leaving the stage clears it.
    await page.mouse.move(box.x + box.width + 40, box.y + y);
    await waitFor(async () => (await snapColourDownColumn(page, column, y - 150, y + 150)) === 0, 'the snap line to go');
  });
});

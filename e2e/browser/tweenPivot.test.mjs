// The pivot of tweened artwork on a key of its live tween: the tween keeps
// the pivot the same on each key, so a press on it cannot move it. The press
// says so in the status line, with no error banner, and a drag from it moves
// the artwork instead.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { openRecoveredEditor, slidingSquare } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** The page point at the middle of the square's blue fill on the stage, or null. */
const squareCentre = (page) =>
  page.evaluate(() => {
    const canvas = document.getElementById('drawing-stage');
    const box = canvas.getBoundingClientRect();
    const scale = box.width / canvas.width;
    const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let left = Infinity, right = -Infinity, top = Infinity, bottom = -Infinity;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] !== 0x2a || data[i + 1] !== 0x6f || data[i + 2] !== 0xdb) continue;
      const x = (i / 4) % width;
      const y = Math.floor(i / 4 / width);
      [left, right, top, bottom] = [Math.min(left, x), Math.max(right, x), Math.min(top, y), Math.max(bottom, y)];
    }
    return left === Infinity ? null : { x: box.left + ((left + right + 1) / 2) * scale, y: box.top + ((top + bottom + 1) / 2) * scale };
  });

describe('the pivot of tweened artwork', () => {
  it('a press on it says why it stays, and a drag from it moves the artwork, with no engine error', async () => {
    const page = await openRecoveredEditor(browser, slidingSquare);
    const stage = page.locator('#drawing-stage');
    await stage.focus();
    await page.keyboard.press('v');
    const centre = await squareCentre(page);
    assert.ok(centre);
    // Frame 1 is the tween's first key; the square's pivot is its centre.
    await page.mouse.click(centre.x + 10, centre.y + 10);
    await page.mouse.click(centre.x, centre.y);
    await page.locator('.status-text', { hasText: 'The tween keeps this pivot the same on each of its keys, so it cannot be moved here. Dragging from it moves the artwork.' }).waitFor();
    assert.deepEqual(await page.locator('.notice').allTextContents(), []);

    await page.mouse.move(centre.x, centre.y);
    await page.mouse.down();
    await page.mouse.move(centre.x + 30, centre.y + 20, { steps: 4 });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Move selection');
    assert.deepEqual(await page.locator('.notice').allTextContents(), []);
    const moved = await squareCentre(page);
    assert.ok(moved && Math.abs(moved.x - centre.x - 30) <= 2 && Math.abs(moved.y - centre.y - 20) <= 2, `the square at ${JSON.stringify(moved)} from ${JSON.stringify(centre)}`);
  });
});

// A live tween in Chromium: at a frame inside the tween the onion skin's
// ghost of the frame before shows the square where the tween had it then, and
// a click on the square there says how that frame is made and how to change it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { openRecoveredEditor, SLIDING_SQUARE_FILL as FILL, slidingSquare as project } from './recoveredEditor.mjs';
import { stageColourBox, stagePixel } from './stageChecks.mjs';
import { cellPoint } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** The first value `read` answers that passes `test`, or the last one after 5 s. */
async function until(read, test) {
  const deadline = Date.now() + 5000;
  let value = await read();
  while (!test(value) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    value = await read();
  }
  return value;
}

/** The editor opened on the tween at `frame`, and the box of the square the stage shows there. */
async function squareAt(frame) {
  const page = await openRecoveredEditor(browser, project);
  const cell = await cellPoint(page, frame);
  await page.mouse.click(cell.x, cell.y);
  await page.locator('.timeline-readout', { hasText: new RegExp(`^Frame ${frame + 1} /`) }).waitFor();
  return { page, shown: await until(() => stageColourBox(page, FILL), (box) => Number.isFinite(box.left)) };
}

describe('onion skins on a tween', () => {
  it('ghost the in-between frame before the current one', async () => {
    // Frame 7 shows the square at x 240; frame 6's ghost stands one square width to its left.
    const { page, shown } = await squareAt(6);
    const width = shown.right - shown.left;
    const probe = { x: shown.left - width / 2, y: shown.top + width / 2 };
    assert.equal(await stagePixel(page, probe.x, probe.y), '#ffffffff');
    await chooseMenuItem(page, 'View', 'Enable onion skin');
    const ghost = await until(() => stagePixel(page, probe.x, probe.y), (pixel) => pixel !== '#ffffffff');
    const [r, g, b] = [1, 3, 5].map((at) => parseInt(ghost.slice(at, at + 2), 16));
    assert.ok(b > r && r < 255, `the ghost pixel ${ghost} at ${JSON.stringify(probe)}`);
  });

  it('a click on the tweened square at an in-between frame tells in the status line how to change it', async () => {
    const { page, shown } = await squareAt(4);
    const stage = await page.locator('#drawing-stage').boundingBox();
    await page.locator('[data-drawing-tool="select"]').click();
    await page.mouse.click(stage.x + (shown.left + shown.right) / 2, stage.y + shown.top + 5);
    await page.locator('.status-text', { hasText: 'This frame lies between tween keys, so its artwork is computed from them. Drag tween artwork with Selection to create a key here.' }).waitFor();
    assert.equal(await page.locator('.notice').count(), 0);
  });
});

// The transform box of the Selection tool on the mounted editing stage: on
// an object-drawing layer a drag of a side handle scales the selected
// rectangle, a drag on it moves it, and each release is one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { waitForStagePixel as waitForPixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const WHITE = '#ffffffff';
const FILL = '#6d5efcff';

/** A new editor with one selected 60 × 60 rectangle on an object-drawing layer and the Selection tool chosen. */
async function selectedRectangle() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  await page.getByLabel('Drawing mode').selectOption('object');
  await waitForUndoLabel(page, 'Undo Change drawing mode');
  const stage = page.locator('#drawing-stage');
  const box = await stage.boundingBox();
  const middle = { x: Math.round(box.width / 2), y: Math.round(box.height / 2) };
  await stage.focus();
  await page.keyboard.press('r');
  await page.mouse.move(box.x + middle.x - 30, box.y + middle.y - 30);
  await page.mouse.down();
  await page.mouse.move(box.x + middle.x + 30, box.y + middle.y + 30, { steps: 4 });
  await page.mouse.up();
  await waitForPixel(page, middle.x, middle.y, FILL);
  await waitForUndoLabel(page, 'Undo Draw rectangle');
  await stage.focus();
  await page.keyboard.press('v');
  const at = (dx, dy) => ({ x: box.x + middle.x + dx, y: box.y + middle.y + dy });
  return { page, stage, middle, at };
}

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 6 });
  await page.mouse.up();
}

describe('the transform box', () => {
  it('scales the selection by dragging the "e" handle as one undo step', async () => {
    const { page, stage, middle, at } = await selectedRectangle();
    await waitForPixel(page, middle.x + 60, middle.y, WHITE);
    // The right side moves from +30 to +90 with the left side fixed: x is scaled by 2.
    await drag(page, at(30, 0), at(90, 0));
    await waitForUndoLabel(page, 'Undo Transform selection');
    await waitForPixel(page, middle.x + 60, middle.y, FILL);
    await waitForPixel(page, middle.x - 25, middle.y, FILL);
    await waitForPixel(page, middle.x - 40, middle.y, WHITE);
    await waitForPixel(page, middle.x + 60, middle.y + 40, WHITE);
    // One step: a single undo brings back the drawn rectangle.
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, middle.x + 60, middle.y, WHITE);
    await waitForUndoLabel(page, 'Undo Draw rectangle');
  });

  it('shows the rotation angle while a Shift drag of the rotate handle turns by 45° steps', async () => {
    const { page, middle, at } = await selectedRectangle();
    // The rotate handle stands 24 pixels above the top side's middle.
    await page.mouse.move(at(0, -54).x, at(0, -54).y);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    await page.mouse.move(at(50, -50).x, at(50, -50).y, { steps: 6 });
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Rotate selection · 45.0°');
    await page.mouse.up();
    await page.keyboard.up('Shift');
    await waitForUndoLabel(page, 'Undo Transform selection');
    // A diamond: its corner reaches 42 pixels right of the centre on the middle line.
    await waitForPixel(page, middle.x + 30, middle.y, FILL);
    await waitForPixel(page, middle.x - 35, middle.y - 35, WHITE);
  });

  it('moves the selection by dragging it and nudges it with the arrow keys', async () => {
    const { page, stage, middle, at } = await selectedRectangle();
    await drag(page, at(15, 15), at(15, 115));
    await waitForUndoLabel(page, 'Undo Move selection');
    await waitForPixel(page, middle.x, middle.y, WHITE);
    // Inside the moved rectangle, clear of the pivot circle at its centre.
    await waitForPixel(page, middle.x, middle.y + 115, FILL);
    await stage.focus();
    await page.keyboard.press('Shift+ArrowRight');
    await waitForUndoLabel(page, 'Undo Nudge selection');
    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, 'Undo Move selection');
  });
});

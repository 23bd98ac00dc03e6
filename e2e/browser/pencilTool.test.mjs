// The Pencil on the mounted editing stage: a mouse stroke merges into the new
// document's merge layer as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('the Pencil', () => {
  it('merges a mouse stroke into the layer as one undo step', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    await stage.focus();
    await page.keyboard.press('y');
    const from = { x: box.x + box.width / 2 - 100, y: box.y + box.height / 2 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= 20; i++) await page.mouse.move(from.x + i * 10, from.y + Math.round(Math.sin(i / 3) * 30));
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, 'Undo');
  });

  it("switches the empty layer's drawing mode as one undo step and refuses it once the layer holds artwork", async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const selector = page.getByLabel('Drawing mode');
    assert.equal(await selector.inputValue(), 'merge');
    await selector.selectOption('object');
    await waitForUndoLabel(page, 'Undo Change drawing mode');
    assert.equal(await selector.inputValue(), 'object');
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    await stage.focus();
    await page.keyboard.press('r');
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 60, box.y + box.height / 2 + 40, { steps: 4 });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Draw rectangle');
    await selector.selectOption('merge');
    await page.getByText('Use a new empty layer to switch drawing modes. Existing artwork is preserved.').waitFor();
    assert.equal(await selector.inputValue(), 'object');
  });
});

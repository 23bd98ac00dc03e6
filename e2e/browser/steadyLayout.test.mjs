// The workspace holds still while the editor reports: the unsaved mark does
// not wrap the document tab's title, and an error banner floats over the
// workspace instead of pushing the stage away from under the pointer.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { drawRectangleAtMiddle, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const box = async (locator) => {
  const { x, y, width, height } = await locator.boundingBox();
  return [x, y, width, height].map(Math.round);
};

describe('a steady workspace', () => {
  it('keeps the tab on one line and the stage in place through an unsaved change and an error banner', async () => {
    const page = await browser.openEditor({ viewport: { width: 1280, height: 800 } });
    const stage = page.locator('#drawing-stage');
    const tab = page.locator('.document-tab-item.current');
    const [stageAtStart, tabAtStart] = [await box(stage), await box(tab)];

    await drawRectangleAtMiddle(page, 30, 30);
    await waitForUndoLabel(page, 'Undo Merge drawing');
    // The tab now carries the unsaved mark.
    assert.notEqual(await tab.textContent(), 'Untitled');
    assert.equal((await box(tab))[3], tabAtStart[3], 'the tab keeps its height');
    assert.deepEqual(await box(stage), stageAtStart);

    const width = page.getByRole('region', { name: 'Document settings' }).getByLabel('Width', { exact: true });
    await page.keyboard.press('Escape');
    await width.fill('0');
    await width.press('Tab');
    await page.locator('.notice.error', { hasText: 'Width must be a whole number from 1 to 8,192.' }).waitFor();
    assert.deepEqual(await box(stage), stageAtStart);
  });
});

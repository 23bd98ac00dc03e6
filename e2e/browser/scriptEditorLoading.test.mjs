// The script editor while its code editor loads: a click into the editor's
// area and the keys typed before the code editor is there stay with the
// script editor instead of choosing tools on the stage, and the code editor
// takes the keyboard as soon as it has loaded.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, holdRequests, startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

describe('script editor while its code editor loads', () => {
  it('keeps the keys typed into the loading editor away from the tools and hands the keyboard to the code', async () => {
    const page = await browser.openEditor({ ownTab: true });
    const toolLabel = () => page.locator('.statusbar').evaluate((bar) => bar.lastElementChild?.textContent ?? '');
    const selection = await toolLabel();
    const held = await holdRequests(page, /\/assets\/sourceCodeEditor-[^/]*\.js$/);
    await chooseMenuItem(page, 'Control', 'Edit current frame source…');
    await held.requested;
    const panel = page.getByRole('dialog', { name: 'Edit frame source' });
    await panel.getByLabel('Code editor status').filter({ hasText: 'Loading' }).waitFor();
    const box = await panel.getByRole('group', { name: 'Source code editor' }).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    // P chooses the Pen and B the Brush on the stage.
    await page.keyboard.type('pb');
    assert.equal(await toolLabel(), selection);

    await held.release();
    await panel.locator('.cm-content').waitFor();
    await eventually(() => page.evaluate(() => document.activeElement?.classList.contains('cm-content') ?? false), true, 10_000);
    await page.keyboard.type('timeline.stop();');
    await eventually(() => panel.locator('.cm-content').textContent(), 'timeline.stop();');
    assert.equal(await toolLabel(), selection);
  });
});

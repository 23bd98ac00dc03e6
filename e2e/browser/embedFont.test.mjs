// File > Embed project font… in Chromium: a DejaVu face chosen, named and
// permitted is embedded as one undo step and draws text that names its
// family; a refused file leaves the document as it was.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { undoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const dejavu = readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf');

async function openFontDialog(page) {
  await page.locator('button[data-application-menu="File"]').click();
  await page.locator('#application-menu-File .menu-item').filter({ has: page.locator('.menu-label', { hasText: 'Embed project font…' }) }).first().click();
  await page.locator('dialog.embed-font-dialog[open]').waitFor();
}

const chooseFile = (page, name, buffer) => page.locator('.embed-font-file').setInputFiles({ name, mimeType: 'font/ttf', buffer });

describe('embedding a project font', () => {
  it('embeds a chosen face under its family as one undo step and registers it in the page', async () => {
    const page = await browser.openEditor();
    await openFontDialog(page);
    const button = page.locator('.embed-font-button');
    await chooseFile(page, 'DejaVuSansMono-Bold.ttf', dejavu);
    assert.equal(await page.locator('.embed-font-name').inputValue(), 'DejaVuSansMono-Bold');
    assert.equal(await button.isDisabled(), true, 'the button waits for the permission tick');
    await page.locator('.embed-font-permission').check();
    // Choosing another file clears the tick again.
    await chooseFile(page, 'DejaVuSansMono-Bold.ttf', dejavu);
    assert.equal(await page.locator('.embed-font-permission').isChecked(), false);
    await page.locator('.embed-font-permission').check();
    await page.locator('.embed-font-name').fill('  Mono Bold');
    await button.click();
    await page.locator('dialog.embed-font-dialog').waitFor({ state: 'detached' });
    assert.equal(await undoLabel(page), 'Undo Embed project font');
    await page.waitForFunction(() => [...document.fonts].some((face) => face.family.replace(/"/g, '') === 'Tavrin Font Mono Bold' && face.status === 'loaded'));
  });

  it('shows a refusal in the dialog and leaves the document unchanged', async () => {
    const page = await browser.openEditor();
    const before = await undoLabel(page);
    await openFontDialog(page);
    await chooseFile(page, 'broken.ttf', dejavu.subarray(0, 4096));
    await page.locator('.embed-font-permission').check();
    await page.locator('.embed-font-button').click();
    await page.locator('.embed-font-dialog [role="alert"]').filter({ hasText: 'Invalid TrueType table directory.' }).waitFor();
    assert.equal(await page.locator('.embed-font-button').isDisabled(), false);
    await page.keyboard.press('Escape');
    await page.locator('dialog.embed-font-dialog').waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-application-menu') === 'File');
    assert.equal(await undoLabel(page), before);
  });
});

// The text panel in Chromium: pasted plain text set in an embedded
// Liberation Sans face through the font family field and converted to
// outlines, each one undo step; the letter spacing ranges; the font discovery status when the browser
// has no local-font query or refuses it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { afterPaint, startBrowser } from './harness.mjs';
import { undoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const liberation = readFileSync('/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf');

async function menu(page, name, label) {
  await page.locator(`button[data-application-menu="${name}"]`).click();
  await page.locator(`#application-menu-${name} .menu-item`).filter({ has: page.locator('.menu-label', { hasText: label }) }).first().click();
}

async function embedFace(page) {
  await menu(page, 'File', 'Embed project font…');
  await page.locator('.embed-font-file').setInputFiles({ name: 'Face.ttf', mimeType: 'font/ttf', buffer: liberation });
  await page.locator('.embed-font-permission').check();
  await page.locator('.embed-font-button').click();
  await page.locator('dialog.embed-font-dialog').waitFor({ state: 'detached' });
  await page.waitForFunction(() => [...document.fonts].some((face) => face.family.replace(/"/g, '') === 'Tavrin Font Face' && face.status === 'loaded'));
}

async function pasteText(page, text) {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url });
  await page.evaluate((content) => navigator.clipboard.writeText(content), text);
  await menu(page, 'Edit', 'Paste image or text from clipboard');
  await page.locator('.text-properties').waitFor();
}

describe('the text panel', () => {
  it('sets an embedded family through the font field and converts the text to outlines', async () => {
    const page = await browser.openEditor();
    await embedFace(page);
    await pasteText(page, 'HOW');
    const field = page.getByLabel('Custom font family');
    await field.fill('  Tavrin Font Face, serif  ');
    await field.press('Tab');
    assert.equal(await undoLabel(page), 'Undo Edit text');
    assert.equal(await field.inputValue(), 'Tavrin Font Face, serif');
    assert.equal(await page.getByLabel('Text font').inputValue(), '', 'a list equal to no option shows "Choose a family"');
    await page.getByRole('button', { name: 'Convert text to outlines' }).click();
    assert.equal(await undoLabel(page), 'Undo Convert text to outlines');
    await page.locator('.text-properties').waitFor({ state: 'detached' });
  });

  it('keeps letter spacing within -20..200 for the text and -100..100 for a range, and refuses text in an installed family', async () => {
    const page = await browser.openEditor();
    await pasteText(page, 'Hello');
    const spacing = page.getByLabel('Text letter spacing', { exact: true });
    assert.deepEqual([await spacing.getAttribute('min'), await spacing.getAttribute('max')], ['-20', '200']);
    const range = page.getByLabel('Range letter spacing', { exact: true });
    assert.deepEqual([await range.getAttribute('min'), await range.getAttribute('max')], ['-100', '100']);
    for (const [typed, kept] of [['150', '150'], ['500', '200'], ['-10', '-10'], ['-20', '-20']]) {
      await spacing.fill(typed);
      await spacing.press('Tab');
      assert.equal(await spacing.inputValue(), kept);
    }
    // The letters of "Hello" overlap at −20: the text still lays out and draws
    // (the stage paints the last spacing on an animation frame).
    await afterPaint(page);
    assert.equal(await page.locator('.notice.error').count(), 0, await page.locator('.notice.error').allTextContents().then(String));
    assert.equal(await page.locator('.text-properties').count(), 1);
    await page.getByRole('button', { name: 'Convert text to outlines' }).click();
    await page.locator('.notice.error', { hasText: 'Choose an embedded project font before outlining text.' }).waitFor();
    assert.equal(await undoLabel(page), 'Undo Edit text');
  });

  for (const [name, script, status] of [
    ['without a local-font query', () => delete window.queryLocalFonts, 'Font discovery is unavailable on this host. Use a typed family list or a generic family.'],
    ['when the browser refuses', () => (window.queryLocalFonts = () => Promise.reject(new DOMException('refused', 'NotAllowedError'))), 'Font access was denied. Use a typed family list or a generic family.'],
  ]) {
    it(`reports discovery ${name} and keeps the common families`, async () => {
      const page = await browser.openEditor({ initScript: script });
      await pasteText(page, 'Hi');
      assert.equal(await page.getByRole('status', { name: 'Font availability' }).count(), 0);
      await page.getByRole('button', { name: 'Discover installed fonts' }).click();
      assert.equal(await page.getByRole('status', { name: 'Font availability' }).textContent(), status);
      assert.deepEqual(await page.locator('.font-family-picker optgroup').evaluateAll((groups) => groups.map((group) => group.label)), ['Generic families', 'Common families']);
    });
  }
});

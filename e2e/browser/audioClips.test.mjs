// Control > Edit audio clips... in Chromium: a document without sound says
// so and offers no clip to add; the dialog closes with Escape and leaves the
// document as it was.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

describe('the audio clip editor', () => {
  it('explains that a document without sound has no clip to add', async () => {
    const page = await browser.openEditor();
    await page.locator('button[data-application-menu="Control"]').click();
    await page.locator('#application-menu-Control .menu-item').filter({ has: page.locator('.menu-label', { hasText: 'Edit audio clips...' }) }).first().click();
    const dialog = page.locator('dialog.audio-clips-dialog[open]');
    await dialog.waitFor();
    await dialog.getByText('No audio assets are available. Import a WAV asset in a supported local project first.').waitFor();
    assert.equal(await dialog.locator('.audio-clip-add').isDisabled(), true);
    await dialog.locator('.audio-clips-apply').click();
    await dialog.getByText('Audio clips applied.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });
});

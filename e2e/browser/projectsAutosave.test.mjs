// Project folders in Chromium against the test back end: autosaves of the
// active folder and the offer of a newer one, tabs kept apart, the Save
// dialog's Cancel, and a folder whose project.json cannot be parsed mended
// from the earlier manifest.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { chooseMenuItem } from './harness.mjs';
import { addLayer, openFolder, projectsBrowser, readJson, savedState, saveNew, status } from './projectFolders.mjs';

const home = projectsBrowser();
const { openEditor } = home;

describe('project folders in a browser', () => {
  it('autosaves the active folder every 15 s without touching project.json, and leaves the document unsaved', async () => {
    const page = await home.browser.newPage();
    await page.clock.install();
    await openEditor(page);
    await saveNew(page, 'Autosaved');
    const folder = join(home.root, 'Autosaved.tvn');
    const saved = readFileSync(join(folder, 'project.json'), 'utf8');
    await addLayer(page);
    await page.clock.runFor(15_000);
    await page.locator('.status-text', { hasText: 'Recovery snapshot saved · project has unsaved changes' }).waitFor();
    assert.equal(await savedState(page), 'Unsaved changes');
    assert.equal(readFileSync(join(folder, 'project.json'), 'utf8'), saved);
    const autosave = readJson(folder, '.tavrin/autosaves/latest.json');
    assert.equal(readJson(folder, autosave.timeline).length, 2);

    // Discarding the tab remembers that autosave: reopening the folder offers nothing.
    await page.locator('.document-close').click();
    assert.equal(await page.locator('.close-document h2').textContent(), 'Save changes to Autosaved?');
    await page.getByRole('button', { name: 'Discard changes' }).click();
    await openFolder(page, 'Autosaved.tvn');
    assert.equal(await status(page), 'Opened Autosaved');
    assert.equal(await page.locator('.recovery-notice').count(), 0);
  });

  it('offers a newer autosave of a folder that is opened again', async () => {
    const page = await home.browser.newPage();
    await page.clock.install();
    await openEditor(page);
    await saveNew(page, 'Newer autosave');
    await addLayer(page);
    await page.clock.runFor(15_000);
    await page.locator('.status-text', { hasText: 'Recovery snapshot saved' }).waitFor();
    await page.evaluate(() => localStorage.clear());
    page.on('dialog', (dialog) => dialog.accept());
    await openEditor(page);
    await openFolder(page, 'Newer autosave.tvn');
    assert.match(await page.locator('.recovery-notice span').textContent(), /^Recovery available: Newer autosave · from Newer autosave.tvn · 2 layers, 48 frames · \d+(\.\d)? (bytes|KB)$/);
    await page.locator('.recovery-notice .dismiss-recovery').click();
    assert.equal(await page.locator('.recovery-notice').count(), 0);
  });

  it('keeps tabs apart: Save and close, refused names, and a folder that another tab holds', async () => {
    const page = await openEditor();
    await chooseMenuItem(page, 'File', 'New project');
    assert.equal(await page.locator('.document-tab').nth(1).textContent(), 'Untitled 2.tvn');
    await addLayer(page);
    await page.locator('.document-close').nth(1).click();
    await page.getByRole('button', { name: 'Save and close' }).click();
    const input = page.locator('.file-dialog .name-input');
    for (const refused of [' Leading space', '-dash', 'x'.repeat(82)]) {
      await input.fill(refused);
      // The name is checked as it is typed, before any submit.
      assert.equal(await page.locator('.file-dialog .name-check').textContent(), 'Use 1–81 letters, numbers, spaces, - or _ for the folder name.');
      assert.equal(await input.getAttribute('aria-invalid'), 'true');
      await page.locator('.file-dialog button[type="submit"]').click();
      await page.locator('.file-dialog .feedback.error', { hasText: 'Error: Use 1–81 letters, numbers, spaces, - or _ for the folder name.' }).waitFor();
    }
    assert.ok(!readdirSync(home.root).some((name) => name.startsWith('-') || name.startsWith(' ')));
    await input.fill('Closed after save');
    assert.equal(await page.locator('.file-dialog .name-check').count(), 0);
    await page.locator('.file-dialog button[type="submit"]').click();
    await page.locator('.file-dialog').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.document-tab').count(), 1);
    assert.ok(existsSync(join(home.root, 'Closed after save.tvn', 'project.json')));

    await openFolder(page, 'Closed after save.tvn');
    await chooseMenuItem(page, 'File', 'New project');
    assert.equal(await page.locator('.document-tab').count(), 2);
    await openFolder(page, 'Closed after save.tvn');
    assert.equal(await page.locator('.document-tab').count(), 2);
    assert.equal(await page.locator('.document-tab[aria-current="page"]').textContent(), 'Closed after save.tvn');
  });

  it('leaves the Save dialog with its Cancel button, back where it was opened from', async () => {
    const page = await openEditor();
    await chooseMenuItem(page, 'File', 'Save');
    await page.locator('.file-dialog .name-input').waitFor();
    await page.locator('.file-dialog .cancel-save').click();
    await page.locator('.file-dialog').waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-application-menu') === 'File');
    assert.equal(await savedState(page), 'New document');
  });
});

describe('a folder whose project.json cannot be parsed', () => {
  it('offers the earlier manifest that the last save replaced, and a save of it mends the folder', async () => {
    const page = await openEditor();
    await saveNew(page, 'Cut short');
    await addLayer(page);
    await chooseMenuItem(page, 'File', 'Save');
    await page.locator('.saved-state', { hasText: 'Saved to folder' }).waitFor();
    await page.locator('.document-close').click();
    const folder = join(home.root, 'Cut short.tvn');
    writeFileSync(join(folder, 'project.json'), readFileSync(join(folder, 'project.json'), 'utf8').slice(0, 120));

    await chooseMenuItem(page, 'File', 'Open .tvn folder…');
    await page.locator('.file-dialog .project-folder-choice', { hasText: 'Cut short.tvn' }).click();
    const alert = page.locator('.file-dialog .feedback.error');
    await alert.waitFor();
    assert.equal(await alert.textContent(), 'Error: project.json could not be parsed: the file is not valid JSON.');
    await page.keyboard.press('Escape');
    await page.locator('.file-dialog').waitFor({ state: 'detached' });
    assert.match(await page.locator('.recovery-notice span').textContent(), /^Recovery available: Cut short · from Cut short.tvn · 1 layer, 48 frames · \d+(\.\d)? (bytes|KB)$/);
    await page.locator('.recovery-notice .recover-changes').click();
    await page.locator('.status-text', { hasText: 'Recovered changes · save to commit them' }).waitFor();
    // The earlier save held one layer; the damaged one held two.
    assert.equal(await page.locator('.document-tab[aria-current="page"] .tab-name').textContent(), 'Cut short •');
    await chooseMenuItem(page, 'File', 'Save');
    await page.locator('.saved-state', { hasText: 'Saved to folder' }).waitFor();
    const mended = readJson(folder, 'project.json');
    assert.deepEqual(readJson(folder, mended.timeline).map((layer) => layer.name), ['Layer 1']);
  });
});

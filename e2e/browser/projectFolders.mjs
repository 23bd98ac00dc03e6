// Project folders as their browser tests drive them: a layer added, the
// status line, notices and saved state read, a new document saved under a
// name, a folder opened from the File menu, and the files of a folder.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';

/**
 * The browser of a project folder test file over a projects folder of its
 * own (`root`), started before the file's tests and closed, with the folder
 * removed, after them; `openEditor(page)` opens the editor on the file's one
 * tab, or again on `page` as after a reload.
 */
export function projectsBrowser() {
  const home = {
    browser: null,
    root: null,
    openEditor: (page) => (page ? home.browser.reopenEditor(page) : home.browser.openEditor()),
  };
  before(async () => {
    home.root = mkdtempSync(join(tmpdir(), 'tavrin-projects-'));
    home.browser = await startBrowser({ projectsRoot: home.root, oneTab: true });
  });
  after(async () => {
    await home.browser?.close();
    rmSync(home.root, { recursive: true, force: true });
  });
  return home;
}

export const addLayer = (page) => chooseMenuItem(page, 'Insert', 'Layer');
export const status = (page) => page.locator('.status-text').textContent();
export const notice = (page) => page.locator('.notice.error span').textContent();
/** The saved state once no write is under way: the timed autosave of a changed document shows "Writing…" meanwhile. */
export async function savedState(page) {
  const state = page.locator('.saved-state');
  await state.filter({ hasNotText: 'Writing…' }).waitFor();
  return state.textContent();
}

/**
 * File › Save of a document that has a folder, until the state reads "Saved to
 * folder". The editor does nothing on Save while a write holds it, and the timed
 * autosave of a changed document (every 15 s) can start just before the click on
 * a loaded machine: when the state reads "Unsaved changes" for half a second
 * with no write under way, the Save was not taken and is chosen again, as a user
 * would, at most four times.
 */
export async function saveToFolder(page) {
  const state = page.locator('.saved-state');
  for (let attempt = 0; attempt < 4; attempt += 1) {
    await chooseMenuItem(page, 'File', 'Save');
    let unsaved = 0;
    for (const deadline = Date.now() + 30_000; Date.now() < deadline && unsaved < 5; ) {
      const text = await state.textContent();
      if (text === 'Saved to folder') return;
      unsaved = text === 'Unsaved changes' ? unsaved + 1 : 0;
      await page.waitForTimeout(100);
    }
  }
  throw new Error(`The document was not saved to its folder: the saved state reads "${await state.textContent()}".`);
}

export async function saveNew(page, name) {
  await chooseMenuItem(page, 'File', 'Save');
  const input = page.locator('.file-dialog .name-input');
  await input.fill(name);
  await page.locator('.file-dialog button[type="submit"]').click();
  await page.locator('.file-dialog').waitFor({ state: 'detached' });
}

export async function openFolder(page, name) {
  await chooseMenuItem(page, 'File', 'Open .tvn folder…');
  await page.locator('.file-dialog .project-folder-choice', { hasText: name }).click();
  await page.locator('.file-dialog').waitFor({ state: 'detached' });
}

/** Every file of a folder, relative, sorted. */
export function filesOf(folder, prefix = '') {
  return readdirSync(join(folder, prefix), { withFileTypes: true })
    .flatMap((entry) => (entry.isDirectory() ? filesOf(folder, join(prefix, entry.name)) : [join(prefix, entry.name)]))
    .sort();
}

export const readJson = (folder, path) => JSON.parse(readFileSync(join(folder, path), 'utf8'));

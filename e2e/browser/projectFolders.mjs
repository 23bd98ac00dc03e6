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

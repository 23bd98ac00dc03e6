// Project folders as their browser tests drive them: a layer added, the
// status line, notices and saved state read, a new document saved under a
// name, a folder opened from the File menu, and the files of a folder.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { chooseMenuItem } from './harness.mjs';

export const addLayer = (page) => chooseMenuItem(page, 'Insert', 'Layer');
export const status = (page) => page.locator('.status-text').textContent();
export const notice = (page) => page.locator('.notice.error span').textContent();
export const savedState = (page) => page.locator('.saved-state').textContent();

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

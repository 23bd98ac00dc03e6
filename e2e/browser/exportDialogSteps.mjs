// The Export dialog as its browser tests drive it: the folder downloads are
// saved in, the dialog opened from the File menu, an export button's download
// saved, one frame exported in a format, and the programs that read the files.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chooseMenuItem } from './harness.mjs';

/** Where the tests save what they export. */
export const folder = mkdtempSync(join(tmpdir(), 'tavrin-export-files-'));

export const run = (program, args) => execFileSync(program, args, { encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'], maxBuffer: 1 << 26 });
export const dialog = (page) => page.locator('dialog.export-dialog[open]');
export const alertText = (page) => dialog(page).locator('.export-alert span').textContent();

export async function openExport(page, item = 'Export…') {
  await chooseMenuItem(page, 'File', item);
  await dialog(page).waitFor();
}

/** Clicks an export button and saves the download it makes; answers its suggested name and path. */
export async function download(page, label) {
  const [file] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), dialog(page).getByRole('button', { name: label, exact: true }).click()]);
  const path = join(folder, file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), path };
}

/** Pixels that differ between two images by more than `fuzz` (ImageMagick compare's absolute error count). */
export function differingPixels(a, b, fuzz = '0%') {
  const result = spawnSync('compare', ['-metric', 'AE', '-fuzz', fuzz, a, b, 'null:'], { encoding: 'utf8' });
  return Number(result.stderr.trim().split(/\s/)[0]);
}

export async function exportStill(page, format, frame, transparent = false) {
  await openExport(page, 'Export single frame…');
  const still = dialog(page).locator('fieldset.export-still');
  await still.getByRole('spinbutton').fill(String(frame));
  await still.getByRole('combobox').selectOption(format);
  if (transparent) await still.getByRole('checkbox', { name: 'Transparent background' }).check();
  const file = await download(page, 'Export frame…');
  await dialog(page).waitFor({ state: 'detached' });
  return file;
}

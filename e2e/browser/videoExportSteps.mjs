// The Export dialog's video and app kit exports as their browser tests drive
// them: the folder downloads are saved in, the dialog opened on a kind, an
// export button's download saved (or its failure reported), and what ffprobe,
// ffmpeg, ImageMagick and Python read of the files.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chooseMenuItem } from './harness.mjs';

/** Where the tests save what they export. */
export const folder = mkdtempSync(join(tmpdir(), 'tavrin-video-files-'));

export const run = (program, args) => execFileSync(program, args, { encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'], maxBuffer: 1 << 26 });
export const dialog = (page) => page.locator('dialog.export-dialog[open]');

export async function openExport(page, kind) {
  await chooseMenuItem(page, 'File', 'Export…');
  await dialog(page).waitFor();
  await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption(kind);
}

/** Clicks an export button and saves the download it makes; answers its suggested name and path. */
export async function download(page, label) {
  const failed = dialog(page).locator('.export-alert span').waitFor({ timeout: 60_000 }).then(async () => {
    throw new Error(`${label} failed: ${await dialog(page).locator('.export-alert span').textContent()}`);
  });
  failed.catch(() => undefined);
  const [file] = await Promise.all([Promise.race([page.waitForEvent('download', { timeout: 60_000 }), failed]), dialog(page).getByRole('button', { name: label, exact: true }).click()]);
  const path = join(folder, file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), path };
}

/** The streams of a file as ffprobe reads them, every frame counted. */
export function probe(path) {
  const entries = 'stream=codec_name,codec_type,profile,level,width,height,r_frame_rate,time_base,duration,nb_read_frames,channels,sample_rate:format=duration,format_name';
  return JSON.parse(run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', entries, '-of', 'json', path]));
}

/** Decodes the whole file: ffmpeg reports no error. */
export const decodesCleanly = (path) => assert.equal(spawnSync('ffmpeg', ['-v', 'error', '-i', path, '-f', 'null', '-'], { encoding: 'utf8' }).stderr, '');

/** The peak signal-to-noise ratio between two pictures, in dB (ImageMagick compare). */
export function psnr(a, b) {
  const result = spawnSync('compare', ['-metric', 'PSNR', a, b, 'null:'], { encoding: 'utf8' });
  return Number(result.stderr.trim().split(/\s/)[0]);
}

/** The names in a ZIP after Python's zipfile has checked every entry's CRC. */
export function zipNames(path) {
  const script = 'import sys, zipfile, json\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(json.dumps(z.namelist()))';
  return JSON.parse(run('python3', ['-c', script, path]));
}

// File > Export in Chromium as video: MP4 and IVF saved through the save-file
// picker only when finished (a cancelled save leaves nothing), and a 1920 ×
// 1080 document as H.264 at the level that holds it, each file read by ffprobe
// and decoded whole by ffmpeg.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { exportFixture } from './exportDialogFixture.mjs';
import { decodesCleanly, dialog, download, folder, openExport, probe } from './videoExportSteps.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('video exports from the Export dialog', () => {
  it('saves video to the file chosen in the picker only when it finished, and a cancelled save leaves nothing', async () => {
    const page = await openRecoveredEditor(browser, { ...exportFixture(), duration: 200 });
    await page.evaluate(() => {
      window.__saved = [];
      window.showSaveFilePicker = async (options) => ({
        async createWritable() {
          const file = { name: options.suggestedName, chunks: [], state: 'open' };
          window.__saved.push(file);
          return {
            async write(chunk) { file.chunks.push(Array.from(chunk)); },
            async close() { file.state = 'closed'; },
            async abort() { file.state = 'aborted'; },
          };
        },
      });
    });
    await openExport(page, 'mp4');
    await dialog(page).getByRole('button', { name: 'Save silent MP4 video to file…' }).click();
    await eventually(() => dialog(page).locator('.export-status').textContent().then((text) => /^Encoding silent MP4: \d+ \/ 200$/.test(text)), true, 30_000);
    await dialog(page).getByRole('button', { name: 'Cancel MP4 export' }).click();
    await eventually(() => dialog(page).locator('.export-alert span').textContent(), 'MP4 export cancelled');
    await dialog(page).getByRole('button', { name: 'Dismiss' }).click();

    await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption('ivf');
    await dialog(page).getByRole('spinbutton', { name: 'Export start frame' }).fill('3');
    await dialog(page).getByRole('spinbutton', { name: 'Export end frame' }).fill('7');
    await dialog(page).getByRole('button', { name: 'Use frame range' }).click();
    await dialog(page).getByRole('button', { name: 'Save selected IVF range to file…' }).click();
    await dialog(page).waitFor({ state: 'detached', timeout: 60_000 });
    const saved = await page.evaluate(() => window.__saved.map((file) => ({ name: file.name, state: file.state, bytes: file.chunks.flat() })));
    assert.deepEqual(saved.map((file) => [file.name, file.state]), [['Export_ fixture.mp4', 'aborted'], ['Export_ fixture.ivf', 'closed']]);
    const ivf = join(folder, 'saved.ivf');
    writeFileSync(ivf, Buffer.from(saved[1].bytes));
    assert.deepEqual(probe(ivf).streams.map((s) => [s.codec_name, s.nb_read_frames]), [['vp8', '5']]);
    decodesCleanly(ivf);
  });

  it('exports a 1920 × 1080 document as H.264 at the level that holds it', async () => {
    const wide = { ...exportFixture('Wide'), width: 1920, height: 1080, duration: 5, audioClips: [] };
    const page = await openRecoveredEditor(browser, wide);
    await openExport(page, 'mp4');
    const mp4 = await download(page, 'Export silent MP4 video…');
    const [stream] = probe(mp4.path).streams;
    assert.deepEqual([stream.codec_name, stream.width, stream.height, stream.nb_read_frames], ['h264', 1920, 1080, '5']);
    // 8,160 macroblocks at 12 fps fit level 4.
    assert.ok(stream.level <= 40, `level ${stream.level}`);
    decodesCleanly(mp4.path);
  });
});

// File > Export in Chromium on the small export fixture: GIFs downloaded and
// saved through the save-file picker with cancellation, the HTML animation
// with the WAV chosen for its sound and from the toolbar, and the current
// frame PNG straight from the File menu.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { alertText, dialog, download, folder, openExport, run } from './exportDialogSteps.mjs';
import { exportFixture } from './exportDialogFixture.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { pcm16Wav } from './wavFixture.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('exports from the Export dialog', () => {
  it('exports a GIF whose frames, delays and loop ffprobe reads, and decodes in full', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());
    await openExport(page);
    await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption('gif');
    const statuses = [];
    const watch = setInterval(() => void dialog(page).locator('.export-status').textContent().then((text) => statuses.push(text), () => undefined), 20);
    const gif = await download(page, 'Export GIF animation…');
    clearInterval(watch);
    assert.equal(gif.name, 'Export_ fixture.gif');
    run('ffmpeg', ['-v', 'error', '-i', gif.path, '-f', 'null', '-']);
    const probe = JSON.parse(run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=nb_read_frames:frame=pkt_duration', '-of', 'json', gif.path]));
    assert.equal(probe.streams[0].nb_read_frames, '8');
    assert.deepEqual(probe.frames.map((frame) => frame.pkt_duration), [8, 9, 8, 8, 9, 8, 8, 9]);
    assert.match(spawnSync('ffprobe', ['-v', 'debug', gif.path], { encoding: 'utf8' }).stderr, /Loop count is 0/);
    assert.ok(statuses.some((text) => /^Rendering GIF: \d+ \/ 16$/.test(text ?? '')), `progress shown: ${statuses.join(' | ')}`);
  });

  it('saves a GIF to the file chosen in the picker only when it finished, and a cancelled save leaves nothing', async () => {
    const page = await openRecoveredEditor(browser, { ...exportFixture(), duration: 200 }, {});
    await page.evaluate(() => {
      window.__saved = [];
      window.showSaveFilePicker = async (options) => ({
        async createWritable() {
          const file = { name: options.suggestedName, bytes: 0, state: 'open' };
          window.__saved.push(file);
          return {
            async write(chunk) { file.bytes += chunk.length; await new Promise((resolve) => setTimeout(resolve, 5)); },
            async close() { file.state = 'closed'; },
            async abort() { file.state = 'aborted'; },
          };
        },
      });
    });
    await openExport(page);
    await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption('gif');
    await dialog(page).getByRole('button', { name: 'Save GIF animation to file...' }).click();
    const cancel = dialog(page).getByRole('button', { name: 'Cancel GIF export' });
    await cancel.waitFor();
    // While it runs every export button is disabled and so is the File menu's Export….
    assert.equal(await dialog(page).getByRole('button', { name: 'Export GIF animation…' }).isDisabled(), true);
    await eventually(() => dialog(page).locator('.export-status').textContent().then((text) => /^Saving GIF: \d+/.test(text)), true);
    await cancel.click();
    assert.equal(await alertText(page), 'GIF export cancelled');
    assert.deepEqual(await page.evaluate(() => window.__saved.map((file) => file.state)), ['aborted']);

    // A finished save is committed once and the dialog closes.
    await dialog(page).getByRole('button', { name: 'Dismiss' }).click();
    await dialog(page).getByRole('button', { name: 'Save selected GIF range to file...' }).click();
    await dialog(page).waitFor({ state: 'detached', timeout: 60_000 });
    const saved = await page.evaluate(() => window.__saved);
    assert.deepEqual(saved.map((file) => [file.name, file.state]), [['Export_ fixture.gif', 'aborted'], ['Export_ fixture.gif', 'closed']]);
    assert.ok(saved[1].bytes > 781);
  });

  it('exports the HTML animation of a document without a project folder with the WAV chosen for its sound', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());
    await openExport(page);
    await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption('html');
    const html = dialog(page).locator('fieldset.export-html');
    assert.equal(await html.getByRole('combobox', { name: 'Audio' }).inputValue(), 'wav');
    await html.getByRole('button', { name: 'Export HTML animation…', exact: true }).click();
    await eventually(() => alertText(page), 'Choose the WAV for assets/audio/beep.wav.');
    assert.match(await html.textContent(), /Choose every referenced WAV\. Files stay separate from project artwork and are validated against saved metadata\./);
    const wav = join(folder, 'html-beep.wav');
    writeFileSync(wav, pcm16Wav(800, 8000, (i) => Math.round(6000 * Math.sin(i / 3))));
    await html.getByLabel('WAV for assets/audio/beep.wav').setInputFiles(wav);
    const [zip] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), html.getByRole('button', { name: 'Export HTML animation…', exact: true }).click()]);
    const zipPath = join(folder, 'web-sound.zip');
    await zip.saveAs(zipPath);
    assert.match(run('unzip', ['-t', zipPath]), /testing: Export_-fixture-web\/assets\/audio\/soundtrack\.wav +OK/);
    const out = join(folder, 'web-sound');
    run('unzip', ['-q', '-o', zipPath, '-d', out]);
    const probe = JSON.parse(run('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name,sample_rate,channels', '-of', 'json', join(out, 'Export_-fixture-web/assets/audio/soundtrack.wav')]));
    assert.deepEqual(probe.streams.map((stream) => [stream.codec_name, stream.sample_rate, stream.channels]), [['pcm_s16le', '48000', 1]]);
    await eventually(() => dialog(page).locator('.export-status').textContent(), 'Downloaded web folder ZIP');
  });

  it('opens from the toolbar on the HTML kind, exports the web folder ZIP, and exports the current frame PNG straight from the File menu', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());
    await page.locator('nav.menubar button.publish').click();
    await dialog(page).waitFor();
    assert.equal(await dialog(page).getByRole('combobox', { name: 'Export format' }).inputValue(), 'html');
    // Every kind has its exports in the browser.
    const options = await dialog(page).locator('select.export-format option').evaluateAll((all) => all.map((option) => [option.value, option.disabled]));
    assert.deepEqual(options.filter(([, disabled]) => !disabled).map(([value]) => value), ['still', 'png', 'gif', 'html', 'interactive', 'windows-app', 'android-app', 'ios-app', 'webm', 'mp4', 'ivf', 'ffmpeg', 'all']);
    assert.match(await dialog(page).locator('fieldset.export-html').textContent(), /Extract the exported ZIP\. Open index\.html directly or upload the complete folder to your website\./);
    await dialog(page).getByRole('combobox', { name: 'Canvas size' }).selectOption('actual');
    await eventually(() => dialog(page).locator('fieldset.export-html .export-hint').textContent(), 'Use the project dimensions and scroll if needed.');
    await dialog(page).getByRole('combobox', { name: 'Audio' }).selectOption('none');
    const [zip] = await Promise.all([
      page.waitForEvent('download', { timeout: 60_000 }),
      dialog(page).getByRole('button', { name: 'Export HTML animation…', exact: true }).click(),
    ]);
    assert.equal(zip.suggestedFilename(), 'Export_-fixture-web.zip');
    const zipPath = join(folder, 'web.zip');
    await zip.saveAs(zipPath);
    const listing = run('unzip', ['-t', zipPath]);
    for (const member of ['index.html', 'scripts/player.js', 'data/animation.js']) assert.match(listing, new RegExp(`testing: Export_-fixture-web/${member} +OK`));
    await eventually(() => dialog(page).locator('.export-status').textContent(), 'Downloaded web folder ZIP');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    const [file] = await Promise.all([page.waitForEvent('download'), chooseMenuItem(page, 'File', 'Export current frame PNG…')]);
    assert.equal(file.suggestedFilename(), 'Export_ fixture-frame-1.png');
    const path = join(folder, 'current.png');
    await file.saveAs(path);
    assert.match(run('pngcheck', [path]), /^OK: .*\(200x120/m);
    await eventually(() => page.locator('.status-text').textContent(), 'Exported PNG frame 1 at 1× resolution · buttons in Up state');
  });
});

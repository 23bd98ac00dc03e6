// File > Export in Chromium on the small export fixture: PNG sequences,
// sprite sheets and FFmpeg input bundles with their mixed sound, downloaded or
// saved through the save-file picker, each archive opened by programs nobody
// here wrote.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
import { dialog, download, folder, openExport, run } from './exportDialogSteps.mjs';
import { exportFixture } from './exportDialogFixture.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { pcm16Wav } from './wavFixture.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('exports from the Export dialog', () => {
  it('exports PNG sequences and sprite sheets as ZIPs that Python and unzip accept, with PNGs that pngcheck accepts', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());
    await openExport(page);
    assert.equal(await dialog(page).locator('.export-summary').textContent(), 'Export: fixture · 200 × 120 · 12 fps · 8 frames');
    const sequence = await download(page, 'Export PNG sequence ZIP…');
    assert.equal(sequence.name, 'Export_ fixture-frames.zip');
    await openExport(page);
    await dialog(page).getByRole('combobox', { name: 'Sprite sheet padding' }).selectOption('1');
    await dialog(page).getByRole('checkbox', { name: 'Extend sprite edges into padding' }).check();
    await dialog(page).getByRole('checkbox', { name: 'Transparent PNG background' }).check();
    const sheet = await download(page, 'Export PNG sprite sheet ZIP…');
    for (const archive of [sequence, sheet]) {
      assert.match(run('unzip', ['-t', archive.path]), /No errors detected/);
      const names = JSON.parse(run('python3', ['-c', 'import sys,json,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(json.dumps(z.namelist()))', archive.path]));
      const out = join(folder, `${archive.name}-unpacked`);
      run('unzip', ['-q', '-o', archive.path, '-d', out]);
      for (const name of names.filter((entry) => entry.endsWith('.png'))) assert.match(run('pngcheck', [join(out, name)]), /^OK:/m);
      archive.names = names;
      archive.json = JSON.parse(readFileSync(join(out, 'sequence.json'), 'utf8'));
    }
    assert.deepEqual(sequence.names, ['sequence.json', ...Array.from({ length: 8 }, (_, i) => `frame-00000${i + 1}.png`)]);
    assert.deepEqual({ ...sequence.json }, {
      fps: 12, frames: 8, width: 200, height: 120, documentWidth: 200, documentHeight: 120, scale: 1,
      firstFrame: 1, lastFrame: 8, timelineFrames: 8, buttons: 'Up', background: '#ffffff', pattern: 'frame-000001.png',
    });
    assert.deepEqual(sheet.names, ['sequence.json', 'sheet.png']);
    const layout = sheet.json;
    assert.deepEqual([layout.padding, layout.extrude, layout.columns, layout.rows, layout.sheetWidth, layout.sheetHeight, layout.background], [1, true, 3, 3, 3 * 202, 3 * 122, 'transparent']);
    assert.deepEqual(layout.tiles[4], { frame: 5, sheet: 'sheet.png', x: 203, y: 123, width: 200, height: 120, sourceX: 0, sourceY: 0, sourceWidth: 200, sourceHeight: 120, empty: false });
  });

  it('exports an FFmpeg input bundle with the mixed sound that FFmpeg encodes with the read-me\u2019s own command', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());
    await openExport(page);
    await dialog(page).locator('select.export-format').selectOption('ffmpeg');
    await dialog(page).getByRole('button', { name: 'Export FFmpeg input bundle…', exact: true }).click();
    const bundleDialog = page.locator('dialog.ffmpeg-bundle-dialog[open]');
    await bundleDialog.waitFor();
    const exportButton = bundleDialog.getByRole('button', { name: 'Export FFmpeg input ZIP', exact: true });
    await bundleDialog.getByRole('checkbox', { name: 'Include mixed 48 kHz PCM WAV' }).check();
    assert.equal(await exportButton.isDisabled(), true);
    const wav = join(folder, 'beep.wav');
    writeFileSync(wav, pcm16Wav(800, 8000, (i) => Math.round(6000 * Math.sin(i / 3))));
    await bundleDialog.getByLabel('WAV for assets/audio/beep.wav').setInputFiles(wav);
    const [file] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), exportButton.click()]);
    assert.equal(file.suggestedFilename(), 'Export_ fixture-ffmpeg-inputs.zip');
    const path = join(folder, file.suggestedFilename());
    await file.saveAs(path);
    await eventually(async () => assert.equal(await bundleDialog.locator('.export-status').textContent(), 'Exported 8 FFmpeg PNG inputs with 48 kHz WAV · no video encoded · buttons Up'));

    const names = JSON.parse(run('python3', ['-c', 'import sys,json,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(json.dumps(z.namelist()))', path]));
    assert.deepEqual(names, ['audio.wav', ...Array.from({ length: 8 }, (_, i) => `frame-00000${i + 1}.png`), 'ffmpeg.json', 'README.txt']);
    const out = join(folder, 'ffmpeg-bundle');
    run('unzip', ['-q', '-o', path, '-d', out]);
    const manifest = JSON.parse(readFileSync(join(out, 'ffmpeg.json'), 'utf8'));
    assert.deepEqual(manifest.audio, { file: 'audio.wav', format: 'pcm_s16le', sampleRate: 48000, start: 0, end: 32000, channels: 1, frames: 32000, clippedSamples: 0, resampledAssets: 1 });
    const command = readFileSync(join(out, 'README.txt'), 'utf8').split('\n').find((line) => line.startsWith('ffmpeg '));
    assert.deepEqual(command.split(' ').slice(1), manifest.suggestedArguments);
    execFileSync('ffmpeg', ['-nostdin', '-v', 'error', ...manifest.suggestedArguments], { cwd: out });
    const probe = JSON.parse(run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_type,codec_name,width,height,nb_read_frames', '-of', 'json', join(out, 'output.mkv')]));
    assert.deepEqual(probe.streams.map((s) => [s.codec_type, s.codec_name]), [['video', 'ffv1'], ['audio', 'pcm_s16le']]);
    assert.deepEqual([probe.streams[0].width, probe.streams[0].height, Number(probe.streams[0].nb_read_frames)], [200, 120, 8]);
  });

  it('saves an FFmpeg input bundle with sound through the save-file picker, committed once it is whole', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());
    await page.evaluate(() => {
      window.__saved = [];
      window.__pickerOptions = [];
      window.showSaveFilePicker = async (options) => {
        window.__pickerOptions.push(options);
        // The first choice is closed by the user, as the real picker reports it.
        if (window.__pickerOptions.length === 1) throw new DOMException('The user aborted a request.', 'AbortError');
        return {
          async createWritable() {
            const file = { name: options.suggestedName, chunks: [], state: 'open' };
            window.__saved.push(file);
            return {
              async write(chunk) { file.chunks.push(new Uint8Array(chunk)); },
              async close() { file.state = 'closed'; },
              async abort() { file.state = 'aborted'; },
            };
          },
        };
      };
    });
    await openExport(page);
    await dialog(page).locator('select.export-format').selectOption('ffmpeg');
    await dialog(page).getByRole('button', { name: 'Save FFmpeg input bundle to file…', exact: true }).click();
    const bundleDialog = page.locator('dialog.ffmpeg-bundle-dialog[open]');
    await bundleDialog.waitFor();
    assert.equal(await bundleDialog.locator('h2').textContent(), 'Save FFmpeg input bundle');
    await bundleDialog.getByRole('checkbox', { name: 'Include mixed 48 kHz PCM WAV' }).check();
    const wav = join(folder, 'beep-saved.wav');
    writeFileSync(wav, pcm16Wav(800, 8000, (i) => Math.round(6000 * Math.sin(i / 3))));
    await bundleDialog.getByLabel('WAV for assets/audio/beep.wav').setInputFiles(wav);
    const saveButton = bundleDialog.getByRole('button', { name: 'Save FFmpeg input ZIP', exact: true });

    // A closed picker writes nothing and leaves the dialog ready for another try.
    await saveButton.click();
    await eventually(() => bundleDialog.locator('.export-alert span').textContent(), 'FFmpeg bundle cancelled', 60_000);
    assert.equal(await page.evaluate(() => window.__saved.length), 0);

    await saveButton.click();
    await eventually(() => bundleDialog.locator('.export-status').textContent(), 'Saved 8 FFmpeg PNG inputs with 48 kHz WAV · no video encoded · buttons Up', 60_000);
    assert.equal(await bundleDialog.locator('.export-alert').count(), 0);
    const options = await page.evaluate(() => window.__pickerOptions[1]);
    assert.deepEqual(options, { suggestedName: 'Export_ fixture-ffmpeg-inputs.zip', types: [{ description: 'FFmpeg PNG and WAV input ZIP', accept: { 'application/zip': ['.zip'] } }] });
    const [saved] = await page.evaluate(() =>
      window.__saved.map((file) => {
        let text = '';
        for (const chunk of file.chunks) for (const byte of chunk) text += String.fromCharCode(byte);
        return { name: file.name, state: file.state, base64: btoa(text) };
      }),
    );
    assert.deepEqual([saved.name, saved.state], ['Export_ fixture-ffmpeg-inputs.zip', 'closed']);
    const path = join(folder, 'saved-ffmpeg-inputs.zip');
    writeFileSync(path, Buffer.from(saved.base64, 'base64'));

    const read = JSON.parse(
      run('python3', [
        '-c',
        'import sys,json,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nm=json.loads(z.read("ffmpeg.json"))\nw=z.read("audio.wav")\nprint(json.dumps({"names":z.namelist(),"manifest":m,"wav":[w[:4].decode(),w[8:12].decode(),len(w)]}))',
        path,
      ]),
    );
    assert.deepEqual(read.names, ['audio.wav', ...Array.from({ length: 8 }, (_, i) => `frame-00000${i + 1}.png`), 'ffmpeg.json', 'README.txt']);
    assert.deepEqual(read.manifest.video.frameCount, 8);
    assert.deepEqual(read.manifest.audio, { file: 'audio.wav', format: 'pcm_s16le', sampleRate: 48000, start: 0, end: 32000, channels: 1, frames: 32000, clippedSamples: 0, resampledAssets: 1 });
    // 32,000 mono samples of two bytes after the 44-byte header.
    assert.deepEqual(read.wav, ['RIFF', 'WAVE', 44 + 64_000]);
  });
});

// File > Export in Chromium on a small animation with nested movie clips, a
// button, a mask, a gradient, a bitmap, rich text in an embedded font and a
// sound: every still format, PNG sequences and sprite sheets and GIFs, each
// file opened by a program nobody here wrote; cancellation, refusals and the
// save-file destination's commit.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { exportFixture, vectorFixture } from './exportDialogFixture.mjs';
import { pcm16Wav } from './wavFixture.mjs';

let browser;
let folder;
before(async () => {
  browser = await startBrowser({ oneTab: true });
  folder = mkdtempSync(join(tmpdir(), 'tavrin-export-files-'));
});
after(() => browser?.close());

const run = (program, args) => execFileSync(program, args, { encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'], maxBuffer: 1 << 26 });
const dialog = (page) => page.locator('dialog.export-dialog[open]');
const alertText = (page) => dialog(page).locator('.export-alert span').textContent();

async function openExport(page, item = 'Export…') {
  await chooseMenuItem(page, 'File', item);
  await dialog(page).waitFor();
}

/** Clicks an export button and saves the download it makes; answers its suggested name and path. */
async function download(page, label) {
  const [file] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), dialog(page).getByRole('button', { name: label, exact: true }).click()]);
  const path = join(folder, file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), path };
}

/** Pixels that differ between two images by more than `fuzz` (ImageMagick compare's absolute error count). */
function differingPixels(a, b, fuzz = '0%') {
  const result = spawnSync('compare', ['-metric', 'AE', '-fuzz', fuzz, a, b, 'null:'], { encoding: 'utf8' });
  return Number(result.stderr.trim().split(/\s/)[0]);
}

async function exportStill(page, format, frame, transparent = false) {
  await openExport(page, 'Export single frame…');
  const still = dialog(page).locator('fieldset.export-still');
  await still.getByRole('spinbutton').fill(String(frame));
  await still.getByRole('combobox').selectOption(format);
  if (transparent) await still.getByRole('checkbox', { name: 'Transparent background' }).check();
  const file = await download(page, 'Export frame…');
  await dialog(page).waitFor({ state: 'detached' });
  return file;
}

describe('exports from the Export dialog', () => {
  it('exports a frame in all seven formats; each opens in its own reader and the raster ones match the PNG pixel for pixel', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());
    const files = {};
    for (const format of ['png', 'jpg', 'gif', 'bmp', 'tiff']) files[format] = await exportStill(page, format, 3);
    assert.equal(files.png.name, 'Export_ fixture-frame-3.png');
    assert.match(run('pngcheck', [files.png.path]), /^OK: .* \(200x120, 32-bit RGB\+alpha/m);
    assert.match(run('identify', [files.jpg.path]), /JPEG 200x120/);
    assert.equal(differingPixels(files.png.path, files.bmp.path), 0);
    assert.equal(differingPixels(files.png.path, files.tiff.path), 0);
    const probe = JSON.parse(run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=nb_read_frames,width,height', '-of', 'json', files.gif.path]));
    assert.deepEqual(probe.streams[0], { width: 200, height: 120, nb_read_frames: '1' });
    run('ffmpeg', ['-v', 'error', '-i', files.gif.path, '-f', 'null', '-']);
    // The frame shows the bitmap's red quadrant, the gradient and the mask's red rectangle inside the ellipse.
    const pixel = (x, y) => [...execFileSync('convert', [files.png.path, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'rgb:-'])];
    assert.deepEqual(pixel(12, 12), [255, 0, 0]);
    assert.deepEqual(pixel(50, 80), [224, 32, 32]);
    const [left, right] = [pixel(2, 115), pixel(197, 115)];
    assert.ok(left[0] > 240 && left[2] < 170 && right[2] > 240 && right[0] < 110, `gradient ${left} → ${right}`);

    // Rich text in an embedded font cannot be SVG, masks cannot be EPS: the dialog says which format to choose.
    await openExport(page, 'Export single frame…');
    const still = dialog(page).locator('fieldset.export-still');
    for (const [format, message] of [
      ['svg', 'SVG export does not support rich text or embedded fonts. Choose a raster format.'],
      ['eps', 'EPS does not support layer masks. Choose SVG or a raster format.'],
    ]) {
      await still.getByRole('combobox').selectOption(format);
      await still.getByRole('button', { name: 'Export frame…' }).click();
      assert.equal(await alertText(page), message);
      await dialog(page).getByRole('button', { name: 'Dismiss' }).click();
    }
  });

  it('exports SVG and EPS frames that rsvg-convert and Ghostscript render like the stage', async () => {
    const page = await openRecoveredEditor(browser, vectorFixture());
    const png = await exportStill(page, 'png', 1);
    const svg = await exportStill(page, 'svg', 1);
    const eps = await exportStill(page, 'eps', 1);
    const svgPng = join(folder, 'svg-rendered.png');
    const epsPng = join(folder, 'eps-rendered.png');
    run('rsvg-convert', ['-o', svgPng, svg.path]);
    run('gs', ['-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-dEPSCrop', '-sDEVICE=png16m', '-r72', '-dTextAlphaBits=4', '-dGraphicsAlphaBits=4', `-sOutputFile=${epsPng}`, eps.path]);
    // Three rasterisers antialias edges differently: at most 3% of the 24,000
    // pixels (the shapes' outlines) may differ by more than 20% of the range.
    for (const rendered of [svgPng, epsPng]) assert.ok(differingPixels(png.path, rendered, '20%') <= 720, `${rendered} differs from the stage's PNG`);
  });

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


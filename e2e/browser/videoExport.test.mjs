// File > Export in Chromium as video: VP8 in IVF and in WebM (with the
// project's sound as Opus), silent H.264 MP4 (also at 1920 × 1080), each file
// read by ffprobe and decoded whole by ffmpeg, and one decoded frame compared
// with the stage's PNG of the same frame; and the three app build kits, each
// ZIP checked by Python's zipfile.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { exportFixture } from './exportDialogFixture.mjs';
import { pcm16Wav } from './wavFixture.mjs';

let browser;
let folder;
before(async () => {
  browser = await startBrowser({ oneTab: true });
  folder = mkdtempSync(join(tmpdir(), 'tavrin-video-files-'));
});
after(() => browser?.close());

const run = (program, args) => execFileSync(program, args, { encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'], maxBuffer: 1 << 26 });
const dialog = (page) => page.locator('dialog.export-dialog[open]');

async function openExport(page, kind) {
  await chooseMenuItem(page, 'File', 'Export…');
  await dialog(page).waitFor();
  await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption(kind);
}

/** Clicks an export button and saves the download it makes; answers its suggested name and path. */
async function download(page, label) {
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
function probe(path) {
  const entries = 'stream=codec_name,codec_type,profile,level,width,height,r_frame_rate,time_base,duration,nb_read_frames,channels,sample_rate:format=duration,format_name';
  return JSON.parse(run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', entries, '-of', 'json', path]));
}

/** Decodes the whole file: ffmpeg reports no error. */
const decodesCleanly = (path) => assert.equal(spawnSync('ffmpeg', ['-v', 'error', '-i', path, '-f', 'null', '-'], { encoding: 'utf8' }).stderr, '');

/** The peak signal-to-noise ratio between two pictures, in dB (ImageMagick compare). */
function psnr(a, b) {
  const result = spawnSync('compare', ['-metric', 'PSNR', a, b, 'null:'], { encoding: 'utf8' });
  return Number(result.stderr.trim().split(/\s/)[0]);
}

describe('video exports from the Export dialog', () => {
  it('exports IVF, WebM with sound and MP4 that ffprobe reads with the right timing and that decode whole', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());

    await openExport(page, 'ivf');
    const ivf = await download(page, 'Export IVF video…');
    assert.equal(ivf.name, 'Export_ fixture.ivf');
    const ivfProbe = probe(ivf.path);
    assert.deepEqual(ivfProbe.streams.map((s) => [s.codec_name, s.width, s.height, s.r_frame_rate, s.time_base, s.nb_read_frames]), [['vp8', 200, 120, '12/1', '1/12', '8']]);
    decodesCleanly(ivf.path);

    // The stage's own PNG of frame 4 against the IVF's decoded frame 4.
    await openExport(page, 'png');
    await dialog(page).getByRole('button', { name: 'Export PNG sequence ZIP…' }).waitFor();
    await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption('still');
    const still = dialog(page).locator('fieldset.export-still');
    await still.getByRole('spinbutton').fill('4');
    const stage = await download(page, 'Export frame…');
    const decoded = join(folder, 'ivf-frame-4.png');
    run('ffmpeg', ['-v', 'error', '-y', '-i', ivf.path, '-vf', 'select=eq(n\\,3)', '-frames:v', '1', decoded]);
    const quality = psnr(stage.path, decoded);
    // A lossy codec (4:2:0 colour, 4 Mbps): the decoded frame stays within 30 dB PSNR of the stage's pixels.
    assert.ok(quality >= 30, `PSNR ${quality} dB`);

    await openExport(page, 'webm');
    const webm = await download(page, 'Export WebM video…');
    assert.equal(webm.name, 'Export_ fixture.webm');
    const webmProbe = probe(webm.path);
    assert.deepEqual(webmProbe.streams.map((s) => [s.codec_name, s.nb_read_frames, s.time_base]), [['vp8', '8', '1/1000000']]);
    assert.equal(Number(webmProbe.format.duration).toFixed(3), '0.667');
    decodesCleanly(webm.path);

    await openExport(page, 'webm');
    await dialog(page).getByRole('combobox', { name: 'WebM audio bitrate' }).selectOption('64');
    await dialog(page).getByRole('button', { name: 'Export WebM with project audio…' }).click();
    const sound = page.locator('dialog.webm-audio-dialog[open]');
    await sound.getByText('Full timeline · VP8 video and 48 kHz Opus audio · 64 kbps · matching authored channels · buttons Up').waitFor();
    assert.equal(await sound.getByRole('status').textContent(), 'Choose project WAV files, then export.');
    const wav = join(folder, 'beep.wav');
    writeFileSync(wav, pcm16Wav(800, 8000, (i) => Math.round(6000 * Math.sin(i / 3))));
    await sound.getByLabel('WAV for assets/audio/beep.wav').setInputFiles(wav);
    const [file] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), sound.getByRole('button', { name: 'Export WebM with audio' }).click()]);
    assert.equal(file.suggestedFilename(), 'Export_ fixture-audio.webm');
    const av = join(folder, file.suggestedFilename());
    await file.saveAs(av);
    await sound.getByText(/^Exported 8 WebM frames · VP8 video · 8 key \/ 0 delta · 48 kHz Opus mono at target 64 kbps · 32000 samples · 1 resampled assets · 0 clipped samples · buttons Up$/).waitFor();
    const avProbe = probe(av);
    const [video, audio] = avProbe.streams;
    assert.deepEqual([video.codec_name, video.nb_read_frames, audio.codec_name, audio.channels, audio.sample_rate], ['vp8', '8', 'opus', 1, '48000']);
    // 32,000 samples at 48 kHz: the sound lasts as long as the 8 frames at 12 fps.
    assert.equal(Number(avProbe.format.duration).toFixed(3), '0.667');
    const samples = run('ffprobe', ['-v', 'error', '-select_streams', 'a', '-show_entries', 'frame=nb_samples', '-of', 'csv=p=0', av]).trim().split('\n').map(Number);
    assert.equal(samples.reduce((sum, n) => sum + n, 0), 32_000);
    decodesCleanly(av);
    // Closing the sound dialog brings the Export dialog back.
    await sound.getByRole('button', { name: 'Close', exact: true }).click();
    await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption('mp4');
    const mp4 = await download(page, 'Export silent MP4 video…');
    assert.equal(mp4.name, 'Export_ fixture.mp4');
    const mp4Probe = probe(mp4.path);
    assert.deepEqual(mp4Probe.streams.map((s) => [s.codec_name, s.profile, s.width, s.height, s.r_frame_rate, s.time_base, s.nb_read_frames]), [['h264', 'Constrained Baseline', 200, 120, '12/1', '1/12', '8']]);
    assert.equal(Number(mp4Probe.format.duration).toFixed(3), '0.667');
    decodesCleanly(mp4.path);
    const mp4Frame = join(folder, 'mp4-frame-4.png');
    run('ffmpeg', ['-v', 'error', '-y', '-i', mp4.path, '-vf', 'select=eq(n\\,3)', '-frames:v', '1', mp4Frame]);
    assert.ok(psnr(stage.path, mp4Frame) >= 30, `MP4 PSNR ${psnr(stage.path, mp4Frame)} dB`);
  });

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

/** The names in a ZIP after Python's zipfile has checked every entry's CRC. */
function zipNames(path) {
  const script = 'import sys, zipfile, json\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(json.dumps(z.namelist()))';
  return JSON.parse(run('python3', ['-c', script, path]));
}

describe('app build kits from the Export dialog', () => {
  it('exports the Windows, Android and iOS kits as ZIPs that Python reads, each with the files of its kind', async () => {
    const page = await openRecoveredEditor(browser, exportFixture('Export: <fixture> & co'));
    const kits = {
      'windows-app': ['Windows', 'Export-fixture-co-windows-app.zip', [
        'BUILD.txt', 'Cargo.toml', 'Cargo.lock', 'build.rs', 'main.rs', 'tauri.conf.json', 'index.html', 'player.js', 'icon.ico', 'icon.png',
      ]],
      'android-app': ['Android', 'Export-fixture-co-android-app.zip', [
        'BUILD.txt', 'settings.gradle', 'build.gradle', 'project-app.properties', 'src/main/AndroidManifest.xml', 'src/main/java/app/tavrin/player/PlayerActivity.java',
        'src/main/res/values/strings.xml', 'src/main/assets/index.html', 'src/main/assets/player.js', 'src/main/res/drawable-nodpi/app_icon.png',
      ]],
      'ios-app': ['iOS', 'Export-fixture-co-ios-app.zip', [
        'BUILD.txt', 'TavrinPlayer.xcodeproj/project.pbxproj', 'Info.plist', 'TavrinPlayer.swift', 'index.html', 'Assets.xcassets/Contents.json',
        'Assets.xcassets/AppIcon.appiconset/Contents.json', 'Assets.xcassets/AppIcon.appiconset/AppIcon.png',
      ]],
    };
    const paths = {};
    for (const [kind, [name, fileName, files]] of Object.entries(kits)) {
      await openExport(page, kind);
      const kit = await download(page, `Export ${name} app build kit…`);
      assert.equal(kit.name, fileName);
      const names = zipNames(kit.path);
      // File-tree ZIPs list their folders too.
      assert.deepEqual(names.filter((entry) => !entry.endsWith('/')), files);
      paths[kind] = kit.path;
      await dialog(page).waitFor({ state: 'detached' });
    }
    const read = (zip, entry) => run('unzip', ['-p', zip, entry]);
    assert.match(read(paths['android-app'], 'src/main/res/values/strings.xml'), /<string name="app_name">Export: &lt;fixture&gt; &amp; co<\/string>/);
    assert.match(read(paths['ios-app'], 'Info.plist'), /<string>Export: &lt;fixture&gt; &amp; co<\/string>/);
    const config = JSON.parse(read(paths['windows-app'], 'tauri.conf.json'));
    assert.equal(config.productName, 'Export fixture & co');
    assert.match(config.identifier, /^app\.tavrin\.player\.project-[0-9a-f]{32}$/);
    const icon = join(folder, 'AppIcon.png');
    writeFileSync(icon, execFileSync('unzip', ['-p', paths['ios-app'], 'Assets.xcassets/AppIcon.appiconset/AppIcon.png']));
    assert.match(run('identify', [icon]), /PNG 1024x1024/);
    // The Android page loads its player script from the app, under the kit's policy.
    const android = read(paths['android-app'], 'src/main/assets/index.html');
    assert.match(android, /<script src="\.\/player\.js"><\/script>/);
    assert.match(android, /Content-Security-Policy" content="default-src 'none'; script-src 'self';/);
    // Served as the app serves it, the page plays under that policy: the bitmap's red quadrant is drawn.
    const app = await browser.newPage();
    await app.route('http://kit.test/**', (route) => {
      const entry = new URL(route.request().url()).pathname.slice(1);
      route.fulfill({ body: execFileSync('unzip', ['-p', paths['android-app'], `src/main/assets/${entry}`], { maxBuffer: 1 << 26 }), contentType: entry.endsWith('.js') ? 'text/javascript' : 'text/html' });
    });
    await app.goto('http://kit.test/index.html');
    await eventually(() => app.evaluate(() => [...document.querySelector('canvas').getContext('2d').getImageData(12, 12, 1, 1).data]), [255, 0, 0, 255]);
    assert.deepEqual(app.messages, []);
  });
});

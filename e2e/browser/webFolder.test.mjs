// The exported web folder and one-file page in Chromium: the folder holds
// exactly the files the desktop host accepts; opened from the file system, its
// frames match the stage painter's pixels, its soundtrack drives the picture,
// and its button answers the pointer; no text of the document breaks out of
// the pages' scripts.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { canvasPixels as pixelsOf, differing, launchChromium, stagePixels as stagePainterPixels } from './exportPixels.mjs';
import { BUTTON, HOSTILE, exportFixture, soundtrackWav } from './exportFixture.mjs';
import { loadFrontendModules } from './frontendModules.mjs';
import { bundleScript } from './stageBundle.mjs';

let exporter;
let zipper;
let browser;
let stageScript;
const scratch = mkdtempSync(join(tmpdir(), 'tavrin-web-folder-'));
before(async () => {
  [[exporter, zipper], stageScript, browser] = await Promise.all([
    loadFrontendModules('export/htmlPlayer.ts', 'export/storedZip.ts'),
    bundleScript(new URL('./exportStagePage.ts', import.meta.url), '__tavrinExportStage'),
    launchChromium(['--autoplay-policy=no-user-gesture-required']),
  ]);
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const soundtrack = () => ({ format: 'wav', bytes: new Uint8Array(soundtrackWav()) });

function writeFolder(files, name) {
  const root = join(scratch, name);
  for (const [path, content] of files) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), content);
  }
  return root;
}

// The frames of the export fixture that the pages are compared with: 0 at its
// start, 3 and 6 part-way through their tweens.
const FIXTURE_FRAMES = [[0, 0], [3, 0.35], [6, 0.65]];
let fixturePixels = null;
/**
 * The stage painter's pixels of the fixture's frames, in a page of its own,
 * painted once for the file: the fixture is the same document in every test.
 */
function fixtureStagePixels() {
  fixturePixels ??= stagePainterPixels(browser, stageScript, exportFixture(), FIXTURE_FRAMES);
  return fixturePixels;
}

const canvasPixels = (page) => pixelsOf(page.locator('canvas'));

const colourAt = (page, x, y) =>
  page.locator('canvas').evaluate((canvas, [px, py]) => {
    const d = canvas.getContext('2d').getImageData(px, py, 1, 1).data;
    return `#${[0, 1, 2].map((c) => d[c].toString(16).padStart(2, '0')).join('')}`;
  }, [x, y]);

/** Shows the frame at the audio time of its middle, as a paused page does after a seek. */
async function showFrame(page, frame, fps) {
  await page.locator('audio').evaluate((audio, time) => void (audio.currentTime = time), (frame + 0.5) / fps);
  await page.locator(`canvas[data-frame="${frame}"]`).waitFor();
}

describe('the exported web folder', () => {
  it('holds the page, the record, the player, the media and the sound, and nothing of the document’s text unescaped', () => {
    const files = exporter.buildWebFolderFiles(exportFixture(), soundtrack(), 'fit');
    assert.deepEqual([...files.keys()].sort(), [
      'assets/audio/soundtrack.wav',
      'assets/fonts/font-1.ttf',
      'assets/images/image-1.png',
      'data/animation.js',
      'data/local-media.js',
      'index.html',
      'scripts/player.js',
    ]);
    const record = files.get('data/animation.js');
    assert.match(record, /^globalThis\.animation=\{.*\};\n$/s);
    for (const text of [record, files.get('data/local-media.js'), files.get('index.html')]) {
      assert.equal(/<\/script>.*brokenOut|[\u2028\u2029]/s.test(text) && !text.startsWith('<!DOCTYPE'), false);
    }
    assert.equal(record.includes('<'), false);
    assert.equal(/[\u2028\u2029]/.test(record), false);
    assert.equal(files.get('index.html').includes(HOSTILE), false);
    assert.equal(Buffer.from(files.get('assets/audio/soundtrack.wav')).equals(soundtrackWav()), true);
  });

  it('packs into a ZIP that Python’s zipfile and unzip read back whole', () => {
    const files = exporter.buildWebFolderFiles(exportFixture(), soundtrack(), 'fit');
    const encoder = new TextEncoder();
    const archive = zipper.storedZip([...files].map(([path, content]) => ({ path: `Export-web/${path}`, bytes: typeof content === 'string' ? encoder.encode(content) : content })));
    const path = join(scratch, 'Export-web.zip');
    writeFileSync(path, archive);
    const listed = execFileSync('python3', ['-c', 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint("\\n".join(sorted(z.namelist())))', path], { encoding: 'utf8' });
    assert.deepEqual(listed.trim().split('\n'), [...files.keys()].map((name) => `Export-web/${name}`).sort());
    assert.match(execFileSync('unzip', ['-t', path], { encoding: 'utf8' }), /No errors detected in compressed data/);
  });

  it('plays from the file system with the stage’s pixels, driven by its soundtrack, and its button answers the pointer', async () => {
    const project = exportFixture();
    const root = writeFolder(exporter.buildWebFolderFiles(project, soundtrack(), 'fit'), 'Export-web');
    const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(join(root, 'index.html')).href);
    await page.locator('canvas[data-frame="0"]').waitFor();
    const play = page.getByRole('button', { name: 'Play animation' });
    await page.waitForFunction(() => !document.querySelector('button').disabled);
    assert.equal(await page.locator('canvas').getAttribute('data-audio'), 'paused');

    const expected = await fixtureStagePixels();
    assert.equal(differing(await canvasPixels(page), expected[0]), 0, 'frame 0');
    await showFrame(page, 3, project.fps);
    assert.equal(differing(await canvasPixels(page), expected[1]), 0, 'frame 3');
    await showFrame(page, 6, project.fps);
    assert.equal(differing(await canvasPixels(page), expected[2]), 0, 'frame 6');
    // The last frame to the end of the sound, then frame 0 again when the sound wraps.
    await page.locator('audio').evaluate((audio) => void (audio.currentTime = audio.duration - 0.001));
    await page.locator('canvas[data-frame="7"]').waitFor();
    await showFrame(page, 0, project.fps);

    // Over, Down, then an activation on release over the same button.
    const canvas = page.locator('canvas');
    assert.equal(await canvas.getAttribute('role'), 'button');
    assert.equal(await canvas.getAttribute('title'), 'Left/Right selects a button. Space/Enter activates. Escape cancels a press.');
    await page.evaluate(() => document.querySelector('canvas').addEventListener('tavrin-button-activate', (event) => (window.activated = event.detail)));
    const box = await canvas.boundingBox();
    const scale = box.width / project.width;
    const centre = { x: box.x + (BUTTON.x + BUTTON.size / 2) * scale, y: box.y + (BUTTON.y + BUTTON.size / 2) * scale };
    const middle = [BUTTON.x + BUTTON.size / 2, BUTTON.y + BUTTON.size / 2];
    assert.equal(await colourAt(page, ...middle), BUTTON.up);
    await page.mouse.move(centre.x, centre.y);
    await page.waitForFunction(([x, y]) => document.querySelector('canvas').getContext('2d').getImageData(x, y, 1, 1).data[1] === 255, middle);
    assert.equal(await colourAt(page, ...middle), BUTTON.over);
    await page.mouse.down();
    await page.waitForFunction(([x, y]) => document.querySelector('canvas').getContext('2d').getImageData(x, y, 1, 1).data[2] === 255, middle);
    assert.equal(await canvas.getAttribute('aria-label'), `Animation button: Go ${HOSTILE}`);
    await page.mouse.up();
    assert.equal(await canvas.getAttribute('data-activations'), '1');
    assert.deepEqual(await page.evaluate(() => ({ instanceId: window.activated.instanceId, symbolId: window.activated.symbolId })), { instanceId: 'press', symbolId: 'btn' });

    // The keyboard: the focused canvas presses the button with Space and activates it on release.
    await page.mouse.move(1, 1);
    await canvas.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.down(' ');
    await page.waitForFunction(([x, y]) => document.querySelector('canvas').getContext('2d').getImageData(x, y, 1, 1).data[2] === 255, middle);
    await page.keyboard.up(' ');
    assert.equal(await canvas.getAttribute('data-activations'), '2');
    await page.keyboard.down('Enter');
    await page.keyboard.press('Escape');
    await page.keyboard.up('Enter');
    assert.equal(await canvas.getAttribute('data-activations'), '2');

    await play.click();
    await page.getByRole('button', { name: 'Pause animation' }).waitFor();
    assert.equal(await canvas.getAttribute('data-audio'), 'playing');
    assert.deepEqual(errors, []);
    assert.equal(await page.evaluate(() => window.brokenOut), undefined);
    await page.close();
  });

  it('plays from a web site, fetching its media files instead of the local-media map', async () => {
    const project = exportFixture();
    const files = exporter.buildWebFolderFiles(project, null, 'fit');
    const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    const asked = [];
    const types = { html: 'text/html', js: 'text/javascript', png: 'image/png', ttf: 'font/ttf' };
    await page.route('http://site.test/**', (route) => {
      const path = new URL(route.request().url()).pathname.slice('/film/'.length);
      asked.push(path);
      const content = files.get(path);
      if (content === undefined) return route.fulfill({ status: 404 });
      return route.fulfill({ status: 200, contentType: types[path.split('.').pop()], body: Buffer.from(content) });
    });
    await page.goto('http://site.test/film/index.html');
    await page.locator('canvas[data-frame]').first().waitFor();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.deepEqual(asked.sort(), ['assets/fonts/font-1.ttf', 'assets/images/image-1.png', 'data/animation.js', 'index.html', 'scripts/player.js']);
    assert.equal(await page.locator('.asset-error').count(), 0);
    await page.close();
  });

  it('shows the picture with “Audio unavailable” when its sound cannot play', async () => {
    const files = exporter.buildWebFolderFiles(exportFixture(), soundtrack(), 'fit');
    files.delete('assets/audio/soundtrack.wav');
    const root = writeFolder(files, 'Silent-web');
    const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    await page.goto(pathToFileURL(join(root, 'index.html')).href);
    const button = page.getByRole('button', { name: 'Audio unavailable' });
    await button.waitFor();
    assert.equal(await button.isDisabled(), true);
    assert.equal(await page.locator('canvas').getAttribute('data-audio'), 'error');
    await page.locator('canvas[data-frame="0"]').waitFor();
    await page.close();
  });

  it('says what to do when its record is missing', async () => {
    const files = exporter.buildWebFolderFiles(exportFixture(), null, 'actual');
    files.delete('data/animation.js');
    const root = writeFolder(files, 'Broken-web');
    const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    await page.goto(pathToFileURL(join(root, 'index.html')).href);
    const alert = page.getByRole('alert');
    await alert.waitFor();
    assert.equal(await alert.textContent(), 'The animation could not be loaded. Open index.html from the complete export folder.');
    await page.close();
  });
});

describe('the exported one-file page', () => {
  it('keeps hostile document text inside its record and draws the stage’s pixels', async () => {
    const project = exportFixture();
    const html = exporter.buildHtmlPlayer(project, { soundtrack: soundtrack() });
    assert.equal(html.match(/<\/script/gi).length, 1);
    assert.equal(/[\u2028\u2029]/.test(html), false);
    const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setContent(html);
    await page.locator('canvas[data-frame="0"]').waitFor();
    const [expected] = await fixtureStagePixels();
    assert.equal(differing(await canvasPixels(page), expected), 0);
    assert.equal(await page.evaluate(() => window.brokenOut), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the web folder’s look', () => {
  it('shows the canvas fitted to the window with the play button below', async () => {
    const root = writeFolder(exporter.buildWebFolderFiles(exportFixture(), soundtrack(), 'fit'), 'Look-web');
    const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    await page.goto(pathToFileURL(join(root, 'index.html')).href);
    await page.locator('canvas[data-frame="0"]').waitFor();
    const canvas = await page.locator('canvas').boundingBox();
    const button = await page.getByRole('button', { name: 'Play animation' }).boundingBox();
    // The stage takes what the button leaves; the canvas keeps the document's 8 : 5.
    assert.ok(Math.abs(canvas.width / canvas.height - 1.6) < 0.02, `${canvas.width} × ${canvas.height}`);
    assert.ok(canvas.y + canvas.height <= button.y, 'the button sits below the canvas');
    assert.ok(button.y + button.height <= 300, 'the button is inside the window');
    await page.close();
  });
});

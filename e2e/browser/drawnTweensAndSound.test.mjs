// A user's first shape tweens and sounds in Chromium: each shape tool draws a
// start and an end shape by pointer, "Convert to shape tween" from the cell
// menu tweens them, and the middle frame shows one shape halfway between;
// a 16-bit 96 kHz WAV made by ffmpeg comes in through File › Import to
// library…, is placed, saved and reopened, a 32-bit one made by sox is
// refused with a sentence naming what is supported, and FLAC, M4A and Ogg
// Vorbis files made by ffmpeg are refused with a sentence naming what they are.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { stageColourBox, stagePixel, waitForStagePixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
let root;
before(async () => {
  root = mkdtempSync(join(tmpdir(), 'tavrin-drawn-tweens-'));
  browser = await startBrowser({ projectsRoot: root, oneTab: true });
});
after(async () => {
  await browser?.close();
  rmSync(root, { recursive: true, force: true });
});

const status = (page) => page.locator('.statusbar .status-text').textContent();

/** The centre of a cell of the first layer's row (18-pixel cells, 25-pixel ruler, 28-pixel rows). */
async function cellMenu(page, frame, name) {
  const grid = await page.locator('canvas.timeline-grid').boundingBox();
  const [x, y] = [grid.x + frame * 18 + 9, grid.y + 25 + 14];
  await page.mouse.click(x, y);
  await page.mouse.click(x, y, { button: 'right' });
  await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name, exact: true }).click();
}

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

describe('shape tweens of drawn shapes', () => {
  for (const [tool, mode] of [
    ['ellipse', 'Merge'],
    ['ellipse', 'Object'],
    ['rounded', 'Merge'],
    ['rectangle', 'Object'],
    ['star', 'Object'],
  ]) {
    it(`tweens a ${tool} drawn in ${mode.toLowerCase()} drawing into a larger one drawn at the end key`, async () => {
      const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
      const stage = page.locator('#drawing-stage');
      const box = await stage.boundingBox();
      const centre = { x: box.width / 2, y: box.height / 2 };
      await page.getByLabel('Drawing mode').selectOption(mode.toLowerCase());
      await page.locator(`[data-drawing-tool="${tool}"]`).click();
      await waitForStagePixel(page, centre.x, centre.y, '#ffffffff');
      // Frame 1: a 160 × 120 shape left of the centre.
      await drag(page, { x: box.x + centre.x - 240, y: box.y + centre.y - 60 }, { x: box.x + centre.x - 80, y: box.y + centre.y + 60 });
      await eventually(() => stagePixel(page, centre.x - 160, centre.y), '#6d5efcff', 20_000, 'the first shape');
      // Merged paint is recorded once the geometry worker has normalised the key.
      if (mode === 'Merge') await waitForUndoLabel(page, 'Undo Merge drawing', 20_000);
      // Frame 11: a blank key and a 240 × 180 shape right of the centre.
      await cellMenu(page, 10, 'Insert blank keyframe');
      await waitForStagePixel(page, centre.x - 160, centre.y, '#ffffffff');
      await page.locator(`[data-drawing-tool="${tool}"]`).click();
      await drag(page, { x: box.x + centre.x + 40, y: box.y + centre.y - 90 }, { x: box.x + centre.x + 280, y: box.y + centre.y + 90 });
      await eventually(() => stagePixel(page, centre.x + 160, centre.y), '#6d5efcff', 20_000, 'the second shape');
      if (mode === 'Merge') await waitForUndoLabel(page, 'Undo Merge drawing', 20_000);
      await cellMenu(page, 5, 'Convert to shape tween');
      assert.equal(await status(page), 'Convert to shape tween');
      assert.equal(await page.locator('.notice.error').count(), 0);
      // Frame 6 is halfway: one shape centred on the stage's centre, wider than the first drawing and narrower than the
      // second, and nothing where either drawing was alone.
      await waitForStagePixel(page, centre.x, centre.y, '#6d5efcff');
      const fill = await stageColourBox(page, [0x6d, 0x5e, 0xfc]);
      const width = fill.right - fill.left;
      assert.ok(Math.abs((fill.left + fill.right) / 2 - centre.x) <= 6 && width > 165 && width < 235, JSON.stringify({ fill, centre }));
      await waitForStagePixel(page, centre.x - 200, centre.y, '#ffffffff');
    });
  }
});

describe('sound through Import to library…', () => {
  const made = mkdtempSync(join(tmpdir(), 'tavrin-sound-files-'));
  after(() => rmSync(made, { recursive: true, force: true }));

  function ffmpegWav() {
    const path = join(made, 'tone96k.wav');
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=96000:duration=0.5', '-ac', '2', '-c:a', 'pcm_s16le', path]);
    return readFileSync(path);
  }

  function sox32Wav() {
    const path = join(made, 'tone32.wav');
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '32', '-e', 'signed-integer', path, 'synth', '0.3', 'sine', '440']);
    return readFileSync(path);
  }

  async function saveAs(page, name) {
    await chooseMenuItem(page, 'File', 'Save');
    await page.locator('.file-dialog .name-input').fill(name);
    await page.locator('.file-dialog button[type="submit"]').click();
    await page.locator('.file-dialog').waitFor({ state: 'detached' });
  }

  async function importThroughMenu(page, name, buffer, mimeType = 'audio/wav') {
    const chooser = page.waitForEvent('filechooser');
    await chooseMenuItem(page, 'File', 'Import to library…');
    await (await chooser).setFiles({ name, mimeType, buffer });
    const dialog = page.locator('dialog.audio-import-dialog[open]');
    await dialog.getByText(`Selected: ${name}`).waitFor();
    await dialog.getByRole('button', { name: 'Import audio asset' }).click();
    return dialog;
  }

  const library = (page) => page.getByRole('region', { name: 'Library' });
  const row = (page, name) => library(page).locator('.library-row', { has: page.locator('.library-name', { hasText: name }) });

  it('imports a 16-bit 96 kHz WAV made by ffmpeg, places it, saves and reopens it', async () => {
    const bytes = ffmpegWav();
    // ffmpeg writes the extensible format chunk at this rate.
    assert.equal(bytes.readUInt16LE(20), 0xfffe);
    const page = await browser.openEditor();
    await saveAs(page, 'Tone');
    const dialog = await importThroughMenu(page, 'Tone96k.wav', bytes);
    await dialog.getByText('Audio asset imported. Use Control › Edit audio clips... to place it on the timeline.').waitFor();
    await page.keyboard.press('Escape');
    await waitForUndoLabel(page, 'Undo Import audio asset');
    await row(page, 'Tone96k.wav').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Properties…' }).click();
    await library(page).getByRole('group', { name: 'Tone96k.wav properties' }).getByRole('button', { name: 'Place audio on timeline' }).click();
    await waitForUndoLabel(page, 'Undo Place library audio on timeline');
    await chooseMenuItem(page, 'File', 'Save');
    await page.locator('.saved-state').filter({ hasNotText: /unsaved/i }).waitFor();
    const stored = readdirSync(join(root, 'Tone.tvn', 'assets', 'audio'));
    assert.equal(stored.length, 1);
    assert.ok(readFileSync(join(root, 'Tone.tvn', 'assets', 'audio', stored[0])).equals(bytes), 'the WAV is stored byte for byte');

    const reopened = await browser.newPage();
    await reopened.goto(`${browser.url}/index.html`);
    await reopened.locator('#startup-open').click();
    await reopened.locator('#startup-screen').waitFor({ state: 'detached' });
    await chooseMenuItem(reopened, 'File', 'Open .tvn folder…');
    await reopened.locator('.file-dialog .project-folder-choice', { hasText: 'Tone' }).click();
    await reopened.locator('.file-dialog').waitFor({ state: 'detached' });
    await row(reopened, 'Tone96k.wav').waitFor();
    await chooseMenuItem(reopened, 'Control', 'Edit audio clips...');
    const clip = reopened.locator('dialog.audio-clips-dialog[open] .audio-clip-row', { hasText: 'Clip 1' });
    assert.match(await clip.locator('.audio-clip-asset option:checked').textContent(), /^Tone96k\.wav — assets\/audio\//);
  });

  /** A short stereo tone encoded by ffmpeg into `name`, whose extension picks the container. */
  function ffmpegTone(name, ...codec) {
    const path = join(made, name);
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=0.3', '-ac', '2', ...codec, path]);
    return readFileSync(path);
  }

  it('names FLAC, M4A and Ogg Vorbis files made by ffmpeg and what it imports instead', async () => {
    const page = await browser.openEditor();
    await saveAs(page, 'Kinds');
    for (const [name, mimeType, codec, kind] of [
      ['Tone.flac', 'audio/flac', ['-c:a', 'flac'], 'FLAC'],
      ['Tone.m4a', 'audio/mp4', ['-c:a', 'aac'], 'M4A (MPEG-4)'],
      ['Tone.ogg', 'audio/ogg', ['-c:a', 'libvorbis'], 'Ogg Vorbis'],
    ]) {
      const dialog = await importThroughMenu(page, name, ffmpegTone(name, ...codec), mimeType);
      await dialog.getByText(`This is ${kind} audio. Import MP3, Ogg Opus or 16-bit PCM WAV.`).waitFor();
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.equal(await row(page, name).count(), 0);
    }
  });

  it('refuses a 32-bit WAV made by sox with a sentence naming what is supported', async () => {
    const page = await browser.openEditor();
    await saveAs(page, 'Loud');
    const dialog = await importThroughMenu(page, 'Loud.wav', sox32Wav());
    await dialog.getByText('Only PCM16 WAV encoding is supported.').waitFor();
    assert.equal(await dialog.getByText('Unsupported WAV format extension.').count(), 0);
    await page.keyboard.press('Escape');
    assert.equal(await row(page, 'Loud.wav').count(), 0);
  });
});

// Live motion in Chromium: a document whose only layer moves a square in a
// live span is opened from a project folder; the editing stage draws the
// sampled frame inside the span, and "Preview live timeline…" renders a
// chosen frame as an image, driven from the keyboard and with the pointer.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { undoLabel } from './stageChecks.mjs';
import { cellPoint } from './tweenFrames.mjs';

let browser;
let root;
before(async () => {
  root = mkdtempSync(join(tmpdir(), 'tavrin-live-preview-'));
  browser = await startBrowser({ projectsRoot: root, oneTab: true });
});
after(async () => {
  await browser?.close();
  rmSync(root, { recursive: true, force: true });
});

const square = (x) => ({ id: 'sq', kind: 'rectangle', x, y: 60, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });

/**
 * Saves an empty document to make a project folder, then writes a copy of it
 * whose one layer moves the square from x 0 (frame 1) to x 200 (frame 11) in a
 * live span on a white 240 × 160 stage.
 */
async function liveFolder(page) {
  await chooseMenuItem(page, 'File', 'Save');
  await page.locator('.file-dialog .name-input').fill('Empty');
  await page.locator('.file-dialog button[type="submit"]').click();
  await page.locator('.saved-state', { hasText: 'Saved to folder' }).waitFor();
  const folder = join(root, 'Live square.tvn');
  cpSync(join(root, 'Empty.tvn'), folder, { recursive: true });
  const manifest = JSON.parse(readFileSync(join(folder, 'project.json'), 'utf8'));
  Object.assign(manifest.document, { name: 'Live square', width: 240, height: 160, background: '#ffffff', duration: 12 });
  writeFileSync(join(folder, 'project.json'), JSON.stringify(manifest));
  const track = { id: 'track', name: 'Track', visible: true, locked: false, keys: [{ frame: 0, ref: 'track:0' }, { frame: 10, ref: 'track:10' }], liveMotionSpans: [{ id: 'live', start: 0, end: 10, ease: 'linear' }] };
  writeFileSync(join(folder, manifest.timeline), JSON.stringify([track]));
  writeFileSync(join(folder, manifest.vectors), JSON.stringify({ 'track:0': [square(0)], 'track:10': [square(200)] }));
  await chooseMenuItem(page, 'File', 'Open .tvn folder…');
  await page.locator('.file-dialog .project-folder-choice', { hasText: 'Live square' }).click();
  await page.locator('.file-dialog').waitFor({ state: 'detached' });
}

/** The horizontal extent, in canvas pixels, of the square's blue on the editing stage, or null. */
function stageBlue(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('drawing-stage');
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let left = Infinity;
    let right = -Infinity;
    for (let y = 0; y < height; y += 2) {
      for (let x = 0; x < width; x += 1) {
        const i = 4 * (y * width + x);
        if (data[i] === 0x2a && data[i + 1] === 0x6f && data[i + 2] === 0xdb) {
          left = Math.min(left, x);
          right = Math.max(right, x);
        }
      }
    }
    return Number.isFinite(left) ? { left, right } : null;
  });
}

/** The colour of a pixel of the shown live pose image, in document pixels, as "#rrggbb". */
function posePixel(page, x, y) {
  return page.evaluate(
    async ([px, py]) => {
      const image = document.querySelector('.live-preview-dialog img');
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const [r, g, b] = context.getImageData(px, py, 1, 1).data;
      return { size: [image.naturalWidth, image.naturalHeight], colour: `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}` };
    },
    [x, y],
  );
}

describe('live motion on the stage and in the preview', () => {
  it('draws the sampled frame on the stage and renders chosen frames in the preview', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    await liveFolder(page);
    const status = page.getByLabel('Live stage status');

    // Frame 1 is the span's start key; frame 6 lies inside the span and is sampled once the live stage is ready.
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text') !== null);
    const start = await stageBlue(page);
    assert.ok(start, 'the start key is drawn');
    const cell = await cellPoint(page, 5);
    await page.mouse.click(cell.x, cell.y);
    await status.filter({ hasText: 'Drag tween artwork with Selection to create a key. Other sampled edits are read-only.' }).waitFor();
    let inside = await stageBlue(page);
    for (let tries = 0; (!inside || inside.left === start.left) && tries < 50; tries += 1) {
      await page.waitForTimeout(20);
      inside = await stageBlue(page);
    }
    // Frame 6 stands half way from x 0 to x 200: 100 units right of the start key, 100 canvas pixels at zoom 1.
    assert.equal(inside?.left - start.left, 100, 'the sampled square is drawn 100 pixels right of the start key');
    assert.equal(inside.right - inside.left, start.right - start.left);

    // Keyboard: the dialog opens on the frame field; frame 11 is rendered with Enter on the render button.
    await chooseMenuItem(page, 'Control', 'Preview live timeline…');
    const dialog = page.locator('dialog.dialog.live-preview-dialog');
    await dialog.waitFor();
    const field = dialog.getByLabel('Live preview frame');
    assert.equal(await field.evaluate((element) => element === document.activeElement), true);
    assert.equal(await field.inputValue(), '6');
    const clear = dialog.getByRole('button', { name: 'Clear live preview' });
    assert.equal(await clear.isDisabled(), true);
    await page.keyboard.press('Control+a');
    await page.keyboard.type('11');
    assert.equal(await dialog.getByRole('status').textContent(), 'Ready to render. Artwork and history are unchanged.');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await dialog.getByRole('status').filter({ hasText: 'Live pose at frame 11. Artwork and history are unchanged.' }).waitFor();
    assert.equal(await dialog.locator('figcaption').textContent(), 'Live frame 11 · unapplied');
    assert.deepEqual(await posePixel(page, 220, 80), { size: [240, 160], colour: '#2a6fdb' });
    assert.equal((await posePixel(page, 20, 80)).colour, '#ffffff');

    // Pointer: frame 6 puts the square at x 100–140.
    await field.fill('6');
    assert.equal(await dialog.locator('figure').count(), 0);
    await dialog.getByRole('button', { name: 'Render live pose' }).click();
    await dialog.getByRole('status').filter({ hasText: 'Live pose at frame 6. Artwork and history are unchanged.' }).waitFor();
    assert.equal((await posePixel(page, 120, 80)).colour, '#2a6fdb');
    assert.equal((await posePixel(page, 220, 80)).colour, '#ffffff');
    const image = dialog.getByRole('img', { name: 'Live motion pose' });
    assert.equal(await image.getAttribute('draggable'), 'false');
    await clear.click();
    assert.equal(await dialog.getByRole('status').textContent(), 'Live preview cleared.');
    assert.equal(await image.count(), 0);
    assert.equal(await dialog.getByRole('button', { name: 'Render live pose' }).evaluate((element) => element === document.activeElement), true);

    // A frame outside the document is refused in the status line.
    await field.fill('13');
    await dialog.getByRole('button', { name: 'Render live pose' }).click();
    await dialog.getByRole('status').filter({ hasText: /^Error: / }).waitFor();

    // Escape closes the preview and the focus returns to the Control menu; the history is unchanged.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-application-menu')), 'Control');
    assert.equal(await undoLabel(page), 'Undo');

    // Test Movie opens Test live movie for this document, with the focus on the preview clocks button.
    await chooseMenuItem(page, 'Control', 'Test movie');
    const movie = page.locator('dialog.dialog.live-movie-dialog');
    await movie.waitFor();
    const clocks = movie.getByRole('button', { name: 'Pause preview clocks' });
    assert.equal(await clocks.evaluate((element) => element === document.activeElement), true);
    await movie.getByLabel('Live movie status').filter({ hasText: 'Live movie ready. Scripts are disabled.' }).waitFor();
    // Space on the focused clocks button pauses them; the root then stands still until a step.
    await page.keyboard.press('Space');
    await movie.getByRole('button', { name: 'Play preview clocks' }).waitFor();
    await movie.getByLabel('Live movie status').filter({ hasText: 'Live movie ready. Scripts are disabled.' }).waitFor();
    const position = movie.getByLabel('Live movie position');
    const before = await position.textContent();
    const [, frame, tick] = before.match(/^Frame (\d+) · Tick (\d+) · Root playing$/).map(Number);
    await movie.getByRole('button', { name: 'Step live preview' }).click();
    await position.filter({ hasText: `Frame ${(frame % 12) + 1} · Tick ${tick + 1} · Root playing` }).waitFor();
    await movie.getByLabel('Live movie status').filter({ hasText: 'Live movie ready. Scripts are disabled.' }).waitFor();
    assert.equal(await movie.getByLabel('Live movie buttons').textContent(), 'Button: None · Activations: 0');
    // The drawn frame: the square sits where the live span puts it at the shown frame.
    const shownFrame = Number((await position.textContent()).match(/^Frame (\d+)/)[1]) - 1;
    const moviePixel = (x, y) =>
      movie.locator('canvas').evaluate((canvas, [px, py]) => {
        const [r, g, b, a] = canvas.getContext('2d').getImageData(px, py, 1, 1).data;
        return `#${[r, g, b, a].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
      }, [x, y]);
    const left = shownFrame >= 10 ? 200 : shownFrame * 20;
    assert.equal(await moviePixel(left + 20, 80), '#2a6fdbff');
    assert.equal(await moviePixel(left + 20, 20), '#ffffffff');
    // Restart returns to tick 0 at the opening frame; Escape closes and the focus returns to the Control menu.
    await movie.getByRole('button', { name: 'Restart live movie' }).click();
    await position.filter({ hasText: 'Frame 6 · Tick 0 · Root playing' }).waitFor();
    await page.keyboard.press('Escape');
    await movie.waitFor({ state: 'detached' });
    assert.deepEqual(
      page.messages.filter((message) => message.type === 'error' || message.type === 'pageerror'),
      [],
    );
  });
});

// The Motion panel makes a remembered span from the selected frame range, and
// the Shared motion endpoint panel moves the key two spans share; each is one
// undo step with its own label. A running bake of the remembered timeline is
// cancelled from the status bar or with Escape and changes nothing. The
// panel's motion path is drawn over the stage, where its handles drag.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { stagePixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

const square = (x) => ({ id: 'walker', kind: 'rectangle', x, y: 200, width: 80, height: 80, rotation: 0, strokeWidth: 1, fill: '#3366cc', stroke: '#3366cc', points: [] });

/** An object layer with the square at x 100, 300 and 500 on frames 0, 10 and 20, over `duration` frames. */
const framesOf = (duration) =>
  JSON.stringify({
    format: 'tavrin-frames-1',
    duration,
    tracks: [{ mode: 'object', keys: [0, 10, 20].map((frame) => ({ frame, shapes: [square(100 + frame * 20)] })) }],
  });
const FRAMES = framesOf(21);

function clipboardWith(text) {
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { readText: async () => text, writeText: async () => {} } });
}

async function cellPoint(page, frame) {
  const box = await page.locator('canvas.timeline-grid').boundingBox();
  return { x: box.x + frame * 18 + 9, y: box.y + 25 + 14 };
}

async function selectRange(page, first, last) {
  const a = await cellPoint(page, first);
  const b = await cellPoint(page, last);
  await page.mouse.click(a.x, a.y);
  await page.keyboard.down('Shift');
  await page.mouse.click(b.x, b.y);
  await page.keyboard.up('Shift');
}

async function insertFrames(page) {
  await page.locator('.drawing-mode-controls select').first().selectOption('object');
  const cell = await cellPoint(page, 0);
  await page.mouse.click(cell.x, cell.y);
  await page.mouse.click(cell.x, cell.y, { button: 'right' });
  await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: 'Insert Tavrin Frame JSON', exact: true }).click();
  await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent?.endsWith('Tavrin Frame JSON'), null, { timeout: 5000 }).catch(async (error) => {
    throw new Error(`${error.message}: ${await page.locator('.statusbar').textContent()} ${await page.locator('.notice').allTextContents()}`);
  });
}

describe('the Motion panel', () => {
  it('creates remembered motion over the selected frames as one undo step', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await insertFrames(page);
    await selectRange(page, 0, 10);
    const panel = page.getByRole('region', { name: 'Motion' });
    await panel.getByRole('button', { name: 'Create remembered motion', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Create remembered motion');
    assert.equal(await panel.getByRole('status').first().textContent(), 'Opacity inherits global easing');

    await selectRange(page, 20, 10);
    await panel.getByRole('button', { name: 'Create remembered motion', exact: true }).click();
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Create remembered motion');

    // On frame 10 the key ends one span and starts the next: the endpoint panel shows.
    const cell = await cellPoint(page, 10);
    await page.mouse.click(cell.x, cell.y);
    const endpoint = page.getByRole('region', { name: 'Shared motion endpoint' });
    await endpoint.waitFor();
    await page.locator('#drawing-stage').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+a');
    const moveX = endpoint.getByLabel('Move X', { exact: true });
    await moveX.fill('40');
    await moveX.press('Tab');
    await endpoint.getByRole('button', { name: 'Move endpoint and refresh both spans' }).click();
    await waitForUndoLabel(page, 'Undo Translate shared motion endpoint');
  });

  it('previews remembered motion by drawing the sampled scene at the preview frame', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await insertFrames(page);
    await selectRange(page, 0, 10);
    const panel = page.getByRole('region', { name: 'Motion' });
    await panel.getByRole('button', { name: 'Create remembered motion', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Create remembered motion');
    await panel.getByRole('button', { name: 'Preview remembered motion…', exact: true }).click();
    const preview = panel.getByRole('group', { name: 'Remembered motion preview' });
    const canvas = preview.getByLabel('Sampled remembered motion');
    await canvas.waitFor();
    const pixel = (x, y) =>
      canvas.evaluate((element, [px, py]) => Array.from(element.getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3)), [x, y]);
    const blue = [0x33, 0x66, 0xcc];
    // Frame 3 (document frame 2) samples the square at x 140: the authored keys show it at 100 and 300.
    assert.deepEqual(await pixel(180, 240), blue);
    assert.notDeepEqual(await pixel(110, 240), blue);
    const frame = preview.getByLabel('Preview frame', { exact: true });
    await frame.fill('9');
    await frame.press('Tab');
    // Document frame 8: the square at x 260.
    await page.waitForFunction(() => {
      const element = document.querySelector('canvas[aria-label="Sampled remembered motion"]');
      return Array.from(element.getContext('2d').getImageData(330, 240, 1, 1).data.slice(0, 3)).join() === '51,102,204';
    }, null, { timeout: 5000 });
    assert.notDeepEqual(await pixel(180, 240), blue);
    await page.close();
  });

  it('cancels a running remembered bake from the status bar or with Escape, leaving the document as it was', async () => {
    // A long timeline keeps the bake running, one frame per turn of the event loop, until it is cancelled.
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: framesOf(3000) });
    await insertFrames(page);
    await selectRange(page, 0, 10);
    await page.getByRole('region', { name: 'Motion' }).getByRole('button', { name: 'Create remembered motion', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Create remembered motion');
    for (const cancel of [() => page.locator('.statusbar .bake-cancel').click(), () => page.keyboard.press('Escape')]) {
      await page.locator('nav.menubar [data-application-menu="Control"]').click();
      await page.locator('#application-menu-Control .menu-item', { hasText: 'Bake remembered timeline to editable keys' }).click();
      await page.locator('.statusbar .bake-cancel').waitFor();
      await cancel();
      await page.locator('.notice', { hasText: 'Remembered bake cancelled.' }).waitFor();
      assert.equal(await page.locator('.statusbar .bake-cancel').count(), 0);
      await waitForUndoLabel(page, 'Undo Create remembered motion');
      await page.locator('.notice').getByRole('button', { name: 'Dismiss' }).click();
    }
  });

  it('draws the motion path over the stage, where dragging a handle edits it', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await insertFrames(page);
    await selectRange(page, 0, 10);
    const panel = page.getByRole('region', { name: 'Motion' });
    await panel.getByLabel('Motion path Position path', { exact: true }).check();
    const endHandle = panel.getByRole('button', { name: 'Motion path end handle', exact: true });
    assert.equal(await endHandle.getAttribute('cy'), '100');
    // The square shown on frame 10 (document x 299.5…380.5 with its stroke) gives the stage's scale and origin.
    const square = await page.evaluate(() => {
      const canvas = document.getElementById('drawing-stage');
      const d = window.devicePixelRatio || 1;
      const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let left = Infinity;
      let right = -Infinity;
      let top = Infinity;
      for (let y = 0; y < height; y += 1)
        for (let x = 0; x < width; x += 1) {
          const i = (y * width + x) * 4;
          if (data[i] === 0x33 && data[i + 1] === 0x66 && data[i + 2] === 0xcc) {
            left = Math.min(left, x);
            right = Math.max(right, x);
            top = Math.min(top, y);
          }
        }
      return { left: left / d, right: (right + 1) / d, top: top / d };
    });
    const scale = (square.right - square.left) / 81;
    const screen = (x, y) => ({ x: square.left + (x - 299.5) * scale, y: square.top + (y - 199.5) * scale });
    const box = await page.locator('#drawing-stage').boundingBox();
    // The end handle at document (300, 100) is drawn over the stage: white inside, the path colour around.
    const handle = screen(300, 100);
    assert.equal(await stagePixel(page, handle.x, handle.y), '#ffffffff');
    // Its outline, about 6 screen pixels out, is stroked in the path's blue.
    const ring = await Promise.all([3, 4, 5, 6, 7, 8, 9].map((dx) => stagePixel(page, handle.x + dx, handle.y)));
    assert.ok(ring.includes('#52baffff'), `outline pixels ${ring}`);
    await page.mouse.move(box.x + handle.x, box.y + handle.y);
    await page.mouse.down();
    await page.mouse.move(box.x + handle.x + 20, box.y + handle.y + 10, { steps: 4 });
    await page.mouse.up();
    const cx = Number(await endHandle.getAttribute('cx'));
    const cy = Number(await endHandle.getAttribute('cy'));
    assert.ok(Math.abs(cx - (300 + 20 / scale)) < 1 / scale && Math.abs(cy - (100 + 10 / scale)) < 1 / scale, `end handle at ${cx}, ${cy}`);
    // The press went to the handle, not to the stage tools: the square stays where it was.
    const inside = screen(340, 240);
    assert.equal(await stagePixel(page, inside.x, inside.y), '#3366ccff');
  });
});

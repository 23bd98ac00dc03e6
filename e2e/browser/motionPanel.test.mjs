// The Motion panel makes a remembered span from the selected frame range, and
// the Shared motion endpoint panel moves the key two spans share; each is one
// undo step with its own label. A running bake of the remembered timeline is
// cancelled from the status bar or with Escape and changes nothing. The
// panel's motion path is drawn over the stage, where its handles drag and
// freehand waypoints are captured; node hints are picked on the stage.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
import { stageColourBox, stagePixel, undoLabel, waitForStagePixel, waitForUndoLabel } from './stageChecks.mjs';
import { cellPoint, clipboardWith, insertObjectFrames } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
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

/** A closed Bezier square of side 80 with its top left corner at (x, 200). */
const bezierSquare = (x) => ({
  ...square(x),
  kind: 'bezier',
  closed: true,
  nodes: [
    { x: 0, y: 0 },
    { x: 80, y: 0 },
    { x: 80, y: 80 },
    { x: 0, y: 80 },
  ],
});
/** The Bezier square at x 100 on frame 0 and at x 300 on frame 10. */
const BEZIER_FRAMES = JSON.stringify({
  format: 'tavrin-frames-1',
  duration: 11,
  tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: [bezierSquare(100 + frame * 20)] })) }],
});

async function selectRange(page, first, last) {
  const a = await cellPoint(page, first);
  const b = await cellPoint(page, last);
  await page.mouse.click(a.x, a.y);
  await page.keyboard.down('Shift');
  await page.mouse.click(b.x, b.y);
  await page.keyboard.up('Shift');
}

/**
 * The stage's scale (the zoom chosen in the toolbar) and a document-to-stage
 * mapping centred on the square shown on frame 10, whose fill is centred on
 * document (340, 240).
 */
async function squareMapping(page) {
  const centre = await page.evaluate(() => {
    const canvas = document.getElementById('drawing-stage');
    const d = window.devicePixelRatio || 1;
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let sumX = 0;
    let sumY = 0;
    let count = 0;
    for (let y = 0; y < height; y += 1)
      for (let x = 0; x < width; x += 1) {
        const i = (y * width + x) * 4;
        if (data[i] === 0x33 && data[i + 1] === 0x66 && data[i + 2] === 0xcc) {
          sumX += x + 0.5;
          sumY += y + 0.5;
          count += 1;
        }
      }
    return { x: sumX / count / d, y: sumY / count / d };
  });
  const scale = Number(await page.locator('select.stage-zoom').inputValue());
  return { scale, screen: (x, y) => ({ x: centre.x + (x - 340) * scale, y: centre.y + (y - 240) * scale }) };
}

describe('the Motion panel', () => {
  it('creates remembered motion over the selected frames as one undo step', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await insertObjectFrames(page);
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
    await insertObjectFrames(page);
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
    await insertObjectFrames(page);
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
    await insertObjectFrames(page);
    await selectRange(page, 0, 10);
    const panel = page.getByRole('region', { name: 'Motion' });
    await panel.getByLabel('Motion path Position path', { exact: true }).check();
    const endHandle = panel.getByRole('button', { name: 'Motion path end handle', exact: true });
    assert.equal(await endHandle.getAttribute('cy'), '100');
    // The square shown on frame 10 (document x 299.5…380.5 with its stroke) gives the stage's scale and origin.
    const square = await stageColourBox(page, [0x33, 0x66, 0xcc]);
    const scale = (square.right - square.left) / 81;
    const screen = (x, y) => ({ x: square.left + (x - 299.5) * scale, y: square.top + (y - 199.5) * scale });
    const box = await page.locator('#drawing-stage').boundingBox();
    // The end handle at document (300, 100) is drawn over the stage: white inside, the path colour around.
    const handle = screen(300, 100);
    // Its outline, about 6 screen pixels out, is stroked in the path's blue. The
    // stage overlay paints on an animation frame after the panel shows the path.
    const outline = () => Promise.all([3, 4, 5, 6, 7, 8, 9].map((dx) => stagePixel(page, handle.x + dx, handle.y)));
    let ring = await outline();
    for (let frame = 0; frame < 60 && !ring.includes('#52baffff'); frame += 1) {
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      ring = await outline();
    }
    assert.ok(ring.includes('#52baffff'), `outline pixels ${ring}`);
    assert.equal(await stagePixel(page, handle.x, handle.y), '#ffffffff');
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
  it('picks node hints on the stage in hint mode, which takes the press before the path and the artwork', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: BEZIER_FRAMES });
    await insertObjectFrames(page);
    await selectRange(page, 0, 10);
    const { screen } = await squareMapping(page);
    const box = await page.locator('#drawing-stage').boundingBox();
    const press = async (x, y, dx = 0, dy = 0) => {
      const at = screen(x, y);
      await page.mouse.move(box.x + at.x, box.y + at.y);
      await page.mouse.down();
      if (dx !== 0 || dy !== 0) await page.mouse.move(box.x + at.x + dx, box.y + at.y + dy, { steps: 4 });
      await page.mouse.up();
    };
    const panel = page.getByRole('region', { name: 'Motion' });
    await panel.getByLabel('Motion path Position path', { exact: true }).check();
    await panel.getByLabel('Match straight contour nodes', { exact: true }).check();
    await panel.getByLabel('Edit node hints on stage', { exact: true }).check();
    const undo = await undoLabel(page);

    // Anchor 2 of the source, the start key's square at x 100, lies at document (180, 280); the panel chose Source.
    await panel.getByRole('button', { name: 'Source', exact: true }).waitFor();
    assert.equal(await panel.getByRole('button', { name: 'Source', exact: true }).getAttribute('aria-pressed'), 'true');
    await press(180, 280);
    const picked = screen(180, 280);
    await waitForStagePixel(page, picked.x + 5, picked.y, '#ffb347ff');
    await panel.getByRole('button', { name: 'Add 2:…', exact: true }).waitFor();
    // Escape on the stage resets the picks; the anchor is picked again.
    await page.keyboard.press('Escape');
    await panel.getByRole('button', { name: 'Add …:…', exact: true }).waitFor();
    await press(180, 280);
    await panel.getByRole('button', { name: 'Add 2:…', exact: true }).waitFor();
    await panel.getByRole('button', { name: 'Target', exact: true }).click();
    await eventually(() => panel.getByRole('button', { name: 'Target', exact: true }).getAttribute('aria-pressed'), 'true');
    // The end key's square at x 300: its anchor 2 at (380, 280), over the artwork of frame 10.
    await press(380, 280);
    await panel.getByRole('button', { name: 'Add 2:2', exact: true }).click();
    assert.equal(await panel.getByLabel('Interior node pairs', { exact: true }).inputValue(), '2:2');

    // The path's end handle at (300, 100) does not drag while hint mode is on; the artwork was neither moved nor selected.
    await press(300, 100, 20, 10);
    const endHandle = panel.getByRole('button', { name: 'Motion path end handle', exact: true });
    assert.equal(await endHandle.getAttribute('cy'), '100');
    await press(340, 240, 30, 0);
    assert.equal(await undoLabel(page), undo);
    const inside = screen(330, 240);
    assert.equal(await stagePixel(page, inside.x, inside.y), '#3366ccff');

    // With hint mode off the end handle drags again.
    await panel.getByLabel('Edit node hints on stage', { exact: true }).uncheck();
    await panel.getByRole('button', { name: 'Target', exact: true }).waitFor({ state: 'detached' });
    await press(300, 100, 20, 10);
    await eventually(async () => (await endHandle.getAttribute('cy')) !== '100', true);
    await page.close();
  });

  it('captures freehand waypoints on the stage, accepted on release and cancelled with Escape', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await insertObjectFrames(page);
    await selectRange(page, 0, 10);
    const { scale, screen } = await squareMapping(page);
    const box = await page.locator('#drawing-stage').boundingBox();
    const panel = page.getByRole('region', { name: 'Motion' });
    await panel.getByLabel('Motion path Position path', { exact: true }).check();
    const note = page.locator('.stage-note');
    const NOTE = 'Draw intermediate waypoints. Endpoints stay fixed; release accepts, Escape cancels.';

    await panel.getByRole('button', { name: 'Draw freehand waypoints', exact: true }).click();
    assert.equal(await note.textContent(), NOTE);
    // Escape cancels the capture mode and keeps the path.
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Escape');
    await note.waitFor({ state: 'detached' });
    await panel.getByRole('button', { name: 'Draw freehand waypoints', exact: true }).waitFor();
    assert.equal(await panel.getByLabel('Motion path Waypoint segments', { exact: true }).isChecked(), false);

    // A stroke from document (200, 150) to (260, 110), beside the square.
    const undo = await undoLabel(page);
    await panel.getByRole('button', { name: 'Draw freehand waypoints', exact: true }).click();
    await panel.getByRole('button', { name: 'Cancel freehand capture', exact: true }).waitFor();
    const from = screen(200, 150);
    const to = screen(260, 110);
    await page.mouse.move(box.x + from.x, box.y + from.y);
    await page.mouse.down();
    await page.mouse.move(box.x + to.x, box.y + to.y, { steps: 6 });
    await page.mouse.up();
    await note.waitFor({ state: 'detached' });
    assert.equal(await panel.getByLabel('Motion path Waypoint segments', { exact: true }).isChecked(), true);
    assert.equal(await panel.getByLabel('Motion path Curve through waypoints', { exact: true }).isChecked(), false);
    const waypoints = panel.getByRole('button', { name: /^Motion path waypoint \d+ handle$/ });
    const count = await waypoints.count();
    assert.ok(count >= 2 && count <= 7, `${count} waypoints`);
    const at = async (handle) => [Number(await handle.getAttribute('cx')), Number(await handle.getAttribute('cy'))];
    const [firstX, firstY] = await at(waypoints.first());
    const [lastX, lastY] = await at(waypoints.last());
    const near = (a, b) => Math.abs(a - b) <= 1.5 / scale;
    assert.ok(near(firstX, 200) && near(firstY, 150), `first waypoint at ${firstX}, ${firstY}`);
    assert.ok(near(lastX, 260) && near(lastY, 110), `last waypoint at ${lastX}, ${lastY}`);
    // The press went to the capture, not to the stage tools: nothing was drawn or moved.
    assert.equal(await undoLabel(page), undo);
    const inside = screen(340, 240);
    assert.equal(await stagePixel(page, inside.x, inside.y), '#3366ccff');
    await page.close();
  });
});

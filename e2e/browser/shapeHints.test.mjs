// Tween items of the timeline's cell menu in Chromium: a shape tween between
// two keys of inserted frame JSON, its node hints edited, previewed and
// applied in the shape hints editor, a plain key after it and its removal.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** A closed Bezier square of the given corner and size (anchors clockwise from the top left). */
const square = (id, x, size) => ({
  id,
  kind: 'bezier',
  x: 0,
  y: 0,
  width: size,
  height: size,
  rotation: 0,
  strokeWidth: 1,
  fill: '#3366cc',
  stroke: '#000000',
  points: [],
  closed: true,
  nodes: [
    { x, y: 100 },
    { x: x + size, y: 100 },
    { x: x + size, y: 100 + size },
    { x, y: 100 + size },
  ],
});

// Two squares apart, keyed at frames 0 and 6 and held to frame 10.
const frames = JSON.stringify({
  format: 'tavrin-frames-1',
  duration: 11,
  tracks: [
    {
      mode: 'merge',
      keys: [
        { frame: 0, shapes: [square('a', 100, 100), square('b', 400, 100)] },
        { frame: 6, shapes: [square('a', 100, 100), square('b', 400, 100)] },
      ],
    },
  ],
});

function clipboardWith(text) {
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { readText: async () => text, writeText: async () => {} } });
}

/** The centre of a cell of the grid in page pixels (18-pixel cells, 25-pixel ruler, 28-pixel rows). */
async function cellPoint(page, row, frame) {
  const box = await page.locator('canvas.timeline-grid').boundingBox();
  return { x: box.x + frame * 18 + 9, y: box.y + 25 + row * 28 + 14 };
}

async function cellMenu(page, frame) {
  const cell = await cellPoint(page, 0, frame);
  await page.mouse.click(cell.x, cell.y);
  await page.mouse.click(cell.x, cell.y, { button: 'right' });
  const menu = page.getByRole('menu', { name: 'Editing actions' });
  await menu.waitFor();
  return menu;
}

async function runItem(page, frame, name) {
  await (await cellMenu(page, frame)).getByRole('menuitem', { name, exact: true }).click();
}

describe('tween items of the cell menu', () => {
  it('edits the node hints of a shape tween, then inserts a plain key after it and removes it', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: frames });
    const status = page.locator('.statusbar .status-text');
    await runItem(page, 0, 'Insert Tavrin Frame JSON');
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Insert Tavrin Frame JSON');
    await runItem(page, 4, 'Convert to shape tween');
    assert.equal(await status.textContent(), 'Convert to shape tween');

    const menu = await cellMenu(page, 4);
    const items = await menu.getByRole('menuitem').allTextContents();
    assert.deepEqual(items.slice(0, 6), ['Convert to motion tween', 'Convert to shape tween', 'Edit shape hints', 'Edit motion tween easing', 'Remove shape tween', 'Insert frame']);
    assert.equal(items[items.indexOf('Convert to keyframe') + 1], 'Insert plain keyframe');
    await menu.getByRole('menuitem', { name: 'Edit shape hints' }).click();

    const dialog = page.locator('dialog.shape-hints-dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.shape-hints-tween').textContent(), 'Layer 1 · Frames 1-7');
    const pair = dialog.getByRole('combobox', { name: 'Artwork pair' });
    const pairs = await pair.locator('option').allTextContents();
    assert.equal(pairs.length, 2);
    assert.match(pairs[0], /^1\. bezier \(.+\) to bezier \(.+\)$/);
    // The second square picked on the start frame's artwork chooses the second pair.
    await dialog.getByRole('button', { name: 'Pick from start frame' }).click();
    const picked = await dialog.getByRole('img', { name: 'Frame 1 artwork' }).boundingBox();
    await page.mouse.click(picked.x + 350, picked.y + 50);
    assert.equal(await pair.inputValue(), '1');

    const apply = dialog.getByRole('button', { name: 'Apply shape hints' });
    const text = dialog.getByRole('textbox', { name: 'Node pairs' });
    assert.equal(await text.getAttribute('placeholder'), '1:2, 3:4');
    assert.equal(await apply.isDisabled(), true);
    await text.fill('1 to 3');
    await dialog.getByRole('button', { name: 'Preview shape hints' }).click();
    assert.equal(
      await dialog.getByRole('alert').textContent(),
      'Node hints use source:target interior anchor indices, separated by commas; separate contours with semicolons.',
    );
    await text.fill('1:3');
    await dialog.getByRole('button', { name: 'Preview shape hints' }).click();
    assert.equal(await dialog.locator('figcaption').textContent(), 'Frame 4');
    assert.equal(await dialog.getByRole('img', { name: 'Shape tween midpoint' }).count(), 1);
    assert.equal(await apply.isDisabled(), false);
    await text.fill('1:2');
    assert.equal(await apply.isDisabled(), true);
    assert.equal(await dialog.getByText('Shape hints changed. Preview again.').count(), 1);
    await text.fill('1:3');
    await dialog.getByRole('button', { name: 'Preview shape hints' }).click();
    await apply.click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await status.textContent(), 'Edit shape tween hints');

    // Reopened, the second pair shows the hints it stores.
    await runItem(page, 4, 'Edit shape hints');
    await dialog.waitFor();
    await pair.selectOption('1');
    assert.equal(await text.inputValue(), '1:3');
    // Anchors picked on the copy of the stage (scaled by 200 / 960): anchor 1 of the start square, then anchor 2 of the end one.
    await text.fill('');
    await dialog.getByRole('button', { name: 'Pick anchors on stage' }).click();
    const stage = await dialog.getByRole('img', { name: 'Shape hint endpoint artwork' }).boundingBox();
    const scale = 200 / 960;
    await page.mouse.click(stage.x + 500 * scale, stage.y + 100 * scale);
    await page.mouse.click(stage.x + 200 + 500 * scale, stage.y + 200 * scale);
    await dialog.getByRole('button', { name: 'Return to shape hints' }).click();
    assert.equal(await text.inputValue(), '1:2');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });

    // A plain key in the held frames after the tween; then the tween is removed.
    await runItem(page, 8, 'Insert plain keyframe');
    assert.equal(await status.textContent(), 'Insert plain keyframe');
    await runItem(page, 4, 'Remove shape tween');
    assert.equal(await status.textContent(), 'Remove shape tween');
    const afterRemoval = await cellMenu(page, 4);
    assert.equal(await afterRemoval.getByRole('menuitem', { name: 'Edit shape hints' }).isDisabled(), true);
    assert.equal(await afterRemoval.getByRole('menuitem', { name: 'Insert plain keyframe' }).isDisabled(), true);
    await page.keyboard.press('Escape');

    // A cell beyond the duration offers no tween item.
    const future = await cellMenu(page, 65);
    for (const name of ['Convert to motion tween', 'Convert to shape tween', 'Edit shape hints', 'Remove motion tween', 'Insert plain keyframe']) {
      assert.equal(await future.getByRole('menuitem', { name, exact: true }).isDisabled(), true, name);
    }
    await page.keyboard.press('Escape');
  });
});

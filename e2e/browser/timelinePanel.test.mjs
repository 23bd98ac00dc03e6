// The timeline panel in Chromium: cells and ranges chosen on the painted grid
// with the pointer and the keyboard, read back from the live status, a key
// inserted from the panel's header and a key dragged to another frame.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { drawRectangleAtMiddle, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const live = (page) => page.locator('.timeline-live-status').textContent();
const grid = (page) => page.getByRole('img', { name: 'Timeline frames' }).or(page.locator('canvas.timeline-grid'));

/** The centre of a cell of the grid in page pixels (18-pixel cells, 25-pixel ruler, 28-pixel rows). */
async function cellPoint(page, row, frame) {
  const box = await page.locator('canvas.timeline-grid').boundingBox();
  return { x: box.x + frame * 18 + 9, y: box.y + 25 + row * 28 + 14 };
}

describe('the timeline grid', () => {
  it('selects a cell, drags a range and extends it from the keyboard', async () => {
    const page = await browser.openEditor();
    assert.equal(await grid(page).count() >= 1, true);
    const duration = Number((await page.locator('.timeline-readout').textContent()).split('/ ')[1]);

    const cell = await cellPoint(page, 0, 5);
    await page.mouse.click(cell.x, cell.y);
    assert.match(await live(page), /^Frame 6 of \d+\. Layer Layer 1\.$/);
    assert.match(await page.locator('.timeline-readout').textContent(), /^Frame 6 \//);

    const from = await cellPoint(page, 0, 2);
    const to = await cellPoint(page, 0, 6);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 4 });
    await page.mouse.up();
    assert.equal(await live(page), `Frame 7 of ${duration}. Layer Layer 1. Frames 3 to 7 selected.`);

    await page.keyboard.press('Escape');
    assert.equal(await live(page), `Frame 7 of ${duration}. Layer Layer 1.`);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Shift+ArrowRight');
    assert.equal(await live(page), `Frame 10 of ${duration}. Layer Layer 1. Frames 8 to 10 selected.`);
    await page.keyboard.press('Home');
    assert.equal(await live(page), `Frame 1 of ${duration}. Layer Layer 1.`);
    await page.keyboard.press('End');
    assert.equal(await live(page), `Frame ${duration} of ${duration}. Layer Layer 1.`);
  });

  it('scrubs on the ruler and inserts a keyframe at the chosen cell from the header', async () => {
    const page = await browser.openEditor();
    const box = await page.locator('canvas.timeline-grid').boundingBox();
    await page.mouse.move(box.x + 3 * 18 + 9, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x + 8 * 18 + 9, box.y + 10, { steps: 3 });
    await page.mouse.up();
    assert.match(await page.locator('.timeline-readout').textContent(), /^Frame 9 \//);
    await page.locator('.timeline-header').getByRole('button', { name: 'Keyframe', exact: true }).click();
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Insert keyframe');
  });

  it('right-clicking a cell chooses it and runs a key command from its menu as one step', async () => {
    const page = await browser.openEditor();
    const cell = await cellPoint(page, 0, 4);
    await page.mouse.click(cell.x, cell.y, { button: 'right' });
    const menu = page.getByRole('menu', { name: 'Editing actions' });
    await menu.waitFor();
    const items = await menu.getByRole('menuitem').allTextContents();
    assert.deepEqual(items.slice(0, 2), ['Convert to motion tween', 'Convert to shape tween']);
    assert.match(await live(page), /^Frame 5 of \d+\. Layer Layer 1\.$/);
    await menu.getByRole('menuitem', { name: 'Insert blank keyframe', exact: true }).click();
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Insert blank keyframe');
  });

  it('drags a key along its row as one "Move frame block" step and shows the dropped block selected', async () => {
    const page = await browser.openEditor();
    const cell = await cellPoint(page, 0, 4);
    await page.mouse.click(cell.x, cell.y);
    await page.locator('.timeline-header').getByRole('button', { name: 'Keyframe', exact: true }).click();
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Insert keyframe');
    const to = await cellPoint(page, 0, 9);
    await page.mouse.move(cell.x, cell.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Move frame block');
    assert.match(await live(page), /^Frame 10 of \d+\. Layer Layer 1\.$/);
    await page.keyboard.press('Control+ArrowLeft');
    assert.match(await live(page), /^Frame 1 of \d+\./);
    await page.keyboard.press('Control+ArrowRight');
    assert.match(await live(page), /^Frame 10 of \d+\./);
  });
});

describe('the timeline rows and menus', () => {
  it('toggles a layer from its row and renames it with F2', async () => {
    const page = await browser.openEditor();
    const row = page.locator('.timeline-layers [aria-label="Layer row Layer 1"]');
    const visibility = row.getByRole('button', { name: 'Toggle visibility Layer 1' });
    await visibility.click();
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Toggle layer visibility');
    assert.equal(await visibility.getAttribute('aria-pressed'), 'true');
    const outline = row.getByRole('button', { name: 'Toggle outline Layer 1' });
    assert.equal(await outline.getAttribute('title'), 'Show layer outlines');
    await outline.click();
    assert.equal(await outline.getAttribute('title'), 'Show layer artwork');

    await row.locator('.timeline-layer-name').focus();
    await page.keyboard.press('F2');
    const field = page.getByRole('textbox', { name: 'Rename layer' });
    await field.fill('Walk');
    await field.press('Enter');
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Rename layer');
    assert.equal(await page.locator('.timeline-layers [aria-label="Layer row Walk"]').count(), 1);
    await page.locator('.timeline-layers [aria-label="Layer row Walk"] .timeline-layer-name').dblclick();
    await page.getByRole('textbox', { name: 'Rename layer' }).press('Escape');
    assert.equal(await page.locator('.timeline-layers [aria-label="Layer row Walk"]').count(), 1);
  });

  it('adds a frame label from the cell menu and offers only "Script…" on the ruler', async () => {
    const page = await browser.openEditor();
    const cell = await cellPoint(page, 0, 3);
    await page.mouse.click(cell.x, cell.y, { button: 'right' });
    const menu = page.getByRole('menu', { name: 'Editing actions' });
    await menu.getByRole('menuitem', { name: 'Edit frame label…' }).click();
    const dialog = page.locator('dialog.frame-annotation-dialog');
    await dialog.getByRole('textbox', { name: 'Frame label name' }).fill('  intro ');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Add frame label');
    assert.equal(await page.locator('.timeline-header .timeline-frame-label').textContent(), 'intro');

    const box = await page.locator('canvas.timeline-grid').boundingBox();
    await page.mouse.click(box.x + 2 * 18 + 9, box.y + 10, { button: 'right' });
    assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), ['Script…']);
  });

  it('chooses a future cell beyond the duration, where frame commands are disabled', async () => {
    const page = await browser.openEditor();
    const scroll = page.getByRole('slider', { name: 'Timeline scroll' });
    await scroll.focus();
    await page.keyboard.press('End');
    const first = Number((await scroll.getAttribute('aria-valuetext')).replace('First visible frame ', '')) - 1;
    const duration = Number((await page.locator('.timeline-readout').textContent()).split('/ ')[1]);
    const future = await cellPoint(page, 0, duration - first + 1);
    await page.mouse.click(future.x, future.y, { button: 'right' });
    const menu = page.getByRole('menu', { name: 'Editing actions' });
    await menu.waitFor();
    assert.equal(await menu.getByRole('menuitem', { name: 'Edit frame label…' }).isDisabled(), true);
    assert.equal(await menu.getByRole('menuitem', { name: 'Insert Tavrin Frame JSON' }).isDisabled(), true);
    assert.match(await live(page), new RegExp(`^Frame ${duration} of ${duration}\\.`));
  });
});

describe('tween settings', () => {
  it('edits the easing of the motion tween a drawn key was converted to', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    await drawRectangleAtMiddle(page, 60, 40);
    await waitForUndoLabel(page, 'Undo Merge drawing');
    const status = page.locator('.statusbar .status-text');
    const cell = await cellPoint(page, 0, 0);
    await page.mouse.click(cell.x, cell.y, { button: 'right' });
    const menu = page.getByRole('menu', { name: 'Editing actions' });
    assert.equal(await menu.getByRole('menuitem', { name: 'Edit motion tween easing' }).isDisabled(), true);
    await menu.getByRole('menuitem', { name: 'Convert to motion tween' }).click();
    assert.equal(await status.textContent(), 'Convert to motion tween');
    assert.equal(await page.locator('.timeline-layers .timeline-tween-badge').first().textContent(), 'M');

    await page.mouse.click(cell.x, cell.y, { button: 'right' });
    await menu.getByRole('menuitem', { name: 'Edit motion tween easing' }).click();
    const dialog = page.locator('dialog.tween-settings');
    await dialog.getByRole('combobox', { name: 'Tween easing' }).selectOption('in');
    await dialog.getByRole('button', { name: /^(Apply easing|Create motion tween)$/ }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.match(await status.textContent(), /^(Change open motion tween easing|Convert to motion tween)$/);
  });
});

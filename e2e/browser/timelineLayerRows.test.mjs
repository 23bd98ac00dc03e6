// Layer rows of the timeline in Chromium: dragging them with the pointer and
// with the keyboard (the drop marker on the row under it, a reorder as one
// "Reorder layers" step, a drop into a mask group, a refused drop that
// changes nothing) and a row's menu opened from the keyboard.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const status = (page) => page.locator('.statusbar .status-text').textContent();
const row = (page, name) => page.locator(`.timeline-layers [aria-label="Layer row ${name}"]`);
const rowNames = (page) => page.locator('.timeline-layers .timeline-layer-row .timeline-layer-name').allTextContents();

/** A new document with the layers "Layer 1" to "Layer {count}", top first in the rows. */
async function editorWithLayers(count) {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  for (let added = 1; added < count; added += 1) {
    await page.locator('button[data-application-menu="Insert"]').click();
    await page.locator('#application-menu-Insert .menu-item', { hasText: /^Layer/ }).first().click();
  }
  return page;
}

/**
 * Presses on one row and moves to a point `fraction` of the way down another
 * row; answers the class list of the row under the pointer before the drop.
 */
async function dragRow(page, from, to, fraction, drop = true) {
  const source = await row(page, from).locator('.timeline-layer-name').boundingBox();
  const target = await row(page, to).boundingBox();
  await page.mouse.move(source.x + 10, source.y + source.height / 2);
  await page.mouse.down();
  await page.mouse.move(target.x + 40, target.y + target.height * fraction, { steps: 6 });
  await page.mouse.move(target.x + 41, target.y + target.height * fraction, { steps: 2 });
  const classes = await row(page, to).getAttribute('class');
  if (drop) await page.mouse.up();
  return classes;
}

describe('dragging layer rows with the pointer', () => {
  it('reorders a layer above another as one step and makes it current', async () => {
    const page = await editorWithLayers(3);
    assert.deepEqual(await rowNames(page), ['Layer 3', 'Layer 2', 'Layer 1']);
    const marker = await dragRow(page, 'Layer 1', 'Layer 3', 0.25);
    assert.match(marker, /\blayer-drop-above\b/);
    await waitForUndoLabel(page, 'Undo Reorder layers');
    assert.deepEqual(await rowNames(page), ['Layer 1', 'Layer 3', 'Layer 2']);
    assert.match(await row(page, 'Layer 1').getAttribute('class'), /\bcurrent\b/);
    assert.equal(await page.locator('.timeline-layers .layer-drop-above, .timeline-layers .layer-drop-below, .timeline-layers .layer-drop-inside').count(), 0);

    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    assert.deepEqual(await rowNames(page), ['Layer 3', 'Layer 2', 'Layer 1']);
  });

  it('drops a layer into a mask group and refuses to drag a masked layer out of it', async () => {
    const page = await editorWithLayers(4);
    await row(page, 'Layer 2').click({ button: 'right' });
    await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: 'Convert to mask layer' }).click();
    assert.match(await row(page, 'Layer 1').getAttribute('class'), /\bmasked-layer\b/);

    const marker = await dragRow(page, 'Layer 3', 'Layer 1', 0.5);
    assert.match(marker, /\blayer-drop-inside\b/);
    await waitForUndoLabel(page, 'Undo Edit layer properties');
    assert.deepEqual(await rowNames(page), ['Layer 4', 'Layer 2', 'Layer 3', 'Layer 1']);
    assert.match(await row(page, 'Layer 3').getAttribute('class'), /\bmasked-layer\b/);

    await dragRow(page, 'Layer 1', 'Layer 4', 0.25);
    assert.equal(await page.locator('.notice.error span').textContent(), 'Error: Keep masked layers inside their mask group when reordering.');
    assert.deepEqual(await rowNames(page), ['Layer 4', 'Layer 2', 'Layer 3', 'Layer 1']);
    assert.equal(await status(page), 'Edit layer properties');
  });
});

describe('scrolling the layer rows while dragging', () => {
  it('scrolls the rows by one near the bottom of the list and drops on a row that was hidden', async () => {
    const page = await editorWithLayers(14);
    const scroll = page.getByRole('slider', { name: 'Timeline layer scroll' });
    assert.equal(await scroll.getAttribute('aria-valuetext'), 'First visible layer row 1');
    const shownBefore = await rowNames(page);
    const list = await page.locator('.timeline-layers').boundingBox();
    const source = await row(page, 'Layer 14').locator('.timeline-layer-name').boundingBox();
    await page.mouse.move(source.x + 10, source.y + source.height / 2);
    await page.mouse.down();
    // Each move over the bottom edge is a drag-over; the list scrolls by one row on
    // one at most every 100 ms. Hover there until the fourth row (or, when a slow
    // move spans two scroll ticks, a later one) is the first shown, so rows hidden
    // before the drag reach the middle of the list.
    const firstShown = async () => Number((await scroll.getAttribute('aria-valuetext')).replace('First visible layer row ', ''));
    let first = await firstShown();
    for (let step = 0, deadline = Date.now() + 5000; first < 4 && Date.now() < deadline; step += 1) {
      await page.mouse.move(list.x + 40 + (step % 2), list.y + list.height - 6, { steps: 2 });
      first = await firstShown();
    }
    assert.ok(first >= 4 && first <= 6, `the rows scrolled (first row shown: ${first})`);
    const names = await rowNames(page);
    // The lowest rows may be cut off by the list's edge; a row above them is whole.
    const lowest = names[names.length - 3];
    assert.equal(shownBefore.includes(lowest), false);
    const target = await row(page, lowest).boundingBox();
    await page.mouse.move(target.x + 40, target.y + target.height * 0.25, { steps: 2 });
    await page.mouse.move(target.x + 41, target.y + target.height * 0.25);
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Reorder layers');
    const order = await page.evaluate(() => document.querySelector('.timeline-layers [aria-label="Layer row Layer 14"]')?.nextElementSibling?.getAttribute('aria-label'));
    assert.equal(order, `Layer row ${lowest}`);
  });
});

describe('layer rows from the keyboard', () => {
  it("opens a row's menu with Shift+F10 for that row's layer", async () => {
    const page = await editorWithLayers(2);
    assert.match(await row(page, 'Layer 2').getAttribute('class'), /\bcurrent\b/);
    await row(page, 'Layer 1').locator('.timeline-layer-name').focus();
    await page.keyboard.press('Shift+F10');
    await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: 'Hide layer' }).click();
    assert.equal(await status(page), 'Toggle layer visibility');
    assert.equal(await row(page, 'Layer 1').getByRole('button', { name: 'Toggle visibility Layer 1' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await row(page, 'Layer 2').getByRole('button', { name: 'Toggle visibility Layer 2' }).getAttribute('aria-pressed'), 'false');
  });

  it('moves the marker with Alt+arrows, announces it, drops with Enter and cancels with Escape', async () => {
    const page = await editorWithLayers(3);
    await row(page, 'Layer 1').locator('.timeline-layer-name').focus();
    await page.keyboard.press('Alt+ArrowUp');
    const announcement = page.locator('.timeline-drag-status');
    assert.equal(await announcement.textContent(), 'Above Layer 2');
    assert.match(await row(page, 'Layer 2').getAttribute('class'), /\blayer-drop-above\b/);
    await page.keyboard.press('Alt+ArrowUp');
    await page.keyboard.press('Alt+ArrowUp');
    assert.equal(await announcement.textContent(), 'Above Layer 3');
    await page.keyboard.press('Enter');
    assert.equal(await status(page), 'Reorder layers');
    assert.deepEqual(await rowNames(page), ['Layer 1', 'Layer 3', 'Layer 2']);
    // The focus returns to the dropped layer's row once the list shows the new order.
    await page.waitForFunction(() => document.activeElement?.closest('[aria-label="Layer row Layer 1"]') != null);

    await page.keyboard.press('Alt+ArrowDown');
    assert.equal(await announcement.textContent(), 'Below Layer 3');
    await page.keyboard.press('Escape');
    assert.equal(await announcement.textContent(), 'Drag cancelled');
    assert.deepEqual(await rowNames(page), ['Layer 1', 'Layer 3', 'Layer 2']);
    assert.equal(await page.locator('.timeline-layers .layer-drop-below').count(), 0);
    await waitForUndoLabel(page, 'Undo Reorder layers');
    assert.deepEqual(page.messages.filter((message) => message.type === 'error' || message.type === 'pageerror'), []);
  });
});

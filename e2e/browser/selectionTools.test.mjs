// The Selection tool's marquee and lasso on the mounted editing stage: on an
// object-drawing layer they select the shapes they enclose, which the Edit
// menu then groups or deletes as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { drawRectangleAtMiddle, undoLabel, waitForStagePixel as waitForPixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const WHITE = '#ffffffff';
const FILL = '#6d5efcff';

async function editMenuItem(page, label) {
  await page.locator('button[data-application-menu="Edit"]').click();
  return page.locator('#application-menu-Edit .menu-item', { hasText: new RegExp(`^${label}`) }).first();
}

async function drag(page, points) {
  await page.mouse.move(points[0].x, points[0].y);
  await page.mouse.down();
  for (const point of points.slice(1)) await page.mouse.move(point.x, point.y, { steps: 3 });
  await page.mouse.up();
}

/** A new editor with two rectangles side by side on an object-drawing layer, and the Selection tool chosen. */
async function twoRectangles() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  await page.getByLabel('Drawing mode').selectOption('object');
  await waitForUndoLabel(page, 'Undo Change drawing mode');
  const stage = page.locator('#drawing-stage');
  const box = await stage.boundingBox();
  const centre = { x: box.width / 2, y: box.height / 2 };
  const left = { x: centre.x - 100, y: centre.y };
  const right = { x: centre.x + 100, y: centre.y };
  await stage.focus();
  await page.keyboard.press('r');
  for (const middle of [left, right]) {
    await drag(page, [
      { x: box.x + middle.x - 30, y: box.y + middle.y - 30 },
      { x: box.x + middle.x + 30, y: box.y + middle.y + 30 },
    ]);
    await waitForPixel(page, middle.x, middle.y, FILL);
  }
  await waitForUndoLabel(page, 'Undo Draw rectangle');
  await stage.focus();
  await page.keyboard.press('v');
  const at = (p, dx = 0, dy = 0) => ({ x: box.x + p.x + dx, y: box.y + p.y + dy });
  return { page, stage, left, right, at };
}

describe('the Selection tool', () => {
  it('selects both rectangles with a marquee and groups them as one undo step', async () => {
    const { page, left, right, at } = await twoRectangles();
    // A click on empty space clears the selection the drawing left.
    await drag(page, [at(left, -60, -120), at(left, -60, -120)]);
    assert.equal(await (await editMenuItem(page, 'Delete selection')).isDisabled(), true);
    await page.keyboard.press('Escape');
    await drag(page, [at(left, -60, -60), at(right, 0, 0), at(right, 60, 60)]);
    const group = await editMenuItem(page, 'Group selection');
    assert.equal(await group.isDisabled(), false);
    await group.click();
    await waitForUndoLabel(page, 'Undo Group selection');
  });

  it('a marquee around one rectangle selects only it; Delete removes it as one undo step', async () => {
    const { page, stage, left, right, at } = await twoRectangles();
    // Covering only half of the right rectangle does not select it.
    await drag(page, [at(left, -60, -60), at(right, 0, 60)]);
    await stage.focus();
    await page.keyboard.press('Delete');
    await waitForPixel(page, left.x, left.y, WHITE);
    await waitForPixel(page, right.x, right.y, FILL);
    await waitForUndoLabel(page, 'Undo Delete selection');
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, left.x, left.y, FILL);
  });

  it('Delete removes a selection of merge paint as one step, also while nothing has the focus', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const { middle } = await drawRectangleAtMiddle(page, 30, 30);
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await page.keyboard.press('v');
    await page.keyboard.press('Control+a');
    // The control that had the focus went away: the page's body has it.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Delete');
    await waitForPixel(page, middle.x, middle.y, WHITE);
    await waitForUndoLabel(page, 'Undo Delete selection');
    assert.equal(await page.locator('.status-text').textContent(), 'Delete selection');
  });

  const around = (at, middle) => [at(middle, -50, -50), at(middle, 50, -50), at(middle, 50, 50), at(middle, -50, 50), at(middle, -50, -45)];

  it('a freehand lasso around one rectangle selects only it', async () => {
    const { page, stage, left, right, at } = await twoRectangles();
    await page.getByLabel('Gesture').selectOption('lasso');
    await drag(page, around(at, right));
    await stage.focus();
    await page.keyboard.press('Delete');
    await waitForPixel(page, right.x, right.y, WHITE);
    await waitForPixel(page, left.x, left.y, FILL);
    await waitForUndoLabel(page, 'Undo Delete selection');
  });

  it('the Lasso tool with Alt subtracts what it encloses from the selection', async () => {
    const { page, stage, left, right, at } = await twoRectangles();
    await stage.focus();
    await page.keyboard.press('Control+a');
    await page.keyboard.press('l');
    await page.keyboard.down('Alt');
    await drag(page, around(at, left));
    await page.keyboard.up('Alt');
    await stage.focus();
    await page.keyboard.press('Delete');
    await waitForPixel(page, right.x, right.y, WHITE);
    await waitForPixel(page, left.x, left.y, FILL);
    await waitForUndoLabel(page, 'Undo Delete selection');
  });

  it('a polygon of three corners finished with Enter selects the rectangle inside', async () => {
    const { page, stage, left, right, at } = await twoRectangles();
    await page.getByLabel('Gesture').selectOption('polygon');
    for (const corner of [at(left, -60, -60), at(left, 150, -60), at(left, -60, 150)]) await page.mouse.click(corner.x, corner.y);
    await stage.focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Delete');
    await waitForPixel(page, left.x, left.y, WHITE);
    await waitForPixel(page, right.x, right.y, FILL);
    await waitForUndoLabel(page, 'Undo Delete selection');
  });

  it('on a merge layer a marquee selects a paint region whose paint Delete removes as one undo step', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const stage = page.locator('#drawing-stage');
    const { box, middle: centre } = await drawRectangleAtMiddle(page, 80, 40);
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await stage.focus();
    await page.keyboard.press('v');
    // The marquee covers the rectangle's right half.
    await drag(page, [
      { x: box.x + centre.x, y: box.y + centre.y - 80 },
      { x: box.x + centre.x + 120, y: box.y + centre.y + 80 },
    ]);
    await page.locator('.status-text', { hasText: 'Paint region ready: copy, cut or move.' }).waitFor();
    await stage.focus();
    await page.keyboard.press('Delete');
    await waitForUndoLabel(page, 'Undo Delete paint region');
    await waitForPixel(page, centre.x + 40, centre.y, WHITE);
    await waitForPixel(page, centre.x - 40, centre.y, FILL);
  });

  /** Holds the geometry worker's connected-paint requests back until `release` lets them go, so a press can come first. */
  const holdConnectedSearch = (page) =>
    page.evaluate(() => {
      const send = Worker.prototype.postMessage;
      const held = [];
      window.__releaseConnected = () => held.splice(0).forEach((post) => post());
      window.__heldConnected = () => held.length;
      Worker.prototype.postMessage = function (message, ...rest) {
        if (message && typeof message === 'object' && 'connected' in message) {
          window.__connectedAnswered = false;
          this.addEventListener('message', () => (window.__connectedAnswered = true), { once: true });
          held.push(() => send.call(this, message, ...rest));
        }
        else send.call(this, message, ...rest);
      };
    });

  it('a double-click on merge paint selects its connected pieces and nothing else, and a drag begun before the answer goes on', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const stage = page.locator('#drawing-stage');
    const { box, middle } = await drawRectangleAtMiddle(page, 60, 40);
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await stage.focus();
    await page.keyboard.press('v');
    await holdConnectedSearch(page);
    const at = (dx, dy) => ({ x: box.x + middle.x + dx, y: box.y + middle.y + dy });
    const notices = () => page.locator('.notice').allTextContents();
    const connected = page.locator('.status-text', { hasText: /^Selected \d+ connected paint pieces$/ });

    // The first click puts the selection's pivot under the pointer; the second must not move it.
    await page.mouse.dblclick(at(0, 0).x, at(0, 0).y);
    await page.waitForFunction(() => window.__heldConnected() === 1);
    assert.equal(await page.locator('.status-text').textContent(), 'Finding connected paint pieces…');
    await page.evaluate(() => window.__releaseConnected());
    await connected.waitFor();
    assert.deepEqual(await notices(), []);
    assert.equal(await undoLabel(page), 'Undo Merge drawing');

    // A double-click on a pivot the box already showed is the pivot's own: it goes back to the centre.
    const pivotX = page.getByLabel('Pivot X');
    const centreX = await pivotX.inputValue();
    await page.mouse.move(at(0, 0).x, at(0, 0).y);
    await page.mouse.down();
    await page.mouse.move(at(20, 10).x, at(20, 10).y, { steps: 4 });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Move transform pivot');
    assert.notEqual(await pivotX.inputValue(), centreX);
    await page.mouse.dblclick(at(20, 10).x, at(20, 10).y);
    for (let tries = 0; (await pivotX.inputValue()) !== centreX && tries < 50; tries += 1) await page.waitForTimeout(100);
    assert.equal(await pivotX.inputValue(), centreX);
    assert.equal(await page.evaluate(() => window.__heldConnected()), 0);

    // Double-clicked again and dragged at once: the drag moves the paint, then the answer selects.
    await page.mouse.click(at(0, 200).x, at(0, 200).y);
    await page.mouse.dblclick(at(-30, 10).x, at(-30, 10).y);
    await page.waitForFunction(() => window.__heldConnected() === 1);
    await page.mouse.move(at(-30, 10).x, at(-30, 10).y);
    await page.mouse.down();
    await page.mouse.move(at(-30, 60).x, at(-30, 60).y, { steps: 4 });
    await page.evaluate(() => window.__releaseConnected());
    await page.waitForFunction(() => window.__connectedAnswered);
    await page.mouse.move(at(-30, 110).x, at(-30, 110).y, { steps: 4 });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Move selection');
    await connected.waitFor();
    assert.deepEqual(await notices(), []);
    await waitForPixel(page, middle.x, middle.y + 100, FILL);
    await waitForPixel(page, middle.x, middle.y - 30, WHITE);
  });
});


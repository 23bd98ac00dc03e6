// The motion path editor drawn over the symbol timeline preview in Chromium:
// dragging its start control on the preview changes the dialog's path
// setting, and a remembered span created with that path stores it in the
// document after Apply.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

const rectangle = (id, x) => ({ id, kind: 'rectangle', x, y: 150, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
// A 400 × 240 symbol: the preview draws it at scale min(500 / 400, 290 / 240) after a shift of 20 pixels.
const SCALE = 290 / 240;
const project = {
  schemaVersion: 59, id: 'symbol-stage-motion-test', name: 'Symbol stage motion test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...rectangle('placed', 0), y: 0, kind: 'symbol', symbolId: 'slide', width: 40, height: 40 }] }] }],
  assets: [],
  symbols: [{ id: 'slide', name: 'Slide', width: 400, height: 240, shapes: [rectangle('dot', 0)], timeline: { duration: 8, keys: [{ frame: 4, shapes: [rectangle('dot', 300)] }] } }],
};

describe('motion path editor over the symbol preview', () => {
  it('drags the path’s start control on the preview and stores the path with the remembered span', async () => {
    const page = await openRecoveredEditor(browser, project);
    const library = page.getByRole('region', { name: 'Library' });
    await library.locator('.library-row', { has: page.locator('.library-name', { hasText: /^Slide$/ }) }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Edit timeline', exact: true }).click();
    const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
    await workspace.getByRole('button', { name: 'Timeline tools…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Symbol timeline' });
    await dialog.getByRole('heading', { name: 'Timeline: Slide' }).waitFor();
    for (const [name, value] of [['From', 1], ['Through', 5]]) {
      const field = dialog.getByRole('spinbutton', { name, exact: true });
      await field.fill(String(value));
      await field.press('Enter');
    }
    // A new path puts its start control 100 units above the start item's origin (0, 150).
    await dialog.getByRole('checkbox', { name: 'Symbol motion path Position path' }).check();
    await dialog.getByRole('checkbox', { name: 'Edit motion path on symbol stage' }).check();
    await dialog.getByRole('group', { name: 'Symbol stage motion path' }).waitFor();

    const preview = dialog.locator('canvas[aria-label="Symbol timeline preview"]');
    await preview.scrollIntoViewIfNeeded();
    const box = await preview.boundingBox();
    const at = (x, y) => ({ x: box.x + ((20 + x * SCALE) * box.width) / 540, y: box.y + ((20 + y * SCALE) * box.height) / 330 });
    const from = at(0, 50);
    const to = at(40, 70);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 6 });
    await page.mouse.up();

    await dialog.getByRole('checkbox', { name: 'Remember current symbol motion path' }).check();
    await dialog.getByRole('button', { name: 'Create remembered symbol motion', exact: true }).click();
    await dialog.getByRole('button', { name: 'Artwork, frame 3, key' }).waitFor();
    await dialog.getByRole('button', { name: 'Apply symbol timeline' }).click();
    await dialog.waitFor({ state: 'detached' });
    await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
    await workspace.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit symbol timeline');
    const saved = await savedProject(page, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 1);
    const path = saved.symbols[0].timeline.motionSpans[0].path;
    // Pointer positions land on whole device pixels, so the stored offsets are within one pixel of the drag.
    assert.ok(Math.abs(path.startX - 40) < 1 && Math.abs(path.startY + 80) < 1, JSON.stringify(path));
    assert.deepEqual([path.endX, path.endY], [0, -100]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

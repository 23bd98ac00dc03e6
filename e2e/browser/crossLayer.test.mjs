// Cross-layer selection in Chromium: with "Visible unlocked layers" the
// ordinary copy and paste keys copy the picks of two layers and paste them
// back into those layers, and "Group selection…" groups units of two layers
// into one group on a new object layer, each as one undo step; a marquee
// over a merge layer selects its paint through the geometry worker.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { stageColourBox, waitForStagePixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id, x) => ({ id, kind: 'rectangle', x, y: 40, width: 40, height: 30, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
const layer = (id, shapes) => ({ id, name: id, visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes }] });
const project = {
  schemaVersion: 59, id: 'cross', name: 'cross', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [layer('low', [rectangle('a', 40)]), layer('top', [rectangle('b', 160)])],
  assets: [],
};

const withSecondKey = structuredClone(project);
withSecondKey.layers[0].keys.push({ frame: 5, shapes: [rectangle('c', 100)] });

async function openTab(opened = project) {
  const page = await browser.openEditor({
    viewport: { width: 1600, height: 1000 },
    initScript: (text) => localStorage.setItem('tavrin-recovery-v1', text),
    initArgument: JSON.stringify({ project: opened, folder: null, manifest: null }),
  });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url });
  await page.locator('.recovery-notice .recover-changes').click();
  await page.locator('.recovery-notice').waitFor({ state: 'detached' });
  return page;
}

/** The saved layers once the recovery cache holds layers the test accepts. */
async function savedLayers(page, test) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const text = await page.evaluate(() => localStorage.getItem('tavrin-recovery-v1'));
    const layers = text ? JSON.parse(text).project.layers : [];
    if (test(layers) || Date.now() > deadline) return layers;
    await page.waitForTimeout(50);
  }
}

async function visibleUnlockedLayers(page) {
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('v');
  await page.locator('.selection-tool-options select').first().selectOption('visible');
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('Control+a');
}

describe('cross-layer selection', () => {
  it('copies the picks of two layers with the keys and pastes them back into their own layers, 16 units on', async () => {
    const page = await openTab();
    await visibleUnlockedLayers(page);
    assert.equal(await page.locator('.status-text').textContent(), 'Select all visible artwork');
    await page.keyboard.press('Control+c');
    assert.equal(await page.locator('.status-text').textContent(), 'Copied cross-layer artwork. Paste keeps its original layers.');
    await page.keyboard.press('Control+v');
    await waitForUndoLabel(page, 'Undo Paste cross-layer artwork');
    const layers = await savedLayers(page, (each) => each.length === 2 && each.every((one) => one.keys[0].shapes.length === 2));
    assert.deepEqual(
      layers.map((each) => each.keys[0].shapes.map((shape) => [shape.x, shape.y])),
      [[[40, 40], [56, 56]], [[160, 40], [176, 56]]],
    );
  });

  it('groups units of two layers into one group on a new object layer through the dialog', async () => {
    const page = await openTab();
    await visibleUnlockedLayers(page);
    await page.keyboard.press('Control+g');
    const dialog = page.locator('dialog.cross-layer-group');
    await dialog.waitFor();
    await dialog.locator('.cross-layer-group-layer').selectOption({ label: 'New object layer' });
    await dialog.getByRole('button', { name: 'Group selected artwork' }).click();
    await dialog.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Group cross-layer artwork');
    const layers = await savedLayers(page, (each) => each.length === 3);
    assert.deepEqual(layers.slice(0, 2).map((each) => each.keys[0].shapes.length), [0, 0]);
    const grouped = layers[2].keys[0].shapes;
    assert.deepEqual(grouped.map((shape) => [shape.id, shape.x]), [['a', 40], ['b', 160]]);
    assert.equal(grouped[0].groups.length, 1);
    assert.deepEqual(grouped[0].groups, grouped[1].groups);
  });
});

describe('cross-layer paint selection', () => {
  it('selects the paint of a merge layer and the objects above it with one marquee, then deletes them as one step', async () => {
    const paint = (id, x, fill) => ({ ...rectangle(id, x), fill, drawingMode: 'merge' });
    const merged = {
      ...project,
      layers: [{ ...layer('paint', [paint('p', 40, '#2a6fdb'), paint('q', 200, '#db2a2a')]), drawingMode: 'merge' }, layer('top', [rectangle('b', 120)])],
    };
    const page = await openTab(merged);
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('v');
    await page.locator('.selection-tool-options select').first().selectOption('visible');
    // A marquee around the page, which sits in the middle of the stage.
    const box = await page.locator('#drawing-stage').boundingBox();
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await page.mouse.move(x - 300, y - 250);
    await page.mouse.down();
    await page.mouse.move(x + 300, y + 250, { steps: 6 });
    await page.mouse.up();
    await page.locator('.status-text', { hasText: 'Paint selected across layers.' }).waitFor();
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Delete');
    await waitForUndoLabel(page, 'Undo Delete cross-layer artwork');
    const layers = await savedLayers(page, (each) => each.every((one) => one.keys[0].shapes.length === 0));
    assert.deepEqual(layers.map((each) => each.keys[0].shapes.length), [0, 0]);
  });
});

describe('cross-layer paint cut at the selection edge', () => {
  it('drags a marquee across the paint of two merge layers and moves only the part inside; the outside part stays', async () => {
    const paint = (id, y, fill) => ({ ...rectangle(id, 40), y, width: 160, height: 60, fill, drawingMode: 'merge' });
    const merged = {
      ...project,
      layers: [
        { ...layer('blue', [paint('p', 30, '#2a6fdb')]), drawingMode: 'merge' },
        { ...layer('red', [paint('q', 130, '#db2a2a')]), drawingMode: 'merge' },
      ],
    };
    const page = await openTab(merged);
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('v');
    await page.locator('.selection-tool-options select').first().selectOption('visible');
    const stage = await page.locator('#drawing-stage').boundingBox();
    const blue = await stageColourBox(page, [0x2a, 0x6f, 0xdb]);
    const red = await stageColourBox(page, [0xdb, 0x2a, 0x2a]);
    const middle = (blue.left + blue.right) / 2;
    // The marquee takes the right half of both drawings.
    await page.mouse.move(stage.x + middle, stage.y + blue.top - 15);
    await page.mouse.down();
    await page.mouse.move(stage.x + blue.right + 40, stage.y + red.bottom + 15, { steps: 6 });
    await page.mouse.up();
    await page.locator('.status-text', { hasText: 'Paint selected across layers.' }).waitFor();
    // Drag the picked halves to the right by their own width.
    const shift = blue.right - middle;
    const grip = { x: stage.x + (middle + blue.right) / 2, y: stage.y + (blue.top + blue.bottom) / 2 };
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    await page.mouse.move(grip.x + shift, grip.y, { steps: 6 });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Move cross-layer artwork');
    for (const [colour, box, hex] of [[[0x2a, 0x6f, 0xdb], blue, '#2a6fdbff'], [[0xdb, 0x2a, 0x2a], red, '#db2a2aff']]) {
      const y = (box.top + box.bottom) / 2;
      // The left half stays where it was, the right half left a gap and stands one half further on.
      await waitForStagePixel(page, box.left + 5, y, hex);
      await waitForStagePixel(page, box.right - 5, y, '#ffffffff');
      await waitForStagePixel(page, box.right + shift - 5, y, hex);
      const after = await stageColourBox(page, colour);
      assert.ok(Math.abs(after.left - box.left) < 1.5 && Math.abs(after.right - (box.right + shift)) < 1.5, JSON.stringify({ box, after }));
    }
  });
});

describe('multi-frame editing', () => {
  it('moves the artwork of the range from the sidebar as one step and remembers the shared pivot', async () => {
    const page = await openTab(withSecondKey);
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('v');
    // Frames 1 to 7 of both layers.
    const grid = await page.locator('canvas.timeline-grid').boundingBox();
    await page.mouse.move(grid.x + 9, grid.y + 25 + 14);
    await page.mouse.down();
    await page.mouse.move(grid.x + 6 * 18 + 9, grid.y + 25 + 28 + 14, { steps: 4 });
    await page.mouse.up();
    const panel = page.locator('.multi-frame-panel');
    await panel.getByLabel('Move multiple frames').check();
    await panel.getByLabel('Move X').fill('12');
    await panel.getByLabel('Move X').press('Enter');
    await panel.getByRole('button', { name: 'Move multi-frame artwork' }).click();
    await waitForUndoLabel(page, 'Undo Move multi-frame artwork');
    const layers = await savedLayers(page, (each) => each[0].keys[0].shapes[0].x === 52);
    assert.deepEqual(layers.map((each) => each.keys.map((key) => key.shapes[0].x)), [[52, 112], [172]]);
    await panel.getByRole('button', { name: 'Remember pivot' }).click();
    await waitForUndoLabel(page, 'Undo Remember multi-frame pivot');
  });
});

describe('the group hierarchy drag', () => {
  it('drags the selected artwork onto a destination group as one step', async () => {
    const grouped = {
      ...project,
      layers: [layer('only', [{ ...rectangle('a', 4), groups: ['g'] }, { ...rectangle('b', 100), y: 20, width: 200, height: 200 }])],
    };
    const page = await openTab(grouped);
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    await stage.focus();
    await page.keyboard.press('v');
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const panel = page.locator('.hierarchy-panel');
    await panel.locator('.hierarchy-drag-source').dragTo(panel.locator('.hierarchy-target', { hasText: /^g$/ }));
    await waitForUndoLabel(page, 'Undo Move hierarchy selection');
    const layers = await savedLayers(page, (each) => each[0].keys[0].shapes.some((shape) => shape.id === 'b' && shape.groups));
    assert.deepEqual(layers[0].keys[0].shapes.map((shape) => [shape.id, shape.groups]), [['a', ['g']], ['b', ['g']]]);
  });
});

// The symbol timeline editor in Chromium: opened from the symbol workspace
// with "Timeline tools…", a duration and a key are edited on the draft, the
// frame grid undoes and redoes from the keyboard, the preview plays and
// draws the symbol, and Apply hands the draft back to the workspace, whose
// "Save and return to scene" commits it as one undo step. The button test
// drives the Up, Over and Down frames with the pointer and the keyboard.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, openSymbolTimeline, startBrowser } from './harness.mjs';
import { applySymbolTimeline, openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id, fill, size = 20) => ({ id, kind: 'rectangle', x: 0, y: 0, width: size, height: size, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });
const instance = (symbolId) => ({ ...rectangle(`placed-${symbolId}`, '#000000', 40), kind: 'symbol', symbolId });
const project = {
  schemaVersion: 59, id: 'symbol-timeline-test', name: 'Symbol timeline test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [instance('box'), instance('knob')] }] }],
  assets: [],
  symbols: [
    { id: 'box', name: 'Box', width: 40, height: 40, shapes: [rectangle('box-art', '#2a6fdb', 40)], timeline: { duration: 4, keys: [] } },
    {
      id: 'walk', name: 'Walk', width: 40, height: 40, shapes: [rectangle('walk-art', '#2a6fdb', 40)],
      timeline: { duration: 8, keys: [], layers: [{ id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [rectangle('dot', '#d62828', 10)] }, { frame: 2, shapes: [] }] }] },
    },
    {
      id: 'knob', name: 'Knob', width: 40, height: 40, shapes: [rectangle('up', '#2a6fdb', 40)],
      buttonStates: { up: 0, over: 1, down: 2, hit: 3 },
      timeline: { duration: 4, keys: [{ frame: 1, shapes: [rectangle('over', '#d62828', 40)] }, { frame: 2, shapes: [rectangle('down', '#2a9d3a', 40)] }, { frame: 3, shapes: [rectangle('hit', '#000000', 20)] }] },
    },
  ],
};

/** The colour of a canvas pixel as "#rrggbb". */
async function canvasPixel(canvas, x, y) {
  return canvas.evaluate((element, [px, py]) => {
    const [r, g, b] = element.getContext('2d').getImageData(px, py, 1, 1).data;
    return `#${[r, g, b].map((value) => value.toString(16).padStart(2, '0')).join('')}`;
  }, [x, y]);
}

function waitForText(locator, text) {
  return eventually(() => locator.textContent(), text, 2000);
}

describe('symbol timeline editor', () => {
  it('edits the draft, previews it, and applies it through the workspace as one undo step', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { workspace, dialog } = await openSymbolTimeline(page, 'Box');
    await dialog.getByRole('spinbutton', { name: 'Duration' }).fill('6');
    await dialog.getByRole('spinbutton', { name: 'Duration' }).press('Enter');
    await dialog.getByRole('button', { name: 'Artwork, frame 5, hold' }).click();
    await dialog.getByRole('button', { name: 'Insert blank symbol keyframe', exact: true }).click();
    const frameStatus = dialog.locator('.symbol-frame-status');
    assert.equal(await frameStatus.textContent(), 'Keyframe · 5 / 6');
    // Undo and redo from the focused grid cell.
    const cell = dialog.getByRole('button', { name: 'Artwork, frame 5, blank key' });
    await cell.focus();
    await page.keyboard.press('Control+z');
    await dialog.getByRole('button', { name: 'Artwork, frame 5, hold' }).waitFor();
    await dialog.getByRole('button', { name: 'Artwork, frame 5, hold' }).focus();
    await page.keyboard.press('Control+y');
    await cell.waitFor();
    // The preview draws the symbol's artwork at the first frame; playing changes the button's label.
    const preview = dialog.getByRole('img', { name: 'Symbol timeline preview' }).or(dialog.locator('canvas[aria-label="Symbol timeline preview"]'));
    await dialog.getByRole('button', { name: 'Artwork, frame 1, key' }).click();
    assert.equal(await canvasPixel(preview.first(), 100, 100), '#2a6fdb');
    await dialog.getByRole('button', { name: 'Play symbol preview' }).click();
    await dialog.getByRole('button', { name: 'Stop symbol preview' }).click();
    await dialog.getByRole('button', { name: 'Play symbol preview' }).waitFor();
    // Remembered playback prepares a snapshot first, then plays it.
    await dialog.getByRole('checkbox', { name: 'Evaluate remembered animation, including nested children' }).check();
    await dialog.getByRole('button', { name: 'Play symbol preview' }).click();
    await dialog.getByRole('button', { name: 'Stop symbol preview' }).click();
    await dialog.getByRole('button', { name: 'Play symbol preview' }).waitFor();
    assert.equal(await dialog.getByRole('alert').count(), 0);
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => each.symbols[0].timeline.duration === 6);
    assert.deepEqual(saved.symbols[0].timeline, { duration: 6, keys: [{ frame: 4, shapes: [] }] });
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('refuses a key move from the first frame and keeps the draft', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { dialog } = await openSymbolTimeline(page, 'Box');
    await dialog.getByRole('spinbutton', { name: 'Source frame' }).fill('1');
    await dialog.getByRole('spinbutton', { name: 'Source frame' }).press('Enter');
    await dialog.getByRole('button', { name: 'Move symbol keyframe', exact: true }).click();
    assert.equal(await dialog.getByRole('alert').textContent(), 'Only a noninitial keyframe can be moved.');
    assert.equal(await dialog.getByRole('button', { name: 'Undo symbol timeline change' }).isDisabled(), true);
    await dialog.getByRole('button', { name: 'Cancel symbol timeline' }).click();
    await dialog.waitFor({ state: 'detached' });
  });

  it("opens at a frame from the workspace grid's Script… item", async () => {
    const page = await openRecoveredEditor(browser, project);
    const library = page.getByRole('region', { name: 'Library' });
    await library.locator('.library-row', { has: page.locator('.library-name', { hasText: /^Box$/ }) }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Edit timeline', exact: true }).click();
    const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
    await workspace.getByRole('gridcell', { name: 'Artwork frame 3' }).click({ button: 'right' });
    await workspace.getByRole('menuitem', { name: 'Script…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Symbol timeline' });
    await dialog.getByRole('heading', { name: 'Timeline: Box' }).waitFor();
    assert.equal(await dialog.locator('.symbol-frame-status').textContent(), 'Held exposure · 3 / 4');
  });

  it('edits the artwork of the current frame in the frame artwork editor as one draft step', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { workspace, dialog } = await openSymbolTimeline(page, 'Box');
    await dialog.getByRole('button', { name: 'Artwork, frame 3, hold' }).click();
    await dialog.getByRole('button', { name: 'Edit symbol frame artwork' }).click();
    const editor = page.getByRole('dialog', { name: 'Frame 3: Box' });
    await editor.getByRole('button', { name: 'Add symbol rectangle' }).click();
    await editor.getByRole('button', { name: 'Apply symbol changes' }).click();
    await editor.waitFor({ state: 'detached' });
    assert.equal(await dialog.locator('.symbol-frame-status').textContent(), 'Keyframe · 3 / 4');
    await dialog.getByRole('button', { name: 'Undo symbol timeline change' }).click();
    assert.equal(await dialog.locator('.symbol-frame-status').textContent(), 'Held exposure · 3 / 4');
    await dialog.getByRole('button', { name: 'Redo symbol timeline change' }).click();
    await dialog.getByRole('button', { name: 'Apply symbol timeline' }).click();
    await dialog.waitFor({ state: 'detached' });
    await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
    const saved = await savedProject(page, (each) => each.symbols[0].timeline.keys.length === 1);
    const [key] = saved.symbols[0].timeline.keys;
    assert.equal(key.frame, 2);
    assert.deepEqual(key.shapes.map((shape) => shape.kind), ['rectangle', 'rectangle']);
  });

  it('selects a range in the frame grid from the keyboard, duplicates it, and moves it by Alt-drag', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { dialog } = await openSymbolTimeline(page, 'Walk');
    const value = (name) => dialog.getByRole('spinbutton', { name, exact: true }).inputValue();
    await dialog.getByRole('button', { name: 'Top, frame 1, key' }).click();
    await page.keyboard.press('Shift+ArrowRight');
    assert.deepEqual([await value('From'), await value('Through')], ['1', '2']);
    await page.keyboard.press('Control+d');
    // The copy follows the range; the later blank key moves right by two frames.
    assert.deepEqual([await value('From'), await value('Through'), await value('Duration')], ['3', '4', '10']);
    await dialog.getByRole('button', { name: 'Top, frame 3, key' }).waitFor();
    await dialog.getByRole('button', { name: 'Top, frame 5, blank key' }).waitFor();
    // Alt-drag the copy from frame 3 onto frame 7.
    const from = await dialog.getByRole('button', { name: 'Top, frame 3, key' }).boundingBox();
    const to = await dialog.getByRole('button', { name: 'Top, frame 7, blank hold' }).boundingBox();
    await page.keyboard.down('Alt');
    await page.mouse.move(from.x + 14, from.y + 14);
    await page.mouse.down();
    await page.mouse.move(to.x + 14, to.y + 14, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up('Alt');
    await dialog.getByRole('button', { name: 'Top, frame 7, key' }).waitFor();
    assert.deepEqual([await value('From'), await value('Through')], ['7', '8']);
    await dialog.getByRole('button', { name: 'Top, frame 3, blank key' }).waitFor();
    assert.equal(await dialog.getByRole('alert').count(), 0);
  });

  it('tests a button with the pointer and the keyboard', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { dialog } = await openSymbolTimeline(page, 'Knob');
    await dialog.getByRole('button', { name: 'Test button states' }).click();
    const test = page.getByRole('dialog', { name: 'Button state test: Knob' });
    const canvas = test.locator('canvas[aria-label="Button test preview"]');
    const status = test.locator('.button-test-status');
    assert.equal(await status.textContent(), 'State: Up · Activations: 0');
    assert.match(await test.locator('.note').first().textContent(), /^Frames 1 \/ 2 \/ 3 display Up \/ Over \/ Down\. Frame 4 supplies invisible vector Hit geometry\./);
    const box = await canvas.boundingBox();
    // The Hit artwork covers the top-left half of the symbol (20 of its 40 units, 7.25 canvas pixels each).
    const inside = { x: box.x + 20 + 10 * 7.25, y: box.y + 20 + 10 * 7.25 };
    const outside = { x: box.x + 20 + 30 * 7.25, y: box.y + 20 + 30 * 7.25 };
    await page.mouse.move(outside.x, outside.y);
    assert.equal(await status.textContent(), 'State: Up · Activations: 0');
    await page.mouse.move(inside.x, inside.y);
    await waitForText(status, 'State: Over · Activations: 0');
    await page.waitForFunction((element) => element.getContext('2d').getImageData(100, 100, 1, 1).data[0] === 0xd6, await canvas.elementHandle());
    await page.mouse.down();
    await waitForText(status, 'State: Down · Activations: 0');
    await page.mouse.up();
    await waitForText(status, 'State: Over · Activations: 1');
    // A press dragged out and released outside counts nothing.
    await page.mouse.down();
    await page.mouse.move(outside.x, outside.y, { steps: 3 });
    await page.mouse.up();
    await waitForText(status, 'State: Up · Activations: 1');
    await canvas.focus();
    await page.keyboard.down('Space');
    await waitForText(status, 'State: Down · Activations: 1');
    await page.keyboard.up('Space');
    await waitForText(status, 'State: Up · Activations: 2');
    // The remembered evaluation answers the same states once it is ready.
    await test.getByRole('checkbox', { name: 'Evaluate remembered button artwork and nested children' }).check();
    await test.getByText('Remembered button states ready.').waitFor();
    await test.getByRole('button', { name: 'Restart remembered button test' }).waitFor();
    await page.mouse.move(inside.x, inside.y);
    await waitForText(status, 'State: Over · Activations: 2');
    await page.waitForFunction((element) => element.getContext('2d').getImageData(100, 100, 1, 1).data[0] === 0xd6, await canvas.elementHandle());
    await test.getByRole('button', { name: 'Close button test' }).click();
    await test.waitFor({ state: 'detached' });
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

// The symbol workspace in Chromium: a library symbol is opened with "Edit
// timeline", a rectangle is drawn on its artwork, a later frame gets a key,
// and "Save and return to scene" applies it all as one undo step; an
// instance that cannot be shown in place opens in the workspace with its
// scene; cancelling leaves the document alone.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openSymbolWorkspace, startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';
import { undoLabel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id, x) => ({ id, kind: 'rectangle', x, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
const project = {
  schemaVersion: 59, id: 'workspace-test', name: 'Workspace test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{
    id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object',
    keys: [{ frame: 0, shapes: [{ ...rectangle('placed', 40), kind: 'symbol', symbolId: 'box', width: 40, height: 40 }] }],
  }],
  assets: [],
  symbols: [{ id: 'box', name: 'Box', width: 40, height: 40, shapes: [rectangle('box-art', 0)] }],
};

async function openEditor(document = project) {
  return openRecoveredEditor(browser, document);
}

async function openWorkspace(page) {
  const { workspace } = await openSymbolWorkspace(page, 'Box');
  await workspace.getByRole('button', { name: 'Save and return to scene' }).waitFor();
  return workspace;
}

async function drawRectangle(page, workspace, from, to) {
  const editor = workspace.getByRole('region', { name: 'Edit symbol artwork' });
  await editor.getByLabel('Symbol canvas tool').selectOption({ label: 'Draw rectangle' });
  const box = await editor.getByLabel('Symbol artwork canvas').boundingBox();
  await page.mouse.move(box.x + from[0], box.y + from[1]);
  await page.mouse.down();
  await page.mouse.move(box.x + to[0], box.y + to[1], { steps: 4 });
  await page.mouse.up();
}

describe('symbol workspace', () => {
  it('edits artwork and keys of a symbol and returns to the scene as one undo step', async () => {
    const page = await openEditor();
    const workspace = await openWorkspace(page);
    assert.equal(await workspace.locator('.symbol-kind').textContent(), 'Graphic symbol');
    await drawRectangle(page, workspace, [100, 100], [160, 140]);
    await workspace.getByRole('gridcell', { name: 'Artwork frame 3' }).dispatchEvent('pointerdown', { button: 0 });
    await workspace.getByRole('button', { name: 'Insert blank symbol keyframe' }).click();
    assert.equal(await workspace.getByRole('spinbutton', { name: 'Frames' }).inputValue(), '3');
    await workspace.getByRole('button', { name: 'Undo symbol timeline change' }).click();
    assert.equal(await workspace.getByRole('spinbutton', { name: 'Frames' }).inputValue(), '1');
    await workspace.getByRole('button', { name: 'Redo symbol timeline change' }).click();
    await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
    await workspace.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit symbol timeline');
    const saved = await savedProject(page, (each) => each.symbols[0].timeline !== undefined);
    const [box] = saved.symbols;
    assert.equal(box.shapes.length, 2);
    assert.deepEqual(box.timeline, { duration: 3, keys: [{ frame: 2, shapes: [] }] });
    await page.keyboard.press('Control+z');
    const undone = await savedProject(page, (each) => each.symbols[0].timeline === undefined);
    assert.deepEqual(undone.symbols[0].shapes.map((shape) => shape.id), ['box-art']);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('falls back to the workspace, with the scene around it, for an instance that cannot be shown in place', async () => {
    const flat = structuredClone(project);
    flat.layers[0].keys[0].shapes[0].width = 0;
    const page = await openEditor(flat);
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('v');
    await page.keyboard.press('Control+a');
    await page.getByRole('button', { name: 'Edit symbol in stage context' }).click();
    const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
    await workspace.getByRole('button', { name: 'Save and return to scene' }).waitFor();
    assert.equal(await workspace.locator('.symbol-kind').textContent(), 'Graphic symbol · In place');
    await workspace.getByRole('navigation', { name: 'Symbol breadcrumbs' }).getByRole('button', { name: 'Scene 1' }).click();
    await workspace.waitFor({ state: 'detached' });
    // An unchanged symbol is applied without an undo step.
    assert.notEqual(await undoLabel(page), 'Undo Edit symbol timeline');
  });

  it("quick-adds a rectangle and an ellipse of half the symbol's size at its origin with the drawing fill", async () => {
    const page = await openEditor();
    const workspace = await openWorkspace(page);
    const editor = workspace.getByRole('region', { name: 'Edit symbol artwork' });
    await editor.getByRole('button', { name: 'Add symbol rectangle' }).click();
    await editor.getByRole('button', { name: 'Add symbol ellipse' }).click();
    await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
    await workspace.waitFor({ state: 'detached' });
    const saved = await savedProject(page, (each) => each.symbols[0].shapes.length === 3);
    const [definition] = saved.symbols;
    const added = definition.shapes.slice(1).map(({ kind, x, y, width, height, fill, stroke, strokeWidth }) => ({ kind, x, y, width, height, fill, stroke, strokeWidth }));
    // The fill is the editor's shared drawing fill.
    const half = { x: 0, y: 0, width: definition.width / 2, height: definition.height / 2, fill: added[0].fill, stroke: '#000000', strokeWidth: 0 };
    assert.match(added[0].fill, /^#[0-9a-f]{6}$/);
    assert.deepEqual(added, [{ kind: 'rectangle', ...half }, { kind: 'ellipse', ...half }]);
  });

  it('the wheel zooms the artwork surface within the canvas zoom limits, and Fit returns to 100 %', async () => {
    const page = await openEditor();
    const workspace = await openWorkspace(page);
    const editor = workspace.getByRole('region', { name: 'Edit symbol artwork' });
    const zoom = editor.getByRole('combobox', { name: /^Zoom/ });
    const shown = () => zoom.evaluate((select) => select.selectedOptions[0].textContent);
    assert.equal(await shown(), '100 %');
    const box = await editor.getByLabel('Symbol artwork canvas').boundingBox();
    await page.mouse.move(box.x + 120, box.y + 90);
    await page.mouse.wheel(0, 100);
    await zoom.locator('option:checked', { hasText: /^82 %$/ }).waitFor({ state: 'attached' });
    for (let step = 0; step < 30; step += 1) await page.mouse.wheel(0, -100);
    // The user's maximum canvas zoom (2000 %) stops it.
    await zoom.locator('option:checked', { hasText: /^2000 %$/ }).waitFor({ state: 'attached' });
    await editor.getByRole('combobox', { name: /^Zoom/ }).selectOption({ label: 'Fit' });
    assert.equal(await shown(), '100 %');
  });

  it('resizes its timeline panel with the divider, by keys and by dragging', async () => {
    const page = await openEditor();
    const workspace = await openWorkspace(page);
    const divider = workspace.getByRole('separator', { name: 'Resize symbol timeline' });
    const panel = workspace.getByRole('region', { name: 'Symbol timeline' });
    const height = async () => Math.round((await panel.boundingBox()).height);
    assert.equal(await divider.getAttribute('aria-valuenow'), '267');
    assert.equal(await height(), 267);
    await divider.focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.querySelector('[aria-label="Resize symbol timeline"]')?.getAttribute('aria-valuenow') === '287');
    assert.equal(await height(), 287);
    const box = await divider.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y - 48, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('[aria-label="Resize symbol timeline"]')?.getAttribute('aria-valuenow') === '337');
    assert.equal(await height(), 337);
  });

  it('Save applies the symbol edit to the document instead of writing a folder', async () => {
    const page = await openEditor();
    const workspace = await openWorkspace(page);
    await drawRectangle(page, workspace, [100, 100], [160, 140]);
    await workspace.getByRole('grid', { name: 'Symbol frame grid' }).focus();
    // Save As is not offered over the workspace: its shortcut opens no Save dialog,
    // neither before Save closes the workspace nor after.
    await page.keyboard.press('Control+Shift+s');
    assert.equal(await workspace.count(), 1);
    await page.keyboard.press('Control+s');
    await workspace.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit symbol timeline');
    assert.equal(await page.locator('.file-dialog').count(), 0);
    const saved = await savedProject(page, (each) => each.symbols[0].shapes.length === 2);
    assert.equal(saved.symbols[0].shapes[0].id, 'box-art');
    // The document has no folder, yet no Save dialog opened.
    assert.equal(await page.getByRole('dialog').count(), 0);
  });

  it('cancels without touching the document', async () => {
    const page = await openEditor();
    const workspace = await openWorkspace(page);
    await drawRectangle(page, workspace, [100, 100], [160, 140]);
    await workspace.getByRole('button', { name: 'Cancel symbol editing' }).click();
    await workspace.waitFor({ state: 'detached' });
    const saved = await savedProject(page, () => true);
    assert.deepEqual(saved.symbols[0].shapes.map((shape) => shape.id), ['box-art']);
  });
});

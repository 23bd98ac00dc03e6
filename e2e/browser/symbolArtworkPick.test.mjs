// A merge drawing's rectangle in the symbol workspace, as a hand handles it:
// a press inside the fill takes the fill (not the outline drawn over it), a
// drag moves the fill alone, and "Undo artwork change" puts back exactly the
// artwork before the drag; a press on the outline takes the outline. And a
// rectangle drawn on the stage, made a movie clip, opens in stage context
// from the instance panel and comes back.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, openSymbolWorkspace, startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

// A merge rectangle as the Rectangle tool leaves it: a fill piece and its outline, the outline on top.
const corners = [{ x: 20, y: 30 }, { x: 140, y: 30 }, { x: 140, y: 110 }, { x: 20, y: 110 }];
const base = { x: 0, y: 0, width: 120, height: 80, rotation: 0, fill: '#6d5efc', stroke: '#292444', drawingMode: 'merge', closed: true, controlBounds: true };
const fill = { ...base, id: 'fill', kind: 'polygon', strokeWidth: 0, points: [], fillEnabled: true, fillRule: 'evenodd', contours: [corners] };
const outline = { ...base, id: 'outline', kind: 'path', strokeWidth: 2, points: [corners[1], corners[2], corners[3], corners[0]], fillEnabled: false };
const project = {
  schemaVersion: 59, id: 'pick', name: 'pick', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ id: 'placed', kind: 'symbol', symbolId: 'box', x: 40, y: 0, width: 200, height: 200, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] }] }] }],
  assets: [],
  symbols: [{ id: 'box', name: 'Box', width: 200, height: 200, shapes: [fill, outline] }],
};

async function openWorkspace(page) {
  const { workspace } = await openSymbolWorkspace(page, 'Box');
  await workspace.getByRole('button', { name: 'Save and return to scene' }).waitFor();
  return workspace;
}

/** Definition point to page point through the artwork canvas's own view. */
async function pagePoint(editor, point) {
  const box = await editor.getByLabel('Symbol artwork canvas').boundingBox();
  // The workspace opens at 100 % with the definition's origin 20 px inside the canvas.
  return { x: box.x + point.x + 20, y: box.y + point.y + 20 };
}

async function dragFrom(page, from, by) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + by.x, from.y + by.y, { steps: 6 });
  await page.mouse.up();
}

/** Saves the workspace and answers the symbol's artwork as the document now holds it. */
async function savedArtwork(page, workspace) {
  await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
  await workspace.waitFor({ state: 'detached' });
  await waitForUndoLabel(page, 'Undo Edit symbol timeline');
  const saved = await recoveredProject(page, (each) => JSON.stringify(each.symbols[0].shapes) !== JSON.stringify(project.symbols[0].shapes));
  return saved.symbols[0].shapes;
}

describe('merge artwork in the symbol workspace', () => {
  it('a drag inside the fill moves the fill, not the outline over it', async () => {
    const page = await openRecoveredEditor(browser, project);
    const workspace = await openWorkspace(page);
    const editor = workspace.getByRole('region', { name: 'Edit symbol artwork' });
    await dragFrom(page, await pagePoint(editor, { x: 80, y: 70 }), { x: 40, y: 30 });
    const [moved, kept] = await savedArtwork(page, workspace);
    assert.equal(moved.id, 'fill');
    assert.deepEqual([Math.round(moved.x), Math.round(moved.y)], [40, 30]);
    assert.deepEqual(kept, outline);
  });

  for (const [where, point, id] of [['inside the fill', { x: 80, y: 70 }, 'fill'], ['on the outline', { x: 20, y: 70 }, 'outline']]) {
    it(`"Undo artwork change" after a drag ${where} restores the artwork exactly`, async () => {
      const page = await openRecoveredEditor(browser, project);
      const workspace = await openWorkspace(page);
      const editor = workspace.getByRole('region', { name: 'Edit symbol artwork' });
      await dragFrom(page, await pagePoint(editor, point), { x: 40, y: 30 });
      await editor.getByRole('button', { name: 'Undo artwork change' }).click();
      // A harmless later step makes the save write the artwork the undo left.
      await workspace.getByRole('button', { name: 'Insert frame' }).click();
      await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
      await workspace.waitFor({ state: 'detached' });
      const saved = await recoveredProject(page, (each) => each.symbols[0].timeline !== undefined);
      assert.deepEqual(saved.symbols[0].shapes, [fill, outline], `after a drag of the ${id}`);
    });
  }
});

describe('a movie clip drawn on the stage', () => {
  it('opens in stage context from a click selection and comes back', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const status = page.locator('.status-text');
    await stage.focus();
    await page.keyboard.press('r');
    await dragFrom(page, { x: centre.x - 60, y: centre.y - 40 }, { x: 120, y: 80 });
    await status.filter({ hasText: 'Merge drawing' }).waitFor({ timeout: 60000 });
    await page.keyboard.press('v');
    await page.mouse.click(centre.x, centre.y);
    await page.keyboard.press('F8');
    const dialog = page.locator('dialog.convert-symbol');
    await dialog.locator('.convert-symbol-name').fill('Clip');
    await dialog.locator('.convert-symbol-type').selectOption({ label: 'Movie clip' });
    await dialog.locator('.convert-symbol-apply').click();
    await waitForUndoLabel(page, 'Undo Convert selection to movie clip');
    await page.mouse.click(box.x + 20, box.y + 20);
    await page.mouse.click(centre.x, centre.y);
    const edit = page.locator('.instance-properties').getByRole('button', { name: 'Edit symbol in stage context' });
    await edit.click();
    const bar = page.getByRole('group', { name: 'Symbol scope' });
    await bar.waitFor();
    await status.filter({ hasText: 'Editing Clip' }).waitFor();
    await bar.getByRole('button', { name: 'Cancel symbol editing' }).click();
    await bar.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Convert selection to movie clip');
    // Playing holds the editor: the command is disabled and says why.
    await page.getByRole('button', { name: 'Play animation' }).click();
    await page.locator('.instance-properties button[title="Stop playback before editing the symbol."]', { hasText: 'Edit symbol in stage context' }).waitFor();
    assert.equal(await edit.isDisabled(), true);
    await page.getByRole('button', { name: 'Stop playback' }).click();
    await eventually(() => edit.isDisabled(), false);
  });
});

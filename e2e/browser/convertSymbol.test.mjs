// Convert to symbol in Chromium: the symbol shortcut opens the convert
// dialog for the selected artwork, and "Convert selection" replaces it with
// one instance of a new library symbol as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id, x) => ({ id, kind: 'rectangle', x, y: 40, width: 40, height: 30, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
const project = {
  schemaVersion: 59, id: 'convert', name: 'convert', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [rectangle('a', 40), rectangle('b', 160)] }] }],
  assets: [],
};

async function openTab() {
  return openRecoveredEditor(browser, project);
}

describe('convert to symbol', () => {
  it('turns the selected artwork into one instance of a new movie clip and undoes it in one step', async () => {
    const page = await openTab();
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('v');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('F8');
    const dialog = page.locator('dialog.convert-symbol');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.convert-symbol-apply').isDisabled(), true);
    await dialog.locator('.convert-symbol-name').fill('Pair');
    await dialog.locator('.convert-symbol-type').selectOption({ label: 'Movie clip' });
    await dialog.locator('.convert-symbol-apply').click();
    await dialog.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Convert selection to movie clip');
    assert.equal(await page.locator('.status-text').textContent(), 'Converted selection to movie clip');
    const saved = await savedProject(page, (each) => (each.symbols ?? []).length === 1);
    const [definition] = saved.symbols;
    assert.deepEqual([definition.name, definition.width, definition.height, definition.defaultPlayback], ['Pair', 160, 30, 'movie']);
    const [instance] = saved.layers[0].keys[0].shapes;
    assert.deepEqual(
      [saved.layers[0].keys[0].shapes.length, instance.kind, instance.symbolId, instance.x, instance.y, instance.symbolPlayback.mode],
      [1, 'symbol', definition.id, 40, 40, 'movie'],
    );
    await page.keyboard.press('Control+z');
    const undone = await savedProject(page, (each) => each.layers[0].keys[0].shapes.length === 2);
    assert.deepEqual(undone.layers[0].keys[0].shapes.map((shape) => shape.id), ['a', 'b']);
  });
});

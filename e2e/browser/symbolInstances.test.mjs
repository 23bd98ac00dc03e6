// Symbol instances in Chromium: "Place symbol" in the Library puts an
// instance of a 2-frame graphic symbol in the middle of the stage; the
// Symbol instance panel names it, plays it as a single frame and breaks it
// apart into the frame's artwork, each one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';
import { waitForStagePixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = (id, fill) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });
const project = {
  schemaVersion: 59, id: 'instances', name: 'instances', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
  assets: [],
  // Frame 0 shows a red square, frame 1 a green one.
  symbols: [{ id: 'blink', name: 'Blink', width: 40, height: 40, shapes: [square('red', '#ff0000')], timeline: { duration: 2, keys: [{ frame: 1, shapes: [square('green', '#00ff00')] }] } }],
};

async function openTab() {
  return openRecoveredEditor(browser, project);
}

describe('symbol instances', () => {
  it('places an instance from the library, sets it up in the instance panel and breaks it apart', async () => {
    const page = await openTab();
    const library = page.getByRole('region', { name: 'Library' });
    await library.locator('.library-row', { hasText: 'Blink' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Place symbol' }).click();
    await waitForUndoLabel(page, 'Undo Place symbol instance');
    const placed = await savedProject(page, (saved) => saved.layers[0].keys[0].shapes.length === 1);
    const [instance] = placed.layers[0].keys[0].shapes;
    assert.deepEqual([instance.kind, instance.symbolId, instance.x, instance.y, instance.fill], ['symbol', 'blink', 140, 100, '#000000']);

    const panel = page.locator('.instance-properties');
    await panel.getByLabel('Instance name').fill('  blinker ');
    await panel.getByLabel('Instance name').press('Enter');
    await waitForUndoLabel(page, 'Undo Rename symbol instance');
    await panel.getByLabel('Playback').selectOption({ label: 'Single frame' });
    await panel.getByLabel('First frame').fill('2');
    await panel.getByLabel('First frame').press('Enter');
    await waitForUndoLabel(page, 'Undo Change symbol playback');
    const named = await savedProject(page, (saved) => saved.layers[0].keys[0].shapes[0].symbolPlayback?.firstFrame === 1);
    assert.deepEqual([named.layers[0].keys[0].shapes[0].instanceName, named.layers[0].keys[0].shapes[0].symbolPlayback], ['blinker', { mode: 'single', firstFrame: 1 }]);

    // The single frame 2 is the green square, in the middle of the stage.
    const box = await page.locator('#drawing-stage').boundingBox();
    await panel.getByRole('button', { name: 'Break apart symbol' }).click();
    await waitForUndoLabel(page, 'Undo Break apart symbol');
    const broken = await savedProject(page, (saved) => saved.layers[0].keys[0].shapes[0].kind === 'rectangle');
    assert.deepEqual(broken.layers[0].keys[0].shapes.map((shape) => [shape.kind, shape.fill, shape.x, shape.y]), [['rectangle', '#00ff00', 140, 100]]);
    // Beside the pivot mark in the middle of the selection.
    await waitForStagePixel(page, box.width / 2 - 10, box.height / 2 + 10, '#00ff00ff');
    assert.equal(await panel.count(), 0);
  });
});

describe('new library symbols', () => {
  it('opens a new movie clip named from the library field, and refuses a blank name', async () => {
    const page = await openTab();
    const library = page.getByRole('region', { name: 'Library' });
    await library.getByLabel('New symbol name').fill('   ');
    await library.getByRole('button', { name: '+ New' }).click();
    await page.getByRole('menuitem', { name: 'New movie clip' }).click();
    assert.equal(await page.locator('.status-text').textContent(), 'Enter a symbol name from 1 to 200 characters.');
    await library.getByLabel('New symbol name').fill('Spinner');
    await library.getByRole('button', { name: '+ New' }).click();
    assert.equal(await page.getByRole('menuitem', { name: 'Convert selection to symbol' }).isDisabled(), true);
    await page.getByRole('menuitem', { name: 'New movie clip' }).click();
    // The new symbol's draft opens in its editor; nothing is in the library until it is published.
    await page.getByText('Spinner').first().waitFor();
    const saved = await savedProject(page, () => true);
    assert.deepEqual(saved.symbols.map((each) => each.name), ['Blink']);
  });
});

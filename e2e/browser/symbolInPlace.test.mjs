// In-place symbol editing in Chromium: "Edit symbol in stage context" on a
// placed instance opens the symbol's scene in the main editor; an edit
// there is saved back into the document as one undo step (by its button,
// Ctrl+S or File > Save symbol), cancelled, placed from the Library, and
// a reload in the middle of the session recovers the document with the
// edit applied.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import { eventually } from './harness.mjs';
import { recoverChanges as recover, recoveredProject as cachedProject } from './recoveredEditor.mjs';
import { undoLabel, waitForUndoLabel } from './stageChecks.mjs';
import { duplicateInScene, editInPlace, inPlaceBrowser, menu, openTab, project, startInPlaceBrowser } from './symbolInPlaceEditor.mjs';

startInPlaceBrowser();

describe('in-place symbol editing', () => {
  it('edits the symbol on the main stage and saves it back as one step', async () => {
    const page = await openTab();
    const bar = await editInPlace(page);
    await duplicateInScene(page);
    await bar.getByRole('button', { name: 'Save and return to scene' }).click();
    await bar.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit symbol timeline');
    const saved = await cachedProject(page, (each) => each.symbols[0].shapes.length === 2);
    assert.equal(saved.symbols[0].shapes.length, 2);
    assert.deepEqual(saved.layers[0].keys[0].shapes.map((shape) => shape.id), ['placed']);
    assert.equal(saved.name, 'Stage');
  });

  // Save while the symbol is open applies the symbol edit; the document has no folder, so a save of the
  // document itself would open the Save dialog instead.
  for (const [road, save] of [
    ['Ctrl+S', (page) => page.keyboard.press('Control+s')],
    ['File > Save symbol', (page) => menu(page, 'File', 'Save symbol')],
  ]) {
    it(`${road} applies the symbol edit to its document and writes nothing`, async () => {
      const page = await openTab();
      const bar = await editInPlace(page);
      await duplicateInScene(page);
      await save(page);
      await bar.waitFor({ state: 'detached' });
      await waitForUndoLabel(page, 'Undo Edit symbol timeline');
      assert.equal(await page.getByText('Give your project a home').count(), 0);
      const saved = await cachedProject(page, (each) => each.symbols[0].shapes.length === 2);
      assert.equal(saved.symbols[0].shapes.length, 2);
    });
  }

  it('offers only the placing actions in the Library, and pastes SVG from another program into the symbol', async () => {
    const page = await openTab();
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: inPlaceBrowser().url });
    await editInPlace(page);
    const library = page.getByRole('region', { name: 'Library' });
    await library.locator('.library-row', { has: page.locator('.library-name', { hasText: /^Box$/ }) }).click({ button: 'right' });
    await page.getByRole('menuitem').first().waitFor();
    assert.deepEqual(await page.getByRole('menuitem').allTextContents(), ['Place symbol']);
    await page.keyboard.press('Escape');

    await page.evaluate(() =>
      navigator.clipboard.writeText('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#00ff00"/></svg>'),
    );
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+v');
    await eventually(() => page.locator('.status-text').textContent(), 'Pasted clipboard SVG');
    await waitForUndoLabel(page, 'Undo Paste clipboard SVG');
    // The green square is part of the symbol being edited, next to its red square.
    assert.equal(await page.locator('.timeline-panel').getByText('Artwork', { exact: true }).count(), 1);
  });

  it('places a Library bitmap into the symbol being edited', async () => {
    const png = readFileSync(new URL('../../frontend/selection/fixtures/python.png', import.meta.url)).toString('base64');
    const bitmap = { id: 'python', path: 'assets/bitmaps/python.json', bitmap: { name: 'python.png', width: 16, height: 16, dataUrl: `data:image/png;base64,${png}` } };
    const page = await openTab({ ...project, assets: [bitmap] });
    const bar = await editInPlace(page);
    const library = page.getByRole('region', { name: 'Library' });
    await library.locator('.library-row', { has: page.locator('.library-name', { hasText: /^python\.png$/ }) }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Place bitmap on stage' }).click();
    await waitForUndoLabel(page, 'Undo Place bitmap');
    await bar.getByRole('button', { name: 'Save and return to scene' }).click();
    await bar.waitFor({ state: 'detached' });
    // The symbol's merge-mode base layer keeps its paint; the bitmap goes on a new object layer "Bitmaps" of the symbol.
    const saved = await cachedProject(page, (document) => document.symbols[0].timeline !== undefined);
    const [layer] = saved.symbols[0].timeline.layers;
    assert.equal(layer.name, 'Bitmaps');
    assert.deepEqual(layer.keys[0].shapes.map((shape) => [shape.kind, shape.width, shape.height, shape.bitmap.assetId]), [['rectangle', 16, 16, 'python']]);
  });

  it('cancels back to the document exactly as it was', async () => {
    const page = await openTab();
    const bar = await editInPlace(page);
    await duplicateInScene(page);
    await bar.getByRole('button', { name: 'Cancel symbol editing' }).click();
    await bar.waitFor({ state: 'detached' });
    // The scene's steps went with it: the document's history is empty again.
    assert.equal(await undoLabel(page), 'Undo');
    const cached = await cachedProject(page, (each) => each.name === 'Stage');
    assert.equal(cached.symbols[0].shapes.length, 1);
  });

  it('keeps the in-place edits across a reload in the middle of the session', async () => {
    const page = await openTab();
    await editInPlace(page);
    await duplicateInScene(page);
    const cached = await cachedProject(page, (each) => each.symbols?.[0]?.shapes.length === 2);
    assert.equal(cached.name, 'Stage', 'the cache holds the parked document, not the scene');
    await page.reload();
    await page.locator('#startup-open').click();
    await page.locator('#startup-screen').waitFor({ state: 'detached' });
    await recover(page);
    const recovered = await cachedProject(page, (each) => each.name === 'Stage');
    assert.equal(recovered.symbols[0].shapes.length, 2);
    assert.deepEqual(recovered.layers[0].keys[0].shapes.map((shape) => shape.id), ['placed']);
    assert.equal(await page.getByRole('group', { name: 'Symbol scope' }).count(), 0);
  });
});

// "Delete frames" from the cell menu in Chromium: frames cut out of the middle
// of a held drawing close up without leaving a key where the cut was; only
// the layer's freed tail starts with a blank key.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { minimalDocument, openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { cellPoint, selectCells } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('deleting frames', () => {
  it('closes up frames 11–20 of a drawing held from frame 1 without a key at frame 11', async () => {
    const layer = minimalDocument.layers[0];
    const page = await openRecoveredEditor(browser, { ...minimalDocument, layers: [{ ...layer, keys: [layer.keys[0]] }] });
    await selectCells(page, 10, 19);
    const last = await cellPoint(page, 19);
    await page.mouse.click(last.x, last.y, { button: 'right' });
    await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: 'Delete frames', exact: true }).click();
    await page.locator('.statusbar .status-text', { hasText: /^Delete frames$/ }).waitFor();
    const saved = await recoveredProject(page, (project) => project.layers[0].keys.length > 1);
    assert.deepEqual(
      saved.layers[0].keys.map((key) => [key.frame, key.shapes.length]),
      [
        [0, 1],
        [38, 0],
      ],
    );
  });
});

// The symbol artwork editor's tool keys and options as a user meets them:
// [ and ] change "Brush size", "Keep sampling" keeps the Eyedropper chosen
// after it samples a stored fill, and Escape during a search for connected
// contours stops the search, paints nothing and leaves the editor open.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { recoveredProject as savedProject } from './recoveredEditor.mjs';
import { definitionToPage, markProject, openMarkArtwork, outline } from './symbolArtworkCanvas.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

// An unfilled square outline to ink and a green swatch to sample.
const project = markProject('symbol-tool-options-test', 'Symbol tool options test');

describe('symbol artwork editor tool keys and options', () => {
  it('changes the brush size with [ and ], keeps sampling, and stops a connected-contour search on Escape', async () => {
    const { page, workspace, editor, canvas, tool } = await openMarkArtwork(browser, project);
    const at = await definitionToPage(canvas);
    const status = (text) => editor.getByRole('status').filter({ hasText: text }).waitFor();

    // [ and ] on the canvas change the Brush size by 1, with Shift by 10.
    await tool.selectOption({ label: 'Draw brush' });
    const size = editor.getByLabel('Brush size');
    assert.equal(await size.inputValue(), '24');
    await canvas.focus();
    for (const [key, expected] of [[']', '25'], ['Shift+BracketRight', '35'], ['[', '34']]) {
      await page.keyboard.press(key);
      assert.equal(await size.inputValue(), expected, `after ${key}`);
    }

    // With Keep sampling on, the Eyedropper stays chosen after sampling a stored fill.
    await tool.selectOption({ label: 'Eyedropper' });
    const keep = editor.getByLabel('Keep sampling');
    assert.equal(await editor.locator('label', { hasText: 'Keep sampling' }).getAttribute('title'), 'Stay on the Eyedropper after sampling stored paint');
    await keep.check();
    const onSwatch = await at(115, 25);
    await page.mouse.click(onSwatch.x, onSwatch.y);
    await status('Sampled stored fill');
    assert.equal(await tool.inputValue(), 'eyedropper');

    // The geometry worker is held on connected-contour searches, so the search is still running when Escape comes.
    await page.evaluate(() => {
      const Original = window.Worker;
      window.Worker = class extends Original {
        postMessage(message, ...rest) {
          if (message && typeof message === 'object' && 'strokeSelection' in message) return;
          super.postMessage(message, ...rest);
        }
      };
    });
    await tool.selectOption({ label: 'Ink stroke' });
    await editor.getByLabel('Ink paint scope').selectOption({ label: 'Connected contours' });
    const onOutline = await at(10, 40);
    await page.mouse.click(onOutline.x, onOutline.y);
    await status('Finding touching stroke contours. Escape cancels.');
    await page.keyboard.press('Escape');
    await status('Connected contour paint cancelled.');
    await page.waitForFunction(() => document.querySelector('.symbol-artwork-canvas')?.getAttribute('aria-busy') === 'false');
    assert.equal(await editor.count(), 1, 'Escape ended the search, not the editor');

    // The whole-object ink of the swatch is the only change the symbol takes back to the scene.
    await editor.getByLabel('Ink paint scope').selectOption({ label: 'Whole object' });
    await page.mouse.click(onSwatch.x, onSwatch.y);
    await page.waitForFunction(() => document.querySelector('.symbol-artwork-canvas')?.getAttribute('aria-busy') === 'false');
    await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
    await workspace.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit symbol timeline');
    const saved = await savedProject(page, (each) => each.symbols[0].shapes.some((each) => each.id === 'swatch' && each.strokeWidth > 0));
    const [savedOutline, savedSwatch] = saved.symbols[0].shapes;
    assert.deepEqual(savedOutline, outline);
    assert.ok(savedSwatch.strokeWidth > 0);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

// The symbol artwork editor's tool keys and options as a user meets them:
// [ and ] change "Brush size", "Keep sampling" keeps the Eyedropper chosen
// after it samples a stored fill, and Escape during a search for connected
// contours stops the search, paints nothing and leaves the editor open.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openSymbolWorkspace, startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

const shape = (id, fields) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...fields });
// An unfilled square outline to ink and a green swatch to sample.
const outline = shape('outline', { x: 10, y: 10, width: 60, height: 60, fillEnabled: false, strokeWidth: 2, stroke: '#222222', drawingMode: 'object' });
const swatch = shape('swatch', { x: 100, y: 10, width: 30, height: 30, fill: '#00aa00', drawingMode: 'object' });
const project = {
  schemaVersion: 59, id: 'symbol-tool-options-test', name: 'Symbol tool options test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
  assets: [],
  symbols: [{ id: 'mark', name: 'Mark', width: 200, height: 120, shapes: [outline, swatch] }],
};

/** Page point of a definition point: the view is read from where the green swatch is drawn on the canvas. */
async function definitionToPage(canvas) {
  const view = await canvas.evaluate((element) => {
    const { data, width, height } = element.getContext('2d').getImageData(0, 0, element.width, element.height);
    let left = width;
    let right = -1;
    let top = height;
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        const at = (y * width + x) * 4;
        if (data[at] < 20 && data[at + 1] > 150 && data[at + 1] < 190 && data[at + 2] < 20) {
          left = Math.min(left, x);
          right = Math.max(right, x);
          top = Math.min(top, y);
        }
      }
    }
    const scale = (right + 1 - left) / 30;
    return { scale, x: left - 100 * scale, y: top - 10 * scale };
  });
  return (x, y) =>
    canvas.evaluate((element, { point, view }) => {
      const box = element.getBoundingClientRect();
      const ratio = box.width / element.width;
      return { x: box.left + (view.x + point.x * view.scale) * ratio, y: box.top + (view.y + point.y * view.scale) * ratio };
    }, { point: { x, y }, view });
}

describe('symbol artwork editor tool keys and options', () => {
  it('changes the brush size with [ and ], keeps sampling, and stops a connected-contour search on Escape', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { workspace, editor } = await openSymbolWorkspace(page, 'Mark');
    const canvas = editor.getByLabel('Symbol artwork canvas');
    const tool = editor.getByLabel('Symbol canvas tool');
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

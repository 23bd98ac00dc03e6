// The paint tools of the symbol artwork editor: a Brush stroke, a Paint
// bucket fill of an enclosed outline, and the Eyedropper handing its stored
// fill to the bucket or reading a rendered colour, each paint one step of
// the editor's own undo; "Save and return to scene" puts the painted artwork
// into the symbol as one document undo step.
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
// An unfilled square outline (the region the bucket fills) and a green swatch to sample.
const outline = shape('outline', { x: 10, y: 10, width: 60, height: 60, fillEnabled: false, strokeWidth: 2, stroke: '#222222', drawingMode: 'object' });
const swatch = shape('swatch', { x: 100, y: 10, width: 30, height: 30, fill: '#00aa00', drawingMode: 'object' });
const project = {
  schemaVersion: 59, id: 'symbol-paint-test', name: 'Symbol paint test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
  assets: [],
  symbols: [{ id: 'mark', name: 'Mark', width: 200, height: 120, shapes: [outline, swatch] }],
};

describe('paint tools in the symbol artwork editor', () => {
  it('brushes, fills an enclosed outline and recolours it with a sampled fill, then saves the symbol', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { workspace, editor } = await openSymbolWorkspace(page, 'Mark');
    const canvas = editor.getByLabel('Symbol artwork canvas');
    const tool = editor.getByLabel('Symbol canvas tool');
    // A paint is worked out by the geometry worker while the canvas is busy.
    const settled = () => page.waitForFunction(() => document.querySelector('.symbol-artwork-canvas')?.getAttribute('aria-busy') === 'false');
    // Definition point to page point: the view is read from where the green swatch is drawn on the canvas.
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
    const at = (x, y) =>
      canvas.evaluate((element, { point, view }) => {
        const box = element.getBoundingClientRect();
        const ratio = box.width / element.width;
        return { x: box.left + (view.x + point.x * view.scale) * ratio, y: box.top + (view.y + point.y * view.scale) * ratio };
      }, { point: { x, y }, view });
    // A brush stroke below the outline.
    await tool.selectOption({ label: 'Draw brush' });
    assert.equal(await editor.getByLabel('Brush size').inputValue(), '24');
    const from = await at(20, 100);
    const to = await at(160, 100);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let step = 1; step <= 10; step += 1) await page.mouse.move(from.x + ((to.x - from.x) * step) / 10, from.y);
    await page.mouse.up();
    await settled();

    // The bucket fills the inside of the outline with the drawing fill.
    await tool.selectOption({ label: 'Paint bucket' });
    const inside = await at(40, 40);
    await page.mouse.click(inside.x, inside.y);
    await settled();

    // The Eyedropper takes the swatch's stored fill and hands over to the bucket, which recolours the new fill.
    await tool.selectOption({ label: 'Eyedropper' });
    assert.equal(await editor.getByLabel('Eyedropper source').inputValue(), 'stored');
    const onSwatch = await at(115, 25);
    await page.mouse.click(onSwatch.x, onSwatch.y);
    await editor.getByRole('status').filter({ hasText: 'Sampled stored fill' }).waitFor();
    assert.equal(await tool.inputValue(), 'bucket');
    await page.mouse.click(inside.x, inside.y);
    await settled();

    // The rendered source reads the drawn colour under the pointer and stays on the Eyedropper.
    await tool.selectOption({ label: 'Eyedropper' });
    await editor.getByLabel('Eyedropper source').selectOption({ label: 'Rendered fill' });
    await page.mouse.click(onSwatch.x, onSwatch.y);
    await editor.getByRole('status').filter({ hasText: 'Sampled rendered fill #00aa00' }).waitFor();
    assert.equal(await tool.inputValue(), 'eyedropper');
    await tool.selectOption({ label: 'Paint bucket' });

    // An open click outside every outline fills nothing and says why.
    const open = await at(180, 60);
    await page.mouse.click(open.x, open.y);
    await editor.getByRole('alert').filter({ hasText: 'No enclosed region here. Close the outline or increase gap tolerance.' }).waitFor();

    await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
    await workspace.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit symbol timeline');
    const saved = await savedProject(page, (each) => each.symbols[0].shapes.length > 2);
    const shapes = saved.symbols[0].shapes;
    // The fill went below the outline; the brush paint is on top; the swatch is untouched.
    const fill = shapes[0];
    assert.equal(fill.kind, 'polygon');
    assert.equal(fill.fill, '#00aa00');
    assert.deepEqual(shapes.slice(1, 3).map((each) => each.id), ['outline', 'swatch']);
    // The brush paint: one filled piece along the drag, as wide as the brush size the user's preference gave.
    const paint = shapes.slice(3);
    assert.equal(paint.length, 1);
    assert.equal(paint[0].kind, 'polygon');
    assert.ok(Math.abs(paint[0].height - 24) < 1 && paint[0].width > 140, `brush paint ${paint[0].width} × ${paint[0].height}`);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

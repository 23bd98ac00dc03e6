// The paint tools of the symbol artwork editor: a Brush stroke, a Paint
// bucket fill of an enclosed outline, and the Eyedropper handing its stored
// fill to the bucket or reading a rendered colour, each paint one step of
// the editor's own undo; "Save and return to scene" puts the painted artwork
// into the symbol as one document undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { recoveredProject as savedProject } from './recoveredEditor.mjs';
import { definitionToPage, markProject, openMarkArtwork } from './symbolArtworkCanvas.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

// An unfilled square outline (the region the bucket fills) and a green swatch to sample.
const project = markProject('symbol-paint-test', 'Symbol paint test');

describe('paint tools in the symbol artwork editor', () => {
  it('brushes, fills an enclosed outline and recolours it with a sampled fill, then saves the symbol', async () => {
    const { page, workspace, editor, canvas, tool } = await openMarkArtwork(browser, project);
    // A paint is worked out by the geometry worker while the canvas is busy.
    const settled = () => page.waitForFunction(() => document.querySelector('.symbol-artwork-canvas')?.getAttribute('aria-busy') === 'false');
    const at = await definitionToPage(canvas);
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

// Text inside a symbol: in the symbol workspace's artwork editor the Text
// tool and "Add symbol text" open the on-canvas text editor; each finished
// text is one step of the artwork editor's own undo, and "Save and return to
// scene" puts the texts into the symbol.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openSymbolWorkspace, startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = { id: 'box-art', kind: 'rectangle', x: 0, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] };
const project = {
  schemaVersion: 59, id: 'symbol-text-test', name: 'Symbol text test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
  assets: [],
  symbols: [{ id: 'box', name: 'Box', width: 40, height: 40, shapes: [rectangle] }],
};

describe('text in the symbol artwork editor', () => {
  it('adds and types texts inside a symbol, each one local undo step, and saves them into the symbol', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { workspace, editor } = await openSymbolWorkspace(page, 'Box');
    await editor.getByLabel('Symbol canvas tool').selectOption({ label: 'Text' });
    const box = await editor.getByLabel('Symbol artwork canvas').boundingBox();
    await page.mouse.click(box.x + 200, box.y + 150);
    const textArea = editor.getByLabel('Edit text on canvas');
    await textArea.waitFor();
    await page.keyboard.type('Hi');
    await page.keyboard.press('Escape');
    await textArea.waitFor({ state: 'detached' });

    await editor.getByRole('button', { name: 'Add symbol text' }).click();
    await textArea.waitFor();
    await page.keyboard.type('Yo');
    await page.keyboard.press('Escape');
    await textArea.waitFor({ state: 'detached' });
    // The workspace stays open: Escape ended the text edit only.
    await workspace.getByRole('button', { name: 'Save and return to scene' }).waitFor();

    await editor.getByRole('button', { name: 'Undo artwork change' }).click();
    await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
    await workspace.waitFor({ state: 'detached' });
    const saved = await savedProject(page, (each) => each.symbols[0].shapes.length > 1);
    const shapes = saved.symbols[0].shapes;
    assert.deepEqual(shapes.map((shape) => shape.kind), ['rectangle', 'text']);
    assert.equal(shapes[1].text.content, 'Hi');
    // The Text tool's text starts where it was pressed, not at the quick-add origin.
    assert.notDeepEqual([shapes[1].x, shapes[1].y], [0, 0]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

// The Pen, anchor editing and gradient handles inside a symbol: in the symbol
// workspace's artwork editor "Draw Pen" draws a closed path, "Edit anchors"
// moves its anchors, each change one step of the editor's own undo, and
// "Gradient handles" moves a gradient's start; Escape drops an unfinished
// path; "Save and return to scene" puts the results into the symbol.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openSymbolWorkspace, startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 40, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff' }] };
const shaded = { id: 'shaded', kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [], gradient };
const project = {
  schemaVersion: 59, id: 'symbol-pen-test', name: 'Symbol pen test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
  assets: [],
  symbols: [{ id: 'box', name: 'Box', width: 40, height: 40, shapes: [shaded] }],
};

/** Opens the symbol's workspace from the library; answers the workspace, its artwork editor and the canvas's box. */
async function openWorkspace(page) {
  const { workspace, editor } = await openSymbolWorkspace(page, 'Box');
  const box = await editor.getByLabel('Symbol artwork canvas').boundingBox();
  return { workspace, editor, at: (x, y) => ({ x: box.x + x, y: box.y + y }) };
}

async function dragBetween(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 6 });
  await page.mouse.up();
}

async function saveAndReturn(page, workspace, accept) {
  await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
  await workspace.waitFor({ state: 'detached' });
  return savedProject(page, accept);
}

const anchorsOf = (shape) => shape.nodes.map((node) => ({ x: shape.x + node.x, y: shape.y + node.y }));
const near = (actual, expected, label) => assert.ok(Math.abs(actual - expected) < 0.5, `${label}: ${actual} is not ${expected}`);

describe('Pen, anchors and gradient handles in the symbol artwork editor', () => {
  it('draws a closed Pen path, moves its anchors with local undo, then moves a gradient start', async () => {
    const page = await openRecoveredEditor(browser, project);
    const first = await openWorkspace(page);
    await first.editor.getByLabel('Symbol canvas tool').selectOption({ label: 'Draw Pen' });
    const corners = [first.at(300, 100), first.at(400, 100), first.at(400, 200)];
    for (const point of corners) await page.mouse.click(point.x, point.y);
    // A click on the first anchor closes the path.
    await page.mouse.click(corners[0].x, corners[0].y);
    // Escape drops an unfinished path and leaves the workspace open.
    await page.mouse.click(corners[0].x, corners[2].y);
    await page.mouse.click(corners[0].x + 50, corners[2].y + 50);
    await page.keyboard.press('Escape');
    await first.workspace.getByRole('button', { name: 'Save and return to scene' }).waitFor();

    await first.editor.getByLabel('Symbol canvas tool').selectOption({ label: 'Edit anchors' });
    await dragBetween(page, corners[2], { x: corners[2].x + 20, y: corners[2].y + 40 });
    await dragBetween(page, corners[1], { x: corners[1].x - 20, y: corners[1].y - 20 });
    // Undo takes back the second anchor move only.
    await first.editor.getByRole('button', { name: 'Undo artwork change' }).click();
    const saved = await saveAndReturn(page, first.workspace, (each) => each.symbols[0].shapes.length > 1);
    assert.equal(saved.symbols[0].shapes.length, 2);
    const [kept, path] = saved.symbols[0].shapes;
    assert.deepEqual(kept, shaded);
    assert.equal(path.kind, 'bezier');
    assert.equal(path.closed, true);
    const anchors = anchorsOf(path);
    assert.equal(anchors.length, 3);
    // Definition units per screen pixel, read from the two anchors 100 pixels apart.
    const unit = (anchors[1].x - anchors[0].x) / 100;
    assert.ok(unit > 0);
    near(anchors[1].y, anchors[0].y, 'the second anchor stays in place');
    near(anchors[2].x, anchors[1].x + 20 * unit, 'the moved anchor x');
    near(anchors[2].y, anchors[1].y + 140 * unit, 'the moved anchor y');

    // The same view again: a definition point maps to the screen through the first anchor.
    const second = await openWorkspace(page);
    const screenOf = (x, y) => second.at(300 + (x - anchors[0].x) / unit, 100 + (y - anchors[0].y) / unit);
    await second.editor.getByLabel('Symbol canvas tool').selectOption({ label: 'Gradient handles' });
    await dragBetween(page, screenOf(0, 0), screenOf(10, 20));
    const shadedAgain = await saveAndReturn(page, second.workspace, (each) => each.symbols[0].shapes[0].gradient.from.x !== 0);
    const from = shadedAgain.symbols[0].shapes[0].gradient.from;
    near(from.x, 10, 'the gradient start x');
    near(from.y, 20, 'the gradient start y');
    assert.deepEqual(shadedAgain.symbols[0].shapes[1], path);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

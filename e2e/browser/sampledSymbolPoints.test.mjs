// Point editors of the sampled symbol stage in Chromium: a symbol's open
// Bezier path moves right over a remembered span with matching nodes; at
// frame 5 its middle node is dragged with Shift and released without
// authoring (an unapplied proposal along one axis, no new key), and its
// outgoing handle is dragged and authored on release (a new key at that
// frame that the document holds after Apply).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { applySymbolTimeline, openSymbolTimelineAtFrame5, showSampledSymbolStage } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** An open path with anchors (0, 0), (100, 0) with handles, and (200, 0), placed at (x, 100). */
const path = (x) => ({
  id: 'wave', kind: 'bezier', x, y: 100, width: 200, height: 40, rotation: 0, strokeWidth: 4, fill: '#3366cc', stroke: '#3366cc', fillEnabled: false, points: [],
  nodes: [{ x: 0, y: 0 }, { x: 100, y: 0, in: { x: 60, y: -20 }, out: { x: 140, y: 20 } }, { x: 200, y: 0 }],
});
// A 400 × 240 symbol: the sampled stage draws it at scale min(500 / 400, 290 / 240) after a shift of 20 pixels.
const SCALE = 290 / 240;
const project = {
  schemaVersion: 59, id: 'sampled-symbol-points-test', name: 'Sampled symbol points test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ id: 'use', kind: 'symbol', symbolId: 'waves', x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] }] }] }],
  assets: [],
  symbols: [{ id: 'waves', name: 'Waves', width: 400, height: 240, shapes: [path(0)], timeline: { duration: 10, keys: [{ frame: 9, shapes: [path(180)] }] } }],
};

/** Opens the timeline of "Waves" with matching nodes remembered over frames 1–10, shows the sampled stage at frame 5 and picks the path. */
async function pathPickedAtFrame5() {
  const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project, { matchingNodes: true });
  await showSampledSymbolStage(dialog, '@base / wave');
  await dialog.getByRole('spinbutton', { name: 'Sampled symbol Bezier node number' }).fill('2');
  return { page, workspace, dialog };
}

/** The client position of a document point on the stage's canvas, measured now. */
async function onStage(dialog, point) {
  const stage = dialog.locator('canvas[aria-label="Sampled symbol stage"]');
  await stage.scrollIntoViewIfNeeded();
  const box = await stage.boundingBox();
  return { x: box.x + ((20 + point.x * SCALE) * box.width) / 540, y: box.y + ((20 + point.y * SCALE) * box.height) / 330, unitX: 540 / box.width / SCALE, unitY: 330 / box.height / SCALE };
}

const numberIn = async (dialog, name) => Number(await dialog.getByRole('spinbutton', { name, exact: true }).inputValue());

describe('sampled symbol point editors', () => {
  it('drags a node along one axis with Shift and keeps the release unapplied without authoring', async () => {
    const { page, dialog } = await pathPickedAtFrame5();
    const x = await numberIn(dialog, 'Sampled symbol node document X');
    const y = await numberIn(dialog, 'Sampled symbol node document Y');
    const frame5 = dialog.getByRole('button', { name: /^Artwork, frame 5, / });
    const frame5Before = await frame5.getAttribute('aria-label') ?? await frame5.textContent();
    await dialog.getByRole('checkbox', { name: 'Drag sampled symbol Bezier nodes' }).check();
    const from = await onStage(dialog, { x, y });
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    await page.mouse.move(from.x + 30, from.y + 8, { steps: 5 });
    await dialog.getByText('Dragging an unapplied node. Release sets position; commit is explicit.').waitFor();
    await page.mouse.up();
    await page.keyboard.up('Shift');
    await dialog.getByText('Unapplied node position. Release did not change history.').waitFor();
    // Shift kept the horizontal travel only; pointer positions land on whole pixels.
    assert.equal(await numberIn(dialog, 'Sampled symbol node document Y'), y);
    const moved = await numberIn(dialog, 'Sampled symbol node document X');
    assert.ok(Math.abs(moved - (x + 30 * from.unitX)) < 1, `${moved} from ${x}`);
    // The draft is unchanged: the stage stays open and frame 5 reads as before.
    assert.equal(await dialog.locator('canvas[aria-label="Sampled symbol stage"]').count(), 1);
    assert.equal(await frame5.getAttribute('aria-label') ?? await frame5.textContent(), frame5Before);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('drags the outgoing handle with release authoring on and keeps the new key after Apply', async () => {
    const { page, workspace, dialog } = await pathPickedAtFrame5();
    await dialog.getByRole('combobox', { name: 'Sampled symbol Bezier tangent role' }).selectOption({ label: 'Outgoing' });
    const x = await numberIn(dialog, 'Sampled symbol tangent document X');
    const y = await numberIn(dialog, 'Sampled symbol tangent document Y');
    await dialog.getByRole('checkbox', { name: 'Drag sampled symbol Bezier tangents' }).check();
    await dialog.getByRole('checkbox', { name: 'Author sampled symbol tangent on release' }).check();
    const from = await onStage(dialog, { x, y });
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x, from.y + 24, { steps: 5 });
    await dialog.getByText('Dragging an unapplied tangent. Valid release authors one local edit.').waitFor();
    await page.mouse.up();
    await dialog.locator('canvas[aria-label="Sampled symbol stage"]').waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 2);
    const timeline = saved.symbols[0].timeline;
    assert.deepEqual(timeline.motionSpans.map((span) => [span.start, span.end]), [[0, 4], [4, 9]]);
    const node = timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'wave').nodes[1];
    // Only the outgoing handle moved: about 24 pixels down in symbol units; the anchor and incoming handle stay.
    assert.deepEqual([node.x, node.y, node.in], [100, 0, { x: 60, y: -20 }]);
    assert.equal(node.out.x, 140);
    assert.ok(Math.abs(node.out.y - (20 + 24 * from.unitY)) < 1, JSON.stringify(node));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

// Route editors of the sampled symbol stage in Chromium: a symbol's square
// moves right over a remembered span without a saved path; at frame 5 its
// root trajectory controls are typed, previewed and committed, and in a
// second run its end control is dragged up and authored on release. After
// Apply the document's symbol holds each new path.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { openRecoveredEditor, recoveredProject as savedProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

const square = (x) => ({ id: 'dot', kind: 'rectangle', x, y: 150, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
// A 400 × 240 symbol: the sampled stage draws it at scale min(500 / 400, 290 / 240) after a shift of 20 pixels.
const SCALE = 290 / 240;
const project = {
  schemaVersion: 59, id: 'sampled-symbol-routes-test', name: 'Sampled symbol routes test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...square(0), y: 0, kind: 'symbol', symbolId: 'slide', width: 40, height: 40 }] }] }],
  assets: [],
  symbols: [{ id: 'slide', name: 'Slide', width: 400, height: 240, shapes: [square(0)], timeline: { duration: 10, keys: [{ frame: 9, shapes: [square(270)] }] } }],
};

/** Opens the timeline of "Slide" remembered over frames 1–10, shows the sampled stage at frame 5 and picks the square's root trajectory. */
async function trajectoryAtFrame5() {
  const page = await openRecoveredEditor(browser, project);
  const library = page.getByRole('region', { name: 'Library' });
  await library.locator('.library-row', { has: page.locator('.library-name', { hasText: /^Slide$/ }) }).click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Edit timeline', exact: true }).click();
  const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
  await workspace.getByRole('button', { name: 'Timeline tools…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Symbol timeline' });
  await dialog.getByRole('heading', { name: 'Timeline: Slide' }).waitFor();
  for (const [name, value] of [['From', 1], ['Through', 10]]) {
    const field = dialog.getByRole('spinbutton', { name, exact: true });
    await field.fill(String(value));
    await field.press('Enter');
  }
  await dialog.getByRole('button', { name: 'Create remembered symbol motion', exact: true }).click();
  await dialog.getByRole('button', { name: /^Artwork, frame 5, / }).click();
  await dialog.getByRole('checkbox', { name: 'Show sampled symbol stage' }).check();
  await dialog.getByText('Pick sampled artwork on the canvas or in the list. Selection does not change artwork.').waitFor();
  await dialog.getByLabel('Sampled symbol artwork', { exact: true }).selectOption({ label: '@base / dot' });
  await dialog.getByText('Picked @base / dot. Selection does not change artwork.').waitFor();
  await dialog.getByRole('button', { name: 'Select original sampled symbol root trajectory' }).click();
  return { page, workspace, dialog, stage: dialog.locator('canvas[aria-label="Sampled symbol stage"]') };
}

/** Applies the dialog, returns to the scene and answers the saved symbol's one span path. */
async function appliedPath(page, workspace, dialog) {
  await dialog.getByRole('button', { name: 'Apply symbol timeline' }).click();
  await dialog.waitFor({ state: 'detached' });
  await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
  await workspace.waitFor({ state: 'detached' });
  await waitForUndoLabel(page, 'Undo Edit symbol timeline');
  const saved = await savedProject(page, (each) => each.symbols[0].timeline.motionSpans?.[0]?.path !== undefined);
  assert.equal(saved.symbols[0].timeline.motionSpans.length, 1);
  return saved.symbols[0].timeline.motionSpans[0].path;
}

describe('sampled symbol route editors', () => {
  it('commits typed root trajectory controls after a preview and keeps the curved path after Apply', async () => {
    const { page, workspace, dialog, stage } = await trajectoryAtFrame5();
    const startY = dialog.getByRole('spinbutton', { name: 'Sampled symbol root trajectory start Y' });
    assert.equal(await startY.inputValue(), '0');
    await startY.fill('-60');
    await dialog.getByRole('spinbutton', { name: 'Sampled symbol root trajectory end Y' }).fill('-60');
    await dialog.getByRole('button', { name: 'Preview sampled symbol root trajectory' }).click();
    await dialog.getByText('Unapplied root trajectory. Picks retain original sampled artwork.').waitFor();
    await dialog.getByRole('button', { name: 'Commit sampled symbol root trajectory' }).click();
    await stage.waitFor({ state: 'detached' });
    assert.deepEqual(await appliedPath(page, workspace, dialog), { startX: 0, startY: -60, endX: 0, endY: -60 });
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('drags the end control up and authors it on release', async () => {
    const { page, workspace, dialog, stage } = await trajectoryAtFrame5();
    await dialog.getByLabel('Sampled symbol cubic control role', { exact: true }).selectOption({ label: 'End control' });
    await dialog.getByRole('checkbox', { name: 'Drag sampled symbol cubic controls' }).check();
    await dialog.getByRole('checkbox', { name: 'Author sampled symbol cubic control on release' }).check();
    await stage.scrollIntoViewIfNeeded();
    const box = await stage.boundingBox();
    // The end control of a straight span sits where the square ends, (270, 150).
    const from = { x: box.x + ((20 + 270 * SCALE) * box.width) / 540, y: box.y + ((20 + 150 * SCALE) * box.height) / 330 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x, from.y - 36, { steps: 4 });
    await dialog.getByText('Dragging an unapplied cubic control.').waitFor();
    await page.mouse.up();
    await stage.waitFor({ state: 'detached' });
    const path = await appliedPath(page, workspace, dialog);
    // 36 element pixels are about 30 symbol units; pointer positions land on whole device pixels.
    assert.deepEqual([path.startX, path.startY, path.endX], [0, 0, 0]);
    assert.ok(Math.abs(path.endY + 36 / SCALE) < 1, JSON.stringify(path));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

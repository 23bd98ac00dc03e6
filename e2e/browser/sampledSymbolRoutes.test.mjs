// Route editors of the sampled symbol stage in Chromium: a symbol's square
// moves right over a remembered span without a saved path; at frame 5 its
// root trajectory controls are typed, previewed and committed, and in a
// second run its end control is dragged up and authored on release. A second
// symbol's span already runs through a saved waypoint, which is dragged with
// Shift and authored on release. After Apply the document's symbol holds
// each new path. A promotion after the draft changed under the open stage
// stops the stage until it is reopened.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { applySymbolTimeline, openSymbolTimelineAtFrame5, showSampledSymbolStage } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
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

// "Arc" moves the square from x 0 to 270 through the saved waypoint (135, −60) over frames 1–10: its in-between keys
// as the editor generates and remembers them.
const ARC_YS = [136.66666666666669, 123.33333333333334, 110, 96.66666666666667, 96.66666666666667, 110, 123.33333333333334, 136.66666666666666];
const arcKeys = ARC_YS.map((y, index) => ({ frame: index + 1, shapes: [{ ...square(30 * (index + 1)), y, transform: [1, 0, 0, 1] }] }));
const arc = {
  id: 'arc', name: 'Arc', width: 400, height: 240, shapes: [square(0)],
  timeline: {
    duration: 10,
    keys: [...arcKeys, { frame: 9, shapes: [square(270)] }],
    motionSpans: [{ id: 'arc-route', start: 0, end: 9, ease: 'linear', options: { affine: true }, baseline: JSON.stringify(arcKeys), path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 135, y: -60 }] } }],
  },
};

const arcProject = {
  ...project,
  id: 'sampled-symbol-waypoint-test',
  layers: [{ ...project.layers[0], keys: [{ frame: 0, shapes: [{ ...project.layers[0].keys[0].shapes[0], symbolId: 'arc' }] }] }],
  symbols: [arc],
};

/**
 * Opens the timeline of the fixture's one symbol, remembers its motion over frames 1–10 unless it already is, shows
 * the sampled stage at frame 5 and picks the square.
 */
async function squarePickedAtFrame5(fixture, remember) {
  const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, fixture, { remember });
  const stage = await showSampledSymbolStage(dialog, '@base / dot');
  return { page, workspace, dialog, stage };
}

/** The square of "Slide" picked at frame 5 with its root trajectory selected. */
async function trajectoryAtFrame5() {
  const opened = await squarePickedAtFrame5(project, true);
  await opened.dialog.getByRole('button', { name: 'Select original sampled symbol root trajectory' }).click();
  return opened;
}

/** Applies the dialog, returns to the scene and answers the saved symbol's one span path once it differs from `before`. */
async function appliedPath(page, workspace, dialog, before) {
  const pathText = (each) => JSON.stringify(each.symbols[0].timeline.motionSpans?.[0]?.path);
  const saved = await applySymbolTimeline(page, workspace, dialog, (each) => pathText(each) !== undefined && pathText(each) !== JSON.stringify(before));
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

  it('drags the saved waypoint along one axis with Shift and authors it on release', async () => {
    const { page, workspace, dialog, stage } = await squarePickedAtFrame5(arcProject, false);
    await dialog.getByRole('button', { name: 'Select original sampled symbol root waypoints' }).click();
    await dialog.getByRole('spinbutton', { name: 'Sampled symbol root waypoint number' }).fill('1');
    assert.equal(await dialog.getByRole('spinbutton', { name: 'Sampled symbol root waypoint X offset' }).inputValue(), '135');
    await dialog.getByRole('checkbox', { name: 'Drag sampled symbol root waypoints' }).check();
    await dialog.getByRole('checkbox', { name: 'Author sampled symbol root waypoint on release' }).check();
    await stage.scrollIntoViewIfNeeded();
    const box = await stage.boundingBox();
    // The waypoint sits at the square's start (0, 150) plus its offsets (135, −60).
    const from = { x: box.x + ((20 + 135 * SCALE) * box.width) / 540, y: box.y + ((20 + 90 * SCALE) * box.height) / 330 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    await page.mouse.move(from.x + 24, from.y + 3, { steps: 4 });
    await dialog.getByText('Dragging an unapplied saved waypoint.').waitFor();
    await page.mouse.up();
    await page.keyboard.up('Shift');
    await stage.waitFor({ state: 'detached' });
    const path = await appliedPath(page, workspace, dialog, arc.timeline.motionSpans[0].path);
    // 24 element pixels are about 20 symbol units; Shift keeps the waypoint's Y.
    assert.equal(path.waypoints.length, 1);
    assert.equal(path.waypoints[0].y, -60);
    assert.ok(Math.abs(path.waypoints[0].x - (135 + 24 / SCALE)) < 1, JSON.stringify(path));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('a promotion that finds the draft changed since the stage opened stops the stage until it is reopened', async () => {
    const { dialog, stage, page } = await squarePickedAtFrame5(project, true);
    const duration = dialog.getByRole('spinbutton', { name: 'Duration', exact: true });
    await duration.fill('11');
    await duration.press('Enter');
    await dialog.getByRole('button', { name: 'Promote sampled symbol pose' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Sampled symbol source changed. Sample the frame again.' }).waitFor();
    const artwork = dialog.getByLabel('Sampled symbol artwork', { exact: true });
    assert.equal(await artwork.locator('option').count(), 1);
    assert.equal(await artwork.isDisabled(), true);
    assert.equal(await dialog.getByRole('button', { name: 'Promote sampled symbol pose' }).isDisabled(), true);
    await dialog.getByRole('checkbox', { name: 'Show sampled symbol stage' }).uncheck();
    await showSampledSymbolStage(dialog);
    assert.equal(await stage.count(), 1);
    assert.equal(await dialog.getByText('Sampled symbol source changed. Sample the frame again.').count(), 0);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

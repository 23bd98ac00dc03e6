// The sampled symbol stage of the symbol timeline dialog in Chromium: between
// two keys of a remembered span the square is picked on the stage's canvas,
// moved by a typed offset and promoted, which leaves a new key at that frame;
// after Apply the document's symbol holds the moved key. The square's
// rotation knob turns it a quarter turn, authored on release, and Escape
// during a knob drag puts the drafts back. A ticked selection set turns by
// its own knob, authored on release, and its whole track takes typed cubic
// controls; both stay after Apply, and Escape drops the trajectory preview.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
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
  schemaVersion: 59, id: 'sampled-symbol-stage-test', name: 'Sampled symbol stage test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...square(0), y: 0, kind: 'symbol', symbolId: 'slide', width: 40, height: 40 }] }] }],
  assets: [],
  symbols: [{ id: 'slide', name: 'Slide', width: 400, height: 240, shapes: [square(0)], timeline: { duration: 10, keys: [{ frame: 9, shapes: [square(270)] }] } }],
};

describe('sampled symbol stage', () => {
  it('picks the sampled square inside a remembered span, moves it and keeps the promoted key after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    const stage = await showSampledSymbolStage(dialog);
    const artwork = dialog.getByLabel('Sampled symbol artwork', { exact: true });
    const [, sampled] = JSON.parse(await artwork.locator('option').nth(1).getAttribute('value'));
    assert.equal(sampled, 'dot');
    // The square sits between x 0 and 270 at frame 5; its middle row is y 155. Find it along that row.
    await stage.scrollIntoViewIfNeeded();
    const box = await stage.boundingBox();
    const picked = dialog.getByText('Picked @base / dot. Selection does not change artwork.');
    for (let x = 5; x < 280 && !(await picked.isVisible()); x += 5) {
      await page.mouse.click(box.x + ((20 + x * SCALE) * box.width) / 540, box.y + ((20 + 155 * SCALE) * box.height) / 330);
    }
    await picked.waitFor();

    await dialog.getByRole('spinbutton', { name: 'Sampled symbol X offset' }).fill('20');
    await dialog.getByRole('button', { name: 'Promote and move sampled symbol pose' }).click();
    await stage.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => each.symbols[0].timeline.keys.some((key) => key.frame === 4));
    const timeline = saved.symbols[0].timeline;
    const moved = timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'dot');
    // Linear from x 0 at frame 0 to 270 at frame 9, the square samples at 120 on frame 4; the typed offset adds 20.
    assert.deepEqual([moved.x, moved.y], [140, 150], JSON.stringify(moved));
    assert.deepEqual(timeline.motionSpans.map((span) => [span.start, span.end]), [[0, 4], [4, 9]]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('moves the ticked square of a selection set and commits it as the new key', async () => {
    const { dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog);
    await dialog.getByRole('checkbox', { name: 'Select multiple sampled symbol units' }).check();
    await dialog.getByRole('group', { name: 'Sampled symbol selection units' }).getByRole('checkbox', { name: '@base / dot' }).check();
    await dialog.getByRole('spinbutton', { name: 'Sampled symbol selection Y offset' }).fill('-30');
    await dialog.getByRole('button', { name: 'Preview sampled symbol selection translation' }).click();
    await dialog.getByText('Unapplied selection proposal. Canvas picks still use the original sampled artwork.').waitFor();
    await dialog.getByRole('button', { name: 'Commit sampled symbol selection translation' }).click();
    await dialog.locator('canvas[aria-label="Sampled symbol stage"]').waitFor({ state: 'detached' });
    await dialog.getByText('Trajectory · 1 units · 1 tracks · 1 artwork members').waitFor();
  });

  it('shows the refusal of a pivot move on a span that does not carry pivots and leaves the draft unchanged', async () => {
    const { page, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog, '@base / dot');
    await dialog.getByRole('button', { name: 'Select original sampled symbol pivot' }).click();
    const x = dialog.getByRole('spinbutton', { name: 'Sampled symbol pivot document X' });
    await x.fill(String(Number(await x.inputValue()) + 3));
    await dialog.getByRole('button', { name: 'Preview sampled symbol pivot position' }).click();
    await eventually(() => dialog.getByRole('alert').textContent(), 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.');
    await dialog.getByRole('button', { name: 'Promote and position sampled symbol pivot' }).click();
    // A refused edit keeps the stage open with its refusal; an admitted one would close it.
    await eventually(() => dialog.getByRole('alert').textContent(), 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.');
    assert.equal(await dialog.locator('canvas[aria-label="Sampled symbol stage"]').count(), 1);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('drags the picked square with release authoring on and keeps the moved key after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    const stage = await showSampledSymbolStage(dialog);
    await stage.scrollIntoViewIfNeeded();
    let box = await stage.boundingBox();
    const at = (x, y) => ({ x: box.x + ((20 + x * SCALE) * box.width) / 540, y: box.y + ((20 + y * SCALE) * box.height) / 330 });
    const picked = dialog.getByText('Picked @base / dot. Selection does not change artwork.');
    let found = 0;
    for (let x = 5; x < 280 && !(await picked.isVisible()); x += 5) {
      found = x;
      await page.mouse.click(at(x, 155).x, at(x, 155).y);
    }
    await picked.waitFor();
    await dialog.getByRole('checkbox', { name: 'Drag sampled symbol offsets' }).check();
    await dialog.getByRole('checkbox', { name: 'Author sampled symbol drag on release' }).check();
    // Ticking the options may scroll the dialog: measure the canvas again.
    await stage.scrollIntoViewIfNeeded();
    box = await stage.boundingBox();
    const from = at(found, 155);
    const to = at(found, 125);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
    await stage.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 2);
    const moved = saved.symbols[0].timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'dot');
    // Pointer positions land on whole device pixels, so the dragged offset is within one unit of 30 upwards.
    assert.ok(Math.abs(moved.y - 120) < 1, JSON.stringify(moved));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
  it('turns the picked square a quarter turn by its rotation knob and keeps the turned key after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog, '@base / dot');
    await dialog.getByRole('checkbox', { name: 'Show sampled symbol rotation handle' }).check();
    const stage = dialog.locator('canvas[aria-label="Sampled symbol stage"]');
    await stage.scrollIntoViewIfNeeded();
    const box = await stage.boundingBox();
    // At frame 5 the square spans x 120 … 130 with its pivot at (125, 155); the knob sits 32 pixels above the pivot.
    const pivot = { x: box.x + ((20 + 125 * SCALE) * box.width) / 540, y: box.y + ((20 + 155 * SCALE) * box.height) / 330 };
    await page.mouse.move(pivot.x, pivot.y - 32);
    await page.mouse.down();
    for (const degrees of [15, 30, 45, 60, 75, 90]) {
      const radians = (degrees * Math.PI) / 180;
      await page.mouse.move(pivot.x + 32 * Math.sin(radians), pivot.y - 32 * Math.cos(radians));
    }
    await dialog.getByText('Unapplied rotation. Valid release authors one local edit.').waitFor();
    await eventually(async () => Math.round(Number(await dialog.getByRole('spinbutton', { name: 'Sampled symbol rotation angle' }).inputValue())), 90);
    await page.mouse.up();
    await stage.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 2);
    const turned = saved.symbols[0].timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'dot');
    assert.equal(Math.round(turned.rotation), 90, JSON.stringify(turned));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
  it('Escape during a knob drag restores the angle draft and the picked status', async () => {
    const { page, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog, '@base / dot');
    await dialog.getByRole('checkbox', { name: 'Show sampled symbol rotation handle' }).check();
    const stage = dialog.locator('canvas[aria-label="Sampled symbol stage"]');
    await stage.scrollIntoViewIfNeeded();
    const box = await stage.boundingBox();
    const pivot = { x: box.x + ((20 + 125 * SCALE) * box.width) / 540, y: box.y + ((20 + 155 * SCALE) * box.height) / 330 };
    await page.mouse.move(pivot.x, pivot.y - 32);
    await page.mouse.down();
    await page.mouse.move(pivot.x + 32, pivot.y, { steps: 4 });
    await dialog.getByText('Unapplied rotation. Valid release authors one local edit.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.getByText('Picked @base / dot. Selection does not change artwork.').waitFor();
    await eventually(() => dialog.getByRole('spinbutton', { name: 'Sampled symbol rotation angle' }).inputValue(), '0');
    await page.mouse.up();
    assert.equal(await stage.count(), 1);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('turns a ticked selection a quarter turn by its rotation knob, authored on release, and keeps the turned key after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog);
    await dialog.getByRole('checkbox', { name: 'Select multiple sampled symbol units' }).check();
    await dialog.getByRole('group', { name: 'Sampled symbol selection units' }).getByRole('checkbox', { name: '@base / dot' }).check();
    await dialog.getByRole('radio', { name: 'Rotate sampled symbol selection' }).check();
    await dialog.getByRole('checkbox', { name: 'Drag sampled symbol selection rotation handle' }).check();
    await dialog.getByRole('checkbox', { name: 'Author sampled symbol selection rotation on release' }).check();
    await dialog.getByText('Pivot (125, 155)').waitFor();
    const stage = dialog.locator('canvas[aria-label="Sampled symbol stage"]');
    await stage.scrollIntoViewIfNeeded();
    const box = await stage.boundingBox();
    // The selection's pivot is the square's centre (125, 155); its knob sits 32 pixels above it.
    const pivot = { x: box.x + ((20 + 125 * SCALE) * box.width) / 540, y: box.y + ((20 + 155 * SCALE) * box.height) / 330 };
    await page.mouse.move(pivot.x, pivot.y - 32);
    await page.mouse.down();
    for (const degrees of [15, 30, 45, 60, 75, 90]) {
      const radians = (degrees * Math.PI) / 180;
      await page.mouse.move(pivot.x + 32 * Math.sin(radians), pivot.y - 32 * Math.cos(radians));
    }
    await eventually(async () => Math.round(Number(await dialog.getByRole('spinbutton', { name: 'Sampled symbol selection rotation degrees' }).inputValue())), 90);
    await page.mouse.up();
    await stage.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 2);
    const turned = saved.symbols[0].timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'dot');
    assert.equal(Math.round(turned.rotation), 90, JSON.stringify(turned));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('commits typed whole-track cubic controls of a ticked track and keeps the new path after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog);
    await dialog.getByRole('checkbox', { name: 'Select multiple sampled symbol units' }).check();
    await dialog.getByRole('checkbox', { name: 'Edit sampled symbol selection trajectories' }).check();
    await dialog.getByText('Choose original units to edit complete tracks.').waitFor();
    await dialog.getByRole('group', { name: 'Sampled symbol selection units' }).getByRole('checkbox', { name: '@base / dot' }).check();
    const track = dialog.getByRole('group', { name: 'Trajectory track @base' });
    await track.getByRole('spinbutton', { name: 'Symbol selection trajectory @base start Y' }).fill('-40');
    await track.getByRole('spinbutton', { name: 'Symbol selection trajectory @base end Y' }).fill('-40');
    await dialog.getByRole('button', { name: 'Preview symbol selection trajectories' }).click();
    await dialog.getByRole('status', { name: 'Symbol selection trajectory proposal' }).getByText('Proposed whole-track trajectories').waitFor();
    await dialog.getByRole('button', { name: 'Commit symbol selection trajectories' }).click();
    await dialog.locator('canvas[aria-label="Sampled symbol stage"]').waitFor({ state: 'detached' });
    await dialog.getByText('Trajectory · 1 units · 1 tracks · 1 artwork members').waitFor();
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => each.symbols[0].timeline.motionSpans?.[0]?.path?.startY === -40);
    const [span] = saved.symbols[0].timeline.motionSpans;
    assert.deepEqual([span.start, span.end, span.path.startX, span.path.startY, span.path.endX, span.path.endY], [0, 9, 0, -40, 0, -40]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('Escape on the stage discards the selection trajectory preview and keeps the typed controls', async () => {
    const { page, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog);
    await dialog.getByRole('checkbox', { name: 'Select multiple sampled symbol units' }).check();
    await dialog.getByRole('checkbox', { name: 'Edit sampled symbol selection trajectories' }).check();
    await dialog.getByRole('group', { name: 'Sampled symbol selection units' }).getByRole('checkbox', { name: '@base / dot' }).check();
    const startY = dialog.getByRole('spinbutton', { name: 'Symbol selection trajectory @base start Y' });
    await startY.fill('-25');
    await dialog.getByRole('button', { name: 'Preview symbol selection trajectories' }).click();
    const proposal = dialog.getByRole('status', { name: 'Symbol selection trajectory proposal' });
    await proposal.waitFor();
    await dialog.locator('canvas[aria-label="Sampled symbol stage"]').focus();
    await page.keyboard.press('Escape');
    await proposal.waitFor({ state: 'detached' });
    assert.equal(await startY.inputValue(), '-25');
    assert.equal(await dialog.locator('canvas[aria-label="Sampled symbol stage"]').count(), 1);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

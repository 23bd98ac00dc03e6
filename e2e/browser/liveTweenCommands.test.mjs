// The live tween commands of the Control menu on a recovered document with
// live spans: "Remove live tween…" and "Insert live tween key…", each from
// the pointer and from the keyboard, published as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { fixtureSquare, minimalDocument as minimal, openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = (id, x, y = 40) => fixtureSquare(id, x, y);

/** "Ink" moves a from x 40 to x 340 over the live span 2–8; "Wash" moves b from x 40 to x 340 over 2–8. */
function liveProject() {
  const track = (id, name, shape, y) => ({
    id,
    name,
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: [] },
      { frame: 2, shapes: [square(shape, 40, y)] },
      { frame: 8, shapes: [square(shape, 340, y)] },
    ],
    liveMotionSpans: [{ id: `${id}-live`, start: 2, end: 8, ease: 'linear' }],
  });
  return { ...minimal, duration: 12, layers: [track('ink', 'Ink', 'a', 40), track('wash', 'Wash', 'b', 160)] };
}

/** Opens the Control menu from the keyboard and walks down to the item. */
async function controlItemByKeyboard(page, name) {
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('F10');
  for (let step = 0; step < 12; step += 1) {
    if ((await page.evaluate(() => document.activeElement?.textContent)) === 'Control') break;
    await page.keyboard.press('ArrowRight');
  }
  await page.keyboard.press('ArrowDown');
  for (let step = 0; step < 80; step += 1) {
    if ((await page.evaluate(() => document.activeElement?.textContent)) === name) break;
    await page.keyboard.press('ArrowDown');
  }
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), name);
  await page.keyboard.press('Enter');
}

const spansOf = (project) => project.layers.map((layer) => (layer.liveMotionSpans ?? []).map((span) => [span.id, span.start, span.end]));

describe('removing live tweens', () => {
  it('removes the ticked spans of two tracks with the pointer as one undo step', async () => {
    const page = await openRecoveredEditor(browser, liveProject());
    await chooseMenuItem(page, 'Control', 'Remove live tween…');
    const dialog = page.getByRole('dialog', { name: 'Remove live tween' });
    const ink = dialog.getByRole('checkbox', { name: 'Remove live tween Ink frames 3–9' });
    const wash = dialog.getByRole('checkbox', { name: 'Remove live tween Wash frames 3–9' });
    assert.equal(await ink.isChecked(), true);
    assert.equal(await wash.isChecked(), false);
    await wash.click();
    await dialog.getByText('Ready to remove. Authored artwork stays unchanged.').waitFor();
    await dialog.getByRole('button', { name: 'Remove live tween', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Remove live tween');
    assert.equal(await dialog.count(), 0);
    const saved = await recoveredProject(page, (project) => project.layers.every((layer) => !layer.liveMotionSpans));
    assert.deepEqual(spansOf(saved), [[], []]);
    assert.deepEqual(saved.layers.map((layer) => layer.keys.map((key) => key.frame)), [[0, 2, 8], [0, 2, 8]]);
  });

  it('removes the opening track\'s span from the keyboard', async () => {
    const page = await openRecoveredEditor(browser, liveProject());
    await controlItemByKeyboard(page, 'Remove live tween…');
    const dialog = page.getByRole('dialog', { name: 'Remove live tween' });
    // The focus starts on the ticked box; Tab reaches the button past the other box.
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Remove live tween Ink frames 3–9');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Remove live tween');
    await page.keyboard.press('Enter');
    await waitForUndoLabel(page, 'Undo Remove live tween');
    assert.equal(await dialog.count(), 0);
    const saved = await recoveredProject(page, (project) => !project.layers[0].liveMotionSpans);
    assert.deepEqual(spansOf(saved), [[], [['wash-live', 2, 8]]]);
  });
});

describe('inserting a preserved live key', () => {
  it('splits the opening track at the typed frame from the keyboard', async () => {
    const page = await openRecoveredEditor(browser, liveProject());
    await controlItemByKeyboard(page, 'Insert live tween key…');
    const dialog = page.getByRole('dialog', { name: 'Insert live tween key' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Live split frame');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('6');
    await dialog.getByText('Ready to insert a preserved key.').waitFor();
    // Frame field, the two track boxes, then the button.
    for (let step = 0; step < 3; step += 1) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Insert preserved live key');
    await page.keyboard.press('Enter');
    await waitForUndoLabel(page, 'Undo Insert preserved live tween key');
    const saved = await recoveredProject(page, (project) => project.layers[0].keys.length === 4);
    // 1-based frame 6 is frame 5: three of six frames from x 40 to x 340.
    assert.deepEqual(saved.layers[0].keys.map((key) => [key.frame, key.shapes[0]?.x]), [[0, undefined], [2, 40], [5, 190], [8, 340]]);
    const [left, right] = saved.layers[0].liveMotionSpans;
    assert.deepEqual([left.id, left.start, left.end, right.start, right.end], ['ink-live', 2, 5, 5, 8]);
    assert.match(right.id, /^[0-9a-f-]{36}$/);
    assert.deepEqual(spansOf(saved)[1], [['wash-live', 2, 8]]);
  });

  it('splits two tracks with the pointer and refuses a frame without split space first', async () => {
    const page = await openRecoveredEditor(browser, liveProject());
    await chooseMenuItem(page, 'Control', 'Insert live tween key…');
    const dialog = page.getByRole('dialog', { name: 'Insert live tween key' });
    const frame = dialog.getByRole('spinbutton', { name: 'Live split frame' });
    const insert = dialog.getByRole('button', { name: 'Insert preserved live key' });
    const wash = dialog.getByRole('checkbox', { name: 'Split live track Wash' });
    await frame.fill('4');
    // 1-based 4 is frame 3: one frame after the start, too close on the left.
    assert.equal(await insert.isDisabled(), true);
    assert.equal(await wash.isDisabled(), true);
    await frame.fill('5');
    await wash.click();
    await insert.click();
    await waitForUndoLabel(page, 'Undo Insert preserved live tween key');
    const saved = await recoveredProject(page, (project) => project.layers.every((layer) => layer.keys.length === 4));
    assert.deepEqual(saved.layers.map((layer) => layer.keys[2].shapes[0].x), [140, 140]);
    assert.deepEqual(saved.layers.map((layer) => layer.liveMotionSpans.map((span) => [span.start, span.end])), [[[2, 4], [4, 8]], [[2, 4], [4, 8]]]);
    // One step: undo brings back both spans.
    await page.keyboard.press('Control+z');
    const undone = await recoveredProject(page, (project) => project.layers.every((layer) => layer.keys.length === 3));
    assert.deepEqual(spansOf(undone), [[['ink-live', 2, 8]], [['wash-live', 2, 8]]]);
  });
});

/** "Ink" holds a 12-frame looping graphic moving from x 40 to x 340 over 2–8; "Pair" a group of two squares doing the same. */
function symbolProject() {
  const project = liveProject();
  const instance = (playback, x) => ({ ...square('a', x), kind: 'symbol', symbolId: 'g', symbolPlayback: playback });
  project.symbols = [{ id: 'g', name: 'Loop', width: 40, height: 40, shapes: [square('g-art', 0, 0)], timeline: { duration: 12, keys: [] } }];
  project.layers[0].keys[1].shapes = [instance({ mode: 'loop', firstFrame: 3 }, 40)];
  // (3 + 6) mod 12 = 9 at the end.
  project.layers[0].keys[2].shapes = [instance({ mode: 'loop', firstFrame: 9 }, 340)];
  project.layers[0].liveMotionSpans[0].symbolContinuity = 'graphics';
  const pair = project.layers[1];
  pair.name = 'Pair';
  pair.keys[1].shapes = [{ ...square('b', 40, 160), groups: ['g'] }, { ...square('c', 90, 160), groups: ['g'] }];
  pair.keys[2].shapes = [{ ...square('b', 340, 160), groups: ['g'] }, { ...square('c', 390, 160), groups: ['g'] }];
  pair.liveMotionSpans[0].rotation = { direction: 'shortest', turns: 0, rigidGroups: true };
  return project;
}

describe('group and symbol live splits', () => {
  it('previews the graphic key, then inserts it with the pointer', async () => {
    const page = await openRecoveredEditor(browser, symbolProject());
    await chooseMenuItem(page, 'Control', 'Insert live graphic tween key…');
    const dialog = page.getByRole('dialog', { name: 'Insert live graphic tween key' });
    await dialog.getByRole('spinbutton', { name: 'Live graphic split frame' }).fill('6');
    await dialog.getByRole('button', { name: 'Preview preserved live graphic key' }).click();
    await dialog.getByText('Preserved graphic split preview. Artwork and history are unchanged.').waitFor({ timeout: 20000 });
    const image = dialog.getByRole('img', { name: 'Preserved live graphic split preview' });
    assert.equal(await image.evaluate((element) => element.complete && element.naturalWidth), minimal.width);
    // A change clears the preview.
    await dialog.getByRole('checkbox', { name: 'Graphic split remembered children' }).check();
    assert.equal(await image.count(), 0);
    await dialog.getByRole('button', { name: 'Insert preserved live graphic key' }).click();
    await waitForUndoLabel(page, 'Undo Insert preserved live graphic tween key');
    const saved = await recoveredProject(page, (project) => project.layers[0].keys.length === 4);
    // Frame 5 of 2–8 stands halfway and shows loop frame 3 + 3.
    assert.deepEqual([saved.layers[0].keys[2].frame, saved.layers[0].keys[2].shapes[0].x, saved.layers[0].keys[2].shapes[0].symbolPlayback], [5, 190, { mode: 'loop', firstFrame: 6 }]);
    assert.deepEqual(spansOf(saved)[1], [['wash-live', 2, 8]]);
  });

  it('refuses both group distance timings from the keyboard until one is unticked, then inserts the group key', async () => {
    const page = await openRecoveredEditor(browser, symbolProject());
    await controlItemByKeyboard(page, 'Insert live group tween key…');
    const dialog = page.getByRole('dialog', { name: 'Insert live group tween key' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Live group split frame');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('5');
    const original = dialog.getByRole('checkbox', { name: 'Keep original group distance timing' });
    const continued = dialog.getByRole('checkbox', { name: 'Continue saved group distance timing' });
    await original.focus();
    await page.keyboard.press('Space');
    await continued.focus();
    await page.keyboard.press('Space');
    await dialog.getByText('Choose one distance timing option.').waitFor();
    const insert = dialog.getByRole('button', { name: 'Insert preserved live group key' });
    assert.equal(await insert.isDisabled(), true);
    assert.equal(await dialog.getByRole('button', { name: 'Preview preserved live group key' }).isDisabled(), true);
    await page.keyboard.press('Space');
    assert.equal(await insert.isDisabled(), false);
    await insert.focus();
    await page.keyboard.press('Enter');
    await waitForUndoLabel(page, 'Undo Insert preserved live group tween key');
    const saved = await recoveredProject(page, (project) => project.layers[1].keys.length === 4);
    assert.deepEqual(saved.layers[1].keys[2].shapes.map((shape) => [shape.id, shape.x]), [['b', 140], ['c', 190]]);
  });
});

// Live tweens from the Control menu: "Create live tween…" turns two existing
// keys into a live span as one undo step, from the keyboard and the pointer,
// and the stage then shows the frames between them.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { undoLabel, waitForUndoLabel } from './stageChecks.mjs';
import { cellPoint, clipboardWith, insertObjectFrames, stageCentreAt } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = (x) => ({ id: 'walker', kind: 'rectangle', x, y: 200, width: 80, height: 80, rotation: 0, strokeWidth: 1, fill: '#3366cc', stroke: '#3366cc', points: [] });

/** The square at x 100 on frame 0 and at x 500 on frame 10. */
const FRAMES = JSON.stringify({
  format: 'tavrin-frames-1',
  duration: 11,
  tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: [square(100 + frame * 40)] })) }],
});

async function openCreate(page) {
  await chooseMenuItem(page, 'Control', 'Create live tween…');
  const dialog = page.getByRole('dialog', { name: 'Create live tween' });
  await dialog.waitFor();
  return dialog;
}

/** An editor page whose square moves in a live span from frame 1 to frame 11, made with "Create live tween". */
async function editorWithLiveSpan() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
  await insertObjectFrames(page);
  const create = await openCreate(page);
  await create.getByRole('button', { name: 'Create live tween', exact: true }).click();
  await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Create live tween');
  return page;
}

async function openEdit(page) {
  await chooseMenuItem(page, 'Control', 'Edit live tween…');
  const dialog = page.getByRole('dialog', { name: 'Edit live tween' });
  await dialog.waitFor();
  return dialog;
}

describe('Create live tween', () => {
  it('creates a live span between two keys from the keyboard, and the stage shows its frames', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await insertObjectFrames(page);
    const cell = await cellPoint(page, 4);
    await page.mouse.click(cell.x, cell.y);
    const dialog = await openCreate(page);
    // The range around the opening frame and its track are chosen; the focus is on the start frame.
    const start = dialog.getByRole('spinbutton', { name: 'Live tween start frame' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Live tween start frame');
    assert.equal(await start.inputValue(), '1');
    assert.equal(await dialog.getByRole('spinbutton', { name: 'Live tween end frame' }).inputValue(), '11');
    assert.equal(await dialog.getByRole('checkbox', { name: 'Create live track Layer 1' }).isChecked(), true);
    assert.equal(await dialog.getByRole('status').textContent(), 'Choose authored endpoints and complete root tracks.');
    // An end one frame after a non-key frame is refused on the track's row and disables the button.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('5');
    assert.match(await dialog.locator('.live-tween-track').first().textContent(), /Authored keys: 1, 11, 12 \(blank\)\. Both endpoints must be existing nonempty keys\./);
    assert.equal(await dialog.getByRole('button', { name: 'Create live tween', exact: true }).isDisabled(), true);
    await page.keyboard.press('Control+a');
    await page.keyboard.type('11');
    assert.equal(await dialog.getByRole('status').textContent(), 'Ready to create. Existing keys and artwork stay unchanged.');
    // The easing list: "Ease in" from the keyboard.
    await dialog.getByRole('combobox', { name: 'Live tween easing' }).focus();
    await dialog.getByRole('combobox', { name: 'Live tween easing' }).selectOption('in');
    await dialog.getByRole('button', { name: 'Create live tween', exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Create live tween');
    assert.equal(await page.getByRole('dialog', { name: 'Create live tween' }).count(), 0);
    await page.waitForFunction(() => document.activeElement?.id === 'drawing-stage');
    await waitForUndoLabel(page, 'Undo Create live tween');
    await page.locator('#drawing-stage').focus();
    // Undo takes the span away as one step.
    await page.keyboard.press('Control+z');
    assert.notEqual(await undoLabel(page), 'Undo Create live tween');
  });

  it('creates a custom cubic tween with the pointer after trying a symbol mode', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await insertObjectFrames(page);
    const dialog = await openCreate(page);
    await dialog.getByRole('combobox', { name: 'Live tween motion mode' }).selectOption('graphics');
    assert.match(await dialog.textContent(), /Preserves each graphic’s existing playback mode/);
    assert.equal(await dialog.getByRole('button', { name: 'Create live tween', exact: true }).isDisabled(), true);
    assert.match(await dialog.locator('.live-tween-track').first().textContent(), /Error: Explicit live graphics require a symbol endpoint\./);
    await dialog.getByRole('combobox', { name: 'Live tween motion mode' }).selectOption('plain');
    await dialog.getByRole('combobox', { name: 'Live tween easing' }).selectOption('cubic');
    const y1 = dialog.getByRole('spinbutton', { name: 'Live tween easing Y1' });
    assert.equal(await y1.inputValue(), '0.1');
    await y1.fill('0.3');
    await dialog.locator('summary', { hasText: 'Interpolation options' }).click();
    await dialog.getByRole('checkbox', { name: 'Live tween Paint colors' }).click();
    await dialog.getByRole('button', { name: 'Create live tween', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Create live tween');
    // Between the keys the stage shows the square on its way.
    const centres = [];
    for (const frame of [0, 5, 10]) {
      centres.push(await stageCentreAt(page, frame));
    }
    assert.ok(centres[0] < centres[1] && centres[1] < centres[2], `square centres ${centres.join(', ')}`);
  });

  it('edits the live tween: easing from the keyboard, an x key from the pointer', async () => {
    const page = await editorWithLiveSpan();
    let dialog = await openEdit(page);
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Edit live tween Layer 1 frames 1–11');
    assert.equal(await dialog.getByRole('status').textContent(), 'Choose only the settings you want to change.');
    assert.equal(await dialog.getByRole('button', { name: 'Apply live tween changes' }).isDisabled(), true);
    await dialog.getByRole('checkbox', { name: 'Change easing for selected recipes' }).focus();
    await page.keyboard.press('Space');
    await dialog.getByRole('combobox', { name: 'Edited live tween easing' }).focus();
    await dialog.getByRole('combobox', { name: 'Edited live tween easing' }).selectOption('out');
    assert.equal(await dialog.getByRole('status').textContent(), 'Ready to apply. Unchanged settings remain specific to each recipe.');
    await dialog.getByRole('button', { name: 'Apply live tween changes' }).focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Edit live tween');
    await waitForUndoLabel(page, 'Undo Edit live tween');

    dialog = await openEdit(page);
    await dialog.locator('summary', { hasText: 'X position keys' }).click();
    await dialog.getByRole('combobox', { name: 'X key action' }).selectOption('set');
    await dialog.getByRole('spinbutton', { name: 'X key frame' }).fill('6');
    await dialog.getByRole('spinbutton', { name: 'X coordinate' }).fill('700');
    await dialog.getByRole('button', { name: 'Apply live tween changes' }).click();
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Edit live tween');
    // At frame 6 the square sits at the keyed x, right of where it ends.
    const centres = [];
    for (const frame of [5, 10]) {
      centres.push(await stageCentreAt(page, frame));
    }
    assert.ok(centres[0] > centres[1], `square centres ${centres.join(', ')}`);
  });

  it('opens a folded section of Edit live tween from the keyboard and keeps its choice when it is folded and opened again', async () => {
    const page = await editorWithLiveSpan();
    const dialog = await openEdit(page);
    const summary = dialog.locator('summary', { hasText: 'Interpolation option changes' });
    const removeAll = dialog.getByRole('checkbox', { name: 'Remove all interpolation options from selected recipes' });
    await summary.focus();
    await page.keyboard.press('Enter');
    await removeAll.check();
    assert.equal(await dialog.getByRole('status').textContent(), 'Ready to apply. Unchanged settings remain specific to each recipe.');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    assert.equal(await removeAll.isVisible(), false);
    await page.keyboard.press('Enter');
    assert.equal(await removeAll.isChecked(), true);
    assert.equal(await dialog.getByRole('status').textContent(), 'Ready to apply. Unchanged settings remain specific to each recipe.');
  });
});

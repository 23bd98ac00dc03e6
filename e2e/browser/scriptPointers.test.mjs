// Pointer input of the script preview panel in Chromium: real mouse input on
// the drawn preview image is queued in document units beside captured keys,
// delivered one per tick with the button under it, presses a direct button
// that shows its Over and Down frames, is released outside the image under
// pointer capture, cancelled from the panel, and replayed from the history.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually } from './harness.mjs';
import { previewControls } from './scriptPreviewControls.mjs';
import { openScriptPreview } from './scriptPreviewPanel.mjs';
import { imagePoint, project } from './scriptPointersFixture.mjs';

const RED = [255, 0, 0];
const GREEN = [0, 255, 0];
const BLACK = [0, 0, 0];

let browser;
let page;
let panel;
before(async () => {
  ({ browser, page, panel } = await openScriptPreview(project));
});
after(() => browser?.close());

const { status, press, pixel } = previewControls(() => panel);
const queued = () => panel.locator('.script-preview-queue').textContent();
const pressed = () => panel.locator('.script-preview-press').textContent();
/** The pointers the scene script recorded: type, document point (rounded), button target's and activation's names. */
async function pointers() {
  const state = JSON.parse(await panel.locator('.script-preview-state').textContent());
  return Array.from({ length: state.count ?? 0 }, (_, index) => {
    const { type, x, y, target, activation } = state[`p${index + 1}`];
    return [type, Math.round(x), Math.round(y), target, activation];
  });
}

const at = (x, y) => imagePoint(panel, x, y);
async function mouseTo(x, y) {
  const point = await at(x, y);
  await page.mouse.move(point.x, point.y);
}
/** The colour of the drawn image at the button's middle once its new picture is decoded. */
const buttonColour = () => pixel(50, 50);

describe('pointer input of the script preview panel', () => {
  it('queues mouse input on the image beside keys, oldest first, and refuses a target looked up against an older image', async () => {
    for (const label of ['Render detached artwork', 'Capture pointers on artwork', 'Include button target for new pointers']) await panel.getByLabel(label).check();
    await press('Prepare script preview', 'Ready. No scripts have run.');
    assert.deepEqual(await buttonColour(), RED);
    assert.equal(await pressed(), 'No button press active.');

    await panel.getByLabel('Capture keys in target').check();
    await panel.getByRole('textbox', { name: 'Key capture target' }).click();
    await page.keyboard.press('a');
    await mouseTo(50, 50);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal(await queued(), 'Queued input: 4');

    await press('Deliver next pointer and step', 'Deliver the oldest captured input first, or explicitly clear it.');
    await press('Deliver oldest captured input and step', 'Completed 1 script tick.');
    await press('Deliver oldest captured input and step', 'Completed 1 script tick.');
    await press('Deliver next pointer and step', 'Captured pointer target is stale. Clear queued pointers and capture against the current artwork.');
    assert.equal(await queued(), 'Queued input: 2');
    await panel.getByRole('button', { name: 'Clear queued input', exact: true }).click();
    assert.equal(await queued(), 'Queued input: 0');
    assert.deepEqual(await pointers(), []);
  });

  it('presses the button with a click delivered one event per tick, showing Down and then Over', async () => {
    await mouseTo(50, 50);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal(await queued(), 'Queued input: 2');
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'Pressed: Go (pointer 1, lifetime 1)');
    assert.deepEqual(await buttonColour(), BLACK);
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'No button press active.');
    assert.deepEqual(await buttonColour(), GREEN);
    assert.deepEqual(await pointers(), [
      ['pointerdown', 50, 50, 'Go', null],
      ['pointerup', 50, 50, 'Go', 'Go'],
    ]);
  });

  it('records a release outside the image under pointer capture, which ends the press without activation', async () => {
    await mouseTo(40, 40);
    await page.mouse.down();
    await mouseTo(300, 40);
    await page.mouse.up();
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'Pressed: Go (pointer 1, lifetime 1)');
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'No button press active.');
    assert.deepEqual((await pointers()).slice(2), [
      ['pointerdown', 40, 40, 'Go', null],
      ['pointerup', 300, 40, null, null],
    ]);
    assert.deepEqual(await buttonColour(), RED);
  });

  it('cancels a held press from the panel and replays the history with its presses', async () => {
    await mouseTo(60, 60);
    await page.mouse.down();
    await page.mouse.up();
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'Pressed: Go (pointer 1, lifetime 1)');
    await panel.getByRole('button', { name: 'Clear queued input', exact: true }).click();
    await press('Cancel button press and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'No button press active.');
    assert.deepEqual(await buttonColour(), RED);
    await press('Cancel button press and step', 'No button press is active.');
    await press('Replay retained script history', 'Replay matched 8 ticks and 0 seek inputs. 8 JSON inputs replayed.');
  });

  it('keeps the press state in the checkpoint slot and restores it', async () => {
    await mouseTo(50, 50);
    await page.mouse.down();
    await page.mouse.up();
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    await press('Capture script checkpoint', 'Checkpoint captured for this prepared source snapshot.');
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'No button press active.');
    await press('Restore script checkpoint', 'Checkpoint restored. Use Step or Run to replay.');
    assert.equal(await pressed(), 'Pressed: Go (pointer 1, lifetime 1)');
    assert.equal(await queued(), 'Queued input: 0');
    await press('Reset script preview', 'Reset to the initial preview state.');
    assert.equal(await pressed(), 'No button press active.');
  });

  it('draws a plain text box over the image as a field and delivers what is typed into it', async () => {
    const field = panel.getByLabel('Text field note');
    // The image may still be scrolling into view: the field and the image are read until they agree.
    const fieldOverTextBox = async () => {
      const corner = await at(120, 70);
      const box = await field.boundingBox();
      return Math.abs(box.x - corner.x) <= 1.5 && Math.abs(box.y - corner.y) <= 1.5 ? true : `the field at ${box.x}, ${box.y}, the text box at ${corner.x}, ${corner.y}`;
    };
    await eventually(fieldOverTextBox, true);
    assert.equal(await field.inputValue(), 'Note');
    await field.click();
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Hi');
    await page.keyboard.press('Control+Enter');
    await panel.locator('.script-preview-status', { hasText: 'Completed 1 script tick.' }).waitFor();
    await page.waitForFunction(() => JSON.parse(document.querySelector('.script-preview-state').textContent).$tavrinText?.note === 'Hi');
    assert.equal(await panel.getByLabel('Text field note').inputValue(), 'Hi');
  });

  it('captures hover movement when asked and stops capturing at 64 queued pointers', async () => {
    await panel.getByLabel('Capture hover movement for new pointers').check();
    await mouseTo(50, 50);
    assert.equal(await queued(), 'Queued input: 1');
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.deepEqual(await buttonColour(), GREEN);
    for (let step = 0; step < 70; step++) await mouseTo(100 + (step % 2), 100);
    assert.equal(await panel.getByRole('alert').textContent(), 'Pointer queue is full (64 events). Capture stopped; deliver or clear queued pointers.');
    assert.equal(await queued(), 'Queued input: 64');
    assert.equal(await panel.getByLabel('Capture pointers on artwork').isChecked(), false);
  });
});

// The script preview panel in its symbol scope, in Chromium: the symbol
// timeline's "Inspect local timeline scripts" runs the symbol's own frame
// scripts against its local timeline, steps and runs them, stops at a
// breakpoint of a local frame, keeps a checkpoint, replays the retained
// history and draws the symbol's own artwork, without the main scope's
// downloads.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, openSymbolTimeline, startBrowser } from './harness.mjs';
import { previewControls } from './scriptPreviewControls.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { FIRST, project } from './symbolScriptPreviewFixture.mjs';

let browser;
let page;
let panel;
before(async () => {
  browser = await startBrowser({ oneTab: true });
  page = await openRecoveredEditor(browser, project);
});
after(() => browser?.close());

const { status, press, retried, where, stateOf, fill, pixel } = previewControls(() => panel);
/** The natural size of the drawn artwork and the colour at its middle. */
const drawn = async () => ({ size: await panel.getByRole('img', { name: 'Script preview artwork' }).evaluate((image) => [image.naturalWidth, image.naturalHeight]), middle: await pixel(20, 20) });

describe('symbol script preview', () => {
  it('prepares the symbol scripts in the local inspector and draws the symbol', async () => {
    const { dialog } = await openSymbolTimeline(page, 'Counter');
    await dialog.getByRole('button', { name: 'Inspect local timeline scripts' }).click();
    const inspector = dialog.getByRole('region', { name: 'Local timeline scripts' });
    panel = inspector.locator('.script-preview-panel');
    await panel.waitFor();
    assert.equal(await panel.locator('.script-preview-intro').textContent(), 'Runs the 2 local frame bodies of this symbol captured when the inspector opened, in isolated engines. The draft is not changed.');
    // The main scope's exports and document-wide options are not offered here.
    assert.equal(await panel.locator('.script-preview-downloads').count(), 0);
    assert.equal(await panel.getByText('Run placed symbol frame scripts').count(), 0);
    await panel.getByLabel('Render detached artwork').check();
    await press('Prepare script preview', 'Ready. No scripts have run.', 120_000);
    assert.equal(await where(), 'Frame 1 · Tick 0 · Playing · Entry pending');
    assert.equal(await panel.locator('.script-preview-source').textContent(), FIRST);
    await eventually(() => drawn(), { size: [40, 40], middle: [0x2a, 0x6f, 0xdb] }, 60_000);
  });

  it('steps, runs to a frame and stops at a breakpoint of a local frame', async () => {
    await press('Step script tick', 'Completed 1 script tick.');
    assert.equal(await where(), 'Frame 2 · Tick 1 · Playing · Entry pending');
    assert.deepEqual(await stateOf(), { count: 1 });
    await panel.getByRole('button', { name: 'Capture script checkpoint' }).click();
    assert.equal(await panel.locator('.script-preview-checkpoint').count(), 1);

    await panel.locator('.script-preview-debug-frame').selectOption({ label: 'Frame 3' });
    await fill('Breakpoint line', '2');
    const paused = panel.getByRole('region', { name: 'Paused script' });
    const { text } = await retried(() => panel.getByRole('button', { name: 'Debug script tick' }).click(), () => paused.isVisible(), 60_000);
    assert.equal(await paused.isVisible(), true, `status "${text}" after Debug script tick`);
    assert.equal(await paused.locator('p').first().textContent(), 'Paused before local frame 3, line 2, column 1.');
    assert.deepEqual(await paused.locator('.script-preview-locals li').allTextContents(), ['step: 10 (number)']);
    await panel.getByRole('button', { name: 'Continue script' }).click();
    await eventually(() => status().textContent(), 'Completed 1 script tick.', 30_000);
    assert.deepEqual(await stateOf(), { count: 11 });
    assert.equal(await where(), 'Frame 3 · Tick 2 · Stopped · Entry complete');
    await eventually(() => drawn(), { size: [40, 40], middle: [0x2a, 0x6f, 0xdb] }, 60_000);

    await fill('Input JSON', '{"ignored": true}');
    await press('Send input and step', 'Completed 1 script tick.');
    assert.equal(await where(), 'Frame 3 · Tick 3 · Stopped · Entry complete');
  });

  it('restores the checkpoint and replays the retained history', async () => {
    await panel.getByRole('button', { name: 'Restore script checkpoint' }).click();
    await eventually(() => status().textContent(), 'Checkpoint restored. Use Step or Run to replay.');
    assert.equal(await where(), 'Frame 2 · Tick 1 · Playing · Entry pending');
    assert.deepEqual(await stateOf(), { count: 1 });
    await fill('Stop frame', '3');
    await press('Run to frame', 'Stopped at frame 3 after 1 script tick.');
    assert.equal(await where(), 'Frame 3 · Tick 2 · Playing · Entry pending');
    await press('Step script tick', 'Completed 1 script tick.');
    assert.deepEqual(await stateOf(), { count: 11 });
    await press('Replay retained script history', 'Replay matched 3 ticks and 0 seek inputs.');
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

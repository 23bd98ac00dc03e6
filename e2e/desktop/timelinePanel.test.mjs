// The timeline grid through the real window: a pointer drag along the ruler
// moves the playhead, a keyframe is inserted there from the panel's header,
// the key is dragged along its row to a later frame, and the saved timeline
// holds the key where it was dropped.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, dragAlong, invoke, launchEditor, skipReason, submitFileDialog } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('the timeline grid on the desktop', { skip }, () => {
  let program;
  let session;
  let scratch;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-desktop-timeline-'));
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const text = (selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
  const waitText = (selector, expected) => session.until(async () => (await text(selector)) === expected, `${selector} to read ${expected}`);

  it('drags the playhead along the ruler, keys the frame from the header, drags the key along its row and saves it', async () => {
    const box = await session.execute(`const r = document.querySelector('canvas.timeline-grid').getBoundingClientRect(); return { x: r.x, y: r.y };`);
    // The ruler is the grid's first 25 pixels; layer rows of 28 pixels follow.
    const ruler = (frame) => ({ x: Math.round(box.x + frame * 18 + 9), y: Math.round(box.y + 10) });
    const cell = (frame) => ({ x: Math.round(box.x + frame * 18 + 9), y: Math.round(box.y + 25 + 14) });
    const drag = (start, end) => dragAlong(session, [start, { x: Math.round((start.x + end.x) / 2), y: start.y }, end], 50);
    await drag(ruler(2), ruler(8));
    await waitText('.timeline-readout', 'Frame 9 / 48');
    await session.execute(
      `[...document.querySelectorAll('.timeline-header button')].find((button) => button.getAttribute('aria-label') === 'Keyframe').click();`,
    );
    await waitText('.status-text', 'Insert keyframe');
    await drag(cell(8), cell(12));
    await waitText('.status-text', 'Move frame block');
    await waitText('.timeline-readout', 'Frame 13 / 48');

    assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path: scratch }), { ok: null });
    await chooseMenu(session, 'File', 'Save');
    await submitFileDialog(session, 'Keyed');
    await session.until(() => session.execute('return document.querySelector(".file-dialog") === null'), 'the Save dialog to close');
    await session.until(async () => (await text('.saved-state')) === 'Saved to folder', 'the save');
    const folder = join(scratch, 'Keyed.tvn');
    const manifest = JSON.parse(readFileSync(join(folder, 'project.json'), 'utf8'));
    const timeline = JSON.parse(readFileSync(join(folder, manifest.timeline), 'utf8'));
    assert.deepEqual(timeline[0].keys.map((key) => key.frame), [0, 12]);
  });
});

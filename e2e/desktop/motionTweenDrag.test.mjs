// The first animation made with real X pointer and key events in the desktop
// window: a circle drawn with the Oval tool, Ctrl+A, Edit › "Convert to
// symbol…", "Convert to motion tween" over frames 1–48 from the cell menu,
// and the instance dragged at frame 24. The frames before that key show the
// circle on its way there; dragged again at an in-between frame, the circle
// gets a key there, which one Ctrl+Z takes back.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { hasCommand, launchEditor, skipReason } from './harness.mjs';
import { realInput } from './xInput.mjs';
import { stagePage, typeSymbolName } from './stagePage.mjs';
import { DRAWN_FILL_CENTRE } from '../browser/drawnCircle.mjs';

const skip = skipReason() || (!hasCommand('xdotool') && 'xdotool is not installed; real X input tests skipped.');
if (skip) console.log(`# ${skip}`);

describe('a motion tween made by hand in the desktop window', { skip }, () => {
  let program;
  let session;
  let input;
  // A data folder of this run's own, so that no earlier recovery cache is offered.
  const data = mkdtempSync(join(tmpdir(), 'tavrin-tween-drag-'));
  before(async () => {
    program = await launchEditor({ environment: { XDG_DATA_HOME: data } });
    session = program.session;
    input = await realInput(session);
  });
  after(async () => {
    await program?.close();
    rmSync(data, { recursive: true, force: true });
  });

  const { rect, middle, status, waitStatus, itemPoint, cell, readout } = stagePage({
    until: (...args) => session.until(...args),
    execute: (...args) => session.execute(...args),
  });
  const goToFrame = async (frame) => {
    await input.click(await cell(frame, true));
    await session.until(async () => (await readout()).startsWith(`Frame ${frame + 1} /`), `frame ${frame + 1}`);
  };
  const liveSpans = () =>
    session.execute(`const text = localStorage.getItem('tavrin-recovery-v1'); return text ? (JSON.parse(text).project.layers[0].liveMotionSpans ?? []).map((span) => [span.start, span.end]) : null;`);

  const centreAt = async (frame) => {
    await goToFrame(frame);
    await session.until(async () => !(await session.execute(`return document.querySelector('.statusbar')?.textContent ?? ''`)).includes('Preparing live stage'), 'the live stage');
    // Two animation frames on, the stage has painted the prepared frame.
    await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
    return session.execute(DRAWN_FILL_CENTRE);
  };
  let centre;

  it('moves the circle through the frames before the key its drag at frame 24 made', async () => {
    const stage = await rect('#drawing-stage');
    centre = { x: Math.round(stage.x + stage.width / 2), y: Math.round(stage.y + stage.height / 2) };

    await input.click(middle(await rect('[data-drawing-tool="ellipse"]')));
    await input.drag([{ x: centre.x - 150, y: centre.y - 40 }, { x: centre.x - 70, y: centre.y + 40 }]);
    await session.until(async () => (await status())?.startsWith('Merge') || (await status()) === 'Draw ellipse', 'the drawn circle');
    await input.click(middle(await rect('[data-drawing-tool="select"]')));
    await input.click({ x: centre.x - 110, y: centre.y });
    await input.key('ctrl+a');

    await input.click(middle(await rect('button[data-application-menu="Edit"]')));
    await input.click(await itemPoint('#application-menu-Edit .menu-item .menu-label', 'Convert to symbol…'));
    await typeSymbolName(session, input, 'Ball');
    await input.click(middle(await rect('dialog.convert-symbol .convert-symbol-apply')));
    await session.until(() => session.execute(`return document.querySelector('dialog.convert-symbol') === null`), 'the conversion').catch(async (error) => {
      const state = await session.execute(`const d = document.querySelector('dialog.convert-symbol'); return { name: d?.querySelector('.convert-symbol-name')?.value, disabled: d?.querySelector('.convert-symbol-apply')?.disabled, text: d?.textContent, status: document.querySelector('.statusbar')?.textContent };`);
      throw new Error(`${error.message}: ${JSON.stringify(state)}`);
    });

    // Frames 1–48: a click, a Shift-click, then the cell menu's item.
    await input.click(await cell(0));
    await input.keyDown('shift');
    await input.click(await cell(47));
    await input.keyUp('shift');
    await input.click(await cell(47), 3);
    await input.click(await itemPoint('[role="menu"][aria-label="Editing actions"] [role="menuitem"]', 'Convert to motion tween'));
    await waitStatus('Convert to motion tween');

    await goToFrame(23);
    const start = await session.execute(DRAWN_FILL_CENTRE);
    assert.ok(start !== null && Math.abs(start - (centre.x - 110)) <= 2, `the circle at ${start}`);
    // Pressed on the circle away from its pivot, which a press on it would move instead.
    await input.drag([{ x: centre.x - 130, y: centre.y + 10 }, { x: centre.x + 70, y: centre.y + 10 }], 12);
    await waitStatus('Move selection');
    await session.until(async () => JSON.stringify(await liveSpans()) === '[[0,23]]', 'the tween ended by the new key');

    const end = await centreAt(23);
    assert.ok(end !== null && Math.abs(end - start - 200) <= 2, `the key at frame 24 shows the circle at ${end}`);
    for (const frame of [6, 12, 18]) {
      const shown = await centreAt(frame);
      const expected = start + (200 * frame) / 23;
      assert.ok(shown !== null && Math.abs(shown - expected) <= 1.5, `frame ${frame + 1}: ${shown} against ${expected}`);
    }
  });
  it('makes a key where the circle is dragged at an in-between frame, and one Ctrl+Z takes it back', async () => {
    const shown = await centreAt(12);
    const liveStatus = () => session.execute(`return document.querySelector('.statusbar .live-stage-status')?.textContent ?? null`);
    assert.equal(await liveStatus(), 'Drag tween artwork with Selection to create a key. Other sampled edits are read-only.');
    await input.drag([{ x: Math.round(shown) - 15, y: centre.y + 10 }, { x: Math.round(shown) - 15, y: centre.y + 70 }], 12);
    await session.until(async () => JSON.stringify(await liveSpans()) === '[[0,12],[12,23]]', 'the key at frame 13');
    const pixelsAt = (x, y) => session.execute(
      `const canvas = document.getElementById('drawing-stage');
       const box = canvas.getBoundingClientRect();
       const d = canvas.width / box.width;
       const [r, g, b] = canvas.getContext('2d').getImageData(Math.round((arguments[0] - box.left) * d), Math.round((arguments[1] - box.top) * d), 1, 1).data;
       return r + g + b < 600;`, [x, y]);
    // Off the centre, where the dropped instance, now selected, shows its pivot.
    await session.until(() => pixelsAt(shown + 20, centre.y + 70), 'the circle where it was dropped');
    assert.equal(await pixelsAt(shown, centre.y - 30), false, 'nothing left where it was');
    await input.key('ctrl+z');
    await session.until(async () => JSON.stringify(await liveSpans()) === '[[0,23]]', 'the key taken back');
  });
});

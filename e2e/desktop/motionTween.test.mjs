// A motion tween made with the timeline's cell menu in the real window: the
// keys arrive as Tavrin Frame JSON read from the page's clipboard, and between
// them the stage shows the square where linear motion puts it; "Edit motion
// tween easing" then opens a dialog of its own whose "Apply" eases the tween.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { clickAt, launchEditor, pressKeys, skipReason } from './harness.mjs';
import { SETTLED_FILL_CENTRE_SCRIPT, TWEEN_FRAMES } from '../browser/tweenFrames.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('a motion tween on the desktop stage', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
  });

  const status = () => session.execute(`return document.querySelector('.statusbar .status-text')?.textContent ?? null`);
  const box = () => session.execute(`const r = document.querySelector('canvas.timeline-grid').getBoundingClientRect(); return { x: r.x, y: r.y };`);
  const click = (point, button = 0) => clickAt(session, point, button);
  // The layer's row of 28 pixels follows the grid's 25-pixel ruler.
  const cell = async (frame) => {
    const grid = await box();
    return { x: grid.x + frame * 18 + 9, y: grid.y + 25 + 14 };
  };
  const runItem = async (frame, name) => {
    const point = await cell(frame);
    await click(point);
    await click(point, 2);
    await session.until(() => session.execute(`return document.querySelector('[role="menu"][aria-label="Editing actions"]') !== null`), 'the cell menu');
    await session.execute(
      `[...document.querySelectorAll('[role="menu"][aria-label="Editing actions"] [role="menuitem"]')].find((item) => item.textContent.trim() === arguments[0]).click();`,
      [name],
    );
    await session.until(async () => (await status()) === name, `the step ${name}`);
    await session.until(() => session.execute(`return document.querySelector('[role="menu"][aria-label="Editing actions"]') === null`), 'the cell menu to close');
  };

  it('moves the square frame by frame between its keys', async () => {
    // The page's clipboard answers the keys, so the test does not depend on another program.
    await session.execute(
      `const text = arguments[0];
       Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { readText: async () => text, writeText: async () => {} } });`,
      [TWEEN_FRAMES],
    );
    await runItem(0, 'Insert Tavrin Frame JSON');
    await runItem(4, 'Convert to motion tween');

    // Frames are reached from the keyboard on the grid: Home, then Right once a frame.
    const keys = (values) => pressKeys(session, values);
    const readout = () => session.execute(`return document.querySelector('.timeline-readout')?.textContent ?? ''`);
    const centreAt = async (frame) => {
      await session.execute(`document.querySelector('canvas.timeline-grid').focus();`);
      await keys(['\uE011', ...Array(frame).fill('\uE014')]);
      await session.until(async () => (await readout()).startsWith(`Frame ${frame + 1} /`), `frame ${frame + 1}`);
      return session.executeAsync(`const done = arguments[arguments.length - 1]; (() => {${SETTLED_FILL_CENTRE_SCRIPT}})().then(done);`);
    };
    const start = await centreAt(0);
    assert.notEqual(start, null, 'the square shows on frame 0');
    // Linear motion: frame f of 10 stands f tenths of the 400 units between the keys, shown at
    // the stage's zoom. The fill centre is the mean of the columns the fill covers whole, each
    // end off the true edge by less than a pixel, so a shift reads within 1 pixel.
    const scale = await session.execute(`return Number(document.querySelector('.stage-zoom').value) * (window.devicePixelRatio || 1)`);
    for (const frame of [2, 5, 8, 10]) {
      const shift = (await centreAt(frame)) - start;
      const expected = 40 * frame * scale;
      assert.ok(Math.abs(shift - expected) < 1, `frame ${frame}: moved ${shift} pixels against ${expected}`);
    }
  });

  // On the tween the test before made.
  it('edits the easing of the tween in a dialog titled after the command, applied with "Apply"', async () => {
    const point = await cell(5);
    await click(point);
    await click(point, 2);
    const menu = `document.querySelector('[role="menu"][aria-label="Editing actions"]')`;
    await session.until(() => session.execute(`return ${menu} !== null`), 'the cell menu');
    await session.execute(`[...${menu}.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent.trim() === 'Edit motion tween easing').click();`);
    const dialog = `document.querySelector('dialog.tween-settings')`;
    await session.until(() => session.execute(`return ${dialog}?.open === true`), 'the tween settings dialog');
    assert.equal(await session.execute(`return ${dialog}.querySelector('header h2').textContent`), 'Edit motion tween easing');
    assert.deepEqual(await session.execute(`return [...${dialog}.querySelectorAll('footer button')].map((button) => button.textContent)`), ['Apply', 'Cancel']);
    await session.execute(`const select = ${dialog}.querySelector('.tween-easing'); select.value = 'in'; select.dispatchEvent(new Event('change', { bubbles: true }));`);
    const apply = await session.execute(`const r = [...${dialog}.querySelectorAll('footer button')][0].getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`);
    await click(apply);
    await session.until(async () => (await status()) === 'Edit motion tween easing', 'the step Edit motion tween easing');
    await session.until(() => session.execute(`return ${dialog} === null`), 'the dialog to close');
  });
});

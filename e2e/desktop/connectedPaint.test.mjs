// A double-click on merge-drawn paint in the desktop window, through real X
// pointer and key input: it selects the connected paint pieces and nothing
// else, and "Convert to symbol" (F8) pressed while the search for them runs
// waits for the answer and then opens on it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { realInputEditor, realInputSkip } from './stagePage.mjs';

const skip = realInputSkip();

/** Holds the geometry worker's connected-paint requests back until `__releaseConnected()`, so that keys come first. */
const holdConnectedSearch = `
  const send = Worker.prototype.postMessage;
  const held = [];
  window.__releaseConnected = () => held.splice(0).forEach((post) => post());
  window.__heldConnected = () => held.length;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && typeof message === 'object' && 'connected' in message) held.push(() => send.call(this, message, ...rest));
    else send.call(this, message, ...rest);
  };
  window.__keys = [];
  window.addEventListener('keydown', (event) => window.__keys.push(event.key), true);`;

describe('connected paint under real X input', { skip }, () => {
  const editor = realInputEditor('tavrin-connected-paint-');

  it('selects the connected paint with a double-click, and runs F8 pressed during the search once it has answered', async () => {
    const { session, input, page } = editor;
    const stage = await page.rect('#drawing-stage');
    const centre = page.middle(stage);
    await input.click({ x: centre.x + 250, y: centre.y + 180 });
    await input.key('r');
    await input.drag([{ x: centre.x - 60, y: centre.y - 40 }, { x: centre.x + 60, y: centre.y + 40 }], 4);
    await page.waitUndo('Undo Merge drawing');
    await input.key('v');
    await session.execute(holdConnectedSearch);

    // The first click selects the paint and puts its pivot under the pointer; the second must not move the pivot.
    await input.click(centre);
    await input.click(centre);
    await session.until(() => session.execute('return window.__heldConnected() === 1'), 'the search for connected paint');
    assert.equal(await page.status(), 'Finding connected paint pieces…');
    await input.key('F8');
    await session.until(() => session.execute(`return window.__keys.includes('F8')`), 'the F8 key');
    await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
    const dialogOpen = () => session.execute(`return document.querySelector('dialog.convert-symbol') !== null`);
    assert.equal(await dialogOpen(), false, 'the shortcut waits for the search');

    await session.execute('window.__releaseConnected();');
    await session.until(dialogOpen, 'the Convert to symbol dialog');
    assert.match(await page.status(), /^Selected \d+ connected paint pieces$/);
    assert.equal(await session.execute(`return document.querySelectorAll('.notice').length`), 0);
    await input.key('Escape');
    await session.until(async () => !(await dialogOpen()), 'the dialog closed');
    assert.equal(await page.undoLabel(), 'Undo Merge drawing');
  });
});

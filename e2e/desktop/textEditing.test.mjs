// Typing into a text box through the real window: a Text-tool click opens
// the on-canvas editor, keys typed through the window's input reach its
// hidden text area, and Escape records the new text as "Create text".
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { clickAt, launchEditor, pressKeys, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('on-canvas text editing on the desktop', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
  });

  const keys = (values) => pressKeys(session, values);
  const click = (x, y) => clickAt(session, { x, y });
  const areaValue = () => session.execute(`return document.querySelector('textarea[aria-label="Edit text on canvas"]')?.value ?? null`);

  it('types into a new text box and finishes it as one undo step', async () => {
    await session.execute(`document.querySelector('[data-drawing-tool="text"]').click();`);
    const box = await session.execute(`const r = document.getElementById('drawing-stage').getBoundingClientRect(); return { x: r.x, y: r.y };`);
    await click(Math.round(box.x + 200), Math.round(box.y + 150));
    await session.until(async () => (await areaValue()) !== null, 'the on-canvas editor');
    await keys([...'Hi there']);
    await session.until(async () => (await areaValue()) === 'Hi there', 'the typed text in the editor');
    await keys(['\uE00C']);
    await session.until(async () => (await areaValue()) === null, 'the editor to close');
    assert.equal(await session.execute(`return document.querySelector('.status-text')?.textContent ?? null`), 'Create text');
  });
});

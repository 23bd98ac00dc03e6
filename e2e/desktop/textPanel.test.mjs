// The text panel in the real window's web view: a text typed on the canvas,
// then its binding, a range of its content and its size changed through the
// panel, each one labelled undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { clickAt, launchEditor, pressKeys, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('the text panel on the desktop', { skip }, () => {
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
  const status = () => session.execute(`return document.querySelector('.status-text')?.textContent ?? null`);
  const heading = () => session.execute(`return document.querySelector('.text-panel-heading')?.textContent ?? null`);
  /** Sets a panel field's value and sends the change event the panel listens to. */
  const change = (label, value) =>
    session.execute(
      `const field = document.querySelector('.text-properties [aria-label="' + arguments[0] + '"]');
       field.value = arguments[1];
       field.dispatchEvent(new Event('change', { bubbles: true }));`,
      [label, value],
    );

  it('changes the binding, a content range and the size of a text', async () => {
    await session.execute(`document.querySelector('[data-drawing-tool="text"]').click();`);
    const box = await session.execute(`const r = document.getElementById('drawing-stage').getBoundingClientRect(); return { x: r.x, y: r.y };`);
    await click(Math.round(box.x + 200), Math.round(box.y + 150));
    await session.until(async () => session.execute(`return document.querySelector('textarea[aria-label="Edit text on canvas"]') !== null`), 'the on-canvas editor');
    await keys([...'Score 10']);
    await keys(['\uE00C']);
    await session.until(async () => (await status()) === 'Create text', 'the new text');
    await session.until(async () => (await heading()) === 'STATIC TEXT', 'the text panel');

    await change('Dynamic text binding', ' score ');
    await session.until(async () => (await heading()) === 'DYNAMIC TEXT', 'the binding');
    assert.equal(await status(), 'Change text binding');

    await session.execute(
      `const area = document.querySelector('.text-properties [aria-label="Text content"]');
       area.focus();
       area.setSelectionRange(0, 5);
       area.dispatchEvent(new Event('select', { bubbles: true }));`,
    );
    await session.until(async () => session.execute(`return !document.evaluate("//button[text()='Bold selection']", document, null, 9, null).singleNodeValue.disabled`), 'the range buttons');
    await session.execute(`document.evaluate("//button[text()='Bold selection']", document, null, 9, null).singleNodeValue.click();`);
    await session.until(async () => session.execute(`return !document.evaluate("//button[text()='Clear all range formatting']", document, null, 9, null).singleNodeValue.disabled`), 'the styled range');
    assert.equal(await status(), 'Edit text');

    await change('Text size', '2000');
    await session.until(async () => session.execute(`return document.querySelector('.text-properties [aria-label="Text size"]').value === '1000'`), 'the size held to 1000');
  });
});

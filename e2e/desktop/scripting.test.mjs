// The script editor in the desktop web view: a frame script typed with a
// completion after a dot and a type error marked as the user types, then
// applied to the frame as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { randomUUID } from 'node:crypto';
import { chooseMenu, invoke, launchEditor, pressKeys, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('the script editor in the desktop web view', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
  });

  const read = (script, args = []) => session.execute(script, args);
  const editorStatus = () => read(`return document.querySelector('[aria-label="Code editor status"]')?.textContent ?? null`);
  const type = (text) => pressKeys(session, [...text].map((char) => (char === '\n' ? '\uE007' : char)));

  it('completes, marks a type error and applies the frame script', async () => {
    assert.equal(await chooseMenu(session, 'Control', 'Edit current frame source…'), false);
    await session.until(async () => (await editorStatus()) === 'Code editor ready. Source was not executed.', 'the language worker', 90_000);
    await read(`document.querySelector('.script-panel .cm-content').focus();`);
    await type('timeline.');
    const options = () => read(`return [...document.querySelectorAll('.cm-tooltip-autocomplete li')].map((item) => item.textContent)`);
    await session.until(async () => (await options()).includes('gotoAndPlay'), 'completions after the dot', 30_000);
    await type('go');
    await session.until(async () => (await options()).slice(0, 2).join() === 'gotoAndPlay,gotoAndStop', 'the prefix matches first', 30_000);
    await pressKeys(session, ['\uE00C']);
    await type('toAndStop(2);\nconst label: string = 1;');
    const markers = () => read(`return [...document.querySelectorAll('.script-panel .cm-lintRange-error')].map((marker) => marker.textContent)`);
    await session.until(async () => (await markers()).join() === 'l', 'one marker on the declared name', 30_000);
    assert.equal(await editorStatus(), '1 source diagnostic.');

    await read(`[...document.querySelectorAll('.script-panel button')].find((button) => button.textContent === 'Apply frame source').click();`);
    await session.until(async () => (await read(`return document.querySelector('.status-text').textContent`)) === 'Apply frame source', 'the applied script');
    assert.equal(await read(`return document.querySelector('.frame-check-result').textContent`), 'Frame source applied. Save the project to keep it on disk.');
  });

  it('hears a script window announce itself on its session channel', async () => {
    const scriptSession = randomUUID();
    await read(
      `window.__heard = []; const channel = new BroadcastChannel('tavrin-script-' + arguments[0]); channel.onmessage = (event) => window.__heard.push(event.data);`,
      [scriptSession],
    );
    assert.deepEqual(await invoke(session, 'script_panel_window', { session: scriptSession, action: 'open' }), { ok: null });
    // The window announces itself once, with a secret of its own that its later requests carry.
    const heard = await session.until(async () => {
      const messages = await read('return window.__heard');
      return messages.length > 0 && messages;
    }, 'the window\'s "ready" in the main window', 60_000);
    assert.equal(heard.length, 1);
    assert.equal(heard[0].type, 'ready');
    assert.match(heard[0].secret, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    await invoke(session, 'script_panel_window', { session: scriptSession, action: 'close' });
  });
});

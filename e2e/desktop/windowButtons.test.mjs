// The frameless main window's own buttons in the editor: maximise and
// restore, minimise, close; and a first start with no theme configured.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { hasCommand, invoke, launchProgram, skipReason, windowGone } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);
// Maximising and minimising are requests to a window manager; Xvfb has none.
const noManager = !skip && !hasCommand('openbox') ? 'openbox is not installed; window-manager checks skipped.' : false;
if (noManager) console.log(`# ${noManager}`);

const openButton = `return document.querySelector('#startup-screen')?.shadowRoot?.querySelector('#startup-open') ?? null;`;
const editorButton = (label) =>
  `return document.querySelector('#app .window-controls button[aria-label="${label}"]') ?? null;`;

async function openEditor(session) {
  const button = await session.until(() => session.execute(openButton), 'the "Open editor" button');
  await session.click(Object.values(button)[0]);
  await session.until(() => session.execute('return document.querySelector("#startup-screen") === null'), 'the editor');
}

async function clickButton(session, label) {
  const button = await session.until(() => session.execute(editorButton(label)), `the "${label}" button`);
  await session.click(Object.values(button)[0]);
}

// Clicks a window button from the page after this script has returned: the window
// manager's answer must not hold up the script's own reply.
async function scheduleClick(session, label) {
  await session.until(() => session.execute(editorButton(label)), `the "${label}" button`);
  await session.execute(
    `const label = arguments[0];
     setTimeout(() => document.querySelector('#app .window-controls button[aria-label="' + label + '"]').click(), 0);
     return true;`,
    [label],
  );
}

async function windowState(session, query, expected) {
  return session.until(async () => {
    const answer = await invoke(session, `plugin:window|${query}`);
    return answer.ok === expected ? true : null;
  }, `${query} to be ${expected}`);
}

describe('desktop window buttons', { skip }, () => {
  let manager;
  before(async () => {
    if (noManager) return;
    manager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
    // The manager is running once it names its check window on the root window.
    const managing = () => /window id #/.test(execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' }));
    for (const deadline = Date.now() + 10000; !managing(); ) {
      if (Date.now() > deadline) throw new Error('openbox did not start managing the display.');
      await delay(50);
    }
  });
  after(() => manager?.kill());

  it('starts with the built-in look when no theme was ever chosen', async () => {
    const program = await launchProgram();
    try {
      const { session } = program;
      await openEditor(session);
      const state = await session.execute(`return {
        stored: localStorage.getItem('tavrin-desktop-theme-stylesheet'),
        themeSheets: [...document.styleSheets].filter((sheet) => (sheet.href ?? '').startsWith('tavrin-theme:')).length,
        alerts: [...document.querySelectorAll('#app [role="alert"]')].map((node) => node.textContent.trim()).filter(Boolean),
      };`);
      assert.deepEqual(state, { stored: null, themeSheets: 0, alerts: [] });
    } finally {
      await program.close();
    }
  });

  it('maximises, restores and minimises the window', { skip: noManager }, async () => {
    const program = await launchProgram();
    try {
      const { session } = program;
      await openEditor(session);
      await windowState(session, 'is_maximized', false);
      await clickButton(session, 'Maximize window');
      await windowState(session, 'is_maximized', true);
      await clickButton(session, 'Restore window');
      await windowState(session, 'is_maximized', false);
      // A minimised window paints no frames, so a WebDriver click would wait
      // for one; the click is dispatched after the script returns instead.
      await scheduleClick(session, 'Minimize window');
      await windowState(session, 'is_minimized', true);
    } finally {
      await program.close();
    }
  });

  it('closes the window with its close button and the program exits with 0', async () => {
    const program = await launchProgram();
    const { session } = program;
    await openEditor(session);
    // The window may be gone before a WebDriver click could report back.
    await scheduleClick(session, 'Close window');
    // The window is gone: the session cannot reach it any more.
    await windowGone(session);
    assert.equal(await program.close(), 0);
  });
});

// Closing the desktop window with unsaved changes: the host holds a close
// request (the one the window manager sends) and the page asks "Save changes
// to …?" for the unsaved tab; the window's own × asks the same. Cancel keeps
// the window and the document, Discard lets the program end with 0, and
// "Save and close" writes the project folder before the window goes.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { chooseMenu, invoke, launchProgram, openEditorWindow, skipReason, submitFileDialog, windowGone } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

async function openEditor(session) {
  await openEditorWindow(session);
}

const text = (session, selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
const waitText = (session, selector, expected) =>
  session.until(async () => (await text(session, selector)) === expected, `${selector} to read ${expected}`);

/** Adds a layer through the Insert menu, which leaves the document with unsaved changes. */
async function addLayer(session) {
  await chooseMenu(session, 'Insert', 'Layer');
  await waitText(session, '.saved-state', 'Unsaved changes');
}

/** Clicks a button of the close dialog from the page after this script returned (the window may go at once). */
const clickLater = (session, label) =>
  session.execute(
    `const label = arguments[0];
     setTimeout(() => [...document.querySelectorAll('.close-document button')].find((button) => button.textContent.trim() === label).click(), 0);
     return true;`,
    [label],
  );

describe('closing the window with unsaved changes', { skip }, () => {
  it('holds the window manager close for the question; Cancel keeps the window, Discard ends with 0', async () => {
    const program = await launchProgram();
    const { session } = program;
    let exitCode;
    try {
      await openEditor(session);
      await addLayer(session);
      // The close request that the window manager's close button sends.
      assert.deepEqual(await invoke(session, 'plugin:window|close'), { ok: null });
      await waitText(session, '.close-document h2', 'Save changes to Untitled?');
      await clickLater(session, 'Cancel');
      await session.until(() => session.execute('return document.querySelector(".close-document") === null'), 'the dialog to close');
      assert.equal(await text(session, '.document-tab .tab-name'), 'Untitled •');
      assert.equal(await text(session, '.saved-state'), 'Unsaved changes');

      // The page finishes the cancelled question a moment after its dialog goes; a close
      // request in that moment is not asked about, so the request is repeated until it is.
      await session.until(async () => {
        if ((await text(session, '.close-document h2')) === 'Save changes to Untitled?') return true;
        await invoke(session, 'plugin:window|close');
        return false;
      }, 'the close question to be asked again');
      await clickLater(session, 'Discard changes');
      await windowGone(session);
      exitCode = await program.close();
      assert.equal(exitCode, 0);
    } finally {
      // A failed step leaves the program running; end it so the run does not wait on it.
      if (exitCode === undefined) await program.close();
    }
  });

  it('asks from the window’s own ×, and Save and close writes the folder before the window goes', async () => {
    const scratch = mkdtempSync(join(tmpdir(), 'tavrin-window-close-'));
    const program = await launchProgram();
    const { session } = program;
    let exitCode;
    try {
      await openEditor(session);
      await addLayer(session);
      await session.execute(`setTimeout(() => document.querySelector('#app .window-controls .close-window').click(), 0); return true;`);
      await waitText(session, '.close-document h2', 'Save changes to Untitled?');
      await clickLater(session, 'Save and close');
      assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path: scratch }), { ok: null });
      await submitFileDialog(session, 'Kept on close');
      await windowGone(session);
      exitCode = await program.close();
      assert.equal(exitCode, 0);
      const folder = join(scratch, 'Kept on close.tvn');
      assert.ok(existsSync(join(folder, 'project.json')));
      const manifest = JSON.parse(readFileSync(join(folder, 'project.json'), 'utf8'));
      assert.equal(JSON.parse(readFileSync(join(folder, manifest.timeline), 'utf8')).length, 2);
    } finally {
      if (exitCode === undefined) await program.close();
      rmSync(scratch, { recursive: true, force: true });
    }
  });
});

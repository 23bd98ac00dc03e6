// The Export dialog and the dialogs it opens, as the desktop tests drive them
// through the page: native dialogs answered by the automation build, buttons
// clicked, fields set and texts read inside the open dialog of a kind.
import assert from 'node:assert/strict';
import { chooseMenu, invoke } from './harness.mjs';

/** Helpers bound to a WebDriver session of the program's page. */
export function exportDialogPage(session) {
  const page = {
    /** Queues the answer of the next native file dialog: a path, or null for a closed dialog. */
    answerDialog: async (path) => assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path }), { ok: null }),
    /** Runs `script` with `dialog` bound to the open dialog of the class `kind` (or null). */
    inDialog: (kind, script, args = []) => session.execute(`const dialog = document.querySelector('dialog.${kind}[open]'); ${script}`, args),
    /** Clicks the dialog's button of that text once this script has returned; answers whether it was enabled. */
    click: (kind, label) =>
      page.inDialog(kind, `const button = [...dialog.querySelectorAll('button')].find((b) => b.textContent === arguments[0]); setTimeout(() => button.click(), 0); return !button.disabled;`, [label]),
    setValue: (kind, selector, value) =>
      page.inDialog(kind, `const field = dialog.querySelector(arguments[0]); field.value = arguments[1]; field.dispatchEvent(new Event(field.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true })); return true;`, [selector, value]),
    text: (kind, selector) => page.inDialog(kind, 'return dialog?.querySelector(arguments[0])?.textContent ?? null', [selector]),
    waitText: (kind, selector, expected, timeout = 120_000) => session.until(async () => (await page.text(kind, selector)) === expected, `${selector} to read "${expected}"`, timeout),
    waitDialog: (kind) => session.until(() => page.inDialog(kind, 'return dialog !== null'), `the ${kind}`),

    /** Opens the Export dialog on its FFmpeg kind; answers the document's width, height and frame count from its summary. */
    async openExportOnFfmpeg() {
      assert.equal(await chooseMenu(session, 'File', 'Export single frame…'), false);
      await page.waitDialog('export-dialog');
      await page.setValue('export-dialog', 'select.export-format', 'ffmpeg');
      return page.ffmpegSummary();
    },

    /** Once the FFmpeg kind shows: the document's width, height and frame count from the dialog's summary. */
    async ffmpegSummary() {
      await session.until(() => page.inDialog('export-dialog', 'return dialog.querySelector("fieldset.export-ffmpeg") !== null'), 'the FFmpeg buttons');
      const [, width, height, duration] = (await page.text('export-dialog', '.export-summary')).match(/· (\d+) × (\d+) · .* · (\d+) frames$/).map(Number);
      return { width, height, duration };
    },
  };
  return page;
}

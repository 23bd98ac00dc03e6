// What the desktop program cannot do says why where the user looks, with real
// X pointer input: the File menu's "Export current frame PNG…" shows disabled
// with the desktop's own way in its tooltip, and so do the Export dialog's
// exports that run only in the browser build.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { hasCommand, launchEditor, saveScreenshot, skipReason } from './harness.mjs';
import { realInput } from './xInput.mjs';
import { recoverProject, stagePage } from './stagePage.mjs';
import { fixtureSquare, minimalDocument } from '../browser/recoveredEditor.mjs';

const skip = skipReason() || (!hasCommand('xdotool') && 'xdotool is not installed; real X input tests skipped.');
if (skip) console.log(`# ${skip}`);

const BETWEEN_KEYS = 'This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….';

/** "Ink" moves a square from x 40 to x 340 over the live span of frames 1–7. */
const ink = {
  id: 'ink',
  name: 'Ink',
  visible: true,
  locked: false,
  keys: [
    { frame: 0, shapes: [fixtureSquare('a', 40, 40)] },
    { frame: 6, shapes: [fixtureSquare('a', 340, 40)] },
  ],
  liveMotionSpans: [{ id: 'slide', start: 0, end: 6, ease: 'linear' }],
};

const BROWSER_ONLY = 'Available only in the browser build. In the desktop program, export a frame with "Single frame" and video with "FFmpeg input bundle" › "Encode desktop timeline…".';

describe('disabled commands of the desktop program say why', { skip }, () => {
  let program;
  let session;
  let input;
  const data = mkdtempSync(join(tmpdir(), 'tavrin-refusal-reasons-'));
  before(async () => {
    program = await launchEditor({ environment: { XDG_DATA_HOME: data } });
    session = program.session;
    input = await realInput(session);
  });
  after(async () => {
    await program?.close();
    rmSync(data, { recursive: true, force: true });
  });

  const { rect, middle, itemPoint, cell, readout, status } = stagePage({
    until: (...args) => session.until(...args),
    execute: (...args) => session.execute(...args),
  });
  /** Each File menu item of these labels: [label, disabled, tooltip]. */
  const fileItems = (labels) =>
    session.execute(
      `return arguments[0].map((label) => {
        const item = [...document.querySelectorAll('#application-menu-File .menu-item')].find((element) => element.querySelector('.menu-label')?.textContent === label);
        return [label, item?.disabled ?? null, item?.getAttribute('title') ?? null];
      });`,
      [labels],
    );

  /** Opens the File menu with a real click and reads these items. */
  const openFileMenu = async (labels) => {
    await input.click(middle(await rect('button[data-application-menu="File"]')));
    await session.until(() => session.execute(`return document.querySelector('#application-menu-File .menu-item') !== null`), 'the File menu');
    return fileItems(labels);
  };
  const closeMenu = async () => {
    await input.key('Escape');
    await session.until(() => session.execute(`return document.querySelector('#application-menu-File .menu-item') === null`), 'the closed menu');
  };
  const goToFrame = async (frame) => {
    await input.click(await cell(frame, true));
    await session.until(async () => (await readout()).startsWith(`Frame ${frame + 1} /`), `frame ${frame + 1}`);
  };

  it('holds import only between the tween keys of the layer in view, and says why there', async () => {
    await recoverProject(session, { ...minimalDocument, duration: 12, layers: [ink] });
    // The tween's cells picked and left selected, as "Convert to motion tween" leaves them.
    await input.click(await cell(0));
    await input.keyDown('shift');
    await input.click(await cell(6));
    await input.keyUp('shift');

    await goToFrame(9);
    assert.deepEqual(await openFileMenu(['Import to stage…']), [['Import to stage…', false, null]]);
    await closeMenu();

    await goToFrame(3);
    assert.deepEqual(await openFileMenu(['Import to stage…', 'Import to library…']), [
      ['Import to stage…', true, BETWEEN_KEYS],
      ['Import to library…', true, BETWEEN_KEYS],
    ]);
    await closeMenu();
    await input.click(middle(await rect('[data-drawing-tool="select"]')));
    await input.key('F8');
    await session.until(async () => (await status()) === BETWEEN_KEYS, 'the reason on the status line');
    await saveScreenshot(session, 'refusal-reasons-between-keys');
    await goToFrame(9);
  });

  it('names the desktop way for the browser-only exports in the menu and the Export dialog', async () => {
    await input.click(middle(await rect('button[data-application-menu="File"]')));
    await session.until(() => session.execute(`return document.querySelector('#application-menu-File .menu-item') !== null`), 'the File menu');
    assert.deepEqual(await fileItems(['Export current frame PNG…', 'Export single frame…']), [
      ['Export current frame PNG…', true, 'Available only in the browser build. In the desktop program, use File › Export single frame….'],
      ['Export single frame…', false, null],
    ]);
    await input.move(await itemPoint('#application-menu-File .menu-item .menu-label', 'Export current frame PNG…'));
    await saveScreenshot(session, 'refusal-reasons-file-menu');

    await input.click(await itemPoint('#application-menu-File .menu-item .menu-label', 'Export single frame…'));
    await session.until(() => session.execute(`return document.querySelector('dialog.export-dialog[open]') !== null`), 'the Export dialog');
    await session.execute(`
      const select = document.querySelector('dialog.export-dialog[open] select.export-format');
      select.value = 'all';
      select.dispatchEvent(new Event('change', { bubbles: true }));`);
    const labels = ['Export GIF animation…', 'Export PNG sequence ZIP…', 'Export WebM video…', 'Export silent MP4 video…', 'Export IVF video…', 'Export FFmpeg input bundle…', 'Encode desktop timeline…', 'Export frame…'];
    await session.until(() => session.execute(`return [...document.querySelectorAll('dialog.export-dialog[open] button')].some((b) => b.textContent === 'Export IVF video…')`), 'every fieldset');
    const buttons = await session.execute(
      `const dialog = document.querySelector('dialog.export-dialog[open]');
      return arguments[0].map((label) => {
        const button = [...dialog.querySelectorAll('button')].find((b) => b.textContent === label);
        return [label, button.matches(':disabled'), button.getAttribute('title')];
      });`,
      [labels],
    );
    assert.deepEqual(buttons, [
      ...labels.slice(0, 6).map((label) => [label, true, BROWSER_ONLY]),
      ['Encode desktop timeline…', false, null],
      ['Export frame…', false, null],
    ]);
    await input.move(await itemPoint('dialog.export-dialog[open] button', 'Export IVF video…'));
    await saveScreenshot(session, 'refusal-reasons-export-dialog');
  });
});

// File > Export single frame… in the desktop program: the frame goes to the
// host, which writes it where its save dialog answers; the in-page encoders'
// buttons are shown disabled there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, invoke, launchEditor, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('single-frame export in the desktop program', { skip }, () => {
  let program;
  let session;
  let scratch;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-export-still-'));
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const inDialog = (script, args = []) => session.execute(`const dialog = document.querySelector('dialog.export-dialog[open]'); ${script}`, args);
  const button = (label) => `[...dialog.querySelectorAll('button')].find((b) => b.textContent === ${JSON.stringify(label)})`;
  async function waitForFile(path) {
    for (let i = 0; i < 150 && !existsSync(path); i += 1) await delay(100);
    assert.ok(existsSync(path), `${path} was not written`);
  }

  it('writes PNG and BMP frames where the save dialog answers and shows the browser-only exports disabled', async () => {
    assert.equal(await chooseMenu(session, 'File', 'Export single frame…'), false);
    await session.until(() => inDialog('return dialog !== null'), 'the Export dialog');
    await inDialog(`
      const select = dialog.querySelector('select.export-format');
      select.value = 'all';
      select.dispatchEvent(new Event('change', { bubbles: true }));`);
    await session.until(() => inDialog(`return ${button('Export GIF animation…')} !== undefined`), 'every fieldset');
    const states = await inDialog(`return arguments[0].map((label) => {
      const found = [...dialog.querySelectorAll('button')].find((b) => b.textContent === label);
      return [label, found.disabled || found.closest('fieldset').disabled];
    });`, [['Export frame…', 'Export GIF animation…', 'Export PNG sequence ZIP…', 'Export current frame PNG…', 'Export WebM video…', 'Export silent MP4 video…', 'Export IVF video…']]);
    assert.deepEqual(states, [
      ['Export frame…', false], ['Export GIF animation…', true], ['Export PNG sequence ZIP…', true], ['Export current frame PNG…', true],
      ['Export WebM video…', true], ['Export silent MP4 video…', true], ['Export IVF video…', true],
    ]);
    // The app build kits are not offered on the desktop.
    assert.deepEqual(await inDialog(`return [...dialog.querySelector('select.export-format').options].filter((o) => !o.disabled).map((o) => o.value)`), ['still', 'png', 'gif', 'html', 'webm', 'mp4', 'ivf', 'ffmpeg', 'all']);

    for (const format of ['png', 'bmp']) {
      const target = join(scratch, `frame.${format}`);
      assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path: target }), { ok: null });
      await inDialog(`
        const select = dialog.querySelector('fieldset.export-still select');
        select.value = arguments[0];
        select.dispatchEvent(new Event('change', { bubbles: true }));
        setTimeout(() => ${button('Export frame…')}.click(), 50);`, [format]);
      await waitForFile(target);
      await session.until(() => session.execute('return document.querySelector("dialog.export-dialog[open]") === null'), 'the dialog to close');
      if (format === 'png') assert.match(execFileSync('pngcheck', [target], { encoding: 'utf8' }), /^OK: /m);
      else assert.match(execFileSync('identify', [target], { encoding: 'utf8' }), /BMP3? \d+x\d+/);
      if (format === 'png') {
        assert.equal(await chooseMenu(session, 'File', 'Export single frame…'), false);
        await session.until(() => inDialog('return dialog !== null'), 'the Export dialog');
      }
    }
  });
});

// The system clipboard between the desktop editor and another program: a PNG
// that xclip offers is pasted with the paste key as a bitmap on the stage
// through the shell's GTK clipboard; a copy on the stage marks the clipboard
// with the editor's own type, so the paste key brings the copy back; and the
// selection copied as a stage-size PNG can be read back by xclip; SVG that
// xclip offers is pasted as editable artwork.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, hasCommand, launchProgram, openEditorWindow, pressChord, skipReason } from './harness.mjs';

const skip = skipReason() || (!hasCommand('xclip') && 'xclip is not installed; the desktop clipboard test is skipped.');
if (skip) console.log(`# ${skip}`);

const fixture = new URL('../../frontend/selection/fixtures/python.png', import.meta.url);
const pngSize = (bytes) => ({ width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) });

describe('the system clipboard on the desktop', { skip }, () => {
  let program;
  let session;
  let offering;
  before(async () => {
    program = await launchProgram();
    session = program.session;
    await openEditorWindow(session);
  });
  after(async () => {
    offering?.kill();
    await program?.close();
  });

  const text = (selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
  const menu = (label) => chooseMenu(session, 'Edit', label);
  // Control and a key, pressed on the focused stage as a user would.
  const primaryKey = async (value) => {
    await session.execute(`document.getElementById('drawing-stage').focus();`);
    await pressChord(session, '\uE009', value);
  };
  const targets = () => execFileSync('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], { encoding: 'utf8', timeout: 3000 });
  const recovered = () => session.execute(`const text = localStorage.getItem('tavrin-recovery-v1'); return text ? JSON.parse(text).project : null;`);

  it('pastes a PNG that another program put on the clipboard with the paste key, pastes its own copy back, and offers a PNG copy to other programs', async () => {
    const bytes = readFileSync(fixture);
    // The web view's storage outlives a run: only what this run's edits write counts.
    await session.execute(`localStorage.removeItem('tavrin-recovery-v1');`);
    offering = spawn('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-i', fixture.pathname], { stdio: 'ignore' });
    await session.until(() => {
      try {
        return execFileSync('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], { encoding: 'utf8', timeout: 3000 }).includes('image/png');
      } catch {
        return false;
      }
    }, 'xclip to offer the image');

    await primaryKey('v');
    const project = await session.until(async () => {
      const notice = await text('.notice.error span');
      if (notice) return { notice };
      const document = await recovered();
      return document?.layers.length === 2 ? document : null;
    }, 'the recovery cache to hold the paste', 30_000);
    assert.equal(project.notice, undefined);
    assert.equal(await text('.status-text'), 'Pasted clipboard image');
    const { width, height } = pngSize(bytes);
    const [asset] = project.assets;
    assert.deepEqual({ name: asset.bitmap.name, width: asset.bitmap.width, height: asset.bitmap.height }, { name: 'Clipboard image.png', width, height });
    // The new document's merge layer keeps its paint; the image is on a new object layer above it.
    const layer = project.layers[1];
    assert.equal(layer.name, 'Clipboard');
    assert.deepEqual(
      layer.keys[0].shapes.map((shape) => [shape.kind, shape.width, shape.height, shape.x, shape.y, shape.bitmap.assetId]),
      [['rectangle', width, height, (project.width - width) / 2, (project.height - height) / 2, asset.id]],
    );

    offering.kill();
    offering = undefined;
    // The pasted image is selected: the copy key marks the clipboard, and the paste key pastes the copy 16 units down and right.
    await primaryKey('c');
    await session.until(() => targets().includes('application/x-tavrin-artwork-clipboard'), 'the mark of the editor on the clipboard');
    await primaryKey('v');
    await session.until(async () => (await text('.status-text')) === 'Paste shapes', 'the pasted copy');
    const copies = await session.until(async () => {
      const shapes = (await recovered())?.layers[1].keys[0].shapes;
      return shapes?.length === 2 ? shapes : null;
    }, 'the recovery cache to hold the copy');
    assert.deepEqual([copies[1].x - copies[0].x, copies[1].y - copies[0].y, copies[1].bitmap.assetId], [16, 16, asset.id]);

    assert.equal(await menu('Copy selection as PNG (stage size)'), false);
    await session.until(async () => (await text('.status-text')) === 'Copied transparent PNG (stage size)', 'the PNG copy');
    const copied = execFileSync('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], { timeout: 5000 });
    assert.deepEqual(pngSize(copied), { width: project.width, height: project.height });
  });

  it('pastes SVG that another program offers as "image/svg+xml" as editable artwork', async () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"><rect width="30" height="20" fill="#ff0000"/></svg>';
    offering = spawn('xclip', ['-selection', 'clipboard', '-t', 'image/svg+xml', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
    offering.stdin.end(svg);
    await session.until(() => {
      try {
        return targets().includes('image/svg+xml');
      } catch {
        return false;
      }
    }, 'xclip to offer the SVG');
    await primaryKey('v');
    await session.until(async () => (await text('.notice.error span')) ?? ((await text('.status-text')) === 'Pasted clipboard SVG' || null), 'the SVG paste', 30_000);
    assert.equal(await text('.notice.error span'), null);
    const pasted = await session.until(async () => {
      const shapes = (await recovered())?.layers.flatMap((layer) => layer.keys.flatMap((key) => key.shapes)).filter((shape) => shape.kind === 'bezier');
      return shapes?.length === 1 ? shapes : null;
    }, 'the recovery cache to hold the SVG artwork');
    const project = await recovered();
    assert.deepEqual(pasted.map((shape) => [shape.fill, Math.round(shape.x), Math.round(shape.y)]), [['#ff0000', (project.width - 30) / 2, (project.height - 20) / 2]]);
  });
});

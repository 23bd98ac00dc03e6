// The system clipboard between the desktop editor and another program: a PNG
// that xclip offers is pasted as a bitmap on the stage through the shell's
// GTK clipboard, and the selection copied as a stage-size PNG can be read
// back by xclip.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { hasCommand, launchProgram, skipReason } from './harness.mjs';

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
    const open = `return document.querySelector('#startup-screen')?.shadowRoot?.querySelector('#startup-open') ?? null;`;
    await session.until(() => session.execute(open), 'the "Open editor" button');
    await session.execute(`document.querySelector('#startup-screen').shadowRoot.querySelector('#startup-open').click();`);
    await session.until(() => session.execute('return document.querySelector("#startup-screen") === null'), 'the editor');
  });
  after(async () => {
    offering?.kill();
    await program?.close();
  });

  const text = (selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
  const menu = (label) =>
    session.executeAsync(
      `const [label, done] = arguments;
       document.querySelector('button[data-application-menu="Edit"]').click();
       setTimeout(() => {
         const item = [...document.querySelectorAll('#application-menu-Edit .menu-item')].find((button) => button.querySelector('.menu-label').textContent === label);
         item.click();
         done(item.disabled);
       }, 50);`,
      [label],
    );
  const recovered = () => session.execute(`const text = localStorage.getItem('tavrin-recovery-v1'); return text ? JSON.parse(text).project : null;`);

  it('pastes a PNG that another program put on the clipboard, and offers its own PNG copy to other programs', async () => {
    const bytes = readFileSync(fixture);
    offering = spawn('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-i', fixture.pathname], { stdio: 'ignore' });
    await session.until(() => {
      try {
        return execFileSync('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], { encoding: 'utf8', timeout: 3000 }).includes('image/png');
      } catch {
        return false;
      }
    }, 'xclip to offer the image');

    assert.equal(await menu('Paste image or text from clipboard'), false);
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
    assert.equal(await menu('Copy selection as PNG (stage size)'), false);
    await session.until(async () => (await text('.status-text')) === 'Copied transparent PNG (stage size)', 'the PNG copy');
    const copied = execFileSync('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], { timeout: 5000 });
    assert.deepEqual(pngSize(copied), { width: project.width, height: project.height });
  });
});

// Decimals typed with real X keys into the audio clip editor's Gain field
// stay as typed ("0.5", ".25") and are applied as those numbers; a gain out
// of range is named in the dialog's own words.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chooseMenu, saveScreenshot } from './harness.mjs';
import { realInputEditor, realInputSkip, recoverProject } from './stagePage.mjs';

const skip = realInputSkip();

const beep = { id: 'beep', path: 'assets/audio/beep.wav', audio: { name: 'beep.wav', format: 'pcm16-wav', sampleRate: 8_000, channels: 1, frames: 4_000 } };
const project = {
  schemaVersion: 59, id: 'typed-gain', name: 'Typed gain', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 24,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
  assets: [beep],
  audioClips: [{ id: 'clip', assetId: 'beep', startFrame: 0, offsetSamples: 0, gain: 1 }],
};

describe('number fields under real keys', { skip }, () => {
  const held = realInputEditor('tavrin-typed-decimals-');
  const read = (script, args = []) => held.session.execute(script, args);
  const dialog = 'dialog.audio-clips-dialog[open]';
  const gainField = `${dialog} .audio-clip-row input[type="number"][step="0.1"]`;
  const text = (selector) => read(`return document.querySelector(arguments[0])?.textContent ?? null`, [selector]);

  it('applies a typed decimal gain and names a gain out of range', async () => {
    const { session, input, page } = held;
    await recoverProject(session, project);
    assert.equal(await chooseMenu(session, 'Control', 'Edit audio clips...'), false);
    for (const [typed, stored] of [['0.5', 0.5], ['.25', 0.25]]) {
      await input.click(page.middle(await page.rect(gainField)));
      await input.key('ctrl+a', 'BackSpace');
      await input.type(typed);
      await session.until(async () => (await read(`return document.querySelector(arguments[0]).value`, [gainField])) === typed, `"${typed}" in the field`);
      await input.click(page.middle(await page.rect(`${dialog} .audio-clips-apply`)));
      await session.until(async () => (await text(`${dialog} [role="status"]`)) === 'Audio clips applied.', 'the applied clips');
      await page.cachedProject((saved) => saved.audioClips?.[0]?.gain === stored, `gain ${stored} in the document`);
    }
    await input.click(page.middle(await page.rect(gainField)));
    await input.key('ctrl+a', 'BackSpace');
    await input.type('20');
    await input.click(page.middle(await page.rect(`${dialog} .audio-clips-apply`)));
    await session.until(async () => (await text(`${dialog} [role="alert"]`)) === 'Clip 1: Gain must be a number from -16 to 16.', 'the named refusal');
    assert.equal(await text(`${dialog} [role="status"]`), 'Unapplied changes.');
    await saveScreenshot(session, 'audio-clip-gain-refused.png');
  });
});

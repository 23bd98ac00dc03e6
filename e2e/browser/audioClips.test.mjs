// Control > Edit audio clips... in Chromium: a document without sound says
// so and offers no clip to add; the dialog closes with Escape and leaves the
// document as it was. A clip applied from the dialog shows on the timeline as
// a strip along the bottom of the ruler over the frames it plays, named when
// the pointer rests on it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { minimalDocument, openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('the audio clip editor', () => {
  it('explains that a document without sound has no clip to add', async () => {
    const page = await browser.openEditor();
    await page.locator('button[data-application-menu="Control"]').click();
    await page.locator('#application-menu-Control .menu-item').filter({ has: page.locator('.menu-label', { hasText: 'Edit audio clips...' }) }).first().click();
    const dialog = page.locator('dialog.audio-clips-dialog[open]');
    await dialog.waitFor();
    await dialog.getByText('No audio assets are available. Import a WAV asset in a supported local project first.').waitFor();
    assert.equal(await dialog.locator('.audio-clip-add').isDisabled(), true);
    await dialog.locator('.audio-clips-apply').click();
    await dialog.getByText('Audio clips applied.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  it('takes a typed decimal gain and names a gain out of range', async () => {
    const beep = { id: 'beep', path: 'assets/audio/beep.wav', audio: { name: 'beep.wav', format: 'pcm16-wav', sampleRate: 8_000, channels: 1, frames: 4_000 } };
    const page = await openRecoveredEditor(browser, { ...minimalDocument, duration: 48, assets: [beep] });
    await chooseMenuItem(page, 'Control', 'Edit audio clips...');
    const dialog = page.locator('dialog.audio-clips-dialog[open]');
    await dialog.locator('.audio-clip-add').click();
    const gain = dialog.getByLabel('Gain');
    const typeGain = async (text) => {
      await gain.click();
      await page.keyboard.press('ControlOrMeta+A');
      await page.keyboard.press('Backspace');
      await page.keyboard.type(text);
    };
    for (const [typed, stored] of [['0.5', 0.5], ['.25', 0.25]]) {
      await typeGain(typed);
      assert.equal(await gain.inputValue(), typed);
      await dialog.locator('.audio-clips-apply').click();
      await dialog.getByText('Audio clips applied.').waitFor();
      const saved = await recoveredProject(page, (project) => project.audioClips?.[0]?.gain === stored);
      assert.equal(saved.audioClips[0].gain, stored);
    }
    await typeGain('20');
    await dialog.locator('.audio-clips-apply').click();
    await dialog.getByRole('alert').getByText('Clip 1: Gain must be a number from -16 to 16.').waitFor();
    assert.equal(await dialog.getByRole('status').textContent(), 'Unapplied changes.');
  });

  it('shows an applied clip on the timeline over the frames it plays', async () => {
    // Half a second of sound at 24 fps plays for 12 frames.
    const beep = { id: 'beep', path: 'assets/audio/beep.wav', audio: { name: 'beep.wav', format: 'pcm16-wav', sampleRate: 8_000, channels: 1, frames: 4_000 } };
    const page = await openRecoveredEditor(browser, { ...minimalDocument, fps: 24, duration: 48, assets: [beep] });
    const grid = page.locator('canvas.timeline-grid');
    /** Whether the strip's colour is at the bottom of the ruler in each frame's column (18-pixel cells, 25-pixel ruler). */
    const stripAt = (frames) =>
      grid.evaluate((canvas, columns) => {
        const context = canvas.getContext('2d');
        const ratio = canvas.width / canvas.clientWidth;
        return columns.map((frame) => {
          const [r, g, b] = context.getImageData(Math.round((frame * 18 + 12) * ratio), Math.round(24 * ratio), 1, 1).data;
          return r === 0xf5 && g === 0x9e && b === 0x0b;
        });
      }, frames);
    const frames = [2, 3, 8, 14, 15, 20];
    assert.deepEqual(await stripAt(frames), [false, false, false, false, false, false]);

    await chooseMenuItem(page, 'Control', 'Edit audio clips...');
    const dialog = page.locator('dialog.audio-clips-dialog[open]');
    await dialog.locator('.audio-clip-add').click();
    await dialog.getByLabel('Start frame').fill('4');
    await dialog.locator('.audio-clips-apply').click();
    await dialog.getByText('Audio clips applied.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // Frames 4 to 15 (one-based) carry the strip; the frames either side do not.
    await eventually(() => stripAt(frames), [false, true, true, true, false, false]);
    const box = await grid.boundingBox();
    await page.mouse.move(box.x + 8 * 18 + 9, box.y + 23);
    await eventually(() => grid.getAttribute('title'), 'Sound: beep.wav');
    await page.mouse.move(box.x + 20 * 18 + 9, box.y + 23);
    await eventually(() => grid.getAttribute('title'), '');
    // The grid's live status names the sound at the current frame too.
    await page.mouse.click(box.x + 8 * 18 + 9, box.y + 10);
    await eventually(() => page.locator('.timeline-live-status').textContent(), 'Frame 9 of 48. Layer Layer 1. Sound: beep.wav.');
  });
});

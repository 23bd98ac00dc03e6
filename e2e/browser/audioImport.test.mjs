// Sound in a saved project in Chromium against the test back end: a WAV made
// here is imported through the library's button and stored byte for byte;
// its clip is placed from the item's panel and edited in the clip editor; an
// upper-case ".MP3" made by Debian's ffmpeg, dropped on the library, becomes
// a 48 kHz WAV; a sound dropped into an unsaved document is refused, and
// there File > Import to library offers images only and says why before the
// picker opens, as the library's disabled "Import audio…" says in its tooltip.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';
import { pcm16Wav } from './wavFixture.mjs';

let browser;
let root;
before(async () => {
  root = mkdtempSync(join(tmpdir(), 'tavrin-audio-import-'));
  browser = await startBrowser({ projectsRoot: root, oneTab: true });
});
after(async () => {
  await browser?.close();
  rmSync(root, { recursive: true, force: true });
});

/** A mono PCM16 WAV of `frames` samples at `rate`: a ramp, so every byte counts. */
function wav(frames, rate) {
  return pcm16Wav(frames, rate, (i) => (i % 200) * 100 - 10_000);
}

async function saveNew(page, name) {
  await chooseMenuItem(page, 'File', 'Save');
  await page.locator('.file-dialog .name-input').fill(name);
  await page.locator('.file-dialog button[type="submit"]').click();
  await page.locator('.file-dialog').waitFor({ state: 'detached' });
}

const library = (page) => page.getByRole('region', { name: 'Library' });
const row = (page, name) => library(page).locator('.library-row', { has: page.locator('.library-name', { hasText: name }) });
const notice = (page) => page.locator('.notice.error span').textContent();
const audioFiles = (project) => readdirSync(join(root, `${project}.tvn`, 'assets', 'audio')).map((name) => join(root, `${project}.tvn`, 'assets', 'audio', name));

/** Drops files on the library's item list as the platform would. */
function dropOnLibrary(page, files) {
  return page.evaluate((sent) => {
    const transfer = new DataTransfer();
    for (const { name, type, base64 } of sent) transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type }));
    const list = document.querySelector('[aria-label="Library items"]');
    list.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    list.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files.map((file) => ({ ...file, base64: file.bytes.toString('base64') })));
}

describe('sound import and clip editing', () => {
  it('imports a WAV through the library, places its clip from the item panel and edits it', async () => {
    const page = await browser.openEditor();
    await saveNew(page, 'Beeps');
    const bytes = wav(4_000, 8_000);
    await library(page).getByRole('button', { name: 'Import audio…' }).click();
    const dialog = page.locator('dialog.audio-import-dialog[open]');
    await dialog.locator('.audio-import-file').setInputFiles({ name: 'Beep.wav', mimeType: 'audio/wav', buffer: bytes });
    await dialog.getByText('Selected: Beep.wav').waitFor();
    await dialog.getByRole('button', { name: 'Import audio asset' }).click();
    await dialog.getByText('Audio asset imported. Use Control › Edit audio clips... to place it on the timeline.').waitFor();
    const [stored] = audioFiles('Beeps');
    assert.match(stored, /assets\/audio\/[0-9a-f-]{36}\.wav$/);
    assert.ok(readFileSync(stored).equals(bytes), 'the chosen WAV is stored byte for byte');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Import audio asset');

    await row(page, 'Beep.wav').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Properties…' }).click();
    const properties = library(page).getByRole('group', { name: 'Beep.wav properties' });
    await properties.getByRole('button', { name: 'Place audio on timeline' }).click();
    await waitForUndoLabel(page, 'Undo Place library audio on timeline');

    await properties.getByRole('button', { name: 'Edit audio clips' }).click();
    const clips = page.locator('dialog.audio-clips-dialog[open]');
    const clip = clips.locator('.audio-clip-row', { hasText: 'Clip 1' });
    assert.equal(await clip.locator('.audio-clip-asset option:checked').textContent(), `Beep.wav — assets/audio/${stored.split('/').pop()}`);
    await clip.getByLabel('Start frame').fill('3');
    await clip.getByLabel('Gain').fill('0.5');
    // A fade longer than the sound is refused and leaves the document as it was.
    await clip.getByLabel('Fade in samples').fill('4001');
    await clips.getByText('Unapplied changes.').waitFor();
    await clips.getByRole('button', { name: 'Apply audio clips' }).click();
    await clips.getByRole('alert').waitFor();
    assert.equal(await clips.getByRole('alert').textContent(), 'Clip 1: Fade in samples must be a whole number from 0 to 4000.');
    assert.equal(await clips.getByRole('status').textContent(), 'Unapplied changes.');
    await clip.getByLabel('Fade in samples').fill('400');
    await clips.getByRole('button', { name: 'Apply audio clips' }).click();
    await clips.getByText('Audio clips applied.').waitFor();
    await page.keyboard.press('Escape');
    await clips.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit audio clips');

    // Reopened, the editor shows what was applied.
    await chooseMenuItem(page, 'Control', 'Edit audio clips...');
    const again = page.locator('dialog.audio-clips-dialog[open] .audio-clip-row');
    assert.deepEqual(
      await Promise.all(['Start frame', 'Gain', 'Fade in samples', 'Fade out samples'].map((label) => again.getByLabel(label).inputValue())),
      ['3', '0.5', '400', '0'],
    );
  });

  it('turns a dropped upper-case .MP3 into a 48 kHz WAV named after the file', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'tavrin-mp3-'));
    const path = join(folder, 'tone.mp3');
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=2', '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '128k', path]);
    const mp3 = readFileSync(path);
    rmSync(folder, { recursive: true, force: true });
    const page = await browser.openEditor();
    await saveNew(page, 'Tones');
    await dropOnLibrary(page, [{ name: 'Tone.MP3', type: '', bytes: mp3 }]);
    const dialog = page.locator('dialog.audio-import-dialog[open]');
    await dialog.getByText('Selected: Tone.MP3').waitFor();
    await dialog.getByRole('button', { name: 'Import audio asset' }).click();
    await dialog.getByText('Audio asset imported. Use Control › Edit audio clips... to place it on the timeline.').waitFor({ timeout: 20_000 });
    const stored = readFileSync(audioFiles('Tones')[0]);
    const [channels, rate, frames] = [stored.readUInt16LE(22), stored.readUInt32LE(24), stored.readUInt32LE(40) / 4];
    // 2.000 s is 96,000 frames at 48 kHz; a decoder that keeps the encoder delay
    // gives about 1,200 more, within the 99,057 the stream's 79 frames admit.
    assert.deepEqual([channels, rate], [2, 48_000]);
    assert.ok(frames >= 96_000 && frames <= 99_057, `${frames} frames`);
    await page.keyboard.press('Escape');
    await row(page, 'Tone.MP3').waitFor();
  });

  it('refuses a sound dropped into a document without a project folder', async () => {
    const page = await browser.openEditor();
    await dropOnLibrary(page, [{ name: 'Beep.wav', type: 'audio/wav', bytes: wav(100, 8_000) }]);
    await page.locator('.notice.error').waitFor();
    assert.equal(await notice(page), 'Error: Audio import requires a saved project in the desktop editor or local development browser.');
    assert.equal(await page.locator('dialog.audio-import-dialog').count(), 0);
  });

  it('says before the picker opens that an unsaved document takes no sound', async () => {
    const page = await browser.openEditor();
    const audioButton = library(page).getByRole('button', { name: 'Import audio…' });
    assert.equal(await audioButton.isDisabled(), true);
    assert.equal(await audioButton.getAttribute('title'), 'Audio import requires a saved project in the desktop editor or local development browser.');
    const chooser = page.waitForEvent('filechooser');
    await chooseMenuItem(page, 'File', 'Import to library…');
    const accept = await (await chooser).element().getAttribute('accept');
    assert.equal(accept.split(',').some((type) => type.startsWith('audio/') || type === '.wav'), false);
    assert.equal(
      await page.locator('.status-text').textContent(),
      'Choose images to import. Audio import requires a saved project in the desktop editor or local development browser.',
    );
  });
});

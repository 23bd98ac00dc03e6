// Control > Preview audio... in Chromium with a WAV made here: a fade longer
// than the sound is refused; a prepared preview seeks (inside its range
// only), plays to its end, downloads and saves to a file as
// "tavrin-audio.wav"; a changed output rate discards the result until it is
// prepared again, now resampled. Control > Preview saved audio... mixes a
// document's 44.1 and 48 kHz clips only at a chosen output rate. "Show
// animation with audio" draws the document's frames, nested movie clip
// included, as the audio is sought and played, matching the editor's stage.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { BLUE, RED, WHITE, brokenBitmapFixture, replayFixture, replayPoints } from './replayFixture.mjs';
import { stageColourBox, stagePixel } from './stageChecks.mjs';
import { pcm16Wav } from './wavFixture.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** A mono PCM16 WAV of `frames` samples of a quiet square wave at `rate`. */
function wav(frames, rate) {
  return pcm16Wav(frames, rate, (i) => (i % 40 < 20 ? 8_192 : -8_192));
}

// The save-file picker's stand-in: the chosen file collects what is written and keeps it only when closed.
function installSavePicker() {
  window.__savedFiles = [];
  window.showSaveFilePicker = async (options) => ({
    async createWritable() {
      const chunks = [];
      return {
        write: async (chunk) => void chunks.push(Array.from(chunk)),
        close: async () => void window.__savedFiles.push({ name: options.suggestedName, bytes: chunks.flat() }),
        abort: async () => undefined,
      };
    },
  });
}

describe('the audio preview dialog', () => {
  it('prepares a temporary WAV, seeks, plays, downloads and discards the result when the rate changes', async () => {
    const page = await browser.openEditor({ initScript: installSavePicker });
    await chooseMenuItem(page, 'Control', 'Preview audio...');
    const dialog = page.locator('dialog.audio-preview-dialog[open]');
    await dialog.getByRole('heading', { name: 'Preview audio' }).waitFor();
    await dialog.getByText('Temporary WAV preview over 48 frames at 24 fps.', { exact: false }).waitFor();
    const status = dialog.getByRole('status');
    const alert = dialog.getByRole('alert');

    // Half a second at 8 kHz cannot hold a fade of one second.
    await dialog.getByLabel('PCM16 WAV file').setInputFiles({ name: 'square.wav', mimeType: 'audio/wav', buffer: wav(4_000, 8_000) });
    await dialog.getByLabel('Audio fade in (ms)').fill('1000');
    await dialog.getByRole('button', { name: 'Prepare audio' }).click();
    await alert.getByText('Invalid audio clip fade lengths.').waitFor();
    assert.equal(await status.textContent(), 'Preparation failed.');

    await dialog.getByLabel('Audio fade in (ms)').fill('0');
    await dialog.getByLabel('Audio start frame').fill('3');
    await dialog.getByRole('button', { name: 'Prepare audio' }).click();
    await status.getByText('Audio prepared. Playback starts only when you press Play.').waitFor();
    assert.equal(await dialog.locator('.audio-preview-summary').textContent(), '1 channels · 8000 Hz · 16000 samples · Peak 0.250 · 0 clipped samples');
    assert.equal(await dialog.locator('.audio-preview-position').textContent(), 'Audio frame 1 of 48');

    // A seek outside the prepared range is refused; inside, it pauses there.
    await dialog.getByLabel('Audio seek frame').fill('49');
    await dialog.getByRole('button', { name: 'Seek audio and pause' }).click();
    await alert.getByText('Choose a frame inside the prepared range.').waitFor();
    assert.equal(await dialog.locator('.audio-preview-position').textContent(), 'Audio frame 1 of 48');
    await dialog.getByLabel('Audio seek frame').fill('46');
    await dialog.getByRole('button', { name: 'Seek audio and pause' }).click();
    await status.getByText('Audio seeked and paused.').waitFor();
    assert.equal(await dialog.locator('.audio-preview-position').textContent(), 'Audio frame 46 of 48');

    // Three frames from the end, playing reaches the end (headless Chromium renders to a silent output).
    await dialog.getByRole('button', { name: 'Play audio' }).click();
    await status.getByText('Playback ended.').waitFor({ timeout: 10_000 });
    assert.equal(await dialog.locator('.audio-preview-position').textContent(), 'Audio frame 48 of 48');
    await dialog.getByRole('button', { name: 'Stop audio' }).click();
    await status.getByText('Audio stopped.').waitFor();
    assert.equal(await dialog.locator('.audio-preview-position').textContent(), 'Audio frame 1 of 48');

    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download prepared WAV' }).click()]);
    assert.equal(download.suggestedFilename(), 'tavrin-audio.wav');
    const saved = readFileSync(await download.path());
    assert.deepEqual([saved.readUInt32LE(24), saved.readUInt32LE(40)], [8_000, 32_000]);
    await status.getByText('WAV download started. PCM16 quantization; no dithering.').waitFor();
    await dialog.getByRole('button', { name: 'Save prepared WAV to file...' }).click();
    await status.getByText('WAV file saved. PCM16 quantization; no dithering.').waitFor();
    const [file] = await page.evaluate(() => window.__savedFiles);
    assert.equal(file.name, 'tavrin-audio.wav');
    assert.ok(Buffer.from(file.bytes).equals(saved), 'the saved file holds the downloaded WAV');

    await dialog.getByLabel('Audio output sample rate').selectOption('48000');
    await status.getByText('Prepare the changed settings.').waitFor();
    assert.equal(await dialog.locator('.audio-preview-summary').count(), 0);
    await dialog.getByRole('button', { name: 'Prepare audio' }).click();
    await status.getByText('Audio prepared. Playback starts only when you press Play.').waitFor();
    assert.match(await dialog.locator('.audio-preview-player .hint').first().textContent(), /^Resampled 8000 to 48000 Hz\. Filter peak \d\.\d{3}; \d+ clipped samples before mixing\.$/);
    assert.match(await dialog.locator('.audio-preview-summary').textContent(), /^1 channels · 48000 Hz · 96000 samples/);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });
  it('mixes saved clips of 44.1 and 48 kHz only at a chosen output rate, from the WAVs picked for each reference', async () => {
    const asset = (id, rate) => ({ id, path: `assets/audio/${id}.wav`, audio: { name: `${id}.wav`, format: 'pcm16-wav', sampleRate: rate, channels: 1, frames: rate / 4 } });
    const project = {
      schemaVersion: 59,
      id: 'saved-sound',
      name: 'Saved sound',
      width: 320,
      height: 240,
      fps: 24,
      background: '#ffffff',
      duration: 24,
      layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
      assets: [asset('low', 44_100), asset('high', 48_000)],
      audioClips: [
        { id: 'a', assetId: 'low', startFrame: 0, offsetSamples: 0, gain: 1 },
        { id: 'b', assetId: 'high', startFrame: 12, offsetSamples: 0, gain: 0.5 },
      ],
    };
    const page = await openRecoveredEditor(browser, project);
    await chooseMenuItem(page, 'Control', 'Preview saved audio...');
    const dialog = page.locator('dialog.audio-preview-dialog[open]');
    await dialog.getByRole('heading', { name: 'Preview saved audio' }).waitFor();
    await dialog.getByText('Preview 2 saved clips over 24 frames at 24 fps.', { exact: false }).waitFor();
    const status = dialog.getByRole('status');
    const prepare = dialog.getByRole('button', { name: 'Prepare audio' });
    assert.equal(await prepare.isDisabled(), true);
    await dialog.getByLabel('WAV for assets/audio/low.wav').setInputFiles({ name: 'low.wav', mimeType: 'audio/wav', buffer: wav(11_025, 44_100) });
    await dialog.getByLabel('WAV for assets/audio/high.wav').setInputFiles({ name: 'high.wav', mimeType: 'audio/wav', buffer: wav(12_000, 48_000) });

    await prepare.click();
    await dialog.getByRole('alert').getByText('Project audio requires matching sample rates and channels.').waitFor();
    assert.equal(await status.textContent(), 'Preparation failed.');

    await dialog.getByLabel('Audio output sample rate').selectOption('48000');
    await prepare.click();
    await status.getByText('Audio prepared. Playback starts only when you press Play.').waitFor();
    assert.match(await dialog.locator('.audio-preview-player .hint').first().textContent(), /^Resampled 1 saved assets to 48000 Hz\. Filter peak \d\.\d{3}; \d+ clipped samples before mixing\.$/);
    assert.match(await dialog.locator('.audio-preview-summary').textContent(), /^1 channels · 48000 Hz · 48000 samples · Peak /);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  it('shows the animation with the audio, nested movie clip included, as the editor stage draws it', async () => {
    const page = await openRecoveredEditor(browser, replayFixture);
    await chooseMenuItem(page, 'Control', 'Preview audio...');
    const dialog = page.locator('dialog.audio-preview-dialog[open]');
    const status = dialog.getByRole('status');
    await dialog.getByLabel('PCM16 WAV file').setInputFiles({ name: 'square.wav', mimeType: 'audio/wav', buffer: wav(9_600, 8_000) });
    await dialog.getByRole('button', { name: 'Prepare audio' }).click();
    await status.getByText('Audio prepared. Playback starts only when you press Play.').waitFor();
    await dialog.getByText('Detached animation follows the audio frame, including nested movies. Buttons stay Up and scripts do not run. Rendering may lag playback.').waitFor();

    const shownFrame = dialog.locator('.audio-preview-animation-frame');
    const colours = () =>
      dialog.getByLabel('Audio animation preview').evaluate((canvas, points) => {
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        return [[canvas.width, canvas.height], ...points.map(([x, y]) => `#${[0, 1, 2].map((c) => data[(y * canvas.width + x) * 4 + c].toString(16).padStart(2, '0')).join('')}`)];
      }, replayPoints);
    await dialog.getByLabel('Show animation with audio').check();
    await shownFrame.getByText('Animation frame 1', { exact: true }).waitFor({ timeout: 10_000 });
    const first = await colours();
    assert.deepEqual(first, [[100, 100], RED, WHITE, WHITE, WHITE]);

    // The seven-frame seek reaches the clip's own frame 2: its blade has moved onto the probe.
    await dialog.getByLabel('Audio seek frame').fill('7');
    await dialog.getByRole('button', { name: 'Seek audio and pause' }).click();
    await shownFrame.getByText('Animation frame 7', { exact: true }).waitFor({ timeout: 10_000 });
    assert.deepEqual(await colours(), [[100, 100], WHITE, RED, WHITE, BLUE]);

    await dialog.getByRole('button', { name: 'Play audio' }).click();
    await status.getByText('Playback ended.').waitFor({ timeout: 10_000 });
    await shownFrame.getByText('Animation frame 12', { exact: true }).waitFor({ timeout: 10_000 });
    assert.deepEqual(await colours(), [[100, 100], WHITE, WHITE, RED, BLUE]);

    // Stopping ends the presentation; switching the option off removes the preview.
    await dialog.getByRole('button', { name: 'Stop audio' }).click();
    await shownFrame.getByText('No animation frame displayed.').waitFor();
    await dialog.getByLabel('Show animation with audio').uncheck();
    assert.equal(await dialog.getByLabel('Audio animation preview').count(), 0);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // The editor's stage on frame 1: the square's red pixels give its origin and scale.
    const square = await stageColourBox(page, [0xff, 0, 0]);
    const scale = (square.right - square.left) / 20;
    const staged = [];
    for (const [x, y] of [...replayPoints, [65, 65]]) staged.push((await stagePixel(page, square.left + x * scale, square.top + y * scale)).slice(0, 7));
    assert.deepEqual(staged, [...first.slice(1), BLUE]);
  });

  it('turns the animation off and shows the replay error when a frame cannot be drawn', async () => {
    const page = await openRecoveredEditor(browser, brokenBitmapFixture());
    await chooseMenuItem(page, 'Control', 'Preview audio...');
    const dialog = page.locator('dialog.audio-preview-dialog[open]');
    await dialog.getByLabel('PCM16 WAV file').setInputFiles({ name: 'square.wav', mimeType: 'audio/wav', buffer: wav(9_600, 8_000) });
    await dialog.getByRole('button', { name: 'Prepare audio' }).click();
    await dialog.getByRole('status').getByText('Audio prepared. Playback starts only when you press Play.').waitFor();
    const show = dialog.getByLabel('Show animation with audio');
    // A click, not check(): the box may already be off again when check() looks.
    await show.click();
    await dialog.getByRole('alert').getByText('Frame replay bitmap/font rendering failed.').waitFor({ timeout: 15_000 });
    assert.equal(await show.isChecked(), false);
    assert.equal(await dialog.getByLabel('Audio animation preview').count(), 0);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });
});

// Compressed sound in Chromium: files made by Debian's ffmpeg are admitted,
// decoded by the browser's own decoder and written as 48 kHz WAV, or refused
// with their sentence before any WAV is written; resampling and a document mix
// through the browser's offline renderer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { withChromiumPage } from '../desktop/engines.mjs';
import { bundleScript } from './stageBundle.mjs';

const sound = (name) => new URL(`../../frontend/sound/${name}`, import.meta.url);
const folder = mkdtempSync(join(tmpdir(), 'tavrin-sound-'));
const tone = (rate, seconds) => `sine=frequency=440:sample_rate=${rate}:duration=${seconds}`;
function ffmpeg(name, source, ...codec) {
  const path = join(folder, name);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', source, ...codec, path]);
  return readFileSync(path);
}
const files = {
  cbr: ffmpeg('cbr.mp3', tone(44_100, 2), '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '128k'),
  vbr: ffmpeg('vbr.mp3', tone(22_050, 2), '-ac', '1', '-c:a', 'libmp3lame', '-q:a', '4'),
  opus: ffmpeg('stereo.opus', tone(48_000, 2), '-ac', '2', '-c:a', 'libopus', '-b:a', '64k'),
  monoOpus: ffmpeg('mono.opus', tone(16_000, 1), '-ac', '1', '-c:a', 'libopus', '-b:a', '32k'),
};
after(() => rmSync(folder, { recursive: true, force: true }));

let page;
let closeBrowser;
before(async () => {
  const script = await bundleScript(new URL('./soundPage.ts', import.meta.url), '__tavrinSound');
  const sources = {
    preflight: await bundleScript(sound('compressedPreflightWorker.ts'), '__worker'),
    encoder: await bundleScript(sound('wavEncoderWorker.ts'), '__worker'),
    decoder: await bundleScript(sound('wavDecoderWorker.ts'), '__worker'),
    mixer: await bundleScript(sound('mixerWorker.ts'), '__worker'),
  };
  await new Promise((ready) => {
    withChromiumPage(async (opened) => {
      page = opened;
      await page.evaluate(script);
      await page.evaluate((code) => window.__tavrinSound.installWorkers(code), sources);
      await new Promise((close) => {
        closeBrowser = close;
        ready();
      });
    });
  });
});
after(() => closeBrowser?.());

const transcode = (bytes, format) => page.evaluate(([b, f]) => window.__tavrinSound.transcode(b, f), [Buffer.from(bytes).toString('base64'), format]);

describe('compressed sound in Chromium', () => {
  it('turns a 2.000 s MP3 into 48 kHz PCM within the admitted frames', async () => {
    const outcome = await transcode(files.cbr, 'mp3');
    // 79 frames of 1,152 samples at 44.1 kHz admit 99,057 frames. Chromium
    // trims the encoder delay (96,000 frames); a decoder that keeps it gives
    // about 1,200 more, still within the admission.
    assert.equal(outcome.error, undefined);
    assert.deepEqual([outcome.channels, outcome.sampleRate, outcome.payloadMatches, outcome.encodersStarted], [2, 48_000, true, 1]);
    assert.ok(outcome.frames >= 96_000 && outcome.frames <= 99_057, `${outcome.frames} frames`);
  });

  it('decodes Ogg Opus to exactly its granule count, and a VBR MP3', async () => {
    assert.deepEqual(await transcode(files.opus, 'opus'), { channels: 2, frames: 96_000, sampleRate: 48_000, payloadMatches: true, encodersStarted: 1 });
    assert.deepEqual(await transcode(files.monoOpus, 'opus'), { channels: 1, frames: 48_000, sampleRate: 48_000, payloadMatches: true, encodersStarted: 1 });
    const vbr = await transcode(files.vbr, 'mp3');
    assert.deepEqual([vbr.channels, vbr.payloadMatches], [1, true]);
    assert.ok(vbr.frames >= 96_000, `${vbr.frames} frames`);
  });

  // Each refusal of the admission is a rule of its unit tests; here one comes back from the
  // preflight worker with its sentence, and no encoder starts.
  it('refuses a truncated MP3 frame without writing a WAV', async () => {
    assert.deepEqual(await transcode(files.cbr.subarray(0, files.cbr.length - 100), 'mp3'), { error: 'Truncated MP3 frame.', encodersStarted: 0 });
  });

  it('refuses an admitted file that passes the PCM budget', async () => {
    const outcome = await page.evaluate((b) => window.__tavrinSound.transcode(b, 'opus', 1_000), files.opus.toString('base64'));
    assert.deepEqual(outcome, { error: 'Decoded Opus exceeds the project PCM budget.', encodersStarted: 0 });
    assert.equal(await page.evaluate(() => window.__tavrinSound.decodeRunning()), false);
  });
});

describe('resampling and mixing in Chromium', () => {
  it('resamples to round(frames × target ÷ source) frames', async () => {
    const resample = (frames, from, to) => page.evaluate(([n, a, b]) => window.__tavrinSound.resample(n, a, b), [frames, from, to]);
    assert.equal((await resample(1, 8_000, 192_000)).frames, 24);
    assert.deepEqual(await resample(1, 192_000, 8_000), { error: 'Resampling exceeds input/output PCM budgets.' });
    assert.equal((await resample(44_100, 44_100, 48_000)).frames, 48_000);
    assert.deepEqual(await resample(10, 7_999, 8_000), { error: 'Invalid resampling rate.' });
  });

  it('refuses a conversion while a cancelled one still renders', async () => {
    const outcomes = await page.evaluate(() => window.__tavrinSound.resampleWhileCancelled());
    assert.deepEqual(outcomes, ['Error: stopped', 'An offline audio conversion is still rendering.', 'finished with 16 frames']);
  });

  it('mixes 44.1 and 48 kHz sounds only with an explicit output rate', async () => {
    const outcome = await page.evaluate(() => window.__tavrinSound.mixTwoRates());
    assert.equal(outcome.without, 'Project audio requires matching sample rates and channels.');
    assert.deepEqual([outcome.with.rate, outcome.with.frames, outcome.with.resampled], [48_000, 48_000, 1]);
    for (const sample of outcome.with.middle) assert.ok(Math.abs(sample - 0.5) < 0.01, `${sample}`);
  });
});

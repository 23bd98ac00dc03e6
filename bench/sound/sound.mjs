// Sound benchmarks in headless Chromium: mixing 10 stereo clips over 60 s at
// 48 kHz through the mixer worker (target ≤ 1/20 of real time, 3 s), and the
// admission and transcoding of a 10 MB MP3 made by Debian's ffmpeg (the
// preflight walk alone, and the whole transcode to a 48 kHz WAV).
//   node bench/sound/sound.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const sound = (name) => new URL(`../../frontend/sound/${name}`, import.meta.url);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const folder = mkdtempSync(join(tmpdir(), 'tavrin-sound-bench-'));
const mp3Path = join(folder, 'long.mp3');
// 262 s of stereo at 320 kbit/s: about 10 MB, and within the PCM budget at 48 kHz.
execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=262', '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '320k', mp3Path]);
const mp3 = readFileSync(mp3Path);
rmSync(folder, { recursive: true, force: true });

const script = await bundleScript(new URL('../../e2e/browser/soundPage.ts', import.meta.url), '__tavrinSound');
const sources = {
  preflight: await bundleScript(sound('compressedPreflightWorker.ts'), '__worker'),
  encoder: await bundleScript(sound('wavEncoderWorker.ts'), '__worker'),
  decoder: await bundleScript(sound('wavDecoderWorker.ts'), '__worker'),
  mixer: await bundleScript(sound('mixerWorker.ts'), '__worker'),
};

await withChromiumPage(async (page) => {
  await page.evaluate(script);
  await page.evaluate((code) => window.__tavrinSound.installWorkers(code), sources);
  const mixing = await page.evaluate(() => window.__tavrinSound.mixBench(7));
  const mixMs = median(mixing.slice(1));
  console.log(
    `Mixing 10 stereo clips over 60 s at 48 kHz (two 30 s ranges through the mixer worker): median ${mixMs.toFixed(0)} ms of 6 runs after a warm-up ` +
      `= ${((mixMs / 60_000) * 100).toFixed(2)} % of real time (target ≤ 5 %, 3,000 ms)`,
  );
  const core = median((await page.evaluate(() => window.__tavrinSound.mixCoreBench(7))).slice(1));
  console.log(`  of which the mixer itself on the page's thread (no worker, no copies): median ${core.toFixed(0)} ms = ${((core / 60_000) * 100).toFixed(2)} % of real time`);
  const admission = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
    const walks = [];
    for (let round = 0; round < 5; round += 1) {
      const begin = performance.now();
      window.__tavrinSound.admit(bytes);
      walks.push(performance.now() - begin);
    }
    const begin = performance.now();
    const outcome = await window.__tavrinSound.transcode(base64, 'mp3');
    return { walks, transcodeMs: performance.now() - begin, outcome };
  }, mp3.toString('base64'));
  console.log(
    `Admission of a ${(mp3.length / 1e6).toFixed(1)} MB MP3 (262 s, stereo, 320 kbit/s): preflight walk median ${median(admission.walks).toFixed(1)} ms; ` +
      `whole transcode to a 48 kHz WAV ${admission.transcodeMs.toFixed(0)} ms (${admission.outcome.error ?? `${admission.outcome.frames} frames`})`,
  );
});

// The desktop web view's own decoder on files made by Debian's ffmpeg: a
// 2.000 s MP3 and an Ogg Opus file decode at 48 kHz within what their
// admission allows (the web view keeps the MP3 encoder delay, Chromium trims it).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { bundleScript } from '../browser/stageBundle.mjs';
import { launchProgram, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('decoding in the desktop web view', { skip }, () => {
  const folder = mkdtempSync(join(tmpdir(), 'tavrin-sound-'));
  const make = (name, ...codec) => {
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=2', ...codec, join(folder, name)]);
    return readFileSync(join(folder, name)).toString('base64');
  };
  const mp3 = make('tone.mp3', '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '128k');
  const opus = make('tone.opus', '-ac', '2', '-c:a', 'libopus', '-b:a', '64k');
  let program;
  let script;
  before(async () => {
    script = await bundleScript(new URL('../browser/soundPage.ts', import.meta.url), '__tavrinSound');
    program = await launchProgram();
    const { session } = program;
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
    await session.execute(`${script}\nwindow.__tavrinSound = __tavrinSound; return true;`);
  });
  after(async () => {
    await program?.close();
    rmSync(folder, { recursive: true, force: true });
  });
  const decode = (base64, format) =>
    program.session.executeAsync(
      'const done = arguments[arguments.length - 1]; window.__tavrinSound.decodeWithAdmission(arguments[0], arguments[1]).then(done, (error) => done({ error: String(error) }));',
      [base64, format],
    );

  it('a 2.000 s MP3 gives 96,000 frames or more at 48 kHz, within its 99,057 admitted frames', async () => {
    const outcome = await decode(mp3, 'mp3');
    assert.deepEqual([outcome.admission, outcome.channels, outcome.sampleRate], [{ channels: 2, maxFrames: 99_057 }, 2, 48_000]);
    assert.ok(outcome.frames >= 96_000 && outcome.frames <= 99_057, `${outcome.frames} frames`);
  });

  it('an Ogg Opus file gives exactly its admitted frames', async () => {
    const outcome = await decode(opus, 'opus');
    assert.deepEqual(outcome, { admission: { channels: 2, maxFrames: 96_000, exactFrames: 96_000 }, frames: 96_000, channels: 2, sampleRate: 48_000 });
  });
});

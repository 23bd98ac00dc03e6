// The preview sound output of scripts in Chromium with real audio contexts
// and WAV workers: a stereo WAV made here is decoded; a replay of a start, a
// pause and a quieter restart, rendered offline at 48 kHz, holds the source's
// samples exactly from round(tick × rate / fps) on and silence elsewhere; the
// start function of a prepared schedule is refused on a suspended context
// and sounds on a running one until the output is stopped.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { serveTestPage } from './engineBundle.mjs';
import { pcm16Wav } from './wavFixture.mjs';
import { chromiumArguments } from './chromiumArguments.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));

const RATE = 48_000;
const FPS = 7;
const FRAMES = 70_000;
/** The fixture's samples: a saw on the left, the same at half height on the right, all even so that half gain stays exact. */
const sample = (i, channel) => (((i % 2_000) - 1_000) * 16) / (channel + 1);
const tone = pcm16Wav(FRAMES, RATE, sample, 2);
const project = {
  assets: [{ id: 'tone', path: 'audio/tone.wav', audio: { name: 'Tone', format: 'pcm16-wav', sampleRate: RATE, channels: 2, frames: FRAMES } }],
  symbols: [],
  libraryLinks: [{ kind: 'audio', id: 'tone', name: 'tone' }],
};

let browser;
let served;
let page;
before(async () => {
  const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
  const chromium = playwright.chromium ?? playwright.default.chromium;
  served = await serveTestPage('scriptSoundPage.html');
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...chromiumArguments, '--autoplay-policy=no-user-gesture-required'],
  });
  page = await browser.newPage();
  page.messages = [];
  page.on('pageerror', (error) => page.messages.push(String(error)));
  await page.goto(served.url);
  await page.waitForFunction(() => globalThis.__tavrinScriptSound !== undefined);
});
after(async () => {
  await browser?.close();
  await served?.close();
});

/** Runs `body` (a function of the output, the context, an analyser of what it plays and the log of reads) in the page on a fresh output over the fixture. */
async function inPage(body) {
  await page.evaluate(
    async ({ wav, project }) => {
      const bytes = Uint8Array.from(atob(wav), (character) => character.charCodeAt(0));
      const reads = [];
      const context = new AudioContext({ sampleRate: 48_000 });
      await context.resume();
      // The voices go through an analyser, so that what they play can be read back.
      const analyser = context.createAnalyser();
      analyser.connect(context.destination);
      const tapped = new Proxy(context, {
        get(target, key) {
          if (key === 'destination') return analyser;
          const value = Reflect.get(target, key);
          return typeof value === 'function' ? value.bind(target) : value;
        },
      });
      const output = globalThis.__tavrinScriptSound.createScriptPreviewSound(tapped, project, async (path) => {
        reads.push(path);
        return bytes;
      });
      globalThis.__soundRun = [output, context, analyser, reads];
    },
    { wav: tone.toString('base64'), project },
  );
  try {
    return await page.evaluate(`(${body.toString()})(...globalThis.__soundRun)`);
  } finally {
    await page.evaluate(async () => {
      const [output, context] = globalThis.__soundRun;
      output.stop();
      await context.close();
    });
  }
}

describe('the preview sound of scripts', () => {
  it('bakes a replay at 48 kHz whose voices start on their rounded samples', async () => {
    const baked = await inPage(async (output, _context, _analyser, reads) => {
      const cues = [
        // From tick 4, sample 100 on, at full gain.
        { tick: 4, value: ['tone', 4, 100, 1] },
        // Paused at tick 8, four ticks (27,428 samples) later.
        { tick: 8, value: ['tone', 8, 27_528, 1, true] },
        // From tick 11 at sample 30,000, at half gain, to the end.
        { tick: 11, value: ['tone', 11, 30_000, 0.5] },
      ];
      await output.prepare(cues, 7);
      const wav = await output.bakeReplay(cues, 7, 14, undefined, 48_000);
      let text = '';
      for (let at = 0; at < wav.length; at += 0x8000) text += String.fromCharCode(...wav.subarray(at, at + 0x8000));
      return { wav: btoa(text), reads };
    });
    assert.deepEqual(baked.reads, ['audio/tone.wav']);
    const wav = Buffer.from(baked.wav, 'base64');
    // Ticks 0 to 14 at 7 fps: round(15 × 48,000 / 7) = 102,857 stereo samples.
    const length = 102_857;
    assert.deepEqual(
      [wav.toString('latin1', 0, 4), wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt32LE(40), wav.length],
      ['RIFF', 2, RATE, length * 4, 44 + length * 4],
    );
    // Ticks 4, 8 and 11 begin at samples 27,428.57, 54,857.14 and 75,428.57, rounded to 27,429, 54,857 and 75,429.
    const expected = (i, channel) => {
      if (i >= 27_429 && i < 54_857) return sample(100 + i - 27_429, channel);
      if (i >= 75_429) return sample(30_000 + i - 75_429, channel) / 2;
      return 0;
    };
    const wrong = [];
    for (let i = 0; i < length && wrong.length < 5; i++) {
      for (let channel = 0; channel < 2; channel++) {
        const actual = wav.readInt16LE(44 + (i * 2 + channel) * 2);
        if (actual !== expected(i, channel)) wrong.push({ i, channel, actual, expected: expected(i, channel) });
      }
    }
    assert.deepEqual(wrong, []);
    assert.deepEqual(page.messages, []);
  });

  it('starts the voices of a prepared schedule only on a running context and silences them on stop', async () => {
    const heard = await inPage(async (output, context, analyser) => {
      const level = () => {
        const data = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(data);
        return data.reduce((peak, value) => Math.max(peak, Math.abs(value)), 0);
      };
      const until = async (test) => {
        for (let tries = 0; tries < 500 && !test(); tries++) await new Promise((resolve) => setTimeout(resolve, 10));
        return test();
      };
      const start = await output.prepare([{ tick: 0, value: ['tone', 0, 0, 1] }], 24);
      await context.suspend();
      let refused = '';
      try {
        start();
      } catch (error) {
        refused = error.message;
      }
      await context.resume();
      const running = context.state;
      start();
      const sounded = await until(() => level() > 0.2);
      output.stop();
      const silenced = await until(() => level() === 0);
      return { refused, running, sounded, silenced };
    });
    assert.deepEqual(heard, { refused: 'The script preview audio context is suspended.', running: 'running', sounded: true, silenced: true });
    assert.deepEqual(page.messages, []);
  });
});

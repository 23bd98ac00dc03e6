// Timeline playback with sound in the desktop web view and in Chromium: the
// editor's playback of a document with one sound in a project folder starts
// and keeps advancing the playhead. Where the audio context runs, the heard
// loop drives it; where it never leaves "suspended" (no sound card), playback
// goes on silently on the wall clock and says why. A minute of ten
// overlapping stereo clips, more than one pass of the mixer may do, plays too.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { bundleScript } from '../browser/stageBundle.mjs';
import { withChromiumPage } from './engines.mjs';
import { launchProgram, pageSettled, skipReason } from './harness.mjs';

const WATCH_MS = 2_000;
let script;
before(async () => {
  script = await bundleScript(new URL('./timelineAudioPage.ts', import.meta.url), '__tavrinTimelineAudio');
});

const FPS = 24;
const DURATION = 48;

/**
 * Playback advanced with the clock: however few animation frames the page
 * drew, the frames shown moved forward by as many frames as the time between
 * them holds (the document loops every 48 frames); and it played either with
 * its sound, or silently after saying the audio output did not come up.
 */
function assertPlayed(outcome, duration = DURATION) {
  assert.equal(outcome.error, undefined);
  assert.equal(outcome.playing, true);
  const shown = outcome.frames;
  const listed = shown.map(({ at, frame }) => `${Math.round(at)} ms: ${frame}`).join(', ');
  assert.ok(shown.length >= 2, `frames shown: ${listed}`);
  let advanced = 0;
  for (let at = 1; at < shown.length; at += 1) {
    const step = (shown[at].frame - shown[at - 1].frame + duration) % duration;
    // A step of half the loop or more would be playback running backwards.
    assert.ok(step < duration / 2, `frames shown: ${listed}`);
    advanced += step;
  }
  const expected = ((shown.at(-1).at - shown[0].at) / 1000) * FPS;
  // Frames are whole and the sound's clock reads in blocks: a few frames either way.
  assert.ok(Math.abs(advanced - expected) <= Math.max(3, expected * 0.15), `advanced ${advanced} frames where the clock gives ${expected.toFixed(1)}; frames shown: ${listed}`);
  if (outcome.soundPlaying) assert.deepEqual([outcome.contextState, outcome.status, outcome.notice], ['running', 'Playing timeline audio.', '']);
  else assert.deepEqual([outcome.soundPlaying, outcome.notice], [false, 'Error: Audio context did not resume.']);
}

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('timeline audio in the desktop web view', { skip }, () => {
  let program;
  before(async () => {
    program = await launchProgram();
    const { session } = program;
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
    await pageSettled(session);
    await session.execute(`${script}\nwindow.__tavrinTimelineAudio = __tavrinTimelineAudio; return true;`);
  });
  after(() => program?.close());

  it('plays the timeline and never stalls, with or without an audio output', async () => {
    const outcome = await program.session.executeAsync(
      'const done = arguments[arguments.length - 1]; window.__tavrinTimelineAudio.playWithTimelineAudio(arguments[0]).then(done, (error) => done({ error: String(error) }));',
      [WATCH_MS],
    );
    assertPlayed(outcome);
  });

  it('plays a minute of ten overlapping stereo clips, mixed in passes within the work budget', async () => {
    const outcome = await program.session.executeAsync(
      'const done = arguments[arguments.length - 1]; window.__tavrinTimelineAudio.playWithTimelineAudio(arguments[0], true).then(done, (error) => done({ error: String(error) }));',
      [WATCH_MS],
    );
    assertPlayed(outcome, 1_440);
  });
});

// A blank page has no storage of its own: the editor's preferences get a memory one, then the probe loads.
async function loadProbe(page) {
  await page.evaluate(() => {
    const items = new Map();
    const storage = { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, String(value)), removeItem: (key) => void items.delete(key) };
    Object.defineProperty(window, 'localStorage', { value: storage, configurable: true });
  });
  await page.evaluate(script);
}

describe('timeline audio in Chromium', () => {
  it('plays the timeline from the heard loop', async () => {
    await withChromiumPage(async (page) => {
      await loadProbe(page);
      const outcome = await page.evaluate((ms) => window.__tavrinTimelineAudio.playWithTimelineAudio(ms), WATCH_MS);
      assertPlayed(outcome);
      assert.equal(outcome.soundPlaying, true);
    });
  });

  it('plays a minute of ten overlapping stereo clips from the heard loop', async () => {
    await withChromiumPage(async (page) => {
      await loadProbe(page);
      const outcome = await page.evaluate((ms) => window.__tavrinTimelineAudio.playWithTimelineAudio(ms, true), WATCH_MS);
      assertPlayed(outcome, 1_440);
      assert.equal(outcome.soundPlaying, true);
    });
  });
});

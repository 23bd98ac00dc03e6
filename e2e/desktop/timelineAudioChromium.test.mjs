// Timeline playback with sound in Chromium: the editor's playback of a
// document with one sound starts and keeps advancing the playhead from the
// heard loop, a minute of ten overlapping stereo clips too.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { withChromiumPage } from './engines.mjs';
import { assertPlayed, timelineAudioScript, WATCH_MS } from './timelineAudioChecks.mjs';

let script;
before(async () => {
  script = await timelineAudioScript();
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

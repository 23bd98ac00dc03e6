// What the timeline audio tests share: the page script they load, how long
// they watch playback, and the check that playback advanced with the clock,
// with its sound or silently after saying why.
import assert from 'node:assert/strict';
import { bundleScript } from '../browser/stageBundle.mjs';

export const WATCH_MS = 2_000;
/** The timeline audio page script, bundled. */
export const timelineAudioScript = () => bundleScript(new URL('./timelineAudioPage.ts', import.meta.url), '__tavrinTimelineAudio');

const FPS = 24;
const DURATION = 48;

/**
 * Playback advanced with the clock: however few animation frames the page
 * drew, the frames shown moved forward by as many frames as the time between
 * them holds (the document loops every 48 frames); and it played either with
 * its sound, or silently after saying the audio output did not come up.
 */
export function assertPlayed(outcome, duration = DURATION) {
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

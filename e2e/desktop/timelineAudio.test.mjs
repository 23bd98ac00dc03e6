// Timeline playback with sound in the desktop web view: the editor's playback
// of a document with one sound in a project folder starts and keeps advancing
// the playhead. Where the audio context runs, the heard loop drives it; where
// it never leaves "suspended" (no sound card), playback goes on silently on
// the wall clock and says why. A minute of ten overlapping stereo clips, more
// than one pass of the mixer may do, plays too.
import { after, before, describe, it } from 'node:test';
import { launchProgram, pageSettled, skipReason } from './harness.mjs';
import { assertPlayed, timelineAudioScript, WATCH_MS } from './timelineAudioChecks.mjs';

let script;
before(async () => {
  script = await timelineAudioScript();
});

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

// Timeline playback of a 24 fps document of 7 layers in the editor, in
// headless Chromium and in the desktop program (its main window under the
// current display) in the same run. The document (15 shapes per layer that
// move on every other frame, 240 frames) is recovered from the recovery
// cache, Enter (the Play shortcut) is pressed from outside the page, and the
// page records every animation frame for 10 s of playing. Playback follows
// the wall clock, so the document frame shown at an animation frame is the
// one due at its time: a frame is dropped when two animation frames in a row
// show frames further apart than one. Figures per engine and round: document
// frames shown per second, frames dropped, the longest gap between animation
// frames. Needs the built front end (frontend/dist) and, for the desktop
// rows, the automation build:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/shell/playback.mjs [rounds]
import { loadavg } from 'node:os';
import { setTimeout as delay } from 'node:timers/promises';
import { recoverInChromium, recoverInProgram, withLoadedProgram } from './desktopProgram.mjs';
import { withChromiumEditorPage } from '../stage/chromiumPage.mjs';

const ROUNDS = Number(process.argv.slice(2).find((argument) => /^\d+$/.test(argument)) ?? 5);
const SECONDS = 10;
const FPS = 24;
const LAYERS = 7;
const FRAMES = 240;
const WINDOW = { width: 1920, height: 1170 };

/** The document played: every layer's shapes move a little on every other frame. */
function playedDocument() {
  let seed = 777;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const layers = [];
  for (let layer = 0; layer < LAYERS; layer += 1) {
    const base = Array.from({ length: 15 }, (_, index) => ({
      kind: ['rectangle', 'ellipse'][index % 2], x: random() * 880, y: random() * 470, width: 10 + random() * 60, height: 10 + random() * 60,
      fill: `#${Math.floor(random() * 0xffffff).toString(16).padStart(6, '0')}`, dx: random() * 4 - 2, dy: random() * 4 - 2,
    }));
    const keys = [];
    for (let frame = 0; frame < FRAMES; frame += 2) {
      keys.push({
        frame,
        shapes: base.map((shape, index) => ({
          id: `l${layer}k${frame}s${index}`, kind: shape.kind, x: shape.x + shape.dx * frame * 0.5, y: shape.y + shape.dy * frame * 0.5,
          width: shape.width, height: shape.height, rotation: frame % 90, strokeWidth: 1, fill: shape.fill, stroke: '#000000', points: [],
        })),
      });
    }
    layers.push({ id: `layer${layer}`, name: `Layer ${layer + 1}`, visible: true, locked: false, keys });
  }
  return { schemaVersion: 60, id: 'playback', name: 'Playback', width: 960, height: 540, fps: FPS, background: '#ffffff', duration: FRAMES, layers, assets: [] };
}

const SEED = JSON.stringify({ project: playedDocument(), folder: null, manifest: null });

// In the page: records the time of every animation frame from now until `seconds` after the first.
// The stage's picture at the start and halfway tells that the document played (at the end, after
// ${SECONDS} s of a ${FRAMES}-frame loop at ${FPS} fps, it may show the first frame again).
const RECORD = `window.__playbackTimes = [];
  const stage = document.getElementById('drawing-stage');
  window.__playbackPictures = [stage.toDataURL()];
  window.__playbackDone = false;
  const step = (now) => {
    window.__playbackTimes.push(now);
    if (window.__playbackPictures.length === 1 && now - window.__playbackTimes[0] >= ${SECONDS * 500}) window.__playbackPictures.push(stage.toDataURL());
    if (now - window.__playbackTimes[0] < ${SECONDS * 1000}) requestAnimationFrame(step);
    else window.__playbackDone = true;
  };
  requestAnimationFrame(step);`;
const RECORDED = `return window.__playbackDone && window.__playbackPictures?.length === 2 ? { times: window.__playbackTimes, played: window.__playbackPictures[0] !== window.__playbackPictures[1] } : null;`;
// A new document has one layer; the timeline shows at least five rows of the recovered seven.
const RECOVERED = `return !!document.querySelector('#drawing-stage') && !document.querySelector('#startup-screen') && !document.querySelector('.recovery-notice') && document.querySelectorAll('.timeline-layers .timeline-layer-row').length >= 5;`;

/** The round's figures from the animation frames' times. */
function figures(times) {
  const due = (t) => Math.floor(((t - times[0]) * FPS) / 1000);
  let dropped = 0;
  let longest = 0;
  let longestAt = 0;
  const droppedAt = [];
  const shown = new Set([0]);
  for (let index = 1; index < times.length; index += 1) {
    const skipped = Math.max(0, due(times[index]) - due(times[index - 1]) - 1);
    dropped += skipped;
    if (skipped > 0) droppedAt.push((times[index - 1] - times[0]) / 1000);
    if (times[index] - times[index - 1] > longest) {
      longest = times[index] - times[index - 1];
      longestAt = (times[index - 1] - times[0]) / 1000;
    }
    shown.add(due(times[index]));
  }
  const seconds = (times.at(-1) - times[0]) / 1000;
  return { fps: shown.size / seconds, dropped, droppedAt, longestGapMs: longest, longestAt, animationFrames: times.length, load: loadavg()[0] };
}

const sorted = (values) => [...values].sort((a, b) => a - b);
function line(engine, rounds) {
  const range = (name, digits) => {
    const values = sorted(rounds.map((round) => round[name]));
    return `median ${values[Math.floor(values.length / 2)].toFixed(digits)} (${values[0].toFixed(digits)}–${values.at(-1).toFixed(digits)})`;
  };
  console.log(`${engine}: ${rounds.length} rounds of ${SECONDS} s playing ${LAYERS} layers at ${FPS} fps (load ${rounds.map((round) => round.load.toFixed(1)).join(', ')})`);
  console.log(`  frames shown per second  ${range('fps', 1)}`);
  console.log(`  frames dropped           ${range('dropped', 0)}`);
  console.log(`  longest gap              ${range('longestGapMs', 0)} ms`);
  // Where in the 10 s the longest gaps and the dropped frames fell (the picture read at 5 s is the bench's own work).
  console.log(`  longest gap at           ${rounds.map((round) => `${round.longestAt.toFixed(2)} s`).join(', ')}`);
  console.log(`  dropped after            ${rounds.map((round) => (round.droppedAt.length ? round.droppedAt.map((at) => `${at.toFixed(2)} s`).join(' ') : '–')).join(', ')}`);
}

/** ROUNDS rounds: `execute(script)` runs a script body in the page, `press(key)` sends a key from outside. */
async function rounds(execute, press) {
  const results = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await execute(`document.activeElement?.blur?.(); ${RECORD}`);
    await press('Enter');
    let recorded = null;
    for (let waited = 0; !recorded && waited < 600; waited += 1) {
      await delay(100);
      recorded = await execute(RECORDED);
    }
    await press('Enter');
    if (!recorded) throw new Error('Playback was not recorded.');
    if (!recorded.played) throw new Error('The stage showed the same picture after 10 s: the document did not play.');
    results.push(figures(recorded.times));
    await delay(500);
  }
  return results;
}

const chromiumRounds = await withChromiumEditorPage(';', WINDOW, async (page) => {
  await recoverInChromium(page, SEED, RECOVERED);
  return rounds(
    (body) => page.evaluate(new Function(body)),
    (key) => page.keyboard.press(key),
  );
});
line('Headless Chromium', chromiumRounds);

await withLoadedProgram(async (session) => {
  await recoverInProgram(session, SEED, RECOVERED);
  const desktopRounds = await rounds(
    (body) => session.execute(body),
    (key) => session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key === 'Enter' ? '\uE007' : key }, { type: 'keyUp', value: key === 'Enter' ? '\uE007' : key }] }] }),
  );
  line('Desktop program', desktopRounds);
});

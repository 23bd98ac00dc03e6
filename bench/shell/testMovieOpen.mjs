// Test Movie opened in the editor, in headless Chromium (under the page's own
// policy, as the desktop page has it) and in the desktop program (its main
// window under the current display) in the same run: a
// 24 fps document of 10,000 still rectangles and a layer of 1,000 squares
// that move every frame is recovered from the recovery cache, Primary+Enter
// (Test Movie's shortcut) is pressed from outside the page, and the page
// times, from the key press, the animation frame after the one that drew
// Test Movie's first frame (the renderer's label replaced "Loading" in the
// dialog), then counts the animation frames of 5 s of playing. Figures per
// engine and round: first presented frame (ms), frames per second, the
// renderer the dialog names. Needs the built front end (frontend/dist) and,
// for the desktop rows, the automation build; BENCH_DIST and TAVRIN_BUILD_DIR
// name an earlier front end and program for a comparison. With --profile, the
// DevTools profiler samples Chromium's page from the key press of its first
// round for 4 s (see below) and prints the functions with the most self time
// and with the most time including their callees (the profile is written to
// /tmp/testMovieOpen.cpuprofile; an unminified build in BENCH_DIST gives
// readable names), and perf samples the desktop program's processes from the
// key press of its first round for 4 s and prints the share of samples by
// process and library and the top functions by self time (needs perf, allowed
// to profile own processes); --profile-seconds=S samples S seconds instead
// (0.5 holds little more than the first presented frame). With --steps, each
// round also lists the animation frames from the key press to the first
// presented frame, with the dialog's status at each (a long gap between two
// shows a long task, such as the first paint):
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/shell/testMovieOpen.mjs [rounds] [--profile [--profile-seconds=S]] [--steps] [--desktop-only]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { recoverInChromium, recoverInProgram, withLoadedProgram } from './desktopProgram.mjs';
import { ownProgramProcesses } from './programProcesses.mjs';
import { topFunctions } from '../cpuProfile.mjs';
import { withChromiumEditorPage } from '../stage/chromiumPage.mjs';

const PROFILE = process.argv.includes('--profile');
const STEPS = process.argv.includes('--steps');
const profileArg = process.argv.find((argument) => argument.startsWith('--profile-seconds='));
const PROFILE_SECONDS = profileArg ? Number(profileArg.slice('--profile-seconds='.length)) : 4;
const ROUNDS = Number(process.argv.slice(2).find((argument) => /^\d+$/.test(argument)) ?? 3);
const SECONDS = 5;
const FPS = 24;
const STILL = 10_000;
const MOVING = 1_000;
const WINDOW = { width: 1920, height: 1170 };

const rectangle = (id, x, y, fill) => ({ id, kind: 'rectangle', x, y, width: 6, height: 6, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });

/** 10,000 still rectangles and 1,000 squares that move every frame: a tenth of the shapes change per frame. */
function openedDocument() {
  const still = Array.from({ length: STILL }, (_, i) => rectangle(`s${i}`, (i * 13) % 950, (i * 7) % 530, '#446688'));
  const keys = Array.from({ length: FPS }, (_, frame) => ({ frame, shapes: Array.from({ length: MOVING }, (_, i) => rectangle(`m${i}`, ((i * 17) % 900) + frame * 2, (i * 11) % 520, '#aa3344')) }));
  const layers = [
    { id: 'still', name: 'Still', visible: true, locked: false, keys: [{ frame: 0, shapes: still }] },
    { id: 'moving', name: 'Moving', visible: true, locked: false, keys },
  ];
  return { schemaVersion: 60, id: 'test-movie-open', name: 'Test Movie open', width: 960, height: 540, fps: FPS, background: '#ffffff', duration: FPS, layers, assets: [] };
}

const SEED = JSON.stringify({ project: openedDocument(), folder: null, manifest: null });

// In the page: times the key press, the animation frame after Test Movie's first frame, and the animation frames of SECONDS of playing.
const RECORD = `const record = { pressed: null, first: null, label: null, frames: [], steps: [] };
  window.__testMovieOpen = record;
  addEventListener('keydown', (event) => { if (event.key === 'Enter' && record.pressed === null) record.pressed = performance.now(); }, { capture: true });
  let drawn = false;
  const step = (now) => {
    const status = document.querySelector('dialog.test-movie-dialog .test-movie-status')?.textContent?.trim() ?? '';
    // Up to the frame after the first presented one: when each animation frame came, and the dialog's status then.
    if (record.pressed !== null && record.first === null) record.steps.push([Math.round(now - record.pressed), status || '-']);
    if (record.first === null) {
      // The label appears before the loop draws the first frame; the animation frame after that one shows it.
      if (drawn) { record.first = now; record.label = status; }
      else if (status !== '' && status !== 'Loading') drawn = true;
    } else {
      record.frames.push(now);
      if (now - record.first >= ${SECONDS * 1000}) return;
    }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);`;
const RECORDED = `const r = window.__testMovieOpen; return r && r.first !== null && r.frames.length > 0 && r.frames.at(-1) - r.first >= ${SECONDS * 1000} ? { firstMs: r.first - r.pressed, label: r.label, fps: (r.frames.length - 1) / ((r.frames.at(-1) - r.frames[0]) / 1000), steps: r.steps.map((s) => s.join(' ')).join(' | ') } : null;`;
const RECOVERED = `return !!document.querySelector('#drawing-stage') && !document.querySelector('#startup-screen') && !document.querySelector('.recovery-notice') && document.querySelectorAll('.timeline-layers .timeline-layer-row').length >= 2;`;
const CLOSED = `return !document.querySelector('dialog.test-movie-dialog[open]');`;

const sorted = (values) => [...values].sort((a, b) => a - b);
function line(engine, rounds) {
  const range = (name, digits) => {
    const values = sorted(rounds.map((round) => round[name]));
    return `median ${values[Math.floor(values.length / 2)].toFixed(digits)} (${values[0].toFixed(digits)}–${values.at(-1).toFixed(digits)})`;
  };
  console.log(`${engine}: ${rounds.length} openings of Test Movie on ${STILL + MOVING} shapes, ${MOVING} moving (renderer: ${[...new Set(rounds.map((round) => round.label))].join(', ')}; load ${rounds.map((round) => round.load.toFixed(1)).join(', ')})`);
  console.log(`  first presented frame    ${range('firstMs', 0)} ms (goal ≤ 100 ms); in order ${rounds.map((round) => round.firstMs.toFixed(0)).join(', ')} ms (the first in a fresh page)`);
  console.log(`  frames per second        ${range('fps', 1)}`);
  if (STEPS) for (const round of rounds) console.log(`  animation frames from the key press (ms, status): ${round.steps}`);
}

/** Samples the desktop program's processes for PROFILE_SECONDS; answers a function that prints the profile once it ended. */
function startProfile() {
  const scratch = mkdtempSync(join(tmpdir(), 'tavrin-test-movie-'));
  const file = join(scratch, 'perf.data');
  const perf = spawn('perf', ['record', '-q', '-F', '499', '-g', '-o', file, '-p', ownProgramProcesses().join(','), '--', 'sleep', String(PROFILE_SECONDS)], { stdio: 'ignore' });
  const ended = new Promise((resolve) => perf.once('exit', resolve));
  return async () => {
    await ended;
    const report = (...args) => execFileSync('perf', ['report', '-i', file, '--stdio', '--no-children', '-g', 'none', '--percent-limit', '1', ...args], { encoding: 'utf8', maxBuffer: 64 << 20, timeout: 300_000 });
    const rows = (text) => text.split('\n').filter((row) => /^\s+\d+\.\d+%/.test(row)).slice(0, 25);
    console.log(`Desktop program from the key press, ${PROFILE_SECONDS} s: samples by process and library`);
    for (const row of rows(report('--sort', 'comm,dso'))) console.log(row);
    console.log('Top functions (self; WebKit has no symbols here, its addresses stand for them):');
    for (const row of rows(report('--sort', 'comm,dso,sym'))) console.log(row);
    rmSync(scratch, { recursive: true, force: true });
  };
}

/** Samples a Chromium page with the DevTools profiler for PROFILE_SECONDS; answers a function that prints the profile once it ended. */
async function startChromiumProfile(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  const ended = delay(PROFILE_SECONDS * 1000);
  return async () => {
    await ended;
    const { profile } = await cdp.send('Profiler.stop');
    await cdp.send('Profiler.disable');
    writeFileSync('/tmp/testMovieOpen.cpuprofile', JSON.stringify(profile));
    console.log(`Chromium page from the key press, ${PROFILE_SECONDS} s: top self time\n${topFunctions(profile, 25, false).join('\n')}\nTop total time\n${topFunctions(profile, 40, true).join('\n')}`);
  };
}

/**
 * ROUNDS openings: `execute(script)` runs a script body in the page, `press(chord)` sends Primary+Enter or
 * Escape from outside; with `profile` (which starts a sampler and answers its printer), the first opening is sampled.
 */
async function rounds(execute, press, profile) {
  const results = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await execute(`document.activeElement?.blur?.(); ${RECORD}`);
    const printProfile = profile && round === 0 ? await profile() : undefined;
    await press('open');
    let recorded = null;
    for (let waited = 0; !recorded && waited < 1200; waited += 1) {
      await delay(100);
      recorded = await execute(RECORDED);
    }
    if (!recorded) throw new Error('Test Movie showed no frame.');
    await printProfile?.();
    await press('close');
    for (let waited = 0; waited < 100 && !(await execute(CLOSED)); waited += 1) await delay(100);
    results.push({ ...recorded, load: loadavg()[0] });
    await delay(1000);
  }
  return results;
}

const chromiumRounds = process.argv.includes('--desktop-only') ? undefined : await withChromiumEditorPage('', WINDOW, async (page) => {
  await recoverInChromium(page, SEED, RECOVERED);
  return rounds(
    (body) => page.evaluate(new Function(body)),
    (what) => page.keyboard.press(what === 'open' ? 'Control+Enter' : 'Escape'),
    PROFILE ? () => startChromiumProfile(page) : undefined,
  );
}, { keepPolicy: true });
if (chromiumRounds) line('Headless Chromium', chromiumRounds);

const CONTROL = '\uE009';
const ENTER = '\uE007';
const ESCAPE = '\uE00C';
await withLoadedProgram(async (session) => {
  await recoverInProgram(session, SEED, RECOVERED);
  const keys = (values) => session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...values.map((value) => ({ type: 'keyDown', value })), ...values.reverse().map((value) => ({ type: 'keyUp', value }))] }] });
  const desktopRounds = await rounds(
    (body) => session.execute(body),
    (what) => keys(what === 'open' ? [CONTROL, ENTER] : [ESCAPE]),
    PROFILE ? startProfile : undefined,
  );
  line('Desktop program', desktopRounds);
});

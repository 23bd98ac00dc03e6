// Where the desktop program's time goes while it answers input: perf samples
// of its processes (the web process that runs the page and paints it, and
// the program that shows it in the window) during three scenes of the
// responsiveness benchmark — typing into the Layer properties Name field,
// typing into a 10,000-character text on the canvas, and a transform drag of
// 1,000 shapes — and four scenes of dialogs and the timeline: Layer
// properties opened and closed five times, a live tween made and "Edit live
// tween…" opened and closed five times, and 3 s of timeline scrolling on
// the editor page. Prints per scene the share of samples by process and
// library and the top functions by self time. Needs perf (run as a user
// allowed to profile other processes), the built front end and the
// automation build:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/shell/desktopProfile.mjs [--dialogs-only | --drag-only]
// --dialogs-only profiles the dialog and timeline scenes alone, --drag-only
// the transform drag alone.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';
import { responsivenessCaller } from './desktopProgram.mjs';
import { ownProgramProcesses, processes } from './programProcesses.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const DIALOGS_ONLY = process.argv.includes('--dialogs-only');
const DRAG_ONLY = process.argv.includes('--drag-only');
const script = await bundleScript(new URL('./responsivenessBench.ts', import.meta.url), '__tavrinResponsiveness');
const scratch = mkdtempSync(join(tmpdir(), 'tavrin-profile-'));

/**
 * Samples the program's processes for `seconds` while `work` runs, and the
 * page's own account of the same time: script time spent waiting for forced
 * layouts (reads of element sizes) and the frames drawn.
 */
/** CPU time (ms) each process has used so far, by pid. */
function cpuTimes(pids) {
  const tick = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
  return new Map(
    pids.map((pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        return [pid, (Number(fields[11]) + Number(fields[12])) * tick];
      } catch {
        return [pid, 0];
      }
    }),
  );
}

async function profiled(name, seconds, work, { countFrames = true } = {}) {
  const pids = ownProgramProcesses();
  const table = processes();
  const file = join(scratch, `${name.replace(/[^a-z0-9]+/gi, '-')}.data`);
  const perf = spawn('perf', ['record', '-q', '-F', '499', '-o', file, '-p', pids.join(','), '--', 'sleep', String(seconds)], { stdio: 'ignore' });
  const ended = new Promise((resolve) => perf.once('exit', resolve));
  await delay(200);
  await session.execute(countForcedLayouts, [countFrames]);
  const before = cpuTimes(pids);
  await work();
  await ended;
  const after = cpuTimes(pids);
  const page = await session.execute('return window.__forcedLayouts.read()');
  const report = (...args) => execFileSync('perf', ['report', '-i', file, '--stdio', '--no-children', '--percent-limit', '1.5', ...args], { encoding: 'utf8', maxBuffer: 64 << 20, timeout: 120_000 });
  const rows = (text) => text.split('\n').filter((row) => /^\s+\d+\.\d+%/.test(row)).slice(0, 16);
  console.log(`\n== ${name} (${pids.length} processes, ${seconds} s)`);
  console.log(`CPU time: ${pids.map((pid) => `${table.get(pid)?.comm} ${(after.get(pid) - before.get(pid)).toFixed(0)} ms`).join(', ')}`);
  console.log(`Page: ${countFrames ? `${page.frames} frames` : 'frames not counted'}; forced layouts ${page.reads} reads taking ${page.ms.toFixed(0)} ms, the slowest ${page.slowest.toFixed(1)} ms (${page.slowestRead})`);
  console.log('Samples by process and library:');
  for (const row of rows(report('--sort', 'comm,dso'))) console.log(row);
  console.log('Top functions (self; WebKit has no symbols here, its addresses stand for them):');
  for (const row of rows(report('--sort', 'comm,dso,sym'))) console.log(row);
}

// Times every read of an element's laid-out size or box from the page's
// scripts: a read after a change to the page makes the engine lay it out
// at once, inside the script.
const countForcedLayouts = `
const countFrames = arguments[0];
if (!window.__forcedLayouts) {
  const state = { reads: 0, ms: 0, slowest: 0, slowestRead: '', frames: 0 };
  const wrap = (prototype, name, method) => {
    const descriptor = Object.getOwnPropertyDescriptor(prototype, name);
    const original = method ? descriptor.value : descriptor.get;
    const timed = function (...args) {
      const start = performance.now();
      const value = original.apply(this, args);
      const spent = performance.now() - start;
      state.reads += 1;
      state.ms += spent;
      if (spent > state.slowest) { state.slowest = spent; state.slowestRead = name + ' of ' + (this.id || this.className || this.tagName); }
      return value;
    };
    Object.defineProperty(prototype, name, method ? { ...descriptor, value: timed } : { ...descriptor, get: timed });
  };
  for (const name of ['clientWidth', 'clientHeight', 'offsetWidth', 'offsetHeight', 'scrollWidth', 'scrollHeight', 'scrollTop', 'scrollLeft']) {
    wrap(Object.getOwnPropertyDescriptor(Element.prototype, name) ? Element.prototype : HTMLElement.prototype, name, false);
  }
  wrap(Element.prototype, 'getBoundingClientRect', true);
  let counting = false;
  const count = () => { if (!counting) return; state.frames += 1; requestAnimationFrame(count); };
  window.__forcedLayouts = {
    reset(frames) {
      Object.assign(state, { reads: 0, ms: 0, slowest: 0, slowestRead: '', frames: 0 });
      if (frames && !counting) requestAnimationFrame(count);
      counting = frames;
    },
    read() { return { ...state }; },
  };
}
window.__forcedLayouts.reset(countFrames);
`;

const program = await launchProgram();
const { session } = program;
try {
  const call = await responsivenessCaller(session, script);
  const type = async (text) => {
    for (const character of text) {
      await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: character }, { type: 'keyUp', value: character }] }] });
      await delay(60);
    }
  };
  await call('openEditor');
  await delay(2000);
  if (DRAG_ONLY) await profiled('transform drag of 1,000 shapes, 3 s', 4, () => call('transformDrag', 1000, 3));
  else {
    const openAndClose = async (open, close) => {
      for (let round = 0; round < 5; round += 1) {
        await call(open);
        await call(close);
      }
    };
    await profiled('open and close Layer properties five times', 6, () => openAndClose('openLayerProperties', 'closeDialog'));
    await call('makeLiveSpan');
    await delay(1000);
    await profiled('open and close Edit live tween five times', 8, () => openAndClose('openEditLiveTween', 'closeOpenDialog'));
    await profiled('scroll the timeline, 3 s', 4, () => call('timelineScroll', 3));
    if (!DIALOGS_ONLY) {
      await profiled('idle editor, 5 s', 5, async () => {}, { countFrames: false });
      await profiled('open Layer properties and type 30 characters into its Name field', 6, async () => {
        await call('openLayerProperties');
        await call('focusNameField');
        await type('abcdefghijklmnopqrstuvwxyzabcd');
      });
      await call('closeDialog');
      const stage = await call('pickTextTool');
      const points = [[100, 100], [250, 110], [420, 120]].map(([x, y]) => ({ type: 'pointerMove', duration: 16, origin: 'viewport', x: Math.round(stage.x + x), y: Math.round(stage.y + y) }));
      await session.call('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [points[0], { type: 'pointerDown', button: 0 }, points[1], points[2], { type: 'pointerUp', button: 0 }] }] });
      await session.call('DELETE', '/actions');
      await call('fillLongText');
      await profiled('the on-canvas text editor open and idle (its caret blinks), 5 s', 5, async () => {}, { countFrames: false });
      await profiled('type 20 characters into a 10,000-character text on the canvas', 6, () => type('xxxxxxxxxxxxxxxxxxxx'));
      await type('\uE00C');
      await profiled('transform drag of 1,000 shapes, 3 s', 4, () => call('transformDrag', 1000, 3));
    }
  }
} finally {
  await program.close();
  rmSync(scratch, { recursive: true, force: true });
}

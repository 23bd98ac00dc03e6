// What one frame of a large change costs the desktop program's processes,
// against headless Chromium's frame rate on the same page: over the opened
// editor, a fixed 1400 × 850 element changes on every animation frame for
// 3 s, once as a div whose background colour changes and once as a 2D canvas
// that is filled again with 200 small squares on it. Per desktop case:
// frames per second, CPU time per frame of the web process (that paints the
// page) and of the program (that shows it in the window), and the minor page
// faults per frame of each (fresh memory touched for the first time).
// Needs the built front end and the automation build; TAVRIN_RENDERING and
// WebKit's variables pass through to the program:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/shell/paintCost.mjs
import { readdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { setTimeout as delay } from 'node:timers/promises';
import { withLoadedProgram } from './desktopProgram.mjs';
import { withChromiumEditorPage } from '../stage/chromiumPage.mjs';

const WIDTH = 1400;
const HEIGHT = 850;
const MODES = ['div', 'canvas'];
// /proc/<pid>/stat counts CPU time in clock ticks of 10 ms on Linux.
const TICK_MS = 10;

/** CPU ms and minor faults so far of the web processes and of the program. */
function usage() {
  const totals = { web: { cpu: 0, faults: 0 }, program: { cpu: 0, faults: 0 } };
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const which = comm.startsWith('WebKitWebProces') ? 'web' : comm.startsWith('tavrin-animator') ? 'program' : null;
      if (!which) continue;
      totals[which].cpu += (Number(fields[11]) + Number(fields[12])) * TICK_MS;
      totals[which].faults += Number(fields[7]);
    } catch {
      // ended meanwhile
    }
  }
  return totals;
}

// In the page: the changing element for 3 s of animation frames; answers the frames drawn and the frames per second.
const CHANGE = `const [mode, done] = arguments;
  const element = document.createElement(mode === 'div' ? 'div' : 'canvas');
  if (mode === 'canvas') { element.width = ${WIDTH}; element.height = ${HEIGHT}; }
  element.style.cssText = 'position:fixed;left:300px;top:150px;z-index:99999;width:${WIDTH}px;height:${HEIGHT}px';
  document.body.append(element);
  const context = mode === 'canvas' ? element.getContext('2d') : null;
  let frames = 0;
  const start = performance.now();
  const step = (now) => {
    frames += 1;
    const colour = 'hsl(' + ((frames * 37) % 360) + ',80%,50%)';
    if (context) {
      context.fillStyle = colour;
      context.fillRect(0, 0, ${WIDTH}, ${HEIGHT});
      context.fillStyle = '#000';
      for (let i = 0; i < 200; i += 1) context.fillRect((i * 37) % ${WIDTH}, (i * 53) % ${HEIGHT}, 20, 20);
    } else element.style.background = colour;
    if (now - start < 3000) requestAnimationFrame(step);
    else {
      element.remove();
      done({ frames, fps: frames / ((now - start) / 1000) });
    }
  };
  requestAnimationFrame(step);`;
const OPEN_EDITOR = `const done = arguments[arguments.length - 1];
  (async () => {
    for (let i = 0; i < 2000; i += 1) {
      const screen = document.getElementById('startup-screen');
      if (!screen && document.getElementById('drawing-stage')) return done(true);
      screen?.shadowRoot?.querySelector('#startup-open')?.click();
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    done(false);
  })();`;

await withChromiumEditorPage(';', { width: 1920, height: 1170 }, async (page) => {
  const run = (script, ...args) => page.evaluate(([body, values]) => new Promise((resolve) => new Function(body)(...values, resolve)), [script, args]);
  if (!(await run(OPEN_EDITOR))) throw new Error('The editor did not open in Chromium.');
  await delay(1000);
  for (const mode of MODES) {
    const result = await run(CHANGE, mode);
    console.log(`Headless Chromium, ${mode}: ${result.fps.toFixed(1)} fps (load ${loadavg()[0].toFixed(1)})`);
  }
});

await withLoadedProgram(async (session) => {
  await session.call('POST', '/timeouts', { script: 300_000 });
  if (!(await session.executeAsync(OPEN_EDITOR, []))) throw new Error('The editor did not open in the desktop program.');
  await delay(1500);
  for (const mode of MODES) {
    const before = usage();
    const result = await session.executeAsync(CHANGE, [mode]);
    const after = usage();
    const per = (which, name) => (after[which][name] - before[which][name]) / result.frames;
    console.log(
      `Desktop program, ${mode}: ${result.fps.toFixed(1)} fps; per frame CPU web process ${per('web', 'cpu').toFixed(1)} ms, program ${per('program', 'cpu').toFixed(1)} ms; ` +
        `minor page faults web process ${per('web', 'faults').toFixed(0)}, program ${per('program', 'faults').toFixed(0)} (load ${loadavg()[0].toFixed(1)})`,
    );
  }
});

// Start-up time of the editor in headless Chromium and in the desktop program
// (under its own Xvfb), in the same run, against a blank page loaded by the
// same engine: navigation → "Open editor" shown → editor usable (pressed,
// interactive, stage painted), and when the page first draws 45 frames a
// second. Each host runs RUNS fresh starts (a new browser page; a new
// program). Figures go to stdout and bench/results/startup.json.
//   node bench/startup/run.mjs [chromium] [desktop] [--runs=N] [--profile]
// --profile writes a CPU profile of one Chromium start (navigation to "Open
// editor") to bench/results/startup-chromium.cpuprofile and prints its top
// functions by self time.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, loadavg } from 'node:os';
import { pathToFileURL } from 'node:url';
import { distDirectory, startServer } from '../../e2e/server.mjs';
import { BLANK_PAGE, blankFigures, formatStatistics, openFigures, readyFigures, settleFigures, statistics } from './pageFigures.mjs';

const options = process.argv.slice(2);
const hosts = options.filter((option) => !option.startsWith('--'));
const wanted = (host) => hosts.length === 0 || hosts.includes(host);
const RUNS = Number(options.find((option) => option.startsWith('--runs='))?.slice(7) ?? 7);
const PROFILE = options.includes('--profile');
const SETTLE_FPS = 45;
const SETTLE_LIMIT = 15_000;
const WINDOW = { width: 1440, height: 960 };

const load = () => loadavg().map((value) => value.toFixed(1)).join(' ');

/** One start's figures from the in-page scripts, with the derived "usable" time. */
function startFigures(ready, open, settle, blank) {
  return { ...ready, open: open.open, idleFps: open.idleFps, usable: ready.seenReady + open.open, settled: settle.settled, blank: blank.load, load: load() };
}

function summary(host, starts) {
  const pick = (name) => statistics(starts.map((start) => start[name]));
  const usable = pick('usable');
  const blank = pick('blank');
  const result = {
    host,
    runs: starts.length,
    blankLoad: blank,
    editorCode: pick('editorCode'),
    editorMounted: pick('editorMounted'),
    openEditorShown: pick('seenReady'),
    usable,
    pressToPainted: pick('open'),
    settledAt: pick('settled'),
    idleFps: pick('idleFps'),
    usableOverBlank: usable && blank ? usable.median / blank.median : null,
    starts,
  };
  console.log(`\n${host} (${starts.length} starts; load averages during the runs: ${starts.map((start) => start.load.split(' ')[0]).join(', ')})`);
  for (const [name, key] of [
    ['blank page loaded', 'blankLoad'],
    ['editor code evaluated', 'editorCode'],
    ['editor mounted', 'editorMounted'],
    ['"Open editor" shown', 'openEditorShown'],
    ['usable editor (shown + press → painted)', 'usable'],
    ['press → editor painted', 'pressToPainted'],
    [`first ${SETTLE_FPS} fps quarter second`, 'settledAt'],
  ]) console.log(`  ${formatStatistics(name, result[key])}`);
  console.log(`  idle frame rate with the editor open: ${result.idleFps ? result.idleFps.median : '—'} fps`);
  if (result.usableOverBlank !== null) console.log(`  usable editor / blank page load: ${result.usableOverBlank.toFixed(1)}×`);
  return result;
}

async function chromiumStarts() {
  const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
  const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
  const chromium = playwright.chromium ?? playwright.default.chromium;
  if (!existsSync(`${distDirectory}index.html`)) throw new Error('The front end is not built: run "npm run build" in frontend/ first.');
  const server = await startServer();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup'],
  });
  // playwright's evaluate takes one argument: the scripts' callback comes last.
  const run = (page, script, args = []) => page.evaluate(([body, list]) => new Promise((resolve) => new Function(body).apply(null, [...list, resolve])), [script, args]);
  const fresh = async () => {
    const context = await browser.newContext({ viewport: WINDOW, deviceScaleFactor: 1, locale: 'en-US', timezoneId: 'UTC' });
    return { context, page: await context.newPage() };
  };
  const starts = [];
  try {
    // One warm-up start: the server's and the browser's first-use costs.
    for (let index = -1; index < RUNS; index += 1) {
      const blankPage = await fresh();
      await blankPage.page.goto(BLANK_PAGE);
      const blank = await run(blankPage.page, blankFigures);
      await blankPage.context.close();
      const { context, page } = await fresh();
      await page.goto(`${server.url}/index.html`, { waitUntil: 'commit' });
      const ready = await run(page, readyFigures);
      const open = await run(page, openFigures);
      const settle = await run(page, settleFigures, [SETTLE_FPS, SETTLE_LIMIT]);
      await context.close();
      if (index >= 0) starts.push(startFigures(ready, open, settle, blank));
    }
    if (PROFILE) await chromiumProfile(fresh, server.url, run);
  } finally {
    await browser.close();
    await server.close();
  }
  return starts;
}

/** A CPU profile of one start, navigation to "Open editor", with its top functions by self time. */
async function chromiumProfile(fresh, url, run) {
  const { context, page } = await fresh();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await page.goto(`${url}/index.html`, { waitUntil: 'commit' });
  await run(page, readyFigures);
  await run(page, openFigures);
  const { profile } = await cdp.send('Profiler.stop');
  await context.close();
  const results = new URL('../results/', import.meta.url);
  mkdirSync(results, { recursive: true });
  writeFileSync(new URL('startup-chromium.cpuprofile', results), JSON.stringify(profile));
  printProfile(profile);
}

export function printProfile(profile) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const deltas = profile.timeDeltas;
  let total = 0;
  profile.samples.forEach((id, index) => {
    const node = byId.get(id);
    const time = deltas[index] ?? 0;
    total += time;
    const { functionName, url, lineNumber } = node.callFrame;
    const file = url ? url.replace(/^.*\//, '') : '';
    const key = `${functionName || '(anonymous)'} ${file}${file ? `:${lineNumber + 1}` : ''}`;
    self.set(key, (self.get(key) ?? 0) + time);
  });
  const busy = [...self.entries()].filter(([key]) => !key.startsWith('(idle)')).reduce((sum, [, time]) => sum + time, 0);
  console.log(`\nCPU profile of one Chromium start (navigation → editor painted): ${(total / 1000).toFixed(0)} ms sampled, ${(busy / 1000).toFixed(0)} ms not idle; top self time:`);
  for (const [key, time] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 15)) {
    console.log(`  ${(time / 1000).toFixed(1).padStart(7)} ms ${((100 * time) / total).toFixed(1).padStart(5)} %  ${key}`);
  }
}

async function desktopStarts() {
  const { launchProgram, skipReason } = await import('../../e2e/desktop/harness.mjs');
  const skip = skipReason();
  if (skip) {
    console.log(`Desktop program skipped: ${skip}`);
    return null;
  }
  const starts = [];
  for (let index = -1; index < RUNS; index += 1) {
    const program = await launchProgram();
    try {
      const { session } = program;
      await session.call('POST', '/timeouts', { script: 120_000 });
      const ready = await session.executeAsync(readyFigures);
      const open = await session.executeAsync(openFigures);
      const settle = await session.executeAsync(settleFigures, [SETTLE_FPS, SETTLE_LIMIT]);
      // The blank page in the same window, after the editor, through the same engine.
      await session.navigate(BLANK_PAGE);
      const blank = await session.executeAsync(blankFigures);
      if (index >= 0) starts.push(startFigures(ready, open, settle, blank));
    } finally {
      await program.close();
    }
  }
  return starts;
}

console.log(`Start-up benchmark, ${RUNS} starts per host; ${cpus().length} cores, load averages ${load()} (the machine is shared with other work).`);
const report = { date: new Date().toISOString(), cores: cpus().length, loadAtStart: load(), hosts: [] };
if (wanted('chromium')) report.hosts.push(summary('headless Chromium', await chromiumStarts()));
if (wanted('desktop')) {
  const starts = await desktopStarts();
  if (starts) report.hosts.push(summary('desktop program (Xvfb 1920×1200)', starts));
}
report.loadAtEnd = load();
console.log(`\nload averages at the end: ${report.loadAtEnd}; uptime: ${execFileSync('uptime', { encoding: 'utf8' }).trim()}`);
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('startup.json', results), `${JSON.stringify(report, null, 2)}\n`);

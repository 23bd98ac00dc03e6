// CPU the editor costs Chromium, headless as the browser tests start it
// (e2e/browser/harness.mjs): the CPU-seconds of the browser's processes (by
// process type, from /proc) while an open editor sits idle for 10 s, with the
// timers, animation frames, layouts and style passes the page ran meanwhile;
// and per editor opening, as a test opens it on the file's one tab (the
// between-tests page, then the editor past its startup screen), averaged
// over RUNS openings after two warm ones. Figures go to stdout and
// bench/results/startup-cpu.json. Linux only (/proc).
//   node bench/startup/cpu.mjs [--runs=N] [--idle=SECONDS]
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { startBrowser } from '../../e2e/browser/harness.mjs';

const options = process.argv.slice(2);
const option = (name, fallback) => Number(options.find((given) => given.startsWith(`--${name}=`))?.split('=')[1] ?? fallback);
const RUNS = option('runs', 10);
const IDLE_SECONDS = option('idle', 10);
const TICKS_PER_SECOND = 100;

/** CPU ticks so far of every process under this one, by process id, with its Chromium process type. */
function processTicks() {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const commandLine = readFileSync(`/proc/${name}/cmdline`, 'utf8');
      const type = commandLine.match(/--type=([a-z-]+)/)?.[1] ?? (commandLine.includes('chromium') ? 'browser' : 'other');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({ pid: Number(name), ticks: Number(fields[11]) + Number(fields[12]), type });
    } catch {
      // The process ended while it was read.
    }
  }
  const found = new Map();
  const visit = (pid) => {
    for (const child of children.get(pid) ?? []) {
      found.set(child.pid, child);
      visit(child.pid);
    }
  };
  visit(process.pid);
  return found;
}

/** CPU-seconds spent between two readings, by process type and in all. */
function spent(before, after, share = 1) {
  const byType = {};
  for (const [pid, { ticks, type }] of after) {
    byType[type] = (byType[type] ?? 0) + (ticks - (before.get(pid)?.ticks ?? 0)) / TICKS_PER_SECOND / share;
  }
  const total = Object.values(byType).reduce((sum, value) => sum + value, 0);
  return { total: round(total), ...Object.fromEntries(Object.entries(byType).map(([type, value]) => [type, round(value)])) };
}

const round = (value) => Math.round(value * 1000) / 1000;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Counts what the page schedules, from before its first script.
function countScheduling() {
  const counts = { setTimeout: 0, setInterval: 0, requestAnimationFrame: 0, requestIdleCallback: 0 };
  window.__tavrinScheduled = counts;
  for (const name of Object.keys(counts)) {
    const original = window[name];
    if (!original) continue;
    window[name] = function (...parameters) {
      counts[name] += 1;
      return original.apply(this, parameters);
    };
  }
}

const browser = await startBrowser({ oneTab: true });
try {
  const page = await browser.openEditor({ initScript: countScheduling });
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await session.send('Performance.getMetrics')).metrics.map(({ name, value }) => [name, value]));
  await pause(2000);
  const scheduledBefore = await page.evaluate(() => ({ ...window.__tavrinScheduled }));
  const metricsBefore = await metrics();
  const idleBefore = processTicks();
  await pause(IDLE_SECONDS * 1000);
  const idle = spent(idleBefore, processTicks());
  const metricsAfter = await metrics();
  const scheduledAfter = await page.evaluate(() => ({ ...window.__tavrinScheduled }));
  const pageActivity = Object.fromEntries([
    ...Object.keys(scheduledAfter).map((name) => [name, scheduledAfter[name] - scheduledBefore[name]]),
    ...['LayoutCount', 'RecalcStyleCount', 'ScriptDuration', 'TaskDuration'].map((name) => [name, round(metricsAfter[name] - metricsBefore[name])]),
  ]);
  await session.detach();

  await browser.openEditor();
  const started = Date.now();
  const openingBefore = processTicks();
  for (let run = 0; run < RUNS; run++) await browser.openEditor();
  const opening = spent(openingBefore, processTicks(), RUNS);
  const openingWall = (Date.now() - started) / RUNS / 1000;

  const result = { cpus: cpus().length, load: loadavg().map((value) => round(value)), idleSeconds: IDLE_SECONDS, idle, pageActivity, runs: RUNS, opening, openingWall: round(openingWall) };
  console.log(`load ${result.load.join(' ')} on ${result.cpus} cores`);
  console.log(`idle editor, ${IDLE_SECONDS} s: ${idle.total} CPU-s`, JSON.stringify(idle));
  console.log('  page activity meanwhile:', JSON.stringify(pageActivity));
  console.log(`one opening (mean of ${RUNS}): ${opening.total} CPU-s, ${result.openingWall} s wall`, JSON.stringify(opening));
  mkdirSync(new URL('../results/', import.meta.url), { recursive: true });
  writeFileSync(new URL('../results/startup-cpu.json', import.meta.url), `${JSON.stringify(result, null, 2)}\n`);
} finally {
  await browser.close();
}

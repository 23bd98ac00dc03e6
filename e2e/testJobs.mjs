// How the browser and desktop test runners run node's test runner.
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { basename, resolve } from 'node:path';
import { PassThrough } from 'node:stream';
import { run } from 'node:test';
import { tap } from 'node:test/reporters';
import slowestFiles from './slowestFiles.mjs';

/**
 * How many test files run at once: TAVRIN_TEST_JOBS, or three quarters of the
 * cores this process may use and at least two. A browser or desktop test file
 * spends much of its time waiting on its page or program (a desktop suite at
 * half the cores kept about half of them busy).
 */
export function testJobs() {
  const chosen = Number(process.env.TAVRIN_TEST_JOBS);
  if (Number.isInteger(chosen) && chosen > 0) return chosen;
  return Math.max(2, Math.floor(availableParallelism() * 0.75));
}

/**
 * Runs the test files with node's test runner, `jobs` files at a time, in the
 * order given: `node --test` sorts the files it is handed by name, so the
 * runner is called here. Prints the usual report and, after it, the slowest
 * files; resolves with the exit status (1 when a test or a file failed).
 * With `timesFile`, every file's time (its whole process, start-up included)
 * is written there as {name: seconds} after the run.
 */
export async function runTestFiles(files, jobs, timesFile) {
  const events = run({ files: files.map((file) => resolve(file)), concurrency: jobs });
  let failed = false;
  events.on('test:fail', () => {
    failed = true;
  });
  // Each file's own test ends with it: its time is the whole file's, from
  // its process start.
  const fileTimes = new Map();
  events.on('test:complete', (data) => {
    if (data.file && data.name === data.file) fileTimes.set(basename(data.file), data.details?.duration_ms ?? 0);
  });
  const report = new PassThrough({ objectMode: true });
  const slowest = new PassThrough({ objectMode: true });
  events.pipe(report);
  events.pipe(slowest);
  const summary = [];
  await Promise.all([
    drain(report.compose(tap), (text) => process.stdout.write(text)),
    drain(slowest.compose(slowestFiles), (text) => summary.push(text)),
  ]);
  process.stdout.write(summary.join(''));
  if (timesFile) {
    const times = Object.fromEntries(
      [...fileTimes].map(([name, ms]) => [name, Math.round(ms / 100) / 10]).sort((a, b) => a[0].localeCompare(b[0])),
    );
    writeFileSync(timesFile, `${JSON.stringify(times, null, 2)}\n`);
    console.log(`Test file times written to ${timesFile}.`);
  }
  return failed ? 1 : 0;
}

/** Hands every chunk of `source` to `take`; resolves when it ends. */
function drain(source, take) {
  return new Promise((done, fail) => {
    source.on('data', take);
    source.on('end', done);
    source.on('error', fail);
  });
}

/**
 * The test files, the longest first: a long file started last would run on
 * alone after the others, so the longest go first and the short ones fill in
 * around them. How long a file takes comes from `timesFile` (the times of a
 * whole run, see `runTestFiles`); a file it does not list yet is judged by
 * its size, at the seconds per byte of the files it lists (without such a
 * list, the order is by size alone).
 */
export function longestFirst(files, timesFile) {
  const times = existsSync(timesFile) ? JSON.parse(readFileSync(timesFile, 'utf8')) : {};
  const size = new Map(files.map((file) => [file, statSync(file).size]));
  const timed = files.filter((file) => typeof times[basename(file)] === 'number');
  const timedBytes = timed.reduce((sum, file) => sum + size.get(file), 0);
  const timedSeconds = timed.reduce((sum, file) => sum + times[basename(file)], 0);
  const perByte = timedBytes > 0 ? timedSeconds / timedBytes : 1;
  const expected = new Map(files.map((file) => [file, times[basename(file)] ?? size.get(file) * perByte]));
  return [...files].sort((a, b) => expected.get(b) - expected.get(a) || a.localeCompare(b));
}

/**
 * Where a runner keeps its files' times: `fileTimes.json` beside its test
 * files, rewritten by a run of all of them when TAVRIN_RECORD_TEST_TIMES is 1.
 */
export function testTimes(directory, allFiles) {
  const file = resolve(directory, 'fileTimes.json');
  return { file, record: allFiles && process.env.TAVRIN_RECORD_TEST_TIMES === '1' ? file : undefined };
}

// How the browser and desktop test runners run node's test runner.
import { statSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { resolve } from 'node:path';
import { PassThrough } from 'node:stream';
import { run } from 'node:test';
import { tap } from 'node:test/reporters';
import slowestFiles from './slowestFiles.mjs';

/**
 * How many test files run at once: TAVRIN_TEST_JOBS, or a share of the cores
 * this process may use and at least two. A browser test file spends most of
 * its time waiting on its page (a whole browser suite keeps about a third of
 * the cores busy at half the cores), so browser files take three quarters of
 * the cores; a desktop test file runs a whole program and its display, so
 * desktop files take half.
 */
export function testJobs(share = 0.5) {
  const chosen = Number(process.env.TAVRIN_TEST_JOBS);
  if (Number.isInteger(chosen) && chosen > 0) return chosen;
  return Math.max(2, Math.floor(availableParallelism() * share));
}

/**
 * Runs the test files with node's test runner, `jobs` files at a time, in the
 * order given: `node --test` sorts the files it is handed by name, so the
 * runner is called here. Prints the usual report and, after it, the slowest
 * files; resolves with the exit status (1 when a test or a file failed).
 */
export async function runTestFiles(files, jobs) {
  const events = run({ files: files.map((file) => resolve(file)), concurrency: jobs });
  let failed = false;
  events.on('test:fail', () => {
    failed = true;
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
 * The test files, the largest first: a long file started last would run on
 * alone after the others, so the longest (by size, the measure at hand) go
 * first and the short ones fill in around them.
 */
export function largestFirst(files) {
  const size = new Map(files.map((file) => [file, statSync(file).size]));
  return [...files].sort((a, b) => size.get(b) - size.get(a) || a.localeCompare(b));
}

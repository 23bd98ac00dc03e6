// How the browser and desktop test runners run node's test runner.
import { statSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';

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

/** The usual report, and the slowest files after it. */
export const reporters = [
  '--test-reporter=tap',
  '--test-reporter-destination=stdout',
  `--test-reporter=${fileURLToPath(new URL('./slowestFiles.mjs', import.meta.url))}`,
  '--test-reporter-destination=stdout',
];

/**
 * The test files, the largest first: a long file started last would run on
 * alone after the others, so the longest (by size, the measure at hand) go
 * first and the short ones fill in around them.
 */
export function largestFirst(files) {
  const size = new Map(files.map((file) => [file, statSync(file).size]));
  return [...files].sort((a, b) => size.get(b) - size.get(a) || a.localeCompare(b));
}

// How the browser and desktop test runners run node's test runner.
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';

/** How many test files run at once: TAVRIN_TEST_JOBS, or half the cores this process may use (at least one). */
export function testJobs() {
  const chosen = Number(process.env.TAVRIN_TEST_JOBS);
  if (Number.isInteger(chosen) && chosen > 0) return chosen;
  return Math.max(1, Math.floor(availableParallelism() / 2));
}

/** The usual report, and the slowest files after it. */
export const reporters = [
  '--test-reporter=tap',
  '--test-reporter-destination=stdout',
  `--test-reporter=${fileURLToPath(new URL('./slowestFiles.mjs', import.meta.url))}`,
  '--test-reporter-destination=stdout',
];

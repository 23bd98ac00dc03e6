// Runs the browser tests side by side: every test file starts its own server
// and browser, so files share no state. TAVRIN_TEST_JOBS sets how many run
// at once (default three quarters of the cores, at least two). The files
// that took longest in the times of fileTimes.json start first; a run of all
// files with TAVRIN_RECORD_TEST_TIMES=1 writes that list anew.
//   node e2e/browser/run.mjs [test files…]
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { longestFirst, runTestFiles, testJobs, testTimes } from '../testJobs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const named = process.argv.slice(2);
const tests = named.length > 0 ? named : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => join(here, name));
const times = testTimes(here, named.length === 0);
process.exitCode = await runTestFiles(longestFirst(tests, times.file), testJobs(), times.record);

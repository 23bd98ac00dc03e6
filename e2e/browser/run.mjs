// Runs the browser tests side by side: every test file starts its own server
// and browser, so files share no state. TAVRIN_TEST_JOBS sets how many run
// at once (default three quarters of the cores, at least two).
//   node e2e/browser/run.mjs [test files…]
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { largestFirst, runTestFiles, testJobs } from '../testJobs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const named = process.argv.slice(2);
const tests = named.length > 0 ? named : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => join(here, name));
process.exitCode = await runTestFiles(largestFirst(tests), testJobs(0.75));

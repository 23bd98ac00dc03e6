// Runs the browser tests side by side: every test file starts its own server
// and browser, so files share no state. TAVRIN_TEST_JOBS sets how many run
// at once (default three quarters of the cores, at least two).
//   node e2e/browser/run.mjs [test files…]
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { largestFirst, reporters, testJobs } from '../testJobs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const named = process.argv.slice(2);
const tests = named.length > 0 ? named : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => join(here, name));
const run = spawnSync(process.execPath, ['--test', `--test-concurrency=${testJobs(0.75)}`, ...reporters, ...largestFirst(tests)], { stdio: 'inherit' });
process.exit(run.status ?? 1);

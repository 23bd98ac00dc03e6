// Runs the desktop tests side by side, each test file on an Xvfb display and
// data home of its own (see display.mjs), and skips them with one clear line
// (exit 0) when WebKitWebDriver, the built program or Xvfb is missing.
// TAVRIN_BUILD_DIR names the build folder (default build/); TAVRIN_TEST_JOBS
// how many files run at once (default three quarters of the cores, at least
// two). The files that took longest in the times of fileTimes.json start
// first; a run of all files with TAVRIN_RECORD_TEST_TIMES=1 writes that list
// anew.
//   node e2e/desktop/run.mjs [test files…]
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { onPath } from './display.mjs';
import { missingPieces } from './pieces.mjs';
import { longestFirst, runTestFiles, testJobs, testTimes } from '../testJobs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const named = process.argv.slice(2);
const tests = named.length > 0 ? named : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => join(here, name));

const reason = missingPieces() || (!onPath('Xvfb') && 'No Xvfb (Debian package xvfb); desktop tests skipped.');
if (reason) {
  console.log(reason);
  process.exit(0);
}

// Without a display of the caller's, every file starts its own (the test
// files' processes inherit this environment).
delete process.env.DISPLAY;
delete process.env.WAYLAND_DISPLAY;
const times = testTimes(here, named.length === 0);
process.exitCode = await runTestFiles(longestFirst(tests, times.file), testJobs(), times.record);

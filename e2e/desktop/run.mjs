// Runs the desktop tests side by side, each test file on an Xvfb display and
// data home of its own (see display.mjs), and skips them with one clear line
// (exit 0) when WebKitWebDriver, the built program or Xvfb is missing.
// TAVRIN_BUILD_DIR names the build folder (default build/); TAVRIN_TEST_JOBS
// how many files run at once (default half the cores).
//   node e2e/desktop/run.mjs [test files…]
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { hasCommand, missingPieces } from './harness.mjs';
import { reporters, testJobs } from '../testJobs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const named = process.argv.slice(2);
const tests = named.length > 0 ? named : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => join(here, name));

const reason = missingPieces() || (!hasCommand('Xvfb') && 'No Xvfb (Debian package xvfb); desktop tests skipped.');
if (reason) {
  console.log(reason);
  process.exit(0);
}

// Without a display of the caller's, every file starts its own.
const env = { ...process.env };
delete env.DISPLAY;
delete env.WAYLAND_DISPLAY;
// Files that drive the window with played stylus contacts or real X input
// lost events beside or after other programs of the same run: they run
// first, one at a time.
const FIRST = 'stageGuides.test.mjs';
const LAST = 'realInput.test.mjs';
const fileNamed = (name) => tests.filter((test) => test.split('/').at(-1) === name);
const together = tests.filter((test) => ![FIRST, LAST].includes(test.split('/').at(-1)));
let status = 0;
const runFiles = (files, jobs) => {
  if (files.length === 0) return;
  const run = spawnSync(process.execPath, ['--test', `--test-concurrency=${jobs}`, ...reporters, ...files], { stdio: 'inherit', env });
  status ||= run.status ?? 1;
};
runFiles([...fileNamed(FIRST), ...fileNamed(LAST)], 1);
runFiles(together, testJobs());
process.exit(status);

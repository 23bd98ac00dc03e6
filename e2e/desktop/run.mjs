// Runs the desktop tests: under xvfb-run when there is no display, and
// skipped with one clear line (exit 0) when WebKitWebDriver or the built
// program is missing. TAVRIN_BUILD_DIR names the build folder (default build/).
//   node e2e/desktop/run.mjs
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { hasCommand, missingPieces } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const tests = readdirSync(here)
  .filter((name) => name.endsWith('.test.mjs'))
  .map((name) => join(here, name));

const hasDisplay = Boolean(process.env.DISPLAY || process.env.WAYLAND_DISPLAY);
const hasXvfb = hasCommand('xvfb-run');
const reason =
  missingPieces() ||
  (!hasDisplay && !hasXvfb && 'No display and no xvfb-run (Debian package xvfb); desktop tests skipped.');
if (reason) {
  console.log(reason);
  process.exit(0);
}

const command = hasDisplay ? [process.execPath, '--test', ...tests] : ['xvfb-run', '-a', process.execPath, '--test', ...tests];
const run = spawnSync(command[0], command.slice(1), { stdio: 'inherit' });
process.exit(run.status ?? 1);

// A display and a data folder of this test file's own, so that test files can
// run side by side: each starts its own Xvfb (it picks a free display number
// itself and names it on a pipe, so parallel starts never race for one) and
// gives its programs their own local storage and caches. A display the
// caller already has (a desktop session, or xvfb-run around a single file)
// is used as it is.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const SCREEN = '1920x1200x24';

/** Whether the shell finds `command` on the PATH. */
export function onPath(command) {
  try {
    execFileSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/**
 * Starts Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH") on a free
 * display: answers its number and a stop function, or null when Xvfb is
 * missing. The server also stops when this process ends.
 */
export function startXvfb(screen = SCREEN) {
  if (!onPath('Xvfb')) return Promise.resolve(null);
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  server.stderr.on('data', (chunk) => (errors += chunk));
  return new Promise((resolve, reject) => {
    let named = '';
    server.stdio[3].on('data', (chunk) => {
      named += chunk;
      if (!named.includes('\n')) return;
      const stop = () => {
        if (server.exitCode === null) server.kill('SIGTERM');
      };
      process.once('exit', stop);
      for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => (stop(), process.exit(1)));
      server.unref();
      server.stdio[3].destroy();
      server.stderr.destroy();
      resolve({ display: Number(named.trim()), stop });
    });
    server.once('exit', (code) => reject(new Error(`Xvfb ended at start (${code}): ${errors.trim()}`)));
    server.once('error', reject);
  });
}

/**
 * Gives this process a display unless it has one, and a data home of its own
 * for the programs it starts; removed when the process exits.
 */
let ownHome = false;
export async function ownDisplay() {
  // A data home inherited from another process would share its local storage.
  if (!ownHome) {
    ownHome = true;
    const home = mkdtempSync(join(tmpdir(), 'tavrin-desktop-home-'));
    process.env.XDG_DATA_HOME = join(home, 'data');
    process.env.XDG_CACHE_HOME = join(home, 'cache');
    process.env.XDG_CONFIG_HOME = join(home, 'config');
    process.once('exit', () => rmSync(home, { recursive: true, force: true }));
  }
  if (process.env.DISPLAY || process.env.WAYLAND_DISPLAY) return;
  const server = await startXvfb();
  if (server !== null) process.env.DISPLAY = `:${server.display}`;
}

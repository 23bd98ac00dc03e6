// A small W3C WebDriver client over fetch() for WebKitGTK's WebKitWebDriver,
// enough for the desktop tests: sessions, scripts, elements, screenshots.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { setTimeout as delay } from 'node:timers/promises';

// How long a stopped driver and its program have to end before they are killed.
const STOP_GRACE_MS = 5_000;
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path} failed (${status}): ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`);
    this.value = value;
  }
}

// Starts WebKitWebDriver on a free loopback port and waits until it answers.
// The program it starts runs in one language and time zone whatever the
// machine's, with `environment` added (a null value removes the variable).
// The driver leads a process group of its own, so that stopping it also ends
// a program it started whose session never came up: such a program would
// otherwise live on, holding the driver's output pipes and with them this
// process.
export async function startDriver(executable = 'WebKitWebDriver', environment = {}) {
  const port = await freePort();
  const env = { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', TZ: 'UTC', ...environment };
  for (const [name, value] of Object.entries(env)) if (value === null) delete env[name];
  const child = spawn(executable, [`--port=${port}`], { stdio: ['ignore', 'pipe', 'pipe'], env, detached: true });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const signalGroup = (signal) => {
    try {
      process.kill(-child.pid, signal);
    } catch {
      // the whole group has ended already
    }
  };
  // A process that exits cannot wait for the group to end: it kills it.
  const endGroup = () => signalGroup('SIGKILL');
  process.once('exit', endGroup);
  const base = `http://127.0.0.1:${port}`;
  for (let attempt = 0; attempt < 100; attempt += 1) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended at start: ${output}`);
    try {
      const response = await fetch(`${base}/status`);
      if (response.ok) break;
    } catch {
      // not listening yet
    }
    await delay(50);
  }
  return {
    base,
    output: () => output,
    // Ends the driver and what it started: asked first, then killed, so a
    // program whose page hangs (and that would not end on SIGTERM) goes too.
    async stop() {
      signalGroup('SIGTERM');
      process.off('exit', endGroup);
      await Promise.race([exited, delay(STOP_GRACE_MS)]);
      signalGroup('SIGKILL');
      await exited;
      child.stdout.destroy();
      child.stderr.destroy();
    },
  };
}

async function command(base, method, path, body, timeoutMs = 60_000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = await response.json();
  if (!response.ok) throw new WebDriverError(method, path, response.status, answer.value);
  return answer.value;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  // A program that does not allow automation makes the driver wait forever:
  // the session start has its own deadline.
  static async start(base, binary, args = [], timeoutMs = 30_000) {
    const value = await command(
      base,
      'POST',
      '/session',
      { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } } },
      timeoutMs,
    );
    return new Session(base, value.sessionId);
  }

  call(method, path, body, timeoutMs) {
    return command(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  url() {
    return this.call('GET', '/url');
  }

  navigate(url) {
    return this.call('POST', '/url', { url });
  }

  execute(script, args = []) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  // The script's last argument is the callback that ends it.
  executeAsync(script, args = [], timeoutMs = undefined) {
    return this.call('POST', '/execute/async', { script, args }, timeoutMs);
  }

  async find(css) {
    const value = await this.call('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT_KEY];
  }

  text(element) {
    return this.call('GET', `/element/${element}/text`);
  }

  click(element) {
    return this.call('POST', `/element/${element}/click`, {});
  }

  windowHandles() {
    return this.call('GET', '/window/handles');
  }

  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }

  // Polls until `check` answers something truthy; the deadline only ends a
  // wait that would otherwise hang the test.
  async until(check, what, timeoutMs = 20_000) {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await check();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > end) throw new Error(`Waited in vain for ${what} (last: ${last?.message ?? last})`);
      await delay(100);
    }
  }

  end() {
    return command(this.base, 'DELETE', `/session/${this.id}`);
  }
}

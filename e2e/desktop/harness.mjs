// Shared set-up of the desktop tests: the automation build of the program,
// started by WebKitWebDriver under the current display, with its exit code
// recorded by run-and-record-exit.sh.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';
import { onPath, ownDisplay } from './display.mjs';
import { missingPieces, programPath, repository } from './pieces.mjs';
import { Session, startDriver } from './webdriver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export { buildDirectory, missingPieces, programPath } from './pieces.mjs';
export const artifactsDirectory = join(repository, 'e2e', 'artifacts');
const recorder = join(here, 'run-and-record-exit.sh');
const CLOSE_GUARD_TIMEOUT_MS = 20_000;
const INSPECTOR_PORT_TAKEN = /Failed to start remote inspector server .*Address already in use/;

// Test files run side by side, each on a display and data home of its own.
if (!missingPieces()) await ownDisplay();

// Why the desktop tests cannot run in this process, or false when they can.
export function skipReason() {
  const missing = missingPieces();
  if (missing) return missing;
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
    return 'No display and no Xvfb (Debian package xvfb); desktop tests skipped.';
  }
  return false;
}

export function hasCommand(command) {
  return onPath(command);
}

// One running program with a WebDriver session on its main window;
// `environment` holds variables added to the program's environment (null
// removes one).
export async function launchProgram({ environment } = {}) {
  const scratch = mkdtempSync(join(tmpdir(), 'tavrin-desktop-'));
  const exitFile = join(scratch, 'exit-code');
  let driver;
  let session;
  for (let attempt = 1; !session; attempt += 1) {
    driver = await startDriver(undefined, environment);
    try {
      session = await Session.start(driver.base, recorder, [programPath, exitFile]);
    } catch (error) {
      await driver.stop();
      // The driver picks the program's inspector port before the program
      // binds it; another process may take it in between.
      if (attempt < 3 && INSPECTOR_PORT_TAKEN.test(driver.output())) continue;
      rmSync(scratch, { recursive: true, force: true });
      throw new Error(`The program did not start a WebDriver session: ${error.message}\n${driver.output()}`);
    }
  }
  let ended = false;
  return {
    session,
    // Ends the session (the driver closes the window) and answers the
    // program's exit code once it has ended. A page that no longer answers
    // (a script of a failed test still running in it, say) is not waited for:
    // the program is stopped at once. Whatever happens here, the driver and
    // the program end, so a test file that failed ends too.
    async close() {
      let code = null;
      try {
        if (!ended) {
          ended = true;
          // The driver's close is a close request like any other: unsaved work
          // in the page would hold it, so the test lets that work go first.
          // No answer in 20 s, even on a loaded machine, is a page that hangs;
          // a window that has gone answers with an error at once.
          const hangs = await invoke(session, 'main_window_close_guard', { unsaved: false }, undefined, CLOSE_GUARD_TIMEOUT_MS).then(
            () => false,
            (error) => error.name === 'TimeoutError',
          );
          if (hangs) return null;
          await session.end();
        }
        // A secondary window gives its page a few seconds to save before it
        // goes, and a loaded machine is slower still: the bound only ends a
        // program that never exits.
        for (let waited = 0; waited < 1200 && code === null; waited += 1) {
          if (existsSync(exitFile)) code = Number(readFileSync(exitFile, 'utf8').trim());
          else await delay(50);
        }
        // What the program and the driver wrote tells why a program did not end with 0.
        if (code !== 0) console.error(`The program ended with ${code ?? 'no exit code'}; its output:\n${driver.output().slice(-4000)}`);
        return code;
      } finally {
        await driver.stop();
        rmSync(scratch, { recursive: true, force: true });
      }
    },
  };
}

// Waits until the page has loaded with the command bridge installed.
export function untilBridgeLoaded(session) {
  return session.until(() => session.execute('return document.readyState === "complete" && !!window.__TAVRIN_IPC__'), 'the page to load');
}

// Calls a host command through the page bridge: {ok: value} or {error: message};
// `timeoutMs` bounds the wait for the page's answer.
export function invoke(session, command, payload, headers, timeoutMs = undefined) {
  return session.executeAsync(
    `const [command, payload, headers, done] = arguments;
     window.__TAVRIN_IPC__.invoke(command, payload ?? undefined, headers ?? undefined)
       .then((value) => done({ ok: value === undefined ? null : value }), (error) => done({ error }));`,
    [command, payload ?? null, headers ?? null],
    timeoutMs,
  );
}

export function saveArtifact(name, bytes) {
  mkdirSync(artifactsDirectory, { recursive: true });
  const path = join(artifactsDirectory, name);
  writeFileSync(path, bytes);
  return path;
}

/**
 * Saves a screenshot of the window as an artifact for whoever reads the run.
 * With several programs busy on the machine the web view now and then never
 * answers a screenshot request while the page goes on working; such a
 * screenshot is left out with a line in the log after 20 s, as it checks
 * nothing (tests that compare pixels take theirs themselves).
 */
export async function saveScreenshot(session, name) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(resolve, 20_000, null)));
  const shot = await Promise.race([session.screenshot(), late]).finally(() => clearTimeout(timer));
  if (shot) return saveArtifact(name, shot);
  console.log(`# The screenshot ${name} did not arrive within 20 s and was left out.`);
  return null;
}

// The titles of the top-level windows on the X display.
/** Waits until the session can no longer reach its window. */
export async function windowGone(session) {
  await session.until(async () => {
    try {
      await session.execute('return 1');
      return null;
    } catch {
      return true;
    }
  }, 'the window to close');
}

export function windowTitles() {
  if (!onPath('xwininfo')) return null;
  // In a locale without UTF-8 xwininfo prints an error in place of a title
  // outside ASCII.
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  return [...tree.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gim)].map((match) => match[1]);
}

/**
 * Waits until the page has finished starting: its startup screen offers the
 * editor and the page draws at least 20 frames a second over half a second
 * (or 30 s have passed: then the test goes on, as what it checks must not
 * depend on the frame rate).
 */
export async function pageSettled(session) {
  const open = `return document.querySelector('#startup-screen')?.shadowRoot?.querySelector('#startup-open') ?? null;`;
  await session.until(() => session.execute(open), 'the "Open editor" button');
  const rate = `const done = arguments[arguments.length - 1];
    let frames = 0;
    const start = performance.now();
    const count = () => (performance.now() - start < 500 ? (frames += 1, requestAnimationFrame(count)) : done(frames * 2));
    requestAnimationFrame(count);`;
  const deadline = Date.now() + 30_000;
  while (Date.now() < deadline && (await session.executeAsync(rate)) < 20);
}

/** Leaves the startup screen through its "Open editor" button and waits for the editor. */
export async function openEditorWindow(session, timeoutMs = 60_000) {
  const open = `return document.querySelector('#startup-screen')?.shadowRoot?.querySelector('#startup-open') ?? null;`;
  // A busy machine can take long to load the editor's chunks; the deadline only ends a hung start.
  await session.until(() => session.execute(open), 'the "Open editor" button', timeoutMs);
  await session.execute(`document.querySelector('#startup-screen').shadowRoot.querySelector('#startup-open').click();`);
  await session.until(() => session.execute('return document.querySelector("#startup-screen") === null'), 'the editor');
}

/** Starts the program and leaves its startup screen for the editor. */
export async function launchEditor(options) {
  const program = await launchProgram(options);
  try {
    await openEditorWindow(program.session);
  } catch (error) {
    await program.close();
    throw error;
  }
  return program;
}

/** Presses and releases each key in turn through the window's input. */
export function pressKeys(session, values) {
  return session.call('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }],
  });
}

/** Holds `modifier` down while pressing `value`. */
export function pressChord(session, modifier, value) {
  return session.call('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: modifier }, { type: 'keyDown', value }, { type: 'keyUp', value }, { type: 'keyUp', value: modifier }] }],
  });
}

/** A mouse pointer's action list: a jump to the first point, the button down, a move to each later point taking `duration` ms, the button up. */
function pointerActions(session, points, { button = 0, duration = 0 } = {}) {
  const move = (point, time) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(point.x), y: Math.round(point.y), duration: time });
  return session.call('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [move(points[0], 0), { type: 'pointerDown', button }, ...points.slice(1).map((point) => move(point, duration)), { type: 'pointerUp', button }],
      },
    ],
  });
}

/** A click of `button` (0 primary, 2 secondary) at the page point. */
export function clickAt(session, point, button = 0) {
  return pointerActions(session, [point], { button });
}

/** A primary-button drag through the page points, each move taking `duration` ms. */
export function dragAlong(session, points, duration) {
  return pointerActions(session, points, { duration });
}

/**
 * Opens the application menu `name` and clicks its item `label` once the menu
 * shows it; answers whether the item was disabled.
 */
export async function chooseMenu(session, name, label) {
  // A click that lands while a closing dialog still holds the page leaves the
  // menu shut: the menu is opened again until the item shows, for 20 s at most.
  const answer = await session.executeAsync(
    `const [name, label, done] = arguments;
     const button = () => document.querySelector('button[data-application-menu="' + name + '"]');
     const started = Date.now();
     let opened = Date.now();
     button().click();
     const find = () => [...document.querySelectorAll('#application-menu-' + name + ' .menu-item')].find((item) => item.querySelector('.menu-label').textContent === label);
     const click = () => {
       const item = find();
       if (item) {
         item.click();
         done(item.disabled);
         return;
       }
       if (Date.now() - started > 20000) return done('missing');
       if (Date.now() - opened > 500 && button().getAttribute('aria-expanded') !== 'true') {
         opened = Date.now();
         button().click();
       }
       setTimeout(click, 10);
     };
     click();`,
    [name, label],
  );
  if (answer === 'missing') throw new Error(`The ${name} menu did not show "${label}".`);
  return answer;
}

/**
 * Types `name` into the open file dialog and, once the dialog shows it, clicks
 * its submit button from the page after this script has returned: the answer
 * may close the window, which must not cut the script's own reply.
 */
export async function submitFileDialog(session, name) {
  await session.until(() => session.execute('return document.querySelector(".file-dialog .name-input") !== null'), 'the file dialog');
  await session.execute(
    `const input = document.querySelector('.file-dialog .name-input');
     input.value = arguments[0];
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    [name],
  );
  await session.until(() => session.execute('return document.querySelector(".file-dialog .name-input")?.value === arguments[0]', [name]), 'the typed name');
  await session.execute(`setTimeout(() => document.querySelector('.file-dialog button[type="submit"]').click(), 0); return true;`);
}

/** The paths of every file under a folder, relative to it and sorted. */
export function filesOf(folder, prefix = '') {
  return readdirSync(join(folder, prefix), { withFileTypes: true })
    .flatMap((entry) => (entry.isDirectory() ? filesOf(folder, join(prefix, entry.name)) : [join(prefix, entry.name)]))
    .sort();
}

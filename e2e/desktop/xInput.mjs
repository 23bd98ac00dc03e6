// Real X pointer and key input for the desktop tests: xdotool moves the
// pointer and presses buttons and keys through the X server, as a hand does,
// so the events reach the web view through GTK like a user's. Page points
// (CSS pixels of the page) are turned into screen points by a calibration:
// the pointer is moved onto the window and the page reports where it arrived.
// A drop-down list the page opens is the toolkit's own window, found on the
// X display (xwininfo, xprop).
import { execFileSync } from 'node:child_process';
import { basename } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { hasCommand } from './harness.mjs';
import { programPath } from './pieces.mjs';

/** Why real X input cannot be used here, or false when it can. */
export function xInputMissing() {
  const missing = ['xdotool', 'xwininfo', 'xprop'].find((command) => !hasCommand(command));
  return missing ? `${missing} is not installed; the real-input desktop tests are skipped.` : false;
}

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8', timeout: 10_000 });
// In a locale without UTF-8 xwininfo prints an error in place of a name outside ASCII.
const x11 = (command, ...args) => execFileSync(command, args, { encoding: 'utf8', timeout: 10_000, env: { ...process.env, LC_ALL: 'C.UTF-8' } });

/**
 * The screen box {left, top, width, height} of the program's open drop-down
 * list, or null while none shows: a viewable top-level window of the program
 * that the toolkit types as a combo box's list (or another menu).
 */
function shownList() {
  const program = basename(programPath);
  const windows = [...x11('xwininfo', '-root', '-children').matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)": /gm)];
  for (const [, id] of windows.filter(([, , name]) => name === program)) {
    const info = x11('xwininfo', '-id', id);
    if (!/Map State: IsViewable/.test(info)) continue;
    if (!/_NET_WM_WINDOW_TYPE_(COMBO|DROPDOWN_MENU|POPUP_MENU)\b/.test(x11('xprop', '-id', id, '_NET_WM_WINDOW_TYPE'))) continue;
    const [left, top, width, height] = ['Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'].map((name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]));
    return { left, top, width, height };
  }
  return null;
}

/** The page's last pointer position, kept by a listener the calibration installs. */
const lastPointer = `return window.__xInputPointer ?? null;`;
const listen = `if (!window.__xInputPointer) {
  window.__xInputPointer = null;
  window.addEventListener('pointermove', (event) => { window.__xInputPointer = { x: event.clientX, y: event.clientY }; }, true);
}`;

/**
 * Real input on the program's window: `move`, `press`, `release`, `click`
 * and `drag` take page points; `key`, `keyDown` and `keyUp` take xdotool key
 * names ("r", "ctrl+v", "shift"); `type` types text.
 */
export async function realInput(session) {
  await session.execute(listen);
  const rect = await session.call('GET', '/window/rect');
  // Two points inside the window: the first wakes the listener, the second measures.
  let offset = null;
  for (const [dx, dy] of [[300, 300], [320, 330]]) {
    const screen = { x: Math.round(rect.x + dx), y: Math.round(rect.y + dy) };
    await session.execute('window.__xInputPointer = null;');
    xdotool('mousemove', screen.x, screen.y);
    const seen = await session.until(() => session.execute(lastPointer), 'the page to see the X pointer');
    offset = { x: screen.x - seen.x, y: screen.y - seen.y };
  }
  const at = (point) => [Math.round(point.x + offset.x), Math.round(point.y + offset.y)];
  // Without a window manager the keyboard goes where the X input focus is: the program's window.
  const windows = xdotool('search', '--onlyvisible', '--name', 'Tavrin').split('\n').filter(Boolean);
  const focus = () => windows.length > 0 && xdotool('windowfocus', windows.at(-1));
  // A short pause lets the web view take each event before the next one.
  const settle = () => delay(30);
  const input = {
    offset,
    async move(point) {
      xdotool('mousemove', ...at(point));
      await settle();
    },
    async press(point, button = 1) {
      await input.move(point);
      xdotool('mousedown', button);
      await settle();
    },
    async release(point, button = 1) {
      if (point) await input.move(point);
      xdotool('mouseup', button);
      await settle();
    },
    async click(point, button = 1) {
      await input.press(point, button);
      await input.release(null, button);
    },
    /** Presses at the first point, moves through the others in `steps` steps each and releases at the last. */
    async drag(points, steps = 6) {
      await input.press(points[0]);
      for (let index = 1; index < points.length; index += 1) {
        const from = points[index - 1];
        const to = points[index];
        for (let step = 1; step <= steps; step += 1) {
          await input.move({ x: from.x + ((to.x - from.x) * step) / steps, y: from.y + ((to.y - from.y) * step) / steps });
        }
      }
      await input.release(null);
    },
    async key(...names) {
      focus();
      for (const name of names) {
        xdotool('key', name);
        await settle();
      }
    },
    /** Holds a key ("shift") down until `keyUp`. */
    async keyDown(name) {
      focus();
      xdotool('keydown', name);
      await settle();
    },
    async keyUp(name) {
      xdotool('keyup', name);
      await settle();
    },
    /**
     * The page box {x, y, width, height} of the drop-down list a click on a
     * drop-down opened, once the list shows (it takes the arrow keys and
     * Return from then on).
     */
    async list() {
      const shown = await session.until(shownList, 'the drop-down list to open');
      return { x: shown.left - offset.x, y: shown.top - offset.y, width: shown.width, height: shown.height };
    },
    /** Types the text into whatever has the keyboard focus. */
    async type(text) {
      focus();
      xdotool('type', '--delay', 20, text);
      await settle();
    },
  };
  return input;
}

/** The page box of the first element matching `selector`: left, top, width, height and centre. */
export async function pageBox(session, selector) {
  const box = await session.execute(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const r = element.getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height };`,
    [selector],
  );
  if (!box) throw new Error(`No element matches ${selector}`);
  return { ...box, centre: { x: box.x + box.width / 2, y: box.y + box.height / 2 } };
}

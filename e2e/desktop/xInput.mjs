// Real X pointer and key events for the desktop tests, sent with xdotool to
// the display the program runs on. Page points (CSS pixels of the web view)
// become screen points through an offset measured once per window: the
// pointer is moved to a screen point inside the window and the page reports
// where its pointermove landed.
import { execFileSync } from 'node:child_process';
import { setTimeout as delay } from 'node:timers/promises';

/** Runs xdotool with the arguments; answers its output. */
export function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
}

/** The X window of the program's main window: the visible window whose title names the program. */
function programWindow() {
  const ids = xdotool('search', '--onlyvisible', '--name', 'Tavrin').split('\n').filter(Boolean);
  if (ids.length === 0) throw new Error('No visible program window on the X display.');
  const geometry = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', ids[ids.length - 1])
      .split('\n')
      .map((line) => line.split('='))
      .map(([key, value]) => [key, Number(value)]),
  );
  return { id: ids[ids.length - 1], x: geometry.X, y: geometry.Y, width: geometry.WIDTH, height: geometry.HEIGHT };
}

/**
 * The pointer and keyboard of the X display over the session's window:
 * `move`, `down`, `up`, `click` (button 1 primary, 3 secondary), `drag`
 * through page points, `key` (xdotool key names such as "ctrl+a") and `type`.
 */
export async function xInput(session) {
  const window = programWindow();
  const probe = { x: window.x + Math.round(window.width / 2), y: window.y + Math.round(window.height / 3) };
  await session.execute(`window.__xProbe = null;
    addEventListener('pointermove', (event) => { window.__xProbe = { x: event.clientX, y: event.clientY }; }, { capture: true });`);
  // The pointer goes first beside the probe point and then onto it: the second report is the probe's.
  const report = () => session.execute('return window.__xProbe');
  xdotool('mousemove', probe.x + 7, probe.y + 7);
  const beside = await session.until(report, 'the pointer in the window');
  xdotool('mousemove', probe.x, probe.y);
  const rest = await session.until(async () => {
    const point = await report();
    return point && (point.x !== beside.x || point.y !== beside.y) ? point : null;
  }, 'the pointer on the probe point');
  const offset = { x: probe.x - rest.x, y: probe.y - rest.y };
  // Without a window manager the keyboard goes where the X input focus is: the program's window.
  const focus = () => xdotool('windowfocus', window.id);
  const screen = (point) => [Math.round(point.x + offset.x), Math.round(point.y + offset.y)];
  const move = async (point) => {
    xdotool('mousemove', ...screen(point));
    await delay(15);
  };
  return {
    offset,
    move,
    async down(button = 1) {
      xdotool('mousedown', button);
      await delay(30);
    },
    async up(button = 1) {
      xdotool('mouseup', button);
      await delay(30);
    },
    async click(point, button = 1) {
      await move(point);
      xdotool('click', button);
      await delay(60);
    },
    /** A press at the first point, moves in `steps` even steps to each later point, and a release. */
    async drag(points, steps = 8) {
      await move(points[0]);
      xdotool('mousedown', 1);
      await delay(30);
      for (let index = 1; index < points.length; index += 1) {
        const [from, to] = [points[index - 1], points[index]];
        for (let step = 1; step <= steps; step += 1) await move({ x: from.x + ((to.x - from.x) * step) / steps, y: from.y + ((to.y - from.y) * step) / steps });
      }
      xdotool('mouseup', 1);
      await delay(60);
    },
    async key(...names) {
      focus();
      xdotool('key', '--clearmodifiers', ...names);
      await delay(60);
    },
    async type(text) {
      focus();
      xdotool('type', '--delay', 20, text);
      await delay(60);
    },
    async keyDown(name) {
      focus();
      xdotool('keydown', name);
      await delay(30);
    },
    async keyUp(name) {
      xdotool('keyup', name);
      await delay(30);
    },
  };
}

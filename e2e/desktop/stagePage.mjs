// What the real-input desktop tests share: the editor launched on a data folder
// of the run's own with real X input, and page reads: where an element, a menu
// item or a timeline cell is on the page, the status line, and the box of the
// drawing fill on the stage.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { DRAWN_FILL } from '../browser/drawnCircle.mjs';
import { hasCommand, launchEditor, skipReason } from './harness.mjs';
import { realInput } from './xInput.mjs';

/** Why the real-input tests cannot run here, or false. */
export function realInputSkip() {
  const skip = skipReason() || (!hasCommand('xdotool') && 'xdotool is not installed; real X input tests skipped.');
  if (skip) console.log(`# ${skip}`);
  return skip;
}

/**
 * Registers hooks of the enclosing suite that launch the editor on a data
 * folder of this run's own (so that no earlier recovery cache is offered) and
 * close it after; answers a holder filled with { program, session, input, page }.
 */
export function realInputEditor(prefix) {
  const held = {};
  const data = mkdtempSync(join(tmpdir(), prefix));
  before(async () => {
    held.program = await launchEditor({ environment: { XDG_DATA_HOME: data } });
    held.session = held.program.session;
    held.input = await realInput(held.session);
    held.page = stagePage(held.session);
  });
  after(async () => {
    await held.program?.close();
    rmSync(data, { recursive: true, force: true });
  });
  return held;
}

/** Helpers bound to a WebDriver session of the program's page. */
export function stagePage(session) {
  const page = {
    /** The page box of the first element matching `selector`, once there is one. */
    rect: (selector) =>
      session.until(
        () => session.execute(`const element = document.querySelector(arguments[0]); if (!element) return null; const r = element.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };`, [selector]),
        selector,
      ),
    middle: (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 }),
    status: () => session.execute(`return document.querySelector('.statusbar .status-text')?.textContent ?? null`),
    waitStatus: (text) => session.until(async () => (await page.status()) === text, `the status "${text}"`),
    /** The page point of an element found by its role's selector and exact text. */
    itemPoint: (selector, text) =>
      session.until(
        () =>
          session.execute(
            `const item = [...document.querySelectorAll(arguments[0])].find((element) => element.textContent.trim() === arguments[1]);
             if (!item) return null; const r = item.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
            [selector, text],
          ),
        `"${text}"`,
      ),
    /** The centre of a frame's cell on the first layer row, or on the ruler: 18-pixel cells, a 25-pixel ruler, 28-pixel rows. */
    cell: async (frame, ruler = false) => {
      const grid = await page.rect('canvas.timeline-grid');
      return { x: grid.x + frame * 18 + 9, y: grid.y + (ruler ? 12 : 25 + 14) };
    },
    readout: () => session.execute(`return document.querySelector('.timeline-readout')?.textContent ?? ''`),
    /** The page box {left, right, top, bottom} of the stage pixels in the drawing fill, or null when there are none. */
    fillBox: () =>
      session.execute(
        `const rgb = arguments[0];
         const canvas = document.getElementById('drawing-stage');
         const box = canvas.getBoundingClientRect();
         const scale = box.width / canvas.width;
         const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
         let left = Infinity, right = -Infinity, top = Infinity, bottom = -Infinity;
         for (let i = 0; i < data.length; i += 4) {
           if (Math.abs(data[i] - rgb[0]) <= 2 && Math.abs(data[i + 1] - rgb[1]) <= 2 && Math.abs(data[i + 2] - rgb[2]) <= 2 && data[i + 3] === 255) {
             const x = (i / 4) % width, y = Math.floor(i / 4 / width);
             left = Math.min(left, x); right = Math.max(right, x + 1); top = Math.min(top, y); bottom = Math.max(bottom, y + 1);
           }
         }
         return left === Infinity ? null : { left: box.left + left * scale, right: box.left + right * scale, top: box.top + top * scale, bottom: box.top + bottom * scale };`,
        [DRAWN_FILL],
      ),
  };
  return page;
}

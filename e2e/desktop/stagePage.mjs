// What the real-input desktop tests share: the editor launched on a data folder
// of the run's own with real X input, a project recovered from the recovery
// cache, and page reads: where an element, a menu item or a timeline cell is
// on the page, the status line, the Edit menu's Undo label, the project the
// recovery cache holds, and the box of the drawing fill on the stage.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { DRAWN_FILL } from '../browser/drawnCircle.mjs';
import { launchEditor, openEditorWindow, skipReason } from './harness.mjs';
import { realInput, xInputMissing } from './xInput.mjs';

/** Why the real-input tests cannot run here, or false. */
export function realInputSkip() {
  const skip = skipReason() || xInputMissing();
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

/**
 * Seeds the recovery cache with `project`, reloads the page (the cache is read
 * when the editor starts) and accepts the recovery notice.
 */
export async function recoverProject(session, project) {
  const seed = JSON.stringify({ project, folder: null, manifest: null });
  await session.execute(`localStorage.setItem('tavrin-recovery-v1', arguments[0]); setTimeout(() => location.reload(), 0);`, [seed]);
  await openEditorWindow(session);
  await session.until(() => session.execute(`return document.querySelector('.recovery-notice .recover-changes') !== null`), 'the recovery notice');
  await session.execute(`document.querySelector('.recovery-notice .recover-changes').click();`);
  await session.until(() => session.execute(`return document.querySelector('.recovery-notice') === null`), 'the recovered document');
}

/**
 * Types `name` into the name field of the "Convert to symbol" dialog being
 * opened. The dialog may still be settling when the first click arrives: the
 * field is clicked until it has the focus.
 */
export async function typeSymbolName(session, input, name) {
  const page = stagePage(session);
  const nameField = `return document.activeElement?.matches('dialog.convert-symbol .convert-symbol-name') ? document.activeElement.value : null`;
  await session.until(async () => {
    if ((await session.execute(nameField)) !== null) return true;
    await input.click(page.middle(await page.rect('dialog.convert-symbol .convert-symbol-name')));
    return false;
  }, 'the focused name field');
  await input.key('ctrl+a');
  await input.type(name);
  await session.until(async () => (await session.execute(nameField)) === name, 'the typed name');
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
    /** The Edit menu's Undo label, read by opening the menu and closing it again. */
    undoLabel: () =>
      session.execute(`
        document.querySelector('button[data-application-menu="Edit"]').click();
        const label = [...document.querySelectorAll('#application-menu-Edit .menu-item .menu-label')].map((item) => item.textContent).find((text) => text.startsWith('Undo'));
        document.querySelector('button[data-application-menu="Edit"]').click();
        return label ?? null;`),
    waitUndo: (label) => session.until(async () => (await page.undoLabel()) === label, `"${label}"`),
    /** The project the editor last wrote to the recovery cache, once `test` accepts it. */
    cachedProject: (test, what) =>
      session.until(async () => {
        const text = await session.execute(`return localStorage.getItem('tavrin-recovery-v1');`);
        const project = text ? JSON.parse(text).project : null;
        return project && test(project) ? project : null;
      }, what),
    /**
     * Counts the stage pixels within `radius` page pixels of the page point
     * that show the colour [r, g, b], each channel within 40; with `blended`,
     * also where the colour is blended, part transparent, over white (as the
     * edges of thin lines are).
     */
    pixelsNear: (point, radius, colour, blended = false) =>
      session.execute(
        `const [x, y, radius, colour, blended] = arguments;
         const canvas = document.getElementById('drawing-stage');
         const box = canvas.getBoundingClientRect();
         const d = canvas.width / box.width;
         const left = Math.round((x - box.left - radius) * d);
         const top = Math.round((y - box.top - radius) * d);
         const size = Math.round(2 * radius * d) + 1;
         const { data } = canvas.getContext('2d').getImageData(left, top, size, size);
         // The share of the colour over white, read from the channel furthest from white.
         const channel = [0, 1, 2].reduce((best, at) => (colour[at] < colour[best] ? at : best), 0);
         let count = 0;
         for (let at = 0; at < data.length; at += 4) {
           const share = blended ? Math.min(1, (255 - data[at + channel]) / (255 - colour[channel])) : 1;
           const shown = colour.map((value) => 255 - share * (255 - value));
           if (share > 0.25 && [0, 1, 2].every((c) => Math.abs(data[at + c] - shown[c]) < 40)) count += 1;
         }
         return count;`,
        [point.x, point.y, radius, colour, blended],
      ),
    readout: () => session.execute(`return document.querySelector('.timeline-readout')?.textContent ?? ''`),
    /** The page box {left, right, top, bottom} of the opaque stage pixels of the colour [r, g, b], or null when there are none. */
    fillBoxOf: (colour) =>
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
        [colour],
      ),
    /** The page box of the stage pixels in the drawing fill, or null. */
    fillBox: () => page.fillBoxOf(DRAWN_FILL),
  };
  return page;
}

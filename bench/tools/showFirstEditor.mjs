// Release → drawn rectangle visible, in the whole editor with real mouse
// events, in headless Chromium and in the desktop program (its main window
// under the current display) in the same run: each opens a saved project
// folder whose merge layer holds 100 brush strokes, and the Rectangle tool
// draws rectangles on it one after another. Per rectangle, from the
// pointer's release: animation frames to the first one showing the
// rectangle's fill, frames after that without it (flicker), ms to its undo
// step (the status line's "Merge drawing"), and ms the editor's controls were
// greyed (the Export button's aria-disabled). A round whose merge fails (its
// notice shown, the rectangle taken back) is counted apart and left out of
// the figures after release → visible. The desktop rows need the automation
// build:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/tools/showFirstEditor.mjs [rounds] [strokes]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chooseMenuItem, startBrowser } from '../../e2e/browser/harness.mjs';
import { chooseMenu, dragAlong, invoke, openEditorWindow, pressKeys } from '../../e2e/desktop/harness.mjs';
import { withLoadedProgram } from '../shell/desktopProgram.mjs';
import { writeMergeFolder } from './mergeFolder.mjs';

const rounds = Number(process.argv[2] ?? 7);
const strokes = Number(process.argv[3] ?? 100);
const FILL = [0x6d, 0x5e, 0xfc];
const NAME = 'Merge strokes';
const root = mkdtempSync(join(tmpdir(), 'tavrin-show-first-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;

/**
 * In the page: watches the stage pixel under (cssX, cssY), the controls and
 * the status line from the next release of the pointer until the step is
 * recorded; `window.__round` resolves to the round's figures.
 */
const armRecorder = ([cssX, cssY, fill]) => {
  const canvas = document.getElementById('drawing-stage');
  const status = document.querySelector('.statusbar .status-text');
  const greyed = () => document.querySelector('button.publish')?.getAttribute('aria-disabled') === 'true';
  const filled = () => {
    const d = window.devicePixelRatio || 1;
    const [r, g, b] = canvas.getContext('2d').getImageData(Math.floor(cssX * d), Math.floor(cssY * d), 1, 1).data;
    return r === fill[0] && g === fill[1] && b === fill[2];
  };
  window.__round = new Promise((resolve) => {
    window.addEventListener(
      'pointerup',
      () => {
        const start = performance.now();
        const row = { frames: 0, visibleMs: NaN, missingFrames: 0, committedMs: NaN, greyedMs: 0 };
        let statuses = [];
        const observer = new MutationObserver(() => statuses.push([performance.now(), status.textContent]));
        observer.observe(status, { childList: true, characterData: true, subtree: true });
        let last = start;
        const tick = (now) => {
          const shown = filled();
          if (greyed()) row.greyedMs += now - last;
          last = now;
          if (Number.isNaN(row.visibleMs)) {
            row.frames += 1;
            if (shown) row.visibleMs = now - start;
          } else if (!shown) row.missingFrames += 1;
          // The step is recorded when "Merge drawing" follows the merge's "Resolving…"; a failed merge shows its notice (an offer to recover an earlier session is not one).
          const resolving = statuses.findIndex(([, text]) => text.startsWith('Resolving'));
          const recorded = resolving >= 0 ? statuses.slice(resolving).find(([, text]) => text === 'Merge drawing') : undefined;
          const failed = document.querySelector('.notice:not(.recovery-notice)') !== null;
          if ((recorded && !greyed()) || failed || now - start > 30000) {
            observer.disconnect();
            row.committedMs = recorded ? recorded[0] - start : NaN;
            resolve(row);
            return;
          }
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      },
      { capture: true, once: true },
    );
  });
};

/** Where round `round` (from -1, the warm-up) draws its rectangle, in stage coordinates. */
function rectangleAt(box, round) {
  const column = (round + 1) % 6;
  const line = Math.floor((round + 1) / 6);
  return { x: box.width / 2 - 300 + column * 110, y: box.height / 2 - 150 + line * 90 };
}

/**
 * Draws the rectangles: `draw(at)` drags one out around the stage point `at`
 * with the recorder armed before the release and answers the round's
 * figures; `failure()` answers the notice shown, and `dismiss()` closes it.
 */
async function drawRounds(box, { draw, failure, dismiss }) {
  const rows = [];
  for (let round = -1; round < rounds; round += 1) {
    const row = await draw(rectangleAt(box, round));
    row.failure = await failure();
    if (row.failure) {
      // The failed job's queue finishes before the next rectangle is drawn.
      await new Promise((resolve) => setTimeout(resolve, 2000));
      await dismiss();
    }
    if (round >= 0) rows.push(row);
  }
  return rows;
}

function printRows(engine, pieces, rows) {
  if (process.env.BENCH_ROWS) console.log(rows);
  const kept = rows.filter((row) => !row.failure);
  const failures = rows.filter((row) => row.failure).map((row) => row.failure);
  console.log(`${engine}, whole editor: Rectangle on a merge layer of ${pieces} pieces, ${rows.length} rounds, ${failures.length} failed merges${failures.length ? ` (${[...new Set(failures)].join(' / ')})` : ''}`);
  for (const [name, key, from] of [
    ['release → visible, frames', 'frames', rows],
    ['release → visible, ms', 'visibleMs', rows],
    ['frames without it before its step', 'missingFrames', kept],
    ['release → undo step, ms', 'committedMs', kept],
    ['controls greyed, ms', 'greyedMs', rows],
  ]) {
    const values = from.map((row) => row[key]);
    if (values.length) console.log(`  ${name.padEnd(36)} median ${median(values).toFixed(1)}  range ${range(values)}`);
  }
}

async function inChromium(pieces) {
  const browser = await startBrowser({ projectsRoot: root });
  try {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    await chooseMenuItem(page, 'File', 'Open .tvn folder…');
    await page.locator('.file-dialog .project-folder-choice', { hasText: NAME }).click();
    await page.locator('.file-dialog').waitFor({ state: 'detached' });
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    await stage.focus();
    await page.keyboard.press('r');
    const notice = page.locator('.notice:not(.recovery-notice)');
    const rows = await drawRounds(box, {
      async draw(at) {
        await page.mouse.move(box.x + at.x - 40, box.y + at.y - 25);
        await page.mouse.down();
        await page.mouse.move(box.x + at.x + 40, box.y + at.y + 25, { steps: 6 });
        await page.evaluate(armRecorder, [at.x, at.y, FILL]);
        await page.mouse.up();
        return page.evaluate(() => window.__round);
      },
      failure: async () => ((await notice.count()) > 0 ? notice.locator('span').first().textContent() : null),
      dismiss: () => notice.getByRole('button', { name: 'Dismiss' }).click(),
    });
    printRows('Headless Chromium', pieces, rows);
  } finally {
    await browser.close();
  }
}

async function inDesktop(pieces, folder) {
  await withLoadedProgram(async (session) => {
    await session.call('POST', '/timeouts', { script: 120_000 });
    await openEditorWindow(session, 180_000);
    // The automation build answers the next folder chooser with the folder.
    await invoke(session, 'plugin:automation|queue_dialog', { path: folder });
    await chooseMenu(session, 'File', 'Open .tvn folder…');
    await session.until(() => session.execute(`return document.querySelector('.statusbar .status-text')?.textContent === arguments[0]`, [`Opened ${NAME}`]), 'the folder to open', 120_000);
    const box = await session.execute(`const stage = document.getElementById('drawing-stage'); stage.focus(); const r = stage.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };`);
    await pressKeys(session, ['r']);
    const rows = await drawRounds(box, {
      async draw(at) {
        await session.execute(`(${armRecorder})(arguments[0]); return true;`, [[at.x, at.y, FILL]]);
        const points = Array.from({ length: 7 }, (_, step) => ({ x: box.x + at.x - 40 + (80 * step) / 6, y: box.y + at.y - 25 + (50 * step) / 6 }));
        await dragAlong(session, points, 16);
        await session.call('DELETE', '/actions');
        return session.executeAsync(`const [done] = arguments; window.__round.then(done);`, [], 120_000);
      },
      failure: () => session.execute(`return document.querySelector('.notice:not(.recovery-notice) span')?.textContent ?? null`),
      dismiss: () => session.execute(`[...document.querySelectorAll('.notice:not(.recovery-notice) button')].find((button) => button.textContent === 'Dismiss')?.click(); return true;`),
    });
    printRows('Desktop program', pieces, rows);
  });
}

try {
  const { pieces, folder } = await writeMergeFolder(root, NAME, strokes);
  await inChromium(pieces);
  await inDesktop(pieces, folder);
} finally {
  rmSync(root, { recursive: true, force: true });
}

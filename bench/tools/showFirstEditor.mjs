// Release → drawn rectangle visible, in the whole editor with real mouse
// events: headless Chromium opens a saved project folder whose merge layer
// holds 100 brush strokes, and the Rectangle tool draws rectangles on it one
// after another. Per rectangle, from the pointer's release: animation frames
// to the first one showing the rectangle's fill, frames after that without
// it (flicker), ms to its undo step (the status line's "Merge drawing"), and
// ms the editor's controls were greyed (the Export button's aria-disabled).
// A round whose merge fails (its notice shown, the rectangle taken back) is
// counted apart and left out of the figures after release → visible.
//   node bench/tools/showFirstEditor.mjs [rounds] [strokes]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chooseMenuItem, startBrowser } from '../../e2e/browser/harness.mjs';
import { writeMergeFolder } from './mergeFolder.mjs';

const rounds = Number(process.argv[2] ?? 7);
const strokes = Number(process.argv[3] ?? 100);
const FILL = [0x6d, 0x5e, 0xfc];
const root = mkdtempSync(join(tmpdir(), 'tavrin-show-first-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;

/** Watches the stage pixel under (x, y), the controls and the status line from the next release of the pointer until the step is recorded. */
function armRecorder(page, x, y) {
  return page.evaluate(
    ([cssX, cssY, fill]) => {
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
              // The step is recorded when "Merge drawing" follows the merge's "Resolving…"; a failed merge shows its notice.
              const resolving = statuses.findIndex(([, text]) => text.startsWith('Resolving'));
              const recorded = resolving >= 0 ? statuses.slice(resolving).find(([, text]) => text === 'Merge drawing') : undefined;
              const failed = document.querySelector('.notice') !== null;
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
    },
    [x, y, FILL],
  );
}

try {
  const { pieces } = await writeMergeFolder(root, 'Merge strokes', strokes);
  const browser = await startBrowser({ projectsRoot: root });
  try {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    await chooseMenuItem(page, 'File', 'Open .tvn folder…');
    await page.locator('.file-dialog .project-folder-choice', { hasText: 'Merge strokes' }).click();
    await page.locator('.file-dialog').waitFor({ state: 'detached' });
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    await stage.focus();
    await page.keyboard.press('r');
    const rows = [];
    for (let round = -1; round < rounds; round += 1) {
      const column = (round + 1) % 6;
      const line = Math.floor((round + 1) / 6);
      const at = { x: box.width / 2 - 300 + column * 110, y: box.height / 2 - 150 + line * 90 };
      await page.mouse.move(box.x + at.x - 40, box.y + at.y - 25);
      await page.mouse.down();
      await page.mouse.move(box.x + at.x + 40, box.y + at.y + 25, { steps: 6 });
      await armRecorder(page, at.x, at.y);
      await page.mouse.up();
      const row = await page.evaluate(() => window.__round);
      const notice = page.locator('.notice');
      row.failure = (await notice.count()) > 0 ? await notice.locator('span').first().textContent() : null;
      if (row.failure) {
        // The failed job's queue finishes before the next rectangle is drawn.
        await page.waitForTimeout(2000);
        await notice.getByRole('button', { name: 'Dismiss' }).click();
      }
      if (round >= 0) rows.push(row);
    }
    if (process.env.BENCH_ROWS) console.log(rows);
    const kept = rows.filter((row) => !row.failure);
    const failures = rows.filter((row) => row.failure).map((row) => row.failure);
    console.log(`Headless Chromium, whole editor: Rectangle on a merge layer of ${pieces} pieces, ${rows.length} rounds, ${failures.length} failed merges${failures.length ? ` (${[...new Set(failures)].join(' / ')})` : ''}`);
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
  } finally {
    await browser.close();
  }
} finally {
  rmSync(root, { recursive: true, force: true });
}

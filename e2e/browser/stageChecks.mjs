// What the stage browser tests read back from the editor: a stage pixel as
// "#rrggbbaa" and the label of the next Undo step, each with a wait for the
// value a gesture is expected to leave.
import { eventually } from './harness.mjs';

/** The stage canvas's pixel under a CSS point, as "#rrggbbaa". */
export function stagePixel(page, x, y) {
  return page.evaluate(
    ([cssX, cssY]) => {
      const canvas = document.getElementById('drawing-stage');
      const d = window.devicePixelRatio || 1;
      const data = canvas.getContext('2d').getImageData(Math.floor(cssX * d), Math.floor(cssY * d), 1, 1).data;
      return `#${[...data].map((value) => value.toString(16).padStart(2, '0')).join('')}`;
    },
    [x, y],
  );
}

/** The box, in CSS pixels of the stage canvas, of every stage pixel of exactly the colour [r, g, b]: left, right (exclusive), top and bottom (exclusive). */
export function stageColourBox(page, [red, green, blue]) {
  return page.evaluate(
    ([r, g, b]) => {
      const canvas = document.getElementById('drawing-stage');
      const d = window.devicePixelRatio || 1;
      const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let left = Infinity;
      let right = -Infinity;
      let top = Infinity;
      let bottom = -Infinity;
      for (let y = 0; y < height; y += 1)
        for (let x = 0; x < width; x += 1) {
          const i = (y * width + x) * 4;
          if (data[i] === r && data[i + 1] === g && data[i + 2] === b) {
            left = Math.min(left, x);
            right = Math.max(right, x);
            top = Math.min(top, y);
            bottom = Math.max(bottom, y);
          }
        }
      return { left: left / d, right: (right + 1) / d, top: top / d, bottom: (bottom + 1) / d };
    },
    [red, green, blue],
  );
}

/** Waits up to five seconds for the stage pixel to read `expected`. */
export function waitForStagePixel(page, x, y, expected) {
  return eventually(() => stagePixel(page, x, y), expected, 5000, `pixel at (${x}, ${y})`);
}

/** The Edit menu's Undo label, read by opening the menu and closing it again. */
export async function undoLabel(page) {
  await page.locator('button[data-application-menu="Edit"]').click();
  const text = await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).first().locator('.menu-label').textContent();
  await page.keyboard.press('Escape');
  return text;
}

/** Waits for the Undo label to read `expected`, five seconds unless told otherwise. */
export function waitForUndoLabel(page, expected, timeout = 5000) {
  return eventually(() => undoLabel(page), expected, timeout);
}

/**
 * Draws a rectangle with the Rectangle tool by a pointer drag from
 * (−halfWidth, −halfHeight) to (+halfWidth, +halfHeight) around the stage's
 * middle; answers the stage's page box and its middle in stage pixels.
 */
export async function drawRectangleAtMiddle(page, halfWidth, halfHeight) {
  const stage = page.locator('#drawing-stage');
  const box = await stage.boundingBox();
  const middle = { x: box.width / 2, y: box.height / 2 };
  await stage.focus();
  await page.keyboard.press('r');
  await page.mouse.move(box.x + middle.x - halfWidth, box.y + middle.y - halfHeight);
  await page.mouse.down();
  await page.mouse.move(box.x + middle.x + halfWidth, box.y + middle.y + halfHeight, { steps: 5 });
  await page.mouse.up();
  return { box, middle };
}

/** Waits until the shapes drawn on the stage are merged into the document (the stage is no longer busy). */
export function drawingMerged(page, timeout = 60_000) {
  return page.waitForFunction(() => document.getElementById('drawing-stage')?.getAttribute('aria-busy') === 'false', undefined, { timeout });
}

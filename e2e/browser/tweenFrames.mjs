// A motion tween made from the timeline, read back from the stage: a square
// keyed at two places as Tavrin Frame JSON, the clipboard stand-in that hands
// such text to the editor, the timeline cell to click for a frame, and the
// script that finds the middle of its fill on the stage canvas; remembered
// motion made from such frames and the sampled motion stage shown on it.
import { chooseMenuItem } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

/** The square's fill colour, as the stage canvas reads it. */
export const SQUARE_FILL = [0x33, 0x66, 0xcc];

/** A closed Bezier square of side 80 placed with its top left corner at (x, 200). */
const square = (x) => ({
  id: 'walker',
  kind: 'bezier',
  x,
  y: 200,
  width: 80,
  height: 80,
  rotation: 0,
  strokeWidth: 1,
  fill: '#3366cc',
  stroke: '#3366cc',
  points: [],
  closed: true,
  nodes: [
    { x: 0, y: 0 },
    { x: 80, y: 0 },
    { x: 80, y: 80 },
    { x: 0, y: 80 },
  ],
});

/** A merge layer with the square at x 100 on frame 0 and at x 500 on frame 10, held to frame 10. */
export const TWEEN_FRAMES = JSON.stringify({
  format: 'tavrin-frames-1',
  duration: 11,
  tracks: [{ mode: 'merge', keys: [{ frame: 0, shapes: [square(100)] }, { frame: 10, shapes: [square(500)] }] }],
});

/**
 * A page script answering the mean x, in canvas pixels, of the stage pixels
 * that show the square's fill, or null when none do.
 */
export const FILL_CENTRE_SCRIPT = `
  const [r, g, b] = ${JSON.stringify(SQUARE_FILL)};
  const canvas = document.getElementById('drawing-stage');
  const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let sum = 0;
  let count = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - r) <= 2 && Math.abs(data[i + 1] - g) <= 2 && Math.abs(data[i + 2] - b) <= 2 && data[i + 3] === 255) {
      sum += (i / 4) % width;
      count += 1;
    }
  }
  return count === 0 ? null : sum / count;
`;

/**
 * A page script answering, as a promise, what the page script `read` answers
 * once two successive animation frames read it alike: a change the stage
 * cannot paint at once is painted on a later animation frame, so one read can
 * still see the picture before it. After 300 frames it answers the last read.
 */
export const settledOnAnimationFrames = (read) => `
  const read = () => {${read}};
  return new Promise((resolve) => {
    let previous = JSON.stringify(read());
    let frames = 0;
    const next = () => requestAnimationFrame(() => {
      const now = read();
      frames += 1;
      if (JSON.stringify(now) === previous || frames > 300) resolve(now);
      else {
        previous = JSON.stringify(now);
        next();
      }
    });
    next();
  });
`;

/** A page script answering, as a promise, the fill centre once the stage has settled on it. */
export const SETTLED_FILL_CENTRE_SCRIPT = settledOnAnimationFrames(FILL_CENTRE_SCRIPT);

/** Page init script: a clipboard that reads back `text`, so pasting inserts it. */
export function clipboardWith(text) {
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { readText: async () => text, writeText: async () => {} } });
}

/** The centre, in page coordinates, of the timeline cell of `frame` on the first layer row. */
export async function cellPoint(page, frame) {
  const box = await page.locator('canvas.timeline-grid').boundingBox();
  return { x: box.x + frame * 18 + 9, y: box.y + 25 + 14 };
}

/** Clicks the cell of `frame` on the first layer row and answers the square's fill centre once the stage shows that frame. */
export async function stageCentreAt(page, frame) {
  const cell = await cellPoint(page, frame);
  await page.mouse.click(cell.x, cell.y);
  await page.locator('.timeline-readout', { hasText: new RegExp(`^Frame ${frame + 1} /`) }).waitFor();
  return page.evaluate(`(() => {${SETTLED_FILL_CENTRE_SCRIPT}})()`);
}

/** Turns the first layer into an object layer and inserts the clipboard's Tavrin Frame JSON at frame 0 from the cell menu. */
export async function insertObjectFrames(page) {
  await page.locator('.drawing-mode-controls select').first().selectOption('object');
  const cell = await cellPoint(page, 0);
  await page.mouse.click(cell.x, cell.y);
  await page.mouse.click(cell.x, cell.y, { button: 'right' });
  await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: 'Insert Tavrin Frame JSON', exact: true }).click();
  await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent?.endsWith('Tavrin Frame JSON')).catch(async (error) => {
    throw new Error(`${error.message}: ${await page.locator('.statusbar').textContent()} ${await page.locator('.notice').allTextContents()}`);
  });
}

/** Selects the cells of frames `first` to `last` on the first layer row, the second with Shift. */
export async function selectCells(page, first, last) {
  const from = await cellPoint(page, first);
  const to = await cellPoint(page, last);
  await page.mouse.click(from.x, from.y);
  await page.keyboard.down('Shift');
  await page.mouse.click(to.x, to.y);
  await page.keyboard.up('Shift');
}

/**
 * Inserts the clipboard's frames on an object layer and remembers the motion over frames 0–10
 * from the Motion panel; `before` may set the panel's options first.
 */
export async function rememberObjectFrames(page, before = async () => {}) {
  await insertObjectFrames(page);
  await selectCells(page, 0, 10);
  const motion = page.getByRole('region', { name: 'Motion' });
  await before(motion);
  await motion.getByRole('button', { name: 'Create remembered motion', exact: true }).click();
  await waitForUndoLabel(page, 'Undo Create remembered motion');
}

/** Moves to the frame of cell `index` from the ruler above the layer rows and shows the sampled motion stage; answers its panel. */
export async function showSampledStage(page, index) {
  const inside = await cellPoint(page, index);
  await page.mouse.click(inside.x, inside.y - 27);
  await page.locator('.timeline-readout', { hasText: new RegExp(`^Frame ${index + 1} /`) }).waitFor();
  await chooseMenuItem(page, 'Control', 'Show sampled motion on stage');
  return page.getByRole('region', { name: 'Sampled motion stage' });
}

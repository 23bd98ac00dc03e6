// The route of a live motion tween on the stage: while the tweened square is
// selected on a frame of its span, the stage draws the path it travels with
// a mark where it stands on every frame; with nothing selected, or on a frame
// past the span, the route is gone.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { afterPaint, eventually, startBrowser } from './harness.mjs';
import { fixtureSquare, minimalDocument as minimal, openRecoveredEditor } from './recoveredEditor.mjs';
import { stagePixel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** "Ink" moves square a from (100, 300) to (500, 300) over frames 0–8 along a cubic whose controls stand 100 above both ends; 12 frames in all. */
function curveProject() {
  const ink = {
    id: 'ink',
    name: 'Ink',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: [fixtureSquare('a', 100, 300)] },
      { frame: 8, shapes: [fixtureSquare('a', 500, 300)] },
    ],
    liveMotionSpans: [{ id: 'ink-live', start: 0, end: 8, ease: 'linear', path: { startX: 0, startY: -100, endX: 0, endY: -100 } }],
  };
  return { ...minimal, duration: 12, layers: [ink] };
}

/** Where the square stands at each frame of the span: the cubic at f / 8 (linear timing). */
const ROUTE = Array.from({ length: 9 }, (_, frame) => {
  const t = frame / 8;
  const u = 1 - t;
  const along = (a, b, c, d) => u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
  return { x: along(100, 100, 500, 500), y: along(300, 200, 200, 300) };
});
const ROUTE_BLUE = '#007eaaff';

/** The 960 × 540 document sits at zoom 1 in the middle of the stage canvas: a document point in CSS pixels of the canvas, and of the page. */
async function stagePoints(page, point) {
  const box = await page.locator('#drawing-stage').boundingBox();
  const canvas = { x: box.width / 2 + point.x - 480, y: box.height / 2 + point.y - 270 };
  return { canvas, page: { x: box.x + canvas.x, y: box.y + canvas.y } };
}

/** Which of the route's frames show the route's blue mark on the stage. */
async function marksShown(page) {
  await afterPaint(page);
  const shown = [];
  for (const [frame, point] of ROUTE.entries()) {
    const { canvas } = await stagePoints(page, point);
    if ((await stagePixel(page, canvas.x, canvas.y)) === ROUTE_BLUE) shown.push(frame);
  }
  return shown;
}

const ALL_FRAMES = ROUTE.map((_, frame) => frame);

/** Moves to a frame with a click on the timeline's ruler, which keeps the selection. */
async function goToFrame(page, frame) {
  const grid = await page.locator('canvas.timeline-grid').boundingBox();
  await page.mouse.click(grid.x + frame * 18 + 9, grid.y + 12);
  await page.locator('.timeline-readout', { hasText: new RegExp(`^Frame ${frame + 1} /`) }).waitFor();
}

describe('the route of a selected live tween on the stage', () => {
  it('shows a mark per frame while the tweened square is selected on a frame of its span', async () => {
    const page = await openRecoveredEditor(browser, curveProject());
    await eventually(() => marksShown(page), [], 5000, 'no route before anything is selected');

    // A click on the square at frame 1 selects it; its route shows with all nine marks.
    const square = await stagePoints(page, { x: 120, y: 320 });
    await page.mouse.click(square.page.x, square.page.y);
    await eventually(() => marksShown(page), ALL_FRAMES, 5000, 'the route at frame 1');
    // The straight line between the ends is not the route.
    const straight = await stagePoints(page, { x: 300, y: 300 });
    assert.notEqual(await stagePixel(page, straight.canvas.x, straight.canvas.y), ROUTE_BLUE);

    // Between the keys the sampled square cannot stay selected; the route stays with it.
    await goToFrame(page, 4);
    await eventually(() => marksShown(page), ALL_FRAMES, 5000, 'the route at frame 5');
    await page.screenshot({ path: '/tmp/h3/route-frame5.png' });

    // On the end key nothing is selected until the square is clicked there.
    await goToFrame(page, 8);
    await eventually(() => marksShown(page), [], 5000, 'no route at frame 9 with nothing selected');
    const end = await stagePoints(page, { x: 520, y: 320 });
    await page.mouse.click(end.page.x, end.page.y);
    await eventually(() => marksShown(page), ALL_FRAMES, 5000, 'the route at frame 9');

    // Past the span the square stands still: no route, though it stays selected.
    await goToFrame(page, 10);
    await eventually(() => marksShown(page), [], 5000, 'no route past the span');

    // A click on the empty stage clears the selection and the route with it.
    await goToFrame(page, 0);
    await page.mouse.click(square.page.x, square.page.y);
    await eventually(() => marksShown(page), ALL_FRAMES, 5000, 'the route selected again');
    const empty = await stagePoints(page, { x: 800, y: 100 });
    await page.mouse.click(empty.page.x, empty.page.y);
    await eventually(() => marksShown(page), [], 5000, 'no route once nothing is selected');

    // Between the keys a press on the sampled square shows its route.
    await goToFrame(page, 3);
    await eventually(() => marksShown(page), [], 5000, 'no route at frame 4 with nothing selected');
    const between = await stagePoints(page, { x: ROUTE[3].x + 20, y: ROUTE[3].y + 20 });
    await page.mouse.click(between.page.x, between.page.y);
    await eventually(() => marksShown(page), ALL_FRAMES, 5000, 'the route of the square pressed at frame 4');
  });
});

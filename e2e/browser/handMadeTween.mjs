// A motion tween made by hand, as a newcomer makes one: a circle drawn with
// the Oval tool, converted to a graphic symbol, "Convert to motion tween"
// over frames 1–48 from the cell menu (those cells stay selected) and the
// instance dragged 200 pixels to the right at frame 24, which ends a live
// span over frames 1–24.
import { chooseMenuItem } from './harness.mjs';
import { cellPoint, settledOnAnimationFrames } from './tweenFrames.mjs';
import { DRAWN_FILL_POINT } from './drawnCircle.mjs';
import { drawingMerged } from './stageChecks.mjs';

/** Goes to a frame by clicking the timeline's frame ruler above the first layer's cells. */
export async function goToFrame(page, frame) {
  const cell = await cellPoint(page, frame);
  await page.mouse.click(cell.x, cell.y - 27);
  await page.waitForFunction((f) => document.querySelector('.timeline-readout')?.textContent?.startsWith(`Frame ${f + 1} /`), frame);
}

export async function drag(page, from, to, steps = 10) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let step = 1; step <= steps; step += 1) await page.mouse.move(from.x + ((to.x - from.x) * step) / steps, from.y + ((to.y - from.y) * step) / steps);
  await page.mouse.up();
}

/** The mean point, in page pixels, of the circle's fill at a frame once the stage has painted it, or null. */
export async function fillAt(page, frame) {
  await goToFrame(page, frame);
  await page.waitForFunction(() => !document.querySelector('.statusbar')?.textContent?.includes('Preparing live stage'));
  return page.evaluate(`(() => {${settledOnAnimationFrames(DRAWN_FILL_POINT)}})()`);
}

/**
 * Draws the circle, makes it a graphic symbol and converts frames 1–48 to a
 * motion tween, then goes to frame 24; answers the stage's centre.
 */
export async function tweenedCircle(page) {
  const stage = await page.locator('#drawing-stage').boundingBox();
  const centre = { x: Math.round(stage.x + stage.width / 2), y: Math.round(stage.y + stage.height / 2) };
  await page.locator('[data-drawing-tool="ellipse"]').click();
  await drag(page, { x: centre.x - 150, y: centre.y - 40 }, { x: centre.x - 70, y: centre.y + 40 });
  // Keys other than tool keys wait for the drawn circle to be merged.
  await drawingMerged(page);
  await page.locator('[data-drawing-tool="select"]').click();
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('Control+a');
  await chooseMenuItem(page, 'Edit', 'Convert to symbol…');
  const dialog = page.locator('dialog.convert-symbol');
  await dialog.locator('.convert-symbol-name').fill('Ball');
  await dialog.locator('.convert-symbol-type').selectOption({ label: 'Graphic symbol' });
  await dialog.locator('.convert-symbol-apply').click();
  await dialog.waitFor({ state: 'detached' });

  // Frames 1–48 chosen with a click and a Shift-click, then the cell menu.
  const first = await cellPoint(page, 0);
  const last = await cellPoint(page, 47);
  await page.mouse.click(first.x, first.y);
  await page.keyboard.down('Shift');
  await page.mouse.click(last.x, last.y);
  await page.keyboard.up('Shift');
  await page.mouse.click(last.x, last.y, { button: 'right' });
  await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: 'Convert to motion tween', exact: true }).click();
  await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Convert to motion tween');
  await goToFrame(page, 23);
  return centre;
}

/** Drags the circle at frame 24 200 pixels to the right, which makes the key ending the tween. */
export async function dragCircleToKey(page, centre) {
  // The press lands on the circle away from its pivot, which a press there would move instead.
  await drag(page, { x: centre.x - 130, y: centre.y + 10 }, { x: centre.x + 70, y: centre.y + 10 });
  await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Move selection');
}

/** Makes the tween on an open editor page; answers the stage's centre. */
export async function handMadeTween(page) {
  const centre = await tweenedCircle(page);
  await dragCircleToKey(page, centre);
  return centre;
}

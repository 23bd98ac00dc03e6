// The first animation as a hand makes it: a circle drawn with the Oval tool,
// converted to a graphic symbol from the Edit menu, "Convert to motion tween"
// over frames 1–48 from the cell menu, and the instance dragged at frame 24.
// The drag's key ends the tween: the frames before it show the circle on its
// way, not held at the start.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { recoveredProject } from './recoveredEditor.mjs';
import { DRAWN_FILL_CENTRE, DRAWN_FILL_POINT } from './drawnCircle.mjs';
import { dragCircleToKey, fillAt, tweenedCircle } from './handMadeTween.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** The mean x, in page pixels, of the stage pixels in the drawn circle's fill, or null. */
function fillCentre(page) {
  return page.evaluate(`(() => {${DRAWN_FILL_CENTRE}})()`);
}

/**
 * A circle drawn with the Oval tool, made a graphic symbol, tweened over
 * frames 1–48 and dragged 200 pixels to the right at frame 24: a live span
 * over frames 1–24. Answers the page, the stage's centre and the circle's
 * fill centre at frame 24 before the drag.
 */
async function draggedBallTween() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  const status = page.locator('.statusbar .status-text');
  const centre = await tweenedCircle(page);
  const start = await fillCentre(page);
  assert.ok(start !== null && Math.abs(start - (centre.x - 110)) <= 2, `the circle at ${start}`);
  await dragCircleToKey(page, centre);
  return { page, status, centre, start };
}

describe('a motion tween made by hand', () => {
  it('moves the circle through the frames before the key its drag at frame 24 made', async () => {
    const { page, status, start } = await draggedBallTween();
    const saved = await recoveredProject(page, (project) => (project.layers[0].liveMotionSpans ?? []).length === 1);
    assert.deepEqual(
      (saved.layers[0].liveMotionSpans ?? []).map(({ start: from, end }) => [from, end]),
      [[0, 23]],
      `keys ${JSON.stringify(saved.layers[0].keys.map((key) => [key.frame, key.openMotionTween ?? null]))}`,
    );
    const centreAt = (frame) => fillAt(page, frame).then((point) => point?.x ?? null);
    const end = await centreAt(23);
    assert.ok(end !== null && Math.abs(end - start - 200) <= 2, `the key at frame 24 shows the circle at ${end}`);
    // Linear motion: frame f of 23 stands f 23rds of the way.
    for (const frame of [6, 12, 18]) {
      const shown = await centreAt(frame);
      const expected = start + (200 * frame) / 23;
      assert.ok(shown !== null && Math.abs(shown - expected) <= 1.5, `frame ${frame + 1}: ${shown} against ${expected}`);
    }
    assert.equal(await status.textContent(), 'Move selection');
  });
});

describe('dragging tween artwork between keys', () => {
  it('makes a key at the frame with the circle where it was dropped, and one Undo takes it back', async () => {
    const { page } = await draggedBallTween();
    const spansAndKeys = (project) => [(project.layers[0].liveMotionSpans ?? []).map(({ start, end }) => [start, end]), project.layers[0].keys.map((key) => key.frame)];
    const before = await fillAt(page, 11);
    assert.ok(before !== null);
    await page.waitForFunction(
      () => document.querySelector('.statusbar .live-stage-status')?.textContent === 'Drag tween artwork with Selection to create a key. Other sampled edits are read-only.',
    );

    // A click on the in-between artwork changes nothing and says in the status line how to make a key, with no error banner.
    await page.mouse.click(before.x, before.y);
    await page.locator('.status-text', { hasText: 'This frame lies between tween keys, so its artwork is computed from them. Drag tween artwork with Selection to create a key here.' }).waitFor();
    assert.equal(await page.locator('.notice').count(), 0);

    // A drag given up with Escape leaves the circle and the tween as they were.
    await page.mouse.move(before.x, before.y);
    await page.mouse.down();
    await page.mouse.move(before.x + 30, before.y + 30);
    await page.keyboard.press('Escape');
    await page.mouse.up();
    const kept = await fillAt(page, 11);
    assert.ok(Math.abs(kept.x - before.x) <= 1 && Math.abs(kept.y - before.y) <= 1, `after Escape the circle is at ${JSON.stringify(kept)}`);

    await page.mouse.move(before.x, before.y);
    await page.mouse.down();
    for (let step = 1; step <= 10; step += 1) await page.mouse.move(before.x + 6 * step, before.y + 8 * step);
    // The artwork follows the pointer while the drag runs.
    let dragged = null;
    for (let tries = 0; tries < 100 && !(dragged && dragged.x > before.x + 55); tries += 1) {
      await page.waitForTimeout(20);
      dragged = await page.evaluate(`(() => {${DRAWN_FILL_POINT}})()`);
    }
    assert.ok(Math.abs(dragged.x - before.x - 60) <= 2 && Math.abs(dragged.y - before.y - 80) <= 2, `during the drag: ${JSON.stringify(dragged)}`);
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Insert preserved live graphic tween key');

    const keyed = await recoveredProject(page, (project) => (project.layers[0].liveMotionSpans ?? []).length === 2);
    assert.deepEqual(spansAndKeys(keyed), [[[0, 11], [11, 23]], [0, 11, 23]]);
    const dropped = await fillAt(page, 11);
    assert.ok(Math.abs(dropped.x - before.x - 60) <= 2 && Math.abs(dropped.y - before.y - 80) <= 2, `the key shows the circle at ${JSON.stringify(dropped)}`);

    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    const undone = await recoveredProject(page, (project) => (project.layers[0].liveMotionSpans ?? []).length === 1);
    assert.deepEqual(spansAndKeys(undone), [[[0, 23]], [0, 23]]);
    const back = await fillAt(page, 11);
    assert.ok(Math.abs(back.x - before.x) <= 1 && Math.abs(back.y - before.y) <= 1, `after Undo the circle is at ${JSON.stringify(back)}`);
  });
});

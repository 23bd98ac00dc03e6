// A motion tween made with the timeline's cell menu shows on the stage frame by
// frame: between its two keys the square stands where linear motion puts it;
// "Edit motion tween easing" on it opens a dialog of its own whose "Apply"
// eases the square's walk.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { cellPoint, clipboardWith, stageCentreAt, TWEEN_FRAMES } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

async function runItem(page, frame, name) {
  const cell = await cellPoint(page, frame);
  await page.mouse.click(cell.x, cell.y);
  await page.mouse.click(cell.x, cell.y, { button: 'right' });
  await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name, exact: true }).click();
}

describe('a motion tween on the stage', () => {
  it('moves the square frame by frame between its keys', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: TWEEN_FRAMES });
    const status = page.locator('.statusbar .status-text');
    await runItem(page, 0, 'Insert Tavrin Frame JSON');
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Insert Tavrin Frame JSON', null, { timeout: 5000 }).catch(async (error) => {
      throw new Error(`${error.message}: ${await page.locator('.statusbar').textContent()}`);
    });
    await runItem(page, 4, 'Convert to motion tween');
    assert.equal(await status.textContent(), 'Convert to motion tween');

    const centreAt = (frame) => stageCentreAt(page, frame);
    const start = await centreAt(0);
    assert.notEqual(start, null, 'the square shows on frame 0');
    // Linear motion: frame f of 10 stands f tenths of the 400 units between the keys. The
    // stage shows the document at zoom 1, so each step is a whole number of canvas pixels and
    // the square covers the same pixels shifted: its fill centre moves by exactly that much.
    const shifts = [];
    for (const frame of [2, 5, 8, 10]) shifts.push((await centreAt(frame)) - start);
    assert.deepEqual(shifts, [80, 200, 320, 400]);
  });

  it('edits the easing of the tween in a dialog of its own, applied with "Apply"', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: TWEEN_FRAMES });
    const status = page.locator('.statusbar .status-text');
    await runItem(page, 0, 'Insert Tavrin Frame JSON');
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent === 'Insert Tavrin Frame JSON', null, { timeout: 5000 });
    await runItem(page, 4, 'Convert to motion tween');
    assert.equal(await status.textContent(), 'Convert to motion tween');
    const start = await stageCentreAt(page, 0);

    await runItem(page, 5, 'Edit motion tween easing');
    const dialog = page.getByRole('dialog', { name: 'Edit motion tween easing' });
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('footer button').allTextContents(), ['Apply', 'Cancel']);
    await dialog.getByRole('combobox', { name: 'Tween easing' }).selectOption('in');
    await dialog.getByRole('button', { name: 'Apply', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await status.textContent(), 'Edit motion tween easing');
    // Eased in, the square has covered less than half of its 400 units halfway through.
    const middle = (await stageCentreAt(page, 5)) - start;
    assert.ok(middle > 0 && middle < 200, `the square stands ${middle} pixels on at frame 6`);
    assert.equal(await stageCentreAt(page, 10) - start, 400);
  });
});

// The path of a motion tween of a graphic symbol instance, as "Convert to
// motion tween" makes it (the instance keeps its clock through the tween):
// the curve controls show the route under its handles and bend it with a
// drag, and "Edit live tween…" links the tween to a stage guide.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { graphicTweenProject as tweenProject } from './graphicTween.mjs';
import { openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { stagePixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const spanOf = (project) => project.layers[1].liveMotionSpans?.[0];

/** The 960 × 540 document sits at zoom 1 in the middle of the stage canvas. */
async function screenPoint(page, point) {
  const box = await page.locator('#drawing-stage').boundingBox();
  return { x: box.x + box.width / 2 + point.x - 480, y: box.y + box.height / 2 + point.y - 270 };
}

describe('the path of a graphic symbol motion tween', () => {
  it('shows its route under the curve controls and bends it with a drag of a control', async () => {
    const page = await openRecoveredEditor(browser, tweenProject());
    await page.locator('.layer-row', { hasText: 'Ball' }).first().click();
    await chooseMenuItem(page, 'Control', 'Edit live curve controls…');
    const panel = page.getByRole('region', { name: 'Live curve controls' });
    const status = panel.getByRole('status', { name: 'Live curve status' });
    await status.filter({ hasText: /Original control selected\.|No original/ }).waitFor();
    assert.match(await status.textContent(), /Original control selected\./);

    // The route's mark at frame 4 lies on the cubic's middle: 75 units above the straight line.
    const box = await page.locator('#drawing-stage').boundingBox();
    const mark = await screenPoint(page, { x: 300, y: 225 });
    await page.waitForFunction(() => true);
    assert.equal((await stagePixel(page, mark.x - box.x, mark.y - box.y)).slice(0, 7), '#007eaa');

    await panel.getByRole('checkbox', { name: 'Drag live curve controls' }).check();
    await panel.getByRole('checkbox', { name: 'Author live curve on release' }).check();
    const control = await screenPoint(page, { x: 100, y: 200 });
    await page.mouse.move(control.x + 2, control.y + 1);
    await page.mouse.down();
    await page.mouse.move(control.x + 20, control.y + 40, { steps: 4 });
    await page.mouse.move(control.x + 32, control.y + 61, { steps: 3 });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Edit live curve control');
    const saved = await recoveredProject(page, (project) => spanOf(project)?.path?.startX === 30);
    assert.deepEqual(spanOf(saved).path, { startX: 30, startY: -40, endX: 0, endY: -100 });
  });

  it('links the tween to a stage guide from "Edit live tween…"', async () => {
    const page = await openRecoveredEditor(browser, tweenProject());
    await chooseMenuItem(page, 'Control', 'Edit live tween…');
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('checkbox', { name: 'Include graphic symbol recipes' }).check();
    await dialog.getByRole('checkbox', { name: 'Edit live tween Ball frames 1–9' }).check();
    await dialog.getByRole('combobox', { name: 'Live trajectory mode' }).selectOption('guide');
    await dialog.getByRole('combobox', { name: 'Linked stage guide' }).selectOption({ index: 1 });
    await dialog.getByLabel('Guide offset X').fill('0');
    await dialog.getByLabel('Guide offset Y').fill('0');
    await dialog.getByRole('button', { name: 'Apply live tween changes' }).click();
    const saved = await recoveredProject(page, (project) => spanOf(project)?.guide !== undefined);
    const notices = await page.locator('.notice, [role="dialog"] [role="status"]').allTextContents();
    assert.deepEqual(spanOf(saved)?.guide, { layerId: 'rail', frame: 0, shapeId: 'line' }, notices.join(' | '));
    assert.equal(spanOf(saved).path, undefined);
  });
});

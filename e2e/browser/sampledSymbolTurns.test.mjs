// The sampled symbol stage of the symbol timeline dialog in Chromium: the
// square's rotation knob turns it a quarter turn, authored on release, and
// Escape during a knob drag puts the drafts back. A ticked selection set turns
// by its own knob, authored on release, and its whole track takes typed cubic
// controls; both stay after Apply, and Escape drops the trajectory preview.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
import { applySymbolTimeline, openSymbolTimelineAtFrame5, showSampledSymbolStage } from './recoveredEditor.mjs';
import { project, SCALE } from './sampledSymbolStageFixture.mjs';

/**
 * Presses the rotation knob that sits 32 pixels above the stage point
 * (125, 155) of the sampled symbol stage; answers the stage and the pivot's
 * page point, the button held.
 */
async function pressKnobAboutPivot(page, dialog) {
  const stage = dialog.locator('canvas[aria-label="Sampled symbol stage"]');
  await stage.scrollIntoViewIfNeeded();
  const box = await stage.boundingBox();
  const pivot = { x: box.x + ((20 + 125 * SCALE) * box.width) / 540, y: box.y + ((20 + 155 * SCALE) * box.height) / 330 };
  await page.mouse.move(pivot.x, pivot.y - 32);
  await page.mouse.down();
  return { stage, pivot };
}

/** Presses the rotation knob and turns it a quarter turn clockwise in six steps, the button still held; answers the stage. */
async function turnKnobAboutPivot(page, dialog) {
  const { stage, pivot } = await pressKnobAboutPivot(page, dialog);
  for (const degrees of [15, 30, 45, 60, 75, 90]) {
    const radians = (degrees * Math.PI) / 180;
    await page.mouse.move(pivot.x + 32 * Math.sin(radians), pivot.y - 32 * Math.cos(radians));
  }
  return stage;
}

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('sampled symbol stage', () => {
  it('turns the picked square a quarter turn by its rotation knob and keeps the turned key after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog, '@base / dot');
    await dialog.getByRole('checkbox', { name: 'Show sampled symbol rotation handle' }).check();
    // At frame 5 the square spans x 120 … 130 with its pivot at (125, 155).
    const stage = await turnKnobAboutPivot(page, dialog);
    await dialog.getByText('Unapplied rotation. Valid release authors one local edit.').waitFor();
    await eventually(async () => Math.round(Number(await dialog.getByRole('spinbutton', { name: 'Sampled symbol rotation angle' }).inputValue())), 90);
    await page.mouse.up();
    await stage.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 2);
    const turned = saved.symbols[0].timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'dot');
    assert.equal(Math.round(turned.rotation), 90, JSON.stringify(turned));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
  it('Escape during a knob drag restores the angle draft and the picked status', async () => {
    const { page, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog, '@base / dot');
    await dialog.getByRole('checkbox', { name: 'Show sampled symbol rotation handle' }).check();
    const { stage, pivot } = await pressKnobAboutPivot(page, dialog);
    await page.mouse.move(pivot.x + 32, pivot.y, { steps: 4 });
    await dialog.getByText('Unapplied rotation. Valid release authors one local edit.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.getByText('Picked @base / dot. Selection does not change artwork.').waitFor();
    await eventually(() => dialog.getByRole('spinbutton', { name: 'Sampled symbol rotation angle' }).inputValue(), '0');
    await page.mouse.up();
    assert.equal(await stage.count(), 1);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('turns a ticked selection a quarter turn by its rotation knob, authored on release, and keeps the turned key after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog);
    await dialog.getByRole('checkbox', { name: 'Select multiple sampled symbol units' }).check();
    await dialog.getByRole('group', { name: 'Sampled symbol selection units' }).getByRole('checkbox', { name: '@base / dot' }).check();
    await dialog.getByRole('radio', { name: 'Rotate sampled symbol selection' }).check();
    await dialog.getByRole('checkbox', { name: 'Drag sampled symbol selection rotation handle' }).check();
    await dialog.getByRole('checkbox', { name: 'Author sampled symbol selection rotation on release' }).check();
    await dialog.getByText('Pivot (125, 155)').waitFor();
    // The selection's pivot is the square's centre (125, 155).
    const stage = await turnKnobAboutPivot(page, dialog);
    await eventually(async () => Math.round(Number(await dialog.getByRole('spinbutton', { name: 'Sampled symbol selection rotation degrees' }).inputValue())), 90);
    await page.mouse.up();
    await stage.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 2);
    const turned = saved.symbols[0].timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'dot');
    assert.equal(Math.round(turned.rotation), 90, JSON.stringify(turned));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('commits typed whole-track cubic controls of a ticked track and keeps the new path after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog);
    await dialog.getByRole('checkbox', { name: 'Select multiple sampled symbol units' }).check();
    await dialog.getByRole('checkbox', { name: 'Edit sampled symbol selection trajectories' }).check();
    await dialog.getByText('Choose original units to edit complete tracks.').waitFor();
    await dialog.getByRole('group', { name: 'Sampled symbol selection units' }).getByRole('checkbox', { name: '@base / dot' }).check();
    const track = dialog.getByRole('group', { name: 'Trajectory track @base' });
    await track.getByRole('spinbutton', { name: 'Symbol selection trajectory @base start Y' }).fill('-40');
    await track.getByRole('spinbutton', { name: 'Symbol selection trajectory @base end Y' }).fill('-40');
    await dialog.getByRole('button', { name: 'Preview symbol selection trajectories' }).click();
    await dialog.getByRole('status', { name: 'Symbol selection trajectory proposal' }).getByText('Proposed whole-track trajectories').waitFor();
    await dialog.getByRole('button', { name: 'Commit symbol selection trajectories' }).click();
    await dialog.locator('canvas[aria-label="Sampled symbol stage"]').waitFor({ state: 'detached' });
    await dialog.getByText('Trajectory · 1 units · 1 tracks · 1 artwork members').waitFor();
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => each.symbols[0].timeline.motionSpans?.[0]?.path?.startY === -40);
    const [span] = saved.symbols[0].timeline.motionSpans;
    assert.deepEqual([span.start, span.end, span.path.startX, span.path.startY, span.path.endX, span.path.endY], [0, 9, 0, -40, 0, -40]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('Escape on the stage discards the selection trajectory preview and keeps the typed controls', async () => {
    const { page, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog);
    await dialog.getByRole('checkbox', { name: 'Select multiple sampled symbol units' }).check();
    await dialog.getByRole('checkbox', { name: 'Edit sampled symbol selection trajectories' }).check();
    await dialog.getByRole('group', { name: 'Sampled symbol selection units' }).getByRole('checkbox', { name: '@base / dot' }).check();
    const startY = dialog.getByRole('spinbutton', { name: 'Symbol selection trajectory @base start Y' });
    await startY.fill('-25');
    await dialog.getByRole('button', { name: 'Preview symbol selection trajectories' }).click();
    const proposal = dialog.getByRole('status', { name: 'Symbol selection trajectory proposal' });
    await proposal.waitFor();
    await dialog.locator('canvas[aria-label="Sampled symbol stage"]').focus();
    await page.keyboard.press('Escape');
    await proposal.waitFor({ state: 'detached' });
    assert.equal(await startY.inputValue(), '-25');
    assert.equal(await dialog.locator('canvas[aria-label="Sampled symbol stage"]').count(), 1);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

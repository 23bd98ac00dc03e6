// The selection set of the sampled motion stage: on a frame inside the
// remembered spans of two layers, "Select multiple units" shows the set, both
// units are ticked, a typed move is previewed and committed as one undo step
// that promotes both tracks at the frame with the offset applied; dragging
// a selected square on the stage proposes the move it made.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { minimalDocument, openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { stageColourBox, undoLabel, waitForUndoLabel } from './stageChecks.mjs';
import { showSampledStage } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const FILLS = { p: '#3366cc', q: '#cc6633' };
const square = (id, x, y) => ({ id, kind: 'rectangle', x, y, width: 60, height: 60, rotation: 0, strokeWidth: 1, fill: FILLS[id], stroke: FILLS[id], points: [] });

/** A layer whose square moves from x 100 to x 300 over frames 0–10 at height y, remembered with linear easing. */
function rememberedLayer(id, shapeId, y) {
  const keys = Array.from({ length: 11 }, (_, frame) => ({ frame, shapes: [square(shapeId, 100 + frame * 20, y)] }));
  const baseline = JSON.stringify(keys.slice(1, 10));
  return { id, name: id.toUpperCase(), visible: true, locked: false, keys, motionSpans: [{ id: `span-${id}`, start: 0, end: 10, ease: 'linear', baseline }] };
}

const PROJECT = { ...minimalDocument, duration: 11, layers: [rememberedLayer('a', 'p', 100), rememberedLayer('b', 'q', 300)] };

/** Opens the sampled stage at frame 5 with "Select multiple units" on and both units ticked; answers the panel. */
async function tickedSet(page) {
  const panel = await showSampledStage(page, 4);
  await panel.getByRole('checkbox', { name: 'Select multiple units' }).check();
  await panel.getByRole('checkbox', { name: 'Sampled unit a/p' }).check();
  await panel.getByRole('checkbox', { name: 'Sampled unit b/q' }).check();
  await panel.getByLabel('Sampled selection readout').filter({ hasText: '2 units · 2 tracks · 2 artwork members' }).waitFor();
  return panel;
}

const keyAt = (project, layerId, frame) => project.layers.find((layer) => layer.id === layerId).keys.find((key) => key.frame === frame);
const spansOf = (project, layerId) => project.layers.find((layer) => layer.id === layerId).motionSpans.map((span) => [span.start, span.end]);

describe('the sampled selection set', () => {
  it('previews a typed move of two ticked units and commits it as one promotion of both tracks', async () => {
    const page = await openRecoveredEditor(browser, PROJECT);
    const before = await undoLabel(page);
    const panel = await tickedSet(page);
    assert.equal(await panel.getByRole('checkbox', { name: 'Drag the original selected artwork to set offsets' }).isChecked(), false);

    const preview = panel.getByRole('button', { name: 'Preview sampled selection translation', exact: true });
    await panel.getByRole('spinbutton', { name: 'X offset' }).fill('10');
    await panel.getByRole('spinbutton', { name: 'X offset' }).press('Tab');
    await panel.getByRole('spinbutton', { name: 'Y offset' }).fill('-20');
    await panel.getByRole('spinbutton', { name: 'Y offset' }).press('Tab');
    await preview.click();
    await panel.getByText('Proposed selection translation · 10, -20', { exact: true }).waitFor();
    // A preview leaves the document as it was.
    assert.equal(await undoLabel(page), before);

    await panel.getByRole('button', { name: 'Commit sampled selection translation', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Promote and translate sampled selection');
    await panel.waitFor({ state: 'detached' });
    // Both tracks' squares stay selected, across the two layers.
    assert.equal(await page.locator('.selection-tool-options select').first().inputValue(), 'visible');
    const promoted = await recoveredProject(page, (project) => spansOf(project, 'a').length === 2);
    for (const [layerId, shapeId, y] of [['a', 'p', 100], ['b', 'q', 300]]) {
      assert.deepEqual(spansOf(promoted, layerId), [[0, 4], [4, 10]], layerId);
      const shape = keyAt(promoted, layerId, 4).shapes.find((candidate) => candidate.id === shapeId);
      assert.deepEqual([shape.x, shape.y], [190, y - 20], layerId);
    }

    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, before);
    const restored = await recoveredProject(page, (project) => spansOf(project, 'a').length === 1);
    assert.deepEqual([spansOf(restored, 'a'), spansOf(restored, 'b')], [[[0, 10]], [[0, 10]]]);
  });

  it('proposes the move a drag of a selected square made, and commits it', async () => {
    const page = await openRecoveredEditor(browser, PROJECT);
    const panel = await tickedSet(page);
    await panel.getByRole('checkbox', { name: 'Drag the original selected artwork to set offsets' }).check();
    const canvas = await page.locator('#drawing-stage').boundingBox();
    const box = await stageColourBox(page, [0x33, 0x66, 0xcc]);
    const start = { x: canvas.x + (box.left + box.right) / 2, y: canvas.y + box.top + 10 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    for (const step of [10, 20, 30, 40]) await page.mouse.move(start.x + step, start.y);
    await page.mouse.up();
    const line = panel.getByText(/^Proposed selection translation · /);
    await line.waitFor();
    const [x, y] = (await line.textContent()).replace('Proposed selection translation · ', '').split(', ').map(Number);
    // The pointer ends 40 CSS pixels right of the press, 40 units at zoom 1.
    assert.deepEqual([x, y], [40, 0]);

    await panel.getByRole('button', { name: 'Commit sampled selection translation', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Promote and translate sampled selection');
    const promoted = await recoveredProject(page, (project) => spansOf(project, 'b').length === 2);
    assert.deepEqual(keyAt(promoted, 'b', 4).shapes.map((shape) => [shape.x, shape.y]), [[180 + x, 300]]);
  });
});

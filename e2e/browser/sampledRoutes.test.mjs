// Route edits of one sampled root on the sampled motion stage: on a frame
// inside a remembered span the square is picked, its root trajectory is
// selected, a cubic control is typed, previewed and committed as one undo
// step that stores the new path without splitting the span; Undo restores it.
// With its drag options on, the start control is dragged on the stage and the
// release authors the moved control as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { fixtureSquare, minimalDocument, openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';
import { showSampledStage } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** Square "p" moving from x 100 to x 300 at height 100 over frames 0–10, remembered linearly; `paint` recolours it. */
function movingTrack(paint = {}) {
  const keys = Array.from({ length: 11 }, (_, frame) => ({ frame, shapes: [{ ...fixtureSquare('p', 100 + frame * 20, 100), ...paint }] }));
  return { ...minimalDocument.layers[0], id: 'a', name: 'Track A', keys, motionSpans: [{ id: 'a-span', start: 0, end: 10, ease: 'linear', baseline: JSON.stringify(keys.slice(1, 10)) }] };
}

const PROJECT = { ...minimalDocument, duration: 20, layers: [movingTrack()] };
const BLUE = { fill: '#3366cc', stroke: '#3366cc', strokeWidth: 1 };

/** Shows the sampled stage at frame 5 (index 4) with the square picked. */
async function pickedAtFrame5(page) {
  const stage = await showSampledStage(page, 4);
  await stage.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });
  return stage;
}

/** The page box of the stage pixels in the blue of the square. */
async function blueBox(page) {
  const box = await page.waitForFunction(() => {
    const canvas = document.getElementById('drawing-stage');
    const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
    for (let i = 0; i < data.length; i += 4) {
      if (Math.abs(data[i] - 0x33) <= 2 && Math.abs(data[i + 1] - 0x66) <= 2 && Math.abs(data[i + 2] - 0xcc) <= 2 && data[i + 3] === 255) {
        const x = (i / 4) % width;
        const y = Math.floor(i / 4 / width);
        [left, right, top, bottom] = [Math.min(left, x), Math.max(right, x), Math.min(top, y), Math.max(bottom, y)];
      }
    }
    if (left === Infinity) return null;
    const rect = canvas.getBoundingClientRect();
    const scale = rect.width / canvas.width;
    return { left: rect.left + left * scale, top: rect.top + top * scale, right: rect.left + (right + 1) * scale, bottom: rect.top + (bottom + 1) * scale };
  });
  return box.jsonValue();
}

describe('sampled root routes', () => {
  it('types a cubic control of the picked root, previews it and commits one undo step', async () => {
    const page = await openRecoveredEditor(browser, PROJECT);
    const stage = await showSampledStage(page, 4);
    await stage.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });
    const select = stage.getByRole('button', { name: 'Select original sampled root trajectory', exact: true });
    await select.and(page.locator(':enabled')).waitFor();
    await select.click();

    const startY = stage.getByRole('spinbutton', { name: 'Sampled root trajectory startY' });
    assert.equal(await startY.inputValue(), '0');
    await startY.fill('-40');
    await startY.press('Tab');
    await stage.getByRole('button', { name: 'Preview sampled root trajectory', exact: true }).click();
    await stage.getByText('Proposed root-trajectory · not applied.', { exact: true }).waitFor();
    await stage.getByRole('button', { name: 'Commit sampled root trajectory', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Edit sampled root translation trajectory');
    await stage.waitFor({ state: 'detached' });

    const path = (project) => project.layers[0].motionSpans?.[0]?.path ?? null;
    const saved = await recoveredProject(page, (project) => path(project) !== null);
    assert.deepEqual(path(saved), { startX: 0, startY: -40, endX: 0, endY: 0 });
    assert.deepEqual(saved.layers[0].motionSpans.map((span) => [span.start, span.end]), [[0, 10]]);
    // B(0.4) with controls (100, 60) and (300, 100): x 100·0.648 + 300·0.352, y 100 + 3·0.4·0.6²·(−40).
    const square = saved.layers[0].keys.find((key) => key.frame === 4).shapes[0];
    assert.deepEqual([square.x, square.y].map((value) => Math.round(value * 100) / 100), [170.4, 82.72]);

    await page.keyboard.press('Control+z');
    const undone = await recoveredProject(page, (project) => path(project) === null);
    assert.equal(path(undone), null);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('drags the start control of the picked root and authors it on release', async () => {
    const page = await openRecoveredEditor(browser, { ...PROJECT, layers: [movingTrack(BLUE)] });
    const stage = await pickedAtFrame5(page);
    await stage.getByRole('button', { name: 'Select original sampled root trajectory', exact: true }).click();
    await stage.getByRole('checkbox', { name: 'Drag original cubic control drafts' }).check();
    await stage.getByRole('checkbox', { name: 'Author cubic control on valid release' }).check();

    // At frame 4 the 40-unit square is centred on (200, 120); the start control hangs from the start position (100, 100). The pick
    // outline covers the square's rim, so the measured unit is a few percent short: the press still lands within the 9-pixel reach.
    const box = await blueBox(page);
    const unit = (box.right - box.left) / 40;
    const control = { x: (box.left + box.right) / 2 - 100 * unit, y: (box.top + box.bottom) / 2 - 20 * unit };
    await page.mouse.move(control.x, control.y);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    await page.mouse.move(control.x + 3, control.y - 40 * unit, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    await waitForUndoLabel(page, 'Undo Edit sampled root cubic control on release');

    const path = (project) => project.layers[0].motionSpans?.[0]?.path ?? null;
    const saved = await recoveredProject(page, (project) => path(project) !== null);
    const { startX, startY, endX, endY } = path(saved);
    assert.deepEqual([startX, endX, endY], [0, 0, 0]);
    // Shift kept only the vertical part of the drag: about 40 units up.
    assert.ok(Math.abs(startY + 40) < 5, `startY ${startY}`);
    assert.deepEqual(saved.layers[0].motionSpans.map((span) => [span.start, span.end]), [[0, 10]]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

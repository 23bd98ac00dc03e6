// Route edits of one sampled root on the sampled motion stage: on a frame
// inside a remembered span the square is picked, its root trajectory is
// selected, a cubic control is typed, previewed and committed as one undo
// step that stores the new path without splitting the span; Undo restores it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { fixtureSquare, minimalDocument, openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';
import { cellPoint } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

/** Square "p" moving from x 100 to x 300 at height 100 over frames 0–10, remembered linearly. */
function movingTrack() {
  const keys = Array.from({ length: 11 }, (_, frame) => ({ frame, shapes: [fixtureSquare('p', 100 + frame * 20, 100)] }));
  return { ...minimalDocument.layers[0], id: 'a', name: 'Track A', keys, motionSpans: [{ id: 'a-span', start: 0, end: 10, ease: 'linear', baseline: JSON.stringify(keys.slice(1, 10)) }] };
}

const PROJECT = { ...minimalDocument, duration: 20, layers: [movingTrack()] };

describe('sampled root routes', () => {
  it('types a cubic control of the picked root, previews it and commits one undo step', async () => {
    const page = await openRecoveredEditor(browser, PROJECT);
    const inside = await cellPoint(page, 4);
    await page.mouse.click(inside.x, inside.y - 27);
    await page.locator('.timeline-readout', { hasText: /^Frame 5 \// }).waitFor();
    await chooseMenuItem(page, 'Control', 'Show sampled motion on stage');
    const stage = page.getByRole('region', { name: 'Sampled motion stage' });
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
});

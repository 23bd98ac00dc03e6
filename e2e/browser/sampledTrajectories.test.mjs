// Whole-track trajectories on the sampled motion stage: with "Select multiple
// units" and "Edit whole-track trajectories" on, two tracks each moved by a
// remembered span are chosen whole, their cubic offsets typed, previewed as a
// proposal and committed as one undo step that stores the new controls; Undo
// restores the straight spans.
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

/** A track whose square `id` moves from x 100 to x 300 at height `y` over frames 0–10, remembered linearly. */
function movingTrack(layerId, name, id, y) {
  const keys = Array.from({ length: 11 }, (_, frame) => ({ frame, shapes: [fixtureSquare(id, 100 + frame * 20, y)] }));
  const baseline = JSON.stringify(keys.slice(1, 10));
  return { ...minimalDocument.layers[0], id: layerId, name, keys, motionSpans: [{ id: `${layerId}-span`, start: 0, end: 10, ease: 'linear', baseline }] };
}

const PROJECT = { ...minimalDocument, duration: 20, layers: [movingTrack('a', 'Track A', 'p', 100), movingTrack('b', 'Track B', 'q', 300)] };

describe('whole-track trajectories of a sampled selection', () => {
  it('edits two whole tracks numerically, previews, commits one undo step and undoes it', async () => {
    const page = await openRecoveredEditor(browser, PROJECT);
    const stage = await showSampledStage(page, 5);
    await stage.getByRole('checkbox', { name: 'Select multiple units' }).check();
    await stage.getByRole('checkbox', { name: 'Edit whole-track trajectories' }).check();
    const panel = stage.getByRole('group', { name: 'Whole-track trajectories' });
    await panel.getByText('Choose original units to edit complete tracks.', { exact: true }).waitFor();

    await stage.getByRole('checkbox', { name: 'Sampled unit a/p' }).check();
    await stage.getByRole('checkbox', { name: 'Sampled unit b/q' }).check();
    await panel.getByText('2 units · 2 tracks · 2 artwork members', { exact: true }).waitFor();
    assert.equal(await panel.getByRole('spinbutton', { name: 'Track B end Y' }).inputValue(), '0');

    const typed = [
      ['Track A start Y', '-40'],
      ['Track A end Y', '-40'],
      ['Track B start X', '10'],
      ['Track B end X', '-10'],
    ];
    for (const [name, value] of typed) {
      await panel.getByRole('spinbutton', { name }).fill(value);
      await panel.getByRole('spinbutton', { name }).press('Tab');
    }
    await panel.getByRole('button', { name: 'Preview selection trajectories', exact: true }).click();
    await panel.getByText('Proposed whole-track trajectories', { exact: true }).waitFor();
    await panel.getByRole('button', { name: 'Commit selection trajectories', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Edit sampled selection trajectories');
    await stage.waitFor({ state: 'detached' });
    await page.locator('.statusbar .status-text', { hasText: 'Trajectory · 2 units · 2 tracks · 2 artwork members' }).waitFor();
    // Both tracks' squares stay selected, across the two layers.
    assert.equal(await page.locator('.selection-tool-options select').first().inputValue(), 'visible');

    const paths = (project) => project.layers.map((layer) => layer.motionSpans?.[0]?.path ?? null);
    const saved = await recoveredProject(page, (project) => paths(project)[0] !== null);
    assert.deepEqual(paths(saved), [
      { startX: 0, startY: -40, endX: 0, endY: -40 },
      { startX: 10, startY: 0, endX: -10, endY: 0 },
    ]);
    assert.deepEqual(
      saved.layers.map((layer) => layer.keys.map((key) => key.frame)),
      [0, 1].map(() => [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]),
    );

    await page.keyboard.press('Control+z');
    const undone = await recoveredProject(page, (project) => paths(project)[0] === null);
    assert.deepEqual(paths(undone), [null, null]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('drags the start circle of one track and authors both tracks on release', async () => {
    const page = await openRecoveredEditor(browser, PROJECT);
    const stage = await showSampledStage(page, 5);
    await stage.getByRole('checkbox', { name: 'Select multiple units' }).check();
    await stage.getByRole('checkbox', { name: 'Edit whole-track trajectories' }).check();
    const panel = stage.getByRole('group', { name: 'Whole-track trajectories' });
    await stage.getByRole('checkbox', { name: 'Sampled unit a/p' }).check();
    await stage.getByRole('checkbox', { name: 'Sampled unit b/q' }).check();
    await panel.getByRole('spinbutton', { name: 'Track B end X' }).fill('-10');
    await panel.getByRole('spinbutton', { name: 'Track B end X' }).press('Tab');
    await panel.getByRole('checkbox', { name: 'Drag original cubic controls' }).check();
    await panel.getByRole('checkbox', { name: 'Author complete trajectories on release' }).check();
    await panel.getByText('Drag the original circle. Shift constrains a document axis.', { exact: false }).waitFor();
    assert.equal(await panel.getByRole('combobox', { name: 'Track' }).inputValue(), 'a');
    assert.equal(await panel.getByRole('combobox', { name: 'Control' }).inputValue(), 'start');

    const circle = await page.waitForFunction(START_CIRCLE);
    const { x, y } = await circle.jsonValue();
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 20, { steps: 4 });
    await page.mouse.move(x, y - 40, { steps: 4 });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Edit sampled selection trajectories');
    const saved = await recoveredProject(page, (project) => project.layers[0].motionSpans?.[0]?.path !== undefined);
    const [a, b] = saved.layers.map((layer) => layer.motionSpans[0].path);
    assert.ok(Math.abs(a.startX) < 1 && a.startY < -10 && a.endX === 0 && a.endY === 0, JSON.stringify(a));
    assert.deepEqual(b, { startX: 0, startY: 0, endX: -10, endY: 0 });
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

/** The centre, in CSS pixels of the page, of the topmost start circle (Track A's), or null. */
const START_CIRCLE = `(() => {
  const canvas = document.getElementById('drawing-stage');
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let count = 0, sx = 0, sy = 0, top = -1;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] === 0x0b && data[i + 1] === 0x7a && data[i + 2] === 0x75) {
      const p = i / 4;
      const y = Math.floor(p / canvas.width);
      if (top < 0) top = y;
      if (y - top > 40) break;
      sx += p % canvas.width;
      sy += y;
      count += 1;
    }
  }
  if (count === 0) return null;
  const box = canvas.getBoundingClientRect();
  return { x: box.left + ((sx / count) * box.width) / canvas.width, y: box.top + ((sy / count) * box.height) / canvas.height };
})()`;

// The live curve controls on a recovered document with one live root route:
// a drag of a cubic control on the stage authored on release, which leaves
// the controls open over the bent route for the next drag, and a numeric
// commit from the keyboard, each published as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { fixtureSquare, minimalDocument as minimal, openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = (x) => fixtureSquare('a', x, 300);

/** "Ink" moves a from (100, 300) to (500, 300) over frames 0–8, its controls 100 units above both ends. */
function curveProject() {
  const ink = {
    id: 'ink',
    name: 'Ink',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: [square(100)] },
      { frame: 8, shapes: [square(500)] },
    ],
    liveMotionSpans: [{ id: 'ink-live', start: 0, end: 8, ease: 'linear', path: { startX: 0, startY: -100, endX: 0, endY: -100 } }],
  };
  return { ...minimal, duration: 12, layers: [ink] };
}

const pathOf = (project) => project.layers[0].liveMotionSpans?.[0]?.path;
const changedPath = (expected) => (project) => JSON.stringify(pathOf(project)) === JSON.stringify(expected);

async function openCurveControls(page) {
  await chooseMenuItem(page, 'Control', 'Edit live curve controls…');
  const panel = page.getByRole('region', { name: 'Live curve controls' });
  await panel.getByRole('status', { name: 'Live curve status' }).filter({ hasText: 'Original control selected.' }).waitFor();
  return panel;
}

/** The 960 × 540 document sits at zoom 1 in the middle of the stage canvas. */
async function screenPoint(page, point) {
  const box = await page.locator('#drawing-stage').boundingBox();
  return { x: box.x + box.width / 2 + point.x - 480, y: box.y + box.height / 2 + point.y - 270 };
}

describe('live curve controls', () => {
  it('drags the start control on the stage and authors it on release as one undo step', async () => {
    const page = await openRecoveredEditor(browser, curveProject());
    const panel = await openCurveControls(page);
    assert.equal(await panel.getByLabel('Live curve document X').inputValue(), '100');
    assert.equal(await panel.getByLabel('Live curve document Y').inputValue(), '200');
    await panel.getByRole('checkbox', { name: 'Drag live curve controls' }).check();
    await panel.getByRole('checkbox', { name: 'Author live curve on release' }).check();

    const start = await screenPoint(page, { x: 100, y: 200 });
    await page.mouse.move(start.x + 3, start.y - 2);
    await page.mouse.down();
    await page.mouse.move(start.x + 20, start.y + 10, { steps: 4 });
    await page.mouse.move(start.x + 33, start.y + 18, { steps: 3 });
    await page.mouse.up();

    await waitForUndoLabel(page, 'Undo Edit live curve control');
    const saved = await recoveredProject(page, changedPath({ startX: 30, startY: -80, endX: 0, endY: -100 }));
    assert.deepEqual(pathOf(saved), { startX: 30, startY: -80, endX: 0, endY: -100 });
    assert.deepEqual(saved.layers[0].keys, curveProject().layers[0].keys);

    // The controls stay open over the bent route: the same control at its new place, still dragged and authored on release.
    await eventually(() => panel.getByLabel('Live curve document X').inputValue(), '130');
    assert.equal(await panel.getByLabel('Live curve document Y').inputValue(), '220');
    assert.match(await panel.getByRole('status', { name: 'Live curve status' }).textContent(), /^Original control selected\./);
    assert.equal(await panel.getByRole('checkbox', { name: 'Drag live curve controls' }).isChecked(), true);
    assert.equal(await panel.getByRole('checkbox', { name: 'Author live curve on release' }).isChecked(), true);
    await page.screenshot({ path: '/tmp/h3/curve-kept.png' });

    // A second drag of the control from there is a second undo step.
    const moved = await screenPoint(page, { x: 130, y: 220 });
    await page.mouse.move(moved.x, moved.y);
    await page.mouse.down();
    await page.mouse.move(moved.x + 10, moved.y, { steps: 3 });
    await page.mouse.move(moved.x + 20, moved.y, { steps: 3 });
    await page.mouse.up();
    const again = await recoveredProject(page, changedPath({ startX: 50, startY: -80, endX: 0, endY: -100 }));
    assert.deepEqual(pathOf(again), { startX: 50, startY: -80, endX: 0, endY: -100 });
    await eventually(() => panel.getByLabel('Live curve document X').inputValue(), '150');
  });

  it('commits a typed end control target from the keyboard', async () => {
    const page = await openRecoveredEditor(browser, curveProject());
    const panel = await openCurveControls(page);
    const control = panel.getByRole('combobox', { name: 'Live curve control' });
    await control.focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await panel.getByLabel('Live curve document X').inputValue(), '500');
    const y = panel.getByLabel('Live curve document Y');
    await y.focus();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('150.5');
    await page.keyboard.press('Tab');
    await panel.getByText('Numeric target changed. Preview or Commit prepares it freshly.').waitFor();
    await panel.getByRole('button', { name: 'Commit live curve control' }).focus();
    await page.keyboard.press('Enter');

    await waitForUndoLabel(page, 'Undo Edit live curve control');
    const expected = { startX: 0, startY: -100, endX: 0, endY: -149.5 };
    const saved = await recoveredProject(page, changedPath(expected));
    assert.deepEqual(pathOf(saved), expected);
  });
});

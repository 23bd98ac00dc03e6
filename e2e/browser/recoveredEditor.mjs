// An editor tab opened on a fixture through the recovery cache, the project
// the editor keeps writing back to that cache, the minimal document fixture
// the recovered documents are built from, a symbol's timeline dialog opened on
// such a fixture with its sampled stage, and the dialog's draft saved back
// into that project.
import { readFileSync } from 'node:fs';
import { openSymbolTimeline, setSymbolTimelineRange } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

/** The front end's minimal document fixture. */
export const minimalDocument = JSON.parse(readFileSync(new URL('../../frontend/document/fixtures/minimal.json', import.meta.url), 'utf8'));

/** The minimal fixture's first shape as the 40 × 40 square `id` at (x, y). */
export const fixtureSquare = (id, x, y) => ({ ...minimalDocument.layers[0].keys[0].shapes[0], id, x, y, width: 40, height: 40 });

/** The fill of the sliding square, as the stage canvas reads it. */
export const SLIDING_SQUARE_FILL = [0x2a, 0x6f, 0xdb];
const slidingSquareAt = (x) => ({ id: 'square', kind: 'rectangle', x, y: 100, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
/** A 40-pixel square a live tween slides from x 0 at frame 0 to x 400 at frame 10, 40 pixels a frame. */
export const slidingSquare = {
  schemaVersion: 59, id: 'onion-tween', name: 'Onion tween', width: 640, height: 360, fps: 24, background: '#ffffff', duration: 12,
  layers: [{
    id: 'track', name: 'Track', visible: true, locked: false,
    keys: [{ frame: 0, shapes: [slidingSquareAt(0)] }, { frame: 10, shapes: [slidingSquareAt(400)] }],
    liveMotionSpans: [{ id: 'slide', start: 0, end: 10, ease: 'linear' }],
  }],
  assets: [],
};

/** Accepts the recovery notice and waits for it to close. */
export async function recoverChanges(page) {
  await page.locator('.recovery-notice .recover-changes').click();
  await page.locator('.recovery-notice').waitFor({ state: 'detached' });
}

/** The editor with `project` seeded in the recovery cache and recovered. */
export async function openRecoveredEditor(browser, project, { viewport = { width: 1600, height: 1000 } } = {}) {
  const page = await browser.openEditor({
    viewport,
    seed: (text) => localStorage.setItem('tavrin-recovery-v1', text),
    seedArgument: JSON.stringify({ project, folder: null, manifest: null }),
  });
  await recoverChanges(page);
  return page;
}

/** The recovered project once the recovery cache holds one the test accepts (or the last one after 5 s). */
export async function recoveredProject(page, test) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const text = await page.evaluate(() => localStorage.getItem('tavrin-recovery-v1'));
    const saved = text ? JSON.parse(text).project : undefined;
    if ((saved && test(saved)) || Date.now() > deadline) return saved;
    await page.waitForTimeout(50);
  }
}

/**
 * Creates remembered motion over the symbol timeline dialog's range (whose
 * created key at frame 3 it waits for), applies the timeline, saves the
 * symbol, and answers the recovered project once its first symbol holds the
 * motion span.
 */
export async function saveRememberedSymbolMotion(page, workspace, dialog) {
  await dialog.getByRole('button', { name: 'Create remembered symbol motion', exact: true }).click();
  await dialog.getByRole('button', { name: 'Artwork, frame 3, key' }).waitFor();
  return applySymbolTimeline(page, workspace, dialog, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 1);
}

/**
 * Applies the symbol timeline dialog, saves the symbol and returns to the
 * scene, and answers the recovered project once it is one that `test` accepts.
 */
export async function applySymbolTimeline(page, workspace, dialog, test) {
  await dialog.getByRole('button', { name: 'Apply symbol timeline' }).click();
  await dialog.waitFor({ state: 'detached' });
  await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
  await workspace.waitFor({ state: 'detached' });
  await waitForUndoLabel(page, 'Undo Edit symbol timeline');
  return recoveredProject(page, test);
}

/**
 * The editor recovered on `project` with the timeline dialog of its first
 * symbol open at the artwork cell of frame 5; unless `remember` is false, the
 * symbol's motion over frames 1–10 is remembered first (by matching nodes
 * when `matchingNodes` is set).
 */
export async function openSymbolTimelineAtFrame5(browser, project, { remember = true, matchingNodes = false } = {}) {
  const page = await openRecoveredEditor(browser, project);
  const { workspace, dialog } = await openSymbolTimeline(page, project.symbols[0].name);
  if (remember) {
    await setSymbolTimelineRange(dialog, 1, 10);
    if (matchingNodes) await dialog.getByRole('checkbox', { name: 'Remember matching nodes', exact: true }).check();
    await dialog.getByRole('button', { name: 'Create remembered symbol motion', exact: true }).click();
  }
  await dialog.getByRole('button', { name: /^Artwork, frame 5, / }).click();
  return { page, workspace, dialog };
}

/**
 * Shows the sampled symbol stage of the timeline dialog and waits for its
 * prompt; with `label`, also picks that artwork from its list and waits for
 * the pick. Answers the stage's canvas.
 */
export async function showSampledSymbolStage(dialog, label) {
  await dialog.getByRole('checkbox', { name: 'Show sampled symbol stage' }).check();
  await dialog.getByText('Pick sampled artwork on the canvas or in the list. Selection does not change artwork.').waitFor();
  if (label !== undefined) {
    await dialog.getByLabel('Sampled symbol artwork', { exact: true }).selectOption({ label });
    await dialog.getByText(`Picked ${label}. Selection does not change artwork.`).waitFor();
  }
  return dialog.locator('canvas[aria-label="Sampled symbol stage"]');
}

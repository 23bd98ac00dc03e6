// An editor tab opened on a fixture through the recovery cache, the project
// the editor keeps writing back to that cache, the minimal document fixture
// the recovered documents are built from, and a symbol's remembered motion
// saved back into that project.
import { readFileSync } from 'node:fs';
import { waitForUndoLabel } from './stageChecks.mjs';

/** The front end's minimal document fixture. */
export const minimalDocument = JSON.parse(readFileSync(new URL('../../frontend/document/fixtures/minimal.json', import.meta.url), 'utf8'));

/** The minimal fixture's first shape as the 40 × 40 square `id` at (x, y). */
export const fixtureSquare = (id, x, y) => ({ ...minimalDocument.layers[0].keys[0].shapes[0], id, x, y, width: 40, height: 40 });

/** Accepts the recovery notice and waits for it to close. */
export async function recoverChanges(page) {
  await page.locator('.recovery-notice .recover-changes').click();
  await page.locator('.recovery-notice').waitFor({ state: 'detached' });
}

/** The editor with `project` seeded in the recovery cache and recovered. */
export async function openRecoveredEditor(browser, project, { viewport = { width: 1600, height: 1000 } } = {}) {
  const page = await browser.openEditor({
    viewport,
    initScript: (text) => localStorage.setItem('tavrin-recovery-v1', text),
    initArgument: JSON.stringify({ project, folder: null, manifest: null }),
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
  await dialog.getByRole('button', { name: 'Apply symbol timeline' }).click();
  await dialog.waitFor({ state: 'detached' });
  await workspace.getByRole('button', { name: 'Save and return to scene' }).click();
  await workspace.waitFor({ state: 'detached' });
  await waitForUndoLabel(page, 'Undo Edit symbol timeline');
  return recoveredProject(page, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 1);
}

// An editor tab opened on a fixture through the recovery cache, the project
// the editor keeps writing back to that cache, and the minimal document
// fixture the recovered documents are built from.
import { readFileSync } from 'node:fs';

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

// An editor tab opened on a fixture through the recovery cache, and the
// project the editor keeps writing back to that cache.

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

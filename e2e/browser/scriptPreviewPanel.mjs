// The editor opened on a fixture in Chromium with Control > "Preview saved
// scripts…" open over it, as the preview panel's browser tests start.
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';

/** Answers the browser, the editor page and the open panel's dialog. */
export async function openScriptPreview(project) {
  const browser = await startBrowser();
  const page = await openRecoveredEditor(browser, project);
  await chooseMenuItem(page, 'Control', 'Preview saved scripts…');
  const panel = page.getByRole('dialog', { name: 'Preview saved scripts' });
  await panel.waitFor();
  return { browser, page, panel };
}

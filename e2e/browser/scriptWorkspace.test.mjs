// The script workspace in Chromium: a project's TypeScript file opened in a
// tab beside the frame script, edited, saved to the folder with Ctrl+S,
// read-only project data, closing a tab with unsaved changes, and the editor
// popped out into a window of its own (by its button or the Window menu)
// and docked back with its draft.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';

let browser;
let root;
before(async () => {
  root = mkdtempSync(join(tmpdir(), 'tavrin-script-files-'));
  browser = await startBrowser({ projectsRoot: root, oneTab: true });
});
after(async () => {
  await browser?.close();
  rmSync(root, { recursive: true, force: true });
});

async function savedEditor(name) {
  const page = await browser.openEditor();
  await chooseMenuItem(page, 'File', 'Save');
  await page.locator('.file-dialog .name-input').fill(name);
  await page.locator('.file-dialog button[type="submit"]').click();
  await page.locator('.saved-state', { hasText: 'Saved to folder' }).waitFor();
  await chooseMenuItem(page, 'Control', 'Edit current frame source…');
  const panel = page.getByRole('dialog', { name: 'Edit frame source' });
  await panel.locator('.cm-content').first().waitFor();
  return { page, panel, folder: join(root, `${name}.tvn`) };
}

const tabs = (panel) => panel.getByRole('tablist', { name: 'Open scripts' }).getByRole('tab');

describe('script workspace in a browser', () => {
  it('opens, edits and saves a project TypeScript file in a tab beside the frame script', async () => {
    const { page, panel, folder } = await savedEditor('Files');
    const files = panel.getByRole('complementary', { name: 'Project Explorer' });
    await files.getByRole('treeitem', { name: 'main.ts', exact: true }).click();
    await eventually(() => tabs(panel).allTextContents(), ['Frame 1', 'main.ts']);
    assert.equal(await panel.locator('.script-panel-title').textContent(), 'scripts/main.ts');
    const save = panel.getByRole('button', { name: 'Save file' });
    assert.equal(await save.isDisabled(), true);

    const code = panel.getByRole('textbox', { name: 'scripts/main.ts' });
    await code.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('export const speed = 4;\n');
    await eventually(() => tabs(panel).allTextContents(), ['Frame 1', 'main.ts●']);
    assert.equal(await save.isDisabled(), false);
    await page.keyboard.press('Control+s');
    await eventually(() => tabs(panel).allTextContents(), ['Frame 1', 'main.ts']);
    assert.match(readFileSync(join(folder, 'scripts/main.ts'), 'utf8'), /export const speed = 4;\n$/);
    assert.equal(await save.isDisabled(), true);

    // Read-only project data opens in a tab of its own and cannot be typed into.
    await files.getByRole('treeitem', { name: 'project.json', exact: true }).click();
    await panel.getByText('project.json · Read-only').waitFor();
    const data = panel.getByRole('textbox', { name: 'project.json' });
    await eventually(async () => (await data.innerText()).includes('"name"'), true);
    assert.equal(await data.getAttribute('contenteditable'), 'false');

    // The primary tab brings the frame script back.
    await tabs(panel).filter({ hasText: 'Frame 1' }).click();
    assert.equal(await panel.locator('.script-panel-title').textContent(), 'TypeScript for main frame 1');
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('asks before closing a tab with unsaved changes and keeps it when the user declines', async () => {
    const { page, panel, folder } = await savedEditor('Closing');
    await panel.getByRole('complementary', { name: 'Project Explorer' }).getByRole('treeitem', { name: 'main.ts', exact: true }).click();
    await panel.getByRole('textbox', { name: 'scripts/main.ts' }).click();
    await page.keyboard.type('// draft\n');
    const questions = [];
    let accept = false;
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void (accept ? dialog.accept() : dialog.dismiss());
    });
    await panel.getByRole('button', { name: 'Close main.ts' }).click();
    await eventually(() => questions, ['Discard unsaved changes to scripts/main.ts?']);
    assert.deepEqual(await tabs(panel).allTextContents(), ['Frame 1', 'main.ts●']);
    assert.equal(await tabs(panel).filter({ hasText: 'main.ts' }).getAttribute('aria-selected'), 'true');
    accept = true;
    await panel.getByRole('button', { name: 'Close main.ts' }).click();
    await eventually(() => tabs(panel).allTextContents(), ['Frame 1']);
    assert.equal(await tabs(panel).first().getAttribute('aria-selected'), 'true');
    assert.doesNotMatch(readFileSync(join(folder, 'scripts/main.ts'), 'utf8'), /draft/);
  });

  it('pops the editor out into a window and docks it back at the timeline with the window\'s draft', async () => {
    const { page, panel } = await savedEditor('Popped');
    await panel.locator('.cm-content').first().click();
    await page.keyboard.type('state.visits = 1;');
    const [popup] = await Promise.all([page.context().waitForEvent('page'), panel.getByRole('button', { name: 'Pop Out' }).click()]);
    await page.locator('.floating-script-surface').waitFor({ state: 'detached' });
    const windowPanel = popup.getByRole('dialog', { name: 'Edit frame source' });
    await windowPanel.locator('.cm-content').first().waitFor();
    assert.equal(await windowPanel.locator('.cm-content').first().innerText(), 'state.visits = 1;');
    assert.equal(await windowPanel.getByLabel('Script editor location').locator('option:checked').textContent(), 'Pop-out window');
    await windowPanel.locator('.cm-content').first().click();
    await popup.keyboard.press('Control+End');
    await popup.keyboard.type('\ntimeline.stop();');
    const closed = popup.waitForEvent('close');
    await windowPanel.getByLabel('Script editor location').selectOption('timeline');
    await closed;
    const docked = page.locator('.timeline-panel .script-surface');
    await docked.waitFor();
    await eventually(() => docked.locator('.cm-content').first().innerText(), 'state.visits = 1;\ntimeline.stop();');
    // Leaving the window applied the draft to the frame through the main window.
    assert.equal(await page.locator('.status-text').textContent(), 'Apply frame source');
  });

  it('pops the closed editor out from the Window menu on the current frame and docks it back when the window closes', async () => {
    const page = await browser.openEditor();
    const [popup] = await Promise.all([page.context().waitForEvent('page'), chooseMenuItem(page, 'Window', 'Pop Out Script Editor')]);
    const windowPanel = popup.getByRole('dialog', { name: 'Edit frame source' });
    await windowPanel.locator('.script-panel-title', { hasText: 'TypeScript for main frame 1' }).waitFor();
    assert.equal(await windowPanel.getByLabel('Script editor location').locator('option:checked').textContent(), 'Pop-out window');
    assert.equal(await page.getByRole('dialog', { name: 'Edit frame source' }).count(), 0);
    await popup.close();
    await page.getByRole('dialog', { name: 'Edit frame source' }).waitFor();
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

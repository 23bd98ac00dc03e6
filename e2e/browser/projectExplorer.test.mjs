// The project explorer beside the script editor in Chromium: the frame
// scripts of the timeline and of a symbol in their sections, a frame file
// opening the editor on that frame, the filter with its keys, keyboard moves
// through the tree, and the form that creates a TypeScript file.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
const project = {
  schemaVersion: 59, id: 'explorer-test', name: 'Explorer test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 12,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [rectangle('r')] }] }],
  assets: [],
  frameScripts: [{ frame: 0, source: 'timeline.stop();' }, { frame: 2, source: 'timeline.play();' }, { frame: 9, source: 'state.x = 1;' }],
  symbols: [{ id: 'walker', name: 'Walker', width: 40, height: 40, shapes: [rectangle('w')], timeline: { duration: 3, keys: [], frameScripts: [{ frame: 1, source: 'state.n = 1;' }] } }],
};

const rowTexts = (explorer) => explorer.getByRole('treeitem').evaluateAll((rows) => rows.map((row) => row.querySelector('.explorer-name').textContent));

async function openExplorer(page) {
  await chooseMenuItem(page, 'Control', 'Edit current frame source…');
  const panel = page.getByRole('dialog', { name: 'Edit frame source' });
  const explorer = panel.getByRole('complementary', { name: 'Project Explorer' });
  await explorer.getByRole('treeitem', { name: 'Frame 1', exact: true }).waitFor();
  return { panel, explorer };
}

describe('project explorer', () => {
  it('lists frame scripts by section, opens a frame, filters and moves through the tree from the keyboard', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { panel, explorer } = await openExplorer(page);
    assert.deepEqual(await rowTexts(explorer), ['scripts', 'Frames', 'Walker', 'Walker / Frame 2', 'Frame 1', 'Frame 3', 'Frame 10']);
    assert.deepEqual(await explorer.getByRole('group').evaluateAll((groups) => groups.map((group) => group.getAttribute('aria-label'))), ['TypeScript files', 'Frame scripts']);
    await explorer.getByRole('button', { name: 'Create a TypeScript file' }).waitFor();
    assert.equal(await explorer.getByRole('treeitem', { name: 'Frame 1', exact: true }).getAttribute('aria-current'), 'true');

    // Another frame's file opens as a workspace tab beside the frame the editor was opened for.
    await explorer.getByRole('treeitem', { name: 'Frame 3', exact: true }).click();
    await eventually(() => panel.getByRole('tablist', { name: 'Open scripts' }).getByRole('tab').allTextContents(), ['Frame 1', 'Frame 3']);
    await eventually(() => page.locator('.script-panel-title').textContent(), 'Frames/Frame 3');
    await eventually(() => panel.locator('.script-workspace-pane:not([hidden]) .cm-content').innerText(), 'timeline.play();', 60_000);
    assert.equal(await explorer.getByRole('treeitem', { name: 'Frame 3', exact: true }).getAttribute('aria-current'), 'true');

    // The filter keeps matching display names; Enter opens the first file, Escape clears it.
    const filter = page.getByRole('searchbox', { name: 'Filter project files' });
    await filter.fill('walker');
    await eventually(() => rowTexts(page.getByRole('complementary', { name: 'Project Explorer' })), ['Frames', 'Walker', 'Walker / Frame 2']);
    await filter.press('Escape');
    await eventually(() => filter.inputValue(), '');
    await filter.fill('frame 1');
    assert.deepEqual(await rowTexts(page.getByRole('complementary', { name: 'Project Explorer' })), ['Frames', 'Frame 1', 'Frame 10']);
    await filter.press('Enter');
    await eventually(() => page.locator('.script-panel-title').textContent(), 'TypeScript for main frame 1');
    const reopened = page.getByRole('complementary', { name: 'Project Explorer' });
    await reopened.getByRole('searchbox', { name: 'Filter project files' }).fill('');

    // Keys: Down moves into the tree at the last focused row, Left collapses a folder and Right opens it again.
    await reopened.getByRole('searchbox', { name: 'Filter project files' }).press('ArrowDown');
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('data-explorer-path')), 'Frames/Frame 3');
    for (const key of ['Home', 'ArrowDown']) await page.keyboard.press(key);
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('data-explorer-path')), 'Frames');
    await page.keyboard.press('ArrowLeft');
    await eventually(() => rowTexts(reopened), ['scripts', 'Frames']);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('data-explorer-path')), 'Frames/%22walker%22');
    assert.equal(await panel.isVisible(), true);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('creates a new TypeScript file as an unsaved tab and refuses names in use', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { explorer } = await openExplorer(page);
    await explorer.getByRole('button', { name: 'Create a TypeScript file' }).click();
    const form = explorer.getByRole('form', { name: 'New TypeScript file' });
    const input = form.getByRole('textbox', { name: 'New file path' });
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'New file path');
    assert.equal(await input.getAttribute('placeholder'), 'folder/file.ts');
    assert.equal(await form.getByRole('button', { name: 'Create' }).isDisabled(), true);
    await input.fill('player/');
    await form.getByRole('button', { name: 'Create' }).click();
    await form.getByRole('alert').filter({ hasText: 'Enter a TypeScript filename, such as player/movement.ts.' }).waitFor();
    await input.fill('player/movement');
    await input.press('Enter');
    await form.waitFor({ state: 'detached' });
    const created = explorer.getByRole('treeitem', { name: 'movement.ts' });
    await created.waitFor();
    assert.equal(await created.getAttribute('title'), 'scripts/player/movement.ts');
    assert.equal(await created.getByLabel('unsaved').count(), 1);
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('data-explorer-path')), 'scripts/player/movement.ts');

    // The folder's "+" starts the form in that folder; the same name in another case is in use.
    await explorer.getByRole('button', { name: 'New file in scripts/player' }).click();
    await eventually(() => input.inputValue(), 'player/');
    await input.fill('Player/Movement.ts');
    await input.press('Enter');
    await form.getByRole('alert').filter({ hasText: 'That filename is already in use.' }).waitFor();
    await input.fill('player/movement.ts/deeper');
    await input.press('Enter');
    await form.getByRole('alert').filter({ hasText: 'A file and a folder cannot share the same path.' }).waitFor();
    await input.press('Escape');
    await form.waitFor({ state: 'detached' });
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'New file in scripts/player');

    // Hiding folds the explorer to its strip; showing it again keeps the new file.
    const toggle = explorer.getByRole('button', { name: 'Project Explorer' });
    assert.equal(await toggle.getAttribute('title'), 'Hide Project Explorer');
    await toggle.click();
    await eventually(() => toggle.getAttribute('title'), 'Show Project Explorer');
    assert.equal(await explorer.getByRole('tree').count(), 0);
    await toggle.click();
    await created.waitFor();
  });
});

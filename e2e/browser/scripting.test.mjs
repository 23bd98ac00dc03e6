// The script editor in Chromium: a frame script typed with completions and
// diagnostics as the user types, checked, applied as one undo step, saved with
// the project and found again after reopening the folder.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';

let browser;
let root;
before(async () => {
  root = mkdtempSync(join(tmpdir(), 'tavrin-scripts-'));
  browser = await startBrowser({ projectsRoot: root, oneTab: true });
});
after(async () => {
  await browser?.close();
  rmSync(root, { recursive: true, force: true });
});

const panelOf = (page) => page.getByRole('dialog', { name: 'Edit frame source' });
const editorStatus = (page) => page.getByLabel('Code editor status');

/** The first value stored under `key` anywhere in a parsed JSON record. */
function findField(value, key) {
  if (typeof value !== 'object' || value === null) return undefined;
  if (!Array.isArray(value) && key in value) return value[key];
  for (const child of Object.values(value)) {
    const found = findField(child, key);
    if (found !== undefined) return found;
  }
  return undefined;
}

async function openFrameEditor(page) {
  await chooseMenuItem(page, 'Control', 'Edit current frame source…');
  const panel = panelOf(page);
  await panel.locator('.cm-content').waitFor();
  return panel;
}

async function typeInEditor(page, panel, text) {
  await panel.locator('.cm-content').click();
  await page.keyboard.type(text);
}

describe('script editor in a browser', () => {
  it('offers completions after a dot and marks type errors as the user types', async () => {
    const page = await browser.openEditor();
    const panel = await openFrameEditor(page);
    assert.equal(await panel.locator('.script-panel-title').textContent(), 'TypeScript for main frame 1');
    // A closed editor opens floating over the editor.
    await page.locator('.floating-script-surface').waitFor();
    await eventually(() => editorStatus(page).textContent(), 'Code editor ready. Source was not executed.', 60_000);

    await typeInEditor(page, panel, 'timeline.');
    const options = page.locator('.cm-tooltip-autocomplete li');
    await options.filter({ hasText: 'gotoAndPlay' }).waitFor({ timeout: 20_000 });
    await page.keyboard.type('go');
    await eventually(async () => (await options.allTextContents()).slice(0, 2), ['gotoAndPlay', 'gotoAndStop'], 20_000);
    await options.filter({ hasText: 'gotoAndStop' }).click();
    await page.keyboard.type('(3);\nconst label: string = timeline.currentFrame;');
    // The marker sits on the first character of the declared name; the status counts it.
    await eventually(() => panel.locator('.cm-lintRange-error').allTextContents(), ['l'], 20_000);
    assert.equal(await editorStatus(page).textContent(), '1 source diagnostic.');
    assert.equal(await panel.locator('.cm-content').innerText(), 'timeline.gotoAndStop(3);\nconst label: string = timeline.currentFrame;');

    await panel.getByRole('button', { name: 'Check TypeScript' }).click();
    await panel.locator('.frame-check-result', { hasText: '1 diagnostic.' }).waitFor();
    assert.deepEqual(await panel.locator('.frame-check-diagnostics button').allTextContents(), [
      "Line 2, column 7: Type 'number' is not assignable to type 'string'.",
    ]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('keeps the keys typed after "Check TypeScript" in the code', async () => {
    const page = await browser.openEditor();
    const panel = await openFrameEditor(page);
    const toolHint = page.locator('.statusbar .tool-hint');
    const selection = await toolHint.textContent();
    await typeInEditor(page, panel, 'timeline.stop();');
    const check = await panel.getByRole('button', { name: 'Check TypeScript' }).boundingBox();
    await page.mouse.click(check.x + check.width / 2, check.y + check.height / 2);
    await panel.locator('.frame-check-result', { hasText: 'No type errors. Source was not executed.' }).waitFor({ timeout: 60_000 });
    await page.keyboard.type('\ne');
    assert.equal(await panel.locator('.cm-content').innerText(), 'timeline.stop();\ne');
    assert.equal(await toolHint.textContent(), selection);
  });

  it('applies the script as one undo step, saves it with the project and finds it after reopening', async () => {
    const page = await browser.openEditor();
    const panel = await openFrameEditor(page);
    await typeInEditor(page, panel, 'state.visits = 1;');
    assert.equal(await panel.getByLabel('Frame save status').textContent(), 'Frame changes pending.');
    await panel.getByRole('button', { name: 'Apply frame source' }).click();
    await panel.locator('.frame-check-result', { hasText: 'Frame source applied. Save the project to keep it on disk.' }).waitFor();
    assert.equal(await page.locator('.status-text').textContent(), 'Apply frame source');

    // Clicking outside after the apply saves nothing more: the text equals what was applied.
    await panel.getByLabel('Script editor location').selectOption('canvas');
    await page.locator('.editor-stage-area .script-surface').waitFor();
    await page.getByRole('tab', { name: 'Canvas' }).click();
    assert.equal(await page.locator('.status-text').textContent(), 'Apply frame source');
    await page.getByRole('tab', { name: 'Script Editor' }).click();

    // Typing and leaving the editor applies the change.
    await typeInEditor(page, panel, '\ntimeline.stop();');
    await panel.getByRole('button', { name: 'Check TypeScript' }).focus();
    await eventually(() => panel.getByLabel('Frame save status').textContent(), 'Frame changes applied.');

    await panel.getByRole('button', { name: 'Close dialog' }).click();
    await panel.waitFor({ state: 'detached' });
    await chooseMenuItem(page, 'File', 'Save');
    await page.locator('.file-dialog .name-input').fill('Scripted');
    await page.locator('.file-dialog button[type="submit"]').click();
    await page.locator('.saved-state', { hasText: 'Saved to folder' }).waitFor();
    const folder = join(root, 'Scripted.tvn');
    const manifest = JSON.parse(readFileSync(join(folder, 'project.json'), 'utf8'));
    assert.deepEqual(findField(manifest, 'frameScripts'), [
      { frame: 0, source: 'state.visits = 1;\ntimeline.stop();' },
    ]);

    const reopened = await browser.newPage();
    await reopened.goto(`${browser.url}/index.html`);
    await reopened.locator('#startup-open').click();
    await reopened.locator('#startup-screen').waitFor({ state: 'detached' });
    await chooseMenuItem(reopened, 'File', 'Open .tvn folder…');
    await reopened.locator('.file-dialog .project-folder-choice', { hasText: 'Scripted' }).click();
    await reopened.locator('.file-dialog').waitFor({ state: 'detached' });
    const again = await openFrameEditor(reopened);
    assert.equal(await again.locator('.cm-content').innerText(), 'state.visits = 1;\ntimeline.stop();');
  });

  it('attaches a new script from the timeline and moves the editor between its places', async () => {
    const page = await browser.openEditor();
    await page.locator('.timeline-panel canvas').first().click({ button: 'right', position: { x: 5, y: 5 } }).catch(() => undefined);
    await chooseMenuItem(page, 'Control', 'Check frame TypeScript…');
    const scratchpad = page.getByRole('dialog', { name: 'Check frame TypeScript' });
    await scratchpad.locator('.cm-content').waitFor();
    assert.equal(await scratchpad.locator('.script-panel-title').textContent(), 'TypeScript scratchpad');
    assert.equal(await scratchpad.getByRole('button', { name: 'Apply frame source' }).count(), 0);
    await scratchpad.getByLabel('Script editor location').selectOption('timeline');
    await page.locator('.timeline-panel .script-surface').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tavrin-script-dock')), 'timeline');
    await scratchpad.getByLabel('Script editor location').selectOption('floating');
    await page.locator('.floating-script-surface').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tavrin-script-dock')), 'timeline');
  });

  it('checks the saved frame sources and opens a diagnostic in the editor', async () => {
    const page = await browser.openEditor();
    const panel = await openFrameEditor(page);
    await typeInEditor(page, panel, 'timeline.stop();\nconst speed: string = 4;');
    await panel.getByRole('button', { name: 'Apply frame source' }).click();
    await panel.locator('.frame-check-result', { hasText: 'Frame source applied. Save the project to keep it on disk.' }).waitFor();
    await panel.getByRole('button', { name: 'Close dialog' }).click();
    await panel.waitFor({ state: 'detached' });

    await chooseMenuItem(page, 'Control', 'Check saved frame sources…');
    const dialog = page.getByRole('dialog', { name: 'Check saved frame sources' });
    await dialog.getByText('Checks the 1 saved main-frame bodies captured when this panel opened. Unapplied drafts are not included. This does not execute scripts.').waitFor();
    await dialog.getByRole('button', { name: 'Check all saved sources' }).click();
    await eventually(() => dialog.getByRole('status').textContent(), '1 diagnostics. Checked 1 of 1 saved bodies.', 60_000);
    await dialog.getByRole('button', { name: "Frame 1, line 2, column 7: Type 'number' is not assignable to type 'string'." }).click();
    await dialog.waitFor({ state: 'detached' });
    const reopened = panelOf(page);
    await eventually(() => reopened.locator('.cm-selectionMatch, .cm-content').first().innerText(), 'timeline.stop();\nconst speed: string = 4;');
    await eventually(() => page.evaluate(() => getSelection()?.toString()), 's', 20_000);
  });
});

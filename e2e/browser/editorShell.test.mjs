// The editor shell in Chromium: the menu bar's keyboard model, dialogs'
// focus handling, shortcuts, workspaces, themes and the context menu.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, focusedElement, startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const openEditor = (seed) => browser.openEditor({ seed });

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent ?? '');
const menuButton = (name) => `button[data-application-menu="${name}"]`;

describe('the menu bar from the keyboard', () => {
  it('F10 moves from the stage to File, Escape returns to the stage', async () => {
    const page = await openEditor();
    await eventually(() => focusedElement(page), '#drawing-stage');
    await page.keyboard.press('F10');
    await eventually(() => focusedText(page), 'File');
    await page.keyboard.press('Escape');
    await eventually(() => focusedElement(page), '#drawing-stage');
  });

  it('wraps from Help to File, and an open menu follows to the next one', async () => {
    const page = await openEditor();
    await page.keyboard.press('F10');
    await page.keyboard.press('End');
    await eventually(() => focusedText(page), 'Help');
    await page.keyboard.press('ArrowRight');
    await eventually(() => focusedText(page), 'File');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowDown');
    await page.locator('#application-menu-Help').waitFor();
    await eventually(() => focusedText(page), 'About');
    await page.keyboard.press('ArrowRight');
    await page.locator('#application-menu-File').waitFor();
    assert.equal(await page.locator('#application-menu-Help').count(), 0);
    await eventually(() => focusedText(page), 'New project');
    assert.equal(await page.getAttribute(menuButton('File'), 'aria-expanded'), 'true');
    assert.equal(await page.getAttribute(menuButton('File'), 'aria-controls'), 'application-menu-File');
  });

  it('Up opens a menu on its last enabled item, arrows skip disabled items and wrap', async () => {
    const page = await openEditor();
    await page.keyboard.press('F10');
    await page.keyboard.press('ArrowUp');
    await page.locator('#application-menu-File').waitFor();
    await eventually(() => focusedText(page), 'Preferences…');
    // The separator between them is skipped.
    await page.keyboard.press('ArrowUp');
    await eventually(() => focusedText(page), 'Export single frame…');
    await page.keyboard.press('ArrowUp');
    await eventually(() => focusedText(page), 'Export current frame PNG…');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await eventually(() => focusedText(page), 'Preferences…');
    await page.keyboard.press('ArrowDown');
    await eventually(() => focusedText(page), 'New project');
    await page.keyboard.press('ArrowUp');
    await eventually(() => focusedText(page), 'Preferences…');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#application-menu-File').count(), 0);
    await eventually(() => focusedText(page), 'File');
    // Edit opens past its nine disabled items (nothing is selected and there is no history) and wraps over them.
    await page.keyboard.press('ArrowRight');
    await eventually(() => focusedText(page), 'Edit');
    await page.keyboard.press('ArrowDown');
    await eventually(() => focusedText(page), 'CopyCtrl C');
    await page.keyboard.press('ArrowUp');
    await eventually(() => focusedText(page), 'Paste editable Tavrin Artwork JSON');
  });

  it('does nothing with Shift held', async () => {
    const page = await openEditor();
    await page.keyboard.press('F10');
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Shift+ArrowDown');
    await eventually(() => focusedText(page), 'File');
    assert.equal(await page.locator('.dropdown').count(), 0);
  });

  it('shows each command with its shortcut and runs it', async () => {
    const page = await openEditor();
    await page.locator(menuButton('Edit')).click();
    assert.deepEqual(
      await page.locator('#application-menu-Edit .menu-item').filter({ hasText: /^(Undo|Redo|Copy)Ctrl/ }).allTextContents(),
      ['UndoCtrl Z', 'RedoCtrl Shift Z / Ctrl Y', 'CopyCtrl C'],
    );
    await page.locator(menuButton('Insert')).click();
    await page.locator('#application-menu-Insert .menu-item', { hasText: 'Layer' }).click();
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Add layer');
    await page.locator(menuButton('Edit')).click();
    const undo = page.locator('#application-menu-Edit .menu-item', { hasText: 'Undo' });
    assert.equal(await undo.textContent(), 'Undo Add layerCtrl Z');
    await page.keyboard.press('Escape');
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    await page.locator(menuButton('Edit')).click();
    assert.equal(await page.locator('#application-menu-Edit .menu-item', { hasText: 'Redo' }).textContent(), 'Redo Add layerCtrl Shift Z / Ctrl Y');
  });
});

describe('dialogs', () => {
  it('Keyboard Shortcuts opens on its select, keeps Tab inside, keeps keys from the editor and returns to Window', async () => {
    const page = await openEditor();
    await page.keyboard.press('F10');
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
    await eventually(() => focusedText(page), 'Window');
    await page.keyboard.press('Enter');
    await page.locator('#application-menu-Window').waitFor();
    await page.locator('#application-menu-Window .menu-item', { hasText: 'Keyboard Shortcuts…' }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.locator('dialog.shortcut-editor');
    await dialog.waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains('shortcut-command'));
    assert.equal(await dialog.evaluate((element) => element.open && element.matches(':modal')), true);
    assert.equal(await dialog.locator('h2').textContent(), 'Keyboard Shortcuts');

    // F10 inside a dialog does nothing; Tab and Shift+Tab wrap around at the ends.
    const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent);
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'shortcut-command');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedLabel(), 'Close Keyboard Shortcuts');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedLabel(), 'Reset defaults');
    await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(), 'Close Keyboard Shortcuts');

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.hasAttribute('data-workspace-menu'));
  });

  it('records a shortcut, refuses a conflict and shows the new key in the menu', async () => {
    const page = await openEditor();
    await page.locator(menuButton('Window')).click();
    await page.locator('#application-menu-Window .menu-item', { hasText: 'Keyboard Shortcuts…' }).click();
    const dialog = page.locator('dialog.shortcut-editor');
    await dialog.locator('select').selectOption('save');
    await dialog.getByRole('button', { name: 'Change shortcut' }).click();
    await page.keyboard.press('F5');
    assert.equal(await dialog.locator('[role="alert"]').textContent(), 'Insert frame conflicts with Save.');
    await dialog.getByRole('button', { name: 'Change shortcut' }).click();
    await page.keyboard.press('Control+Shift+KeyO');
    assert.equal(await dialog.locator('[role="status"]').textContent(), 'Shortcut saved.');
    assert.equal(await dialog.locator('.current-shortcut').textContent(), 'Ctrl Shift O');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('tavrin-shortcuts-v1'))), { version: 1, bindings: { save: 'Primary+Shift+o' } });
    await dialog.getByRole('button', { name: 'Close Keyboard Shortcuts' }).click();
    await page.locator(menuButton('File')).click();
    assert.equal(await page.locator('#application-menu-File .menu-item', { hasText: /^Save/ }).first().textContent(), 'SaveCtrl Shift O');
  });

  it('Preferences opens on its first tab, arrows change pages, Escape returns to File', async () => {
    const page = await openEditor();
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('F10');
    await page.keyboard.press('ArrowUp');
    await page.locator('#application-menu-File').waitFor();
    // Up opens the menu on its last item; Enter goes to whatever holds the focus, so wait for it there.
    await page.waitForFunction(() => document.activeElement?.closest('#application-menu-File')?.textContent?.length > 0 && document.activeElement.textContent.startsWith('Preferences'));
    await page.keyboard.press('Enter');
    const dialog = page.locator('dialog.preferences');
    await dialog.waitFor();
    await page.waitForFunction(() => document.activeElement?.id === 'preference-tab-0');
    assert.deepEqual(await dialog.locator('[role="tab"]').allTextContents(), [
      'General', 'Touch', 'Pen & Brush', 'Pencil', 'Workspace', 'Themes', 'Code Editor', 'Keyboard Shortcuts',
    ]);
    await page.keyboard.press('ArrowUp');
    await eventually(() => focusedElement(page), '#preference-tab-7');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    await eventually(() => focusedElement(page), '#preference-tab-1');
    assert.equal(await dialog.locator('#preference-panel-1').isVisible(), true);
    assert.equal(await dialog.locator('#preference-panel-0').isHidden(), true);
    // Typing F5 into a dialog inserts nothing and reaches no shortcut.
    await page.keyboard.press('F5');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-application-menu') === 'File');
  });

  it('a brush size typed out of range is clamped in the dialog and stored normalised', async () => {
    const page = await openEditor();
    await page.locator(menuButton('File')).click();
    await page.locator('#application-menu-File .menu-item', { hasText: 'Preferences…' }).click();
    await page.locator('[data-preference-page="Pen & Brush"]').click();
    const field = page.getByLabel('Brush size', { exact: true });
    await field.fill('500');
    await field.press('Tab');
    assert.equal(await field.inputValue(), '200');
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('tavrin-editor-preferences-v1'))).brushSize, 200);
  });
});

describe('workspaces', () => {
  it('saves, refuses a duplicate, applies Animation and docks the sidebar left', async () => {
    const page = await openEditor();
    await page.locator(menuButton('Window')).click();
    await page.locator('#application-menu-Window .menu-item', { hasText: 'Workspaces…' }).click();
    const dialog = page.locator('dialog.workspaces');
    await page.waitForFunction(() => document.activeElement?.classList.contains('workspace-select'));
    const name = dialog.getByLabel('Workspace name');
    await name.fill('Work');
    await dialog.getByRole('button', { name: 'Save current layout' }).click();
    assert.equal(await dialog.locator('[role="status"]').textContent(), 'Saved Work');
    await name.fill(' work ');
    await dialog.getByRole('button', { name: 'Save current layout' }).click();
    assert.equal(await dialog.locator('[role="alert"]').textContent(), 'That workspace is already saved. Select it to replace its layout.');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('tavrin-workspaces-v1'))).map((entry) => entry.name), ['Work']);

    await dialog.getByLabel('Properties dock').selectOption('left');
    assert.equal(await page.locator('.editor-workspace.inspector-left').count(), 1);
    await dialog.locator('select.workspace-select').selectOption('builtin:Animation');
    await dialog.getByRole('button', { name: 'Apply workspace' }).click();
    await dialog.waitFor({ state: 'detached' });
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('tavrin-panel-layout-v1')));
    assert.deepEqual(stored.sizes, { tools: 72, inspector: 280, timeline: 340 });
    assert.equal(await page.locator('.editor-workspace').evaluate((element) => element.style.getPropertyValue('--timeline-height')), '340px');
  });

  it('the timeline divider follows the keyboard and a stored broken layout loads as the default', async () => {
    const page = await openEditor(() => localStorage.setItem('tavrin-panel-layout-v1', '{"version":1,"sidebarVisible":true,"hidden":[],"collapsed":[],"groups":[],"sizes":{"timeline":0}}'));
    const divider = page.getByRole('separator', { name: 'Resize timeline' });
    assert.equal(await divider.getAttribute('aria-valuenow'), '267');
    await divider.focus();
    await page.keyboard.press('ArrowUp');
    assert.equal(await divider.getAttribute('aria-valuenow'), '277');
    await page.keyboard.press('Home');
    assert.equal(await divider.getAttribute('aria-valuenow'), '130');
    assert.equal(await divider.getAttribute('aria-valuetext'), '130 pixels');
    await divider.dblclick();
    assert.equal(await divider.getAttribute('aria-valuenow'), '267');
  });

  it('hides the colour panel from the Window menu and shows the empty-sidebar sentence', async () => {
    const page = await openEditor();
    assert.equal(await page.getByRole('region', { name: 'Color' }).count(), 1);
    await page.locator(menuButton('Window')).click();
    const item = page.locator('#application-menu-Window .menu-item', { hasText: 'Color' }).first();
    assert.equal(await item.getAttribute('aria-pressed'), 'true');
    await item.click();
    assert.equal(await page.getByRole('region', { name: 'Color' }).count(), 0);
    // With no artwork selected the sidebar also holds the document settings.
    await page.locator(menuButton('Window')).click();
    await page.locator('#application-menu-Window .menu-item', { hasText: 'Document settings' }).click();
    // And the current layer's panel, the library and the Motion panel.
    for (const panel of [/^Layer$/, /^Library$/, /^Motion$/]) {
      await page.locator(menuButton('Window')).click();
      await page.locator('#application-menu-Window .menu-item').filter({ has: page.locator('.menu-label', { hasText: panel }) }).click();
    }
    assert.equal(await page.locator('#properties-sidebar-body .hint').textContent(), 'No panels visible for this selection. Use Window to show panels or reset the layout.');
  });
});

describe('check marks of toggle items', () => {
  const marks = (page, menu) =>
    page.locator(`#application-menu-${menu} .menu-item`).evaluateAll((items) =>
      Object.fromEntries(items.filter((item) => item.querySelector('.menu-mark')).map((item) => [item.querySelector('.menu-label').textContent, item.querySelector('.menu-mark').textContent])),
    );

  it('draws ✓ beside the View toggles that are on, nothing beside those that are off, and follows a toggle', async () => {
    const page = await openEditor(() => localStorage.setItem('tavrin-editor-preferences-v1', '{}'));
    await page.locator(menuButton('View')).click();
    const before = await marks(page, 'View');
    assert.deepEqual(Object.keys(before), ['Show rulers', 'Snap to grid', 'Snap to objects', 'Snap to guides', 'Show guides', 'Lock guides']);
    const on = Object.entries(before).filter(([, mark]) => mark === '✓').map(([label]) => label);
    const toggled = before['Show rulers'] === '✓' ? '' : '✓';
    await page.locator('#application-menu-View .menu-item', { hasText: 'Show rulers' }).click();
    await page.locator(menuButton('View')).click();
    const after = await marks(page, 'View');
    assert.equal(after['Show rulers'], toggled);
    assert.equal(await page.locator('#application-menu-View .menu-item', { hasText: 'Show rulers' }).getAttribute('aria-pressed'), toggled === '✓' ? 'true' : 'false');
    assert.ok(on.every((label) => label === 'Show rulers' || after[label] === '✓'));
  });

  it('checks in the Window menu only the panels on screen', async () => {
    const page = await openEditor();
    await page.locator(menuButton('Window')).click();
    const shown = Object.entries(await marks(page, 'Window')).filter(([, mark]) => mark === '✓').map(([label]) => label);
    assert.deepEqual(shown, ['Show properties sidebar', 'Color', 'Document settings', 'Layer', 'Library', 'Motion']);
    await page.locator('#application-menu-Window .menu-item', { hasText: 'Show properties sidebar' }).click();
    await page.locator(menuButton('Window')).click();
    assert.deepEqual(Object.values(await marks(page, 'Window')).filter((mark) => mark === '✓'), []);
  });
});

describe('themes', () => {
  it('switches to Light and back to Dark from the Themes page', async () => {
    const page = await openEditor();
    const brand = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim());
    await page.locator(menuButton('File')).click();
    await page.locator('#application-menu-File .menu-item', { hasText: 'Preferences…' }).click();
    await page.locator('[data-preference-page="Themes"]').click();
    const select = page.locator('select.theme-select');
    assert.deepEqual(await select.locator('option').allTextContents(), ['Dark', 'Light']);
    await select.selectOption('Light');
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim() === '#1358ad');
    assert.equal(await page.evaluate(() => localStorage.getItem('tavrin-web-theme-v1')), 'Light');
    await select.selectOption('');
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim() === '#0064e5');
    assert.equal(await brand(), '#0064e5');
    assert.equal(await page.evaluate(() => localStorage.getItem('tavrin-web-theme-v1')), null);
  });
});

describe('the context menu', () => {
  it('opens on the stage with Shift+F10, holds the focus and gives it back on Escape', async () => {
    const page = await openEditor();
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Shift+F10');
    const menu = page.getByRole('menu', { name: 'Editing actions' });
    await menu.waitFor();
    assert.equal((await menu.getByRole('menuitem').allTextContents())[0], 'Copy');
    // Copy can run on any unlocked, visible layer, so it is the first item that can run and takes the focus.
    await page.waitForFunction(() => document.activeElement?.closest('.context-menu') !== null && document.activeElement?.textContent === 'Copy');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.id === 'drawing-stage');
  });
});

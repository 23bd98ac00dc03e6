// The Scenes dialog in Chromium, from the keyboard: opening it from the
// Window menu and the stage bar, adding, reordering, renaming, deleting and
// opening scenes, Escape's order, focus return and undo steps.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { focusedElement, startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const openEditor = () => browser.openEditor();

const menuButton = (name) => `button[data-application-menu="${name}"]`;
const focusedLabel = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return element?.getAttribute('aria-label') ?? element?.labels?.[0]?.textContent ?? element?.textContent ?? '';
  });
const sceneRows = (page) => page.locator('dialog.scenes .scene-list option').allTextContents();
const sceneButton = (page) => page.locator('.stage-toolbar .scene-button');

/** F10, over to Window, down to "Scenes…", Enter: the dialog opens on its list. */
async function openScenesFromWindowMenu(page) {
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('F10');
  for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  await page.locator('#application-menu-Window').waitFor();
  await page.waitForFunction(() => document.activeElement?.textContent === 'Scenes…');
  await page.keyboard.press('Enter');
  await page.locator('dialog.scenes').waitFor();
  await page.waitForFunction(() => document.activeElement?.classList.contains('scene-list'));
}

/** Tabs forward until the control with this name has the focus. */
async function tabTo(page, name) {
  for (let i = 0; i < 20; i += 1) {
    if ((await focusedLabel(page)) === name) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached ${name}`);
}

async function editMenuItems(page) {
  await page.locator(menuButton('Edit')).click();
  const item = (label) => page.locator('#application-menu-Edit .menu-item', { hasText: new RegExp(`^${label}`) }).first();
  const read = async (label) => ({ text: await item(label).locator('.menu-label').textContent(), enabled: await item(label).isEnabled() });
  const result = { undo: await read('Undo'), redo: await read('Redo') };
  await page.keyboard.press('Escape');
  return result;
}

describe('the Scenes dialog from the keyboard', () => {
  it('adds, reorders, renames and opens scenes, Escape closes the confirmation first, the focus returns to the opener', async () => {
    const page = await openEditor();
    assert.equal(await sceneButton(page).textContent(), 'Scene 1');
    assert.equal(await sceneButton(page).getAttribute('title'), 'Manage scenes · Scene 1');

    await openScenesFromWindowMenu(page);
    const dialog = page.locator('dialog.scenes');
    assert.equal(await dialog.evaluate((element) => element.matches(':modal')), true);
    assert.equal(await dialog.locator('h2').textContent(), 'Scenes');
    assert.equal(await dialog.getByRole('listbox', { name: 'Project scenes' }).getAttribute('size'), '6');
    assert.deepEqual(await sceneRows(page), ['Scene 1 (open)']);
    assert.equal(await dialog.getByRole('button', { name: 'Delete scene' }).isDisabled(), true);
    assert.equal(await dialog.getByRole('button', { name: 'Open scene' }).isDisabled(), true);

    await tabTo(page, 'Add scene');
    await page.keyboard.press('Enter');
    assert.deepEqual(await sceneRows(page), ['Scene 1', 'Scene 2 (open)']);
    assert.equal(await sceneButton(page).textContent(), 'Scene 2');
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Add scene');

    // The new scene is selected: moving it up to the top disables "Move up" and the focus goes to the list.
    await tabTo(page, 'Move up');
    await page.keyboard.press('Enter');
    assert.deepEqual(await sceneRows(page), ['Scene 2 (open)', 'Scene 1']);
    await page.waitForFunction(() => document.activeElement?.classList.contains('scene-list'));

    // A blank name is refused in the alert line; a new one renames the scene.
    await tabTo(page, 'Scene name');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('   ');
    await page.keyboard.press('Enter');
    assert.equal(await dialog.getByRole('alert').textContent(), 'Enter a scene name from 1 to 200 characters.');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Intro');
    await page.keyboard.press('Enter');
    assert.deepEqual(await sceneRows(page), ['Intro (open)', 'Scene 1']);
    assert.equal(await dialog.getByRole('alert').count(), 0);

    // Escape closes the delete confirmation first, and only then the dialog.
    await tabTo(page, 'Delete scene');
    await page.keyboard.press('Enter');
    assert.equal(await dialog.locator('.scene-delete-confirmation p').textContent(), 'Delete “Intro” and its timeline? You can undo this change.');
    await page.waitForFunction(() => document.activeElement?.textContent?.trim() === 'Keep scene');
    await page.keyboard.press('Escape');
    assert.equal(await dialog.locator('.scene-delete-confirmation').count(), 0);
    assert.equal(await dialog.isVisible(), true);
    await page.waitForFunction(() => document.activeElement?.textContent === 'Delete scene');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-application-menu') === 'Window');

    // From the stage bar: Enter on the list opens the selected scene and closes the dialog; the focus returns to the scene button.
    await sceneButton(page).focus();
    await page.keyboard.press('Enter');
    await dialog.waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains('scene-list'));
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.classList.contains('scene-button'));
    assert.equal(await focusedElement(page), 'button.scene-button');
    assert.equal(await sceneButton(page).textContent(), 'Scene 1');
    assert.equal(await sceneButton(page).getAttribute('title'), 'Manage scenes · Scene 1');
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Open scene');
    await page.keyboard.press('Enter');
    await dialog.waitFor();
    assert.deepEqual(await sceneRows(page), ['Intro', 'Scene 1 (open)']);
    assert.deepEqual(page.messages.filter((message) => message.type === 'error' || message.type === 'pageerror'), []);
  });

  it('records each scene change as one undo step; an unchanged name records none; undo returns to the previous scene', async () => {
    const page = await openEditor();
    assert.deepEqual(await editMenuItems(page), { undo: { text: 'Undo', enabled: false }, redo: { text: 'Redo', enabled: false } });

    await openScenesFromWindowMenu(page);
    const dialog = page.locator('dialog.scenes');
    await dialog.getByRole('button', { name: 'Add scene' }).click();
    // Renaming to the current name changes nothing.
    await dialog.getByRole('button', { name: 'Rename scene' }).click();
    await dialog.getByRole('button', { name: 'Close Scenes' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await editMenuItems(page), { undo: { text: 'Undo Add scene', enabled: true }, redo: { text: 'Redo', enabled: false } });

    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    assert.equal(await sceneButton(page).textContent(), 'Scene 1');
    assert.deepEqual(await editMenuItems(page), { undo: { text: 'Undo', enabled: false }, redo: { text: 'Redo Add scene', enabled: true } });
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+Shift+z');
    assert.equal(await sceneButton(page).textContent(), 'Scene 2');

    // Confirming a delete removes the open scene and opens its neighbour; undo brings it back.
    await sceneButton(page).click();
    await dialog.getByRole('button', { name: 'Delete scene' }).click();
    await dialog.getByRole('button', { name: 'Confirm delete' }).click();
    assert.deepEqual(await sceneRows(page), ['Scene 1 (open)']);
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Delete scene');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual((await editMenuItems(page)).undo, { text: 'Undo Delete scene', enabled: true });
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    assert.equal(await sceneButton(page).textContent(), 'Scene 2');
  });

  it('is unavailable while another dialog holds the editor', async () => {
    const page = await openEditor();
    await page.locator(menuButton('Window')).click();
    await page.locator('#application-menu-Window .menu-item', { hasText: 'Keyboard Shortcuts…' }).click();
    await page.locator('dialog.shortcut-editor').waitFor();
    assert.equal(await sceneButton(page).isDisabled(), true);
  });
});

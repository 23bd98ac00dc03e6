// The Layer panel's Folders block in Chromium: creating a folder, putting the
// current layer in it, renaming, re-parenting and arranging the folder chosen
// in the timeline, each as one undo step; nothing while the editor is busy;
// and a refused arrangement.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const folders = (page) => page.locator('.layer-panel .layer-folders');
const button = (page, name) => folders(page).getByRole('button', { name, exact: true });
const rowLabels = (page) => page.locator('.timeline-layers .timeline-layer-row').evaluateAll((rows) => rows.map((row) => row.getAttribute('aria-label')));
const layerRowName = (page, name) => page.locator(`.timeline-layers [aria-label="Layer row ${name}"] .timeline-layer-name`).textContent();
const chooseFolder = (page, name) => page.locator(`.timeline-layers [aria-label="Folder row ${name}"] .timeline-layer-name`).click();

/** A new document with "Layer 1" and "Layer 2" (current) and the Folders block unfolded. */
async function editorWithTwoLayers() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  await page.locator('button[data-application-menu="Insert"]').click();
  await page.locator('#application-menu-Insert .menu-item', { hasText: /^Layer/ }).first().click();
  await page.locator('.layer-panel .layer-folders-block summary').click();
  return page;
}

describe('the Folders block of the Layer panel', () => {
  it('creates, assigns, renames, re-parents and arranges folders as single undo steps', async () => {
    const page = await editorWithTwoLayers();
    const nameField = folders(page).getByLabel('New folder name');
    assert.equal(await nameField.getAttribute('placeholder'), 'New folder');

    // An empty name creates "New folder" at the root.
    await button(page, 'New folder').click();
    await waitForUndoLabel(page, 'Undo Folder create');
    assert.deepEqual(await rowLabels(page), ['Folder row New folder', 'Layer row Layer 2', 'Layer row Layer 1']);

    await folders(page).getByLabel('Layer folder').selectOption({ label: 'New folder' });
    await waitForUndoLabel(page, 'Undo Assign layer folder');
    assert.equal(await layerRowName(page, 'Layer 2'), 'New folder / Layer 2');

    await chooseFolder(page, 'New folder');
    const chosenName = folders(page).getByLabel('Chosen folder name');
    await chosenName.fill('  ');
    assert.equal(await button(page, 'Rename folder').isDisabled(), true);
    await chosenName.fill(' Body ');
    await button(page, 'Rename folder').click();
    await waitForUndoLabel(page, 'Undo Folder update');
    assert.equal(await layerRowName(page, 'Layer 2'), 'Body / Layer 2');

    // A typed name, created inside the chosen folder; its path names the options.
    await nameField.fill('Arms');
    await button(page, 'New folder').click();
    await waitForUndoLabel(page, 'Undo Folder create');
    assert.equal(await nameField.inputValue(), '');
    assert.deepEqual(await rowLabels(page), ['Folder row Body', 'Folder row Arms', 'Layer row Layer 2', 'Layer row Layer 1']);
    assert.deepEqual(await folders(page).getByLabel('Layer folder').locator('option').allTextContents(), ['No folder', 'Body', 'Body / Arms']);

    // Out to the root, then above "Body".
    await chooseFolder(page, 'Arms');
    await folders(page).getByLabel('Parent folder').selectOption({ label: 'No folder' });
    await waitForUndoLabel(page, 'Undo Folder update');
    assert.deepEqual(await rowLabels(page), ['Folder row Body', 'Layer row Layer 2', 'Folder row Arms', 'Layer row Layer 1']);
    await button(page, 'Move folder up').click();
    await waitForUndoLabel(page, 'Undo Arrange folder up');
    assert.deepEqual(await rowLabels(page), ['Folder row Arms', 'Folder row Body', 'Layer row Layer 2', 'Layer row Layer 1']);

    // "Layer 2" goes to the bottom of the stacking order: it can move no lower.
    await chooseFolder(page, 'Body');
    await button(page, 'Folder layers to bottom').click();
    await waitForUndoLabel(page, 'Undo Arrange folder bottom');
    await page.locator('.layer-panel .layer-organization summary').click();
    assert.equal(await page.locator('.layer-panel').getByRole('button', { name: 'Move layer to bottom', exact: true }).isDisabled(), true);

    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, 'Undo Arrange folder up');
  });

  it('is unavailable while the editor is busy', async () => {
    const page = await editorWithTwoLayers();
    await page.locator('.layer-panel').getByRole('button', { name: 'Layer properties…', exact: true }).click();
    const dialog = page.locator('dialog.layer-properties');
    await dialog.waitFor();
    for (const control of [button(page, 'New folder'), folders(page).getByLabel('New folder name'), folders(page).getByLabel('Layer folder')]) {
      assert.equal(await control.isDisabled(), true);
    }
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await button(page, 'New folder').isDisabled(), false);
  });

  it('refuses to stack a folder holding a locked layer, showing why and changing nothing', async () => {
    const page = await editorWithTwoLayers();
    await button(page, 'New folder').click();
    await folders(page).getByLabel('Layer folder').selectOption({ label: 'New folder' });
    await waitForUndoLabel(page, 'Undo Assign layer folder');
    await page.locator('.timeline-layers [aria-label="Toggle lock Layer 2"]').click();
    await waitForUndoLabel(page, 'Undo Toggle layer lock');
    await chooseFolder(page, 'New folder');
    await button(page, 'Folder layers to top').click();
    assert.equal(await page.locator('.notice.error span').textContent(), 'Error: Unlock all folder layers before changing their stack order.');
    await waitForUndoLabel(page, 'Undo Toggle layer lock');
  });
});

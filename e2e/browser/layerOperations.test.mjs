// Layer and frame operations in Chromium from the menus, the Layer panel and
// the Layer properties dialog: each is one undo step with its label, and
// undo brings the document back.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { focusedElement, startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const status = (page) => page.locator('.statusbar .status-text').textContent();
const layerName = (page) => page.locator('.layer-panel .layer-panel-name').textContent();
const layerButton = (page, name) => page.locator('.layer-panel').getByRole('button', { name, exact: true });

/** Unfolds the Layer organization block. */
async function openOrganization(page) {
  await page.locator('.layer-panel .layer-organization summary').click();
}

async function runMenuItem(page, menu, label) {
  await page.locator(`button[data-application-menu="${menu}"]`).click();
  await page.locator(`#application-menu-${menu} .menu-item`, { hasText: new RegExp(`^${label}`) }).first().click();
}

async function undoLabel(page) {
  await page.locator('button[data-application-menu="Edit"]').click();
  const text = await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).first().locator('.menu-label').textContent();
  await page.keyboard.press('Escape');
  return text;
}

async function undo(page) {
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('Control+z');
}

describe('layer operations from the menus', () => {
  it('adds, reorders, renames and inserts frames as single undo steps that undo back', async () => {
    const page = await browser.openEditor();
    await openOrganization(page);

    await runMenuItem(page, 'Insert', 'Layer');
    assert.equal(await status(page), 'Add layer');
    assert.equal(await layerName(page), 'Layer 2');
    assert.equal(await layerButton(page, 'Move layer to top').isDisabled(), true);

    await layerButton(page, 'Move layer to bottom').click();
    assert.equal(await status(page), 'Layer bottom');
    assert.equal(await undoLabel(page), 'Undo Layer bottom');
    assert.equal(await layerButton(page, 'Move layer to bottom').isDisabled(), true);

    await layerButton(page, 'Layer properties…').click();
    const dialog = page.locator('dialog.layer-properties');
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('select.layer-type option').allTextContents(), ['Normal', 'Guide']);
    await dialog.getByLabel('Name').fill('Walk cycle');
    await dialog.getByLabel('Show outlines only').check();
    await dialog.getByRole('button', { name: 'Apply layer properties' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await layerName(page), 'Walk cycle');
    // The focus goes back to the layer's name button in the timeline rows.
    await page.waitForFunction(() => document.activeElement?.classList.contains('timeline-layer-name'));
    assert.equal(await focusedElement(page), 'button.timeline-layer-name');
    assert.equal(await undoLabel(page), 'Undo Edit layer properties');

    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('F5');
    assert.equal(await status(page), 'Insert frame');
    // A keyframe on the cell that already holds the layer's first key publishes nothing.
    await runMenuItem(page, 'Insert', 'Keyframe');
    assert.equal(await undoLabel(page), 'Undo Insert frame');

    await undo(page);
    assert.equal(await undoLabel(page), 'Undo Edit layer properties');
    await undo(page);
    assert.equal(await layerName(page), 'Layer 2');
    await undo(page);
    assert.equal(await layerButton(page, 'Move layer to top').isDisabled(), true);
    assert.equal(await undoLabel(page), 'Undo Add layer');
    assert.deepEqual(page.messages.filter((message) => message.type === 'error' || message.type === 'pageerror'), []);
  });

  it('the lock and visibility modes are undo steps of their own', async () => {
    const page = await browser.openEditor();
    await openOrganization(page);
    await runMenuItem(page, 'Insert', 'Layer');
    await layerButton(page, 'Lock other layers').click();
    assert.equal(await status(page), 'Layer lockOthers');
    await layerButton(page, 'Show only this layer').click();
    assert.equal(await undoLabel(page), 'Undo Layer solo');
    await undo(page);
    assert.equal(await undoLabel(page), 'Undo Layer lockOthers');
  });
});

// The Library panel in Chromium: a document with three symbols (one placed on
// the stage) is recovered into the editor; an item is renamed, filed into a
// new folder and the unused ones deleted, each undone in turn.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
const symbol = (id, name) => ({ id, name, width: 20, height: 20, shapes: [rectangle(`${id}-art`)] });
const project = {
  schemaVersion: 59,
  id: 'library-test',
  name: 'Library test',
  width: 320,
  height: 240,
  fps: 24,
  background: '#ffffff',
  duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...rectangle('placed'), kind: 'symbol', symbolId: 'hero' }] }] }],
  assets: [],
  symbols: [symbol('hero', 'Hero'), symbol('tree', 'Tree'), symbol('rock', 'Rock')],
};

async function openLibrary() {
  return openRecoveredEditor(browser, project);
}

const library = (page) => page.getByRole('region', { name: 'Library' });
const rows = (page) => library(page).getByRole('listbox', { name: 'Library items' }).locator('.library-row .library-name');
const names = (page) => rows(page).allTextContents();
const row = (page, name) => library(page).locator('.library-row', { has: page.locator('.library-name', { hasText: new RegExp(`^${name}$`) }) });
const status = (page) => page.locator('.status-text').textContent();
const notice = (page) => page.locator('.notice.error span').textContent();

async function undo(page) {
  await page.locator('button[data-application-menu="Edit"]').click();
  await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).click();
}

async function undoLabel(page) {
  await page.locator('button[data-application-menu="Edit"]').click();
  const text = await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).locator('.menu-label').textContent();
  await page.keyboard.press('Escape');
  return text;
}

describe('the library panel', () => {
  it('renames, files into a folder and deletes unused items, each as one undo step', async () => {
    const page = await openLibrary();
    assert.deepEqual(await names(page), ['Hero', 'Rock', 'Tree']);

    // Rename with F2 on the list; an empty name is refused and the item keeps its name.
    await row(page, 'Tree').click();
    await page.keyboard.press('F2');
    const field = library(page).getByLabel('Library item name');
    await field.fill('  ');
    await field.press('Enter');
    assert.equal(await notice(page), 'Error: Enter a library item name from 1 to 200 characters.');
    await field.fill('Oak tree');
    await field.press('Enter');
    assert.deepEqual(await names(page), ['Hero', 'Oak tree', 'Rock']);
    assert.match(await undoLabel(page), /Rename library item/);

    // A new folder opens; back at the root, two items are moved into it through the context menu.
    await library(page).getByLabel('New library folder name').fill('Scenery');
    await library(page).getByRole('button', { name: 'New library folder' }).click();
    assert.equal(await library(page).locator('.library-path').textContent(), 'Scenery');
    assert.deepEqual(await names(page), []);
    await library(page).getByRole('button', { name: 'Up one library folder' }).click();
    await row(page, 'Oak tree').click();
    await row(page, 'Rock').click({ modifiers: ['Control'] });
    assert.equal(await library(page).locator('.library-preview').textContent(), '2 items selected');
    await row(page, 'Rock').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Move to folder…' }).click();
    const move = library(page).getByRole('dialog', { name: 'Move library items' });
    await move.getByLabel('Move selected library items to folder').selectOption({ label: 'Scenery' });
    await move.getByRole('button', { name: 'Move items' }).click();
    assert.deepEqual(await names(page), ['Hero']);
    assert.match(await undoLabel(page), /Move library items/);
    await library(page).locator('.library-folder-row', { hasText: 'Scenery' }).click();
    assert.deepEqual(await names(page), ['Oak tree', 'Rock']);

    // Searching finds items in every folder.
    await library(page).getByLabel('Search library').fill('hero');
    assert.deepEqual(await names(page), ['Hero']);

    // The placed symbol cannot be deleted; the unused ones can, and undo brings them back.
    await row(page, 'Hero').click();
    assert.equal(await library(page).getByRole('button', { name: 'Delete selected library items' }).isDisabled(), true);
    await page.keyboard.press('Delete');
    assert.equal(await notice(page), 'Error: Used library items cannot be deleted. Remove their instances first.');
    await library(page).getByLabel('Search library').fill('');
    await row(page, 'Rock').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Select unused items' }).click();
    await library(page).getByRole('button', { name: 'Delete selected library items' }).click();
    assert.deepEqual(await names(page), []);
    assert.match(await undoLabel(page), /Delete library items/);

    await undo(page);
    assert.deepEqual(await names(page), ['Oak tree', 'Rock']);
    await undo(page);
    await library(page).getByRole('button', { name: 'Up one library folder' }).click();
    assert.deepEqual(await names(page), ['Hero', 'Oak tree', 'Rock']);
    await undo(page);
    await undo(page);
    assert.deepEqual(await names(page), ['Hero', 'Rock', 'Tree']);
    assert.ok(!(await status(page)).startsWith('Error'));
  });

  it('previews a symbol that holds another symbol\'s instance with that instance\'s artwork', async () => {
    const forest = { id: 'forest', name: 'Forest', width: 20, height: 20, shapes: [{ ...rectangle('forest-tree'), kind: 'symbol', symbolId: 'tree', instanceName: 'oak' }] };
    const page = await openRecoveredEditor(browser, { ...project, symbols: [...project.symbols, forest] });
    await row(page, 'Forest').click();
    const thumbnail = library(page).getByRole('img', { name: 'Library preview Forest' });
    const middle = await thumbnail.evaluate((canvas) => [...canvas.getContext('2d').getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data]);
    assert.deepEqual(middle, [0x2a, 0x6f, 0xdb, 255]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

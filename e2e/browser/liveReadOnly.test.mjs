// After "Convert to motion tween" the cells it was made from stay selected on
// the timeline. Only what the user looks at is read-only: the active layer at
// a frame between tween keys. Outside the tween, and on another layer, the
// editor takes drags, text and exports; where it refuses, the menu and the
// status line say why.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { drag, fillAt, goToFrame, handMadeTween } from './handMadeTween.mjs';
import { chooseMenuItem } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

const BETWEEN_KEYS = 'This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….';

const EXPORTS_WAIT = 'Exports wait while the current layer shows a frame between tween keys. Move the playhead to a key or outside the tween, then export.';

/** The File menu item with this label: whether it is enabled and its tooltip; the menu is closed again. */
async function fileMenuItem(page, label) {
  await page.locator('button[data-application-menu="File"]').click();
  const item = page.locator('#application-menu-File .menu-item').filter({ has: page.locator('.menu-label', { hasText: label }) });
  const answer = { enabled: await item.isEnabled(), title: await item.getAttribute('title') };
  await page.keyboard.press('Escape');
  await page.locator('#application-menu-File').waitFor({ state: 'hidden' });
  return answer;
}

describe('a frame range left selected after a tween was made', () => {
  it('holds nothing outside the tween, and the menu says why between its keys', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    await handMadeTween(page);
    const notice = page.locator('.notice[role="alert"] span');
    const status = page.locator('.statusbar .status-text');

    // Frame 36 lies after the tween's end key: the circle held there follows a drag.
    const held = await fillAt(page, 35);
    assert.ok(held !== null);
    await drag(page, { x: held.x - 20, y: held.y + 10 }, { x: held.x + 40, y: held.y + 10 });
    const moved = await fillAt(page, 35);
    assert.equal(await notice.count(), 0, 'no refusal');
    assert.ok(moved !== null && Math.abs(moved.x - held.x - 60) <= 2, `the circle moved from ${held.x} to ${moved?.x}`);

    // The current frame exports there.
    const [file] = await Promise.all([page.waitForEvent('download'), chooseMenuItem(page, 'File', 'Export current frame PNG…')]);
    assert.match(file.suggestedFilename(), /-frame-36\.png$/);
    await page.waitForFunction(() => document.querySelector('.statusbar .status-text')?.textContent?.startsWith('Exported PNG frame 36'));

    // Between the tween's keys the exports and the import show disabled and say why.
    await goToFrame(page, 11);
    assert.deepEqual(await fileMenuItem(page, 'Export current frame PNG…'), { enabled: false, title: EXPORTS_WAIT });
    assert.deepEqual(await fileMenuItem(page, 'Import to stage…'), { enabled: false, title: BETWEEN_KEYS });
    // So do the Export dialog's exports.
    await chooseMenuItem(page, 'File', 'Export…');
    const dialog = page.locator('dialog.export-dialog[open]');
    await dialog.locator('select.export-format').selectOption('png');
    const button = dialog.getByRole('button', { name: 'Export current frame PNG…', exact: true });
    assert.deepEqual([await button.isEnabled(), await button.getAttribute('title')], [false, EXPORTS_WAIT]);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // The shortcut of a command held there says why on the status line.
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('F8');
    await page.waitForFunction((text) => document.querySelector('.statusbar .status-text')?.textContent === text, BETWEEN_KEYS);

    // A layer added there takes a Text-tool click at once.
    await page.getByRole('button', { name: 'Add layer', exact: true }).click();
    await page.locator('button[data-drawing-tool="text"]').click();
    const stage = await page.locator('#drawing-stage').boundingBox();
    await page.mouse.click(stage.x + stage.width / 2 + 200, stage.y + stage.height / 2 - 150);
    await page.getByRole('region', { name: 'On-canvas text editing' }).waitFor();
    await page.keyboard.type('Hi');
    assert.equal(await notice.count(), 0, 'no refusal');
    assert.notEqual(await status.textContent(), BETWEEN_KEYS);
    assert.equal(await fileMenuItem(page, 'Export current frame PNG…').then((item) => item.enabled), true);
  });
});

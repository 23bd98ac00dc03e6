// The tools on the mounted editing stage: choosing tools by key and in the
// tools panel, wheel zoom about the pointer, and panning with Space-drag and
// the Hand tool.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { stagePixel as pixel, waitForStagePixel as waitForPixel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** The stage canvas's pixel under the CSS point (x, y) of the canvas, as "#rrggbbaa". */

const zoomLabel = (page) => page.locator('select.stage-zoom').evaluate((select) => select.selectedOptions[0]?.textContent ?? '');
const white = '#ffffffff';
const empty = '#00000000';

describe('stage tools', () => {
  it('chooses tools by their keys on the stage and shows the current tool in the panel and the status bar', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const pressed = () => page.locator('#drawing-tools-panel [aria-pressed="true"]').getAttribute('data-drawing-tool');
    assert.equal(await pressed(), 'select');
    assert.match(await page.locator('.statusbar .tool-hint').textContent(), /^Selection · V · Shift for multi-select$/);
    for (const [key, tool, label] of [
      ['b', 'brush', 'Brush'],
      ['y', 'path', 'Pencil'],
      ['r', 'rectangle', 'Rectangle'],
      ['h', 'hand', 'Hand'],
    ]) {
      await page.keyboard.press(key);
      assert.equal(await pressed(), tool);
      assert.equal(await page.locator('.statusbar .tool-hint').textContent(), `${label} · Shift constrains shapes`);
      assert.ok(await page.locator(`[data-drawing-tool="${tool}"]`).evaluate((button) => button.classList.contains('chosen')));
    }
    assert.equal(await page.locator('[data-drawing-tool="rounded"]').getAttribute('title'), 'Rounded rectangle');
    assert.equal(await page.locator('[data-drawing-tool="brush"]').getAttribute('title'), 'Brush (B)');
    // The panel: arrows move the focus (wrapping), a click chooses, Escape goes back to the stage.
    await page.locator('[data-drawing-tool="select"]').focus();
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-drawing-tool')), 'gradient');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-drawing-tool')), 'subselect');
    await page.keyboard.press('Enter');
    assert.equal(await pressed(), 'subselect');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'drawing-stage');
    await page.keyboard.press('v');
    assert.equal(await pressed(), 'select');
  });

  it('zooms with the wheel about the pointer, by at most exp(0.2) per event, and fits with "Fit"', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const box = await page.locator('#drawing-stage').boundingBox();
    // A new document is fitted: min(1, (w − 100) / 960, (h − 90) / 540).
    const fit = Math.min(1, (box.width - 100) / 960, (box.height - 90) / 540);
    assert.equal(await zoomLabel(page), `${Math.round(fit * 1000) / 10}%`);
    const centre = { x: box.width / 2, y: box.height / 2 };
    const left = centre.x - (960 * fit) / 2;
    // The pointer rests on the document's left edge; zooming in keeps that edge under it.
    const at = { x: box.x + left + 2, y: box.y + centre.y };
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, -1000);
    const zoom = fit * Math.exp(0.2);
    await page.waitForFunction((label) => document.querySelector('select.stage-zoom')?.selectedOptions[0]?.textContent === label, `${Math.round(zoom * 1000) / 10}%`);
    await waitForPixel(page, left + 4, centre.y, white);
    assert.equal(await pixel(page, left - 40, centre.y), empty);
    await page.getByRole('button', { name: 'Fit', exact: true }).click();
    assert.equal(await zoomLabel(page), `${Math.round(fit * 1000) / 10}%`);
    // The zoom selector offers the presets between the range's ends and sets the zoom.
    const labels = await page.locator('select.stage-zoom option').allTextContents();
    assert.deepEqual(labels.slice(0, 2), ['5%', '25%']);
    assert.equal(labels.at(-1), '2000%');
    await page.locator('select.stage-zoom').selectOption({ label: '25%' });
    await waitForPixel(page, centre.x + 960 * 0.25 / 2 + 40, centre.y, empty);
    assert.equal(await pixel(page, centre.x + 960 * 0.25 / 2 - 6, centre.y), white);
  });

  it('pans with Space-drag and with the Hand tool, and not with a plain drag of the Selection tool', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const box = await page.locator('#drawing-stage').boundingBox();
    const fit = Math.min(1, (box.width - 100) / 960, (box.height - 90) / 540);
    const centre = { x: box.width / 2, y: box.height / 2 };
    const right = centre.x + (960 * fit) / 2;
    await waitForPixel(page, right + 40, centre.y, empty);
    const drag = async (dx) => {
      await page.mouse.move(box.x + centre.x, box.y + centre.y);
      await page.mouse.down();
      await page.mouse.move(box.x + centre.x + dx / 2, box.y + centre.y, { steps: 3 });
      await page.mouse.move(box.x + centre.x + dx, box.y + centre.y, { steps: 3 });
      await page.mouse.up();
    };
    // A Selection drag on an empty document moves nothing.
    await drag(120);
    await waitForPixel(page, right + 40, centre.y, empty);
    // Space held over the focused stage: the drag pans by the pointer's travel.
    await page.locator('#drawing-stage').focus();
    await page.keyboard.down(' ');
    await drag(120);
    await page.keyboard.up(' ');
    await waitForPixel(page, right + 40, centre.y, white);
    assert.equal(await pixel(page, right + 150, centre.y), empty);
    // The Hand tool pans back.
    await page.keyboard.press('h');
    await drag(-120);
    await waitForPixel(page, right + 40, centre.y, empty);
    assert.equal(await pixel(page, right - 4, centre.y), white);
    // The middle button pans whatever the tool.
    await page.keyboard.press('v');
    await page.mouse.move(box.x + centre.x, box.y + centre.y);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(box.x + centre.x + 120, box.y + centre.y, { steps: 4 });
    await page.mouse.up({ button: 'middle' });
    await waitForPixel(page, right + 40, centre.y, white);
  });
});

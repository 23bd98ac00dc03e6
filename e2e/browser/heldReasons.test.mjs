// Controls that cannot act say why when the pointer rests on them: the
// Simplify button with nothing selected, and, on a frame between tween keys,
// every property panel held there (the Library among them) names the frame
// as the reason on a line of its own and as the tooltip anywhere over it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { goToFrame, handMadeTween } from './handMadeTween.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

const BETWEEN_KEYS = 'This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….';

/** Rests the real mouse over the element's centre and reads the tooltip there: the title of the element under the pointer or of its nearest ancestor. */
async function tooltipOver(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  const point = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + Math.min(box.height / 2, 40)) };
  await page.mouse.move(point.x, point.y);
  return page.evaluate(({ x, y }) => {
    const hovered = [...document.querySelectorAll(':hover')].pop();
    const under = document.elementFromPoint(x, y);
    return { hovered: hovered?.closest('[title]')?.getAttribute('title') ?? null, under: under?.closest('[title]')?.getAttribute('title') ?? null };
  }, point);
}

describe('a control that cannot act says why under the pointer', () => {
  it('the Simplify button with nothing selected, and every panel held between tween keys', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const simplify = page.locator('button.simplify-artwork');
    assert.equal(await simplify.isEnabled(), false);
    const nothing = 'Select artwork on the stage first.';
    assert.deepEqual(await tooltipOver(page, simplify), { hovered: nothing, under: nothing });

    await handMadeTween(page);
    await goToFrame(page, 11);
    await page.waitForFunction(() => document.querySelector('.panel-held-reason') !== null);
    const held = await page.locator('.panel-body').evaluateAll((bodies) =>
      bodies
        .filter((body) => body.querySelector(':scope > .panel-held-content[inert]'))
        .map((body) => ({ id: body.id, title: body.getAttribute('title'), line: body.querySelector(':scope > .panel-held-reason')?.textContent ?? null })),
    );
    assert.ok(held.some((panel) => panel.id === 'dock-body-library'), `the Library is held: ${held.map((panel) => panel.id)}`);
    for (const panel of held) assert.deepEqual(panel, { id: panel.id, title: BETWEEN_KEYS, line: BETWEEN_KEYS });

    // Every disabled control in the sidebar and the tools column says why, itself or through the panel around it.
    const silent = await page.evaluate(() =>
      [...document.querySelectorAll('#properties-sidebar :is(button, input, select, textarea):disabled, #drawing-tools-panel :is(button, input, select):disabled')]
        .filter((control) => control.getClientRects().length > 0 && !control.closest('[title]')?.getAttribute('title'))
        .map((control) => control.getAttribute('aria-label') ?? control.textContent?.trim() ?? control.outerHTML.slice(0, 80)),
    );
    assert.deepEqual(silent, []);

    // Over the Library's list, where no control of its own takes the pointer, the tooltip names the frame.
    const library = page.locator('#dock-body-library .library-panel');
    assert.deepEqual(await tooltipOver(page, library), { hovered: BETWEEN_KEYS, under: BETWEEN_KEYS });

    // Back on a key the panels take input again, with no reason shown.
    await goToFrame(page, 30);
    await page.waitForFunction(() => document.querySelector('.panel-held-reason') === null);
    assert.ok(!(await page.locator('#dock-body-library').getAttribute('title')), 'no tooltip left on the Library');
  });
});

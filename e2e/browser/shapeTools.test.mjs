// The shape tools on the mounted editing stage: a mouse drag with each tool
// draws its shape on the new document's merge layer as one undo step, also
// when the next shape is drawn while the one before is still being merged;
// a drawn shape shows from its release, before the geometry worker answers.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { stagePixel as pixel, waitForStagePixel as waitForPixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** A new editor with the Rectangle tool chosen on its stage: the page, the stage, its box and its centre in CSS points of the stage. */
async function rectangleStage() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  const stage = page.locator('#drawing-stage');
  const box = await stage.boundingBox();
  const centre = { x: box.width / 2, y: box.height / 2 };
  await stage.focus();
  await page.keyboard.press('r');
  return { page, stage, box, centre };
}

/** Drags a rectangle from (x0, y0) to (x1, y1), CSS points of the stage. */
async function dragRectangle(page, box, [x0, y0], [x1, y1]) {
  await page.mouse.move(box.x + x0, box.y + y0);
  await page.mouse.down();
  await page.mouse.move(box.x + x1, box.y + y1, { steps: 3 });
  await page.mouse.up();
}

/** Keeps every text the status line shows from now on in `window.__statusLine`. */
function recordStatusLine(page) {
  return page.evaluate(() => {
    const line = document.querySelector('.statusbar .status-text');
    window.__statusLine = [];
    new MutationObserver(() => window.__statusLine.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
  });
}

/**
 * Holds the answers of the page's geometry workers until `window.__releaseGeometry()`:
 * the merge of a drawn shape waits for the test.
 */
function holdGeometryAnswers() {
  const held = [];
  let holding = true;
  window.__releaseGeometry = () => {
    holding = false;
    for (const deliver of held.splice(0)) deliver();
  };
  const Original = window.Worker;
  window.Worker = class extends Original {
    constructor(url, options) {
      super(url, options);
      if (options?.name !== 'geometry') return;
      let handler = null;
      super.onmessage = (event) => {
        const deliver = () => handler?.call(this, event);
        if (holding) held.push(deliver);
        else deliver();
      };
      Object.defineProperty(this, 'onmessage', { get: () => handler, set: (value) => void (handler = value) });
    }
  };
}

/**
 * Reads, in the second animation frame after the next release of the pointer, the stage pixels
 * under the CSS points and whether the Export button and the stage's "Fit" button are disabled.
 */
function readAfterRelease(page, points) {
  return page.evaluate((at) => {
    window.__afterRelease = new Promise((resolve) => {
      window.addEventListener(
        'pointerup',
        () =>
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              const canvas = document.getElementById('drawing-stage');
              const d = window.devicePixelRatio || 1;
              const pixels = at.map(([x, y]) => {
                const data = canvas.getContext('2d').getImageData(Math.floor(x * d), Math.floor(y * d), 1, 1).data;
                return `#${[...data].map((value) => value.toString(16).padStart(2, '0')).join('')}`;
              });
              const exportButton = document.querySelector('button.publish');
              const greyed = exportButton.disabled || exportButton.getAttribute('aria-disabled') === 'true' || document.querySelector('button.stage-fit').disabled;
              resolve({ pixels, greyed });
            }),
          ),
        { once: true },
      );
    });
  }, points);
}

describe('shape tools', () => {
  for (const [tool, key] of [
    ['rectangle', 'r'],
    ['ellipse', 'o'],
    ['rounded', null],
    ['star', null],
  ]) {
    it(`draws with the ${tool} tool by a mouse drag as one undo step`, async () => {
      const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
      const stage = page.locator('#drawing-stage');
      const box = await stage.boundingBox();
      const centre = { x: box.width / 2, y: box.height / 2 };
      if (key) {
        await stage.focus();
        await page.keyboard.press(key);
      } else await page.locator(`[data-drawing-tool="${tool}"]`).click();
      await waitForPixel(page, centre.x, centre.y, '#ffffffff');
      await page.mouse.move(box.x + centre.x - 80, box.y + centre.y - 60);
      await page.mouse.down();
      await page.mouse.move(box.x + centre.x, box.y + centre.y, { steps: 4 });
      await page.mouse.move(box.x + centre.x + 80, box.y + centre.y + 60, { steps: 4 });
      await page.mouse.up();
      // The shape's fill, the tools' initial "#6d5efc", shows in its middle.
      await waitForPixel(page, centre.x, centre.y, '#6d5efcff');
      // The step is recorded once the merge layer's key has been normalised.
      await waitForUndoLabel(page, 'Undo Merge drawing');
      await stage.focus();
      await page.keyboard.press('Control+z');
      await waitForPixel(page, centre.x, centre.y, '#ffffffff');
      await page.keyboard.press('Control+Shift+z');
      await waitForPixel(page, centre.x, centre.y, '#6d5efcff');
    });
  }

  it('shows the shape being dragged as the committed shape will look', async () => {
    const { page, box, centre } = await rectangleStage();
    await page.mouse.move(box.x + centre.x - 80, box.y + centre.y - 60);
    await page.mouse.down();
    await page.mouse.move(box.x + centre.x + 80, box.y + centre.y + 60, { steps: 4 });
    // Still dragging: the fill is painted opaque, in the tools' colour, and the edge in their stroke colour.
    await waitForPixel(page, centre.x, centre.y, '#6d5efcff');
    await waitForPixel(page, centre.x - 80, centre.y, '#292444ff');
    await page.mouse.up();
  });

  it('keeps both of two rectangles drawn while the first is still being merged, each as one undo step', async () => {
    const { page, stage, box, centre } = await rectangleStage();
    await waitForPixel(page, centre.x, centre.y, '#ffffffff');
    await dragRectangle(page, box, [centre.x - 150, centre.y - 60], [centre.x - 20, centre.y + 60]);
    // The second drag starts while the first rectangle is still in the worker and ends after it was recorded.
    await page.mouse.move(box.x + centre.x + 20, box.y + centre.y - 60);
    await page.mouse.down();
    await page.mouse.move(box.x + centre.x + 150, box.y + centre.y + 60, { steps: 3 });
    await page.locator('.statusbar .status-text', { hasText: /^Merge drawing$/ }).waitFor();
    await recordStatusLine(page);
    await page.mouse.up();
    // Both fills show, the tools' initial "#6d5efc".
    await waitForPixel(page, centre.x - 85, centre.y, '#6d5efcff');
    await waitForPixel(page, centre.x + 85, centre.y, '#6d5efcff');
    // The second rectangle is resolved, then recorded under the same label.
    await page.waitForFunction(() => window.__statusLine.join('|').includes('Resolving fill regions and stroke intersections…|Merge drawing'));
    await waitForUndoLabel(page, 'Undo Merge drawing');
    assert.equal(await page.locator('.notice, [role="alert"]').filter({ hasText: 'Drawing changed before queued geometry finished.' }).count(), 0);
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x + 85, centre.y, '#ffffffff');
    assert.equal(await pixel(page, centre.x - 85, centre.y), '#6d5efcff');
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x - 85, centre.y, '#ffffffff');
  });

  it('shows a rectangle and an oval drawn one after the other from their release, before the merge answers, and records both', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: holdGeometryAnswers });
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    const centre = { x: box.width / 2, y: box.height / 2 };
    const left = [centre.x - 85, centre.y];
    const right = [centre.x + 85, centre.y];
    await waitForPixel(page, centre.x, centre.y, '#ffffffff');
    await stage.focus();
    await page.keyboard.press('r');
    await readAfterRelease(page, [left]);
    await dragRectangle(page, box, [centre.x - 150, centre.y - 60], [centre.x - 20, centre.y + 60]);
    const first = await page.evaluate(() => window.__afterRelease);
    await page.keyboard.press('o');
    await readAfterRelease(page, [left, right]);
    await dragRectangle(page, box, [centre.x + 20, centre.y - 60], [centre.x + 150, centre.y + 60]);
    const second = await page.evaluate(() => window.__afterRelease);
    // The worker has answered nothing yet; the drawn fills, the tools' initial "#6d5efc", show and the controls stay as they were.
    assert.deepEqual(first, { pixels: ['#6d5efcff'], greyed: false });
    assert.deepEqual(second, { pixels: ['#6d5efcff', '#6d5efcff'], greyed: false });
    assert.equal(await pixel(page, ...left), '#6d5efcff');
    assert.equal(await pixel(page, ...right), '#6d5efcff');
    // On this small layer the wait is shown only when the user reaches for a control: it greys before the press lands.
    await page.locator('button.stage-fit').click();
    await page.locator('button.publish[aria-disabled="true"]').waitFor();
    assert.equal(await page.locator('button.stage-fit').isDisabled(), true);
    await page.evaluate(() => window.__releaseGeometry());
    await waitForUndoLabel(page, 'Undo Merge drawing', 30_000);
    await page.locator('button.publish:not([aria-disabled])').waitFor();
    assert.equal(await page.locator('button.stage-fit').isDisabled(), false);
    assert.equal(await page.locator('.notice').count(), 0);
    assert.equal(await pixel(page, ...left), '#6d5efcff');
    assert.equal(await pixel(page, ...right), '#6d5efcff');
    // Two steps: the oval goes first, then the rectangle; redo brings the rectangle back.
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, ...right, '#ffffffff');
    assert.equal(await pixel(page, ...left), '#6d5efcff');
    await page.keyboard.press('Control+z');
    await waitForPixel(page, ...left, '#ffffffff');
    await page.keyboard.press('Control+Shift+z');
    await waitForPixel(page, ...left, '#6d5efcff');
    assert.equal(await pixel(page, ...right), '#ffffffff');
    await page.keyboard.press('Control+Shift+z');
    await waitForPixel(page, ...right, '#6d5efcff');
  });

  it('runs Undo pressed while the drawing is still being merged once it is in, undoing that drawing', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: holdGeometryAnswers });
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    const centre = { x: box.width / 2, y: box.height / 2 };
    await waitForPixel(page, centre.x, centre.y, '#ffffffff');
    await stage.focus();
    await page.keyboard.press('r');
    await dragRectangle(page, box, [centre.x - 80, centre.y - 60], [centre.x + 80, centre.y + 60]);
    await waitForPixel(page, centre.x, centre.y, '#6d5efcff');
    // Undo reaches past the drawing: the controls show the wait, and the key waits with them.
    await stage.focus();
    await page.keyboard.press('Control+z');
    await page.locator('button.publish[aria-disabled="true"]').waitFor();
    await page.evaluate(() => window.__releaseGeometry());
    await waitForPixel(page, centre.x, centre.y, '#ffffffff');
    await page.locator('button.publish:not([aria-disabled])').waitFor();
    await page.keyboard.press('Control+Shift+z');
    await waitForPixel(page, centre.x, centre.y, '#6d5efcff');
    await waitForUndoLabel(page, 'Undo Merge drawing');
  });

  it('draws nothing for a drag of two pixels', async () => {
    const { page, stage, box } = await rectangleStage();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 1, box.y + box.height / 2);
    await page.mouse.up();
    // A rectangle drawn after it, away from the centre, is recorded as the only step.
    await page.mouse.move(box.x + box.width / 2 + 100, box.y + box.height / 2 + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 200, box.y + box.height / 2 + 160, { steps: 4 });
    await page.mouse.up();
    await waitForPixel(page, box.width / 2 + 150, box.height / 2 + 130, '#6d5efcff');
    assert.equal(await pixel(page, box.width / 2, box.height / 2), '#ffffffff');
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, 'Undo');
  });

  it('shows the options of the chosen shape tool', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    await page.locator('[data-drawing-tool="rounded"]').click();
    assert.equal(await page.getByLabel('Corner radius').inputValue(), '20');
    await page.locator('[data-drawing-tool="star"]').click();
    assert.equal(await page.getByLabel('Corner radius').count(), 0);
    assert.equal(await page.getByLabel('Star points').inputValue(), '5');
    assert.equal(await page.getByLabel('Star inner radius').locator('option:checked').textContent(), '45%');
    const noStroke = page.getByRole('button', { name: 'No stroke for new shapes' });
    await noStroke.click();
    assert.equal(await noStroke.getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByLabel('Remove covered lines').isChecked(), true);
    await page.locator('[data-drawing-tool="select"]').click();
    assert.equal(await page.getByRole('group', { name: 'Shape options' }).count(), 0);
  });
});

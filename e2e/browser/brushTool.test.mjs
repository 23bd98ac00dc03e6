// The Brush on the mounted editing stage, drawn with a pen through the
// browser's input domain: the pen's pressure shapes the committed stroke,
// which merges into the new document's layer as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { drawingMerged, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** How many CSS pixels of the page column x, between the rows top and bottom, the stage paints in a colour other than white. */
function paintedRun(page, x, top, bottom) {
  return page.evaluate(
    ([clientX, from, to]) => {
      const canvas = document.getElementById('drawing-stage');
      const box = canvas.getBoundingClientRect();
      const scale = canvas.width / box.width;
      const height = Math.floor((to - from) * scale);
      const data = canvas.getContext('2d').getImageData(Math.floor((clientX - box.left) * scale), Math.floor((from - box.top) * scale), 1, height).data;
      let painted = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] < 200 || data[i + 1] < 200) painted += 1;
      return painted / scale;
    },
    [x, top, bottom],
  );
}

/**
 * Keeps a copy of the stage's pixels in the page and answers its number
 * there. The page's `__samePicture(a, b)` tells whether two kept pictures
 * (or, without `b`, kept picture `a` and the stage now) have the same size and
 * the same pixels: reading the pixels back is cheap, encoding them as a PNG,
 * as a data address of the canvas would, is not.
 */
function keepPicture(page) {
  return page.evaluate(() => {
    const read = () => {
      const canvas = document.getElementById('drawing-stage');
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      return { width: canvas.width, height: canvas.height, words: new Uint32Array(data.buffer) };
    };
    if (!window.__pictures) {
      window.__pictures = new Map();
      window.__samePicture = (a, b) => {
        const one = window.__pictures.get(a);
        const other = b === undefined ? read() : window.__pictures.get(b);
        if (one.width !== other.width || one.height !== other.height) return false;
        for (let i = 0; i < one.words.length; i += 1) if (one.words[i] !== other.words[i]) return false;
        return true;
      };
      window.__nextPicture = 0;
    }
    const id = window.__nextPicture++;
    window.__pictures.set(id, read());
    return id;
  });
}

const samePicture = (page, a, b) => page.evaluate(([one, other]) => window.__samePicture(one, other), [a, b]);
const forgetPicture = (page, id) => page.evaluate((kept) => window.__pictures.delete(kept), id);

/** The stage picture (kept in the page) once the drawn strokes are merged and two reads a quarter second apart agree. */
async function settledPicture(page) {
  await drawingMerged(page);
  let previous = await keepPicture(page);
  for (let i = 0; i < 40; i += 1) {
    await page.waitForTimeout(250);
    const next = await keepPicture(page);
    const settled = await samePicture(page, previous, next);
    await forgetPicture(page, previous);
    if (settled) return next;
    previous = next;
  }
  throw new Error('The stage picture did not settle.');
}

/** A pen stroke from left to right through the input domain, its pressure rising from `low` to `high`. */
async function penStroke(cdp, from, length, low, high) {
  const steps = 40;
  const at = (i) => ({ x: from.x + (length * i) / steps, y: from.y, force: low + ((high - low) * i) / steps });
  const send = (type, point, buttons) =>
    cdp.send('Input.dispatchMouseEvent', { type, x: point.x, y: point.y, button: 'left', buttons, clickCount: 1, pointerType: 'pen', force: point.force });
  await send('mouseMoved', at(0), 0);
  await send('mousePressed', at(0), 1);
  for (let i = 1; i <= steps; i += 1) await send('mouseMoved', at(i), 1);
  await send('mouseReleased', at(steps), 0);
}

/** An editor with the Brush chosen, a CDP session for pen input and the stage's centre in page pixels. */
async function openBrush() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  const stage = page.locator('#drawing-stage');
  const box = await stage.boundingBox();
  await stage.focus();
  await page.keyboard.press('b');
  await page.getByRole('group', { name: 'Brush options' }).waitFor();
  const cdp = await page.context().newCDPSession(page);
  return { page, stage, cdp, centre: { x: box.x + box.width / 2, y: box.y + box.height / 2 } };
}

describe('the Brush', () => {
  it('draws a pen stroke whose pressure sets its width, merged as one undo step', async () => {
    const { page, stage, cdp, centre } = await openBrush();
    await penStroke(cdp, { x: centre.x - 200, y: centre.y }, 400, 0.1, 1);
    await waitForUndoLabel(page, 'Undo Merge drawing', 10000);
    const light = await paintedRun(page, centre.x - 170, centre.y - 40, centre.y + 40);
    const firm = await paintedRun(page, centre.x + 170, centre.y - 40, centre.y + 40);
    assert.ok(light > 0, 'the light end of the stroke is painted');
    assert.ok(firm > 2 * light, `the firm end (${firm} px) is more than twice as wide as the light end (${light} px)`);
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, 'Undo', 10000);
    assert.equal(await paintedRun(page, centre.x + 170, centre.y - 40, centre.y + 40), 0);
  });

  it('leaves the picture a full repaint shows after strokes apart and over each other, each repainting only the part it changed', async () => {
    const { page, stage, cdp, centre } = await openBrush();
    await penStroke(cdp, { x: centre.x - 200, y: centre.y - 100 }, 100, 0.8, 0.8);
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await settledPicture(page);
    // The second stroke lies apart from the first, the third over the second.
    for (const dx of [50, 60]) {
      const before = await settledPicture(page);
      await penStroke(cdp, { x: centre.x + dx, y: centre.y + 100 }, 100, 0.8, 0.8);
      await page.waitForFunction((previous) => !window.__samePicture(previous), before);
    }
    const edited = await settledPicture(page);
    // Another canvas size repaints everything; back at the first size the picture must be the same.
    const width = await page.evaluate(() => document.getElementById('drawing-stage').width);
    await page.setViewportSize({ width: 1500, height: 1000 });
    await page.waitForFunction((first) => document.getElementById('drawing-stage').width !== first, width);
    await page.setViewportSize({ width: 1600, height: 1000 });
    await page.waitForFunction((first) => document.getElementById('drawing-stage').width === first, width);
    assert.ok(await samePicture(page, await settledPicture(page), edited), 'the stage after the strokes differs from a full repaint');
  });

  it('changes its size with the bracket keys, by 10 with Shift', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const stage = page.locator('#drawing-stage');
    await stage.focus();
    await page.keyboard.press('b');
    const size = page.getByRole('group', { name: 'Brush options' }).getByLabel('Size', { exact: true });
    assert.equal(await size.inputValue(), '24');
    await page.keyboard.press(']');
    assert.equal(await size.inputValue(), '25');
    await page.keyboard.press('Shift+BracketRight');
    assert.equal(await size.inputValue(), '35');
    await page.keyboard.press('[');
    assert.equal(await size.inputValue(), '34');
    await page.keyboard.press('Control+BracketLeft');
    assert.equal(await size.inputValue(), '34');
  });
});

// The rich text painter in headless Chromium: joined Arabic pieces placed at
// the caret positions the page reports, and the page's caret answers kept per
// document (64 at most, emptied when full or when the fonts change).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { withChromiumPage } from '../desktop/engines.mjs';
import { bundleScript } from './stageBundle.mjs';

let finish;
let page;
before(async () => {
  const script = await bundleScript(new URL('./richTextPage.ts', import.meta.url), '__richTextPage');
  const font = readFileSync(new URL('../fonts/DejaVuSans-Bold.ttf', import.meta.url)).toString('base64');
  const ready = new Promise((resolve) => {
    withChromiumPage(async (opened) => {
      page = opened;
      await page.setContent('<!doctype html><html lang="en"><body></body></html>');
      await page.addScriptTag({ content: script });
      await page.evaluate((base64) => window.__richTextPage.loadFont(base64), font);
      resolve();
      await new Promise((done) => (finish = done));
    });
  });
  await ready;
});
after(() => finish?.());

const arabic = '\u0633\u0644\u0627\u0645';
const words = Array.from({ length: 66 }, (_, i) => `${arabic}${'\u0628'.repeat(i + 1)}`);

describe('rich text painter in Chromium', () => {
  it('keeps an Arabic word in two colours joined and splits it where the page puts the caret', async () => {
    const spans = await page.evaluate(([text]) => window.__richTextPage.layout(text, [{ start: 0, end: 2, style: { color: '#ff0000' } }], 'rtl'), [arabic]);
    assert.equal(spans.length, 2);
    const [left, right] = spans;
    assert.deepEqual([left.text, right.text], ['\u0627\u0645', '\u0633\u0644']);
    assert.ok(left.carets, 'the page answered caret positions');
    const boundary = left.carets.find(([offset]) => offset === 2)[1];
    assert.equal(left.x + left.width, right.x);
    assert.ok(Math.abs(right.x - (left.x + boundary)) < 1e-9, 'the colour boundary is the caret position at offset 2');
    assert.ok(boundary > 0 && boundary < left.shapedWidth);
    assert.equal(right.x + right.width, left.x + left.shapedWidth);
  });

  it('places the pieces of a canvas outside the document by their measured widths', async () => {
    const spans = await page.evaluate(([text]) => window.__richTextPage.layout(text, [{ start: 0, end: 2, style: { color: '#ff0000' } }], 'rtl', false, false), [arabic]);
    assert.equal(spans.length, 2);
    assert.equal(spans[0].carets, undefined);
    assert.equal(spans[1].x + spans[1].width, spans[0].x + spans[0].shapedWidth);
  });

  it('asks the page once per answer, holds 64 answers and empties the store when a new one finds it full', async () => {
    await page.evaluate(() => window.__richTextPage.addFace());
    assert.equal(await page.evaluate((given) => window.__richTextPage.measuringElements(given), words.slice(0, 64)), 64);
    assert.equal(await page.evaluate((given) => window.__richTextPage.measuringElements(given), words.slice(0, 64)), 0);
    assert.equal(await page.evaluate((given) => window.__richTextPage.measuringElements(given), [words[64]]), 1);
    assert.equal(await page.evaluate((given) => window.__richTextPage.measuringElements(given), [words[0], words[64]]), 1);
  });

  it('drops its answers when the page fonts change', async () => {
    assert.equal(await page.evaluate((given) => window.__richTextPage.measuringElements(given), [words[0]]), 0);
    await page.evaluate(() => window.__richTextPage.addFace());
    assert.equal(await page.evaluate((given) => window.__richTextPage.measuringElements(given), [words[0]]), 1);
  });
});

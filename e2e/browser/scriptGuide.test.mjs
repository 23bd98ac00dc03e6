// The script guide in a browser tab: reached from the documentation index,
// styled by the shared style sheet, its on-page navigation leading to each
// section, and nothing loaded but the page and its style sheet.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.close());

describe('script guide page', () => {
  it('opens from the documentation index and leads to every section of the page', async () => {
    const page = await browser.newPage();
    const requests = [];
    page.on('request', (request) => requests.push(new URL(request.url()).pathname));
    await page.goto(`${browser.url}/docs/index.html`);
    assert.equal(await page.title(), 'Documentation · Tavrin Animator');
    await page.getByRole('link', { name: 'Scripting guide and API reference' }).click();
    await page.waitForURL(/scripting\.html$/);
    assert.equal(await page.title(), 'Scripting · Tavrin Animator Documentation');
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), 'rgb(32, 36, 44)');
    const nav = page.getByRole('navigation', { name: 'On this page' });
    for (const [entry, heading] of [
      ['Types and scope', 'Types and scope'],
      ['Sound', 'Scripted sound'],
      ['Getting started', 'Write and preview a frame script'],
    ]) {
      await nav.getByRole('link', { name: entry, exact: true }).click();
      const section = page.getByRole('region', { name: heading });
      await section.getByRole('heading', { name: heading }).waitFor();
      assert.equal(await section.evaluate((element) => element.getBoundingClientRect().top < window.innerHeight), true, entry);
    }
    assert.deepEqual([...new Set(requests)], ['/docs/index.html', '/docs/docs.css', '/docs/scripting.html']);
    await page.getByRole('link', { name: 'All documentation' }).click();
    await page.waitForURL(/docs\/index\.html$/);
  });
});

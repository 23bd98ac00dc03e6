// The front end in a plain browser: no desktop host, the startup screen,
// its input guard, the script-panel route and the failed start.
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { distDirectory } from '../server.mjs';
import { editorChunk, editorCodeFiles, focusedElement, holdRequests, paste, startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const session = '0f8e2c1a-5b7d-4c3e-9a10-7d2e4f6b8c9a';
const screen = '#startup-screen';
const reachedEditor = (page) => page.evaluate(() => window.__reachedEditor.splice(0));

describe('the built pages', () => {
  it('load every script from a file and carry no inline handlers', async () => {
    for (const name of ['index.html', 'docs/index.html', 'docs/scripting.html']) {
      const html = await readFile(`${distDirectory}${name}`, 'utf8');
      for (const tag of html.match(/<script\b[^>]*>/g) ?? []) assert.match(tag, /\ssrc="[^"]+"/, `${name}: ${tag}`);
      assert.doesNotMatch(html, /<[^>]*\son[a-z]+\s*=/i, `${name} has an event-handler attribute`);
      assert.doesNotMatch(html, /javascript:/i, name);
    }
    const assets = await readdir(`${distDirectory}assets`);
    for (const image of ['icon', 'logo', 'beach', 'logo_s']) {
      assert.ok(assets.some((file) => new RegExp(`^${image}-[\\w-]+\\.(png|jpg|svg)$`).test(file)), `${image} is not hashed into assets`);
    }
  });
});

describe('startup in a browser', () => {
  it('shows the loading card, guards input, then closes once on Escape and focuses the stage', async () => {
    const page = await browser.blankTab();
    const editor = await holdRequests(page, editorChunk);
    await page.goto(`${browser.url}/index.html`);
    await editor.requested;

    // Loading: the card only, no desktop strip, the editor inert.
    assert.equal(await page.title(), 'Tavrin Animator');
    assert.equal(await page.locator('.desktop-tavrin-menu').count(), 0);
    assert.equal(await page.getAttribute(screen, 'aria-modal'), 'true');
    assert.equal(await page.locator(`${screen}.desktop-startup-screen`).count(), 0);
    assert.equal(await page.locator('[role="status"]').textContent(), 'Starting Tavrin Animator…');
    const progress = page.locator('[role="progressbar"]');
    assert.deepEqual(
      await Promise.all(['aria-valuemin', 'aria-valuemax', 'aria-valuenow'].map((name) => progress.getAttribute(name))),
      ['0', '100', '0'],
    );
    assert.equal(await page.locator('.tavrin-percent').textContent(), '0%');
    assert.equal(await page.locator('.tavrin-version').textContent(), 'v0.2.3');
    assert.equal(await page.locator('.tavrin-update').isHidden(), true);
    assert.equal(await page.locator('.tavrin-action').isHidden(), true);
    assert.equal(await page.locator('.tavrin-close').isHidden(), true);
    assert.equal(await page.getAttribute('#app', 'inert'), '');
    assert.equal(await page.getAttribute('#app', 'aria-hidden'), 'true');

    // Before the editor is ready nothing gets through and Escape closes nothing.
    await page.keyboard.press('Escape');
    await page.keyboard.press('a');
    await paste(page);
    assert.deepEqual(await reachedEditor(page), []);
    assert.equal(await page.locator(screen).count(), 1);

    editor.release();
    const open = page.locator('#startup-open');
    await open.waitFor();
    assert.equal(await open.textContent(), 'Open editor');
    assert.equal(await focusedElement(page), '#startup-open');
    assert.equal(await page.getAttribute('.tavrin-close', 'aria-label'), 'Close tavrin screen');
    assert.equal(await page.locator('.tavrin-close').textContent(), '×');
    assert.equal(await page.locator(`${screen} [role="status"]`).count(), 0);
    assert.equal(await page.locator('[role="progressbar"]').count(), 0);
    assert.equal(await page.getAttribute(screen, 'data-ready'), '');

    await paste(page);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator(screen).count(), 0);
    assert.equal(await page.getAttribute('#app', 'inert'), null);
    assert.equal(await page.getAttribute('#app', 'aria-hidden'), null);
    assert.equal(await focusedElement(page), '#drawing-stage');
    assert.deepEqual(await reachedEditor(page), [], 'the closing Escape and the paste reached the editor');

    // The screen is gone for good: the next Escape belongs to the editor.
    await page.keyboard.press('Escape');
    assert.deepEqual(await reachedEditor(page), ['keydown:Escape', 'keyup:Escape']);
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
    assert.deepEqual(page.messages.filter((message) => message.type === 'error' || message.type === 'pageerror'), []);
  });

  it('fills the progress bar by the share of the editor code that has arrived', async () => {
    const files = editorCodeFiles();
    const total = files.reduce((sum, file) => sum + file.bytes, 0);
    const largest = files.reduce((big, file) => (file.bytes > big.bytes ? file : big));
    const page = await browser.blankTab();
    const held = await holdRequests(page, `**/${largest.address}`);
    await page.goto(`${browser.url}/index.html`);
    await held.requested;
    // Everything else arrives; the editor's code is 80 % of the bar.
    const expected = String(Math.round((80 * (total - largest.bytes)) / total));
    const progress = page.locator('[role="progressbar"]');
    await page.waitForFunction((value) => document.querySelector('#startup-screen').shadowRoot.querySelector('[role="progressbar"]').getAttribute('aria-valuenow') === value, expected);
    assert.equal(await page.locator('.tavrin-percent').textContent(), `${expected}%`);
    assert.equal(await progress.getAttribute('aria-valuenow'), expected);
    held.release();
    await page.locator('#startup-open').waitFor();
  });

  for (const button of ['#startup-open', '.tavrin-close']) {
    it(`closes from ${button} and focuses the stage`, async () => {
      const page = await browser.blankTab();
      await page.goto(`${browser.url}/index.html`);
      await page.locator(button).click();
      assert.equal(await page.locator(screen).count(), 0);
      assert.equal(await focusedElement(page), '#drawing-stage');
    });
  }

  it('shows one ready screen for "tavrin:show" sent twice and then returns to the Help menu', async () => {
    const page = await browser.blankTab();
    await page.goto(`${browser.url}/index.html`);
    await page.locator('#startup-open').click();
    await page.evaluate(() => {
      window.dispatchEvent(new Event('tavrin:show'));
      window.dispatchEvent(new Event('tavrin:show'));
    });
    assert.equal(await page.locator(screen).count(), 1);
    assert.equal(await page.getAttribute(screen, 'data-ready'), '');
    assert.equal(await page.getAttribute('#app', 'inert'), '');
    assert.equal(await focusedElement(page), '#startup-open');
    await page.keyboard.press('a');
    assert.deepEqual(await reachedEditor(page), []);

    await page.locator('.tavrin-close').click();
    assert.equal(await page.locator(screen).count(), 0);
    assert.equal(await focusedElement(page), '[data-help-menu]');
  });

  it('fails with "Reload editor" when the editor cannot load, and the reload starts it again', async () => {
    const page = await browser.blankTab();
    await page.route(editorChunk, (route) => route.abort());
    await page.goto(`${browser.url}/index.html`);
    const alert = page.locator('[role="alert"]');
    await alert.waitFor();
    assert.equal(await alert.textContent(), 'Tavrin Animator could not start.');
    assert.equal(await page.locator('.tavrin-action').textContent(), 'Reload editor');
    assert.equal(await focusedElement(page), 'button.tavrin-action');
    assert.equal(await page.locator('#startup-open').count(), 0);
    assert.equal(await page.locator('.tavrin-close').isHidden(), true);
    assert.ok(page.messages.some((message) => message.type === 'error' && message.text.startsWith('Unable to start Tavrin Animator')));

    await page.keyboard.press('Escape');
    assert.equal(await page.locator(screen).count(), 1, 'Escape closed a failed screen');
    assert.equal(await page.getAttribute('#app', 'inert'), '');

    await page.unroute(editorChunk);
    await Promise.all([page.waitForEvent('load'), page.locator('.tavrin-action').click()]);
    await page.locator('#startup-open').waitFor();
  });
});

describe('the web theme at boot', () => {
  const themeSheet = '**/assets/lightTheme-*.css';
  it('shows the editor code loaded and the editor mounted on the progress bar while the theme loads', async () => {
    const page = await browser.blankTab({ seed: () => localStorage.setItem('tavrin-web-theme-v1', 'Light') });
    const theme = await holdRequests(page, themeSheet);
    // The held sheet can be asked for before the page's load event, which then waits for it.
    await page.goto(`${browser.url}/index.html`, { waitUntil: 'commit' });
    await theme.requested;
    const progress = page.locator('[role="progressbar"]');
    assert.equal(await progress.getAttribute('aria-valuenow'), '92');
    assert.equal(await page.locator('.tavrin-percent').textContent(), '92%');
    assert.equal(await page.locator('.tavrin-progress-fill').evaluate((fill) => fill.style.width), '92%');
    assert.equal(await page.locator('#startup-open').count(), 0);
    theme.release();
    await page.locator('#startup-open').waitFor();
  });

  const cases = [
    { name: 'applies the stored Light theme', refuse: false, brand: '#1358ad', warned: false },
    { name: 'opens with the built-in look when the theme cannot load', refuse: true, brand: '#0064e5', warned: true },
  ];
  for (const { name, refuse, brand, warned } of cases) {
    it(name, async () => {
      const page = await browser.blankTab({ seed: () => localStorage.setItem('tavrin-web-theme-v1', 'Light') });
      if (refuse) await page.route(themeSheet, (route) => route.abort());
      await page.goto(`${browser.url}/index.html`);
      await page.locator('#startup-open').waitFor();
      assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim()), brand);
      assert.equal(page.messages.some((message) => message.type === 'warning' && message.text.startsWith('Unable to restore the theme')), warned);
    });
  }
});

describe('the script-panel route', () => {
  it('mounts only the floating script editor for a session', async () => {
    const page = await browser.blankTab();
    const requested = [];
    page.on('request', (request) => requested.push(new URL(request.url()).pathname));
    await page.goto(`${browser.url}/index.html#script-panel=${session}`);
    const panel = page.locator('.floating-script-panel');
    await panel.waitFor();
    assert.equal(await panel.getAttribute('data-script-session'), session);
    assert.equal(await page.title(), 'Script Editor · Tavrin Animator');
    assert.equal(await page.locator(screen).count(), 0);
    assert.equal(await page.locator('#drawing-stage').count(), 0);
    assert.equal(await page.getAttribute('#app', 'inert'), null);
    assert.equal(await page.getAttribute('#app', 'aria-hidden'), null);
    assert.ok(!requested.some((path) => /\/startEditor-/.test(path)), 'the editor shell was loaded');
  });

  const notSessions = [
    ['35 characters', session.slice(1)],
    ['37 characters', `${session}0`],
    ['upper-case hexadecimal', session.toUpperCase()],
  ];
  for (const [name, fragment] of notSessions) {
    it(`boots the editor for ${name}`, async () => {
      const page = await browser.blankTab();
      await page.goto(`${browser.url}/index.html#script-panel=${fragment}`);
      await page.locator('#startup-open').waitFor();
      assert.equal(await page.title(), 'Tavrin Animator');
      assert.equal(await page.locator('.floating-script-panel').count(), 0);
    });
  }
});

describe('the floating script editor', () => {
  const brand = (page) => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim());
  const lightSheet = async () => `${browser.url}/assets/${(await readdir(`${distDirectory}assets`)).find((file) => /^lightTheme-.*\.css$/.test(file))}`;
  const hosts = [
    { name: 'in a browser', initScript: undefined, key: 'tavrin-web-theme-v1', value: async () => 'Light' },
    {
      name: 'under the desktop host',
      initScript: () => {
        window.__TAVRIN_IPC__ = { invoke: () => Promise.reject('Not here.'), listen: () => Promise.resolve(async () => {}), Channel: class {} };
      },
      key: 'tavrin-desktop-theme-stylesheet',
      value: lightSheet,
    },
  ];
  for (const { name, initScript, key, value } of hosts) {
    it(`follows the main window's theme without a reload ${name}`, async () => {
      const panel = await browser.blankTab({ initScript });
      await panel.goto(`${browser.url}/index.html#script-panel=${session}`);
      await panel.locator('.floating-script-panel').waitFor();
      assert.equal(await brand(panel), '#0064e5');

      // Another window of the same program stores a new theme.
      const main = await panel.context().newPage();
      await main.goto(`${browser.url}/docs/index.html`);
      await main.evaluate(([storageKey, storageValue]) => localStorage.setItem(storageKey, storageValue), [key, await value()]);
      await panel.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim() === '#1358ad');

      await main.evaluate((storageKey) => localStorage.removeItem(storageKey), key);
      await panel.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim() === '#0064e5');
    });
  }
});

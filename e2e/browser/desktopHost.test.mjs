// The front end under a stand-in for the desktop host's bridge, installed
// before any page script runs as the shell installs the real one.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { editorChunk, holdRequests, startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const notYet = 'This command is not available in this build yet.';

// Answers like the host of this build: window commands work, the update
// check answers config.updateCheck (if given) when the test says so,
// everything else is refused.
function installFakeHost({ updateCheck, failing = [], notYet }) {
  let maximized = false;
  let answerUpdateCheck;
  const updateCheckAnswered = new Promise((resolve) => (answerUpdateCheck = resolve));
  window.__answerUpdateCheck = answerUpdateCheck;
  window.__hostCalls = [];
  window.__TAVRIN_IPC__ = {
    invoke(command, payload) {
      window.__hostCalls.push(payload === undefined ? [command] : [command, payload]);
      if (failing.includes(command)) return Promise.reject('The window cannot do that now.');
      if (command === 'plugin:window|is_maximized') return Promise.resolve(maximized);
      if (command === 'plugin:window|toggle_maximize') maximized = !maximized;
      if (command.startsWith('plugin:window|')) return Promise.resolve(null);
      if (command === 'desktop_update_check') {
        return updateCheckAnswered.then(() => (updateCheck ? updateCheck : Promise.reject(notYet)));
      }
      return Promise.reject(notYet);
    },
    listen: () => Promise.resolve(async () => {}),
    Channel: class {
      constructor(onMessage) {
        this.onMessage = onMessage;
      }
    },
  };
  localStorage.setItem('tavrin-desktop-theme-stylesheet', 'tavrin-theme://localhost/old-token/theme.css');
}

const strip = '.desktop-tavrin-menu';

// Opens the page with the editor held back; the update check is answered
// once the strip is up, so the strip and the card must follow the answer.
async function openDesktopPage(config = {}) {
  const page = await browser.blankTab({ initScript: installFakeHost, initArgument: { notYet, ...config } });
  const editor = await holdRequests(page, editorChunk);
  await page.goto(`${browser.url}/index.html`);
  await editor.requested;
  await page.waitForFunction(() => window.__hostCalls.some(([command]) => command === 'desktop_update_check'));
  await page.locator(`${strip} nav`).waitFor();
  await page.evaluate(() => window.__answerUpdateCheck());
  return { page, editor };
}

const hostCalls = (page) => page.evaluate(() => window.__hostCalls.splice(0));

describe('startup under the desktop host', () => {
  it('shows the menu strip above the loading card and survives the refused theme restore', async () => {
    const { page, editor } = await openDesktopPage();
    const nav = page.locator(`${strip} > nav`);
    await nav.waitFor();
    assert.equal(await nav.getAttribute('class'), 'menubar desktop-menubar');
    assert.equal(await nav.getAttribute('aria-label'), 'Application menu');
    const brand = nav.locator('[role="img"]');
    assert.equal(await brand.getAttribute('aria-label'), 'Tavrin Animator');
    assert.equal(await brand.textContent(), 'TAVRIN');
    const menus = nav.locator('button.menu-button');
    assert.deepEqual(await menus.allTextContents(), ['File', 'Edit', 'View', 'Insert', 'Control', 'Window', 'Help']);
    assert.deepEqual(await menus.evaluateAll((buttons) => buttons.map((button) => button.disabled)), Array(7).fill(true));
    const dragRegion = nav.locator('[data-tavrin-drag-region]');
    assert.equal(await dragRegion.getAttribute('aria-hidden'), 'true');
    const exportButton = nav.locator('button.publish');
    assert.equal(await exportButton.isDisabled(), true);
    assert.equal(await exportButton.textContent(), '↗ Export');
    assert.equal(await exportButton.locator('span').getAttribute('aria-hidden'), 'true');
    assert.deepEqual(
      await nav.locator('[role="group"][aria-label="Window controls"] button').evaluateAll((buttons) => buttons.map((button) => button.getAttribute('aria-label'))),
      ['Minimize window', 'Maximize window', 'Close window'],
    );
    // The strip comes before the card, which starts below it.
    assert.equal(await page.evaluate(() => document.querySelector('.desktop-tavrin-menu').nextElementSibling.id), 'startup-screen');
    assert.equal(await page.getAttribute('#startup-screen', 'class'), 'startup-screen desktop-startup-screen');
    assert.equal(await page.getAttribute('#startup-screen', 'aria-modal'), null);

    // The refused update check leaves the version alone and the note hidden.
    assert.equal(await page.locator('.tavrin-version').textContent(), 'v0.2.3');
    assert.equal(await page.locator('.tavrin-update').isHidden(), true);
    assert.equal(await nav.locator('.update-available').count(), 0);

    editor.release();
    await page.locator('#startup-open').waitFor();
    const calls = await hostCalls(page);
    const isCloseGuard = ([command]) => command === 'main_window_close_guard';
    assert.deepEqual(calls.filter((call) => !call[0].startsWith('plugin:window|') && !isCloseGuard(call)), [
      ['desktop_update_check', { includePrereleases: false }],
      ['desktop_theme_catalog', { folder: null }],
    ]);
    // A fresh editor has nothing unsaved, so the host may close the window without asking.
    assert.deepEqual([...new Set(calls.filter(isCloseGuard).map(([, args]) => JSON.stringify(args)))], ['{"unsaved":false}']);
    assert.equal(await page.evaluate(() => localStorage.getItem('tavrin-desktop-theme-stylesheet')), null);
    assert.ok(page.messages.some((message) => message.type === 'warning' && message.text.startsWith('Unable to restore the theme')));

    await page.keyboard.press('Escape');
    assert.equal(await page.locator(strip).count(), 0);
    assert.equal(await page.locator('#startup-screen').count(), 0);
    assert.equal(await page.locator('#app nav.menubar.desktop-menubar [data-tavrin-drag-region]').count(), 1);
  });

  it('runs the window commands from the strip and logs a failed one', async () => {
    const { page, editor } = await openDesktopPage({ failing: ['plugin:window|minimize'] });
    const controls = page.locator(`${strip} [aria-label="Window controls"]`);
    await controls.waitFor();
    // The group reads the window's state once when it appears.
    await page.waitForFunction(() => window.__hostCalls.some(([command]) => command === 'plugin:window|is_maximized'));
    await hostCalls(page);
    const failureLogged = page.waitForEvent('console', (message) => message.type() === 'error' && message.text().startsWith('Desktop window control failed'));

    await controls.getByRole('button', { name: 'Maximize window' }).click();
    await controls.getByRole('button', { name: 'Restore window' }).waitFor();
    await controls.getByRole('button', { name: 'Close window' }).click();
    await controls.getByRole('button', { name: 'Minimize window' }).click();
    await page.waitForFunction(() => window.__hostCalls.length === 4);
    assert.deepEqual(await hostCalls(page), [
      ['plugin:window|toggle_maximize'],
      ['plugin:window|is_maximized'],
      ['plugin:window|close'],
      ['plugin:window|minimize'],
    ]);
    await failureLogged;
    assert.equal(await page.locator('#startup-screen').count(), 1);
    editor.release();
  });

  it('keeps the strip and the input guard when the editor fails to start', async () => {
    const page = await browser.blankTab({ initScript: installFakeHost, initArgument: { notYet } });
    await page.route(editorChunk, (route) => route.abort());
    await page.goto(`${browser.url}/index.html`);
    await page.locator('[role="alert"]').waitFor();
    assert.equal(await page.locator('.tavrin-action').textContent(), 'Reload editor');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#startup-screen').count(), 1);
    assert.deepEqual(await page.evaluate(() => window.__reachedEditor), []);
    await page.locator(`${strip} [aria-label="Window controls"]`).waitFor();
  });

  const updateCases = [
    { name: 'a release with a ticket shows the latest version', answer: { installed: '0.2.4', latest: '0.3.0', ticket: 't-1' }, version: 'v0.2.4', note: ' · Latest v0.3.0' },
    { name: 'a release without a ticket keeps the note hidden', answer: { installed: '0.2.4', latest: '0.2.4' }, version: 'v0.2.4', note: null },
    { name: 'an unavailable update keeps the note hidden', answer: { installed: '0.2.3', latest: '0.2.3', unavailable: 'Updates are managed by the system.' }, version: 'v0.2.3', note: null },
  ];
  for (const { name, answer, version, note } of updateCases) {
    it(name, async () => {
      const { page, editor } = await openDesktopPage({ updateCheck: answer });
      await page.waitForFunction((text) => document.getElementById('startup-screen').shadowRoot.querySelector('.tavrin-version').textContent === text, version);
      const noteElement = page.locator('.tavrin-update');
      const updateButton = page.locator(`${strip} .update-available`);
      assert.equal(await noteElement.getAttribute('aria-live'), 'polite');
      if (note === null) {
        assert.equal(await noteElement.isHidden(), true);
        assert.equal(await updateButton.count(), 0);
        return editor.release();
      }
      await noteElement.waitFor();
      assert.equal(await noteElement.textContent(), note);
      await updateButton.waitFor();

      assert.equal(await updateButton.isDisabled(), true, 'the update button works before the editor is ready');
      editor.release();
      await page.locator('#startup-open').waitFor();
      assert.equal(await updateButton.isEnabled(), true);
      await updateButton.click();
      assert.equal(await page.locator('#startup-screen').count(), 0);
      assert.equal(await page.locator(strip).count(), 0);
    });
  }
});

// The desktop-only screens of the editor under a stand-in for the desktop
// host: the update screen, the plug-ins screen and the Themes page of
// Preferences. Every host command is answered by the test itself, so a
// command can be refused with the host's sentence, answered, or held.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const notYet = 'This command is not available in this build yet.';

// The page's side of the stand-in: invoke hands the command and its payload,
// as the host would receive them in JSON, to the test; a channel serialises
// as its id and the test sends it messages through `__sendToChannel`.
function installHostBridge() {
  let nextChannel = 1;
  const channels = new Map();
  class Channel {
    constructor(onMessage) {
      this.id = nextChannel++;
      this.onMessage = onMessage;
      channels.set(this.id, this);
    }
    toJSON() {
      return { __tavrinChannel: this.id };
    }
  }
  window.__sendToChannel = (id, message) => channels.get(id).onMessage(message);
  window.__TAVRIN_IPC__ = {
    async invoke(command, payload) {
      const answer = await window.__hostInvoke(command, payload === undefined ? null : JSON.parse(JSON.stringify(payload)));
      if ('error' in answer) throw answer.error;
      return answer.value;
    },
    listen: () => Promise.resolve(async () => {}),
    Channel,
  };
}

/** A promise with its resolver, for host answers held by a test. */
function deferred() {
  let resolve;
  const promise = new Promise((settle) => (resolve = settle));
  return { promise, resolve };
}

const refuse = (sentence) => ({ error: sentence });
const answer = (value) => ({ value });

// The test's side: `handlers[command]` answers with `{ value }` or
// `{ error }` (or a promise of one); window commands succeed; anything
// else is refused as this build's host refuses it. `calls` records every
// command but the window's own.
async function openDesktopEditor(handlers = {}, initScript) {
  const page = await browser.blankTab({ initScript: installHostBridge });
  if (initScript) await page.addInitScript(initScript);
  const calls = [];
  await page.exposeFunction('__hostInvoke', async (command, payload) => {
    if (command === 'plugin:window|is_maximized') return answer(false);
    if (command.startsWith('plugin:window|')) return answer(null);
    calls.push([command, payload]);
    const handler = handlers[command];
    return handler ? handler(payload) : refuse(notYet);
  });
  await browser.reopenEditor(page);
  return { page, calls };
}

const menuButton = (name) => `button[data-application-menu="${name}"]`;

async function runMenuItem(page, menu, item) {
  await page.locator(menuButton(menu)).click();
  await page.locator(`#application-menu-${menu} .menu-item`, { hasText: item }).click();
}

const commandsCalled = (calls, command) => calls.filter(([name]) => name === command);

/** Answers successive calls from the list; the last entry answers the rest. */
function inTurn(...answers) {
  let next = 0;
  return () => {
    const entry = answers[Math.min(next, answers.length - 1)];
    next += 1;
    return typeof entry === 'function' ? entry() : entry;
  };
}

const updateDialog = (page) => page.locator('dialog.dialog', { has: page.locator('h2', { hasText: 'Tavrin Animator Update' }) });
const statusOf = (dialog) => dialog.locator('[role="status"]');
async function hasText(locator, text) {
  const element = await locator.elementHandle();
  await locator.page().waitForFunction(([watched, expected]) => watched.textContent === expected, [element, text]);
}
const waitForFocus = (page, predicate, argument) => page.waitForFunction(predicate, argument);

async function versions(dialog) {
  const terms = await dialog.locator('dl.update-versions dt').allTextContents();
  const values = await dialog.locator('dl.update-versions dd').allTextContents();
  return Object.fromEntries(terms.map((term, index) => [term, values[index]]));
}

describe('the update screen', () => {
  it('shows the host\'s refusal of the check, checks again and returns the focus to Help', async () => {
    const held = deferred();
    const heldAgain = deferred();
    const { page, calls } = await openDesktopEditor({
      desktop_update_check: inTurn(refuse(notYet), () => held.promise, () => heldAgain.promise, refuse(notYet)),
    });
    await runMenuItem(page, 'Help', 'Update…');
    const dialog = updateDialog(page);
    await dialog.waitFor();
    assert.equal(await dialog.evaluate((element) => element.matches(':modal')), true);
    assert.equal(await dialog.locator('.dialog-close').getAttribute('aria-label'), 'Close Update');
    assert.equal(await dialog.locator('.dialog-close').textContent(), '×');
    const status = statusOf(dialog);
    await hasText(status, 'Checking for updates…');
    const checkAgain = dialog.getByRole('button', { name: 'Check again' });
    const prereleases = dialog.getByLabel('Subscribe to prereleases');
    assert.equal(await checkAgain.isDisabled(), true);
    assert.equal(await prereleases.isDisabled(), true);

    held.resolve(refuse(notYet));
    await hasText(status, notYet);
    assert.deepEqual(await versions(dialog), { 'Installed version': '0.2.3', 'Latest version': '—' });
    assert.equal(await dialog.locator('button.install').count(), 0);
    assert.equal(await page.locator('nav.menubar .update-available').count(), 0);
    assert.equal(await prereleases.isChecked(), false);

    await checkAgain.click();
    await hasText(status, 'Checking for updates…');
    heldAgain.resolve(refuse(notYet));
    await hasText(status, notYet);
    await prereleases.check();
    await page.waitForFunction(() => localStorage.getItem('tavrin-update-prereleases') === 'true');
    await hasText(status, notYet);
    assert.deepEqual(commandsCalled(calls, 'desktop_update_check').map(([, payload]) => payload), [
      { includePrereleases: false }, // startup screen
      { includePrereleases: false }, // opening the screen
      { includePrereleases: false }, // Check again
      { includePrereleases: true },
    ]);

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await waitForFocus(page, () => document.activeElement?.getAttribute('data-application-menu') === 'Help');
  });

  it('offers a release with a ticket, downloads it through a channel with progress, installs it and shows a refused install', async () => {
    const download = deferred();
    const install = deferred();
    const release = { installed: '0.2.3', latest: '0.3.0', ticket: 'ticket-7' };
    const { page, calls } = await openDesktopEditor({
      desktop_update_check: () => answer(release),
      desktop_update_download: () => download.promise,
      desktop_update_install: () => install.promise,
    });
    const updateButton = page.locator('nav.menubar button.update-available');
    await updateButton.waitFor();
    assert.equal(await updateButton.textContent(), 'Update Available');
    await updateButton.click();
    const dialog = updateDialog(page);
    await dialog.waitFor();
    const status = statusOf(dialog);
    await hasText(status, 'An update is available. Tavrin Animator will close to install it.');
    assert.deepEqual(await versions(dialog), { 'Installed version': '0.2.3', 'Latest version': '0.3.0' });
    const installButton = dialog.getByRole('button', { name: 'Download and install' });
    assert.equal(await installButton.getAttribute('class'), 'install');

    await installButton.click();
    await page.waitForFunction(() => document.querySelector('.update-status span')?.textContent === 'Downloading and verifying the update…');
    const [[, downloadPayload]] = commandsCalled(calls, 'desktop_update_download');
    assert.equal(downloadPayload.ticket, 'ticket-7');
    assert.deepEqual(Object.keys(downloadPayload.progress), ['__tavrinChannel']);
    const channel = downloadPayload.progress.__tavrinChannel;

    // While the download runs nothing closes the screen or starts another action.
    await page.keyboard.press('Escape');
    for (const control of [dialog.locator('.dialog-close'), dialog.getByRole('button', { name: 'Check again' }), installButton, dialog.getByLabel('Subscribe to prereleases')]) {
      assert.equal(await control.isDisabled(), true);
    }

    // [message, maximum, position (-1: indeterminate)]; a message without bytes is ignored.
    const progress = dialog.locator('progress');
    const bar = () => progress.evaluate((element) => [element.max, element.position]);
    assert.deepEqual(await bar(), [1, -1]);
    const progressCases = [
      [{ received: 50, total: 200 }, 200, 0.25],
      [{ received: 'many', total: 200 }, 200, 0.25],
      [{ received: 120 }, 1, -1],
      [{ received: 150, total: 0 }, 1, -1],
      [{ received: 200, total: 200 }, 200, 1],
    ];
    for (const [message, max, position] of progressCases) {
      await page.evaluate(([id, sent]) => window.__sendToChannel(id, sent), [channel, message]);
      await page.waitForFunction(([expectedMax, expectedPosition]) => {
        const element = document.querySelector('.update-status progress');
        return element.max === expectedMax && element.position === expectedPosition;
      }, [max, position]);
      assert.deepEqual(await bar(), [max, position], JSON.stringify(message));
    }
    assert.equal(commandsCalled(calls, 'desktop_update_install').length, 0);
    assert.equal(await dialog.isVisible(), true, 'Escape left the screen open');

    download.resolve(answer(null));
    await hasText(status, 'Installing the update. Tavrin Animator will close.');
    assert.deepEqual(commandsCalled(calls, 'desktop_update_install'), [['desktop_update_install', { ticket: 'ticket-7' }]]);
    assert.equal(await dialog.locator('.dialog-close').isDisabled(), true);

    install.resolve(refuse('An update operation is already running.'));
    await hasText(status, 'An update operation is already running.');
    assert.equal(await installButton.isEnabled(), true);
    await dialog.locator('.dialog-close').click();
    await dialog.waitFor({ state: 'detached' });
    await waitForFocus(page, () => document.activeElement?.classList.contains('update-available'));
  });

  it('keeps "Download and install" disabled while a document has unsaved changes', async () => {
    const { page } = await openDesktopEditor({ desktop_update_check: () => answer({ installed: '0.2.3', latest: '0.3.0', ticket: 'ticket-8' }) });
    await runMenuItem(page, 'Insert', 'Layer');
    await runMenuItem(page, 'Help', 'Update…');
    const dialog = updateDialog(page);
    await hasText(statusOf(dialog), 'Save your open projects before installing the update.');
    assert.equal(await dialog.getByRole('button', { name: 'Download and install' }).isDisabled(), true);
  });
});

const pluginsDialog = (page) => page.locator('dialog.dialog', { has: page.locator('h2', { hasText: 'Plugins' }) });
const enabledKey = (folder) => `tavrin-enabled-plugins-v1:${folder}`;
const stored = (page, key) => page.evaluate((name) => localStorage.getItem(name), key);

const gridHelper = { id: 'org.example.grid', name: 'Grid Helper', version: '1.2.0', apiVersion: '1', description: 'Draws a layout grid over the stage.' };
const onionTint = { id: 'org.example.onion', name: 'Onion Tint', version: '0.4.1', apiVersion: '1', description: '' };
const firstFolder = '/home/ada/.local/share/tavrin/plugins';
const secondFolder = '/mnt/shared/plugins';

async function pluginRows(dialog) {
  return dialog.locator('ul.plugin-list > li').evaluateAll((rows) =>
    rows.map((row) => {
      const box = row.querySelector('input[type="checkbox"]');
      return {
        label: box.getAttribute('aria-label'),
        checked: box.checked,
        name: row.querySelector('b').textContent,
        version: row.querySelector('span').textContent,
        id: row.querySelector('code').textContent,
        description: row.querySelector('p')?.textContent ?? null,
      };
    }),
  );
}

describe('the plug-ins screen', () => {
  it('shows the host\'s refusal of the scan without a list and returns the focus to Window', async () => {
    const held = deferred();
    const { page, calls } = await openDesktopEditor({ desktop_plugins_discover: inTurn(() => held.promise, refuse(notYet)) });
    await runMenuItem(page, 'Window', 'Plugins…');
    const dialog = pluginsDialog(page);
    await dialog.waitFor();
    assert.equal(await dialog.locator('.dialog-close').getAttribute('aria-label'), 'Close Plugins');
    const status = dialog.locator('[role="status"]');
    await hasText(status, 'Scanning plugin folders…');
    const scanAgain = dialog.getByRole('button', { name: 'Scan again' });
    assert.equal(await scanAgain.isDisabled(), true);

    await waitForFocus(page, () => document.activeElement?.classList.contains('dialog-close'));

    held.resolve(refuse(notYet));
    await hasText(status, notYet);
    assert.equal(await dialog.locator('ul.plugin-list').count(), 0);
    assert.equal(await dialog.locator('details').count(), 0);
    // "Scan again", disabled while it scans, takes the focus back afterwards.
    await scanAgain.click();
    await hasText(status, notYet);
    await waitForFocus(page, () => document.activeElement?.textContent === 'Scan again');
    assert.deepEqual(commandsCalled(calls, 'desktop_plugins_discover'), [
      ['desktop_plugins_discover', { folder: null }],
      ['desktop_plugins_discover', { folder: null }],
    ]);

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await waitForFocus(page, () => document.activeElement?.getAttribute('data-application-menu') === 'Window');
  });

  it('lists two packages and one issue and stores the enabled ones per reported folder', async () => {
    const discoveries = [
      { folder: firstFolder, plugins: [gridHelper, onionTint], issues: ['broken-package: manifest.json is missing.'] },
      { folder: secondFolder, plugins: [gridHelper, onionTint], issues: [] },
      { folder: firstFolder, plugins: [gridHelper, onionTint], issues: ['broken-package: manifest.json is missing.'] },
    ];
    const { page, calls } = await openDesktopEditor({ desktop_plugins_discover: inTurn(...discoveries.map(answer)) }, () => {
      localStorage.setItem('tavrin-plugin-folder-v1', '~/plugins');
      // Only the text entries of a stored list count.
      localStorage.setItem('tavrin-enabled-plugins-v1:/home/ada/.local/share/tavrin/plugins', JSON.stringify([3, 'org.example.grid']));
    });
    await runMenuItem(page, 'Window', 'Plugins…');
    const dialog = pluginsDialog(page);
    const status = dialog.locator('[role="status"]');
    await hasText(status, 'Found 2 packages. Plugin execution is unavailable in this build.');
    assert.deepEqual(commandsCalled(calls, 'desktop_plugins_discover'), [['desktop_plugins_discover', { folder: '~/plugins' }]]);

    assert.equal(await dialog.locator('ul.plugin-list').getAttribute('aria-label'), 'Discovered packages');
    const row = (plugin, checked) => ({
      label: `Enable ${plugin.name}`,
      checked,
      name: plugin.name,
      version: plugin.version,
      id: plugin.id,
      description: plugin.description === '' ? null : plugin.description,
    });
    assert.deepEqual(await pluginRows(dialog), [row(gridHelper, true), row(onionTint, false)]);
    assert.equal(await dialog.locator('h3').textContent(), 'Plugin folder');
    assert.equal(await dialog.locator('h3 + code').textContent(), firstFolder);
    const issues = dialog.locator('details');
    assert.equal(await issues.evaluate((element) => element.open), false);
    assert.equal(await issues.locator('summary').textContent(), 'Scan issues (1)');
    assert.deepEqual(await issues.locator('li').allTextContents(), ['broken-package: manifest.json is missing.']);

    await dialog.getByLabel('Enable Onion Tint').check();
    assert.deepEqual(JSON.parse(await stored(page, enabledKey(firstFolder))), ['org.example.grid', 'org.example.onion']);

    // Another folder has its own list; the first one's comes back with it.
    await dialog.getByRole('button', { name: 'Scan again' }).click();
    await hasText(dialog.locator('h3 + code'), secondFolder);
    assert.deepEqual(await pluginRows(dialog), [row(gridHelper, false), row(onionTint, false)]);
    assert.equal(await dialog.locator('details').count(), 0);
    await dialog.getByRole('button', { name: 'Scan again' }).click();
    await hasText(dialog.locator('h3 + code'), firstFolder);
    assert.deepEqual(await pluginRows(dialog), [row(gridHelper, true), row(onionTint, true)]);

    // Disabling the last enabled package removes the folder's key.
    await dialog.getByLabel('Enable Grid Helper').uncheck();
    assert.deepEqual(JSON.parse(await stored(page, enabledKey(firstFolder))), ['org.example.onion']);
    await dialog.getByLabel('Enable Onion Tint').uncheck();
    assert.equal(await stored(page, enabledKey(firstFolder)), null);
    assert.equal(await stored(page, enabledKey(secondFolder)), null);
    assert.equal(await dialog.locator('[role="alert"]').count(), 0);
  });

  it('names one package in the singular and none with its own sentence', async () => {
    const { page } = await openDesktopEditor({
      desktop_plugins_discover: inTurn(answer({ folder: firstFolder, plugins: [gridHelper], issues: [] }), answer({ folder: firstFolder, plugins: [], issues: [] })),
    });
    await runMenuItem(page, 'Window', 'Plugins…');
    const dialog = pluginsDialog(page);
    const status = dialog.locator('[role="status"]');
    await hasText(status, 'Found 1 package. Plugin execution is unavailable in this build.');
    await dialog.getByRole('button', { name: 'Scan again' }).click();
    await hasText(status, 'No plugin packages found.');
    assert.equal(await dialog.locator('ul.plugin-list > li').count(), 0);
  });
});

const themesFolder = '/home/ada/.config/tavrin/themes';

async function openThemesPage(page) {
  await runMenuItem(page, 'File', 'Preferences…');
  await page.locator('[data-preference-page="Themes"]').click();
  return page.locator('.themes-content');
}

const brandToken = (page) => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim());
const themeLinks = (page) => page.evaluate(() => [...document.head.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.href).filter((href) => href.includes('/host-themes/')));

describe('the desktop Themes page', () => {
  it('shows the host\'s refusal of the catalog and keeps only the built-in look', async () => {
    const { page, calls } = await openDesktopEditor();
    const themes = await openThemesPage(page);
    const alert = themes.locator('[role="alert"]');
    await alert.waitFor();
    assert.equal(await alert.textContent(), notYet);
    assert.equal(await themes.locator('.field > span').first().textContent(), 'Themes folder');
    assert.equal(await themes.locator('code.themes-folder').textContent(), 'Default themes folder');
    assert.deepEqual(await themes.locator('select.theme-select option').allTextContents(), ['Dark']);
    const button = (name) => themes.getByRole('button', { name, exact: true });
    await page.waitForFunction(() => !document.querySelector('select.theme-select').disabled);
    assert.deepEqual(
      [await button('Choose folder…').isEnabled(), await button('Use default folder').isEnabled(), await button('Refresh themes').isEnabled()],
      [true, false, true],
    );
    assert.equal(await themes.locator('p.hint').textContent(), 'Each theme is a folder containing theme.css. It can include images and fonts referenced by the stylesheet.');
    assert.equal(await themes.locator('p.hint code').textContent(), 'theme.css');
    // The restore at boot and the page's own refresh each asked once.
    assert.deepEqual(commandsCalled(calls, 'desktop_theme_catalog'), [
      ['desktop_theme_catalog', { folder: null }],
      ['desktop_theme_catalog', { folder: null }],
    ]);
    assert.equal(commandsCalled(calls, 'desktop_theme_select').length, 0);
  });

  it('lists the catalog and applies the style sheet each selection returns', async () => {
    const addresses = {
      Solar: `${browser.url}/host-themes/solar-token-1/theme.css`,
      Paper: `${browser.url}/host-themes/paper-token-1/theme.css`,
    };
    const selections = { Solar: answer(addresses.Solar), Paper: answer(addresses.Paper), null: answer(null) };
    const { page, calls } = await openDesktopEditor({
      desktop_theme_catalog: () => answer({ folder: themesFolder, themes: ['Paper', 'Solar'] }),
      desktop_theme_select: ({ name }) => selections[name],
    });
    await page.route('**/host-themes/solar-token-1/theme.css', (route) =>
      route.fulfill({ status: 200, contentType: 'text/css', body: ':root { --brand: #aa5500; }' }),
    );
    await page.route('**/host-themes/paper-token-1/theme.css', (route) => route.fulfill({ status: 404, contentType: 'text/plain', body: 'gone' }));
    const themes = await openThemesPage(page);
    const select = themes.locator('select.theme-select');
    await page.waitForFunction(() => document.querySelector('select.theme-select').options.length === 3);
    assert.deepEqual(await select.locator('option').allTextContents(), ['Dark', 'Paper', 'Solar']);
    assert.equal(await themes.locator('code.themes-folder').textContent(), themesFolder);
    const storedChoice = async () => JSON.parse(await stored(page, 'tavrin-desktop-theme-v1'));
    const storedAddress = () => stored(page, 'tavrin-desktop-theme-stylesheet');
    const idle = () => page.waitForFunction(() => !document.querySelector('select.theme-select').disabled);

    await select.selectOption('Solar');
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim() === '#aa5500');
    await idle();
    assert.deepEqual(await themeLinks(page), [addresses.Solar]);
    assert.deepEqual(await storedChoice(), { folder: null, name: 'Solar' });
    assert.equal(await storedAddress(), addresses.Solar);
    assert.equal(await themes.locator('[role="alert"]').count(), 0);

    // A sheet that does not load leaves the built-in look and keeps the stored choice.
    await select.selectOption('Paper');
    await themes.locator('[role="alert"]').waitFor();
    assert.equal(await themes.locator('[role="alert"]').textContent(), 'Could not load the theme stylesheet.');
    await idle();
    assert.deepEqual(await themeLinks(page), []);
    assert.equal(await brandToken(page), '#0064e5');
    assert.deepEqual(await storedChoice(), { folder: null, name: 'Solar' });
    assert.equal(await storedAddress(), null);

    await select.selectOption('');
    await idle();
    assert.equal(await themes.locator('[role="alert"]').count(), 0);
    assert.deepEqual(await themeLinks(page), []);
    assert.deepEqual(await storedChoice(), { folder: null, name: null });
    assert.equal(await storedAddress(), null);
    assert.equal(await select.inputValue(), '');

    assert.deepEqual(commandsCalled(calls, 'desktop_theme_select').map(([, payload]) => payload), [
      { folder: null, name: 'Solar' },
      { folder: null, name: 'Paper' },
      { folder: null, name: null },
    ]);
  });

  it('shows the host\'s refusal of a selection and keeps the current theme', async () => {
    const { page } = await openDesktopEditor({
      desktop_theme_catalog: () => answer({ folder: themesFolder, themes: ['Solar'] }),
      desktop_theme_select: () => refuse(notYet),
    });
    const themes = await openThemesPage(page);
    const select = themes.locator('select.theme-select');
    await page.waitForFunction(() => document.querySelector('select.theme-select').options.length === 2);
    await select.selectOption('Solar');
    await themes.locator('[role="alert"]').waitFor();
    assert.equal(await themes.locator('[role="alert"]').textContent(), notYet);
    await page.waitForFunction(() => !document.querySelector('select.theme-select').disabled);
    assert.equal(await select.inputValue(), '');
    assert.equal(await stored(page, 'tavrin-desktop-theme-v1'), null);
    assert.deepEqual(await themeLinks(page), []);
  });
});

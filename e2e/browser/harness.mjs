// Shared set-up of the browser tests: the built front end on the test
// server and Debian's Chromium driven by playwright-core.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { backEndRoutes, distDirectory, startServer } from '../server.mjs';
import { chromiumArguments } from './chromiumArguments.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

/**
 * The built page's list of the editor's code files (its "tavrin-editor-code"
 * meta element): each file's address under the page and its size in bytes.
 */
export function editorCodeFiles() {
  const page = readFileSync(`${distDirectory}index.html`, 'utf8');
  const content = page.match(/<meta name="tavrin-editor-code" content="([^"]*)"/)?.[1];
  assert.ok(content, 'the built page lists no editor code');
  const words = content.split(' ');
  return Array.from({ length: words.length / 2 }, (_, index) => ({ address: words[2 * index], bytes: Number(words[2 * index + 1]) }));
}

let editorAddresses = null;
/**
 * Matches the requests for the editor's code (every file the page lists), to
 * hold or refuse them and keep the editor from loading.
 */
export const editorChunk = (url) => {
  editorAddresses ??= new Set(editorCodeFiles().map((file) => `/${file.address}`));
  return editorAddresses.has(url.pathname);
};

// Where a tab waits between two tests: an empty page of the editor's origin
// that runs no code and loads nothing (not even the site's icon, which the
// server has not), so no failed load reaches the next test's console.
const betweenTests = {
  method: 'GET',
  path: '/between-tests',
  handle(request, response) {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end('<!DOCTYPE html><title>Between tests</title><link rel="icon" href="data:,">');
  },
};

/**
 * Starts the server and the browser; `close` ends both. With `oneTab`, the
 * file's tests take turns on one tab (see `blankTab`): each `openEditor`
 * reopens the editor on it, unless the test asks for a tab of its own.
 */
export async function startBrowser({ projectsRoot, oneTab = false } = {}) {
  if (!existsSync(`${distDirectory}index.html`)) {
    throw new Error('The front end is not built: run "npm run build" in frontend/ first.');
  }
  const server = await startServer({ projectsRoot, routes: [...backEndRoutes, betweenTests] });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArguments });
  // A new context starts a new renderer process, which under load takes a
  // second or two: the next page's context and its blank tab are made while
  // the test that has the current one runs. Each test still gets a context
  // of its own, with nothing in it yet.
  const blankPage = async () => {
    // One language and time zone whatever the machine's. Motion reduced as a
    // user may ask: the startup card's loading sheen then stands still
    // instead of being drawn and composited in software at 60 frames a second
    // while the editor loads, about a tenth of a CPU-second of every opening.
    // Nothing else in the editor moves by itself.
    const context = await browser.newContext({ locale: 'en-US', timezoneId: 'UTC', reducedMotion: 'reduce' });
    const page = await context.newPage();
    page.messages = [];
    page.on('console', (message) => page.messages.push({ type: message.type(), text: message.text() }));
    page.on('pageerror', (error) => page.messages.push({ type: 'pageerror', text: String(error) }));
    await page.addInitScript(recordGuardedInput);
    return page;
  };
  const spareAhead = () => {
    const made = blankPage();
    // A spare still being made when the browser closes fails; nobody waits for it then.
    made.catch(() => {});
    return made;
  };
  // A file that opens a second page is taken to open more: the spare is
  // made from then on.
  let spare = null;
  let opened = 0;
  let tab = null;
  return {
    url: server.url,
    /** A fresh page, in a context of its own, with its console collected in `page.messages`. */
    async newPage(initScript, initArgument) {
      const taken = spare ?? blankPage();
      opened += 1;
      spare = opened >= 2 ? spareAhead() : null;
      const page = await taken;
      if (initScript) await page.addInitScript(initScript, initArgument);
      return page;
    },
    /**
     * A fresh page with the editor opened past its startup screen; `seed`
     * (with `seedArgument`) fills the page's storage before the editor starts,
     * and `initScript` (with `initArgument`) runs first in every document the
     * page loads. Under `oneTab`, the file's one tab (see `blankTab`) with
     * the editor reopened, unless `ownTab` asks for a page in a context of
     * its own, as a test that has two editors open at once does.
     */
    async openEditor({ viewport, initScript, initArgument, seed, seedArgument, ownTab = false } = {}) {
      if (oneTab && !ownTab) return this.reopenEditor(await this.blankTab({ viewport, seed, seedArgument, initScript, initArgument }));
      const page = await this.newPage(initScript, initArgument);
      if (seed) await page.addInitScript(seed, seedArgument);
      if (viewport) await page.setViewportSize(viewport);
      return this.reopenEditor(page);
    },
    /**
     * The file's one tab made ready for the next test as a new tab (for a
     * file started with `oneTab`), at an address of the test server's origin
     * that runs no code, for tests that load the editor's pages themselves.
     * What the previous test set up on the tab goes first: its init scripts,
     * exposed functions, request routes, event listeners and the other pages
     * of its context. The tab leaves the previous page (the editor's leave
     * handlers have written what they write by then), takes the window size
     * asked for (or a new page's), input is released, its permissions,
     * cookies, console messages, local and session storage are cleared,
     * `seed(seedArgument)` runs at that address, and `initScript(initArgument)`
     * is added for the documents the tab loads from then on. A test that
     * closed the tab leaves the next one a new tab.
     */
    async blankTab({ viewport, seed, seedArgument, initScript, initArgument } = {}) {
      assert.ok(oneTab, 'only a file started with oneTab has one tab');
      if (tab?.isClosed()) await tab.context().close();
      if (!tab || tab.isClosed()) tab = reusable(await this.newPage());
      const page = tab;
      await page.forgetTest();
      await page.goto(`${server.url}/between-tests`);
      await page.setViewportSize(viewport ?? { width: 1280, height: 720 });
      await page.mouse.up();
      for (const key of ['Shift', 'Control', 'Alt', 'Meta']) await page.keyboard.up(key);
      await page.mouse.move(0, 0);
      await page.context().clearPermissions();
      await page.context().clearCookies();
      page.messages.length = 0;
      await page.evaluate(() => {
        localStorage.clear();
        sessionStorage.clear();
      });
      if (seed) await page.evaluate(seed, seedArgument);
      if (initScript) await page.addInitScript(initScript, initArgument);
      return page;
    },
    /**
     * Opens the editor on `page` past its startup screen; on the file's one
     * tab, made ready by `blankTab`, as in a new tab but with its code from
     * the browser's cache.
     */
    async reopenEditor(page) {
      await page.goto(`${server.url}/index.html`);
      await page.locator('#startup-open').click();
      await page.locator('#startup-screen').waitFor({ state: 'detached' });
      return page;
    },
    async close() {
      await spare?.then((page) => page.context().close(), () => {});
      await browser.close();
      await server.close();
    },
  };
}

/**
 * Makes `page` one that tests take turns on: the init scripts and exposed
 * functions added to it or its context from now on are kept, and its
 * `forgetTest()` removes them, the routes of the page and its context, the
 * listeners added to either since, and the context's other pages.
 */
function reusable(page) {
  const context = page.context();
  const disposables = [];
  for (const target of [page, context]) {
    for (const method of ['addInitScript', 'exposeFunction', 'exposeBinding']) {
      const original = target[method].bind(target);
      target[method] = async (...parameters) => {
        const disposable = await original(...parameters);
        disposables.push(disposable);
        return disposable;
      };
    }
  }
  const ownListeners = (target) => new Map(target.eventNames().map((name) => [name, new Set(target.rawListeners(name))]));
  const kept = new Map([[page, ownListeners(page)], [context, ownListeners(context)]]);
  page.forgetTest = async () => {
    for (const other of context.pages()) if (other !== page) await other.close();
    for (const [target, listeners] of kept) {
      for (const name of target.eventNames()) {
        for (const listener of target.rawListeners(name)) {
          if (!listeners.get(name)?.has(listener)) target.removeListener(name, listener);
        }
      }
      await target.unrouteAll({ behavior: 'ignoreErrors' });
    }
    for (const disposable of disposables.splice(0)) await disposable.dispose();
  };
  return page;
}

// Records, at the document, the input the startup screen must keep from the
// editor, and every refusal of the page's security policy.
function recordGuardedInput() {
  window.__reachedEditor = [];
  window.__policyViolations = [];
  for (const type of ['keydown', 'keyup', 'paste']) {
    document.addEventListener(type, (event) => window.__reachedEditor.push(`${type}:${event.key ?? ''}`), true);
  }
  document.addEventListener('securitypolicyviolation', (event) => window.__policyViolations.push(event.violatedDirective));
}

/**
 * Holds the requests that match pattern until `release()`; `requested`
 * resolves when the first one arrives.
 */
export async function holdRequests(page, pattern) {
  let arrived;
  let release;
  const requested = new Promise((resolve) => (arrived = resolve));
  const released = new Promise((resolve) => (release = resolve));
  await page.route(pattern, async (route) => {
    arrived();
    await released;
    await route.continue();
  });
  return { requested, release };
}

/** A pattern matching exactly `text`, for locators that would otherwise match any text containing it. */
const exactText = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

/** Opens an application menu with the pointer and chooses the item labelled exactly `label`. */
export async function chooseMenuItem(page, menu, label) {
  await page.locator(`button[data-application-menu="${menu}"]`).click();
  await page.locator(`#application-menu-${menu} .menu-item`).filter({ has: page.locator('.menu-label', { hasText: exactText(label) }) }).click();
}

/** Opens the Edit timeline workspace of the library's symbol named exactly `name`; answers the workspace and its artwork editor. */
export async function openSymbolWorkspace(page, name) {
  const library = page.getByRole('region', { name: 'Library' });
  await library.locator('.library-row', { has: page.locator('.library-name', { hasText: exactText(name) }) }).click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Edit timeline', exact: true }).click();
  const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
  return { workspace, editor: workspace.getByRole('region', { name: 'Edit symbol artwork' }) };
}

/** Opens the timeline tools of the library's symbol named exactly `name` from its Edit timeline workspace. */
export async function openSymbolTimeline(page, name) {
  const { workspace } = await openSymbolWorkspace(page, name);
  await workspace.getByRole('button', { name: 'Timeline tools…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Symbol timeline' });
  await dialog.getByRole('heading', { name: `Timeline: ${name}` }).waitFor();
  return { workspace, dialog };
}

/** Types the symbol timeline dialog's frame range From and Through, each committed with Enter. */
export async function setSymbolTimelineRange(dialog, from, through) {
  for (const [name, value] of [['From', from], ['Through', through]]) {
    const field = dialog.getByRole('spinbutton', { name, exact: true });
    await field.fill(String(value));
    await field.press('Enter');
  }
}

/** Dispatches a paste at the focused element, as the system would. */
export function paste(page) {
  return page.evaluate(() => {
    const target = document.activeElement ?? document.body;
    target.dispatchEvent(new ClipboardEvent('paste', { bubbles: true, cancelable: true, composed: true }));
  });
}

/** The id or selector-worthy description of the focused element, through shadow roots. */
export function focusedElement(page) {
  return page.evaluate(() => {
    let element = document.activeElement;
    while (element?.shadowRoot?.activeElement) element = element.shadowRoot.activeElement;
    if (!element || element === document.body) return 'body';
    if (element.id) return `#${element.id}`;
    if (element.hasAttribute('data-help-menu')) return '[data-help-menu]';
    return `${element.tagName.toLowerCase()}.${[...element.classList].join('.')}`;
  });
}

/**
 * Reads `read()` until it answers `expected` (deep equality) or `timeout` ms pass, then
 * asserts the last answer: the page settles focus, statuses and labels after the
 * action that a test awaited, so an immediate read can see the state before it.
 */
export async function eventually(read, expected, timeout = 5000, message = undefined) {
  const deadline = Date.now() + timeout;
  let value = await read();
  while (!isDeepStrictEqual(value, expected) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    value = await read();
  }
  assert.deepEqual(value, expected, message);
}

/** Answers after two animation frames of the page: what changed before it has been painted. */
export function afterPaint(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The theme contrast sweep, one built-in theme per test file: each menu and
// each dialog is opened in the theme, and every text node, field value and
// placeholder is measured against the background it is painted on (the
// background colours of its ancestors composited over the page). Normal text
// needs a contrast of 4.5:1, large text (24 px, or 18.66 px bold) 3:1.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { recoverChanges } from './recoveredEditor.mjs';

let browser;

const themes = [
  { name: 'Dark', stored: null },
  { name: 'Light', stored: 'Light' },
];

const menuNames = ['File', 'Edit', 'View', 'Insert', 'Control', 'Window', 'Help'];

async function openEditor(theme) {
  const page = await browser.openEditor({
    viewport: { width: 1440, height: 960 },
    seed: (stored) => {
      if (stored) localStorage.setItem('tavrin-web-theme-v1', stored);
    },
    seedArgument: theme.stored,
  });
  const brand = theme.stored ? '#1358ad' : '#0064e5';
  await page.waitForFunction((expected) => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim() === expected, brand);
  return page;
}

/** The editor in `theme` with `project` seeded in the recovery cache and recovered. */
async function openRecoveredInTheme(theme, project) {
  const page = await browser.openEditor({
    viewport: { width: 1440, height: 960 },
    seed: ({ stored, text }) => {
      if (stored) localStorage.setItem('tavrin-web-theme-v1', stored);
      localStorage.setItem('tavrin-recovery-v1', text);
    },
    seedArgument: { stored: theme.stored, text: JSON.stringify({ project, folder: null, manifest: null }) },
  });
  await recoverChanges(page);
  return page;
}

/** The texts under the selector whose contrast is below the WCAG AA minimum. */
function lowContrastTexts(page, selector) {
  return page.evaluate((selector) => {
    const channels = (text) => {
      const match = /rgba?\(([^)]+)\)/.exec(text);
      if (!match) return null;
      const parts = match[1].split(/[,\s/]+/).filter(Boolean).map(Number);
      return { r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1 };
    };
    const over = (top, bottom) => ({
      r: top.r * top.a + bottom.r * (1 - top.a),
      g: top.g * top.a + bottom.g * (1 - top.a),
      b: top.b * top.a + bottom.b * (1 - top.a),
      a: 1,
    });
    const luminance = ({ r, g, b }) => {
      const linear = (value) => {
        const unit = value / 255;
        return unit <= 0.04045 ? unit / 12.92 : ((unit + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const backgroundOf = (element) => {
      const chain = [];
      for (let node = element; node; node = node.parentElement) chain.unshift(node);
      let colour = { r: 255, g: 255, b: 255, a: 1 };
      for (const node of chain) {
        const layer = channels(getComputedStyle(node).backgroundColor);
        if (layer && layer.a > 0) colour = over(layer, colour);
      }
      return colour;
    };
    const visible = (element) =>
      element.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }) && element.getClientRects().length > 0;
    const failures = [];
    const measure = (element, text, colourText) => {
      const style = getComputedStyle(element);
      const background = backgroundOf(element);
      const foreground = over(channels(colourText), background);
      const [light, dark] = [luminance(foreground), luminance(background)].sort((a, b) => b - a);
      const ratio = (light + 0.05) / (dark + 0.05);
      const size = Number.parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
      if (ratio < (large ? 3 : 4.5)) failures.push(`${text.trim().slice(0, 40)} (${ratio.toFixed(2)}:1)`);
    };
    for (const root of document.querySelectorAll(selector)) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!element || node.textContent.trim() === '' || element.closest('select, option, script, style')) continue;
        if (visible(element)) measure(element, node.textContent, getComputedStyle(element).color);
      }
      for (const field of root.querySelectorAll('input:not([type=checkbox]):not([type=radio]):not([type=color]):not([type=range]), select, textarea')) {
        if (!visible(field)) continue;
        const shown = field instanceof HTMLSelectElement ? (field.selectedOptions[0]?.textContent ?? '') : field.value;
        if (shown.trim() !== '') measure(field, shown, getComputedStyle(field).color);
        else if (field.placeholder) measure(field, field.placeholder, getComputedStyle(field, '::placeholder').color);
      }
    }
    return failures;
  }, selector);
}

async function sweepDialog(page, open, selector = 'dialog[open]') {
  await open();
  await page.locator(selector).first().waitFor();
  const failures = await lowContrastTexts(page, selector);
  await page.keyboard.press('Escape');
  await page.locator(selector).first().waitFor({ state: 'detached' });
  return failures;
}

/** The file's browser and the sweep of the theme named `name`. */
export function describeThemeContrast(name) {
  const theme = themes.find((each) => each.name === name);
  let root;
  before(async () => {
    root = mkdtempSync(join(tmpdir(), 'tavrin-contrast-'));
    browser = await startBrowser({ projectsRoot: root, oneTab: true });
  });
  after(async () => {
    await browser?.close();
    rmSync(root, { recursive: true, force: true });
  });

  describe(`the ${theme.name} theme`, () => {
    it('keeps the menu bar, every menu, the tab bar and the status line readable', async () => {
      const page = await openEditor(theme);
      const failures = { bar: await lowContrastTexts(page, 'nav.menubar, .document-bar, .statusbar, .properties-sidebar') };
      for (const name of menuNames) {
        await page.locator(`button[data-application-menu="${name}"]`).click();
        await page.locator(`#application-menu-${name}`).waitFor();
        failures[name] = await lowContrastTexts(page, `#application-menu-${name}`);
        await page.keyboard.press('Escape');
      }
      assert.deepEqual(failures, { bar: [], ...Object.fromEntries(menuNames.map((name) => [name, []])) });
    });

    it('keeps every dialog readable', async () => {
      const page = await openEditor(theme);
      const failures = {};
      await chooseMenuItem(page, 'File', 'Preferences…');
      const categories = await page.locator('[data-preference-page]').evaluateAll((tabs) => tabs.map((tab) => tab.dataset.preferencePage));
      for (const category of categories) {
        await page.locator(`[data-preference-page="${category}"]`).click();
        failures[`Preferences: ${category}`] = await lowContrastTexts(page, 'dialog[open]');
      }
      await page.keyboard.press('Escape');
      await page.locator('dialog[open]').waitFor({ state: 'detached' });
      failures.Scenes = await sweepDialog(page, () => chooseMenuItem(page, 'Window', 'Scenes…'));
      failures['Keyboard Shortcuts'] = await sweepDialog(page, () => chooseMenuItem(page, 'Window', 'Keyboard Shortcuts…'));
      failures.Workspaces = await sweepDialog(page, () => chooseMenuItem(page, 'Window', 'Workspaces…'));
      failures['Editor help'] = await sweepDialog(page, () => chooseMenuItem(page, 'Help', 'Build status & shortcuts'));
      failures.About = await sweepDialog(page, () => chooseMenuItem(page, 'Help', 'About'), 'dialog[open], .desktop-screen');
      failures.Save = await sweepDialog(page, () => chooseMenuItem(page, 'File', 'Save'));
      failures.Open = await sweepDialog(page, () => chooseMenuItem(page, 'File', 'Open .tvn folder…'));
      failures['Preview layer mask'] = await sweepDialog(page, async () => {
        await chooseMenuItem(page, 'Control', 'Preview layer mask…');
        await page.locator('dialog.mask-preview-dialog input[type="checkbox"]').check();
      });
      failures['Create live tween'] = await sweepDialog(page, async () => {
        await chooseMenuItem(page, 'Control', 'Create live tween…');
        const dialog = page.locator('dialog.live-tween-dialog');
        await dialog.getByRole('combobox', { name: 'Live tween motion mode' }).selectOption('group-graphic-orbit');
        await dialog.getByRole('combobox', { name: 'Live tween easing' }).selectOption('cubic');
        await dialog.locator('summary', { hasText: 'Interpolation options' }).click();
      });
      failures['Embed project font'] = await sweepDialog(page, () => chooseMenuItem(page, 'File', 'Embed project font…'));
      failures['Preview audio'] = await sweepDialog(page, () => chooseMenuItem(page, 'Control', 'Preview audio...'));
      for (const item of ['Edit frame label…', 'Edit frame comment…']) {
        failures[item] = await sweepDialog(page, async () => {
          const box = await page.locator('canvas.timeline-grid').boundingBox();
          await page.mouse.click(box.x + 2 * 18 + 9, box.y + 25 + 14, { button: 'right' });
          await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: item }).click();
        });
      }
      await chooseMenuItem(page, 'Insert', 'Layer');
      failures['Save changes'] = await sweepDialog(page, () => page.locator('.document-tab-item button[aria-label^="Close "]').click());
      assert.deepEqual(failures, Object.fromEntries(Object.keys(failures).map((name) => [name, []])));
    });

    it('keeps the live tween removal, split and preview dialogs readable', async () => {
      const art = (id, x, extra = {}) => ({ id, kind: 'rectangle', x, y: 20, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [], ...extra });
      const project = {
        schemaVersion: 59, id: 'contrast-live', name: 'Contrast live', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
        layers: [
          { id: 'shown', name: 'Shown', visible: true, locked: false, keys: [{ frame: 0, shapes: [art('a', 0, { groups: ['g'] }), art('b', 30, { groups: ['g'] })] }, { frame: 6, shapes: [art('a', 120, { groups: ['g'] }), art('b', 150, { groups: ['g'] })] }], liveMotionSpans: [{ id: 'g-live', start: 0, end: 6, ease: 'linear', rotation: { direction: 'shortest', turns: 0, rigidGroups: true } }] },
          { id: 'locked', name: 'Locked', visible: true, locked: true, keys: [{ frame: 0, shapes: [art('c', 0)] }, { frame: 6, shapes: [art('c', 120)] }], liveMotionSpans: [{ id: 'c-live', start: 0, end: 6, ease: 'linear' }] },
        ],
        assets: [],
      };
      const page = await openRecoveredInTheme(theme, project);
      const failures = {};
      for (const item of ['Remove live tween…', 'Insert live tween key…', 'Insert live group tween key…', 'Preview live timeline…', 'Test movie']) {
        failures[item] = await sweepDialog(page, () => chooseMenuItem(page, 'Control', item));
      }
      assert.deepEqual(failures, Object.fromEntries(Object.keys(failures).map((name) => [name, []])));
    });

    it('keeps the live waypoint positions of the tween controls section readable', async () => {
      const art = (x) => ({ id: 'a', kind: 'rectangle', x, y: 20, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
      const path = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 60, y: 80 }] };
      const project = {
        schemaVersion: 59, id: 'contrast-route', name: 'Contrast route', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
        layers: [{ id: 'ink', name: 'Ink', visible: true, locked: false, keys: [{ frame: 0, shapes: [art(0)] }, { frame: 6, shapes: [art(120)] }], liveMotionSpans: [{ id: 'route', start: 0, end: 6, ease: 'linear', path }] }],
        assets: [],
      };
      const page = await openRecoveredInTheme(theme, project);
      await chooseMenuItem(page, 'Control', 'Edit live waypoint positions…');
      await page.getByRole('status', { name: 'Live waypoint status' }).getByText('Original waypoint selected.', { exact: false }).waitFor();
      assert.deepEqual(await lowContrastTexts(page, '#dock-body-live'), []);
    });

    it('keeps the Edit live tween dialog readable', async () => {
      const page = await openEditor(theme);
      const square = (x) => ({ id: 'walker', kind: 'rectangle', x, y: 200, width: 80, height: 80, rotation: 0, strokeWidth: 1, fill: '#3366cc', stroke: '#3366cc', points: [] });
      const frames = { format: 'tavrin-frames-1', duration: 11, tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: [square(100 + frame * 40)] })) }] };
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url });
      await page.evaluate((text) => navigator.clipboard.writeText(text), JSON.stringify(frames));
      await page.locator('.drawing-mode-controls select').first().selectOption('object');
      const grid = await page.locator('canvas.timeline-grid').boundingBox();
      await page.mouse.click(grid.x + 9, grid.y + 39);
      await page.mouse.click(grid.x + 9, grid.y + 39, { button: 'right' });
      await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: 'Insert Tavrin Frame JSON', exact: true }).click();
      await chooseMenuItem(page, 'Control', 'Create live tween…');
      await page.locator('dialog.live-tween-dialog').getByRole('button', { name: 'Create live tween', exact: true }).click();
      await page.locator('dialog[open]').waitFor({ state: 'detached' });
      const failures = await sweepDialog(page, async () => {
        await chooseMenuItem(page, 'Control', 'Edit live tween…');
        const dialog = page.locator('dialog.live-tween-dialog');
        await dialog.getByRole('checkbox', { name: 'Include complete outer-group recipes' }).check();
        await dialog.getByRole('combobox', { name: 'Live trajectory mode' }).selectOption('guide');
        await dialog.locator('summary', { hasText: 'X position keys' }).click();
        await dialog.locator('summary', { hasText: 'Interpolation option changes' }).click();
      });
      assert.deepEqual(failures, []);
    });

    it('keeps the symbol timeline editor and its button test readable', async () => {
      const art = (id, fill) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });
      const project = {
        schemaVersion: 59, id: 'contrast-timeline', name: 'Contrast timeline', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
        layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
        assets: [],
        symbols: [{ id: 'knob', name: 'Knob', width: 20, height: 20, shapes: [art('a', '#2a6fdb')], buttonStates: { up: 0, over: 1, down: 2, hit: 3 }, timeline: { duration: 4, keys: [{ frame: 3, shapes: [art('b', '#d62828')] }] } }],
      };
      const page = await openRecoveredInTheme(theme, project);
      await page.getByRole('region', { name: 'Library' }).locator('.library-row', { hasText: 'Knob' }).click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Edit timeline', exact: true }).click();
      await page.getByRole('region', { name: 'Symbol editing workspace' }).getByRole('button', { name: 'Timeline tools…' }).click();
      const dialog = page.getByRole('dialog', { name: 'Symbol timeline' });
      await dialog.getByRole('checkbox', { name: 'Edit artwork across the selected frame range' }).check();
      await dialog.getByRole('button', { name: 'Move symbol keyframe', exact: true }).click();
      const failures = { timeline: await lowContrastTexts(page, '.symbol-timeline-dialog') };
      await dialog.getByRole('button', { name: 'Test button states' }).click();
      await page.getByRole('dialog', { name: 'Button state test: Knob' }).waitFor();
      failures.buttonTest = await lowContrastTexts(page, 'dialog.button-test');
      assert.deepEqual(failures, { timeline: [], buttonTest: [] });
    });
  });
}

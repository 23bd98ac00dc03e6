// The editor's layout at 1000 × 720, measured from the DOM: no control
// outside the window, no two texts drawn over each other, labels clear of
// their controls (also in the Layer panel's unfolded blocks), the stage bar
// clear of the rulers, a Window menu that fits,
// and Preferences keeping one size whatever the category.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const openEditor = () => browser.openEditor({ viewport: { width: 1000, height: 720 } });

/** Controls outside the window, text boxes that overlap, and labels touching their controls, under the selector. */
function layoutFaults(page, selector) {
  return page.evaluate((selector) => {
    const faults = [];
    const visible = (element) => element.checkVisibility({ checkVisibilityCSS: true }) && element.getClientRects().length > 0;
    const name = (element) => (element.getAttribute('aria-label') || element.textContent || element.tagName).trim().slice(0, 30);
    const roots = [...document.querySelectorAll(selector)];
    for (const root of roots) {
      // A control in a scrolling area (the sidebar with many panels) is reached by
      // scrolling: then the area itself must lie inside the window.
      const scroller = (element) => {
        for (let parent = element.parentElement; parent && parent !== root; parent = parent.parentElement) {
          const overflow = getComputedStyle(parent).overflowY;
          if ((overflow === 'auto' || overflow === 'scroll') && parent.scrollHeight > parent.clientHeight) return parent;
        }
        return null;
      };
      for (const control of root.querySelectorAll('button, input, select, textarea, [role="tab"]')) {
        if (!visible(control)) continue;
        const box = (scroller(control) ?? control).getBoundingClientRect();
        if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) {
          faults.push(`outside the window: ${name(control)} (${Math.round(box.left)}–${Math.round(box.right)} × ${Math.round(box.top)}–${Math.round(box.bottom)})`);
        }
      }
      // The part of a box that its clipping ancestors (a scrolled panel) leave on screen.
      const clipped = (element, box) => {
        let [left, top, right, bottom] = [box.left, box.top, box.right, box.bottom];
        for (let parent = element; parent; parent = parent.parentElement) {
          if (getComputedStyle(parent).overflowY === 'visible' && getComputedStyle(parent).overflowX === 'visible') continue;
          const area = parent.getBoundingClientRect();
          [left, top, right, bottom] = [Math.max(left, area.left), Math.max(top, area.top), Math.min(right, area.right), Math.min(bottom, area.bottom)];
        }
        return { left, top, right, bottom, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
      };
      // Each visible text node's line boxes; two from different nodes must not cross.
      const texts = [];
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.textContent.trim() === '' || !node.parentElement || !visible(node.parentElement)) continue;
        if (node.parentElement.closest('select, option, .dropdown, dialog:not([open])')) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const drawn of range.getClientRects()) {
          const box = clipped(node.parentElement, drawn);
          if (box.width > 0 && box.height > 0) texts.push({ node, box });
        }
      }
      for (let i = 0; i < texts.length; i += 1) {
        for (let j = i + 1; j < texts.length; j += 1) {
          const [a, b] = [texts[i], texts[j]];
          if (a.node === b.node) continue;
          const overlap = Math.min(a.box.right, b.box.right) - Math.max(a.box.left, b.box.left);
          const rise = Math.min(a.box.bottom, b.box.bottom) - Math.max(a.box.top, b.box.top);
          if (overlap > 1 && rise > 1) faults.push(`texts overlap: "${a.node.textContent.trim().slice(0, 20)}" and "${b.node.textContent.trim().slice(0, 20)}"`);
        }
      }
      // A label's own text keeps at least 4 px from the control it labels.
      for (const label of root.querySelectorAll('label')) {
        const control = label.querySelector('input:not([type="checkbox"]):not([type="radio"]), select');
        if (!control || !visible(control)) continue;
        const own = [...label.childNodes].flatMap((child) => {
          if (child === control || child.contains?.(control)) return [];
          const range = document.createRange();
          range.selectNodeContents(child);
          return child.textContent.trim() === '' ? [] : [...range.getClientRects()];
        });
        const field = control.getBoundingClientRect();
        for (const box of own) {
          const apart = Math.max(field.left - box.right, box.left - field.right, field.top - box.bottom, box.top - field.bottom);
          if (apart < 4) faults.push(`label touches its control: ${label.textContent.trim().slice(0, 30)} (${apart.toFixed(1)} px)`);
        }
      }
    }
    return faults;
  }, selector);
}

describe('the editor at 1000 × 720', () => {
  it('keeps every control inside the window and every text and label clear of the others', async () => {
    const page = await openEditor();
    assert.deepEqual(await layoutFaults(page, '#app'), []);
  });

  it('keeps the Layer panel clear with its blocks unfolded and a folder chosen', async () => {
    const page = await openEditor();
    const panel = page.locator('.layer-panel');
    await panel.locator('.layer-organization summary').click();
    await panel.locator('.layer-folders-block summary').click();
    await panel.getByRole('button', { name: 'New folder', exact: true }).click();
    await page.locator('.timeline-layers [aria-label="Folder row New folder"] .timeline-layer-name').click();
    await panel.getByRole('button', { name: 'Folder layers to bottom', exact: true }).waitFor();
    assert.deepEqual(await layoutFaults(page, '#app'), []);
  });

  it('keeps the audio preview clear with a prepared sound', async () => {
    const page = await openEditor();
    await chooseMenuItem(page, 'Control', 'Preview audio...');
    const dialog = page.locator('dialog.audio-preview-dialog[open]');
    // Half a second of silence: an 8 kHz mono PCM16 WAV.
    const wav = Buffer.alloc(44 + 8_000);
    wav.write('RIFFxxxxWAVEfmt ', 0, 'latin1');
    wav.writeUInt32LE(36 + 8_000, 4);
    wav.writeUInt32LE(16, 16);
    wav.writeUInt16LE(1, 20);
    wav.writeUInt16LE(1, 22);
    wav.writeUInt32LE(8_000, 24);
    wav.writeUInt32LE(16_000, 28);
    wav.writeUInt16LE(2, 32);
    wav.writeUInt16LE(16, 34);
    wav.write('data', 36, 'latin1');
    wav.writeUInt32LE(8_000, 40);
    await dialog.getByLabel('PCM16 WAV file').setInputFiles({ name: 'silence.wav', mimeType: 'audio/wav', buffer: wav });
    await dialog.getByRole('button', { name: 'Prepare audio' }).click();
    await dialog.getByRole('group', { name: 'Prepared audio' }).waitFor();
    assert.deepEqual(await layoutFaults(page, 'dialog.audio-preview-dialog'), []);
  });

  it('keeps the stage bar off the rulers and shows the tab as name and type', async () => {
    const page = await openEditor();
    const bar = await page.locator('.stage-toolbar').boundingBox();
    const stage = await page.locator('.editor-stage-area').boundingBox();
    // The top ruler is 20 px high and the left one 22 px wide.
    assert.ok(bar.y >= stage.y + 20 && bar.x >= stage.x + 22, JSON.stringify({ bar, stage }));
    assert.deepEqual(await page.locator('.document-tab').evaluate((tab) => [tab.querySelector('.tab-name').textContent, tab.querySelector('.tab-type').textContent]), ['Untitled', '.tvn']);
  });

  it('keeps the symbol workspace clear with a group isolated', async () => {
    const art = (id, groups) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [], groups });
    const project = {
      schemaVersion: 59, id: 'layout-symbol', name: 'Layout symbol', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
      layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
      assets: [],
      symbols: [{ id: 'box', name: 'Box', width: 20, height: 20, shapes: [art('a', ['g']), art('b', ['g'])] }],
    };
    const page = await openRecoveredEditor(browser, project, { viewport: { width: 1000, height: 720 } });
    await page.getByRole('region', { name: 'Library' }).locator('.library-row', { hasText: 'Box' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Edit timeline', exact: true }).click();
    const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
    await workspace.getByRole('button', { name: 'Edit symbol group in isolation' }).click();
    await workspace.getByRole('region', { name: 'Edit isolated symbol group' }).waitFor();
    assert.deepEqual(await layoutFaults(page, '.symbol-workspace'), []);
  });

  it('keeps the symbol timeline editor and its button test clear', async () => {
    const art = (id, fill) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });
    const project = {
      schemaVersion: 59, id: 'layout-timeline', name: 'Layout timeline', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
      layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
      assets: [],
      symbols: [{
        id: 'knob', name: 'Knob', width: 20, height: 20, shapes: [art('a', '#2a6fdb')], buttonStates: { up: 0, over: 1, down: 2, hit: 3 },
        timeline: { duration: 80, keys: [{ frame: 3, shapes: [art('b', '#d62828')] }], layers: [{ id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] }] },
      }],
    };
    const page = await openRecoveredEditor(browser, project, { viewport: { width: 1000, height: 720 } });
    await page.getByRole('region', { name: 'Library' }).locator('.library-row', { hasText: 'Knob' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Edit timeline', exact: true }).click();
    await page.getByRole('region', { name: 'Symbol editing workspace' }).getByRole('button', { name: 'Timeline tools…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Symbol timeline' });
    await dialog.getByRole('checkbox', { name: 'Edit artwork across the selected frame range' }).check();
    await dialog.getByRole('checkbox', { name: 'Track' }).first().check();
    assert.deepEqual(await layoutFaults(page, '.symbol-timeline-dialog'), []);
    await dialog.getByRole('button', { name: 'Test button states' }).click();
    await page.getByRole('dialog', { name: 'Button state test: Knob' }).waitFor();
    assert.deepEqual(await layoutFaults(page, 'dialog.button-test'), []);
  });

  it('fits the whole Window menu without scrolling', async () => {
    const page = await openEditor();
    await page.locator('button[data-application-menu="Window"]').click();
    const menu = page.locator('#application-menu-Window');
    const fits = await menu.evaluate((element) => {
      const box = element.getBoundingClientRect();
      return { bottom: box.bottom <= innerHeight, right: box.right <= innerWidth, scrolls: element.scrollHeight > element.clientHeight };
    });
    assert.deepEqual(fits, { bottom: true, right: true, scrolls: false });
  });

  it('keeps Preferences one size for every category, with nothing outside the window', async () => {
    const page = await openEditor();
    await chooseMenuItem(page, 'File', 'Preferences…');
    const dialog = page.locator('dialog.preferences');
    await dialog.waitFor();
    const sizes = new Set();
    const faults = {};
    for (const category of await page.locator('[data-preference-page]').evaluateAll((tabs) => tabs.map((tab) => tab.dataset.preferencePage))) {
      await page.locator(`[data-preference-page="${category}"]`).click();
      const box = await dialog.boundingBox();
      sizes.add(`${Math.round(box.width)} × ${Math.round(box.height)}`);
      const found = await layoutFaults(page, 'dialog.preferences');
      if (found.length > 0) faults[category] = found;
    }
    assert.deepEqual({ sizes: [...sizes], faults }, { sizes: ['760 × 560'], faults: {} });
  });

  it('lays out the live tween removal, split and preview dialogs inside the window, labels clear of their fields', async () => {
    const art = (id, x) => ({ id, kind: 'rectangle', x, y: 20, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
    const track = (id, name, visible) => ({
      id, name, visible, locked: false,
      keys: [{ frame: 0, shapes: [art(`${id}-art`, 0)] }, { frame: 6, shapes: [art(`${id}-art`, 120)] }],
      liveMotionSpans: [{ id: `${id}-live`, start: 0, end: 6, ease: 'linear' }],
    });
    const project = {
      schemaVersion: 59, id: 'layout-live', name: 'Layout live', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
      layers: [track('shown', 'Shown track', true), track('hidden', 'Hidden track', false)],
      assets: [],
    };
    const page = await openRecoveredEditor(browser, project, { viewport: { width: 1000, height: 720 } });
    const faults = {};
    const dialogs = [
      ['Remove live tween…', 'live-remove-dialog'],
      ['Insert live tween key…', 'live-split-dialog'],
      ['Preview live timeline…', 'live-preview-dialog'],
      ['Test movie', 'live-movie-dialog'],
    ];
    for (const [item, kind] of dialogs) {
      await chooseMenuItem(page, 'Control', item);
      await page.locator(`dialog.${kind}[open]`).waitFor();
      faults[kind] = await layoutFaults(page, `dialog.${kind}`);
      if (kind === 'live-remove-dialog') {
        // The hidden track's tween is listed, cannot be ticked, and says why.
        const dialog = page.locator(`dialog.${kind}`);
        assert.equal(await dialog.getByRole('checkbox', { name: 'Remove live tween Hidden track frames 1–7' }).isDisabled(), true);
        await dialog.getByText('Show and unlock this track before removing its tween.').waitFor();
      }
      await page.keyboard.press('Escape');
      await page.locator(`dialog.${kind}`).waitFor({ state: 'detached' });
    }
    assert.deepEqual(faults, { 'live-remove-dialog': [], 'live-split-dialog': [], 'live-preview-dialog': [], 'live-movie-dialog': [] });
  });

  it('lays out the live curve controls in the Tween controls section, labels clear of their fields', async () => {
    const art = (x) => ({ id: 'art', kind: 'rectangle', x, y: 120, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
    const project = {
      schemaVersion: 59, id: 'layout-curve', name: 'Layout curve', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
      layers: [{
        id: 'route', name: 'Route', visible: true, locked: false,
        keys: [{ frame: 0, shapes: [art(0)] }, { frame: 6, shapes: [art(120)] }],
        liveMotionSpans: [{ id: 'route-live', start: 0, end: 6, ease: 'linear', path: { startX: 0, startY: -60, endX: 0, endY: -60 } }],
      }],
      assets: [],
    };
    const page = await openRecoveredEditor(browser, project, { viewport: { width: 1000, height: 720 } });
    await chooseMenuItem(page, 'Control', 'Edit live curve controls…');
    await page.getByRole('status', { name: 'Live curve status' }).filter({ hasText: 'Original control selected.' }).waitFor();
    assert.deepEqual(await layoutFaults(page, '.live-handle-panel'), []);
  });

  it('lays out the live waypoint positions in the tween controls section, labels clear of their fields', async () => {
    const art = (x) => ({ id: 'a', kind: 'rectangle', x, y: 20, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
    const path = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 60, y: 80 }] };
    const project = {
      schemaVersion: 59, id: 'layout-route', name: 'Layout route', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
      layers: [{ id: 'ink', name: 'Ink', visible: true, locked: false, keys: [{ frame: 0, shapes: [art(0)] }, { frame: 6, shapes: [art(120)] }], liveMotionSpans: [{ id: 'route', start: 0, end: 6, ease: 'linear', path }] }],
      assets: [],
    };
    const page = await openRecoveredEditor(browser, project, { viewport: { width: 1000, height: 720 } });
    await chooseMenuItem(page, 'Control', 'Edit live waypoint positions…');
    await page.getByRole('status', { name: 'Live waypoint status' }).getByText('Original waypoint selected.', { exact: false }).waitFor();
    assert.deepEqual(await layoutFaults(page, '#dock-body-live'), []);
  });

  it('lays out the Embed project font dialog inside the window, labels clear of their fields', async () => {
    const page = await openEditor();
    await chooseMenuItem(page, 'File', 'Embed project font…');
    await page.locator('dialog.embed-font-dialog[open]').waitFor();
    assert.deepEqual(await layoutFaults(page, 'dialog.embed-font-dialog'), []);
  });

  it('lays out the Create live tween dialog with its group settings, custom easing and options', async () => {
    const page = await openEditor();
    await chooseMenuItem(page, 'Control', 'Create live tween…');
    const dialog = page.locator('dialog.live-tween-dialog[open]');
    await dialog.waitFor();
    await dialog.getByRole('combobox', { name: 'Live tween motion mode' }).selectOption('groups');
    await dialog.getByRole('combobox', { name: 'Live tween easing' }).selectOption('cubic');
    await dialog.locator('summary', { hasText: 'Interpolation options' }).click();
    assert.deepEqual(await layoutFaults(page, 'dialog.live-tween-dialog'), []);
  });

  it('lays out the Edit live tween dialog with its trajectory, key editor and option changes', async () => {
    const square = (x) => ({ id: 'walker', kind: 'rectangle', x, y: 200, width: 80, height: 80, rotation: 0, strokeWidth: 1, fill: '#3366cc', stroke: '#3366cc', points: [] });
    const frames = JSON.stringify({ format: 'tavrin-frames-1', duration: 11, tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: [square(100 + frame * 40)] })) }] });
    const page = await browser.openEditor({
      viewport: { width: 1000, height: 720 },
      initScript: (text) => Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { readText: async () => text, writeText: async () => {} } }),
      initArgument: frames,
    });
    await page.locator('.drawing-mode-controls select').first().selectOption('object');
    const grid = await page.locator('canvas.timeline-grid').boundingBox();
    await page.mouse.click(grid.x + 9, grid.y + 39);
    await page.mouse.click(grid.x + 9, grid.y + 39, { button: 'right' });
    await page.getByRole('menu', { name: 'Editing actions' }).getByRole('menuitem', { name: 'Insert Tavrin Frame JSON', exact: true }).click();
    await chooseMenuItem(page, 'Control', 'Create live tween…');
    await page.locator('dialog.live-tween-dialog[open]').getByRole('button', { name: 'Create live tween', exact: true }).click();
    await page.locator('dialog[open]').waitFor({ state: 'detached' });
    await chooseMenuItem(page, 'Control', 'Edit live tween…');
    const dialog = page.locator('dialog.live-tween-dialog[open]');
    await dialog.waitFor();
    await dialog.getByRole('checkbox', { name: 'Include complete outer-group recipes' }).check();
    await dialog.getByRole('combobox', { name: 'Live trajectory mode' }).selectOption('replace');
    await dialog.locator('summary', { hasText: 'Opacity keys' }).click();
    await dialog.getByRole('combobox', { name: 'Opacity key action' }).selectOption('set');
    await dialog.locator('summary', { hasText: 'Interpolation option changes' }).click();
    assert.deepEqual(await layoutFaults(page, 'dialog.live-tween-dialog'), []);
  });

  it('lays out the text panel with its font family picker and discovery status', async () => {
    const page = await openEditor();
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url });
    await page.evaluate(() => navigator.clipboard.writeText('Layout'));
    await chooseMenuItem(page, 'Edit', 'Paste image or text from clipboard');
    await page.getByRole('button', { name: 'Discover installed fonts' }).click();
    await page.getByRole('status', { name: 'Font availability' }).waitFor();
    // The panel is taller than the window: its controls are reached by scrolling the sidebar.
    assert.deepEqual(await layoutFaults(page, '#app'), []);
    assert.equal(await page.locator('.text-properties').count(), 1);
  });
});

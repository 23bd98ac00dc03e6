// Copying and pasting artwork between two editor tabs in Chromium: the Edit
// menu's Tavrin Artwork JSON items carry a grouped selection from one tab's
// document into the other's through the system clipboard; the ordinary keys
// paste a tab's own copy, and another tab's copy mark is not taken for its own.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id, x, groups) => ({
  id, kind: 'rectangle', x, y: 40, width: 40, height: 30, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [], ...(groups ? { groups } : {}),
});
const documentWith = (id, shapes) => ({
  schemaVersion: 59, id, name: id, width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes }] }],
  assets: [],
});

/** The editor on `project` recovered; `ownTab` opens it beside the file's one tab, in a context of its own. */
async function openTab(project, { ownTab = false } = {}) {
  const page = await browser.openEditor({
    ownTab,
    viewport: { width: 1600, height: 1000 },
    initScript: (text) => localStorage.setItem('tavrin-recovery-v1', text),
    initArgument: JSON.stringify({ project, folder: null, manifest: null }),
  });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url });
  await page.locator('.recovery-notice .recover-changes').click();
  await page.locator('.recovery-notice').waitFor({ state: 'detached' });
  return page;
}

async function menu(page, label) {
  await page.locator('button[data-application-menu="Edit"]').click();
  await page.locator('#application-menu-Edit .menu-item', { has: page.locator('.menu-label', { hasText: new RegExp(`^${label}$`) }) }).click();
}

async function undoLabel(page) {
  await page.locator('button[data-application-menu="Edit"]').click();
  const text = await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).locator('.menu-label').textContent();
  await page.keyboard.press('Escape');
  return text;
}

/** The shapes of the first key, once the recovery cache holds `count` of them. */
async function keyShapes(page, count) {
  const handle = await page.waitForFunction(
    (wanted) => {
      const text = localStorage.getItem('tavrin-recovery-v1');
      const shapes = text ? JSON.parse(text).project.layers[0].keys[0].shapes : [];
      return shapes.length === wanted ? shapes : null;
    },
    count,
    { timeout: 5000 },
  );
  return handle.jsonValue();
}

const status = (page) => page.locator('.status-text').textContent();

describe('the clipboard between two editor tabs', () => {
  it('carries a grouped selection from one document into another as Tavrin Artwork JSON, and pastes a tab\'s own copy with the keys', async () => {
    const first = await openTab(documentWith('first', [rectangle('a', 40, ['g']), rectangle('b', 100, ['g']), rectangle('c', 200)]));
    const second = await openTab(documentWith('second', [rectangle('z', 10)]), { ownTab: true });

    await first.locator('#drawing-stage').focus();
    await first.keyboard.press('Control+a');
    await menu(first, 'Copy editable Tavrin Artwork JSON');
    await eventually(() => status(first), 'Copied editable Tavrin Artwork JSON');

    await menu(second, 'Paste editable Tavrin Artwork JSON');
    await eventually(() => status(second), 'Pasted editable Tavrin Artwork JSON');
    assert.equal(await undoLabel(second), 'Undo Paste editable Tavrin Artwork JSON');
    const pasted = await keyShapes(second, 4);
    assert.deepEqual(pasted.slice(1).map((shape) => [shape.x, shape.y, shape.fill]), [[40, 40, '#2a6fdb'], [100, 40, '#2a6fdb'], [200, 40, '#2a6fdb']]);
    assert.ok(pasted.slice(1).every((shape) => !['a', 'b', 'c'].includes(shape.id)));
    assert.equal(pasted[1].groups.length, 1);
    assert.deepEqual(pasted[2].groups, pasted[1].groups);
    assert.notDeepEqual(pasted[1].groups, ['g']);

    // The keys: a copy on the first tab's stage pastes back there, 16 units down and right.
    await first.locator('#drawing-stage').focus();
    await first.keyboard.press('Control+c');
    await first.keyboard.press('Control+v');
    assert.equal(await undoLabel(first), 'Undo Paste shapes');
    const own = await keyShapes(first, 6);
    assert.deepEqual(own.slice(3).map((shape) => [shape.x, shape.y]), [[56, 56], [116, 56], [216, 56]]);

    // The second tab sees the first tab's mark, not its own: nothing of the first tab's clipboard arrives.
    await second.locator('#drawing-stage').focus();
    await second.keyboard.press('Control+v');
    assert.equal(await second.locator('.notice.error span').textContent(), 'Copy a PNG, JPEG, WebP or plain text to the clipboard first.');
    assert.equal((await keyShapes(second, 4)).length, 4);
  });
});

describe('SVG copied from another program', () => {
  const twoShapes =
    '<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="100" height="60">' +
    '<rect x="0" y="0" width="40" height="60" fill="#ff0000"/><circle cx="70" cy="30" r="30" fill="#00ff00"/></svg>';

  it('pastes SVG text as editable artwork, gathered in one group and centred on the stage', async () => {
    const page = await openTab(documentWith('svg-text', [rectangle('z', 10)]));
    await page.evaluate((text) => navigator.clipboard.writeText(text), twoShapes);
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+v');
    await eventually(() => status(page), 'Pasted clipboard SVG');
    assert.equal(await undoLabel(page), 'Undo Paste clipboard SVG');
    const pasted = (await keyShapes(page, 3)).slice(1);
    assert.deepEqual(pasted.map((shape) => [shape.kind, shape.fill]), [['bezier', '#ff0000'], ['bezier', '#00ff00']]);
    // The 100 × 60 viewport centred on the 320 × 240 stage: its left edge at 110, its top at 90.
    assert.deepEqual(pasted.map((shape) => [Math.round(shape.x), Math.round(shape.y)]), [[110, 90], [150, 90]]);
    assert.equal(pasted[0].groups.length, 1);
    assert.deepEqual(pasted[1].groups, pasted[0].groups);
  });

  it('takes the "image/svg+xml" type before text, and reports what the import refuses', async () => {
    const page = await openTab(documentWith('svg-type', [rectangle('z', 10)]));
    const paste = (svg) =>
      page.evaluate((text) => {
        const data = new DataTransfer();
        data.setData('image/svg+xml', text);
        data.setData('text/plain', 'a caption');
        document.querySelector('#drawing-stage').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, svg);
    await page.locator('#drawing-stage').focus();
    await paste('<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect width="20" height="20" fill="#0000ff"/></svg>');
    await eventually(() => status(page), 'Pasted clipboard SVG');
    const pasted = (await keyShapes(page, 2)).slice(1);
    assert.deepEqual(pasted.map((shape) => [shape.fill, Math.round(shape.x), Math.round(shape.y), shape.groups]), [['#0000ff', 150, 110, undefined]]);

    await paste('<svg xmlns="http://www.w3.org/2000/svg"><style>rect{fill:red}</style><rect width="5" height="5"/></svg>');
    await eventually(() => page.locator('.notice.error span').textContent(), 'SVG stylesheets are unsupported. Export the artwork with inline styles.');
    assert.equal((await keyShapes(page, 2)).length, 2);
  });
});

// Frame artwork editing of the symbol timeline opened from a symbol edited in
// stage context, in Chromium: the frame editor simplifies the stored key, and
// Apply writes the simplified artwork into the timeline draft, which reaches
// the document through the workspace.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { applySymbolTimeline, recoverChanges as recover } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

// A filled closed outline of the whole symbol, which covers the whole stage, with four collinear points the
// simplification can remove.
const outline = {
  id: 'outline', kind: 'path', x: 0, y: 0, width: 320, height: 240, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', closed: true,
  points: [[0, 0], [80, 0], [160, 0], [240, 0], [320, 0], [320, 240], [160, 240], [0, 240]].map(([x, y]) => ({ x, y })),
};
const instance = { id: 'placed', kind: 'symbol', symbolId: 'wave', x: 0, y: 0, width: 320, height: 240, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] };
const project = {
  schemaVersion: 59, id: 'frame-simplify', name: 'Stage', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [instance] }] }],
  assets: [],
  symbols: [{ id: 'wave', name: 'Wave', width: 320, height: 240, shapes: [outline], timeline: { duration: 4, keys: [] } }],
};

describe('frame artwork simplification in the symbol timeline', () => {
  it('simplifies the stored key of a symbol opened in stage context and applies it through the timeline', async () => {
    const page = await browser.openEditor({
      viewport: { width: 1600, height: 1000 },
      initScript: (text) => localStorage.setItem('tavrin-recovery-v1', text),
      initArgument: JSON.stringify({ project, folder: null, manifest: null }),
    });
    await recover(page);
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('v');
    await page.keyboard.press('Control+a');
    await page.locator('.instance-properties').getByRole('button', { name: 'Edit symbol in stage context' }).click();
    const bar = page.getByRole('group', { name: 'Symbol scope' });
    await bar.getByRole('button', { name: 'Advanced symbol timeline tools…' }).click();
    const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
    await workspace.getByRole('button', { name: 'Timeline tools…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Symbol timeline' });
    await dialog.getByRole('heading', { name: 'Timeline: Wave' }).waitFor();

    await dialog.getByRole('button', { name: 'Edit symbol frame artwork' }).click();
    const frame = page.getByRole('dialog', { name: 'Frame 1: Wave' });
    const canvas = frame.getByLabel('Symbol artwork canvas');
    await frame.getByRole('combobox', { name: 'Zoom' }).selectOption('fit');
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await frame.getByRole('button', { name: 'Simplify selected symbol artwork' }).click();
    await frame.getByText(/^Removed \d+ vertices\.$/).waitFor();
    await frame.getByRole('button', { name: 'Apply symbol changes' }).click();
    await frame.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => each.symbols[0].shapes[0].kind === 'bezier');
    const simplified = saved.symbols[0].shapes[0];
    assert.equal(simplified.id, 'outline');
    assert.ok(simplified.nodes.length < outline.points.length, JSON.stringify(simplified));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

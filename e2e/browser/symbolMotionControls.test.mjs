// The motion controls of the symbol timeline editor in Chromium: a remembered
// span created over the frame range reaches the document through Apply and
// the workspace as one undo step, and a refused creation shows its sentence
// and leaves the draft as it was.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openSymbolTimeline, setSymbolTimelineRange, startBrowser } from './harness.mjs';
import { openRecoveredEditor, saveRememberedSymbolMotion } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id, x) => ({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
const project = {
  schemaVersion: 59, id: 'symbol-motion-test', name: 'Symbol motion test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...rectangle('placed', 0), kind: 'symbol', symbolId: 'slide', width: 40, height: 40 }] }] }],
  assets: [],
  symbols: [{ id: 'slide', name: 'Slide', width: 40, height: 20, shapes: [rectangle('dot', 0)], timeline: { duration: 8, keys: [{ frame: 4, shapes: [rectangle('dot', 30)] }] } }],
};

const openSlideTimeline = (page) => openSymbolTimeline(page, 'Slide');

describe('symbol motion controls', () => {
  it('creates remembered motion over the range and applies it as one document step', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { workspace, dialog } = await openSlideTimeline(page);
    await setSymbolTimelineRange(dialog, 1, 5);
    const saved = await saveRememberedSymbolMotion(page, workspace, dialog);
    const timeline = saved.symbols[0].timeline;
    assert.deepEqual(timeline.motionSpans.map((span) => [span.start, span.end]), [[0, 4]]);
    assert.deepEqual(timeline.keys.map((key) => [key.frame, key.shapes[0].x]), [[1, 7.5], [2, 15], [3, 22.5], [4, 30]]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('refuses to remember a motion path that is not set', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { dialog } = await openSlideTimeline(page);
    await setSymbolTimelineRange(dialog, 1, 5);
    await dialog.getByRole('checkbox', { name: 'Remember current symbol motion path' }).check();
    await dialog.getByRole('button', { name: 'Create remembered symbol motion', exact: true }).click();
    assert.equal(await dialog.getByRole('alert').textContent(), 'Enable a motion path before remembering it.');
    assert.equal(await dialog.getByRole('button', { name: 'Undo symbol timeline change' }).isDisabled(), true);
    await dialog.getByRole('button', { name: 'Cancel symbol timeline' }).click();
    await dialog.waitFor({ state: 'detached' });
  });
});

// The motion editors drawn over the symbol timeline preview in Chromium:
// dragging the path's start control on the preview changes the dialog's path
// setting, and a remembered span created with that path stores it in the
// document after Apply; node hints picked on the preview fill "Interior node
// pairs".
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, openSymbolTimeline, setSymbolTimelineRange, startBrowser } from './harness.mjs';
import { openRecoveredEditor, saveRememberedSymbolMotion } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id, x) => ({ id, kind: 'rectangle', x, y: 150, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
// A 400 × 240 symbol: the preview draws it at scale min(500 / 400, 290 / 240) after a shift of 20 pixels.
const SCALE = 290 / 240;
const project = {
  schemaVersion: 59, id: 'symbol-stage-motion-test', name: 'Symbol stage motion test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...rectangle('placed', 0), y: 0, kind: 'symbol', symbolId: 'slide', width: 40, height: 40 }] }] }],
  assets: [],
  symbols: [{ id: 'slide', name: 'Slide', width: 400, height: 240, shapes: [rectangle('dot', 0)], timeline: { duration: 8, keys: [{ frame: 4, shapes: [rectangle('dot', 300)] }] } }],
};

/** Opens the timeline tools of "Slide" with the range 1–5. */
async function openSlideTimeline(page) {
  const { workspace, dialog } = await openSymbolTimeline(page, 'Slide');
  await setSymbolTimelineRange(dialog, 1, 5);
  const preview = dialog.locator('canvas[aria-label="Symbol timeline preview"]');
  /** The page positions of points in symbol units, with the preview scrolled into view. */
  const at = async (...points) => {
    await preview.scrollIntoViewIfNeeded();
    const box = await preview.boundingBox();
    return points.map(([x, y]) => ({ x: box.x + ((20 + x * SCALE) * box.width) / 540, y: box.y + ((20 + y * SCALE) * box.height) / 330 }));
  };
  return { workspace, dialog, at };
}

describe('motion editors over the symbol preview', () => {
  it('drags the path’s start control on the preview and stores the path with the remembered span', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { workspace, dialog, at } = await openSlideTimeline(page);
    // A new path puts its start control 100 units above the start item's origin (0, 150).
    await dialog.getByRole('checkbox', { name: 'Symbol motion path Position path' }).check();
    await dialog.getByRole('checkbox', { name: 'Edit motion path on symbol stage' }).check();
    await dialog.getByRole('group', { name: 'Symbol stage motion path' }).waitFor();

    const [from, to] = await at([0, 50], [40, 70]);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 6 });
    await page.mouse.up();

    await dialog.getByRole('checkbox', { name: 'Remember current symbol motion path' }).check();
    const saved = await saveRememberedSymbolMotion(page, workspace, dialog);
    const path = saved.symbols[0].timeline.motionSpans[0].path;
    // Pointer positions land on whole device pixels, so the stored offsets are within one pixel of the drag.
    assert.ok(Math.abs(path.startX - 40) < 1 && Math.abs(path.startY + 80) < 1, JSON.stringify(path));
    assert.deepEqual([path.endX, path.endY], [0, -100]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('picks node hints on the preview, which fill the interior node pairs', async () => {
    // A Bezier square of side 80 at x 0 on frame 1 and at x 200 on frame 5: anchor 2 lies at (80, 230) and (280, 230).
    const square = (x) => ({ ...rectangle('dot', x), kind: 'bezier', closed: true, nodes: [{ x: 0, y: 0 }, { x: 80, y: 0 }, { x: 80, y: 80 }, { x: 0, y: 80 }] });
    const hinted = { ...project, symbols: [{ ...project.symbols[0], shapes: [square(0)], timeline: { duration: 8, keys: [{ frame: 4, shapes: [square(200)] }] } }] };
    const page = await openRecoveredEditor(browser, hinted);
    const { dialog, at } = await openSlideTimeline(page);
    await dialog.getByRole('checkbox', { name: 'Match straight contour nodes', exact: true }).check();
    await dialog.getByRole('checkbox', { name: 'Edit symbol node hints on stage', exact: true }).check();
    const editor = dialog.getByRole('group', { name: 'Symbol stage motion' });
    await editor.getByRole('button', { name: 'Source', exact: true }).waitFor();
    const press = async (x, y) => {
      const [point] = await at([x, y]);
      await page.mouse.click(point.x, point.y);
    };
    await press(80, 230);
    await editor.getByRole('button', { name: 'Add 2:…', exact: true }).waitFor();
    await editor.getByRole('button', { name: 'Target', exact: true }).click();
    await eventually(() => editor.getByRole('button', { name: 'Target', exact: true }).getAttribute('aria-pressed'), 'true');
    await press(280, 230);
    await editor.getByRole('button', { name: 'Add 2:2', exact: true }).click();
    await eventually(() => dialog.getByLabel('Interior node pairs', { exact: true }).inputValue(), '2:2');
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

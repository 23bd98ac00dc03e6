// A sampled Bezier anchor promoted on the sampled motion stage: a three-anchor
// path whose matching nodes are remembered over frames 0–10 is opened at
// frame 5, its middle anchor is chosen by number and given a typed document
// position (or dragged on the stage and authored on release), and the
// promotion is one undo step after which the Subselection tool stands on the
// edited anchor; the shortened span regenerates towards it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { stageColourBox, waitForUndoLabel } from './stageChecks.mjs';
import { cellPoint, clipboardWith, rememberObjectFrames, showSampledStage } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

/** An open path with anchors (0, 0), (100, 0) with handles, and (200, 0), placed at (x, 200). */
const path = (x) => ({
  id: 'wave',
  kind: 'bezier',
  x,
  y: 200,
  width: 200,
  height: 40,
  rotation: 0,
  strokeWidth: 4,
  fill: '#3366cc',
  stroke: '#3366cc',
  fillEnabled: false,
  points: [],
  nodes: [
    { x: 0, y: 0 },
    { x: 100, y: 0, in: { x: 60, y: -20 }, out: { x: 140, y: 20 } },
    { x: 200, y: 0 },
  ],
});

/** An object layer with the path at x 100 on frame 0 and at x 300 on frame 10. */
const FRAMES = JSON.stringify({
  format: 'tavrin-frames-1',
  duration: 11,
  tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: [path(100 + frame * 20)] })) }],
});

/** Opens the editor with the path's matching nodes remembered over frames 0–10 and the sampled stage at frame 5 with the path picked. */
async function sampledStageAtFrame5() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
  await rememberObjectFrames(page, (motion) => motion.getByRole('checkbox', { name: 'Remember matching nodes', exact: true }).check());
  const panel = await showSampledStage(page, 4);
  await panel.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });

  return { page, panel };
}


describe('a sampled Bezier anchor', () => {
  it('is promoted with a typed position as one undo step that leaves the Subselection tool on it', async () => {
    const { page, panel } = await sampledStageAtFrame5();
    // The middle anchor of the pose at frame 5 stands at (180 + 100, 200).
    await panel.getByRole('spinbutton', { name: 'Node number', exact: true }).fill('2');
    await panel.getByRole('spinbutton', { name: 'Node number', exact: true }).press('Tab');
    const y = panel.getByRole('spinbutton', { name: 'Node document Y', exact: true });
    await page.waitForFunction(() => document.querySelector('input[aria-label="Node document X"]')?.value === '280');
    assert.equal(await y.inputValue(), '200');
    const promote = panel.getByRole('button', { name: 'Promote and position sampled node', exact: true });
    assert.equal(await promote.isDisabled(), true);
    await y.fill('230');
    await y.press('Tab');
    await promote.click();
    await waitForUndoLabel(page, 'Undo Promote and position sampled Bezier node');
    await panel.waitFor({ state: 'detached' });
    assert.equal(await page.locator('#drawing-tools-panel [aria-pressed="true"]').getAttribute('data-drawing-tool'), 'subselect');

    // The span now ends at frame 5; at frame 3 its pose has the anchor halfway down: (140 + 100, 200 + 15).
    const earlier = await cellPoint(page, 2);
    await page.mouse.click(earlier.x, earlier.y - 27);
    await page.locator('.timeline-readout', { hasText: /^Frame 3 \// }).waitFor();
    await chooseMenuItem(page, 'Control', 'Show sampled motion on stage');
    await panel.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });
    await panel.getByRole('spinbutton', { name: 'Node number', exact: true }).fill('2');
    await panel.getByRole('spinbutton', { name: 'Node number', exact: true }).press('Tab');
    await page.waitForFunction(() => document.querySelector('input[aria-label="Node document X"]')?.value === '240');
    assert.equal(await y.inputValue(), '215');
    await panel.getByRole('button', { name: 'Return to authored stage', exact: true }).click();
    await panel.waitFor({ state: 'detached' });

    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, 'Undo Create remembered motion');
  });

  it('is dragged on the stage and authored on release', async () => {
    const { page, panel } = await sampledStageAtFrame5();
    // The path's stroke spans document x 178–382 and reaches up to y 200 − 8.89 − 2 at frame 5; its box gives the stage scale.
    const box = await stageColourBox(page, [0x33, 0x66, 0xcc]);
    const scale = (box.right - box.left) / 204;
    const canvas = await page.locator('#drawing-stage').boundingBox();
    const anchor = { x: canvas.x + box.left + (280 - 178) * scale, y: canvas.y + box.top + (200 - 189.11) * scale };
    await panel.getByRole('spinbutton', { name: 'Node number', exact: true }).fill('2');
    await panel.getByRole('spinbutton', { name: 'Node number', exact: true }).press('Tab');
    await page.waitForFunction(() => document.querySelector('input[aria-label="Node document X"]')?.value === '280');
    await panel.getByRole('checkbox', { name: 'Pick and drag original anchors', exact: true }).check();
    await panel.getByRole('checkbox', { name: 'Author node on release', exact: true }).check();
    await page.mouse.move(anchor.x, anchor.y);
    await page.mouse.down();
    await page.mouse.move(anchor.x, anchor.y + 15 * scale, { steps: 3 });
    await page.mouse.move(anchor.x, anchor.y + 30 * scale, { steps: 3 });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Promote and position sampled node on release');
    assert.equal(await page.locator('#drawing-tools-panel [aria-pressed="true"]').getAttribute('data-drawing-tool'), 'subselect');
  });
});

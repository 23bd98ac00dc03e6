// Pointer input of the script preview panel in Chromium on a button with
// frame scripts of its own: a click on the drawn preview image reaches the
// button's down frame on the press and its activation on the release.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { previewControls } from './scriptPreviewControls.mjs';
import { openScriptPreview } from './scriptPreviewPanel.mjs';
import { imagePoint, project } from './scriptPointersFixture.mjs';

let page;
let panel;
const { press } = previewControls(() => panel);
async function mouseTo(x, y) {
  const point = await imagePoint(panel, x, y);
  await page.mouse.move(point.x, point.y);
}

describe('pointer input on a button with frame scripts of its own', () => {
  // Each frame of the button "go" logs its local frame, with "!" when the button is activated.
  const PRESS = 'const hit = input.buttonActivation;\nstate.log = (typeof state.log === "string" ? state.log : "") + timeline.currentFrame + (hit ? "!" : "") + " ";';
  const scripted = {
    ...project,
    id: 'script-pointers-placed',
    symbols: project.symbols.map((symbol) => (symbol.id === 'btn' ? { ...symbol, timeline: { ...symbol.timeline, frameScripts: [0, 1, 2, 3].map((frame) => ({ frame, source: PRESS })) } } : symbol)),
    frameScripts: [{ frame: 0, source: 'timeline.stop();' }],
  };
  let browser;
  before(async () => {
    ({ browser, page, panel } = await openScriptPreview(scripted));
  });
  after(() => browser?.close());

  it('runs the button\'s down frame on the press and its activation on the release of a click on the image', async () => {
    for (const label of ['Render detached artwork', 'Capture pointers on artwork', 'Include button target for new pointers', 'Run placed symbol frame scripts']) await panel.getByLabel(label).check();
    await press('Prepare script preview', 'Ready. No scripts have run.');
    await mouseTo(50, 50);
    await page.mouse.down();
    await page.mouse.up();
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    const [record] = JSON.parse(await panel.locator('.script-preview-placed').textContent());
    assert.equal(record.state.log, '2 1! ');
  });
});

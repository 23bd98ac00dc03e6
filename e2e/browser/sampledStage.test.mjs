// The sampled motion stage on a frame inside a remembered span: opened from
// the Control menu, its panel offers the generated pose's artwork, the pick
// is outlined on the stage, "Select multiple units" switches the panel to the
// selection set, Escape returns to the authored stage, and other keys on its
// canvas are swallowed.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';
import { cellPoint, clipboardWith, rememberObjectFrames, showSampledStage } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = (x) => ({ id: 'walker', kind: 'rectangle', x, y: 200, width: 80, height: 80, rotation: 0, strokeWidth: 1, fill: '#3366cc', stroke: '#3366cc', points: [] });

/** An object layer with the square at x 100 on frame 0 and at x 300 on frame 10. */
const FRAMES = JSON.stringify({
  format: 'tavrin-frames-1',
  duration: 11,
  tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: [square(100 + frame * 20)] })) }],
});

/** Whether the stage canvas shows a pixel of the pick outline's colour. */
const OUTLINE_SHOWN = `
  const canvas = document.getElementById('drawing-stage');
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  for (let i = 0; i < data.length; i += 4) if (data[i] === 0x12 && data[i + 1] === 0x84 && data[i + 2] === 0xc4) return true;
  return false;
`;

const menuLabel = (page, text) => page.locator('#application-menu-Control .menu-label', { hasText: new RegExp(`^${text}$`) });

describe('the sampled motion stage', () => {
  it('opens inside a remembered span, picks a unit, switches to multiple units and leaves with Escape', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await rememberObjectFrames(page);
    // The frame ruler above the layer rows moves to frame 4 without touching the selected frames.
    const panel = await showSampledStage(page, 4);
    await panel.getByRole('heading', { name: 'Sampled motion · Frame 5' }).waitFor();
    for (const name of ['Remember nested artwork', 'Select multiple units', 'Select complete outer groups']) {
      assert.equal(await panel.getByRole('checkbox', { name }).isChecked(), false, name);
    }

    const artwork = panel.getByRole('combobox', { name: 'Sampled stage artwork' });
    const options = await artwork.locator('option').allTextContents();
    assert.equal(options.length, 2);
    assert.equal(options[0], 'Select a sampled pose to promote');
    assert.match(options[1], /^Layer 1 · [^·]+$/);
    await artwork.selectOption({ index: 1 });
    await page.waitForFunction(new Function(OUTLINE_SHOWN));

    // The stage follows the ruler to another frame; the pick belonged to the frame it was made on.
    const later = await cellPoint(page, 6);
    await page.mouse.click(later.x, later.y - 27);
    await panel.getByRole('heading', { name: 'Sampled motion · Frame 7' }).waitFor();
    await page.waitForFunction(`!(${`(() => {${OUTLINE_SHOWN}})()`})`);

    await panel.getByRole('checkbox', { name: 'Select multiple units' }).check();
    await artwork.waitFor({ state: 'detached' });

    await page.locator('button[data-application-menu="Control"]').click();
    await menuLabel(page, 'Return to authored stage').waitFor();
    await page.keyboard.press('Escape');

    await panel.getByRole('checkbox', { name: 'Select multiple units' }).focus();
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    await page.waitForFunction(`!(${`(() => {${OUTLINE_SHOWN}})()`})`);
    await page.locator('button[data-application-menu="Control"]').click();
    await menuLabel(page, 'Show sampled motion on stage').waitFor();
  });
});

describe('keys on the sampled stage', () => {
  it('are swallowed while its canvas has focus, until Escape returns to the authored stage', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await rememberObjectFrames(page);
    const panel = await showSampledStage(page, 4);
    const tool = () => page.locator('#drawing-tools-panel [aria-pressed="true"]').getAttribute('data-drawing-tool');
    const before = await tool();
    assert.notEqual(before, 'rectangle');
    await page.locator('#drawing-stage').focus();
    // The Rectangle tool's key and Insert keyframe do nothing to the authored document behind the stage.
    await page.keyboard.press('r');
    await page.keyboard.press('F6');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    assert.equal(await tool(), before);
    await waitForUndoLabel(page, 'Undo Create remembered motion');
    await page.keyboard.press('r');
    await page.locator('#drawing-tools-panel [data-drawing-tool="rectangle"][aria-pressed="true"]').waitFor();
  });
});

describe('a sampled pose promotion', () => {
  it('previews a typed move, discards it, then promotes it as one undo step that leaves the stage', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: FRAMES });
    await rememberObjectFrames(page);
    const panel = await showSampledStage(page, 4);
    const promote = panel.getByRole('button', { name: 'Promote and move sampled stage pose', exact: true });
    await panel.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });
    await panel.getByRole('button', { name: 'Promote sampled stage pose', exact: true }).and(page.locator(':enabled')).waitFor();
    assert.equal(await promote.isDisabled(), true);

    await panel.getByRole('spinbutton', { name: 'Y offset' }).fill('30');
    await panel.getByRole('spinbutton', { name: 'Y offset' }).press('Tab');
    await panel.getByRole('button', { name: 'Preview sampled stage move', exact: true }).click();
    await panel.getByText('Proposed move · not applied. Discard the preview to pick or drag artwork.', { exact: true }).waitFor();
    assert.equal(await panel.getByRole('button', { name: 'Preview sampled stage move', exact: true }).isDisabled(), true);
    await panel.getByRole('button', { name: 'Discard sampled stage proposal', exact: true }).click();
    await panel.getByText('Proposed move · not applied.', { exact: false }).waitFor({ state: 'detached' });

    await promote.click();
    await waitForUndoLabel(page, 'Undo Promote and move sampled stage pose');
    await panel.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, 'Undo Create remembered motion');
  });
});

// Handle drags on the sampled motion stage: with a drag option on, a press on
// the picked root's artwork moves it, the rotation knob turns it, and a
// complete outer group moves as one; each release authors one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';
import { clipboardWith, rememberObjectFrames, showSampledStage } from './tweenFrames.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = (id, x, y, groups) => ({ id, kind: 'rectangle', x, y, width: 80, height: 80, rotation: 0, strokeWidth: 1, fill: '#3366cc', stroke: '#3366cc', points: [], ...(groups ? { groups } : {}) });

/** Frames 0 and 10 of one object layer: the shapes at x 100 move to x 300. */
const framesOf = (shapes) =>
  JSON.stringify({
    format: 'tavrin-frames-1',
    duration: 11,
    tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: shapes(frame * 20) })) }],
  });

const ROOT = framesOf((dx) => [square('walker', 100 + dx, 200)]);
const GROUP = framesOf((dx) => [square('left', 100 + dx, 200, ['team']), square('right', 100 + dx, 320, ['team'])]);

/** Inserts the frames, remembers the motion between the two keys and shows the sampled stage at frame 5. */
async function sampledStageAtFrame5(page) {
  await rememberObjectFrames(page);
  const panel = await showSampledStage(page, 4);
  await panel.getByRole('heading', { name: 'Sampled motion · Frame 5' }).waitFor();
  return panel;
}

/** The page box of the stage pixels showing the squares' fill. */
async function fillBox(page) {
  const box = await page.waitForFunction(() => {
    const canvas = document.getElementById('drawing-stage');
    const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    for (let i = 0; i < data.length; i += 4) {
      if (Math.abs(data[i] - 0x33) <= 2 && Math.abs(data[i + 1] - 0x66) <= 2 && Math.abs(data[i + 2] - 0xcc) <= 2 && data[i + 3] === 255) {
        const x = (i / 4) % width;
        const y = Math.floor(i / 4 / width);
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
    }
    if (left === Infinity) return null;
    const rect = canvas.getBoundingClientRect();
    const scale = rect.width / canvas.width;
    return { left: rect.left + left * scale, top: rect.top + top * scale, right: rect.left + (right + 1) * scale, bottom: rect.top + (bottom + 1) * scale };
  });
  return box.jsonValue();
}

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (const point of to) await page.mouse.move(point.x, point.y, { steps: 4 });
  await page.mouse.up();
}

describe('sampled stage handle drags', () => {
  it('moves the picked root with "Author sampled pose by dragging" and publishes on release', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: ROOT });
    const panel = await sampledStageAtFrame5(page);
    await panel.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });
    await panel.getByRole('checkbox', { name: 'Author sampled pose by dragging' }).check();
    const box = await fillBox(page);
    const centre = { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
    await drag(page, centre, [{ x: centre.x + 30, y: centre.y + 12 }]);
    await waitForUndoLabel(page, 'Undo Promote and move sampled stage pose');
    await panel.waitFor({ state: 'detached' });
  });

  it('turns the picked root with its rotation knob and publishes on release', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: ROOT });
    const panel = await sampledStageAtFrame5(page);
    await panel.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });
    await panel.getByRole('checkbox', { name: 'Rotate sampled pose with handle' }).check();
    const box = await fillBox(page);
    const centre = { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
    const knob = { x: centre.x, y: centre.y - 32 };
    await drag(page, knob, [{ x: centre.x + 32, y: centre.y }]);
    await waitForUndoLabel(page, 'Undo Promote and rotate sampled stage pose');
    await panel.waitFor({ state: 'detached' });
  });

  it('drags a complete outer group: without release authoring it leaves a proposal, with it one undo step', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 }, initScript: clipboardWith, initArgument: GROUP });
    const panel = await sampledStageAtFrame5(page);
    await panel.getByRole('checkbox', { name: 'Select complete outer groups' }).check();
    const box = await fillBox(page);
    const upper = { x: (box.left + box.right) / 2, y: box.top + 20 };
    // The first press picks the group; with "Drag group offsets" on the next one drags it.
    await page.mouse.click(upper.x, upper.y);
    await panel.getByRole('checkbox', { name: 'Drag group offsets' }).check();
    await drag(page, upper, [{ x: upper.x + 24, y: upper.y + 2 }]);
    await panel.getByText('Proposed move · not applied. Discard the preview to pick or drag artwork.', { exact: true }).waitFor();
    const offset = Number(await panel.getByRole('spinbutton', { name: 'X offset' }).inputValue());
    // The pointer ends 24 CSS pixels right of the press, 24 units at zoom 1.
    assert.equal(offset, 24);
    await panel.getByRole('button', { name: 'Discard sampled stage proposal', exact: true }).click();

    await panel.getByRole('checkbox', { name: 'Author group on release' }).check();
    await drag(page, upper, [{ x: upper.x, y: upper.y + 40 }]);
    await waitForUndoLabel(page, 'Undo Promote and move sampled group on release');
  });
});

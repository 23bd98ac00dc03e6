// The Pen and the paint tools on the mounted editing stage, driven by mouse
// events: each tool's click or drag changes the new document's artwork as
// one undo step, seen in the stage's pixels and the Edit menu's Undo label.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { stagePixel as pixel, undoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const WHITE = '#ffffffff';
const FILL = '#6d5efcff';

/** Reads until `read()` answers `expected`; a merge takes its geometry worker many seconds on a loaded two-core machine. */
async function waitFor(read, expected, what) {
  const deadline = Date.now() + 30_000;
  let seen = await read();
  while (seen !== expected && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 40));
    seen = await read();
  }
  assert.equal(seen, expected, what);
}

const waitForPixel = (page, x, y, expected) => waitFor(() => pixel(page, x, y), expected, `pixel at (${x}, ${y})`);

const waitForUndoLabel = (page, expected) => waitFor(() => undoLabel(page), expected, 'the Undo label');

/** A fresh editor with the stage's box and its centre in canvas pixels. */
async function openStage() {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  const stage = page.locator('#drawing-stage');
  const box = await stage.boundingBox();
  const centre = { x: Math.round(box.width / 2), y: Math.round(box.height / 2) };
  const at = (x, y) => ({ x: box.x + centre.x + x, y: box.y + centre.y + y });
  await waitForPixel(page, centre.x, centre.y, WHITE);
  return { page, stage, centre, at };
}

async function click(page, point, modifiers = []) {
  for (const key of modifiers) await page.keyboard.down(key);
  await page.mouse.move(point.x, point.y);
  await page.mouse.down();
  await page.mouse.up();
  for (const key of modifiers) await page.keyboard.up(key);
}

/** Draws a 160 × 120 rectangle about the centre; `undo` is the step it records on the current layer's drawing mode. */
async function drawRectangle(page, stage, at, undo = 'Undo Merge drawing') {
  await stage.focus();
  await page.keyboard.press('r');
  await page.mouse.move(at(-80, -60).x, at(-80, -60).y);
  await page.mouse.down();
  await page.mouse.move(at(0, 0).x, at(0, 0).y, { steps: 4 });
  await page.mouse.move(at(80, 60).x, at(80, 60).y, { steps: 4 });
  await page.mouse.up();
  await waitForUndoLabel(page, undo);
}

async function setPaint(page, target, hex) {
  const panel = page.getByRole('group', { name: 'Color controls' });
  await panel.getByLabel('Color target').selectOption(target);
  const field = panel.getByLabel('Paint hex');
  await field.fill(hex);
  await field.press('Enter');
}

describe('the Pen', () => {
  it('closes a path on its first anchor and commits it as one undo step', async () => {
    const { page, stage, centre, at } = await openStage();
    await stage.focus();
    await page.keyboard.press('p');
    await click(page, at(-90, 60));
    await click(page, at(0, -80));
    await click(page, at(90, 60));
    // Nothing is committed while the path is open.
    assert.equal(await undoLabel(page), 'Undo');
    await click(page, at(-90, 60));
    await waitForPixel(page, centre.x, centre.y + 20, FILL);
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x, centre.y + 20, WHITE);
    await waitForUndoLabel(page, 'Undo');
  });

  it('drops the path on Escape and keeps the document unchanged', async () => {
    const { page, stage, at } = await openStage();
    await stage.focus();
    await page.keyboard.press('p');
    await click(page, at(-90, 60));
    await click(page, at(0, -80));
    await page.keyboard.press('Escape');
    await page.keyboard.press('Enter');
    // A check that nothing happens: no state marks a commit that never comes,
    // so Escape and Enter are given a moment to (wrongly) commit the path
    // before the label is read.
    await page.waitForTimeout(200);
    assert.equal(await undoLabel(page), 'Undo');
  });
});

describe('the paint tools', () => {
  it('the Paint bucket recolours a clicked fill as one undo step', async () => {
    const { page, stage, centre, at } = await openStage();
    await drawRectangle(page, stage, at);
    await waitForPixel(page, centre.x, centre.y, FILL);
    await setPaint(page, 'drawing-fill', '#ff0000');
    await stage.focus();
    await page.keyboard.press('k');
    await click(page, at(0, 0));
    await waitForPixel(page, centre.x, centre.y, '#ff0000ff');
    await waitForUndoLabel(page, 'Undo Paint fill');
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x, centre.y, FILL);
  });

  it('the Paint bucket in open space reports that nothing is enclosed and records nothing', async () => {
    const { page, stage, at } = await openStage();
    await stage.focus();
    await page.keyboard.press('k');
    await click(page, at(0, 0));
    await page.getByText('No enclosed region here; adjust gap tolerance or close the outline.').waitFor();
    assert.equal(await undoLabel(page), 'Undo');
  });

  it('the Ink bottle restrokes a clicked outline as one undo step', async () => {
    const { page, stage, centre, at } = await openStage();
    await drawRectangle(page, stage, at);
    await setPaint(page, 'drawing-stroke', '#00ff00');
    await stage.focus();
    await page.keyboard.press('s');
    // The rectangle's left edge, in the stroke's colour.
    await waitForPixel(page, centre.x - 80, centre.y, '#292444ff');
    await click(page, at(-80, 0));
    await waitForPixel(page, centre.x - 80, centre.y, '#00ff00ff');
    await waitForUndoLabel(page, 'Undo Paint stroke');
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x - 80, centre.y, '#292444ff');
  });

  it('the Eraser cuts a drag through a fill as one undo step', async () => {
    const { page, stage, centre, at } = await openStage();
    await drawRectangle(page, stage, at);
    await waitForPixel(page, centre.x, centre.y, FILL);
    await stage.focus();
    await page.keyboard.press('e');
    await page.mouse.move(at(-120, 0).x, at(-120, 0).y);
    await page.mouse.down();
    await page.mouse.move(at(0, 0).x, at(0, 0).y, { steps: 6 });
    await page.mouse.move(at(120, 0).x, at(120, 0).y, { steps: 6 });
    await page.mouse.up();
    await waitForPixel(page, centre.x, centre.y, WHITE);
    await waitForUndoLabel(page, 'Undo Erase all');
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x, centre.y, FILL);
  });

  it('the Eyedropper takes a stroke and hands over to the Ink bottle', async () => {
    const { page, stage, at } = await openStage();
    await drawRectangle(page, stage, at);
    await setPaint(page, 'drawing-stroke', '#00ff00');
    await stage.focus();
    await page.keyboard.press('i');
    await click(page, at(-80, 0));
    await page.locator('[data-drawing-tool="ink"][aria-pressed="true"]').waitFor();
    const panel = page.getByRole('group', { name: 'Color controls' });
    await panel.getByLabel('Color target').selectOption('drawing-stroke');
    assert.equal(await panel.getByLabel('Paint hex').inputValue(), '#292444');
    assert.equal(await undoLabel(page), 'Undo Merge drawing');
  });

  it('the Ink bottle restrokes one edge of a rectangle as one undo step', async () => {
    const { page, stage, centre, at } = await openStage();
    // On an object layer the rectangle stays a rectangle, with no anchors of its own.
    await page.getByLabel('Drawing mode').selectOption('object');
    await drawRectangle(page, stage, at, 'Undo Draw rectangle');
    await setPaint(page, 'drawing-stroke', '#00ff00');
    await stage.focus();
    await page.keyboard.press('s');
    await page.getByLabel('Ink paint scope').selectOption({ label: 'One edge' });
    await waitForPixel(page, centre.x - 80, centre.y, '#292444ff');
    await click(page, at(-80, 0));
    await waitForUndoLabel(page, 'Undo Paint stroke edge');
    // The painted edge is selected; a click in open space with the Selection tool clears its outline.
    await stage.focus();
    await page.keyboard.press('v');
    await click(page, at(300, 200));
    await waitForPixel(page, centre.x - 80, centre.y, '#00ff00ff');
    // The other edges and the fill keep their paint.
    for (const [x, y] of [[0, -60], [80, 0], [0, 60]]) assert.equal(await pixel(page, centre.x + x, centre.y + y), '#292444ff', `edge at (${x}, ${y})`);
    assert.equal(await pixel(page, centre.x, centre.y), FILL);
  });

  it('the Eyedropper samples the rendered artwork with its rendered source or with Alt', async () => {
    const { page, stage, at } = await openStage();
    await drawRectangle(page, stage, at);
    const panel = page.getByRole('group', { name: 'Color controls' });
    const cases = [
      // The rendered source reads the rectangle's pixel.
      { source: 'Rendered artwork', point: at(0, 0), modifiers: [], colour: '#6d5efc' },
      // Alt reads the document background where no shape lies, which the stored source would not sample.
      { source: 'Stored fill or stroke', point: at(200, 150), modifiers: ['Alt'], colour: '#ffffff' },
    ];
    for (const { source, point, modifiers, colour } of cases) {
      await setPaint(page, 'drawing-fill', '#123456');
      await stage.focus();
      await page.keyboard.press('i');
      await page.getByLabel('Eyedropper source').selectOption({ label: source });
      await click(page, point, modifiers);
      await page.getByText(`Sampled rendered fill ${colour}`).first().waitFor();
      await panel.getByLabel('Color target').selectOption('drawing-fill');
      assert.equal((await panel.getByLabel('Paint hex').inputValue()).toLowerCase(), colour, source);
      // Rendered sampling stays on the Eyedropper and records nothing.
      assert.equal(await page.locator('[data-drawing-tool="eyedropper"][aria-pressed="true"]').count(), 1, source);
      assert.equal(await undoLabel(page), 'Undo Merge drawing');
    }
  });

  it('the Gradient transform tool drags the end handle of a selected shape’s gradient as one undo step', async () => {
    const { page, stage, centre, at } = await openStage();
    await page.getByLabel('Drawing mode').selectOption('object');
    await drawRectangle(page, stage, at, 'Undo Draw rectangle');
    // A linear gradient from the fill to white along the top edge, left to right.
    await page.getByLabel('Fill type').selectOption('linear');
    const deadline = Date.now() + 5000;
    let middle = await pixel(page, centre.x, centre.y);
    while (middle === FILL && Date.now() < deadline) middle = await pixel(page, centre.x, centre.y);
    assert.notEqual(middle, FILL);
    assert.notEqual(middle, WHITE);
    await stage.focus();
    await page.keyboard.press('f');
    await page.mouse.move(at(80, -60).x, at(80, -60).y);
    await page.mouse.down();
    await page.mouse.move(at(20, -60).x, at(20, -60).y, { steps: 3 });
    await page.mouse.move(at(-40, -60).x, at(-40, -60).y, { steps: 3 });
    await page.mouse.up();
    // The gradient now ends left of the middle: the middle is white.
    await waitForPixel(page, centre.x, centre.y, WHITE);
    await waitForUndoLabel(page, 'Undo Edit gradient');
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForPixel(page, centre.x, centre.y, middle);
  });

  it('shows the options of the chosen tool with their initial values', async () => {
    const { page } = await openStage();
    const options = {
      pen: [['Smooth anchors on finish', 'checkbox', false]],
      bucket: [['Close gaps up to', 'value', '0']],
      ink: [['Ink paint scope', 'choice', 'Whole object']],
      eraser: [
        ['Eraser diameter', 'value', '24'],
        ['Eraser mode', 'choice', 'All vector paint'],
        ['Erase selected only', 'checkbox', false],
      ],
      eyedropper: [
        ['Eyedropper source', 'choice', 'Stored fill or stroke'],
        ['Keep sampling', 'checkbox', false],
      ],
    };
    for (const [tool, fields] of Object.entries(options)) {
      await page.locator(`[data-drawing-tool="${tool}"]`).click();
      for (const [label, kind, expected] of fields) {
        const field = page.getByLabel(label);
        const seen =
          kind === 'checkbox' ? await field.isChecked() : kind === 'choice' ? await field.locator('option:checked').textContent() : await field.inputValue();
        assert.equal(seen, expected, `${tool}: ${label}`);
      }
    }
    await page.locator('[data-drawing-tool="select"]').click();
    assert.equal(await page.getByLabel('Eraser diameter').count(), 0);
  });
});

// The sampled symbol stage of the symbol timeline dialog in Chromium: between
// two keys of a remembered span the square is picked on the stage's canvas,
// moved by a typed offset and promoted, which leaves a new key at that frame;
// after Apply the document's symbol holds the moved key. A ticked square of a
// selection set moves and commits as the new key, a pivot move a span does
// not carry is refused, and a drag with release authoring keeps its key.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
import { applySymbolTimeline, openSymbolTimelineAtFrame5, showSampledSymbolStage } from './recoveredEditor.mjs';
import { project, SCALE } from './sampledSymbolStageFixture.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('sampled symbol stage', () => {
  it('picks the sampled square inside a remembered span, moves it and keeps the promoted key after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    const stage = await showSampledSymbolStage(dialog);
    const artwork = dialog.getByLabel('Sampled symbol artwork', { exact: true });
    const [, sampled] = JSON.parse(await artwork.locator('option').nth(1).getAttribute('value'));
    assert.equal(sampled, 'dot');
    // The square sits between x 0 and 270 at frame 5; its middle row is y 155. Find it along that row.
    await stage.scrollIntoViewIfNeeded();
    const box = await stage.boundingBox();
    const picked = dialog.getByText('Picked @base / dot. Selection does not change artwork.');
    for (let x = 5; x < 280 && !(await picked.isVisible()); x += 5) {
      await page.mouse.click(box.x + ((20 + x * SCALE) * box.width) / 540, box.y + ((20 + 155 * SCALE) * box.height) / 330);
    }
    await picked.waitFor();

    await dialog.getByRole('spinbutton', { name: 'Sampled symbol X offset' }).fill('20');
    await dialog.getByRole('button', { name: 'Promote and move sampled symbol pose' }).click();
    await stage.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => each.symbols[0].timeline.keys.some((key) => key.frame === 4));
    const timeline = saved.symbols[0].timeline;
    const moved = timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'dot');
    // Linear from x 0 at frame 0 to 270 at frame 9, the square samples at 120 on frame 4; the typed offset adds 20.
    assert.deepEqual([moved.x, moved.y], [140, 150], JSON.stringify(moved));
    assert.deepEqual(timeline.motionSpans.map((span) => [span.start, span.end]), [[0, 4], [4, 9]]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('moves the ticked square of a selection set and commits it as the new key', async () => {
    const { dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog);
    await dialog.getByRole('checkbox', { name: 'Select multiple sampled symbol units' }).check();
    await dialog.getByRole('group', { name: 'Sampled symbol selection units' }).getByRole('checkbox', { name: '@base / dot' }).check();
    await dialog.getByRole('spinbutton', { name: 'Sampled symbol selection Y offset' }).fill('-30');
    await dialog.getByRole('button', { name: 'Preview sampled symbol selection translation' }).click();
    await dialog.getByText('Unapplied selection proposal. Canvas picks still use the original sampled artwork.').waitFor();
    await dialog.getByRole('button', { name: 'Commit sampled symbol selection translation' }).click();
    await dialog.locator('canvas[aria-label="Sampled symbol stage"]').waitFor({ state: 'detached' });
    await dialog.getByText('Trajectory · 1 units · 1 tracks · 1 artwork members').waitFor();
  });

  it('shows the refusal of a pivot move on a span that does not carry pivots and leaves the draft unchanged', async () => {
    const { page, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    await showSampledSymbolStage(dialog, '@base / dot');
    await dialog.getByRole('button', { name: 'Select original sampled symbol pivot' }).click();
    const x = dialog.getByRole('spinbutton', { name: 'Sampled symbol pivot document X' });
    await x.fill(String(Number(await x.inputValue()) + 3));
    await dialog.getByRole('button', { name: 'Preview sampled symbol pivot position' }).click();
    await eventually(() => dialog.getByRole('alert').textContent(), 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.');
    await dialog.getByRole('button', { name: 'Promote and position sampled symbol pivot' }).click();
    // A refused edit keeps the stage open with its refusal; an admitted one would close it.
    await eventually(() => dialog.getByRole('alert').textContent(), 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.');
    assert.equal(await dialog.locator('canvas[aria-label="Sampled symbol stage"]').count(), 1);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('drags the picked square with release authoring on and keeps the moved key after Apply', async () => {
    const { page, workspace, dialog } = await openSymbolTimelineAtFrame5(browser, project);
    const stage = await showSampledSymbolStage(dialog);
    await stage.scrollIntoViewIfNeeded();
    let box = await stage.boundingBox();
    const at = (x, y) => ({ x: box.x + ((20 + x * SCALE) * box.width) / 540, y: box.y + ((20 + y * SCALE) * box.height) / 330 });
    const picked = dialog.getByText('Picked @base / dot. Selection does not change artwork.');
    let found = 0;
    for (let x = 5; x < 280 && !(await picked.isVisible()); x += 5) {
      found = x;
      await page.mouse.click(at(x, 155).x, at(x, 155).y);
    }
    await picked.waitFor();
    await dialog.getByRole('checkbox', { name: 'Drag sampled symbol offsets' }).check();
    await dialog.getByRole('checkbox', { name: 'Author sampled symbol drag on release' }).check();
    // Ticking the options may scroll the dialog: measure the canvas again.
    await stage.scrollIntoViewIfNeeded();
    box = await stage.boundingBox();
    const from = at(found, 155);
    const to = at(found, 125);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
    await stage.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => (each.symbols[0].timeline.motionSpans ?? []).length === 2);
    const moved = saved.symbols[0].timeline.keys.find((key) => key.frame === 4).shapes.find((shape) => shape.id === 'dot');
    // Pointer positions land on whole device pixels, so the dragged offset is within one unit of 30 upwards.
    assert.ok(Math.abs(moved.y - 120) < 1, JSON.stringify(moved));
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

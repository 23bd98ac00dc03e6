// What the sampled stage drag tests share: their documents (built by the
// editor's own code, see sampledDragDocuments.ts), the editor opened on one of
// them at frame 5 with the sampled stage shown, the map from document points
// to the page read off the documents' reference marks, a pick of the root or
// its group, a pointer drag, and a comparison that allows for the pointer's
// reach through that map.
import assert from 'node:assert/strict';
import { bundleScript } from './stageBundle.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { showSampledStage } from './tweenFrames.mjs';

/** The module of sampledDragDocuments.ts, bundled and run here. */
export async function loadDragDocuments() {
  const code = await bundleScript(new URL('./sampledDragDocuments.ts', import.meta.url), '__sampledDragDocuments');
  return new Function(`${code}; return __sampledDragDocuments;`)();
}

/** The centre, in page pixels, of the stage pixels of exactly the colour "#rrggbb", or null when none show it. */
export function colourCentre(page, colour) {
  return page.evaluate((hex) => {
    const [r, g, b] = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
    const canvas = document.getElementById('drawing-stage');
    const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let [sx, sy, count] = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] === r && data[i + 1] === g && data[i + 2] === b && data[i + 3] === 255) {
        sx += ((i / 4) % width) + 0.5;
        sy += Math.floor(i / 4 / width) + 0.5;
        count += 1;
      }
    }
    if (count === 0) return null;
    const box = canvas.getBoundingClientRect();
    return { x: box.left + ((sx / count) * box.width) / canvas.width, y: box.top + ((sy / count) * box.height) / canvas.height };
  }, colour);
}

/** The map from document points to page points, read off the two reference marks once both show and hold still. */
export async function stageMap(page, marks) {
  let seen = null;
  for (let tries = 0; tries < 100; tries += 1) {
    const now = await Promise.all(marks.map((mark) => colourCentre(page, mark.fill)));
    if (now.every((point) => point !== null) && JSON.stringify(now) === JSON.stringify(seen)) break;
    seen = now;
    await page.waitForTimeout(50);
  }
  const [a, b] = seen;
  if (a === null || b === null) throw new Error('The reference marks do not show on the stage.');
  const [ma, mb] = marks.map((mark) => mark.centre);
  const scale = { x: (b.x - a.x) / (mb.x - ma.x), y: (b.y - a.y) / (mb.y - ma.y) };
  const at = (point) => ({ x: a.x + (point.x - ma.x) * scale.x, y: a.y + (point.y - ma.y) * scale.y });
  return { at };
}

/**
 * The editor recovered on the drag document `name` of the bundled module, at frame 5 (index 4) with the sampled
 * stage shown; answers the page, the panel and the stage map.
 */
export async function sampledStageOn(browser, module, name) {
  const page = await openRecoveredEditor(browser, module.documents[name]());
  const panel = await showSampledStage(page, 4);
  await panel.getByRole('heading', { name: 'Sampled motion · Frame 5' }).waitFor();
  return { page, panel, map: await stageMap(page, module.MARKS) };
}

/**
 * Picks the drag document's root from the stage's artwork list or, with `group`, its complete outer group by clicking
 * the member at (230, 200), inside the root square at frame 5.
 */
export async function pickRootOrGroup(page, panel, map, group) {
  if (group) {
    await panel.getByRole('checkbox', { name: 'Select complete outer groups' }).check();
    const member = map.at({ x: 230, y: 200 });
    await page.mouse.click(member.x, member.y);
  } else {
    await panel.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });
  }
}

/** Presses at `from`, moves through `to` in small steps and releases, holding Shift when asked. */
export async function drag(page, from, to, { shift = false, release = true } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  if (shift) await page.keyboard.down('Shift');
  for (const point of to) await page.mouse.move(point.x, point.y, { steps: 4 });
  if (!release) return;
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
}

/** The number a spin button of the panel shows, once it is within 0.01 of `expected` (or whatever it shows after five seconds). */
export async function spinValue(panel, name, expected) {
  const field = panel.getByRole('spinbutton', { name, exact: true });
  let value = NaN;
  for (let tries = 0; tries < 100; tries += 1) {
    value = Number(await field.inputValue());
    if (Math.abs(value - expected) < 0.01) break;
    await field.page().waitForTimeout(50);
  }
  return value;
}

/**
 * Presses at `from`, moves to `to` and waits for the panel's `field` to show `dragged`; then presses Escape and
 * answers what the field shows once it is back at `restored`, before the button is released.
 */
export async function escapeMidDrag(page, panel, from, to, [field, dragged, restored]) {
  await drag(page, from, [to], { release: false });
  assertNear(await spinValue(panel, field, dragged), dragged, `${field} while dragging`);
  await page.keyboard.press('Escape');
  const shown = await spinValue(panel, field, restored);
  await page.mouse.up();
  return shown;
}

/** Deep equality that lets numbers differ by 0.01, the reach of a pointer placed through the measured stage map. */
export function assertNear(actual, expected, path = 'value') {
  if (typeof expected === 'number') return assert.ok(Math.abs(actual - expected) < 0.01, `${path}: ${actual} is not ${expected}`);
  if (expected === null || typeof expected !== 'object') return assert.deepEqual(actual, expected, path);
  if (!Array.isArray(expected)) {
    assert.deepEqual(Object.keys(actual ?? {}).sort(), Object.keys(expected).sort(), path);
    for (const key of Object.keys(expected)) assertNear(actual[key], expected[key], `${path}.${key}`);
    return;
  }
  assert.equal(actual?.length, expected.length, `${path}: ${JSON.stringify(actual)}`);
  expected.forEach((item, index) => assertNear(actual[index], item, `${path}[${index}]`));
}

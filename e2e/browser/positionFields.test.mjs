// The POSITION AND SIZE and Transform fields of the properties sidebar as a
// user reads them: the selection's place on the stage in plain numbers,
// following a scale, covering every selected object, and moving it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const FIELDS = ['X', 'Y', 'Width', 'Height', 'Transform scale X', 'Transform scale Y', 'Transform rotation'];

/** The fields' texts by their labels. */
function readFields(page) {
  return page.evaluate((labels) => Object.fromEntries(labels.map((label) => [label, document.querySelector(`input[aria-label="${label}"]`)?.value ?? null])), FIELDS);
}

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

/** A new editor with the Rectangle tool on a layer of the given drawing mode; `at` maps stage offsets from the centre to page points. */
async function editorWithRectangleTool(mode) {
  const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
  if (mode === 'object') {
    await page.getByLabel('Drawing mode').selectOption('object');
    await waitForUndoLabel(page, 'Undo Change drawing mode');
  }
  const stage = page.locator('#drawing-stage');
  const box = await stage.boundingBox();
  await stage.focus();
  await page.keyboard.press('r');
  const at = (dx, dy) => ({ x: box.x + box.width / 2 + dx, y: box.y + box.height / 2 + dy });
  return { page, stage, at };
}

async function commitField(page, label, text) {
  const field = page.getByLabel(label, { exact: true });
  await field.fill(text);
  await field.press('Tab');
}

/** Reads until `settled` holds for the answer, five seconds at most, and returns the last answer. */
async function until(read, settled, message) {
  const deadline = Date.now() + 5000;
  let value = await read();
  while (!settled(value) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    value = await read();
  }
  assert.ok(settled(value), `${message}: ${JSON.stringify(value)}`);
  return value;
}

const number = (text) => Number(text);
const plain = (text) => /^-?\d+(\.\d{1,2})?$/.test(text);

describe('the position and size fields', () => {
  it('show a drawn rectangle where it is on the stage, in plain numbers that follow a scale', async () => {
    const { page, stage, at } = await editorWithRectangleTool('merge');
    await drag(page, at(40, 40), at(103, 90));
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await stage.focus();
    await page.keyboard.press('v');
    await page.mouse.click(at(70, 60).x, at(70, 60).y);
    const drawn = await until(() => readFields(page), (fields) => fields.Width !== null, 'the fields of the selected rectangle');
    assert.ok(number(drawn.X) > 100 && number(drawn.Y) > 100, `the rectangle is away from the origin: ${JSON.stringify(drawn)}`);
    assert.ok(number(drawn.Width) > 20 && number(drawn.Height) > 20);

    await commitField(page, 'Transform scale X', '110');
    await page.getByRole('button', { name: 'Apply transform' }).click();
    await waitForUndoLabel(page, 'Undo Transform selection');
    const scaled = await readFields(page);
    for (const label of FIELDS) assert.ok(plain(scaled[label]), `${label} reads ${scaled[label]}`);
    // The shown width is rounded to two decimals, both before and after.
    assert.ok(Math.abs(number(scaled.Width) - number(drawn.Width) * 1.1) <= 0.011, `width ${drawn.Width} scaled by 110 % reads ${scaled.Width}`);
    assert.equal(scaled.Height, drawn.Height);
    // The Transform fields are an operation: they return to their initial values once applied.
    assert.deepEqual([scaled['Transform scale X'], scaled['Transform scale Y'], scaled['Transform rotation']], ['100', '100', '0']);
  });

  it('cover both objects of a two-object selection, and move and size them together', async () => {
    const { page, stage, at } = await editorWithRectangleTool('object');
    await drag(page, at(-140, -60), at(-80, -20));
    await drag(page, at(40, 40), at(100, 90));
    await waitForUndoLabel(page, 'Undo Draw rectangle');
    await stage.focus();
    await page.keyboard.press('v');
    await page.mouse.click(at(70, 60).x, at(70, 60).y);
    const one = await until(() => readFields(page), (fields) => fields.Width !== null, 'one selected rectangle');
    await page.keyboard.down('Shift');
    await page.mouse.click(at(-110, -40).x, at(-110, -40).y);
    await page.keyboard.up('Shift');
    const both = await until(() => readFields(page), (fields) => fields.Width !== one.Width, 'the fields of two selected rectangles');
    assert.equal(number(both.X), number(one.X) - 180);
    assert.equal(number(both.Y), number(one.Y) - 100);
    assert.equal(number(both.Width), number(one.Width) + 180);
    assert.equal(number(both.Height), number(one.Height) + 100);

    await commitField(page, 'X', '10');
    await waitForUndoLabel(page, 'Undo Change x');
    await commitField(page, 'Width', String(2 * number(both.Width)));
    await waitForUndoLabel(page, 'Undo Change width');
    const placed = await readFields(page);
    assert.deepEqual([placed.X, placed.Y, placed.Width, placed.Height], ['10', both.Y, String(2 * number(both.Width)), both.Height]);
  });
});

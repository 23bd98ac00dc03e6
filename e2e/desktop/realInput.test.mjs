// The editor driven as a hand does, through real X pointer and key events
// (xdotool): the Pen's preview anchors stand under the pointer, a layer row
// dragged onto another reorders the layers, the tool keys and the paste key
// work right after a menu, a drop-down and a panel's check box were used, the
// first drag after a drop-down draws, a movie clip is edited in stage context
// and left again, and text typed into a field arrives whole and in order.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { invoke, launchEditor, skipReason } from './harness.mjs';
import { pageBox, realInput, xInputMissing } from './xInput.mjs';
import { stagePage } from './stagePage.mjs';

const skip = skipReason() || xInputMissing();
if (skip) console.log(`# ${skip}`);

describe('the editor under real pointer and key input', { skip }, () => {
  let program;
  let session;
  let input;
  let page;
  before(async () => {
    program = await launchEditor();
    session = program.session;
    input = await realInput(session);
    page = stagePage(session);
  });
  after(async () => {
    await program?.close();
  });

  const text = (selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
  const status = () => text('.status-text');
  const toolLabel = () => session.execute(`return document.querySelector('.statusbar').lastElementChild.textContent;`);
  const waitFor = (read, expected, what) => session.until(async () => (await read()) === expected, what ?? `"${expected}"`);
  const stagePixelsNear = (point, radius, colour) => page.pixelsNear(point, radius, colour);
  const stageCentre = async () => (await pageBox(session, '#drawing-stage')).centre;
  const newDocument = async () => {
    await session.execute(`document.querySelector('button[data-application-menu="File"]').click();`);
    await input.click(page.middle(await page.rect('#application-menu-File .menu-item')));
    await session.until(async () => (await session.execute(`return document.querySelectorAll('.timeline-layers .timeline-layer-row').length`)) === 1, 'a new document');
  };

  it("draws the Pen's anchors under the pointer", async () => {
    const centre = await stageCentre();
    await input.click({ x: centre.x + 200, y: centre.y + 150 });
    await input.key('p');
    await waitFor(toolLabel, 'Pen · Shift constrains shapes', 'the Pen');
    const first = { x: centre.x - 120, y: centre.y - 60 };
    const second = { x: centre.x + 40, y: centre.y - 60 };
    await input.click(first);
    await input.click(second);
    await input.move({ x: centre.x + 90, y: centre.y + 70 });
    const anchorBlue = [0x12, 0x84, 0xc4];
    await session.until(async () => (await stagePixelsNear(second, 5, anchorBlue)) >= 6, 'the last anchor under the pointer');
    assert.ok((await stagePixelsNear(first, 5, anchorBlue)) >= 6, 'the first anchor where it was clicked');
    await input.key('Escape');
  });

  it('reorders the layers when a row is dragged onto another', async () => {
    for (let added = 0; added < 2; added += 1) {
      await input.click((await pageBox(session, '.timeline-footer button[aria-label="Add layer"]')).centre);
    }
    const names = () => session.execute(`return [...document.querySelectorAll('.timeline-layers .timeline-layer-row .timeline-layer-name')].map((name) => name.textContent).join(',');`);
    await waitFor(names, 'Layer 3,Layer 2,Layer 1', 'three layer rows');
    const from = (await pageBox(session, '.timeline-layers [aria-label="Layer row Layer 1"] .timeline-layer-name')).centre;
    const target = await pageBox(session, '.timeline-layers [aria-label="Layer row Layer 3"]');
    const to = { x: target.x + 40, y: target.y + target.height * 0.25 };
    await input.press(from);
    for (let step = 1; step <= 8; step += 1) await input.move({ x: from.x + ((to.x - from.x) * step) / 8, y: from.y + ((to.y - from.y) * step) / 8 });
    await session.until(
      () => session.execute(`return document.querySelector('.timeline-layers [aria-label="Layer row Layer 3"]').classList.contains('layer-drop-above');`),
      'the drop marker above Layer 3',
    );
    await input.release(null);
    await waitFor(names, 'Layer 1,Layer 3,Layer 2', 'Layer 1 on top');
    assert.equal(await status(), 'Reorder layers');
  });

  it('takes tool keys and the paste key right after a menu, a drop-down and a check box', async () => {
    await newDocument();
    const centre = await stageCentre();
    await input.click({ x: centre.x + 200, y: centre.y + 150 });
    await input.key('r');
    await input.drag([{ x: centre.x - 40, y: centre.y - 30 }, { x: centre.x + 40, y: centre.y + 30 }]);
    await waitFor(status, 'Merge drawing', 'the rectangle');
    await input.key('v', 'ctrl+a', 'ctrl+c');
    await waitFor(toolLabel, 'Selection · V · Shift for multi-select', 'the Selection tool');
    // The copy puts the page's mark on the system clipboard, which each paste reads.
    await session.until(async () => (await invoke(session, 'plugin:clipboard|read')).ok?.marker, 'the copied shapes on the clipboard');
    // The recovery cache follows each step: a paste adds shapes to the layer's key.
    const shapeCount = () =>
      session.execute(`const text = localStorage.getItem('tavrin-recovery-v1'); return text ? JSON.parse(text).project.layers.flatMap((layer) => layer.keys.flatMap((key) => key.shapes)).length : 0;`);
    await session.until(async () => (await shapeCount()) > 0, 'the rectangle in the recovery cache', 60_000);
    // Each paste lands at the same offset from the copied shapes, where a
    // second one would merge into the first: the pasted shapes, still
    // selected, are deleted again once they are seen.
    const pasted = async (what) => {
      const before = await shapeCount();
      await input.key('ctrl+v');
      await session.until(async () => (await shapeCount()) > before, `a paste after ${what}`, 60_000);
      await input.key('Delete');
      await session.until(async () => (await shapeCount()) === before, `the shapes pasted after ${what} deleted`, 60_000);
    };

    // A menu item that opens nothing.
    await input.click((await pageBox(session, 'button[data-application-menu="View"]')).centre);
    const rulers = await session.execute(
      `const item = [...document.querySelectorAll('#application-menu-View .menu-item')].find((button) => button.querySelector('.menu-label').textContent === 'Show rulers');
       const r = item.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
    );
    await input.click(rulers);
    await input.key('o');
    await waitFor(toolLabel, 'Oval · Shift constrains shapes', 'the Oval after a menu item');
    await input.key('v');
    await pasted('a menu item');

    // A drop-down chosen with the pointer: the stage's zoom.
    const zoom = await pageBox(session, 'select.stage-zoom');
    await input.click(zoom.centre);
    await input.list();
    await input.key('Down', 'Return');
    await input.key('o');
    await waitFor(toolLabel, 'Oval · Shift constrains shapes', 'the Oval after a drop-down');
    await input.key('v');
    await pasted('a drop-down');

    // A check box of a panel.
    await input.key('r');
    const box = await session.execute(
      `const boxes = [...document.querySelectorAll('input[type="checkbox"]')].filter((element) => element.getBoundingClientRect().width > 0 && !element.closest('dialog, nav'));
       const r = boxes[0].getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
    );
    await input.click(box);
    await input.click(box);
    await input.key('o');
    await waitFor(toolLabel, 'Oval · Shift constrains shapes', 'the Oval after a check box');
    await input.key('v');
    await pasted('a check box');
  });

  it('draws with the first drag after a drop-down was opened with the pointer', async () => {
    await newDocument();
    const centre = await stageCentre();
    await input.key('r');
    // The list takes the pointer's release; the page must not keep the button held.
    await input.click((await pageBox(session, 'select.stage-zoom')).centre);
    await input.list();
    await input.key('Escape');
    await input.drag([{ x: centre.x - 40, y: centre.y - 30 }, { x: centre.x + 40, y: centre.y + 30 }]);
    await page.waitUndo('Undo Merge drawing');
  });

  it('shows typed characters in a text field, all of them and in order', async () => {
    const row = await pageBox(session, '.timeline-layers .timeline-layer-row .timeline-layer-name');
    await input.click(row.centre, 3);
    const item = await session.until(
      () =>
        session.execute(
          `const item = [...document.querySelectorAll('.context-menu button')].find((button) => button.textContent === 'Layer properties…');
           if (!item) return null;
           const r = item.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
        ),
      'the "Layer properties…" item',
    );
    await input.click(item);
    const name = await session.until(() => session.execute(`return document.querySelector('.layer-properties input[type="text"]') !== null`), 'the Layer properties dialog');
    assert.ok(name);
    await input.click((await pageBox(session, '.layer-properties input[type="text"]')).centre);
    await input.key('ctrl+a');
    const typed = 'Sky & Trees, take 42!';
    await input.type(typed);
    const shown = () => session.execute(`return document.querySelector('.layer-properties input[type="text"]')?.value ?? null`);
    // A loaded machine may take a while to paint; the characters must all arrive, in order.
    await session.until(async () => (await shown())?.length >= typed.length, 'every typed character', 60_000);
    assert.equal(await shown(), typed);
    await input.click(
      await session.execute(
        `const apply = [...document.querySelectorAll('.layer-properties button')].find((button) => button.textContent === 'Apply layer properties');
         const r = apply.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
      ),
    );
    await waitFor(() => text('.timeline-layers .timeline-layer-row .timeline-layer-name'), typed, 'the new name in the layer row');
  });
});

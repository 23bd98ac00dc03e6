// A symbol edited in stage context, walked with real X pointer and key events
// (xdotool) in the desktop window: a rectangle drawn with the Rectangle tool
// becomes a movie clip, "Edit symbol in stage context" opens it on the stage,
// a drag moves its fill and outline together, "Save and return to scene"
// brings the moved artwork to the root stage, and one undo puts it back.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { realInputEditor, realInputSkip, typeSymbolName } from './stagePage.mjs';

const skip = realInputSkip();

describe('a symbol edited in stage context and left again, by hand', { skip }, () => {
  const held = realInputEditor('tavrin-in-place-');
  const OUTLINE = [0x29, 0x24, 0x44];

  it('moves the drawn fill and outline together in the symbol and shows the moved instance on the root stage, undone in one step', async () => {
    const { session, input } = held;
    const { rect, middle, waitStatus, waitUndo, fillBox, fillBoxOf } = held.page;
    const stage = await rect('#drawing-stage');
    const centre = { x: Math.round(stage.x + stage.width / 2), y: Math.round(stage.y + stage.height / 2) };

    await input.click(middle(await rect('[data-drawing-tool="rectangle"]')));
    await input.drag([{ x: centre.x - 60, y: centre.y - 40 }, { x: centre.x + 60, y: centre.y + 40 }]);
    await waitStatus('Merge drawing');
    const drawn = await session.until(fillBox, 'the drawn fill');
    const outline = await session.until(() => fillBoxOf(OUTLINE), 'the drawn outline');

    // The fill and its outline selected with a marquee, made a movie clip named "Clip".
    await input.click(middle(await rect('[data-drawing-tool="select"]')));
    await input.drag([{ x: centre.x - 120, y: centre.y - 90 }, { x: centre.x + 120, y: centre.y + 90 }]);
    await input.click(middle(await rect('button[data-application-menu="Edit"]')));
    await input.click(await held.page.itemPoint('#application-menu-Edit .menu-item .menu-label', 'Convert to symbol…'));
    await typeSymbolName(session, input, 'Clip');
    await input.click(middle(await rect('dialog.convert-symbol .convert-symbol-type')));
    await input.list();
    const type = () => session.execute(`return document.querySelector('dialog.convert-symbol .convert-symbol-type').selectedOptions[0].textContent`);
    const types = await session.execute(`return [...document.querySelector('dialog.convert-symbol .convert-symbol-type').options].map((option) => option.textContent)`);
    const steps = types.indexOf('Movie clip') - types.indexOf(await type());
    await input.key(...Array(steps).fill('Down'), 'Return');
    await session.until(async () => (await type()) === 'Movie clip', 'the movie clip type');
    await input.click(middle(await rect('dialog.convert-symbol .convert-symbol-apply')));
    await waitUndo('Undo Convert selection to movie clip');

    // Selected with a click on the stage, opened from the instance panel.
    await input.click({ x: stage.x + 20, y: stage.y + 20 });
    await input.click(centre);
    const edit = await held.page.itemPoint('.instance-properties button', 'Edit symbol in stage context');
    await input.click(edit);
    await session.until(() => session.execute(`return document.querySelector('[role="group"][aria-label="Symbol scope"]') !== null`), 'the symbol scope');
    await waitStatus('Editing Clip');

    // In the symbol: everything selected with Ctrl+A and dragged by the fill 50 right and 30 down.
    await input.key('ctrl+a');
    await input.drag([{ x: centre.x + 10, y: centre.y + 5 }, { x: centre.x + 60, y: centre.y + 35 }], 10);
    await waitUndo('Undo Move selection');
    // Cleared, the selection's marks leave the outline's pixels alone.
    await input.click({ x: stage.x + 20, y: stage.y + 20 });
    /** Whether the box lies (dx, dy) page pixels from `from`, give or take a pixel. */
    const shifted = (box, from, dx, dy) => box !== null && Math.abs(box.left - from.left - dx) <= 1 && Math.abs(box.top - from.top - dy) <= 1 && Math.abs(box.right - from.right - dx) <= 1 && Math.abs(box.bottom - from.bottom - dy) <= 1;
    const moved = (box, from) => shifted(box, from, 50, 30);
    await session.until(async () => moved(await fillBox(), drawn), 'the fill moved in the symbol');
    await session.until(async () => moved(await fillBoxOf(OUTLINE), outline), 'the outline moved with the fill');

    await input.click(await held.page.itemPoint('[aria-label="Symbol scope"] button', 'Save and return to scene'));
    await session.until(() => session.execute(`return document.querySelector('[role="group"][aria-label="Symbol scope"]') === null`), 'the root stage');
    await waitUndo('Undo Edit symbol timeline');
    await session.until(async () => moved(await fillBox(), drawn), 'the moved fill on the root stage');
    await session.until(async () => moved(await fillBoxOf(OUTLINE), outline), 'the moved outline on the root stage');

    // One undo step gives the instance its first artwork again.
    await input.click({ x: stage.x + 20, y: stage.y + 20 });
    await input.key('ctrl+z');
    await waitUndo('Undo Convert selection to movie clip');
    await session.until(async () => shifted(await fillBox(), drawn, 0, 0), 'the fill back where it was drawn');
    await session.until(async () => shifted(await fillBoxOf(OUTLINE), outline, 0, 0), 'the outline back where it was drawn');
  });
});

// A shape tween made by hand in the desktop window with real X pointer and key
// events: an oval drawn at frame 1, a blank key at frame 11 with a larger oval
// right of the centre, "Convert to shape tween" from the cell menu, and frame 6
// showing one oval halfway between the two.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { realInputEditor, realInputSkip } from './stagePage.mjs';

const skip = realInputSkip();

describe('a shape tween of ovals made by hand in the desktop window', { skip }, () => {
  const held = realInputEditor('tavrin-shape-tween-');
  it('shows one oval halfway between the drawn ones on the middle frame', async () => {
    const { session, input, page } = held;
    /** Chooses an item of the cell menu of the first layer's frame. */
    const cellMenu = async (frame, name) => {
      const point = await page.cell(frame);
      await input.click(point);
      await input.click(point, 3);
      await input.click(await page.itemPoint('[role="menu"][aria-label="Editing actions"] [role="menuitem"]', name));
    };
    const drawOval = async (from, to) => {
      await input.click(page.middle(await page.rect('[data-drawing-tool="ellipse"]')));
      await input.drag([from, to], 8);
      await session.until(async () => (await page.status())?.startsWith('Merge') || (await page.status()) === 'Draw ellipse', 'the drawn oval');
    };
    /** Waits for the fill's box to satisfy `test`; answers it. */
    const fillWhere = async (test, what) => {
      let last;
      await session.until(async () => test((last = await page.fillBox())), what).catch((error) => {
        throw new Error(`${error.message}: ${JSON.stringify(last)}`);
      });
      return last;
    };

    const stage = await page.rect('#drawing-stage');
    const centre = { x: Math.round(stage.x + stage.width / 2), y: Math.round(stage.y + stage.height / 2) };

    // Frame 1: a 160 × 120 oval left of the centre.
    await drawOval({ x: centre.x - 240, y: centre.y - 60 }, { x: centre.x - 80, y: centre.y + 60 });
    await fillWhere((box) => box !== null && Math.abs((box.left + box.right) / 2 - (centre.x - 160)) <= 3, 'the first oval');
    // Frame 11: a blank key, then a 240 × 180 oval right of the centre.
    await cellMenu(10, 'Insert blank keyframe');
    await fillWhere((box) => box === null, 'the blank key');
    await drawOval({ x: centre.x + 40, y: centre.y - 90 }, { x: centre.x + 280, y: centre.y + 90 });
    await fillWhere((box) => box !== null && Math.abs((box.left + box.right) / 2 - (centre.x + 160)) <= 3, 'the second oval');

    await cellMenu(5, 'Convert to shape tween');
    await page.waitStatus('Convert to shape tween');
    assert.equal(await session.execute(`return document.querySelectorAll('.notice.error').length`), 0);
    assert.ok((await page.readout()).startsWith('Frame 6 /'));
    // Frame 6 is halfway: one oval centred on the stage's centre, wider than the first and narrower than the second.
    const box = await fillWhere((found) => found !== null && Math.abs((found.left + found.right) / 2 - centre.x) <= 6, 'the in-between oval');
    const width = box.right - box.left;
    const height = box.bottom - box.top;
    assert.ok(width > 165 && width < 235 && height > 125 && height < 175, JSON.stringify({ box, centre }));
  });
});

// A rectangle and an oval drawn one after the other on the new document's
// merge layer, through real X pointer and key input: both show in the frames
// after their release, the controls stay as they were on this small layer,
// and both are recorded, one undo step each.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { realInputEditor, realInputSkip } from './stagePage.mjs';

const skip = realInputSkip();
const FILL = [0x6d, 0x5e, 0xfc];

/** Reads, two animation frames after the next pointer release, whether the stage shows the fill at each page point and whether the controls are greyed. */
const armAfterRelease = `
  const points = arguments[0];
  window.__afterRelease = null;
  window.addEventListener('pointerup', () => requestAnimationFrame(() => requestAnimationFrame(() => {
    const canvas = document.getElementById('drawing-stage');
    const box = canvas.getBoundingClientRect();
    const d = canvas.width / box.width;
    const filled = points.map(({ x, y }) => {
      const [r, g, b] = canvas.getContext('2d').getImageData(Math.floor((x - box.left) * d), Math.floor((y - box.top) * d), 1, 1).data;
      return r === ${FILL[0]} && g === ${FILL[1]} && b === ${FILL[2]};
    });
    const exportButton = document.querySelector('button.publish');
    const greyed = exportButton.getAttribute('aria-disabled') === 'true' || document.querySelector('button.stage-fit').disabled;
    window.__afterRelease = { filled, greyed };
  })), { once: true });`;

describe('drawn shapes under real X input', { skip }, () => {
  const editor = realInputEditor('tavrin-show-first-');

  it('shows a rectangle and an oval from their release and records each as one step', async () => {
    const { session, input, page } = editor;
    const stage = await page.rect('#drawing-stage');
    const centre = page.middle(stage);
    const left = { x: centre.x - 85, y: centre.y };
    const right = { x: centre.x + 85, y: centre.y };
    await input.click({ x: centre.x + 250, y: centre.y + 180 });
    await input.key('r');
    const afterRelease = () => session.until(() => session.execute('return window.__afterRelease;'), 'the frames after the release');
    await session.execute(armAfterRelease, [[left]]);
    await input.drag([{ x: centre.x - 150, y: centre.y - 60 }, { x: centre.x - 20, y: centre.y + 60 }], 4);
    const first = await afterRelease();
    await input.key('o');
    await session.execute(armAfterRelease, [[left, right]]);
    await input.drag([{ x: centre.x + 20, y: centre.y - 60 }, { x: centre.x + 150, y: centre.y + 60 }], 4);
    const second = await afterRelease();
    assert.deepEqual(first, { filled: [true], greyed: false });
    assert.deepEqual(second, { filled: [true, true], greyed: false });
    await page.waitUndo('Undo Merge drawing');
    assert.equal(await session.execute(`return document.querySelectorAll('.notice').length`), 0);
    const filledAt = (point) => page.pixelsNear(point, 2, FILL).then((count) => count > 0);
    assert.deepEqual([await filledAt(left), await filledAt(right)], [true, true]);
    // Two steps: the oval goes first, then the rectangle.
    await input.key('ctrl+z');
    await session.until(async () => !(await filledAt(right)), 'the oval undone');
    assert.equal(await filledAt(left), true);
    await input.key('ctrl+z');
    await session.until(async () => !(await filledAt(left)), 'the rectangle undone');
    await input.key('ctrl+shift+z');
    await session.until(() => filledAt(left), 'the rectangle redone');

    // Ctrl+Z pressed right after a release undoes that drawing, merged or not yet.
    const below = { x: centre.x, y: centre.y + 150 };
    await input.key('r');
    await input.drag([{ x: below.x - 40, y: below.y - 20 }, { x: below.x + 40, y: below.y + 20 }], 4);
    await input.key('ctrl+z');
    await page.waitUndo('Undo Merge drawing');
    await session.until(async () => !(await filledAt(below)), 'the new rectangle undone');
    assert.equal(await filledAt(left), true);
  });
});

// Small faults a new user meets in the first minutes, checked in the desktop
// window with real X pointer and key input where the hand is the point: a
// click on a tweened object between its keys (a hint, not an error), a
// press on its pivot at a key, the live tween dialog's recipe note, "Delete
// frames" in the middle of a held drawing, a workspace that holds still under
// the unsaved mark and an error banner, and the Ink bottle on artwork it
// cannot change. Each fixture is recovered from the recovery
// cache after a reload.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { minimalDocument, slidingSquare } from '../browser/recoveredEditor.mjs';
import { emptyDocument, smallItemsWindow } from './smallItemsWindow.mjs';
import { realInputSkip } from './stagePage.mjs';

const skip = realInputSkip();

describe('small faults in the desktop window', { skip }, () => {
  const { input, page, execute, until, undoLabel, recovered, recover, stagePoint, status, waitUndo, goToFrame, clickMenu } = smallItemsWindow('tavrin-small-items-tweens-');

  it('clicked between its keys, a tweened object says in the status line how to make a key there, with no error banner', async () => {
    await recover(slidingSquare);
    await goToFrame(4);
    await input().click(page().middle(await page().rect('[data-drawing-tool="select"]')));
    // Frame 5 holds the square at x 160.
    await input().click(await stagePoint(slidingSquare, 180, 105));
    const hint = 'This frame lies between tween keys, so its artwork is computed from them. Drag tween artwork with Selection to create a key here.';
    await until(async () => (await status()) === hint, 'the status line');
    assert.equal(await execute(`return document.querySelectorAll('.notice').length`), 0);
  });

  it('a press on the pivot of a tweened object at a key of its tween says why the pivot stays, with no engine error', async () => {
    await recover(slidingSquare);
    await goToFrame(0);
    await input().click(page().middle(await page().rect('[data-drawing-tool="select"]')));
    // Frame 1 is the tween's first key: the square spans x 0–40, y 100–140, its pivot at its centre.
    await input().click(await stagePoint(slidingSquare, 32, 132));
    await input().click(await stagePoint(slidingSquare, 20, 120));
    await until(async () => (await status()) === 'The tween keeps this pivot the same on each of its keys, so it cannot be moved here. Dragging from it moves the artwork.', 'the status line');
    assert.equal(await execute(`return document.querySelectorAll('.notice').length`), 0);
  });

  it('the live tween dialog describes the recipe in words, with no raw JSON', async () => {
    await recover(slidingSquare);
    await goToFrame(4);
    await clickMenu('Control', 'Edit live tween…');
    const text = await until(() => execute(`return document.querySelector('dialog.live-tween-dialog[open]')?.innerText ?? null`), 'the Edit live tween dialog');
    assert.match(text, /Options: none\. Rotation: Shortest/);
    assert.doesNotMatch(text, /[{}]|"\w+":/);
    await input().key('Escape');
    await until(() => execute(`return document.querySelector('dialog.live-tween-dialog[open]') === null`), 'the closed dialog');
  });

  it('"Delete frames" in the middle of a held drawing closes them up without a key where the cut was', async () => {
    const layer = minimalDocument.layers[0];
    await recover({ ...minimalDocument, layers: [{ ...layer, keys: [layer.keys[0]] }] });
    await input().click(await page().cell(10));
    await input().keyDown('shift');
    await input().click(await page().cell(19));
    await input().keyUp('shift');
    await input().click(await page().cell(19), 3);
    await input().click(await page().itemPoint('[role="menu"][aria-label="Editing actions"] [role="menuitem"]', 'Delete frames'));
    await page().waitStatus('Delete frames');
    const saved = await until(async () => {
      const project = await recovered();
      return project && project.layers[0].keys.length > 1 ? project : null;
    }, 'the edit in the recovery cache');
    assert.deepEqual(
      saved.layers[0].keys.map((key) => [key.frame, key.shapes.length]),
      [
        [0, 1],
        [38, 0],
      ],
    );
  });

  it('keeps the document tab on one line and the stage in place through an unsaved change and an error banner', async () => {
    const project = emptyDocument('merge');
    await recover(project);
    const boxes = () =>
      execute(`const box = (element) => { const r = element.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round); };
        return { stage: box(document.getElementById('drawing-stage')), tab: box(document.querySelector('.document-tab-item.current')) };`);
    const atStart = await boxes();
    await input().click(page().middle(await page().rect('[data-drawing-tool="rectangle"]')));
    await input().drag([await stagePoint(project, 300, 200), await stagePoint(project, 420, 300)], 12);
    await waitUndo('Undo Merge drawing');
    await input().key('Escape');
    const drawn = await boxes();
    assert.equal(drawn.tab[3], atStart.tab[3], 'the tab keeps its height with the unsaved mark');
    assert.deepEqual(drawn.stage, atStart.stage);
    // The Width field of Document settings: the label beside the FPS field's.
    const width = await until(
      () =>
        execute(`const labels = [...document.querySelectorAll('label')];
          const fps = labels.find((label) => label.firstChild?.textContent.trim() === 'FPS');
          const field = fps && [...fps.parentElement.querySelectorAll('label')].find((label) => label.firstChild?.textContent.trim() === 'Width')?.querySelector('input');
          if (!field) return null;
          const r = field.getBoundingClientRect();
          return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`),
      'the Width field',
    );
    await input().click(width);
    await input().key('ctrl+a');
    await input().type('0');
    await input().key('Tab');
    await until(async () => (await execute(`return document.querySelector('.notice.error span')?.textContent ?? null`)) === 'Error: Width must be a whole number from 1 to 8,192.', 'the error banner');
    assert.deepEqual((await boxes()).stage, atStart.stage);
  });

  it('the Ink bottle on the fill of a merge rectangle already in the drawing stroke records no step', async () => {
    const project = emptyDocument('merge');
    await recover(project);
    await input().click(page().middle(await page().rect('[data-drawing-tool="rectangle"]')));
    const start = await stagePoint(project, 300, 200);
    const end = await stagePoint(project, 420, 300);
    await input().drag([start, end], 12);
    await waitUndo('Undo Merge drawing');
    await page().waitStatus('Merge drawing');
    await input().click(page().middle(await page().rect('[data-drawing-tool="ink"]')));
    await input().click({ x: (start.x + end.x) / 2, y: (start.y + end.y) / 2 });
    // The click's merge completion runs and ends; a recorded step would name itself in the status line.
    await until(async () => !['Merge drawing', 'Resolving fill regions and stroke intersections…'].includes(await status()), 'the ink click to end');
    assert.notEqual(await status(), 'Paint stroke');
    assert.equal(await undoLabel(), 'Undo Merge drawing');
  });
});

// Small faults a new user meets in the first minutes, checked in the desktop
// window with real X pointer and key input where the hand is the point: the
// Window menu's check marks and its Transform entry, the recovery notice's
// description of the document, the Subselection count of picked anchors, and
// onion skins on a tween's in-between frame. Each fixture is recovered from
// the recovery cache after a reload.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { SLIDING_SQUARE_FILL, slidingSquare } from '../browser/recoveredEditor.mjs';
import { chooseMenu, invoke, submitFileDialog } from './harness.mjs';
import { bezierSquare, emptyDocument, PANELS_ON_SCREEN, RECOVERY_KEY, smallItemsWindow, WINDOW_MARKS } from './smallItemsWindow.mjs';
import { realInputSkip } from './stagePage.mjs';

const skip = realInputSkip();

describe('small faults in the desktop window', { skip }, () => {
  const { session, input, page, execute, until, reloadWith, recover, stagePoint, waitUndo, goToFrame, clickMenu } = smallItemsWindow('tavrin-small-items-');

  it('checks in the Window menu the panels on screen, and Window › Transform shows a hidden Transform panel', async () => {
    const project = emptyDocument('object');
    await recover(project);
    // A rectangle drawn and left selected brings the Transform panel.
    await input().click(page().middle(await page().rect('[data-drawing-tool="rectangle"]')));
    await input().drag([await stagePoint(project, 300, 200), await stagePoint(project, 420, 300)]);
    await waitUndo('Undo Draw rectangle');
    const windowMarks = async () => {
      await input().click(page().middle(await page().rect('button[data-application-menu="Window"]')));
      await until(() => execute(`return document.getElementById('application-menu-Window') !== null`), 'the Window menu');
      const marks = await execute(WINDOW_MARKS);
      await input().key('Escape');
      await until(() => execute(`return document.getElementById('application-menu-Window') === null`), 'the closed Window menu');
      return marks;
    };
    const checked = (marks) => Object.keys(marks).filter((label) => marks[label] === '✓' && label !== 'Show properties sidebar').sort();
    const marks = await windowMarks();
    const shown = await execute(PANELS_ON_SCREEN);
    assert.ok(shown.includes('Transform'), `panels on screen: ${shown.join(', ')}`);
    assert.equal(marks['Show properties sidebar'], '✓');
    assert.deepEqual(checked(marks), shown);

    // Choosing the checked entry hides the panel; choosing it again shows it.
    for (const onScreen of [false, true]) {
      await clickMenu('Window', 'Transform');
      await until(async () => (await execute(PANELS_ON_SCREEN)).includes('Transform') === onScreen, `the Transform panel ${onScreen ? 'shown' : 'hidden'}`);
      const now = await windowMarks();
      assert.equal(now.Transform, onScreen ? '✓' : '');
      assert.deepEqual(checked(now), await execute(PANELS_ON_SCREEN));
    }
  });

  it('offers to recover a saved document by its name, folder, layers, frames and size', async () => {
    const scratch = mkdtempSync(join(tmpdir(), 'tavrin-small-items-save-'));
    try {
      await reloadWith(null);
      await chooseMenu(session(), 'Insert', 'Layer');
      assert.deepEqual(await invoke(session(), 'plugin:automation|queue_dialog', { path: scratch }), { ok: null });
      await chooseMenu(session(), 'File', 'Save');
      await submitFileDialog(session(), 'Recovered');
      await until(() => execute(`return document.querySelector('.saved-state')?.textContent === 'Saved to folder'`), 'the saved document');
      await chooseMenu(session(), 'Insert', 'Layer');
      // The cache is written once the editor is idle after the edit.
      const record = await until(async () => {
        const text = await execute(`return localStorage.getItem(arguments[0])`, [RECOVERY_KEY]);
        return text && JSON.parse(text).project.layers.length === 3 ? text : null;
      }, 'the recovery cache');
      await reloadWith(record);
      const offer = await until(() => execute(`return document.querySelector('.recovery-notice span')?.textContent ?? null`), 'the recovery notice');
      assert.match(offer, /^Recovery available: Recovered · from Recovered.tvn · 3 layers, 48 frames · \d+(\.\d)? (bytes|KB)$/);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });

  it('counts one picked anchor as "1 anchor selected" and two as "2 anchors selected"', async () => {
    await recover(bezierSquare);
    await input().click(page().middle(await page().rect('[data-drawing-tool="subselect"]')));
    const count = () => execute(`return document.querySelector('.subselection-options output')?.textContent ?? null`);
    await input().click(await stagePoint(bezierSquare, 200, 200));
    await until(async () => (await count()) === '1 anchor selected', '"1 anchor selected"');
    await input().keyDown('shift');
    await input().click(await stagePoint(bezierSquare, 280, 280));
    await input().keyUp('shift');
    await until(async () => (await count()) === '2 anchors selected', '"2 anchors selected"');
  });

  it('ghosts the tween’s frame before the current in-between frame with onion skins on', async () => {
    await recover(slidingSquare);
    await goToFrame(6);
    // Frame 7 shows the square at x 240; frame 6's ghost stands one square width to its left.
    const probe = await stagePoint(slidingSquare, 220, 120);
    const pixel = () =>
      execute(
        `const [x, y] = arguments;
         const canvas = document.getElementById('drawing-stage');
         const box = canvas.getBoundingClientRect();
         const scale = canvas.width / box.width;
         return [...canvas.getContext('2d').getImageData(Math.floor((x - box.left) * scale), Math.floor((y - box.top) * scale), 1, 1).data];`,
        [probe.x, probe.y],
      );
    const square = await stagePoint(slidingSquare, 260, 120);
    await until(async () => {
      const [r, g, b] = await execute(
        `const [x, y] = arguments; const canvas = document.getElementById('drawing-stage'); const box = canvas.getBoundingClientRect(); const scale = canvas.width / box.width;
         return [...canvas.getContext('2d').getImageData(Math.floor((x - box.left) * scale), Math.floor((y - box.top) * scale), 1, 1).data];`,
        [square.x, square.y],
      );
      return [r, g, b].every((value, index) => Math.abs(value - SLIDING_SQUARE_FILL[index]) <= 2);
    }, 'the square at frame 7');
    assert.deepEqual(await pixel(), [255, 255, 255, 255]);
    await clickMenu('View', 'Enable onion skin');
    const ghost = await until(async () => {
      const value = await pixel();
      return value[0] === 255 && value[1] === 255 && value[2] === 255 ? null : value;
    }, 'the ghost of frame 6');
    assert.ok(ghost[2] > ghost[0] && ghost[0] < 255, `the ghost pixel ${ghost}`);
    await clickMenu('View', 'Disable onion skin');
  });
});

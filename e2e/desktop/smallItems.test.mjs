// Small faults a new user meets in the first minutes, checked in the desktop
// window with real X pointer and key input where the hand is the point: the
// Window menu's check marks and its Transform entry, the recovery notice's
// description of the document, the Subselection count of picked anchors,
// onion skins on a tween's in-between frame, "Delete frames" in the middle of
// a held drawing, the Ink bottle on artwork it cannot change, a click on a
// tweened object between its keys, the live tween dialog's recipe note, and
// a workspace that holds still under the unsaved mark and an error banner.
// Each fixture is recovered from the recovery cache after a reload.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { minimalDocument, SLIDING_SQUARE_FILL, slidingSquare } from '../browser/recoveredEditor.mjs';
import { chooseMenu, invoke, openEditorWindow, submitFileDialog } from './harness.mjs';
import { realInputEditor, realInputSkip } from './stagePage.mjs';

const skip = realInputSkip();

const RECOVERY_KEY = 'tavrin-recovery-v1';
const UNDO_LABEL = `
  document.querySelector('button[data-application-menu="Edit"]').click();
  const label = [...document.querySelectorAll('#application-menu-Edit .menu-item .menu-label')].map((item) => item.textContent).find((text) => text.startsWith('Undo'));
  document.querySelector('button[data-application-menu="Edit"]').click();
  return label ?? null;`;
/** The Window menu's entries that draw a mark, each with its mark ("✓" or ""). */
const WINDOW_MARKS = `return Object.fromEntries([...document.querySelectorAll('#application-menu-Window .menu-item')]
  .filter((item) => item.querySelector('.menu-mark'))
  .map((item) => [item.querySelector('.menu-label').textContent, item.querySelector('.menu-mark').textContent]));`;
/** The labels of the panels the properties sidebar shows, one per panel group (the group's front panel). */
const PANELS_ON_SCREEN = `
  const sidebar = document.getElementById('properties-sidebar');
  if (!sidebar || sidebar.hidden || document.getElementById('properties-sidebar-body').hidden) return [];
  return [...sidebar.querySelectorAll('.panel-options-button')].map((button) => button.getAttribute('aria-label').replace(/^Panel options /, '')).sort();`;

/** An empty document of the minimal fixture's size: one layer drawn in `drawingMode`. */
const emptyDocument = (drawingMode) => ({
  ...minimalDocument,
  name: 'Empty',
  layers: [{ id: 'ink', name: 'Ink', visible: true, locked: false, drawingMode, keys: [{ frame: 0, shapes: [] }] }],
});
/** A closed Bezier square of side 80 with its top left corner at (200, 200), on an object layer. */
const bezierSquare = {
  ...emptyDocument('object'),
  name: 'Anchors',
  layers: [
    {
      ...emptyDocument('object').layers[0],
      keys: [
        {
          frame: 0,
          shapes: [
            {
              id: 'path',
              kind: 'bezier',
              x: 200,
              y: 200,
              width: 80,
              height: 80,
              rotation: 0,
              strokeWidth: 2,
              fill: '#3366cc',
              stroke: '#000000',
              points: [],
              closed: true,
              drawingMode: 'object',
              nodes: [
                { x: 0, y: 0 },
                { x: 80, y: 0 },
                { x: 80, y: 80 },
                { x: 0, y: 80 },
              ],
            },
          ],
        },
      ],
    },
  ],
};

describe('small faults in the desktop window', { skip }, () => {
  const held = realInputEditor('tavrin-small-items-');
  const session = () => held.session;
  const input = () => held.input;
  const page = () => held.page;
  const execute = (script, args) => held.session.execute(script, args);
  const until = (read, what) => held.session.until(read, what);
  const undoLabel = () => execute(UNDO_LABEL);
  const recovered = async () => JSON.parse((await execute(`return localStorage.getItem(arguments[0])`, [RECOVERY_KEY])) ?? 'null')?.project;

  /**
   * Reloads the page with `record` as its recovery cache. The page would write
   * its own dirty documents over the cache as it goes and hold the reload
   * with a leave prompt, so listeners that run before its own stop those.
   */
  const reloadWith = async (record) => {
    await execute(
      `const text = arguments[0];
       const keep = (event) => { event.stopImmediatePropagation(); if (text !== null) localStorage.setItem('${RECOVERY_KEY}', text); };
       for (const type of ['beforeunload', 'pagehide', 'visibilitychange']) window.addEventListener(type, keep, true);
       setTimeout(() => location.reload(), 0);`,
      [record],
    );
    await openEditorWindow(session());
  };
  /** The editor reloaded on `project`, recovered from the cache, at the fitted zoom. */
  const recover = async (project) => {
    await reloadWith(JSON.stringify({ project, folder: null, manifest: null }));
    await until(() => execute(`return document.querySelector('.recovery-notice .recover-changes') !== null`), 'the recovery notice');
    await execute(`document.querySelector('.recovery-notice .recover-changes').click();`);
    await until(() => execute(`return document.querySelector('.recovery-notice') === null`), 'the recovered document');
    await execute(`document.querySelector('.stage-fit').click();`);
  };
  /** The page point of a document point on the fitted stage. */
  const stagePoint = (project, x, y) =>
    execute(
      `const [width, height, x, y] = arguments;
       const zoom = Number(document.querySelector('.stage-zoom').value);
       const box = document.getElementById('drawing-stage').getBoundingClientRect();
       return { x: Math.round(box.left + (box.width - zoom * width) / 2 + x * zoom), y: Math.round(box.top + (box.height - zoom * height) / 2 + y * zoom) };`,
      [project.width, project.height, x, y],
    );
  const status = () => page().status();
  const waitUndo = (label) => until(async () => (await undoLabel()) === label, `"${label}"`);
  const goToFrame = async (frame) => {
    await input().click(await page().cell(frame, true));
    await until(async () => (await page().readout()).startsWith(`Frame ${frame + 1} /`), `frame ${frame + 1}`);
  };
  const clickMenu = async (menu, label) => {
    await input().click(page().middle(await page().rect(`button[data-application-menu="${menu}"]`)));
    await input().click(await page().itemPoint(`#application-menu-${menu} .menu-item .menu-label`, label));
  };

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

  it('clicked between its keys, a tweened object says how that frame is made and how to change it', async () => {
    await recover(slidingSquare);
    await goToFrame(4);
    await input().click(page().middle(await page().rect('[data-drawing-tool="select"]')));
    // Frame 5 holds the square at x 160.
    await input().click(await stagePoint(slidingSquare, 180, 105));
    const notice = await until(() => execute(`return document.querySelector('.notice[role="alert"] span')?.textContent ?? null`), 'the notice');
    assert.equal(
      notice,
      'This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….',
    );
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

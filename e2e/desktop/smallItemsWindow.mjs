// The desktop window of the small-faults tests: the program started with real X
// input and a data folder of its own, the fixtures the tests recover, and the
// steps they share: a reload on a recovery cache, a fixture recovered at the
// fitted zoom, page points of document points, the Undo label, frames and menus.
import { minimalDocument } from '../browser/recoveredEditor.mjs';
import { openEditorWindow } from './harness.mjs';
import { realInputEditor } from './stagePage.mjs';

export const RECOVERY_KEY = 'tavrin-recovery-v1';
const UNDO_LABEL = `
  document.querySelector('button[data-application-menu="Edit"]').click();
  const label = [...document.querySelectorAll('#application-menu-Edit .menu-item .menu-label')].map((item) => item.textContent).find((text) => text.startsWith('Undo'));
  document.querySelector('button[data-application-menu="Edit"]').click();
  return label ?? null;`;
/** The Window menu's entries that draw a mark, each with its mark ("✓" or ""). */
export const WINDOW_MARKS = `return Object.fromEntries([...document.querySelectorAll('#application-menu-Window .menu-item')]
  .filter((item) => item.querySelector('.menu-mark'))
  .map((item) => [item.querySelector('.menu-label').textContent, item.querySelector('.menu-mark').textContent]));`;
/** The labels of the panels the properties sidebar shows, one per panel group (the group's front panel). */
export const PANELS_ON_SCREEN = `
  const sidebar = document.getElementById('properties-sidebar');
  if (!sidebar || sidebar.hidden || document.getElementById('properties-sidebar-body').hidden) return [];
  return [...sidebar.querySelectorAll('.panel-options-button')].map((button) => button.getAttribute('aria-label').replace(/^Panel options /, '')).sort();`;

/** An empty document of the minimal fixture's size: one layer drawn in `drawingMode`. */
export const emptyDocument = (drawingMode) => ({
  ...minimalDocument,
  name: 'Empty',
  layers: [{ id: 'ink', name: 'Ink', visible: true, locked: false, drawingMode, keys: [{ frame: 0, shapes: [] }] }],
});
/** A closed Bezier square of side 80 with its top left corner at (200, 200), on an object layer. */
export const bezierSquare = {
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

/** Starts the program for the file's tests (whose data folder starts with `prefix`) and answers the steps they share. */
export function smallItemsWindow(prefix) {
  const held = realInputEditor(prefix);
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
  return { session, input, page, execute, until, undoLabel, recovered, reloadWith, recover, stagePoint, status, waitUndo, goToFrame, clickMenu };
}

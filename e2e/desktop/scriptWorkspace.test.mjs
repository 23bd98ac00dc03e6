// The script editor's explorer, a symbol's local frame scripts and the
// script guide in the desktop window, driven by the window's own pointer and
// keys: a frame file of the explorer opens that frame, the filter narrows the
// tree, "Script…" in a symbol's frame grid attaches a local script that the
// inspector then lists, the library previews a symbol that holds another's
// instance, and Help → Documentation opens the guide's window.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, clickAt, launchProgram, openEditorWindow, pressKeys, saveScreenshot, skipReason, windowTitles } from './harness.mjs';
import { recoverProject } from './stagePage.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const rectangle = (id) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
const project = {
  schemaVersion: 59, id: 'desktop-explorer', name: 'Desktop explorer', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 12,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...rectangle('placed'), kind: 'symbol', symbolId: 'walker' }] }] }],
  assets: [],
  frameScripts: [{ frame: 0, source: 'timeline.stop();' }, { frame: 2, source: 'timeline.play();' }],
  symbols: [
    { id: 'walker', name: 'Walker', width: 40, height: 40, shapes: [rectangle('w')], timeline: { duration: 3, keys: [], frameScripts: [{ frame: 1, source: 'state.n = 1;' }] } },
    { id: 'crowd', name: 'Crowd', width: 40, height: 40, shapes: [{ ...rectangle('one'), kind: 'symbol', symbolId: 'walker', instanceName: 'one' }] },
  ],
};

describe('script workspace in the desktop window', { skip }, () => {
  let program;
  let session;
  const data = mkdtempSync(join(tmpdir(), 'tavrin-explorer-data-'));
  before(async () => {
    program = await launchProgram({ environment: { XDG_DATA_HOME: data } });
    session = program.session;
  });
  after(async () => {
    await program?.close();
    rmSync(data, { recursive: true, force: true });
  });

  const read = (script, args = []) => session.execute(script, args);
  /** The centre of the first element matching the selector whose text (or accessible label) is `text`. */
  const centre = (selector, text) =>
    read(
      `const [selector, text] = arguments;
       const element = [...document.querySelectorAll(selector)].find((each) => ((each.getAttribute('aria-label') ?? each.textContent.trim()) === text || each.textContent.trim() === text) && each.getClientRects().length > 0);
       if (!element) return null;
       element.scrollIntoView({ block: 'nearest' });
       const box = element.getBoundingClientRect();
       if (box.width === 0) return null;
       return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
      [selector, text],
    );
  const click = async (selector, text, button = 0) => {
    const point = await session.until(() => centre(selector, text), `"${text}" on screen`);
    await clickAt(session, point, button);
  };
  const rows = () => read(`return [...document.querySelectorAll('.project-explorer [role="treeitem"] .explorer-name')].map((name) => name.textContent)`);
  const title = () => read(`return document.querySelector('.script-panel-title')?.textContent ?? null`);

  it('opens a frame from the explorer and filters the tree', async () => {
    await openEditorWindow(session);
    await recoverProject(session, project);
    assert.equal(await chooseMenu(session, 'Control', 'Edit current frame source…'), false);
    await session.until(async () => (await rows()).includes('Walker / Frame 2'), 'the explorer', 60_000);
    assert.deepEqual(await rows(), ['scripts', 'Frames', 'Walker', 'Walker / Frame 2', 'Frame 1', 'Frame 3']);
    await click('.project-explorer .explorer-name', 'Frame 3');
    await session.until(async () => (await title()) === 'Frames/Frame 3', 'the tab of frame 3');
    const tabs = () => read(`return [...document.querySelectorAll('.script-file-tabs [role="tab"]')].map((tab) => tab.textContent)`);
    assert.deepEqual(await tabs(), ['Frame 1', 'Frame 3']);
    const lines = () => read(`return [...document.querySelectorAll('.script-workspace-pane:not([hidden]) .cm-line')].map((line) => line.textContent).join('\\n')`);
    await session.until(async () => (await lines()) === 'timeline.play();', 'the frame 3 script', 90_000);
    await saveScreenshot(session, 'script-explorer-frame3.png');

    await click('.explorer-filter', 'Filter project files');
    await pressKeys(session, [...'walker']);
    await session.until(async () => (await rows()).join() === 'Frames,Walker,Walker / Frame 2', 'the filtered tree');
    await saveScreenshot(session, 'script-explorer-filtered.png');
    await pressKeys(session, ['\uE00C']);
    await session.until(async () => (await rows()).length === 6, 'the filter cleared by Escape');
    await click('.script-panel-close', 'Close dialog');
    await session.until(async () => (await title()) === null, 'the editor closed');
  });

  it('attaches a local frame script from the symbol grid and lists it in the inspector', async () => {
    await click('.library-row .library-name', 'Walker', 2);
    await click('[role="menuitem"]', 'Edit timeline');
    await click('button', 'Timeline tools…');
    await session.until(() => read(`return document.querySelector('.symbol-timeline-dialog h2')?.textContent === 'Timeline: Walker'`), 'the symbol timeline');
    await click('.symbol-timeline-dialog [aria-label]', 'Artwork, frame 3, hold', 2);
    await click('.symbol-grid-menu [role="menuitem"]', 'Script…');
    const code = () => read(`return document.querySelector('[aria-label="Local frame source"] .cm-content')?.innerText ?? null`);
    await session.until(async () => (await code())?.startsWith('// Code goes here.') ?? false, 'the attached local script', 90_000);
    await saveScreenshot(session, 'symbol-local-source.png');
    await click('.symbol-local-source button', 'Close local source editor');
    await click('.symbol-local-scripts button', 'Inspect local timeline scripts');
    const listed = () => read(`return [...document.querySelectorAll('.symbol-local-script-list button')].map((button) => button.textContent)`);
    await session.until(async () => (await listed()).join() === 'Frame 2,Frame 3', 'the inspector list');
    await saveScreenshot(session, 'symbol-local-inspector.png');
    // The desktop program does not run script previews: preparing them answers why.
    await click('.symbol-local-inspector button', 'Prepare script preview');
    const refusal = () => read(`return document.querySelector('.symbol-local-inspector .script-preview-status')?.textContent ?? null`);
    await session.until(async () => (await refusal()) === 'Script preview is not enabled in the native application.', 'the desktop refusal', 60_000);
    await saveScreenshot(session, 'symbol-local-preview-refused.png');
    await click('.symbol-local-inspector button', 'Close local script inspector');
    await click('.symbol-timeline-dialog footer button', 'Cancel symbol timeline');
    await click('button', 'Cancel symbol editing');
  });

  it('previews in the library a symbol that holds another symbol\'s instance', async () => {
    await click('.library-row .library-name', 'Crowd');
    const middle = () =>
      read(`const canvas = document.querySelector('canvas[aria-label="Library preview Crowd"]');
            return canvas ? [...canvas.getContext('2d').getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data] : null;`);
    await session.until(async () => (await middle())?.join() === '42,111,219,255', 'the drawn preview');
    await read(`document.querySelector('canvas[aria-label="Library preview Crowd"]').scrollIntoView({ block: 'center' })`);
    await saveScreenshot(session, 'library-nested-preview.png');
  });

  it('opens the script guide in the documentation window', async () => {
    assert.equal(await chooseMenu(session, 'Help', 'Documentation'), false);
    const titles = windowTitles();
    if (titles === null) return;
    await session.until(() => windowTitles().includes('Documentation · Tavrin Animator') || null, 'the documentation window', 30_000);
  });
});

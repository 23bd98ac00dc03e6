// Import in the desktop web view: the gzip decompression stream that ".svgz"
// files need is there and an ".svgz" icon imports through it; an SVG file
// dropped onto the stage (a drop event carrying the file, dispatched in the
// page by the test) is imported into the Library and placed; and a file
// dragged in from another program through XDND (a small GTK drag source)
// reaches the page through the host's drop target and is placed.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { gzipSync } from 'node:zlib';
import { bundleScript } from '../browser/stageBundle.mjs';
import { dragFile, fileDragMissing } from './fileDrag.mjs';
import { launchProgram, skipReason, openEditorWindow } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const fixtureUrl = (name) => new URL(`../../frontend/selection/fixtures/${name}`, import.meta.url);
const fixture = (name) => readFileSync(fixtureUrl(name));
const noDragSource = fileDragMissing('the XDND drop');

describe('import in the desktop window', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchProgram();
    session = program.session;
    await session.until(() => session.execute('return document.readyState === "complete" && !!window.__TAVRIN_IPC__'), 'the page to load');
    await openEditorWindow(session);
    const imports = await bundleScript(new URL('../browser/importPage.ts', import.meta.url), '__tavrinImports');
    await session.execute(`${imports}\nwindow.__tavrinImports = __tavrinImports; return true;`);
  });
  after(() => program?.close());

  /** The recovered project once a symbol of that name is defined and placed on the stage. */
  function placedInRecoveryCache(name) {
    return session.until(async () => {
      const stored = await session.execute(`return localStorage.getItem('tavrin-recovery-v1');`);
      const project = stored ? JSON.parse(stored).project : null;
      const symbol = project?.symbols?.find((candidate) => candidate.name === name);
      const placed = symbol && project.layers.some((layer) => layer.keys.some((key) => key.shapes.some((shape) => shape.symbolId === symbol.id)));
      return placed ? project : null;
    }, `${name} placed in the recovery cache`);
  }

  it('offers DecompressionStream and imports an ".svgz" icon through it', async () => {
    assert.equal(await session.execute('return window.__tavrinImports.hasDecompressionStream();'), true);
    const outcome = await session.executeAsync(
      `const [name, base64, done] = arguments;
       window.__tavrinImports.importFile(name, base64).then(done, (error) => done({ error: String(error) }));`,
      ['user-trash-symbolic.svgz', gzipSync(fixture('user-trash-symbolic.svg')).toString('base64')],
    );
    assert.deepEqual(outcome, { kind: 'symbol', name: 'user-trash-symbolic', width: 16, height: 16, shapes: ['bezier', 'bezier', 'bezier', 'bezier', 'bezier'], groups: 1 });
  });

  it('imports and places an SVG file dropped onto the stage', async () => {
    const dropped = await session.execute(
      `const [text] = arguments;
       const transfer = new DataTransfer();
       transfer.items.add(new File([text], 'list-add-symbolic.svg', { type: 'image/svg+xml' }));
       const stage = document.getElementById('drawing-stage').getBoundingClientRect();
       const init = { dataTransfer: transfer, clientX: stage.x + stage.width / 2, clientY: stage.y + stage.height / 2, bubbles: true, cancelable: true };
       const target = document.querySelector('.drawing-stage-viewport');
       const over = new DragEvent('dragover', init);
       target.dispatchEvent(over);
       target.dispatchEvent(new DragEvent('drop', init));
       return { files: transfer.files.length, taken: over.defaultPrevented };`,
      [fixture('list-add-symbolic.svg').toString('utf8')],
    );
    // WebKit keeps the drop effect of a data transfer made by a script at "none", so only the taking of the drag is seen here.
    assert.deepEqual(dropped, { files: 1, taken: true });
    const listed = `return [...document.querySelectorAll('.library-row .library-name')].map((name) => name.textContent);`;
    await session.until(async () => ((await session.execute(listed)).includes('list-add-symbolic') ? true : null), 'the icon in the Library');
    // The recovery cache is written step by step: wait for the step that placed the symbol.
    const project = await placedInRecoveryCache('list-add-symbolic');
    const placed = project.layers.find((layer) => layer.name === 'Placed artwork');
    assert.equal(placed?.keys[0].shapes[0].kind, 'symbol');
    assert.equal(placed.keys[0].shapes[0].symbolId, project.symbols[0].id);
  });

  it('places a file dragged in from another program through XDND', { skip: noDragSource }, async () => {
    const rect = await session.call('GET', '/window/rect');
    const stage = await session.execute(`const r = document.getElementById('drawing-stage').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`);
    const uri = pathToFileURL(fileURLToPath(fixtureUrl('media-record-symbolic.svg'))).href;
    assert.equal(await dragFile(uri, rect.x + stage.x, rect.y + stage.y), 0, 'the stage took the drop');
    const listed = `return [...document.querySelectorAll('.library-row .library-name')].map((name) => name.textContent);`;
    await session.until(async () => ((await session.execute(listed)).includes('media-record-symbolic') ? true : null), 'the dragged icon in the Library');
    const project = await placedInRecoveryCache('media-record-symbolic');
    const symbol = project.symbols.find((candidate) => candidate.name === 'media-record-symbolic');
    const placed = project.layers.flatMap((layer) => layer.keys.flatMap((key) => key.shapes)).filter((shape) => shape.symbolId === symbol.id);
    assert.equal(placed.length, 1);
  });
});

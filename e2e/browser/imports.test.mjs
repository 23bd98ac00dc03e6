// Import in Chromium with real files from Debian packages: the admission
// rules and refusals of bitmaps and SVG files through the editor's own import,
// and an SVG file dropped onto the stage of the running editor.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { gzipSync } from 'node:zlib';
import { startBrowser } from './harness.mjs';
import { bundleScript } from './stageBundle.mjs';

const fixture = (name) => readFileSync(new URL(`../../frontend/selection/fixtures/${name}`, import.meta.url));
const base64 = (bytes) => Buffer.from(bytes).toString('base64');
const svgText = (body, head = '') => `${head}<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">${body}</svg>`;

/** The real WebP with its animation flag set. */
function animatedWebp() {
  const bytes = Buffer.from(fixture('python.webp'));
  bytes[20] |= 0x02;
  return bytes;
}

let browser;
let page;
before(async () => {
  browser = await startBrowser({ oneTab: true });
  page = await browser.newPage();
  await page.goto('about:blank');
  await page.addScriptTag({ content: await bundleScript(new URL('./importPage.ts', import.meta.url), '__tavrinImports') });
});
after(() => browser?.close());

const importFile = (name, bytes, type = '') => page.evaluate(([n, b, t]) => window.__tavrinImports.importFile(n, b, t), [name, base64(bytes), type]);

describe('importing files', () => {
  const admitted = [
    ['python.png', fixture('python.png'), { kind: 'bitmap', name: 'python.png', width: 16, height: 16, png: true }],
    ['python.jpg', fixture('python.jpg'), { kind: 'bitmap', name: 'python.jpg', width: 16, height: 16, png: true }],
    ['python.webp', fixture('python.webp'), { kind: 'bitmap', name: 'python.webp', width: 16, height: 16, png: true }],
    ['list-add-symbolic.svg', fixture('list-add-symbolic.svg'), { kind: 'symbol', name: 'list-add-symbolic', width: 16, height: 16, shapes: ['bezier'], groups: 0 }],
    ['media-record-symbolic.svg', fixture('media-record-symbolic.svg'), { kind: 'symbol', name: 'media-record-symbolic', width: 16, height: 16, shapes: ['bezier'], groups: 0 }],
    ['emote-love-symbolic.svg', fixture('emote-love-symbolic.svg'), { kind: 'symbol', name: 'emote-love-symbolic', width: 16, height: 16, shapes: ['bezier'], groups: 0 }],
    ['window-maximize-symbolic.svg', fixture('window-maximize-symbolic.svg'), { kind: 'symbol', name: 'window-maximize-symbolic', width: 16, height: 16, shapes: ['polygon'], groups: 0 }],
    ['user-trash-symbolic.svg', fixture('user-trash-symbolic.svg'), { kind: 'symbol', name: 'user-trash-symbolic', width: 16, height: 16, shapes: ['bezier', 'bezier', 'bezier', 'bezier', 'bezier'], groups: 1 }],
    ['user-trash-symbolic.svgz', gzipSync(fixture('user-trash-symbolic.svg')), { kind: 'symbol', name: 'user-trash-symbolic', width: 16, height: 16, shapes: ['bezier', 'bezier', 'bezier', 'bezier', 'bezier'], groups: 1 }],
    ['ICON.SVG', svgText('<rect width="4" height="4" rx="1" style="fill: #ff0000; stroke-width: 2"/>'), { kind: 'symbol', name: 'ICON', width: 10, height: 10, shapes: ['bezier'], groups: 0 }],
  ];
  for (const [name, bytes, outcome] of admitted) {
    it(`admits ${name}`, async () => {
      assert.deepEqual(await importFile(name, bytes), outcome);
    });
  }

  const refused = [
    ['python.gif', fixture('python.gif'), 'Only PNG, JPEG and WebP bitmap files are supported.'],
    ['python.bmp', fixture('python.bmp'), 'Only PNG, JPEG and WebP bitmap files are supported.'],
    ['animated.webp', animatedWebp(), 'Animated WebP is not supported.'],
    ['empty.png', Buffer.alloc(0), 'Choose an image smaller than 4 MB.'],
    ['checkbox-symbolic.svg', fixture('checkbox-symbolic.svg'), 'Curved SVG compound paths require the even-odd fill rule.'],
    ['styled.svg', svgText('<style>rect { fill: red }</style><rect width="1" height="1"/>'), 'SVG stylesheets are unsupported. Export the artwork with inline styles.'],
    ['entity.svg', svgText('<rect width="&w;" height="1"/>', '<!DOCTYPE svg [<!ENTITY w "1">]>'), 'SVG document types, entities and external stylesheets are unsupported.'],
    ['external-entity.svg', svgText('<rect width="1" height="1"/>', '<!DOCTYPE svg [<!ENTITY x SYSTEM "http://127.0.0.1:9/x">]>'), 'SVG document types, entities and external stylesheets are unsupported.'],
    ['sheet.svg', svgText('<rect width="1" height="1"/>', '<?xml-stylesheet href="http://127.0.0.1:9/a.css"?>'), 'SVG document types, entities and external stylesheets are unsupported.'],
    ['image.svg', svgText('<image href="http://127.0.0.1:9/a.png" width="1" height="1"/>'), 'SVG event handlers and resource references are unsupported.'],
    ['malformed.svg', '<svg xmlns="http://www.w3.org/2000/svg"><rect width="1"></svg>', 'Choose a valid SVG document.'],
    ['html.svg', '<html xmlns="http://www.w3.org/1999/xhtml"/>', 'Choose a valid SVG document.'],
    ['bad-utf8.svg', Buffer.concat([Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><!-- '), Buffer.from([0xff, 0xfe]), Buffer.from(' --></svg>')]), 'Choose a valid SVG document.'],
    ['deep.svg', svgText(`${'<g>'.repeat(70)}<rect width="1" height="1"/>${'</g>'.repeat(70)}`), 'SVG groups exceed the document nesting limit.'],
    ['crowded.svg', svgText(`<rect width="1" height="1"${Array.from({ length: 60_000 }, (_, i) => ` data-${i}="1"`).join('')}/>`), 'SVG elements exceed the limit of 256 attributes.'],
    ['huge.svgz', gzipSync(Buffer.from(svgText(' '.repeat(4_000_001)))), 'Uncompressed SVG exceeds 4 MB.'],
  ];
  for (const [name, bytes, error] of refused) {
    it(`refuses ${name}`, async () => {
      assert.deepEqual(await importFile(name, bytes), { error });
    });
  }

  it('refuses an image whose re-encoded PNG passes the 2 MB asset budget though the file is small', async () => {
    const jpeg = await page.evaluate(() => window.__tavrinImports.noisyJpeg(1000, 1000));
    assert.ok(Buffer.from(jpeg, 'base64').length < 4_000_000);
    assert.deepEqual(await page.evaluate((b) => window.__tavrinImports.importFile('noise.jpg', b, 'image/jpeg'), jpeg), { error: 'Decoded PNG exceeds the 2 MB asset budget.' });
  });
});

describe('dropping an SVG file onto the stage', () => {
  it('imports the icon into the Library and places it on a new "Placed artwork" layer as one undo step', async () => {
    const editor = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const box = await editor.locator('#drawing-stage').boundingBox();
    const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await editor.evaluate(
      ([text, at]) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([text], 'media-record-symbolic.svg', { type: 'image/svg+xml' }));
        const target = document.querySelector('.drawing-stage-viewport');
        const init = { dataTransfer: transfer, clientX: at.x, clientY: at.y, bubbles: true, cancelable: true };
        target.dispatchEvent(new DragEvent('dragover', init));
        target.dispatchEvent(new DragEvent('drop', init));
      },
      [fixture('media-record-symbolic.svg').toString('utf8'), point],
    );
    await editor.locator('.library-row .library-name', { hasText: 'media-record-symbolic' }).waitFor();
    await editor.locator('button[data-application-menu="Edit"]').click();
    const undo = await editor.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).first().locator('.menu-label').textContent();
    await editor.keyboard.press('Escape');
    assert.equal(undo, 'Undo Import and place images');
    await editor.waitForFunction(() => (localStorage.getItem('tavrin-recovery-v1') ?? '').includes('media-record-symbolic'), undefined, { timeout: 5000 });
    const { project } = JSON.parse(await editor.evaluate(() => localStorage.getItem('tavrin-recovery-v1')));
    const placed = project.layers.find((layer) => layer.name === 'Placed artwork');
    assert.ok(placed, 'the merge layer of a new document gets a "Placed artwork" layer');
    const [instance] = placed.keys[0].shapes;
    assert.equal(instance.kind, 'symbol');
    assert.equal(instance.symbolId, project.symbols[0].id);
    assert.deepEqual(project.libraryLinks, [{ kind: 'symbol', id: project.symbols[0].id, name: 'media_record_symbolic' }]);
  });
});

describe('placing a library bitmap and tracing it', () => {
  it('places the bitmap from the Library, traces it in the dialog and applies the trace as one undo step', async () => {
    const project = {
      schemaVersion: 59,
      id: 'trace-test',
      name: 'Trace test',
      width: 320,
      height: 240,
      fps: 24,
      background: '#ffffff',
      duration: 10,
      layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
      assets: [{ id: 'python', path: 'assets/bitmaps/python.json', bitmap: { name: 'python.png', width: 16, height: 16, dataUrl: `data:image/png;base64,${base64(fixture('python.png'))}` } }],
    };
    const editor = await browser.openEditor({
      viewport: { width: 1600, height: 1000 },
      initScript: (text) => localStorage.setItem('tavrin-recovery-v1', text),
      initArgument: JSON.stringify({ project, folder: null, manifest: null }),
    });
    await editor.locator('.recovery-notice .recover-changes').click();
    await editor.locator('.recovery-notice').waitFor({ state: 'detached' });
    const undoLabel = async () => {
      await editor.locator('button[data-application-menu="Edit"]').click();
      const text = await editor.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).first().locator('.menu-label').textContent();
      await editor.keyboard.press('Escape');
      return text;
    };

    await editor.locator('.library-row', { has: editor.locator('.library-name', { hasText: 'python.png' }) }).click({ button: 'right' });
    await editor.getByRole('menuitem', { name: 'Place bitmap on stage' }).click();
    assert.equal(await undoLabel(), 'Undo Place bitmap');

    const box = await editor.locator('#drawing-stage').boundingBox();
    await editor.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
    await editor.getByRole('menuitem', { name: 'Trace bitmap…' }).click();
    const dialog = editor.locator('dialog.trace-bitmap');
    assert.equal(await dialog.locator('p').first().textContent(), 'Replace the placed bitmap with editable vectors. The original image stays in the Library.');
    assert.deepEqual(await dialog.locator('.trace-detail option').allTextContents(), ['128 pixels', '256 pixels', '512 pixels']);
    await dialog.getByRole('button', { name: 'Preview' }).click();
    const count = await dialog.locator('.trace-count').textContent({ timeout: 15_000 });
    assert.match(count, /^\d+ editable color shapes?$/);
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await undoLabel(), 'Undo Trace bitmap');
    assert.equal(await editor.locator('.status-text').textContent(), 'Traced bitmap');
  });
});

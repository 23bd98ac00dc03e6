// Import in Chromium with real files from Debian packages: the admission
// rules and refusals of bitmaps and SVG files through the editor's own import,
// and an SVG file dropped onto the stage of the running editor.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { gzipSync } from 'node:zlib';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { bundleScript } from './stageBundle.mjs';
import { stageColourBox, waitForUndoLabel } from './stageChecks.mjs';

const fixture = (name) => readFileSync(new URL(`../../frontend/selection/fixtures/${name}`, import.meta.url));
const base64 = (bytes) => Buffer.from(bytes).toString('base64');
const svgText = (body, head = '') => `${head}<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">${body}</svg>`;
const SVG11_DOCTYPE = '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">';

/** A badge as a drawing program saves it: document type line, editor settings, licence metadata, editor attributes and default style values. */
const DRESSED_BADGE = `<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- Created with a drawing program -->
${SVG11_DOCTYPE}
<svg xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:cc="http://creativecommons.org/ns#" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
   xmlns:svg="http://www.w3.org/2000/svg" xmlns="http://www.w3.org/2000/svg"
   xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
   width="48" height="48" id="svg2" version="1.1" inkscape:version="0.92.4" sodipodi:docname="badge.svg">
  <defs id="defs4" />
  <sodipodi:namedview id="base" pagecolor="#ffffff" bordercolor="#666666" borderopacity="1.0" inkscape:pageopacity="0.0" inkscape:zoom="11.2"
     inkscape:cx="24" inkscape:cy="24" inkscape:current-layer="layer1" showgrid="true">
    <inkscape:grid type="xygrid" id="grid1" />
  </sodipodi:namedview>
  <metadata id="metadata7">
    <rdf:RDF>
      <cc:Work rdf:about=""><dc:format>image/svg+xml</dc:format><dc:type rdf:resource="http://purl.org/dc/dcmitype/StillImage" /><dc:title /></cc:Work>
    </rdf:RDF>
  </metadata>
  <rdf:RDF><cc:License rdf:about="http://creativecommons.org/licenses/by-sa/3.0/"><cc:permits rdf:resource="http://creativecommons.org/ns#Reproduction" /></cc:License></rdf:RDF>
  <g inkscape:label="Layer 1" inkscape:groupmode="layer" id="layer1">
    <path style="fill:#3465a4;fill-opacity:1;stroke:#204a87;stroke-width:2;stroke-linecap:round;stroke-linejoin:round;stroke-miterlimit:4.0000000;stroke-dasharray:none;stroke-dashoffset:none;stroke-opacity:1;marker:none;display:inline;font-size:12px;line-height:1.25;font-family:Sans;-inkscape-font-specification:Sans;letter-spacing:0px;word-spacing:0px"
       d="m 8,8 32,0 0,32 -32,0 z" id="rect1" inkscape:connector-curvature="0" sodipodi:nodetypes="ccccc" />
    <circle style="fill:#f57900;stroke:none;marker:none;visibility:visible;display:inline;font-weight:bold;text-anchor:middle;overflow:visible;enable-background:accumulate;mix-blend-mode:normal;isolation:auto;-inkscape-stroke:none;paint-order:normal;color-interpolation:sRGB;color-interpolation-filters:linearRGB;color-rendering:auto;image-rendering:auto;shape-rendering:auto;vector-effect:none;clip-rule:nonzero;solid-color:#000000;solid-opacity:1;stroke-dashoffset:0"
       cx="24" cy="24" r="8" id="dot" sodipodi:type="arc" />
  </g>
</svg>
`;
/** The same badge with nothing but what it draws. */
const CLEAN_BADGE = `<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48">
  <g>
    <path style="fill:#3465a4;stroke:#204a87;stroke-width:2;stroke-linecap:round;stroke-linejoin:round" d="m 8,8 32,0 0,32 -32,0 z" />
    <circle fill="#f57900" cx="24" cy="24" r="8" />
  </g>
</svg>
`;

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
    ['badge.svg', DRESSED_BADGE, { kind: 'symbol', name: 'badge', width: 48, height: 48, shapes: ['bezier', 'bezier'], groups: 1 }],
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
    ['subset.svg', svgText('<rect width="1" height="1"/>', SVG11_DOCTYPE.replace('>', ' [<!ATTLIST svg fill CDATA "red">]>')), 'SVG document types, entities and external stylesheets are unsupported.'],
    ['foreign.svg', svgText('<foreignObject width="10" height="10"><p xmlns="http://www.w3.org/1999/xhtml">Hi</p></foreignObject>'), 'SVG element <foreignObject> is not supported for editable import.'],
    ['marker.svg', svgText('<path d="M0 0 L5 5" stroke="black" style="marker:url(#m)"/>'), 'Unsupported SVG effect: marker.'],
    ['miter.svg', svgText('<rect width="1" height="1" style="stroke-miterlimit:10"/>'), 'Only the default SVG miter limit is supported.'],
    ['blend.svg', svgText('<rect width="1" height="1" style="mix-blend-mode:multiply"/>'), 'Unsupported SVG style: mix-blend-mode.'],
    ['stroke-under.svg', svgText('<rect width="4" height="4" stroke="red" style="paint-order:stroke"/>'), 'Unsupported SVG effect: paint-order.'],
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

describe('importing a file a drawing program saved, through File › Import to stage…', () => {
  /** The stage of a new document after importing `text` as `name` through the menu, as a PNG data URL. */
  async function stageAfterImport(name, text) {
    const editor = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    const chooser = editor.waitForEvent('filechooser');
    await chooseMenuItem(editor, 'File', 'Import to stage…');
    await (await chooser).setFiles({ name, mimeType: 'image/svg+xml', buffer: Buffer.from(text) });
    await waitForUndoLabel(editor, 'Undo Import and place images');
    assert.equal(await editor.locator('.notice.error').count(), 0);
    // The badge's blue square and its orange dot are both on the stage.
    await eventually(async () => Number.isFinite((await stageColourBox(editor, [0x34, 0x65, 0xa4])).left), true, 10_000, 'the blue square');
    await eventually(async () => Number.isFinite((await stageColourBox(editor, [0xf5, 0x79, 0x00])).left), true, 10_000, 'the orange dot');
    return editor.evaluate(() => document.getElementById('drawing-stage').toDataURL());
  }

  it('places the badge with its metadata and default styles as it places the clean badge', async () => {
    const dressed = await stageAfterImport('badge.svg', DRESSED_BADGE);
    const clean = await stageAfterImport('badge.svg', CLEAN_BADGE);
    assert.ok(dressed === clean, 'the two stages differ');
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

// Stage pixels in headless Chromium: each reference document rendered by the
// stage module and compared with its reviewed reference image.
//   STAGE_REFERENCES=write node --test e2e/browser/stagePixels.test.mjs   rewrites the references
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { bundleScript, fontFiles } from './stageBundle.mjs';
import { chromiumArguments } from './chromiumArguments.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

const references = new URL('./stage-references/', import.meta.url);
/** Largest channel difference a pixel may show, and the share of pixels allowed beyond it. */
const TOLERANCE = 3;
const ALLOWED_SHARE = 0.002;
const writing = process.env.STAGE_REFERENCES === 'write';

let browser;
let page;
before(async () => {
  const script = await bundleScript();
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...chromiumArguments, '--force-device-scale-factor=1',
      // WebGL on the software rasteriser whatever graphics hardware the machine has.
      '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1, locale: 'en-US', timezoneId: 'UTC' });
  await page.goto('about:blank');
  await page.addScriptTag({ content: script });
  // The documents' texts draw with fonts the test brings, not the machine's.
  const files = fontFiles(await page.evaluate(() => window.__tavrinStagePixels.fontFiles()));
  await page.evaluate((given) => window.__tavrinStagePixels.loadFonts(given), files);
});
after(() => browser?.close());

const names = ['rich-text', 'shape-kinds', 'paints', 'blend-modes', 'effects', 'masks', 'symbols', 'onion-skins', 'onion-outlines'];

describe('stage pixels in Chromium', () => {
  it('renders the list of reference documents the test expects', async () => {
    assert.deepEqual(await page.evaluate(() => window.__tavrinStagePixels.names()), names);
  });

  for (const name of names) {
    it(`${name} matches its reference`, async () => {
      const actual = await page.evaluate((which) => window.__tavrinStagePixels.render(which), name);
      const file = new URL(`${name}.png`, references);
      if (writing) {
        mkdirSync(references, { recursive: true });
        writeFileSync(file, Buffer.from(actual.split(',')[1], 'base64'));
        return;
      }
      assert.ok(existsSync(file), `${name}.png is missing: write the references with STAGE_REFERENCES=write and review them`);
      const reference = `data:image/png;base64,${readFileSync(file).toString('base64')}`;
      const result = await page.evaluate(([a, b, t]) => window.__tavrinStagePixels.compare(a, b, t), [actual, reference, TOLERANCE]);
      assert.ok(result.sameSize, `${name}: the rendering has another size than its reference`);
      assert.ok(result.overShare <= ALLOWED_SHARE, `${name}: ${(result.overShare * 100).toFixed(2)} % of pixels differ by more than ${TOLERANCE} (largest ${result.maxDifference})`);
    });
  }
});

// The GPU stage draws with another rasteriser: edges differ a little, and its
// radial gradient with a half-opaque stop blends the ring visibly otherwise
// (about 3.4 % of the "paints" document), so it is held to the Canvas 2D
// references more loosely.
const GPU_TOLERANCE = 48;
const GPU_ALLOWED_SHARE = 0.04;

describe('Test Movie renderers in Chromium', () => {
  for (const [name, label] of [
    ['shape-kinds', /^WebGL/],
    ['paints', /^WebGL/],
    ['masks', /^Canvas2D fallback$/],
    ['effects', /^Canvas2D fallback$/],
  ]) {
    it(`${name} plays on the ${label.source.replace(/[\^$]/g, '')} stage and looks like its reference`, async () => {
      const played = await page.evaluate((which) => window.__tavrinStagePixels.renderTestMovie(which), name);
      assert.match(played.label, label);
      const reference = `data:image/png;base64,${readFileSync(new URL(`${name}.png`, references)).toString('base64')}`;
      const result = await page.evaluate(([a, b, t]) => window.__tavrinStagePixels.compare(a, b, t), [played.url, reference, GPU_TOLERANCE]);
      assert.ok(result.sameSize);
      assert.ok(result.overShare <= GPU_ALLOWED_SHARE, `${name}: ${(result.overShare * 100).toFixed(2)} % of pixels differ by more than ${GPU_TOLERANCE} (largest ${result.maxDifference})`);
      if (process.env.STAGE_PIXEL_REPORT) console.log(`# ${name}: ${played.label}, ${(result.overShare * 100).toFixed(2)} % beyond ${GPU_TOLERANCE}`);
    });
  }
});

// Gradients are dithered by device position, so a moved raster may differ from
// a repaint by a step or two (amplified where hard blend modes meet them).
const PAN_TOLERANCE = 2;
const PAN_ALLOWED_SHARE = 0.005;

describe('editing stage pans in Chromium', () => {
  for (const name of ['shape-kinds', 'masks', 'onion-skins', 'blend-modes', 'effects']) {
    it(`${name}: panning moves the raster to exactly the picture of a full repaint`, async () => {
      const steps = [{ x: 7, y: 0 }, { x: 7, y: -5 }, { x: -30, y: 12 }, { x: -29, y: 12 }];
      const result = await page.evaluate(([which, moves, t]) => window.__tavrinStagePixels.panMatchesRepaint(which, moves, t), [name, steps, PAN_TOLERANCE]);
      assert.ok(result.overShare <= PAN_ALLOWED_SHARE, `${name}: ${(result.overShare * 100).toFixed(2)} % of pixels beyond ${PAN_TOLERANCE} (largest ${result.maxDifference})`);
      if (process.env.STAGE_PIXEL_REPORT) console.log(`# pan ${name}: ${(result.overShare * 100).toFixed(3)} % beyond ${PAN_TOLERANCE}, largest ${result.maxDifference}`);
    });
  }
});

// An edit that reports the box it changed repaints only that box: the
// picture equals a full repaint when the box holds the whole change, a box
// too small on purpose leaves the old picture outside it (so the box alone
// was repainted), and a view change in between repaints fully.
describe('editing stage repaint of a damaged box in Chromium', () => {
  for (const [box, panFirst, same] of [
    ['both', false, true],
    ['new', false, false],
    ['new', true, true],
  ]) {
    it(`a box of ${box === 'both' ? 'the old and new place' : 'only the new place'}${panFirst ? ' after a pan' : ''} ${same ? 'matches' : 'differs from'} a full repaint`, async () => {
      const result = await page.evaluate(([which, b, p, t]) => window.__tavrinStagePixels.damagedEditMatchesRepaint(which, b, p, t), ['shape-kinds', box, panFirst, PAN_TOLERANCE]);
      if (same) assert.ok(result.overShare <= PAN_ALLOWED_SHARE, `${(result.overShare * 100).toFixed(2)} % of pixels beyond ${PAN_TOLERANCE} (largest ${result.maxDifference})`);
      else assert.ok(result.overShare > PAN_ALLOWED_SHARE, `only ${(result.overShare * 100).toFixed(2)} % of pixels differ`);
      if (process.env.STAGE_PIXEL_REPORT) console.log(`# damaged box ${box}${panFirst ? ' after a pan' : ''}: ${(result.overShare * 100).toFixed(3)} % beyond ${PAN_TOLERANCE}`);
    });
  }
});

describe('editing stage repaint of a text being typed in Chromium', () => {
  it('each key repaints only the boxes of the text before and after it, equal to a full repaint byte for byte', async () => {
    const results = await page.evaluate(() => window.__tavrinStagePixels.draftTypingMatchesRepaint(0));
    assert.deepEqual(results.map((result) => result.content), [
      'Tavrinx',
      'Tavrinxy',
      'Tavrin draws\ntext in lines',
      'Tavrin drxaws\ntext in lines',
      'Tavrin drxaws wrapped\ntext in lines',
      'Tavrin drxaws wrapped\ntext in\nlines',
      'Tavrin drxaws wrappedtext in\nlines',
    ]);
    for (const result of results) {
      assert.equal(result.maxDifference, 0, result.content);
      assert.ok(result.share > 0 && result.share < 0.5, `${result.content}: ${(result.share * 100).toFixed(1)} % of the canvas repainted`);
    }
  });

  it('a key typed into the middle of a text taller than the canvas repaints a band of it, equal to a full repaint byte for byte', async () => {
    const results = await page.evaluate(() => window.__tavrinStagePixels.tallTextTypingMatchesRepaint(0));
    assert.equal(results.length, 3);
    for (const result of results) {
      assert.equal(result.maxDifference, 0, result.content);
      assert.ok(result.share > 0 && result.share < 0.3, `${(result.share * 100).toFixed(1)} % of the canvas repainted`);
    }
  });
});

// The stage's shadow is blurred once into a small raster and drawn in
// pieces; on the pixel grid it must match a shadow blurred in place exactly,
// and when turned at an angle, within the references' tolerance.
describe('the stage shadow in Chromium', () => {
  it('drawn from its cached raster matches a canvas shadow blur', async () => {
    const results = await page.evaluate(() => window.__tavrinStagePixels.stageShadowCases());
    assert.equal(results.length, 8);
    for (const result of results) {
      const limit = result.name === 'a 30 degree turn' ? ALLOWED_SHARE : 0;
      assert.ok(result.overShare <= limit, `${result.name}: ${(result.overShare * 100).toFixed(3)} % beyond ${TOLERANCE} (largest ${result.maxDifference})`);
    }
  });
});

describe('kept effect rasters in Chromium', () => {
  it('a pan by whole pixels redraws the kept raster; another scale or sub-pixel offset, or a blend reading the pixels under it, renders again; the picture stays within the tolerance', async () => {
    const { results, heldAfterClear } = await page.evaluate(() => window.__tavrinStagePixels.effectRasterCases());
    assert.deepEqual(
      results.map((result) => result.rendered),
      [true, false, true, true, false, true, false, true, true],
    );
    for (const [index, result] of results.entries()) assert.equal(result.overShare, 0, `step ${index}: pixels beyond 3 (largest difference ${result.maxDifference})`);
    assert.equal(heldAfterClear, 0);
  });
});

describe('layer mask preview in Chromium', () => {
  it('renders a temporary mask alone, in place of the document masks, and closes when the editor frame changes', async () => {
    // Layers bottom first: ground, a, b, inner, c, outer, top. The temporary
    // mask "outer" over "inner" and "c" leaves "a" and "b" unmasked.
    const result = await page.evaluate(
      (points) => window.__tavrinStagePixels.maskPreview('masks', 'outer', 'inner', points),
      [[100, 75], [200, 75], [200, 30], [100, 100]],
    );
    assert.deepEqual(result.targetsBefore, ['']);
    assert.deepEqual(result.targets, ['', 'ground', 'a', 'b', 'inner', 'c']);
    assert.equal(result.status, 'Mask preview ready. Artwork and history are unchanged.');
    // c inside the outer mask; c outside it (ground shows); a unmasked; the inner ellipse as artwork over b.
    assert.deepEqual(result.pixels, ['#00b894', '#dfe6e9', '#0984e3', '#000000']);
    assert.deepEqual(result.closedWith, ['Mask preview source or editor context changed. Reopen the preview.']);
    assert.equal(result.open, false);
  });
});

describe('stepped layer mask preview in Chromium', () => {
  it('steps a fresh presentation session tick by tick, restarts it and plays it until paused', async () => {
    // The movie clip's red square stands at the left until its frame 2, then at x 50.
    const steps = await page.evaluate((points) => window.__tavrinStagePixels.steppedMaskPreview(points), [[10, 10], [60, 10]]);
    assert.equal(steps.disabledBefore, false);
    assert.equal(steps.switched, 'A fresh session starts at the editor frame. Step advances one tick; Render retries the current tick.');
    assert.equal(steps.controlsShown, true);
    const seen = ['rendered', 'step1', 'step2', 'restarted'].map((name) => [steps[name].readout, steps[name].status, steps[name].pixels]);
    assert.deepEqual(seen, [
      ['Tick 0 · Frame 1 · 0.000 s', 'Mask preview ready at tick 0. Artwork and history are unchanged.', ['#ff0000', '#ffffff']],
      ['Tick 1 · Frame 2 · 0.100 s', 'Mask preview ready at tick 1. Artwork and history are unchanged.', ['#ff0000', '#ffffff']],
      ['Tick 2 · Frame 3 · 0.200 s', 'Mask preview ready at tick 2. Artwork and history are unchanged.', ['#ffffff', '#ff0000']],
      ['Tick 0 · Frame 1 · 0.000 s', 'Mask preview ready at tick 0. Artwork and history are unchanged.', ['#ff0000', '#ffffff']],
    ]);
    assert.equal(steps.playing, true);
    assert.equal(steps.paused.label, true);
    assert.equal(steps.paused.held, true, 'no tick is taken once paused');
    assert.match(steps.paused.tick, /^Tick [3-9]/);
    assert.equal(steps.restored, 'Fixed-frame preview restored. Movie poses stay at their start.');
    assert.equal(steps.unchanged, true);
  });
});

describe('painter edge cases in Chromium', () => {
  it('behave as a user of the editor expects', async () => {
    const results = await page.evaluate(() => window.__tavrinStagePixels.painterCases());
    assert.equal(results.undecoded, 'ff00ff/255', 'a bitmap still decoding is magenta');
    assert.equal(results.readyCalls, 1, 'the bitmap listener runs once');
    assert.equal(results.decodedAnswered, true, 'a decoded bitmap is drawn at once');
    assert.deepEqual(results.zeroScaleText, ['000000/0', [2, 2, 3, 4], 0.5]);
    assert.equal(results.unfilledPressureBrush, '000000/0');
    assert.deepEqual(results.openPath, ['000000/0', '0000ff/255'], 'an open path is stroked, not filled');
    assert.equal(results.brush, '00ff00/255', 'a brush is filled, never stroked');
    assert.notEqual(results.pointRadial, '000000/0', 'a radial gradient with coinciding ends still draws');
    assert.equal(results.silentOverlay, '000000/0');
    // x = width is outside; (0.9, 0.2) samples pixel (0, 0); the ball at frame 6.
    assert.deepEqual(results.samples, [null, '#f4f1ea', '#2d3436']);
    // Frames are clamped and floored: frame 0, the last key (10) and frame 2.
    assert.deepEqual(results.clamped, [10, 190, 46]);
    assert.equal(results.transparentCapture, 0);
  });
});

// When only overlays or a dragged selection change, the stage paints again
// only where the picture can change; the canvas must then hold exactly the
// pixels of a stage that paints the same state whole.
describe('editing stage repaint of changed overlays in Chromium', () => {
  it('a caret, a text selection and a dragged handle and selection repaint a small area that equals a whole repaint byte for byte', async () => {
    const results = await page.evaluate(() => window.__tavrinStagePixels.overlayRepaintsMatchWhole());
    assert.deepEqual(results.map((result) => [result.step, result.differing]), [
      ['caret moves', 0],
      ['caret moves to another line', 0],
      ['text selection grows', 0],
      ['nothing changes', 0],
      ['a handle drag starts', 0],
      ['the handle and selection are dragged', 0],
      ['they are dragged on', 0],
      ['the view zooms', 0],
      ['the view zooms again', 0],
      ['the handle moves after two whole repaints', 0],
      ['the handle moves on', 0],
    ]);
    // The caret and the selection are a few pixels; the dragged selection is two shapes' old and new places.
    const share = Object.fromEntries(results.map((result) => [result.step, result.cleared / result.canvas]));
    for (const [step, most] of [['caret moves', 0.02], ['caret moves to another line', 0.02], ['text selection grows', 0.02], ['the handle and selection are dragged', 0.25], ['they are dragged on', 0.25]]) {
      assert.ok(share[step] > 0 && share[step] < most, `${step}: ${(share[step] * 100).toFixed(1)} % of the canvas repainted`);
    }
    assert.equal(share['nothing changes'], 0, 'nothing repainted when nothing changed');
    assert.equal(share['a handle drag starts'], 1, 'the drag parts are painted whole when the drag starts');
    // The overlays drawn unrecorded after two whole repaints leave nothing to compare with: one more whole repaint, then small ones again.
    for (const step of ['the view zooms', 'the view zooms again', 'the handle moves after two whole repaints']) assert.equal(share[step], 1, `${step}: painted whole`);
    assert.ok(share['the handle moves on'] > 0 && share['the handle moves on'] < 0.25, 'the handle moves on: a small area repainted');
  });
});

// A frame stepped to (as Test Movie steps the editor's frame) or played on
// the stage keeps the artwork the raster shows and repaints only where the
// frame's shapes changed: each shown canvas must equal a fresh whole repaint.
describe('editing stage repaint of played frames in Chromium', () => {
  for (const mode of ['stepped', 'played']) {
    it(`every ${mode} frame of a document with held, moving and symbol layers equals a whole repaint byte for byte, composed again only where it changed`, async () => {
      const { mismatched, shares } = await page.evaluate((which) => window.__tavrinStagePixels.playedFramesMatchWhole(which), mode);
      assert.equal(shares.length, 48);
      assert.deepEqual(mismatched, []);
      // Each frame after the first changes a small part of the canvas; played, the nested clip
      // shows another number of shapes on every third frame, which is then composed whole.
      const partial = shares.slice(1).filter((share) => share > 0 && share < 0.5).length;
      assert.ok(partial >= (mode === 'stepped' ? 47 : 30), `${partial} frames composed in part: ${shares.map((share) => share.toFixed(2)).join(' ')}`);
    });
  }
});

// Stage pixels in the desktop web view: the reference documents rendered by
// the stage module inside the program's main window and compared there with
// the Chromium references, under a looser tolerance so that engine
// differences show in the figures without failing on anti-aliasing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { bundleScript, fontFiles } from '../browser/stageBundle.mjs';
import { withChromiumPage } from './engines.mjs';
import { launchProgram, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const references = new URL('../browser/stage-references/', import.meta.url);
const TOLERANCE = 48;
const ALLOWED_SHARE = 0.05;
// The web view measures text in whole pixels where Chromium keeps fractions,
// so styled pieces may stand up to a pixel or two apart: text-heavy documents
// are compared on averages of 4 × 4 pixel cells.
const BLOCKS = { 'rich-text': 4 };
/** How far a styled piece may stand from where Chromium puts it, in pixels. */
const LAYOUT_SLACK = 2;
const names = ['rich-text', 'shape-kinds', 'paints', 'blend-modes', 'effects', 'masks', 'symbols', 'onion-skins', 'onion-outlines'];

describe('stage pixels in the desktop web view', { skip }, () => {
  let program;
  before(async () => {
    // OpenGL on Mesa's software rasteriser, whatever graphics hardware the machine has.
    program = await launchProgram({ environment: { LIBGL_ALWAYS_SOFTWARE: '1' } });
    const { session } = program;
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
    const script = await bundleScript();
    // The page's policy refuses eval: the bundle runs as the body of the
    // WebDriver script and hands its module to the window.
    await session.execute(`${script}\nwindow.__tavrinStagePixels = __tavrinStagePixels;\nreturn true;`);
    // The documents' texts draw with fonts the test brings, not the machine's.
    const files = fontFiles(await session.execute('return window.__tavrinStagePixels.fontFiles();'));
    const loaded = await session.executeAsync(
      `const [files, done] = arguments;
       window.__tavrinStagePixels.loadFonts(files).then(() => done({}), (error) => done({ error: String(error && error.message || error) }));`,
      [files],
    );
    assert.equal(loaded.error, undefined, loaded.error);
  });
  after(async () => {
    await program?.close();
  });

  for (const name of names) {
    it(`${name} is close to its Chromium reference`, async () => {
      const { session } = program;
      const reference = `data:image/png;base64,${readFileSync(new URL(`${name}.png`, references)).toString('base64')}`;
      const result = await session.executeAsync(
        `const [which, reference, tolerance, block, done] = arguments;
         window.__tavrinStagePixels.render(which)
           .then((actual) => window.__tavrinStagePixels.compare(actual, reference, tolerance, block))
           .then(done, (error) => done({ error: String(error && error.message || error) }));`,
        [name, reference, TOLERANCE, BLOCKS[name] ?? 1],
      );
      assert.equal(result.error, undefined, result.error);
      assert.ok(result.sameSize, `${name}: another size than its reference`);
      console.log(`# ${name}: ${(result.overShare * 100).toFixed(2)} % of pixels beyond ${TOLERANCE}, largest difference ${result.maxDifference}`);
      assert.ok(result.overShare <= ALLOWED_SHARE, `${name}: ${(result.overShare * 100).toFixed(2)} % of pixels differ by more than ${TOLERANCE} (largest ${result.maxDifference})`);
    });
  }

  it('lays out styled text as Chromium does, each piece within a few pixels', async () => {
    const script = await bundleScript();
    const expected = await withChromiumPage(async (page) => {
      await page.addScriptTag({ content: script });
      await page.evaluate((given) => window.__tavrinStagePixels.loadFonts(given), fontFiles(await page.evaluate(() => window.__tavrinStagePixels.fontFiles())));
      return page.evaluate(() => window.__tavrinStagePixels.richTextLayout('rich-text'));
    });
    const actual = await program.session.execute("return window.__tavrinStagePixels.richTextLayout('rich-text');");
    assert.deepEqual(actual.map((line) => line.map(([text]) => text)), expected.map((line) => line.map(([text]) => text)));
    actual.forEach((line, row) =>
      line.forEach(([text, x, width, baseline], index) => {
        const [, ex, ewidth, ebaseline] = expected[row][index];
        const apart = Math.max(Math.abs(x - ex), Math.abs(x + width - ex - ewidth), Math.abs(baseline - ebaseline));
        assert.ok(apart <= LAYOUT_SLACK, `"${text}" stands ${apart.toFixed(2)} px from Chromium's place`);
      }),
    );
  });

  it('draws the stage shadow from its cached raster as a canvas shadow blur would', async () => {
    const { session } = program;
    const results = await session.executeAsync(
      `const [done] = arguments;
       window.__tavrinStagePixels.stageShadowCases().then(done, (error) => done([{ name: String(error && error.message || error), overShare: 1 }]));`,
      [],
    );
    assert.equal(results.length, 8, results[0]?.name);
    for (const result of results) {
      console.log(`# shadow, ${result.name}: ${(result.overShare * 100).toFixed(3)} % beyond 3, largest difference ${result.maxDifference}`);
      assert.ok(result.overShare <= 0.002, `${result.name}: ${(result.overShare * 100).toFixed(3)} % of pixels differ by more than 3 (largest ${result.maxDifference})`);
    }
  });

  it('repaints only the area where a caret, a text selection or a dragged handle and selection change, equal to a whole repaint byte for byte', async () => {
    const { session } = program;
    const results = await session.executeAsync(
      `const [done] = arguments;
       window.__tavrinStagePixels.overlayRepaintsMatchWhole().then(done, (error) => done([{ step: String(error && error.message || error) }]));`,
      [],
    );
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
    for (const result of results) console.log(`# ${result.step}: ${((result.cleared / result.canvas) * 100).toFixed(1)} % of the canvas repainted`);
    const share = Object.fromEntries(results.map((result) => [result.step, result.cleared / result.canvas]));
    for (const [step, most] of [['caret moves', 0.02], ['caret moves to another line', 0.02], ['text selection grows', 0.02], ['the handle and selection are dragged', 0.25], ['they are dragged on', 0.25]]) {
      assert.ok(share[step] > 0 && share[step] < most, `${step}: ${(share[step] * 100).toFixed(1)} % of the canvas repainted`);
    }
    assert.equal(share['nothing changes'], 0);
    // The overlays drawn unrecorded after two whole repaints leave nothing to compare with: one more whole repaint, then small ones again.
    for (const step of ['the view zooms', 'the view zooms again', 'the handle moves after two whole repaints']) assert.equal(share[step], 1, `${step}: painted whole`);
    assert.ok(share['the handle moves on'] > 0 && share['the handle moves on'] < 0.25, 'the handle moves on: a small area repainted');
  });

  it('repaints only the boxes of a text being typed, equal to a whole repaint byte for byte', async () => {
    const { session } = program;
    const results = await session.executeAsync(
      `const [done] = arguments;
       window.__tavrinStagePixels.draftTypingMatchesRepaint(0).then(done, (error) => done([{ content: String(error && error.message || error) }]));`,
      [],
    );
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
      console.log(`# typed ${JSON.stringify(result.content)}: ${(result.share * 100).toFixed(1)} % of the canvas repainted, largest difference ${result.maxDifference}`);
      assert.equal(result.maxDifference, 0, result.content);
      assert.ok(result.share > 0 && result.share < 0.5);
    }
  });

  for (const mode of ['stepped', 'played']) {
    it(`repaints every ${mode} frame of a document with held, moving and symbol layers where it changed, equal to a whole repaint byte for byte`, async () => {
      const { session } = program;
      const result = await session.executeAsync(
        `const [mode, done] = arguments;
         window.__tavrinStagePixels.playedFramesMatchWhole(mode).then(done, (error) => done({ error: String(error && error.message || error) }));`,
        [mode],
      );
      assert.equal(result.error, undefined, result.error);
      assert.equal(result.shares.length, 48);
      assert.deepEqual(result.mismatched, []);
      const partial = result.shares.slice(1).filter((share) => share > 0 && share < 0.5).length;
      console.log(`# ${mode}: ${partial} of 47 frames composed in part, ${(result.shares.slice(1).reduce((sum, share) => sum + share, 0) / 47 * 100).toFixed(1)} % of the canvas on average`);
      // Played, the nested clip shows another number of shapes on every third frame, which is then composed whole.
      assert.ok(partial >= (mode === 'stepped' ? 47 : 30), `${partial} frames composed in part`);
    });
  }
});

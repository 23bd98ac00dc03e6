// Frame replay in Chromium: a square that jumps across three keys and a nested
// movie clip that runs on its own clock, replayed forwards and backwards in a
// hidden frame; the replayed pixels match the stage painter's.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { BLUE, RED, WHITE, replayFixture, replayPoints as points } from './replayFixture.mjs';
import { bundleScript, fontFiles } from './stageBundle.mjs';
import { chromiumArguments } from './chromiumArguments.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

let browser;
let page;
before(async () => {
  const script = await bundleScript(new URL('./replayPage.ts', import.meta.url), '__tavrinReplay');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...chromiumArguments, '--force-device-scale-factor=1'] });
  page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1, locale: 'en-US', timezoneId: 'UTC' });
  await page.goto('about:blank');
  await page.addScriptTag({ content: script });
});
after(() => browser?.close());

describe('frame replay in Chromium', () => {
  it('replays frames forwards and backwards with the clip on its own clock', async () => {
    const frames = [0, 2, 5, 6, 9, 2];
    const { colours, framesLeft } = await page.evaluate(([project, wanted, at]) => window.__tavrinReplay.replay(project, wanted, at), [replayFixture, frames, points]);
    assert.deepEqual(colours, [
      [RED, WHITE, WHITE, WHITE],
      [RED, WHITE, WHITE, BLUE],
      [WHITE, RED, WHITE, WHITE],
      [WHITE, RED, WHITE, BLUE],
      [WHITE, WHITE, RED, WHITE],
      [RED, WHITE, WHITE, BLUE],
    ]);
    // Disposal removes the hidden frame.
    assert.equal(framesLeft, 0);
  });

  it('draws the square where the stage painter does', async () => {
    const squarePoints = points.slice(0, 3);
    const frames = [0, 5, 9];
    const { colours } = await page.evaluate(([project, wanted, at]) => window.__tavrinReplay.replay(project, wanted, at), [replayFixture, frames, squarePoints]);
    for (const [index, frame] of frames.entries()) {
      const painted = await page.evaluate(([project, at, wanted]) => window.__tavrinReplay.stage(project, at, wanted), [replayFixture, frame, squarePoints]);
      assert.deepEqual(colours[index], painted, `frame ${frame}`);
    }
  });

  it('draws text in the document’s embedded font', async () => {
    const family = 'Tavrin Font Replay';
    const base64 = fontFiles(['DejaVuSerif-Bold.ttf'])['DejaVuSerif-Bold.ttf'];
    const text = { ...replayFixture.layers[0].keys[0].shapes[0], id: 't', kind: 'text', x: 10, y: 10, width: 180, height: 50, fill: '#000000', text: { content: 'Wave', font: family, size: 40, bold: false, italic: false, align: 'left' } };
    const project = {
      ...replayFixture,
      width: 200,
      height: 70,
      symbols: [],
      layers: [{ ...replayFixture.layers[0], keys: [{ frame: 0, shapes: [text] }] }],
      assets: [{ id: 'face', path: 'assets/fonts/face.json', font: { family, name: 'DejaVuSerif-Bold.ttf', bytes: Buffer.from(base64, 'base64').length, dataUrl: `data:font/ttf;base64,${base64}` } }],
    };
    const result = await page.evaluate(([doc, name, data]) => window.__tavrinReplay.embeddedFontFrame(doc, name, data), [project, family, base64]);
    assert.deepEqual(result, { matchesStage: true, faceMatters: true });
  });
});

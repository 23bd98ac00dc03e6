// Frame replay in Chromium: a square that jumps across three keys and a nested
// movie clip that runs on its own clock, replayed forwards and backwards in a
// hidden frame; the replayed pixels match the stage painter's.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { bundleScript } from './stageBundle.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

const box = (id, fill, x, y, size) => ({ id, kind: 'rectangle', x, y, width: size, height: size, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });

/** 100 × 100 at 10 fps: a red square at x 0, 40 and 80 from frames 0, 4 and 8; a four-frame movie clip whose blue blade moves right at its frame 2. */
export const replayFixture = {
  schemaVersion: 59,
  id: 'replay-fixture',
  name: 'Replay',
  width: 100,
  height: 100,
  fps: 10,
  background: '#ffffff',
  duration: 12,
  layers: [
    {
      id: 'square',
      name: 'Square',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: [box('s', '#ff0000', 0, 0, 20)] },
        { frame: 4, shapes: [box('s', '#ff0000', 40, 0, 20)] },
        { frame: 8, shapes: [box('s', '#ff0000', 80, 0, 20)] },
      ],
    },
    {
      id: 'clip',
      name: 'Clip',
      visible: true,
      locked: false,
      keys: [{ frame: 0, shapes: [{ ...box('m', '#000000', 60, 60, 10), kind: 'symbol', symbolId: 'spin', symbolPlayback: { mode: 'movie', firstFrame: 0 } }] }],
    },
  ],
  assets: [],
  symbols: [{ id: 'spin', name: 'spin', width: 10, height: 10, shapes: [box('blade', '#0000ff', 0, 0, 10)], timeline: { duration: 4, keys: [{ frame: 2, shapes: [box('blade', '#0000ff', 5, 0, 10)] }] } }],
};

const WHITE = '#ffffff';
const RED = '#ff0000';
const BLUE = '#0000ff';
/** The square at each of its keys, and a point the blade covers only in the clip's frames 2 and 3. */
const points = [[10, 10], [50, 10], [90, 10], [72, 65]];

let browser;
let page;
before(async () => {
  const script = await bundleScript(new URL('./replayPage.ts', import.meta.url), '__tavrinReplay');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--force-device-scale-factor=1'] });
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

  it('refuses a frame past the timeline', async () => {
    assert.equal(await page.evaluate((project) => window.__tavrinReplay.refusal(project, 12), replayFixture), 'Invalid replay frame.');
  });
});

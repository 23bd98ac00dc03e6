// The exported one-file page in Chromium, running its own player script: a
// one-frame capture and a sequence capture draw what the frame replay draws,
// the playing page draws the animation, and a bitmap that cannot be decoded
// puts its message in place of the canvas.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium } from './exportPixels.mjs';
import { loadFrontendModules } from './frontendModules.mjs';
import { BLUE, RED, WHITE, brokenBitmapFixture, plainFixture, replayFixture, replayPoints } from './replayFixture.mjs';

let buildHtmlPlayer;
let browser;
before(async () => {
  // The page builder with the player script the front end's configuration bundles.
  [{ buildHtmlPlayer }] = await loadFrontendModules('export/htmlPlayer.ts');
  browser = await launchChromium();
});
after(() => browser?.close());

async function openPage(project, options) {
  const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1, locale: 'en-US', timezoneId: 'UTC' });
  await page.setContent(buildHtmlPlayer(project, options));
  return page;
}

/** The canvas's colours at the fixture's points. */
const colours = (page) =>
  page.locator('canvas').evaluate((canvas, points) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return points.map(([x, y]) => `#${[0, 1, 2].map((c) => data[(y * canvas.width + x) * 4 + c].toString(16).padStart(2, '0')).join('')}`);
  }, replayPoints);

const capture = (page) => page.locator('canvas').evaluate((canvas) => ({ ...canvas.dataset }));

describe('the exported page in Chromium', () => {
  it('draws one captured frame with the clip on its own clock', async () => {
    const page = await openPage(replayFixture, { capture: 6 });
    await page.locator('canvas[data-capture-state="ready"]').waitFor();
    assert.deepEqual(await capture(page), { capture: '6', captureState: 'ready', captureFrame: '6' });
    assert.deepEqual(await colours(page), [WHITE, RED, WHITE, BLUE]);
    assert.equal(await page.title(), 'Tavrin animation');
    await page.close();
  });

  it('draws the next frame on each request, records exposures, and refuses one past the end', async () => {
    const page = await openPage(plainFixture, { capture: 'sequence' });
    await page.locator('canvas[data-capture-state="waiting"]').waitFor();
    const next = () => page.locator('canvas').evaluate((canvas) => {
      canvas.dispatchEvent(new Event('capture-next'));
      return { ...canvas.dataset };
    });
    const seen = [];
    for (let frame = 0; frame < 12; frame += 1) seen.push(await next());
    assert.deepEqual(seen[5], { capture: 'sequence', captureState: 'ready', captureFrame: '5', captureExposure: '4' });
    assert.deepEqual(seen.map((state) => state.captureExposure), ['0', '0', '0', '0', '4', '4', '4', '4', '8', '8', '8', '8']);
    assert.deepEqual(await colours(page), [WHITE, WHITE, RED, WHITE]);
    assert.equal((await next()).captureState, 'error');
    await page.close();
  });

  it('plays the animation on the display clock', async () => {
    const page = await openPage(replayFixture);
    assert.equal(await page.locator('canvas').getAttribute('aria-label'), 'Animation');
    // Every frame shows the square at one of its three places.
    await page.waitForFunction(() => {
      const canvas = document.querySelector('canvas');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      return [10, 50, 90].some((x) => data[(10 * canvas.width + x) * 4 + 1] === 0 && data[(10 * canvas.width + x) * 4] === 255);
    });
    assert.equal(await page.locator('.asset-error').count(), 0);
    await page.close();
  });

  it('draws frame 0 for a script runtime, then the frames and ticks it asks for', async () => {
    const page = await openPage(replayFixture, { scriptArtwork: true });
    await page.locator('canvas[data-script-artwork="ready"]').waitFor();
    assert.deepEqual(await colours(page), [RED, WHITE, WHITE, WHITE]);
    // Frame 8 at tick 2: the square's last key, the clip at its own frame 2.
    assert.equal(await page.locator('canvas').evaluate((canvas) => canvas.drawScriptArtwork(8, 2)), 8);
    assert.deepEqual(await colours(page), [WHITE, WHITE, RED, BLUE]);
    // The runtime's presenter draws too and notes the frame and tick on the canvas.
    assert.deepEqual(await page.locator('canvas').evaluate((canvas) => {
      canvas.tavrinPresentScriptFrame(0, 3);
      return { ...canvas.dataset };
    }), { scriptArtwork: 'ready', frame: '0', tick: '3' });
    // Frame 0 again, with the clip on its own clock at tick 3.
    assert.deepEqual(await colours(page), [RED, WHITE, WHITE, BLUE]);
    await page.close();
  });

  it('tells a script runtime when its artwork cannot load', async () => {
    const page = await browser.newPage();
    const listener = '<script>addEventListener("tavrin-script-artwork", (event) => (window.__scriptArtwork = event.target.dataset.scriptArtwork));</script>';
    await page.setContent(buildHtmlPlayer(brokenBitmapFixture(), { scriptArtwork: true }).replace('<canvas', `${listener}\n<canvas`));
    await page.getByRole('alert').waitFor();
    assert.equal(await page.evaluate(() => window.__scriptArtwork), 'error');
    await page.close();
  });

  it('shows the message of a bitmap that cannot be decoded in place of the canvas', async () => {
    const page = await openPage(brokenBitmapFixture());
    const alert = page.getByRole('alert');
    await alert.waitFor();
    assert.equal(await alert.textContent(), 'The embedded bitmap “broken.png” could not be decoded.');
    assert.equal(await alert.getAttribute('class'), 'asset-error');
    assert.equal(await page.locator('canvas').count(), 0);
    await page.close();
  });
});

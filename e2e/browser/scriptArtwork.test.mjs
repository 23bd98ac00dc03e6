// Script artwork in Chromium: the artwork compiler worker builds the page of a
// document with a button and a named graphic; the renderer draws it in a
// hidden frame on a page under the editor's policy, the still picture equals
// the stage painter's, hit queries name the button, a replay page plays on
// its own under a policy that admits no request, and a replay video holds one
// frame per pose.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { serveTestPage } from './engineBundle.mjs';
import { pcm16Wav } from './wavFixture.mjs';
import { chromiumArguments } from './chromiumArguments.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const document = JSON.parse(readFileSync(new URL('../../frontend/scripting/fixtures/artworkDocument.json', import.meta.url), 'utf8'));
const RED = '#ff0000';
const GREEN = '#00ff00';
const BLACK = '#000000';
const BLUE = '#0000ff';
const WHITE = '#ffffff';
// The button's middle, the ball's middle and an empty place.
const points = [
  [20, 20],
  [65, 15],
  [50, 50],
];
const ball = JSON.stringify(['art', 0, 'ball-shape', 'ball', 'player']);
const poses = (count, extra = {}) => Array.from({ length: count }, (_, tick) => ({ frame: tick % 4, tick, ...extra[tick] }));
const over = (state) => ({ buttonState: { instanceId: 'go-shape', symbolId: 'btn', lifetime: 1, state } });

let browser;
let served;
let page;
before(async () => {
  const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
  const chromium = playwright.chromium ?? playwright.default.chromium;
  served = await serveTestPage('scriptArtworkPage.html', { frontendPlugins: true });
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...chromiumArguments, '--force-device-scale-factor=1', '--autoplay-policy=no-user-gesture-required'],
  });
  page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1, locale: 'en-US', timezoneId: 'UTC' });
  await page.goto(served.url);
  await page.waitForFunction(() => globalThis.__tavrinArtwork !== undefined);
});
after(async () => {
  await browser?.close();
  await served?.close();
});

const call = (name, ...args) => page.evaluate(([fn, rest]) => globalThis.__tavrinArtwork[fn](...rest), [name, args]);

describe('script artwork in Chromium', () => {
  it('draws the last pose as the stage painter draws its frame, and removes its frame', async () => {
    const still = await call('render', document, poses(3), points);
    assert.deepEqual(still, { type: 'image/png', colours: [RED, BLUE, WHITE], differing: 0, framesLeft: 0 });
  });

  it('shows the button in the state the last pose gives it', async () => {
    assert.deepEqual((await call('render', document, poses(2, { 1: over('over') }), points)).colours, [GREEN, BLUE, WHITE]);
    assert.deepEqual((await call('render', document, poses(2, { 1: over('down') }), points)).colours, [BLACK, BLUE, WHITE]);
    // A hidden button is not drawn, and the state of a button that is not shown changes nothing.
    const token = (await call('query', document, poses(1), [{ x: 20, y: 20 }])).answer.targets[0].token;
    assert.deepEqual((await call('render', document, poses(2, { 1: { ...over('over'), hiddenButtons: [token] } }), points)).colours, [WHITE, BLUE, WHITE]);
  });

  it('names the button under a point and nothing over empty artwork', async () => {
    const { answer, framesLeft } = await call('query', document, poses(3), points.map(([x, y]) => ({ x, y })));
    assert.equal(framesLeft, 0);
    assert.deepEqual({ ...answer, targets: answer.targets.map((target) => target && { ...target, token: typeof target.token }) }, {
      frame: 2,
      tick: 2,
      points: points.map(([x, y]) => ({ x, y })),
      targets: [{ token: 'string', instanceId: 'go-shape', symbolId: 'btn', name: 'Go', lifetime: 1 }, null, null],
    });
  });

  it('plays a replay page on its own under a strict policy without any request', async () => {
    // Ticks 0 to 5 at 12 frames per second: half a second of silence at 48 kHz.
    const wave = pcm16Wav(24_000, 48_000, () => 0).toString('base64');
    const replay = poses(6, { 2: { hiddenGraphics: [ball] }, 3: { placementTransforms: [[ball, 80, 40, 0]] } });
    const html = await call('replayPage', document, replay, [], wave);
    assert.ok(html.includes(`content="default-src 'none';`));
    // Under the editor's own policy the renderer proves that the page's assets and sound load.
    assert.deepEqual(await call('verify', html), { verified: true, framesLeft: 0 });

    const standalone = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    const requests = [];
    const violations = [];
    standalone.on('request', (request) => requests.push(request.url()));
    standalone.on('console', (message) => message.type() === 'error' && violations.push(message.text()));
    await standalone.setContent(html);
    await standalone.locator('canvas[data-assets="ready"]').waitFor();
    const button = standalone.getByRole('button');
    assert.equal(await button.textContent(), 'Play replay');
    await button.click();
    await standalone.locator('canvas[data-capture="ready"]').waitFor({ timeout: 10_000 });
    await standalone.getByRole('button', { name: 'Replay finished' }).waitFor();
    assert.equal(await button.isDisabled(), true);
    const shown = await standalone.locator('canvas').evaluate((canvas, at) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      return { tick: canvas.dataset.tick, colours: at.map(([x, y]) => `#${[0, 1, 2].map((c) => data[(y * canvas.width + x) * 4 + c].toString(16).padStart(2, '0')).join('')}`) };
    }, [...points, [85, 45]]);
    // The ball stays hidden after tick 2; moved at tick 3, it would show at (80, 40).
    assert.deepEqual(shown, { tick: '5', colours: [RED, WHITE, WHITE, WHITE] });
    assert.deepEqual(requests.filter((url) => !url.startsWith('data:') && url !== 'about:blank'), []);
    assert.deepEqual(violations, []);
    await standalone.close();
  });

  it('plays a replay without sound by itself, with no audio element', async () => {
    const html = await call('replayPage', document, poses(4), [{ tick: 1, values: { score: '7' } }]);
    const standalone = await browser.newPage();
    await standalone.setContent(html);
    await standalone.locator('canvas[data-capture="ready"]').waitFor({ timeout: 10_000 });
    assert.deepEqual([await standalone.locator('audio').count(), await standalone.locator('button').count()], [0, 0]);
    assert.equal(await standalone.locator('canvas').getAttribute('data-tick'), '3');
    await standalone.close();
  });

  it('encodes a short replay as WebM with one frame per pose, with and without sound', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'tavrin-replay-video-'));
    try {
      const probe = (name, bytes) => {
        const path = join(folder, name);
        writeFileSync(path, Buffer.from(bytes, 'base64'));
        const result = spawnSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_name,codec_type,nb_read_frames,sample_rate,width,height', '-of', 'json', path], { encoding: 'utf8' });
        return JSON.parse(result.stdout).streams;
      };
      const silent = await call('video', document, poses(5), []);
      assert.equal(silent.type, 'video/webm');
      assert.equal(silent.framesLeft, 0);
      assert.ok(silent.checks >= 2 * 5);
      assert.deepEqual(probe('silent.webm', silent.bytes), [{ codec_name: 'vp8', codec_type: 'video', width: 100, height: 60, nb_read_frames: '5' }]);
      // Ticks 0 to 4 at 12 frames per second: 20,000 samples at 48 kHz.
      const wave = pcm16Wav(20_000, 48_000, (i) => Math.round(8000 * Math.sin(i / 20))).toString('base64');
      const sounding = await call('video', document, poses(5), [], wave);
      const streams = probe('sounding.webm', sounding.bytes);
      assert.deepEqual(streams.map((stream) => [stream.codec_name, stream.codec_type]), [['vp8', 'video'], ['opus', 'audio']]);
      assert.equal(streams[0].nb_read_frames, '5');
      await assert.rejects(call('video', document, poses(5), [], pcm16Wav(19_999, 48_000, () => 0).toString('base64')), /Recorded video sound does not match the replay tick range\./);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

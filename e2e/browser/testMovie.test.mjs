// Test Movie in Chromium: a document with a movie clip nested in a movie
// clip and a button plays in the Test Movie dialog; the nested clip runs
// on its own clock and the button answers the pointer
// and the keyboard, counting activations. The remembered variant plays the
// same document from its snapshot, with its own play toggle; a button under
// a layer mask is pressed only where the mask shows it, and the editing stage
// playing the timeline draws it through the mask too.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { stageColourBox } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = (id, fill, x = 0, y = 0, extra = {}) => ({ id, kind: 'rectangle', x, y, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [], ...extra });
const place = (id, symbolId, x, playback) => ({ ...square(id, '#000000', x), kind: 'symbol', symbolId, ...(playback ? { symbolPlayback: playback } : {}) });
const movie = { mode: 'movie', firstFrame: 0 };
const project = {
  schemaVersion: 59, id: 'test-movie', name: 'test-movie', width: 320, height: 240, fps: 4, background: '#ffffff', duration: 8,
  layers: [
    {
      id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object',
      // The blurred dot keeps the Canvas 2D stage, whose pixels the test reads.
      keys: [{ frame: 0, shapes: [place('outer', 'holder', 20), place('press', 'btn', 160), square('dot', '#000000', 300, 220, { width: 4, height: 4, blurRadius: 1 })] }],
    },
  ],
  assets: [],
  symbols: [
    // A two-frame clip: red, then green.
    { id: 'blink', name: 'Blink', width: 40, height: 40, shapes: [square('red', '#ff0000')], timeline: { duration: 2, keys: [{ frame: 1, shapes: [square('green', '#00ff00')] }] } },
    // A one-frame clip holding the blinking clip.
    { id: 'holder', name: 'Holder', width: 40, height: 40, shapes: [place('inner', 'blink', 0, movie)], defaultPlayback: 'movie' },
    // Up grey, Over yellow, Down blue.
    {
      id: 'btn', name: 'Press', width: 40, height: 40, shapes: [square('face', '#808080')],
      timeline: { duration: 3, keys: [{ frame: 1, shapes: [square('face', '#ffff00')] }, { frame: 2, shapes: [square('face', '#0000ff')] }] },
      buttonStates: { up: 0, over: 1, down: 2, hit: 0 },
    },
  ],
};
project.layers[0].keys[0].shapes[0].symbolPlayback = movie;

/** The colour of the Test Movie canvas at a document point, as #rrggbb. */
function moviePixel(page, x, y) {
  return page.locator('.test-movie-stage canvas').evaluate((canvas, [px, py]) => {
    const [r, g, b] = canvas.getContext('2d').getImageData(px, py, 1, 1).data;
    return '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
  }, [x, y]);
}

async function waitForMoviePixel(page, x, y, expected) {
  const deadline = Date.now() + 5000;
  let seen;
  while (Date.now() < deadline) {
    seen = await moviePixel(page, x, y);
    if (seen === expected) return;
    await page.waitForTimeout(30);
  }
  assert.equal(seen, expected, `pixel at ${x},${y}`);
}

/** Client coordinates of a document point on the canvas. */
async function clientPoint(page, x, y) {
  const box = await page.locator('.test-movie-stage canvas').boundingBox();
  return { x: box.x + (x * box.width) / 320, y: box.y + (y * box.height) / 240 };
}

describe('Test Movie', () => {
  it('plays nested movie clips on the wall clock and lets the button be pressed', async () => {
    const page = await openRecoveredEditor(browser, project);
    await chooseMenuItem(page, 'Control', 'Test movie');
    const dialog = page.locator('dialog.test-movie-dialog');
    await dialog.getByRole('heading', { name: 'TEST MOVIE' }).waitFor();
    await dialog.getByText('Canvas2D fallback').waitFor();

    // The nested clip shows both its frames.
    await waitForMoviePixel(page, 30, 10, '#00ff00');
    await waitForMoviePixel(page, 30, 10, '#ff0000');

    // Hover shows Over; a press shows Down; a release over it counts one activation.
    const face = await clientPoint(page, 180, 20);
    await page.mouse.move(face.x, face.y);
    await waitForMoviePixel(page, 180, 20, '#ffff00');
    await page.mouse.down();
    await waitForMoviePixel(page, 180, 20, '#0000ff');
    await page.mouse.up();
    await dialog.getByText('Button test: Press · Activations: 1.').waitFor();

    // Pressed, dragged off and released elsewhere: no activation.
    await page.mouse.down();
    const away = await clientPoint(page, 120, 150);
    await page.mouse.move(away.x, away.y);
    await waitForMoviePixel(page, 180, 20, '#808080');
    await page.mouse.up();
    // The keyboard presses the focused button.
    await page.getByRole('button', { name: 'Test movie interaction' }).focus();
    await page.keyboard.down('Space');
    await waitForMoviePixel(page, 180, 20, '#0000ff');
    await page.keyboard.up('Space');
    await dialog.getByText('Button test: Press · Activations: 2.').waitFor();

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('plays the remembered variant, whose pause keeps movie clips running', async () => {
    const page = await openRecoveredEditor(browser, project);
    await chooseMenuItem(page, 'Control', 'Test remembered movie…');
    const dialog = page.locator('dialog.test-movie-dialog');
    await dialog.getByRole('heading', { name: 'REMEMBERED TEST MOVIE' }).waitFor();
    await dialog.getByText('Canvas2D fallback').waitFor();
    await dialog.getByRole('button', { name: 'Pause remembered movie' }).click();
    await dialog.getByRole('button', { name: 'Play remembered movie' }).waitFor();
    // Paused, the nested clip still blinks on its own clock.
    await waitForMoviePixel(page, 30, 10, '#00ff00');
    await waitForMoviePixel(page, 30, 10, '#ff0000');
    const face = await clientPoint(page, 180, 20);
    await page.mouse.click(face.x, face.y);
    await dialog.getByText('Button test: Press · Activations: 1.').waitFor();
    await dialog.getByRole('button', { name: 'Play remembered movie' }).click();
    await dialog.getByRole('button', { name: 'Pause remembered movie' }).waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('presses a masked button only where its mask shows it', async () => {
    // The button's right half lies outside the mask's window.
    const masked = structuredClone(project);
    masked.layers = [
      { id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [place('press', 'btn', 160)] }] },
      { id: 'window', name: 'window', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [square('pane', '#000000', 140, 0, { width: 40, height: 60 })] }] },
    ];
    masked.layerMasks = [{ maskLayerId: 'window', layerIds: ['art'] }];
    const page = await openRecoveredEditor(browser, masked);
    await chooseMenuItem(page, 'Control', 'Test movie');
    const dialog = page.locator('dialog.test-movie-dialog');
    await dialog.getByText('Canvas2D fallback').waitFor();
    await waitForMoviePixel(page, 170, 20, '#808080');
    assert.equal(await moviePixel(page, 190, 20), '#ffffff');
    const hidden = await clientPoint(page, 190, 20);
    await page.mouse.click(hidden.x, hidden.y);
    // The click is not counted: the press on the shown part below is the first activation.
    await dialog.getByText('Button test: None · Activations: 0.').waitFor();
    const shown = await clientPoint(page, 170, 20);
    await page.mouse.move(shown.x, shown.y);
    await waitForMoviePixel(page, 170, 20, '#ffff00');
    await page.mouse.down();
    await page.mouse.up();
    await dialog.getByText('Button test: Press · Activations: 1.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('plays the timeline on the editing stage through the layer masks', async () => {
    // The button (grey, 40 wide at x 160) and a blinking movie clip (x 20) under a pane covering x 140..180 and
    // x 0..40; a red square of the pane's width on an unmasked layer measures the stage's scale.
    const masked = structuredClone(project);
    masked.duration = 2;
    masked.layers = [
      { id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [place('press', 'btn', 160, undefined), { ...place('blinker', 'blink', 20, movie) }] }] },
      {
        id: 'window', name: 'window', visible: true, locked: false, drawingMode: 'object',
        keys: [{ frame: 0, shapes: [square('pane', '#000000', 140, 0, { height: 60 }), square('left', '#000000', 0, 0, { height: 60 })] }],
      },
      { id: 'ruler', name: 'ruler', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [square('ruler', '#ff0000', 140, 100, { fill: '#ff00ff' })] }] },
    ];
    masked.layerMasks = [{ maskLayerId: 'window', layerIds: ['art'] }];
    const page = await openRecoveredEditor(browser, masked);
    const ruler = await eventuallyBox(page, [0xff, 0x00, 0xff]);
    const scale = (ruler.right - ruler.left) / 40;
    const grey = await eventuallyBox(page, [0x80, 0x80, 0x80]);
    await chooseMenuItem(page, 'Control', 'Play');
    // While playing, the nested clip shows both its colours, each cut by the left pane at x 40, and the button
    // keeps its masked half: what shows of it is exactly the pane's width.
    for (const colour of [[0x00, 0xff, 0x00], [0xff, 0x00, 0x00]]) {
      const box = await eventuallyBox(page, colour);
      assert.ok(Math.abs(box.right - (ruler.left - 100 * scale)) <= 1, `the clip ends at the pane's edge: ${JSON.stringify(box)}`);
    }
    const playing = await stageColourBox(page, [0x80, 0x80, 0x80]);
    assert.deepEqual(playing, grey);
    assert.ok(Math.abs(playing.right - playing.left - 20 * scale) <= 1, `the button shows 20 units: ${JSON.stringify(playing)}`);
    assert.ok(Math.abs(playing.left - (ruler.left + 20 * scale)) <= 1);
    await chooseMenuItem(page, 'Control', 'Stop');
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

/** Waits for some stage pixel of the colour and answers the box of them all. */
async function eventuallyBox(page, colour) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const box = await stageColourBox(page, colour);
    if (Number.isFinite(box.left)) return box;
    if (Date.now() > deadline) assert.fail(`no stage pixel of ${colour}`);
    await page.waitForTimeout(30);
  }
}

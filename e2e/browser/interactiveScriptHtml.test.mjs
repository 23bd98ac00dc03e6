// Interactive script HTML, end to end: a document with scripts on two frames
// is exported from the Export dialog by real clicks, and the downloaded page
// is opened from the file system in Chromium under its own security policy,
// with every network request intercepted. Its buttons run the saved scripts
// in the bounded engine: stepping, JSON input and its refusals, playing and
// pausing, a script that throws while playing; and a page whose artwork
// cannot load keeps its controls disabled.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';

const READY = 'Ready. Press Play scripts, Step script or Send JSON to run saved scripts.';
const POLICY =
  "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'; worker-src blob:; img-src data: blob:; font-src data: blob:; connect-src 'none'; base-uri 'none'; form-action 'none'";
/** A 1 × 1 PNG the page decodes before it can draw. */
const PIXEL_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

const box = (id, fill) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 120, height: 80, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });

/**
 * 120 × 80 at 12 fps over 24 frames: red until frame 3, blue from there. The
 * first frame's script jumps to frame 3 on its first visit and fails on its
 * second; the third frame's script counts arrivals and keeps the last input.
 */
const fixture = {
  schemaVersion: 59, id: 'interactive-fixture', name: 'Scripted: demo', width: 120, height: 80, fps: 12, background: '#ffffff', duration: 24,
  layers: [
    { id: 'art', name: 'Art', visible: true, locked: false, keys: [{ frame: 0, shapes: [box('red', '#d02020')] }, { frame: 2, shapes: [box('blue', '#2040d0')] }] },
    { id: 'pixel', name: 'Pixel', visible: true, locked: false, keys: [{ frame: 0, shapes: [{ ...box('pic', '#000000'), width: 4, height: 4, bitmap: { assetId: 'pixel', x: 0, y: 0, width: 4, height: 4, repeat: false } }] }] },
  ],
  assets: [{ id: 'pixel', path: 'assets/bitmaps/pixel.json', bitmap: { name: 'pixel.png', width: 1, height: 1, dataUrl: `data:image/png;base64,${PIXEL_PNG}` } }],
  frameScripts: [
    {
      frame: 0,
      source: [
        "const visits = (typeof state.visits === 'number' ? state.visits : 0) + 1;",
        'state.visits = visits;',
        'if (visits === 1) timeline.gotoAndStop(2);',
        "if (visits === 2) throw new Error('Second visit fails.');",
      ].join('\n'),
    },
    { frame: 2, source: "state.arrivals = (typeof state.arrivals === 'number' ? state.arrivals : 0) + 1;\nstate.last = typeof input.note === 'string' ? input.note : null;" },
  ],
};

let browser;
let folder;
before(async () => {
  browser = await startBrowser({ oneTab: true });
  folder = mkdtempSync(join(tmpdir(), 'tavrin-interactive-'));
});
after(() => browser?.close());

/** Exports the fixture from File > Export… as interactive script HTML; answers the file's name and text. */
async function exportInteractive() {
  const editor = await openRecoveredEditor(browser, fixture);
  await chooseMenuItem(editor, 'File', 'Export…');
  const dialog = editor.locator('dialog.export-dialog[open]');
  await dialog.getByRole('combobox', { name: 'Export format' }).selectOption({ label: 'Interactive script HTML' });
  const [file] = await Promise.all([
    editor.waitForEvent('download', { timeout: 90_000 }),
    dialog.getByRole('button', { name: 'Export interactive script HTML…', exact: true }).click(),
  ]);
  const path = join(folder, file.suggestedFilename());
  await file.saveAs(path);
  await dialog.waitFor({ state: 'detached' });
  return { name: file.suggestedFilename(), path, text: readFileSync(path, 'utf8') };
}

/** Opens a page file on the file's one tab with every request other than the file itself recorded and refused. */
async function openOffline(path) {
  const page = await browser.blankTab();
  const address = pathToFileURL(path).href;
  const requests = [];
  await page.context().route('**/*', (route) => {
    const url = route.request().url();
    if (url === address) return route.continue();
    requests.push(url);
    return route.abort();
  });
  page.on('request', (request) => {
    const url = request.url();
    if (url !== address && !url.startsWith('data:') && !url.startsWith('blob:')) requests.push(url);
  });
  await page.goto(address);
  return { page, requests };
}

const status = (page) => page.locator('#script-status');

/** Waits for the status line to read `text` (a string or a pattern); a timeout names the line it read instead. */
async function waitForStatus(page, text, timeout = 30_000) {
  try {
    await status(page).filter({ hasText: typeof text === 'string' ? new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) : text }).waitFor({ timeout });
  } catch (error) {
    throw new Error(`The status reads "${await status(page).textContent()}" instead of ${text}.`, { cause: error });
  }
}
const button = (page, name) => page.getByRole('button', { name, exact: true });
const canvasState = (page) =>
  page.locator('canvas').evaluate((canvas) => {
    const [r, g, b] = canvas.getContext('2d').getImageData(60, 60, 1, 1).data;
    return { frame: canvas.dataset.frame, tick: canvas.dataset.tick, colour: r > 150 && b < 100 ? 'red' : b > 150 && r < 100 ? 'blue' : `${r},${g},${b}` };
  });

/** Waits until no tick runs and the page does not play: "Step script" is enabled again. */
const idle = (page, timeout = 30_000) => page.waitForFunction(() => !document.querySelector('#script-step').disabled, undefined, { timeout });

// The one-second deadline ends a run through the page's timer or the engine's interrupt, whichever comes first.
const TIMED_OUT = /: (Frame execution timed out|Script engine work limit exceeded)\.$/;

/**
 * Presses a control, waits for `settled`, and expects the status `expected`.
 * A dispatch that passed the page's one-second deadline on a loaded machine
 * shows its time-out and keeps the last good checkpoint; the press is then
 * repeated, as a user would, at most twice.
 */
async function pressUntil(page, press, settled, expected) {
  for (let attempt = 0; ; attempt++) {
    await press();
    await settled();
    const text = await status(page).textContent();
    if (attempt < 2 && TIMED_OUT.test(text) && !expected.test(text)) continue;
    assert.match(text, expected);
    return;
  }
}

async function sendJson(page, text) {
  await page.getByRole('textbox', { name: 'Script input JSON' }).evaluate((input, value) => (input.value = value), text);
  await button(page, 'Send JSON').click();
}

describe('interactive script HTML', () => {
  let exported;
  before(async () => {
    exported = await exportInteractive();
  });

  it('downloads one page under the strict policy with the controls, the program and the runtime', () => {
    assert.equal(exported.name, 'Scripted_ demo-interactive.html');
    const { text } = exported;
    assert.match(text, /^<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<meta http-equiv="Content-Security-Policy" content="([^"]*)">/);
    assert.equal(/content="([^"]*)"/.exec(text)[1], POLICY);
    assert.match(text, /<section class="script-controls" aria-label="Script playback">/);
    assert.match(text, /<script id="script-program" type="application\/json">\{"config":\{"duration":24,"fps":12,"seed":0/);
    assert.equal(text.match(/<\/script/gi).length, 3, 'the player, the program and the runtime close their own elements only');
  });

  it('runs the saved scripts offline: step, JSON input, play, pause and a failing script', async () => {
    const { page, requests } = await openOffline(exported.path);
    await waitForStatus(page, READY);
    assert.deepEqual(await canvasState(page), { frame: undefined, tick: undefined, colour: 'red' });
    for (const name of ['Play scripts', 'Step script', 'Send JSON']) assert.equal(await button(page, name).isEnabled(), true, name);

    // The first frame's script jumps to frame 3 and stops there.
    await pressUntil(page, () => button(page, 'Step script').click(), () => idle(page), /^Frame 3 · Tick 1$/);
    assert.deepEqual(await canvasState(page), { frame: '2', tick: '1', colour: 'blue' });

    // JSON input enters the current frame again; refused input runs nothing.
    await pressUntil(page, () => sendJson(page, '{"note":"hello"}'), () => idle(page), /^Frame 3 · Tick 2$/);
    await sendJson(page, '[]');
    await waitForStatus(page, /^Script state root must be an object\.$/);
    await sendJson(page, 'x'.repeat(65_537));
    await waitForStatus(page, /^Script input exceeds 65,536 characters\.$/);
    assert.equal((await canvasState(page)).tick, '2');

    // Play runs ticks one after another until paused; stepping and input wait meanwhile.
    await button(page, 'Play scripts').click();
    await button(page, 'Pause scripts').waitFor();
    assert.equal(await button(page, 'Step script').isDisabled(), true);
    assert.equal(await button(page, 'Send JSON').isDisabled(), true);
    await pressUntil(page, async () => {
      if (await button(page, 'Play scripts').isVisible()) await button(page, 'Play scripts').click();
    }, () => page.waitForFunction(() => Number(document.querySelector('canvas').dataset.tick) >= 5 || document.querySelector('#script-play').textContent === 'Play scripts'), /^Frame \d+ · Tick \d+$/);
    await button(page, 'Pause scripts').click();
    await button(page, 'Play scripts').waitFor();
    await idle(page);
    const paused = (await canvasState(page)).tick;
    // A check that nothing happens: at 12 frames a second, play going on would
    // run several ticks within this window.
    await page.waitForTimeout(400);
    assert.equal((await canvasState(page)).tick, paused, 'no tick runs once paused');
    assert.match(await status(page).textContent(), /^(Frame \d+ · Tick \d+|Script playback paused\.)$/);

    // Playing on reaches the first frame again, whose script now throws: play mode ends with its frame and tick.
    // Frame 3 at tick 2, one frame a tick since: the first frame comes back at tick 24, pause or not.
    await pressUntil(page, () => button(page, 'Play scripts').click(), () => idle(page, 30_000), /^Frame 1, tick 24: Second visit fails\.$/);
    assert.equal(await button(page, 'Play scripts').isEnabled(), true);

    assert.deepEqual(requests, []);
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
    assert.deepEqual(page.messages.filter((message) => message.type === 'error' || message.type === 'pageerror'), []);
  });

  it('keeps every control disabled when the artwork cannot load', async () => {
    const broken = join(folder, 'broken-artwork.html');
    assert.ok(exported.text.includes(PIXEL_PNG));
    writeFileSync(broken, exported.text.split(PIXEL_PNG).join('AAAA'));
    const { page, requests } = await openOffline(broken);
    await waitForStatus(page, /^Artwork could not load\.$/);
    for (const name of ['Play scripts', 'Step script', 'Send JSON']) assert.equal(await button(page, name).isDisabled(), true, name);
    assert.deepEqual(requests, []);
  });
});

// The script preview panel in its symbol scope, in Chromium: the symbol
// timeline's "Inspect local timeline scripts" runs the symbol's own frame
// scripts against its local timeline, steps and runs them, stops at a
// breakpoint of a local frame, keeps a checkpoint, replays the retained
// history and draws the symbol's own artwork, without the main scope's
// downloads. Mouse input on the drawn symbol presses its button, and what the
// script then does to the stage is drawn.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { eventually, openSymbolTimeline, startBrowser } from './harness.mjs';
import { previewControls } from './scriptPreviewControls.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { pcm16Wav } from './wavFixture.mjs';

const FIRST = 'state.count = (typeof state.count === "number" ? state.count : 0) + 1;';
const THIRD = ['const step = 10;', 'state.count = (state.count as number) + step;', 'timeline.stop();'].join('\n');
const rectangle = (id, fill, size) => ({ id, kind: 'rectangle', x: 0, y: 0, width: size, height: size, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });
// A symbol holding the artwork fixture's button "go" (red up, green over, black
// down) at (10, 10) and its blue ball "player" at (60, 10). Its script moves
// the ball down when the button is released over it, hides ball and button
// once it is sent {"hide": true}, and with scripted sound on plays the
// project's sound "tone".
const fixture = JSON.parse(readFileSync(new URL('../../frontend/scripting/fixtures/artworkDocument.json', import.meta.url), 'utf8'));
const BOARD = [
  'timeline.stop();',
  'if (input.type === "pointerup" && input.buttonActivation !== null) stage!.setTransform("player", { x: 60, y: 40, rotation: 0 });',
  'if (input.hide === true) state.hide = true;',
  'if (state.hide === true) {',
  '  stage!.setVisible("player", false);',
  '  stage!.setVisible("go", false);',
  '}',
  'const voice = stage?.sound;',
  'if (voice && voice.positionSamples() === undefined) voice.play("tone");',
].join('\n');
const board = { id: 'board', name: 'Board', width: 100, height: 60, shapes: fixture.layers[0].keys[0].shapes, timeline: { duration: 2, keys: [], frameScripts: [{ frame: 0, source: BOARD }] } };
const project = {
  schemaVersion: 59, id: 'symbol-script-preview-test', name: 'Symbol script preview test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...rectangle('placed', '#000000', 40), kind: 'symbol', symbolId: 'counter' }] }] }],
  assets: [{ id: 'tone', path: 'assets/audio/tone.wav', audio: { name: 'Tone', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 48_000 } }],
  libraryLinks: [{ kind: 'audio', id: 'tone', name: 'tone' }],
  symbols: [
    {
      id: 'counter', name: 'Counter', width: 40, height: 40, shapes: [rectangle('counter-art', '#2a6fdb', 40)],
      timeline: { duration: 4, keys: [], frameScripts: [{ frame: 0, source: FIRST }, { frame: 2, source: THIRD }] },
    },
    ...fixture.symbols,
    board,
  ],
};

let browser;
let page;
let panel;
before(async () => {
  browser = await startBrowser({ oneTab: true });
  page = await openRecoveredEditor(browser, project);
});
after(() => browser?.close());

const { status, press, retried, where, stateOf, fill, pixel } = previewControls(() => panel);
/** The natural size of the drawn artwork and the colour at its middle. */
const drawn = async () => ({ size: await panel.getByRole('img', { name: 'Script preview artwork' }).evaluate((image) => [image.naturalWidth, image.naturalHeight]), middle: await pixel(20, 20) });

describe('symbol script preview', () => {
  it('prepares the symbol scripts in the local inspector and draws the symbol', async () => {
    const { dialog } = await openSymbolTimeline(page, 'Counter');
    await dialog.getByRole('button', { name: 'Inspect local timeline scripts' }).click();
    const inspector = dialog.getByRole('region', { name: 'Local timeline scripts' });
    panel = inspector.locator('.script-preview-panel');
    await panel.waitFor();
    assert.equal(await panel.locator('.script-preview-intro').textContent(), 'Runs the 2 local frame bodies of this symbol captured when the inspector opened, in isolated engines. The draft is not changed.');
    // The main scope's exports and document-wide options are not offered here.
    assert.equal(await panel.locator('.script-preview-downloads').count(), 0);
    assert.equal(await panel.getByText('Run placed symbol frame scripts').count(), 0);
    await panel.getByLabel('Render detached artwork').check();
    await press('Prepare script preview', 'Ready. No scripts have run.', 120_000);
    assert.equal(await where(), 'Frame 1 · Tick 0 · Playing · Entry pending');
    assert.equal(await panel.locator('.script-preview-source').textContent(), FIRST);
    await eventually(() => drawn(), { size: [40, 40], middle: [0x2a, 0x6f, 0xdb] }, 60_000);
  });

  it('steps, runs to a frame and stops at a breakpoint of a local frame', async () => {
    await press('Step script tick', 'Completed 1 script tick.');
    assert.equal(await where(), 'Frame 2 · Tick 1 · Playing · Entry pending');
    assert.deepEqual(await stateOf(), { count: 1 });
    await panel.getByRole('button', { name: 'Capture script checkpoint' }).click();
    assert.equal(await panel.locator('.script-preview-checkpoint').count(), 1);

    await panel.locator('.script-preview-debug-frame').selectOption({ label: 'Frame 3' });
    await fill('Breakpoint line', '2');
    const paused = panel.getByRole('region', { name: 'Paused script' });
    const { text } = await retried(() => panel.getByRole('button', { name: 'Debug script tick' }).click(), () => paused.isVisible(), 60_000);
    assert.equal(await paused.isVisible(), true, `status "${text}" after Debug script tick`);
    assert.equal(await paused.locator('p').first().textContent(), 'Paused before local frame 3, line 2, column 1.');
    assert.deepEqual(await paused.locator('.script-preview-locals li').allTextContents(), ['step: 10 (number)']);
    await panel.getByRole('button', { name: 'Continue script' }).click();
    await eventually(() => status().textContent(), 'Completed 1 script tick.', 30_000);
    assert.deepEqual(await stateOf(), { count: 11 });
    assert.equal(await where(), 'Frame 3 · Tick 2 · Stopped · Entry complete');
    await eventually(() => drawn(), { size: [40, 40], middle: [0x2a, 0x6f, 0xdb] }, 60_000);

    await fill('Input JSON', '{"ignored": true}');
    await press('Send input and step', 'Completed 1 script tick.');
    assert.equal(await where(), 'Frame 3 · Tick 3 · Stopped · Entry complete');
  });

  it('restores the checkpoint and replays the retained history', async () => {
    await panel.getByRole('button', { name: 'Restore script checkpoint' }).click();
    await eventually(() => status().textContent(), 'Checkpoint restored. Use Step or Run to replay.');
    assert.equal(await where(), 'Frame 2 · Tick 1 · Playing · Entry pending');
    assert.deepEqual(await stateOf(), { count: 1 });
    await fill('Stop frame', '3');
    await press('Run to frame', 'Stopped at frame 3 after 1 script tick.');
    assert.equal(await where(), 'Frame 3 · Tick 2 · Playing · Entry pending');
    await press('Step script tick', 'Completed 1 script tick.');
    assert.deepEqual(await stateOf(), { count: 11 });
    await press('Replay retained script history', 'Replay matched 3 ticks and 0 seek inputs.');
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });
});

describe('pointer input and stage changes in the symbol scope', () => {
  const BLUE = [0, 0, 255];
  const WHITE = [255, 255, 255];
  /** The page point over a symbol point of the drawn image (inside its one-pixel border). */
  async function mouseTo(x, y) {
    const image = panel.getByRole('img', { name: 'Script preview artwork' });
    await image.scrollIntoViewIfNeeded();
    const box = await image.boundingBox();
    await page.mouse.move(box.x + 1 + (x * (box.width - 2)) / board.width, box.y + 1 + (y * (box.height - 2)) / board.height);
  }
  const click = async (x, y) => {
    await mouseTo(x, y);
    await page.mouse.down();
    await page.mouse.up();
  };
  const pressed = () => panel.locator('.script-preview-press').textContent();

  it('presses the symbol\'s button with the mouse, drawing Down and Over, and draws the ball where the script moved it', async () => {
    page = await openRecoveredEditor(browser, project);
    const { dialog } = await openSymbolTimeline(page, 'Board');
    await dialog.getByRole('button', { name: 'Inspect local timeline scripts' }).click();
    panel = dialog.getByRole('region', { name: 'Local timeline scripts' }).locator('.script-preview-panel');
    await panel.waitFor();
    for (const label of ['Render detached artwork', 'Capture pointers on artwork', 'Include button target for new pointers']) await panel.getByLabel(label).check();
    await press('Prepare script preview', 'Ready. No scripts have run.', 120_000);
    assert.deepEqual([await pixel(20, 20), await pixel(65, 15)], [[255, 0, 0], BLUE]);

    await click(20, 20);
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'Pressed: Go (pointer 1, lifetime 1)');
    assert.deepEqual(await pixel(20, 20), [0, 0, 0]);
    await press('Deliver next pointer and step', 'Completed 1 script tick.');
    assert.equal(await pressed(), 'No button press active.');
    assert.deepEqual([await pixel(20, 20), await pixel(65, 15), await pixel(65, 45)], [[0, 255, 0], WHITE, BLUE]);
  });

  it('leaves out the ball and the button the script hides, and replays the history', async () => {
    await fill('Input JSON', '{"hide": true}');
    await press('Send input and step', 'Completed 1 script tick.');
    assert.equal((await stateOf()).hide, true);
    assert.deepEqual([await pixel(20, 20), await pixel(65, 45)], [WHITE, WHITE]);
    await press('Replay retained script history', 'Replay matched 3 ticks and 0 seek inputs. 3 JSON inputs replayed.');
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('plays the symbol\'s scripted sound from a chosen WAV', async () => {
    await panel.getByLabel('Enable scripted sound').check();
    await panel.getByLabel('WAV for tone').setInputFiles({ name: 'tone.wav', mimeType: 'audio/wav', buffer: pcm16Wav(48_000, 48_000, (i) => ((i % 200) - 100) * 100) });
    await press('Prepare script preview', 'Ready. No scripts have run.', 120_000);
    await press('Step script tick', 'Completed 1 script tick.');
    assert.ok('$tavrinSound' in (await stateOf()));
    await press('Replay retained script history', 'Replay matched 1 ticks and 0 seek inputs.');
  });
});

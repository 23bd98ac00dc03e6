// The script preview panel in its symbol scope, in Chromium: mouse input on
// the drawn symbol presses its button, what the script then does to the stage
// is drawn, and the symbol's scripted sound plays from a chosen WAV.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openSymbolTimeline, startBrowser } from './harness.mjs';
import { previewControls } from './scriptPreviewControls.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { board, project } from './symbolScriptPreviewFixture.mjs';
import { pcm16Wav } from './wavFixture.mjs';

let browser;
let page;
let panel;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const { press, stateOf, fill, pixel } = previewControls(() => panel);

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

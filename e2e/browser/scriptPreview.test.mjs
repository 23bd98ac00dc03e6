// The script preview panel in Chromium, under the browser build's policy:
// Control > "Preview saved scripts…" over a document whose frames 1 and 4
// carry scripts; prepared, stepped, run to a frame and to a state value, fed
// JSON input, checkpointed and restored, debugged at a breakpoint line,
// rolled back after a failing body, its retained history replayed, and keys
// captured in its target and a text field's text delivered one per tick.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { TEST_FONT_FAMILY, testFontAsset } from './documentFontAsset.mjs';
import { previewControls } from './scriptPreviewControls.mjs';
import { chooseMenuItem, eventually, startBrowser } from './harness.mjs';
import { minimalDocument, openRecoveredEditor } from './recoveredEditor.mjs';

const FIRST = 'state.score = typeof state.score === "number" ? state.score + 1 : 0;\nif (typeof input.key === "string") state.lastKey = `${input.type}:${input.key}`;';
const FOURTH = [
  'const bonus = 2;',
  'state.score = (typeof state.score === "number" ? state.score : 0) + bonus;',
  'timeline.stop();',
  'if (input.fail === true) throw new Error("Broken on purpose");',
].join('\n');
const titleField = {
  ...minimalDocument.layers[0].keys[0].shapes[0], id: 'title', kind: 'text', x: 10, y: 200, width: 200, height: 30, fill: '#000000',
  text: { content: 'Intro', font: TEST_FONT_FAMILY, size: 20, bold: false, italic: false, align: 'left', input: true, dynamicBinding: 'title' },
};
const project = {
  ...minimalDocument,
  id: 'script-preview-test',
  name: 'Script preview test',
  duration: 12,
  layers: [...minimalDocument.layers, { id: 'fields', name: 'Fields', visible: true, locked: false, keys: [{ frame: 0, shapes: [titleField] }] }],
  frameScripts: [{ frame: 0, source: FIRST }, { frame: 3, source: FOURTH }],
  assets: [...minimalDocument.assets, testFontAsset()],
};

let browser;
let page;
let panel;
before(async () => {
  browser = await startBrowser({ oneTab: true });
  page = await openRecoveredEditor(browser, project);
});
after(() => browser?.close());

const { status, press, retried, reachedOrTimedOut, where, stateOf, fill } = previewControls(() => panel);

describe('script preview panel', () => {
  it('opens over the document and prepares the saved scripts', async () => {
    await chooseMenuItem(page, 'Control', 'Preview saved scripts…');
    panel = page.getByRole('dialog', { name: 'Preview saved scripts' });
    await panel.waitFor();
    assert.equal(await status().textContent(), 'Prepare the preview to run the saved scripts.');
    assert.equal(await panel.getByRole('button', { name: 'Step script tick' }).isDisabled(), true);
    await press('Prepare script preview', 'Ready. No scripts have run.', 120_000);
    assert.equal(await where(), 'Frame 1 · Tick 0 · Playing · Entry pending');
    assert.equal(await panel.locator('.script-preview-source').textContent(), FIRST);
  });

  it('steps, runs to a frame and runs to a state value', async () => {
    await press('Step script tick', 'Completed 1 script tick.');
    assert.equal(await where(), 'Frame 2 · Tick 1 · Playing · Entry pending');
    assert.deepEqual(await stateOf(), { score: 0 });

    await fill('Stop frame', '0');
    await press('Run to frame', 'Choose a whole stop frame within this timeline.');
    await fill('Stop frame', '4');
    await fill('Additional stop frames', '6, x');
    await press('Run to frame', 'Additional stop frames must be whole frames separated by commas.');
    await fill('Additional stop frames', '6');
    await press('Run to frame', 'Stopped at frame 4 after 2 script ticks.');
    await press('Run to frame', 'Stopped at frame 4 after 0 script ticks.');

    await fill('State path', 'score');
    await press('Run to state value', 'Use a JSON string array for the state path and a JSON primitive for its value.');
    await fill('State path', '["score"]');
    await fill('State value', '2');
    await press('Run to state value', 'State condition matched at frame 4 after 1 script tick.');
    assert.equal(await where(), 'Frame 4 · Tick 4 · Stopped · Entry complete');
    assert.deepEqual(await stateOf(), { score: 2 });
  });

  it('sends JSON input, captures a checkpoint and restores it after a seek', async () => {
    await fill('Input JSON', '{"key": "a"}');
    await press('Send input and step', 'Completed 1 script tick.');
    assert.deepEqual(await stateOf(), { score: 4 });
    await press('Capture script checkpoint', 'Checkpoint captured for this prepared source snapshot.');
    assert.equal(
      await panel.locator('.script-preview-checkpoint').textContent(),
      'Checkpoint: frame 4, tick 5. Capturing replaces it; preparing again or closing discards it. It stores timeline, seeded random state and JSON state, not a JavaScript heap.',
    );

    await fill('Seek frame', '1');
    await press('Seek stopped and step', 'Completed 1 script tick.');
    assert.equal(await where(), 'Frame 1 · Tick 6 · Stopped · Entry complete');
    assert.deepEqual(await stateOf(), { score: 5 });
    await press('Restore script checkpoint', 'Checkpoint restored. Use Step or Run to replay.');
    assert.equal(await where(), 'Frame 4 · Tick 5 · Stopped · Entry complete');
    assert.deepEqual(await stateOf(), { score: 4 });
  });

  it('pauses at a breakpoint line, shows the call stack and locals, and steps over to the end', async () => {
    await panel.locator('.script-preview-debug-frame').selectOption({ label: 'Frame 4' });
    await fill('Breakpoint line', '2');
    const paused = panel.getByRole('region', { name: 'Paused script' });
    const pausedAt = async (line) => (await paused.isVisible()) && (await paused.locator('p').first().textContent()) === line;
    // Each step runs under the one-second deadline: one past it on a loaded machine rolls the tick
    // back with its time-out, and the user debugs the tick again.
    for (let attempt = 0; ; attempt++) {
      const again = async (reached) => {
        if (reached || attempt === 3) return false;
        await new Promise((resolve) => setTimeout(resolve, 1_000));
        return true;
      };
      const { text } = await retried(() => panel.getByRole('button', { name: 'Debug script tick' }).click(), () => paused.isVisible(), 60_000);
      assert.equal(await paused.isVisible(), true, `status "${text}" after Debug script tick`);
      assert.equal(await paused.locator('p').first().textContent(), 'Paused before frame 4, line 2, column 1.');
      assert.equal(await paused.locator('.script-preview-pause-line').textContent(), FOURTH.split('\n')[1]);
      assert.deepEqual(await paused.locator('.script-preview-stack li').allTextContents(), ['Frame script · line 2, column 1']);
      assert.deepEqual(await paused.locator('.script-preview-locals li').allTextContents(), ['bonus: 2 (number)']);
      await paused.getByRole('button', { name: 'Step Over' }).click();
      const stepped = await reachedOrTimedOut(() => pausedAt('Paused before frame 4, line 3, column 1.'));
      if (await again(stepped)) continue;
      assert.ok(stepped, `status "${await status().textContent()}" after Step Over`);
      await panel.getByRole('button', { name: 'Continue script' }).click();
      const ended = await reachedOrTimedOut(async () => (await status().textContent()) === 'Completed 1 script tick.');
      if (await again(ended)) continue;
      assert.ok(ended, `status "${await status().textContent()}" after Continue script`);
      break;
    }
    assert.deepEqual(await stateOf(), { score: 6 });
    assert.equal(await where(), 'Frame 4 · Tick 6 · Stopped · Entry complete');
  });

  it('rolls a failing body back and offers its source', async () => {
    await fill('Input JSON', '{"fail": true}');
    await press('Send input and step', /^Frame 4, tick 6: Broken on purpose \(source line 4, column \d+; advisory\)$/);
    assert.equal(await where(), 'Frame 4 · Tick 6 · Stopped · Entry complete');
    assert.deepEqual(await stateOf(), { score: 6 });
    assert.equal(await panel.locator('.script-preview-failure p').textContent(), 'The batch was rolled back. The reported frame and tick identify the failed dispatch; source locations, when available, are advisory browser-stack mappings.');
    assert.equal(await panel.getByRole('button', { name: 'Edit failing frame 4 source' }).isVisible(), true);
  });

  it('replays the retained history', async () => {
    await press('Replay retained script history', 'Replay matched 6 ticks and 1 seek inputs. 1 JSON inputs replayed.');
    assert.equal(await where(), 'Frame 4 · Tick 6 · Stopped · Entry complete');
    await press('Reset script preview', 'Reset to the initial preview state.');
    assert.equal(await where(), 'Frame 1 · Tick 0 · Playing · Entry pending');
  });

  it('captures keys in its target and delivers them one per tick', async () => {
    await panel.getByLabel('Capture keys in target').check();
    await panel.getByRole('textbox', { name: 'Key capture target' }).click();
    await page.keyboard.press('a');
    assert.equal(await panel.locator('.script-preview-queue').textContent(), 'Queued input: 2');
    await press('Deliver next key and step', 'Completed 1 script tick.');
    assert.deepEqual(await stateOf(), { score: 0, lastKey: 'keydown:a' });
    assert.equal(await panel.locator('.script-preview-queue').textContent(), 'Queued input: 1');
    await press('Deliver oldest captured input and step', 'Completed 1 script tick.');
    assert.equal(await panel.locator('.script-preview-queue').textContent(), 'Queued input: 0');
    assert.equal(await where(), 'Frame 3 · Tick 2 · Playing · Entry pending');
  });

  it('delivers the text of a field with Ctrl + Enter', async () => {
    const field = panel.getByLabel('Text field title');
    assert.equal(await field.inputValue(), 'Intro');
    const deliver = async () => {
      await field.click();
      await page.keyboard.press('Control+a');
      await page.keyboard.type('Hello');
      await page.keyboard.press('Control+Enter');
    };
    const delivered = async (line) => line === 'Completed 1 script tick.' && (await stateOf()).$tavrinText?.title === 'Hello';
    const { done, text } = await retried(deliver, delivered, 60_000);
    assert.ok(done, `status "${text}" after Ctrl + Enter`);
    assert.deepEqual((await stateOf()).$tavrinText, { title: 'Hello' });
    assert.equal(await panel.getByLabel('Text field title').inputValue(), 'Hello');
  });

  it('downloads the saved scripts as interactive HTML that opens and runs them', async () => {
    const button = panel.getByRole('button', { name: 'Download interactive script HTML', exact: true });
    assert.equal(await button.getAttribute('title'), 'Download interactive HTML for saved scripts using timeline, runtime, state and JSON input');
    const [file] = await Promise.all([page.waitForEvent('download', { timeout: 90_000 }), button.click()]);
    assert.equal(file.suggestedFilename(), 'Script preview test-interactive.html');
    const path = join(mkdtempSync(join(tmpdir(), 'tavrin-preview-')), file.suggestedFilename());
    await file.saveAs(path);
    await eventually(() => status().textContent(), 'Downloaded interactive script HTML.', 30_000);
    assert.match(readFileSync(path, 'utf8'), /^<!doctype html>/i);

    const exported = await browser.newPage();
    await exported.goto(pathToFileURL(path).href);
    const line = exported.locator('#script-status');
    await line.filter({ hasText: /^Ready\. Press Play scripts, Step script or Send JSON to run saved scripts\.$/ }).waitFor({ timeout: 60_000 });
    // The first frame's script runs one tick on the frame it presents; a dispatch past the
    // one-second deadline on a loaded machine keeps the checkpoint, so the user presses again.
    // The deadline ends the run either through the page's timer ("…timed out.") or through the
    // engine's interrupt, which stops the script at the same deadline ("…work limit exceeded.").
    for (let attempt = 0; attempt < 3; attempt++) {
      await exported.getByRole('button', { name: 'Step script', exact: true }).click();
      await exported.waitForFunction(() => !document.querySelector('#script-step').disabled, undefined, { timeout: 60_000 });
      if (!/(timed out|work limit exceeded)\.$/.test(await line.textContent())) break;
    }
    assert.equal(await line.textContent(), 'Frame 1 · Tick 1');
    await exported.context().close();
  });

  it('opens the failing frame in the script editor', async () => {
    await fill('Input JSON', '{"fail": true}');
    await press('Seek stopped and step', 'Completed 1 script tick.');
    await fill('Seek frame', '4');
    await press('Seek stopped and step', 'Completed 1 script tick.');
    await press('Send input and step', /^Frame 4, tick 5: Broken on purpose/);
    await panel.getByRole('button', { name: 'Edit failing frame 4 source' }).click();
    await panel.waitFor({ state: 'detached' });
    const editor = page.getByRole('dialog', { name: 'Edit frame source' });
    await eventually(() => editor.locator('.script-panel-title').textContent(), 'TypeScript for main frame 4', 60_000);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
  });
});

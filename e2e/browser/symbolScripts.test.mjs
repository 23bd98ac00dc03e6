// The frame scripts of a symbol's own timeline in Chromium: "Script…" on a
// grid cell attaches the initial text and opens the local frame source
// editor, typed text is applied to the draft, the inspector lists and checks
// the draft's scripts and opens one at a diagnostic, and Apply of the symbol
// timeline carries the scripts into the project.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, openSymbolTimeline, startBrowser } from './harness.mjs';
import { applySymbolTimeline, openRecoveredEditor } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const rectangle = (id, fill, size = 20) => ({ id, kind: 'rectangle', x: 0, y: 0, width: size, height: size, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });
const project = {
  schemaVersion: 59, id: 'symbol-scripts-test', name: 'Symbol scripts test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...rectangle('placed', '#000000', 40), kind: 'symbol', symbolId: 'box' }] }] }],
  assets: [],
  symbols: [
    {
      id: 'box', name: 'Box', width: 40, height: 40, shapes: [rectangle('box-art', '#2a6fdb', 40)],
      timeline: { duration: 4, keys: [], frameScripts: [{ frame: 0, source: 'timeline.stop();' }] },
    },
    { id: 'plain', name: 'Plain', width: 40, height: 40, shapes: [rectangle('plain-art', '#2a6fdb', 40)] },
  ],
};

const codeOf = (dialog) => dialog.getByRole('region', { name: 'Local frame source' }).locator('.cm-content');

describe('symbol frame scripts', () => {
  it('attaches, edits, checks and applies local frame scripts through the symbol timeline', async () => {
    const page = await openRecoveredEditor(browser, project);
    const { workspace, dialog } = await openSymbolTimeline(page, 'Box');
    // "Script…" on frame 3 of the grid attaches the initial text at once.
    await dialog.getByRole('button', { name: 'Artwork, frame 3, hold' }).click({ button: 'right' });
    await dialog.getByRole('menuitem', { name: 'Script…' }).click();
    const source = dialog.getByRole('region', { name: 'Local frame source' });
    await eventually(() => codeOf(dialog).locator('.cm-line').allTextContents(), ['// Code goes here.', ''], 60_000);
    assert.equal(await source.getByRole('heading').textContent(), 'TypeScript for symbol frame 3');
    assert.deepEqual(await source.getByRole('group', { name: 'Other local frame scripts' }).getByRole('button').allTextContents(), ['Frame 1']);
    assert.equal(await dialog.getByRole('button', { name: 'Undo symbol timeline change' }).isEnabled(), true);

    // Typed text applied to the draft closes the editor with the notice.
    await codeOf(dialog).click();
    await page.keyboard.press('Control+a');
    await page.keyboard.type('const frames: string = timeline.totalFrames;');
    await source.getByRole('button', { name: 'Apply frame source' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Local frame source applied to the draft. Apply the symbol timeline to keep it in the project.' }).waitFor();
    await source.waitFor({ state: 'detached' });

    // The inspector lists both scripts and finds the type error of frame 3.
    await dialog.getByRole('button', { name: 'Inspect local timeline scripts' }).click();
    const inspector = dialog.getByRole('region', { name: 'Local timeline scripts' });
    assert.deepEqual(await inspector.locator('.symbol-local-script-list button').allTextContents(), ['Frame 1', 'Frame 3']);
    assert.equal(await dialog.getByRole('button', { name: 'Edit local frame source' }).isDisabled(), true);
    await inspector.getByRole('button', { name: 'Check local timeline scripts' }).click();
    await inspector.getByRole('status').filter({ hasText: '1 diagnostics. Checked 2 of 2 local bodies.' }).waitFor({ timeout: 120_000 });
    const diagnostic = inspector.locator('.frame-check-diagnostics button');
    assert.deepEqual(await diagnostic.allTextContents(), ["Frame 3, line 1, column 7: Type 'number' is not assignable to type 'string'."]);
    // The diagnostic opens the source editor on frame 3 and closes the inspector.
    await diagnostic.click();
    await inspector.waitFor({ state: 'detached' });
    await eventually(() => codeOf(dialog).innerText(), 'const frames: string = timeline.totalFrames;', 60_000);
    await source.getByRole('button', { name: 'Remove frame source' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Local frame source removed from the draft.' }).waitFor();

    // A changed draft closes an open inspector with its message.
    await dialog.getByRole('button', { name: 'Inspect local timeline scripts' }).click();
    await inspector.waitFor();
    await dialog.getByRole('spinbutton', { name: 'Duration' }).fill('5');
    await dialog.getByRole('spinbutton', { name: 'Duration' }).press('Enter');
    await dialog.getByRole('alert').filter({ hasText: 'Symbol inspector source or context changed. Close and reopen the inspector.' }).waitFor();
    await inspector.waitFor({ state: 'detached' });

    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => each.symbols[0].timeline.duration === 5);
    assert.deepEqual(saved.symbols[0].timeline.frameScripts, [{ frame: 0, source: 'timeline.stop();' }]);
    assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
  });

  it('saves a typed script to the draft on leaving the editor, and leaves the actions disabled for a symbol without a timeline', async () => {
    const page = await openRecoveredEditor(browser, project);
    const plain = await openSymbolTimeline(page, 'Plain');
    assert.equal(await plain.dialog.getByRole('button', { name: 'Edit local frame source' }).isDisabled(), true);
    assert.equal(await plain.dialog.getByRole('button', { name: 'Inspect local timeline scripts' }).isDisabled(), true);
    await plain.dialog.getByRole('button', { name: 'Cancel symbol timeline' }).click();
    await plain.workspace.getByRole('button', { name: 'Cancel symbol editing' }).click();
    await plain.workspace.waitFor({ state: 'detached' });

    const { workspace, dialog } = await openSymbolTimeline(page, 'Box');
    await dialog.getByRole('button', { name: 'Edit local frame source' }).click();
    const source = dialog.getByRole('region', { name: 'Local frame source' });
    await eventually(() => codeOf(dialog).innerText(), 'timeline.stop();', 60_000);
    await codeOf(dialog).click();
    await page.keyboard.press('End');
    await page.keyboard.type(' timeline.play();');
    // Leaving the code editor saves to the draft; closing then needs no save.
    await dialog.getByRole('button', { name: 'Close local source editor' }).click();
    await source.waitFor({ state: 'detached' });
    const saved = await applySymbolTimeline(page, workspace, dialog, (each) => each.symbols[0].timeline.frameScripts[0].source !== 'timeline.stop();');
    assert.deepEqual(saved.symbols[0].timeline.frameScripts, [{ frame: 0, source: 'timeline.stop(); timeline.play();' }]);
  });
});

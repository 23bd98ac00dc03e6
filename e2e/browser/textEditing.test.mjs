// On-canvas text editing in Chromium: the Text tool creates a text box by a
// click, typing goes into it and finishing records one "Create text" step;
// a word selected by a double click is made bold with Ctrl+B; the editor's
// own undo takes back a burst of typing in one step; the Text panel's content
// field catches up with the typing.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { undoLabel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const editorArea = (page) => page.getByLabel('Edit text on canvas');

/** Opens a text by a Text-tool click at a stage point (CSS pixels from the stage's corner). */
async function textClick(page, x, y) {
  await page.locator('button[data-drawing-tool="text"]').click();
  const box = await page.locator('#drawing-stage').boundingBox();
  await page.mouse.click(box.x + x, box.y + y);
  await page.getByRole('region', { name: 'On-canvas text editing' }).waitFor();
}

/** Painted (not near-white) pixels of the stage around a point, as the stage canvas shows them. */
function inkAround(page, x, y, width, height) {
  return page.evaluate(
    ([left, top, w, h]) => {
      const canvas = document.getElementById('drawing-stage');
      const d = window.devicePixelRatio || 1;
      const pixels = canvas.getContext('2d').getImageData(left * d, top * d, w * d, h * d).data;
      let ink = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] < 600) ink += 1;
      return ink;
    },
    [x, y, width, height],
  );
}

/** The bounds (CSS pixels) of everything the editing overlay shows, or null when it is blank. */
function overlayInk(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector('.text-editing canvas');
    const d = window.devicePixelRatio || 1;
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        if (data[(y * width + x) * 4 + 3] === 0) continue;
        left = Math.min(left, x);
        top = Math.min(top, y);
        right = Math.max(right, x + 1);
        bottom = Math.max(bottom, y + 1);
      }
    }
    return left > right ? null : { left: left / d, top: top / d, right: right / d, bottom: bottom / d };
  });
}

describe('on-canvas text editing', () => {
  it('creates a text box by a click, types into it and finishes as one "Create text" step', async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Edit text on canvas');
    await page.keyboard.type('Hello');
    await page.keyboard.press('Escape');
    await page.locator('.text-editing').waitFor({ state: 'detached' });
    assert.equal(await undoLabel(page), 'Undo Create text');
    // The Text tool's press on the new text opens it again with its content.
    await textClick(page, 205, 165);
    assert.equal(await editorArea(page).inputValue(), 'Hello');
    await page.keyboard.press('Shift+Escape');
    await page.locator('.text-editing').waitFor({ state: 'detached' });
    assert.equal(await undoLabel(page), 'Undo Create text');
  });

  it('creates a text wrapped at the width of a Text-tool drag, and a double click on a corner lets it grow again', async () => {
    const page = await browser.openEditor();
    await page.locator('button[data-drawing-tool="text"]').click();
    const box = await page.locator('#drawing-stage').boundingBox();
    const zoom = Number(await page.locator('.stage-zoom').inputValue());
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 180, box.y + 110, { steps: 4 });
    await page.mouse.move(box.x + 260, box.y + 120, { steps: 4 });
    await page.mouse.up();
    await page.getByRole('region', { name: 'On-canvas text editing' }).waitFor();
    const wrap = page.getByLabel('Text wrap width');
    assert.ok(Math.abs(Number(await wrap.inputValue()) - 160 / zoom) < 0.01);
    await page.keyboard.type('one two three four five six');
    // The top-right corner handle of the box, at the drag's right end.
    await page.mouse.dblclick(box.x + 260, box.y + 100);
    assert.equal(await wrap.inputValue(), '0');
    await page.keyboard.press('Escape');
    await waitForUndoLabel(page, 'Undo Create text');
  });

  it('makes a double-clicked word bold with Ctrl+B and records "Edit text"', async () => {
    const page = await browser.openEditor();
    await textClick(page, 100, 150);
    await page.keyboard.type('ab WIDE');
    await page.keyboard.press('Escape');
    await waitForUndoLabel(page, 'Undo Create text');
    const regular = await inkAround(page, 90, 140, 300, 60);
    await textClick(page, 105, 165);
    const box = await page.locator('#drawing-stage').boundingBox();
    // Two quick presses on the last word select it.
    await page.mouse.dblclick(box.x + 100 + 60, box.y + 165);
    assert.equal(await editorArea(page).evaluate((area) => area.value.slice(area.selectionStart, area.selectionEnd)), 'WIDE');
    await page.keyboard.press('Control+b');
    await page.keyboard.press('Escape');
    await waitForUndoLabel(page, 'Undo Edit text');
    assert.ok((await inkAround(page, 90, 140, 300, 60)) > regular, 'the bold word covers more of the stage');
  });

  it('styles the characters selected on the canvas from the text panel while editing', async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    await page.keyboard.type('Hello');
    await page.keyboard.press('Escape');
    await waitForUndoLabel(page, 'Undo Create text');
    assert.equal(await page.getByRole('button', { name: 'Clear all range formatting' }).isDisabled(), true);
    await textClick(page, 205, 165);
    await page.keyboard.press('Control+a');
    await page.getByLabel('Text bold').check();
    assert.equal(await page.locator('.text-editing').count(), 1, 'the panel does not end the session');
    const box = await page.locator('#drawing-stage').boundingBox();
    await page.mouse.click(box.x + 20, box.y + 400);
    await waitForUndoLabel(page, 'Undo Edit text');
    // The whole text is one bold run now; a further Text-tool click opened a new text at the press.
    await page.keyboard.press('Shift+Escape');
    await page.locator('button[data-drawing-tool="select"]').click();
    await page.mouse.click(box.x + 205, box.y + 165);
    assert.equal(await page.getByRole('button', { name: 'Clear all range formatting' }).isDisabled(), false);
  });

  it('says that Size with only a caret applies to the text typed next', async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    await page.keyboard.type('Hello');
    const hint = page.locator('.text-format-hint');
    assert.equal(
      await hint.textContent(),
      'No characters are selected: Size, Bold, Italic, the font and Text color apply to the text you type next at the caret. Select characters to change them.',
    );
    const size = page.getByLabel('Text size');
    await size.fill('48');
    await size.press('Enter');
    assert.equal(await size.inputValue(), '48');
    await page.getByLabel('Edit text on canvas').focus();
    await page.keyboard.type('!');
    await page.keyboard.press('Shift+ArrowLeft');
    // The typed character carries the size; with it selected the hint speaks of selected characters.
    assert.equal(await size.inputValue(), '48');
    assert.match(await hint.textContent(), /^Select characters on the canvas/);
  });

  it('sets a new text bold from the panel before typing, keeping the keyboard in the editor', async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    await page.getByLabel('Text bold').check();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Edit text on canvas');
    await page.keyboard.type('Hi');
    await page.keyboard.press('Escape');
    await waitForUndoLabel(page, 'Undo Create text');
    await page.locator('button[data-drawing-tool="select"]').click();
    const box = await page.locator('#drawing-stage').boundingBox();
    await page.mouse.click(box.x + 205, box.y + 165);
    assert.equal(await page.getByLabel('Text bold').isChecked(), true);
  });

  it('keeps an input method composition going when the stage is pressed outside the text', async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', { text: 'ka', selectionStart: 2, selectionEnd: 2 });
    const box = await page.locator('#drawing-stage').boundingBox();
    await page.mouse.click(box.x + 20, box.y + 400);
    await page.locator('.text-editing-alert', { hasText: 'Finish the current text composition before leaving the text field.' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Edit text on canvas');
    await cdp.send('Input.insertText', { text: 'か' });
    assert.equal(await editorArea(page).inputValue(), 'か');
    await page.keyboard.press('Escape');
    await waitForUndoLabel(page, 'Undo Create text');
  });

  it('opens a selected text on a double click with the Selection tool', async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    await page.keyboard.type('Hello');
    await page.keyboard.press('Escape');
    await waitForUndoLabel(page, 'Undo Create text');
    await page.locator('button[data-drawing-tool="select"]').click();
    const box = await page.locator('#drawing-stage').boundingBox();
    await page.mouse.click(box.x + 205, box.y + 165);
    await page.mouse.dblclick(box.x + 205, box.y + 165);
    await page.getByRole('region', { name: 'On-canvas text editing' }).waitFor();
    assert.equal(await editorArea(page).inputValue(), 'Hello');
  });

  it('undoes a burst of typing in one step of its own, leaving the document alone until it finishes', async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    await page.keyboard.type('abc');
    await page.keyboard.press('Control+z');
    assert.equal(await editorArea(page).inputValue(), '');
    await page.keyboard.press('Control+Shift+z');
    assert.equal(await editorArea(page).inputValue(), 'abc');
    assert.equal(await page.locator('.text-editing').count(), 1);
    await page.keyboard.press('Tab');
    await waitForUndoLabel(page, 'Undo Create text');
  });

  it("shows the text typed on the canvas in the Text panel's content field once typing pauses, and at once when the field takes the focus", async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    await page.keyboard.type('Hello');
    await page.waitForFunction(() => document.querySelector('textarea[aria-label="Text content"]')?.value === 'Hello');
    await page.keyboard.type(' there');
    const content = page.getByLabel('Text content');
    await content.evaluate((area) => area.focus());
    assert.equal(await content.inputValue(), 'Hello there');
    assert.equal(await page.locator('.text-editing').count(), 1, 'the panel belongs to the editing session');
  });

  it('leaves nothing of an earlier selection or a wider box on the editing overlay', async () => {
    const page = await browser.openEditor();
    await textClick(page, 200, 150);
    await page.keyboard.type('Hello wide world');
    const typed = await overlayInk(page);
    await page.keyboard.press('Control+a');
    const selected = await overlayInk(page);
    assert.ok(selected && typed && selected.right >= typed.right - 1);
    // Collapsed at the start: the caret, the box and its handles only; no selection left inside the box.
    await page.keyboard.press('Home');
    const collapsed = await overlayInk(page);
    assert.deepEqual(collapsed, typed);
    const inner = await page.evaluate(([left, top, right, bottom]) => {
      const canvas = document.querySelector('.text-editing canvas');
      const d = window.devicePixelRatio || 1;
      const { data } = canvas.getContext('2d').getImageData(left * d, top * d, (right - left) * d, (bottom - top) * d);
      let ink = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) ink += 1;
      return ink;
    }, [collapsed.left + 20, collapsed.top + 8, collapsed.right - 8, collapsed.bottom - 8]);
    assert.equal(inner, 0);
    // A narrower text: the old right edge and its handles are gone.
    await page.keyboard.press('End');
    for (let i = 0; i < 'wide world'.length; i += 1) await page.keyboard.press('Backspace');
    const narrow = await overlayInk(page);
    assert.equal(await editorArea(page).inputValue(), 'Hello ');
    assert.ok(narrow.right < typed.right - 30, `the overlay still shows ink up to ${narrow.right} (box was up to ${typed.right})`);
    await page.keyboard.press('Shift+Escape');
  });
});

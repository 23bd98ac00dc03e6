// The text panel's controls in Chromium: each changes the selected text as
// one undo step with its own label and shows the held value; a range chosen
// in the content field is formatted, upper-cased and kept selected.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

async function menu(page, name, label) {
  await page.locator(`button[data-application-menu="${name}"]`).click();
  await page.locator(`#application-menu-${name} .menu-item`).filter({ has: page.locator('.menu-label', { hasText: label }) }).first().click();
}

async function pasteText(page, text) {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url });
  await page.evaluate((content) => navigator.clipboard.writeText(content), text);
  await menu(page, 'Edit', 'Paste image or text from clipboard');
  await page.locator('.text-properties').waitFor();
}

const field = (page, name) => page.getByLabel(name, { exact: true });

async function commit(page, name, value) {
  await field(page, name).fill(value);
  await field(page, name).press('Tab');
}

/** Selects a range of the content field as a pointer would, so the panel records it. */
async function selectContent(page, start, end) {
  await field(page, 'Text content').evaluate((area, [from, to]) => {
    area.focus();
    area.setSelectionRange(from, to);
    area.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
  }, [start, end]);
}

/** The runs of the pasted text, once the recovery cache holds `expected`. */
async function waitForRuns(page, expected) {
  const runs = await page
    .waitForFunction(
      (wanted) => {
        const text = localStorage.getItem('tavrin-recovery-v1');
        const shapes = text ? JSON.parse(text).project.layers.flatMap((layer) => layer.keys.flatMap((key) => key.shapes)) : [];
        const shape = shapes.find((candidate) => candidate.kind === 'text');
        const runs = shape?.text.runs ?? [];
        return JSON.stringify(runs) === JSON.stringify(wanted) ? runs : null;
      },
      expected,
      { timeout: 5000 },
    )
    .catch(() => null);
  assert.ok(runs, `runs ${JSON.stringify(expected)}`);
}

describe('the text panel controls', () => {
  it('change the selected text one labelled step at a time', async () => {
    const page = await browser.openEditor();
    await pasteText(page, 'Hello world');
    assert.equal(await page.locator('.text-panel-heading').textContent(), 'STATIC TEXT');
    const numbers = [
      ['Text wrap width', '200000', '100000'],
      ['Text line spacing', '150', '150'],
      ['Text word spacing', '500', '200'],
      ['Text size', '0', '32'],
      ['Text size', '2000', '1000'],
    ];
    for (const [name, typed, shown] of numbers) {
      await commit(page, name, typed);
      await waitForUndoLabel(page, 'Undo Edit text');
      assert.equal(await field(page, name).inputValue(), shown, name);
    }
    const choices = [
      ['Text direction', 'rtl'],
      ['Text kerning', 'none'],
      ['Text alignment', 'center'],
    ];
    for (const [name, value] of choices) {
      await field(page, name).selectOption(value);
      await waitForUndoLabel(page, 'Undo Edit text');
      assert.equal(await field(page, name).inputValue(), value, name);
    }
    for (const name of ['Text bold', 'Text italic']) {
      await field(page, name).check();
      await waitForUndoLabel(page, 'Undo Edit text');
    }
    await field(page, 'Text color').evaluate((input) => {
      input.value = '#336699';
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await waitForUndoLabel(page, 'Undo Text color');
    assert.equal(await field(page, 'Text color').getAttribute('title'), 'Character color');
  });

  it('sets, refuses and removes a dynamic binding', async () => {
    const page = await browser.openEditor();
    await pasteText(page, 'Score');
    await commit(page, 'Dynamic text binding', '  score ');
    await waitForUndoLabel(page, 'Undo Change text binding');
    assert.equal(await page.locator('.text-panel-heading').textContent(), 'DYNAMIC TEXT');
    await page.getByLabel('Editable in script preview').check();
    assert.equal(await page.locator('.text-panel-heading').textContent(), 'INPUT TEXT');
    await commit(page, 'Dynamic text binding', '9lives');
    await page.locator('.notice.error', { hasText: 'Use up to 64 letters, digits or underscores, starting with a letter or underscore.' }).waitFor();
    assert.equal(await field(page, 'Dynamic text binding').inputValue(), 'score');
    await commit(page, 'Dynamic text binding', '');
    assert.equal(await page.locator('.text-panel-heading').textContent(), 'STATIC TEXT');
    assert.equal(await page.getByLabel('Editable in script preview').count(), 0);
  });

  it('applies each range control to the characters chosen in the content field', async () => {
    const page = await browser.openEditor();
    await pasteText(page, 'Hello world');
    await commit(page, 'Range letter spacing', '12');
    await commit(page, 'Range word spacing', '30');
    await field(page, 'Range kerning').selectOption('none');
    await commit(page, 'Range font', 'Georgia');
    await field(page, 'Range color').evaluate((input) => {
      input.value = '#00aa00';
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await selectContent(page, 0, 5);
    const steps = [
      ['Italic selection', { italic: true }],
      ['Upright selection', { italic: false }],
      ['Apply range letter spacing', { italic: false, letterSpacing: 12 }],
      ['Apply range word spacing', { italic: false, letterSpacing: 12, wordSpacing: 30 }],
      ['Apply range kerning', { italic: false, letterSpacing: 12, wordSpacing: 30, kerning: 'none' }],
      ['Inherit range spacing', { italic: false }],
      ['Apply range font', { italic: false, font: 'Georgia' }],
      ['Apply range color', { italic: false, font: 'Georgia', color: '#00aa00' }],
      ['Inherit range paint', { italic: false, font: 'Georgia' }],
      ['Unbold selection', { bold: false, italic: false, font: 'Georgia' }],
    ];
    for (const [button, style] of steps) {
      await page.getByRole('button', { name: button, exact: true }).click();
      await waitForRuns(page, [{ start: 0, end: 5, style }]);
    }
    await page.getByRole('button', { name: 'Clear selected formatting', exact: true }).click();
    await waitForRuns(page, []);
    await waitForUndoLabel(page, 'Undo Edit text');
  });

  it('formats, clears and upper-cases a range chosen in the content field', async () => {
    const page = await browser.openEditor();
    await pasteText(page, 'Hello world');
    const clearAll = page.getByRole('button', { name: 'Clear all range formatting', exact: true });
    assert.equal(await clearAll.isDisabled(), true, 'a text without runs has no range formatting to clear');
    assert.equal(await page.getByRole('button', { name: 'Bold selection', exact: true }).isDisabled(), true);
    await commit(page, 'Text content', 'Hello there world');
    await waitForUndoLabel(page, 'Undo Edit text');
    await selectContent(page, 6, 11);
    await page.getByRole('button', { name: 'Bold selection', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Edit text');
    assert.equal(await clearAll.isDisabled(), false);
    await commit(page, 'Range size', '48');
    await selectContent(page, 0, 5);
    await page.getByRole('button', { name: 'Apply range size', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Edit text');
    await clearAll.click();
    assert.equal(await clearAll.isDisabled(), true);
    await selectContent(page, 12, 17);
    await page.getByRole('button', { name: 'Uppercase selection', exact: true }).click();
    const content = field(page, 'Text content');
    assert.deepEqual(await content.evaluate((area) => [area.selectionStart, area.selectionEnd, document.activeElement === area]), [12, 17, true]);
    assert.equal(await content.inputValue(), 'Hello there WORLD');
    await waitForUndoLabel(page, 'Undo Edit text');
  });
});

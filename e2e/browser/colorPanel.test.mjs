// The colour panel in Chromium: the hex field, the palette of swatches kept
// from one run to the next, and colours applied to the stage background.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

async function startEditor(page) {
  await page.locator('#startup-open').click();
  await page.locator('#startup-screen').waitFor({ state: 'detached' });
}

/** The editor on storage that holds only what `seed(argument)` puts there. */
const openEditor = (seed, argument) => browser.openEditor({ seed, seedArgument: argument });

const menuButton = (name) => `button[data-application-menu="${name}"]`;
const panel = (page) => page.getByRole('group', { name: 'Color controls' });
const palette = (page) => panel(page).getByRole('group', { name: 'Palette swatches' }).locator('button');
const paletteLabels = (page) => palette(page).evaluateAll((buttons) => buttons.map((button) => button.getAttribute('aria-label')));
const pressedSwatches = (page) => palette(page).evaluateAll((buttons) => buttons.filter((button) => button.getAttribute('aria-pressed') === 'true').map((button) => button.title));
const stageColor = (page) => page.getByRole('region', { name: 'Document settings' }).getByLabel('Stage color', { exact: true }).inputValue();
const storedPalette = async (page) => JSON.parse(await page.evaluate(() => localStorage.getItem('tavrin-color-swatches-v1')));

async function undoLabel(page) {
  await page.locator(menuButton('Edit')).click();
  const text = await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).locator('.menu-label').textContent();
  await page.keyboard.press('Escape');
  return text;
}

async function undo(page) {
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('Control+z');
}

/** Types text into the hex field and leaves it with Enter. */
async function enterHex(page, text) {
  const field = panel(page).locator('input.hex-field');
  await field.fill(text);
  await field.press('Enter');
}

const defaultPalette = [
  'FFFFFF', 'EEEEEE', 'CCCCCC', 'AAAAAA', '888888', '666666', '333333', '000000',
  'FFD6D6', 'FFE2BE', 'FFF5BB', 'DBF4BB', 'BCF3ED', 'CAE6FF', 'DDD6FF', 'F9C9EA',
  'FF8585', 'FFB560', 'FFE46B', 'A3DF71', '5BDCD0', '78BBFF', 'A49AFC', 'EF91D1',
  'F34246', 'F28126', 'F3C522', '64B634', '22ABA2', '2389ED', '7562E8', 'DA55B1',
  'BE2431', 'B75014', 'AD830B', '3B821F', '117C76', '185BAD', '4D38B7', 'A73583',
  '741A25', '743811', '64500B', '264E19', '144A49', '153669', '34266A', '652752',
].map((hex) => `Palette #${hex}`);

describe('the palette', () => {
  const storedCases = [
    { name: 'nothing stored gives the 48 default colours', stored: null, labels: defaultPalette },
    { name: 'a stored palette with one invalid entry gives the default colours', stored: ['#123456', 'teal'], labels: defaultPalette },
    { name: 'a stored palette that is not a list gives the default colours', stored: { colors: ['#123456'] }, labels: defaultPalette },
    { name: 'three- and six-digit spellings of one colour load as one swatch', stored: ['#abc', '#AABBCC', 'aabbcc', ' 123456 '], labels: ['Palette #AABBCC', 'Palette #123456'] },
  ];
  for (const { name, stored, labels } of storedCases) {
    it(name, async () => {
      const page = await openEditor((value) => {
        if (value !== null) localStorage.setItem('tavrin-color-swatches-v1', JSON.stringify(value));
      }, stored);
      assert.deepEqual(await paletteLabels(page), labels);
      assert.deepEqual(await palette(page).evaluateAll((buttons) => buttons.map((button) => button.title)), labels.map((label) => label.slice('Palette '.length)));
    });
  }

  it('adds the current colour, removes and edits swatches, resets, and keeps the palette across a reload', async () => {
    const page = await openEditor();
    const add = panel(page).getByRole('button', { name: 'Add current color' });
    assert.equal(await panel(page).getByLabel('Color target').inputValue(), 'drawing-fill');
    await enterHex(page, '#123456');
    await page.waitForFunction(() => document.querySelector('input.hex-field').value === '#123456');
    assert.equal(await add.isEnabled(), true);
    await add.click();
    assert.deepEqual(await paletteLabels(page), [...defaultPalette, 'Palette #123456']);
    assert.equal(await add.isDisabled(), true);
    assert.deepEqual(await pressedSwatches(page), ['#123456']);

    await page.reload();
    await startEditor(page);
    assert.deepEqual(await paletteLabels(page), [...defaultPalette, 'Palette #123456']);

    const toggle = panel(page).getByRole('button', { name: 'Edit swatches' });
    await toggle.click();
    const done = panel(page).getByRole('button', { name: 'Done editing' });
    assert.equal(await done.getAttribute('aria-pressed'), 'true');
    assert.equal(await panel(page).getByLabel('Color target').isDisabled(), true);
    assert.equal(await panel(page).locator('input.hex-field').getAttribute('aria-label'), 'Palette swatch hex');
    await palette(page).last().click();
    assert.deepEqual(await pressedSwatches(page), ['#123456']);
    await panel(page).getByRole('button', { name: 'Remove swatch' }).click();
    assert.deepEqual(await paletteLabels(page), defaultPalette);
    // The nearest remaining swatch is chosen.
    assert.deepEqual(await pressedSwatches(page), ['#652752']);

    // Editing a swatch into a colour the palette holds removes the repeat and chooses the copy.
    await enterHex(page, 'fff');
    await page.waitForFunction(() => document.querySelectorAll('[aria-label="Palette swatches"] button').length === 47);
    assert.deepEqual(await paletteLabels(page), defaultPalette.slice(0, -1));
    assert.deepEqual(await pressedSwatches(page), ['#FFFFFF']);
    assert.deepEqual(await storedPalette(page), defaultPalette.slice(0, -1).map((label) => label.slice('Palette '.length).toLowerCase()));

    await page.reload();
    await startEditor(page);
    assert.deepEqual(await paletteLabels(page), defaultPalette.slice(0, -1));
    await panel(page).getByRole('button', { name: 'Edit swatches' }).click();
    await panel(page).getByRole('button', { name: 'Reset palette' }).click();
    assert.deepEqual(await paletteLabels(page), defaultPalette);
    assert.deepEqual(await pressedSwatches(page), ['#FFFFFF']);
    await panel(page).getByRole('button', { name: 'Done editing' }).click();
    assert.equal(await panel(page).locator('input.hex-field').getAttribute('aria-label'), 'Paint hex');
    assert.equal(await storedPalette(page).then((colors) => colors.length), 48);
  });
});

describe('the stage background', () => {
  async function chooseStage(page) {
    await panel(page).getByLabel('Color target').selectOption({ label: 'Stage background' });
    await page.waitForFunction(() => document.querySelector('input.hex-field').value === '#FFFFFF');
  }

  const hexCases = [
    { typed: '2389ed', applied: '#2389ed' },
    { typed: ' #ABC ', applied: '#aabbcc' },
    { typed: '2389e', applied: null },
    { typed: '#12345g', applied: null },
  ];
  for (const { typed, applied } of hexCases) {
    it(`hex "${typed}" ${applied ? `sets ${applied} as one undo step` : 'is refused with the hint'}`, async () => {
      const page = await openEditor();
      await chooseStage(page);
      await enterHex(page, typed);
      const hint = panel(page).locator('.hint[role="status"]');
      if (applied === null) {
        await hint.waitFor();
        assert.equal(await hint.textContent(), 'Enter a hex color such as #2389ED.');
        assert.equal(await stageColor(page), '#ffffff');
        assert.equal(await undoLabel(page), 'Undo');
        // The next input clears the hint.
        await panel(page).locator('input.hex-field').press('End');
        await panel(page).locator('input.hex-field').press('Backspace');
        await hint.waitFor({ state: 'detached' });
        return;
      }
      await page.waitForFunction((color) => document.querySelector('input.hex-field').value === color, applied.toUpperCase());
      assert.equal(await stageColor(page), applied);
      assert.equal(await hint.count(), 0);
      assert.equal(await undoLabel(page), 'Undo Change stage color');
      await undo(page);
      assert.equal(await stageColor(page), '#ffffff');
      assert.equal(await undoLabel(page), 'Undo');
    });
  }

  it('a palette swatch sets the background as one undo step, and an unchanged value records nothing', async () => {
    const page = await openEditor();
    await chooseStage(page);
    assert.deepEqual(await pressedSwatches(page), ['#FFFFFF']);
    await enterHex(page, '#ffffff');
    assert.equal(await undoLabel(page), 'Undo');

    await panel(page).getByRole('button', { name: 'Palette #2389ED' }).click();
    await page.waitForFunction(() => document.querySelector('input.hex-field').value === '#2389ED');
    assert.equal(await stageColor(page), '#2389ed');
    assert.deepEqual(await pressedSwatches(page), ['#2389ED']);
    assert.equal(await undoLabel(page), 'Undo Change stage color');
    assert.equal(await page.locator('.statusbar .status-text').textContent(), 'Change stage color');

    await undo(page);
    await page.waitForFunction(() => document.querySelector('input.hex-field').value === '#FFFFFF');
    assert.equal(await stageColor(page), '#ffffff');
    assert.deepEqual(await pressedSwatches(page), ['#FFFFFF']);
    assert.equal(await undoLabel(page), 'Undo');
  });
});

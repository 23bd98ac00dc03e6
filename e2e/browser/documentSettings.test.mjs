// The document settings section in Chromium: each change one undo step,
// out-of-range values springing back, and the canvas resize with its
// handles, Accept, Cancel and Escape.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const openEditor = (viewport) => browser.openEditor({ viewport });

const menuButton = (name) => `button[data-application-menu="${name}"]`;
const section = (page) => page.getByRole('region', { name: 'Document settings' });
const field = (page, label) => section(page).getByLabel(label, { exact: true });
const handle = (page, name) => page.getByRole('button', { name: `Resize canvas from ${name}`, exact: true });

async function values(page) {
  const read = (label) => field(page, label).inputValue();
  return { width: await read('Width'), height: await read('Height'), fps: await read('FPS'), frames: await read('Frames'), color: await read('Stage color') };
}

async function undoLabel(page) {
  await page.locator(menuButton('Edit')).click();
  const text = await page.locator('#application-menu-Edit .menu-item', { hasText: /^Undo/ }).locator('.menu-label').textContent();
  await page.keyboard.press('Escape');
  return text;
}

async function enter(page, label, text) {
  const input = field(page, label);
  if (label === 'Stage color') return input.fill(text);
  await input.fill(text);
  await input.press('Tab');
}

const start = { width: '960', height: '540', fps: '24', frames: '48', color: '#ffffff' };

describe('document settings', () => {
  it('shows the section while nothing is selected and refuses values out of range, naming the range', async () => {
    const page = await openEditor();
    assert.equal(await page.getByRole('button', { name: 'Collapse Document settings panel' }).textContent(), '▾ DOCUMENT SETTINGS');
    assert.deepEqual(await values(page), start);
    for (const [label, text, range] of [
      ['Width', '0', 'Width must be a whole number from 1 to 8,192.'],
      ['Width', '8193', 'Width must be a whole number from 1 to 8,192.'],
      ['Height', '-4', 'Height must be a whole number from 1 to 8,192.'],
      ['FPS', '121', 'FPS must be a whole number from 1 to 120.'],
      ['Frames', '100001', 'Frames must be a whole number from 1 to 100,000.'],
      ['Frames', '0', 'Frames must be a whole number from 1 to 100,000.'],
    ]) {
      await enter(page, label, text);
      assert.deepEqual(await values(page), start, `${label} ${text}`);
      assert.equal(await page.locator('.notice.error span').textContent(), `Error: ${range}`);
    }
    assert.equal(await undoLabel(page), 'Undo');
  });

  it('records each change as one undo step', async () => {
    const page = await openEditor();
    const changes = [
      ['Width', '640.9', { width: '640' }, 'Undo Change width'],
      ['Height', '360', { height: '360' }, 'Undo Change height'],
      ['FPS', '120', { fps: '120' }, 'Undo Change fps'],
      ['Frames', '12', { frames: '12' }, 'Undo Change duration'],
      ['Stage color', '#336699', { color: '#336699' }, 'Undo Change stage color'],
    ];
    const states = [start];
    for (const [label, text, changed, undo] of changes) {
      await enter(page, label, text);
      states.push({ ...states.at(-1), ...changed });
      assert.deepEqual(await values(page), states.at(-1), label);
      assert.equal(await undoLabel(page), undo);
      assert.equal(await page.locator('.statusbar .status-text').textContent(), undo.slice('Undo '.length));
    }
    for (let step = changes.length - 1; step >= 0; step -= 1) {
      await page.locator('#drawing-stage').focus();
      await page.keyboard.press('Control+z');
      assert.deepEqual(await values(page), states[step], `undo of ${changes[step][0]}`);
    }
    assert.equal(await undoLabel(page), 'Undo');
  });
});

describe('canvas resize', () => {
  it('from the keyboard: handles move by 1 and 10, Escape and Cancel change nothing, Accept is one undo step', async () => {
    const page = await openEditor();
    const resize = section(page).getByRole('button', { name: 'Resize canvas' });
    const isFocused = (name) => page.waitForFunction((text) => document.activeElement?.textContent === text, name);

    await resize.focus();
    await page.keyboard.press('Enter');
    await isFocused('Accept');
    assert.deepEqual(
      await page.getByRole('group', { name: 'Canvas resize handles' }).getByRole('button').evaluateAll((buttons) => buttons.map((button) => button.getAttribute('aria-label'))),
      ['top left', 'top', 'top right', 'right', 'bottom right', 'bottom', 'bottom left', 'left'].map((name) => `Resize canvas from ${name}`),
    );
    for (const label of ['Width', 'Height', 'FPS', 'Frames']) assert.equal(await field(page, label).isDisabled(), true, label);

    await handle(page, 'left').focus();
    for (let i = 0; i < 10; i += 1) await page.keyboard.press('Shift+ArrowLeft');
    await handle(page, 'top').focus();
    await page.keyboard.press('ArrowUp');
    assert.deepEqual([await field(page, 'Width').inputValue(), await field(page, 'Height').inputValue()], ['1060', '541']);
    await page.keyboard.press('Escape');
    await isFocused('Resize canvas');
    assert.equal(await page.getByRole('group', { name: 'Canvas resize handles' }).count(), 0);
    assert.deepEqual(await values(page), start);

    await page.keyboard.press('Enter');
    await isFocused('Accept');
    await handle(page, 'right').focus();
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowRight');
    assert.equal(await field(page, 'Width').inputValue(), '963');
    await section(page).getByRole('button', { name: 'Cancel' }).focus();
    await page.keyboard.press('Enter');
    await isFocused('Resize canvas');
    assert.deepEqual(await values(page), start);
    assert.equal(await undoLabel(page), 'Undo');

    await resize.focus();
    await page.keyboard.press('Enter');
    await isFocused('Accept');
    await handle(page, 'bottom right').focus();
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Shift+ArrowDown');
    await section(page).getByRole('button', { name: 'Accept' }).focus();
    await page.keyboard.press('Enter');
    await isFocused('Resize canvas');
    assert.deepEqual(await values(page), { ...start, width: '970', height: '550' });
    assert.equal(await undoLabel(page), 'Undo Resize canvas');
  });

  it('an edit of the document while resizing ends the resize without change', async () => {
    const page = await openEditor();
    await section(page).getByRole('button', { name: 'Resize canvas' }).click();
    await handle(page, 'right').focus();
    await page.keyboard.press('Shift+ArrowRight');
    await page.locator(menuButton('Insert')).click();
    await page.locator('#application-menu-Insert .menu-item', { hasText: 'Layer' }).click();
    await page.getByRole('group', { name: 'Canvas resize handles' }).waitFor({ state: 'detached' });
    assert.equal(await section(page).getByRole('button', { name: 'Accept' }).count(), 0);
    assert.deepEqual(await values(page), start);
    assert.equal(await undoLabel(page), 'Undo Add layer');
  });

  it('dragging "left" 100 pixels at zoom 1 and accepting grows the width by 100 and keeps the right edge in place', async () => {
    const page = await openEditor({ width: 1900, height: 1200 });
    const canvas = await page.locator('#drawing-stage').boundingBox();
    // At zoom 1 and no pan the 960 pixels wide document lies in the middle of the stage canvas.
    const stage = { x: canvas.x + (canvas.width - 960) / 2 };
    await section(page).getByRole('button', { name: 'Resize canvas' }).click();
    const centre = async (name) => {
      const box = await handle(page, name).boundingBox();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };
    const left = await centre('left');
    assert.deepEqual([left.x, (await centre('right')).x], [stage.x, stage.x + 960]);
    await page.mouse.move(left.x, left.y);
    await page.mouse.down();
    await page.mouse.move(left.x - 60, left.y);
    await page.mouse.move(left.x - 100, left.y);
    await page.mouse.up();
    assert.equal(await field(page, 'Width').inputValue(), '1060');
    await section(page).getByRole('button', { name: 'Accept' }).click();
    assert.equal(await field(page, 'Width').inputValue(), '1060');

    // The pan moved by (−50, 0): the new stage's left edge is where the handle was dropped, the right edge where it was.
    await section(page).getByRole('button', { name: 'Resize canvas' }).click();
    assert.deepEqual([(await centre('left')).x, (await centre('right')).x], [stage.x - 100, stage.x + 960]);
  });
});

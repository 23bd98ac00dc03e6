// The program's own interface in the real window: every icon character on
// the tool buttons, the timeline's buttons and the Window menu is drawn with
// a real glyph of the fonts the page uses, and the position and size fields
// read where a drawn rectangle is, in plain numbers that follow a scale.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { clickAt, dragAlong, launchEditor, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

// Draws each non-ASCII character of the chosen elements' text in the element's
// own font and compares it with an unassigned code point, which every font
// draws as its missing-glyph box. Answers the characters drawn as that box.
const MISSING_GLYPHS = `
  const selectors = arguments[0];
  const canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 64;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const picture = (text, font) => {
    context.clearRect(0, 0, 64, 64);
    context.font = font;
    context.fillStyle = '#000';
    context.textBaseline = 'middle';
    context.fillText(text, 8, 32);
    return { width: context.measureText(text).width, pixels: Array.from(context.getImageData(0, 0, 64, 64).data).join(',') };
  };
  const missing = [];
  const seen = new Set();
  for (const selector of selectors) {
    for (const element of document.querySelectorAll(selector)) {
      const style = getComputedStyle(element);
      const font = style.fontSize + ' ' + style.fontFamily;
      for (const character of element.textContent) {
        if (character.codePointAt(0) < 128 || seen.has(character + font)) continue;
        seen.add(character + font);
        const box = picture('\\u0378', font);
        const drawn = picture(character, font);
        if (drawn.pixels === box.pixels && drawn.width === box.width) missing.push(selector + ' ' + character + ' U+' + character.codePointAt(0).toString(16).toUpperCase());
      }
    }
  }
  return missing;`;

describe('the interface in the desktop window', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
  });

  const fields = () =>
    session.execute(`return Object.fromEntries(['X', 'Y', 'Width', 'Height', 'Transform scale X'].map((label) => [label, document.querySelector('input[aria-label="' + label + '"]')?.value ?? null]));`);
  const setField = (label, value) =>
    session.execute(
      `const input = document.querySelector('input[aria-label="' + arguments[0] + '"]');
       input.value = arguments[1];
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      [label, value],
    );
  const status = () => session.execute(`return document.querySelector('.status-text')?.textContent ?? null`);

  it('draws every icon of the tool buttons, the timeline and the Window menu with a real glyph', async () => {
    await session.execute(`document.querySelector('button[data-application-menu="Window"]').click();`);
    await session.until(() => session.execute(`return document.querySelectorAll('#application-menu-Window .menu-item').length > 0`), 'the Window menu');
    const missing = await session.execute(MISSING_GLYPHS, [['[data-drawing-tool]', '.timeline-panel button', '#application-menu-Window .menu-mark', '.library-panel button']]);
    await session.execute(`document.querySelector('button[data-application-menu="Window"]').click();`);
    assert.deepEqual(missing, []);
  });

  it('shows a drawn rectangle\u2019s place and size in plain numbers that follow a scale', async () => {
    const view = await session.execute(
      `const box = document.getElementById('drawing-stage').getBoundingClientRect();
       return { x: box.x, y: box.y, width: box.width, height: box.height };`,
    );
    const centre = { x: Math.round(view.x + view.width / 2), y: Math.round(view.y + view.height / 2) };
    await session.execute(`document.querySelector('[data-drawing-tool="rectangle"]').click();`);
    const points = Array.from({ length: 6 }, (_, i) => ({ x: centre.x + 40 + i * 13, y: centre.y + 40 + i * 10 }));
    await dragAlong(session, points, 20);
    await session.until(async () => (await status()) === 'Merge drawing', 'the drawn rectangle');
    await session.execute(`document.querySelector('[data-drawing-tool="select"]').click();`);
    await clickAt(session, { x: centre.x + 70, y: centre.y + 65 });
    const drawn = await session.until(async () => {
      const read = await fields();
      return read.Width !== null ? read : null;
    }, 'the fields of the selected rectangle');
    assert.ok(Number(drawn.X) > 100 && Number(drawn.Y) > 100, `the rectangle lies away from the origin: ${JSON.stringify(drawn)}`);

    await setField('Transform scale X', '110');
    await session.execute(`[...document.querySelectorAll('.transform-panel button')].find((button) => button.textContent.trim() === 'Apply transform').click();`);
    const scaled = await session.until(async () => {
      const read = await fields();
      return read.Width !== drawn.Width ? read : null;
    }, 'the width after the scale');
    for (const [label, text] of Object.entries(scaled)) assert.match(text, /^-?\d+(\.\d{1,2})?$/, `${label} reads ${text}`);
    // The shown width is rounded to two decimals, both before and after.
    assert.ok(Math.abs(Number(scaled.Width) - Number(drawn.Width) * 1.1) <= 0.011, `width ${drawn.Width} scaled by 110 % reads ${scaled.Width}`);
    assert.equal(scaled.Height, drawn.Height);
    assert.equal(scaled['Transform scale X'], '100');
  });
});

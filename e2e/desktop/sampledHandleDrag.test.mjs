// A handle drag on the sampled motion stage through the real window: a
// remembered square shown sampled at frame 5, picked, and with "Author sampled
// pose by dragging" on, dragged by its artwork; the release authors one undo
// step "Promote and move sampled stage pose".
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { clickAt, dragAlong, launchEditor, pressKeys, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const square = (x) => ({ id: 'walker', kind: 'rectangle', x, y: 200, width: 80, height: 80, rotation: 0, strokeWidth: 1, fill: '#3366cc', stroke: '#3366cc', points: [] });
const FRAMES = JSON.stringify({
  format: 'tavrin-frames-1',
  duration: 11,
  tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: [square(100 + frame * 20)] })) }],
});

/** The page box of the stage pixels showing the square's fill, or null. */
const FILL_BOX = `
  const canvas = document.getElementById('drawing-stage');
  const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - 0x33) <= 2 && Math.abs(data[i + 1] - 0x66) <= 2 && Math.abs(data[i + 2] - 0xcc) <= 2 && data[i + 3] === 255) {
      const x = (i / 4) % width;
      const y = Math.floor(i / 4 / width);
      left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
  if (left === Infinity) return null;
  const rect = canvas.getBoundingClientRect();
  const scale = rect.width / canvas.width;
  return { left: rect.left + left * scale, top: rect.top + top * scale, right: rect.left + (right + 1) * scale, bottom: rect.top + (bottom + 1) * scale };`;

const UNDO_LABEL = `
  document.querySelector('button[data-application-menu="Edit"]').click();
  const label = [...document.querySelectorAll('#application-menu-Edit .menu-item .menu-label')].map((item) => item.textContent).find((text) => text.startsWith('Undo'));
  document.querySelector('button[data-application-menu="Edit"]').click();
  return label ?? null;`;

describe('a sampled stage handle drag in the desktop window', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
  });

  const cell = async (frame) => {
    const grid = await session.execute(`const r = document.querySelector('canvas.timeline-grid').getBoundingClientRect(); return { x: r.x, y: r.y };`);
    return { x: grid.x + frame * 18 + 9, y: grid.y + 25 + 14 };
  };
  const undoLabel = () => session.execute(UNDO_LABEL);

  it('moves the picked root by its artwork and publishes on release', async () => {
    await session.execute(
      `const text = arguments[0];
       Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { readText: async () => text, writeText: async () => {} } });
       const select = document.querySelector('.drawing-mode-controls select');
       select.value = 'object';
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
      [FRAMES],
    );
    const first = await cell(0);
    await clickAt(session, first);
    // The cell menu opens from a script's context-menu event: a secondary click would leave the web view holding that button.
    await session.execute(`document.querySelector('canvas.timeline-grid').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: arguments[0], clientY: arguments[1], button: 2 }));`, [first.x, first.y]);
    await session.until(() => session.execute(`return document.querySelector('[role="menu"][aria-label="Editing actions"]') !== null`), 'the cell menu');
    await session.execute(`[...document.querySelectorAll('[role="menu"][aria-label="Editing actions"] [role="menuitem"]')].find((item) => item.textContent.trim() === 'Insert Tavrin Frame JSON').click();`);
    await session.until(() => session.execute(`return document.querySelector('.statusbar .status-text')?.textContent?.endsWith('Tavrin Frame JSON') ?? false`), 'the inserted frames');
    // Home, then Shift + Right ten times on the grid select the frames the motion is remembered over.
    await clickAt(session, first);
    await session.execute(`document.querySelector('canvas.timeline-grid').focus();`);
    await pressKeys(session, ['\uE011']);
    const right = Array.from({ length: 10 }, () => [{ type: 'keyDown', value: '\uE014' }, { type: 'keyUp', value: '\uE014' }]).flat();
    await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE008' }, ...right, { type: 'keyUp', value: '\uE008' }] }] });
    await session.execute(`[...document.querySelectorAll('[aria-label="Motion"] button')].find((button) => button.textContent.trim() === 'Create remembered motion').click();`);
    await session.until(async () => (await undoLabel()) === 'Undo Create remembered motion', 'the remembered motion');
    await session.execute(`document.querySelector('canvas.timeline-grid').focus();`);
    await pressKeys(session, ['\uE011', '\uE014', '\uE014', '\uE014', '\uE014']);
    await session.until(() => session.execute(`return document.querySelector('.timeline-readout')?.textContent?.startsWith('Frame 5 /') ?? false`), 'frame 5');

    await session.execute(`
      document.querySelector('button[data-application-menu="Control"]').click();
      [...document.querySelectorAll('#application-menu-Control .menu-item')].find((item) => item.querySelector('.menu-label')?.textContent === 'Show sampled motion on stage').click();`);
    await session.until(() => session.execute(`return document.querySelector('[aria-label="Sampled motion stage"] select[aria-label="Sampled stage artwork"]') !== null`), 'the sampled stage panel');
    await session.execute(`
      const select = document.querySelector('[aria-label="Sampled motion stage"] select[aria-label="Sampled stage artwork"]');
      select.selectedIndex = 1;
      select.dispatchEvent(new Event('change', { bubbles: true }));`);
    const option = `[...document.querySelectorAll('label')].find((label) => label.textContent.trim() === 'Author sampled pose by dragging')?.querySelector('input')`;
    await session.until(() => session.execute(`return (${option}) !== undefined`), 'the drag option');
    await session.execute(`${option}.click();`);
    await session.until(() => session.execute(`return ${option}?.checked === true`), 'the drag option on');
    const box = await session.until(() => session.execute(FILL_BOX), 'the sampled square');
    const centre = { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
    const path = Array.from({ length: 7 }, (_, step) => ({ x: Math.round(centre.x + 5 * step), y: Math.round(centre.y + 2 * step) }));
    await dragAlong(session, path, 60);
    await session.until(async () => (await undoLabel()) === 'Undo Promote and move sampled stage pose', 'the published move');
    assert.equal(await session.execute(`return document.querySelector('[aria-label="Sampled motion stage"]') === null`), true);
  });
});

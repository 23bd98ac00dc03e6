// Guides through the real window: a contact pressed on the stage's left ruler
// and dragged right leaves a guide as one step "Edit guide". The contact is
// played as GDK events of the test build's stylus, which the web view hands
// to the page as left-button mouse events.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { invoke, launchProgram, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const startupOpenButton = `return document.querySelector('#startup-screen')?.shadowRoot?.querySelector('#startup-open') ?? null;`;

/** CSS y positions down a column of the stage canvas (±1 pixel) in the guides' teal, blended or not. */
const tealDownColumn = `
  const [column, from, to] = arguments;
  const canvas = document.getElementById('drawing-stage');
  const d = window.devicePixelRatio || 1;
  const width = Math.round(3 * d);
  const data = canvas.getContext('2d').getImageData(Math.round((column - 1) * d), Math.round(from * d), width, Math.round((to - from) * d)).data;
  const found = new Set();
  for (let index = 0; index < data.length; index += 4) {
    const [r, g, b, a] = [data[index], data[index + 1], data[index + 2], data[index + 3]];
    if (a > 200 && b > r + 40 && g > r + 30) found.add(Math.floor(Math.floor(index / 4 / width) / d));
  }
  return found.size;`;

describe('desktop guides', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchProgram();
    session = program.session;
    const button = await session.until(() => session.execute(startupOpenButton), 'the "Open editor" button');
    await session.click(Object.values(button)[0]);
    await session.until(() => session.execute('return document.querySelector("#startup-screen") === null'), 'the startup screen to close');
  });
  after(async () => {
    await program?.close();
  });

  it('drags a guide out of the left ruler as one step "Edit guide"', async () => {
    const box = await session.execute(`const r = document.getElementById('drawing-stage').getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };`);
    const y = Math.round(box.y + box.height / 2);
    const column = Math.round(box.width / 2 + 40);
    const span = [column, box.height / 2 - 100, box.height / 2 + 100];
    assert.equal(await session.execute(tealDownColumn, span), 0);
    const events = [{ kind: 'press', x: Math.round(box.x + 10), y }];
    for (let step = 1; step <= 6; step += 1) events.push({ kind: 'motion', x: Math.round(box.x + 10 + ((column - 10) * step) / 6), y });
    events.push({ kind: 'release', x: Math.round(box.x + column), y });
    assert.deepEqual(await invoke(session, 'plugin:automation|stylus', { tool: 'pen', events }), { ok: null });
    await session.until(async () => (await session.execute(tealDownColumn, span)) > 40, 'the guide on the stage');
    const undo = await session.execute(`
      document.querySelector('button[data-application-menu="Edit"]').click();
      const label = [...document.querySelectorAll('#application-menu-Edit .menu-item .menu-label')].map((item) => item.textContent).find((text) => text.startsWith('Undo'));
      document.querySelector('button[data-application-menu="Edit"]').click();
      return label;`);
    assert.equal(undo, 'Undo Edit guide');
  });
});

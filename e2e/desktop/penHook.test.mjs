// Pen input through the real window: the web view hands stylus contacts to
// the page as mouse events, and the host pushes each contact to the page's
// pen hook first. The contacts are GDK events of a pen and an eraser device
// played by the test build (Xvfb has no tablet); that device has no pressure
// axis, so the samples carry none.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { invoke, launchProgram, pageSettled, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const recordInput = `
  window.__penRecord = [];
  if (window.__penRecording) return;
  window.__penRecording = true;
  const hook = window.__tavrinLinuxPen;
  Object.defineProperty(window, '__tavrinLinuxPen', {
    configurable: true,
    value: (sample) => {
      window.__penRecord.push({ pushed: sample, at: performance.now() });
      hook(sample);
    },
  });
  for (const type of ['pointerdown', 'pointermove', 'pointerup']) {
    window.addEventListener(type, (event) => window.__penRecord.push({
      type, x: event.clientX, y: event.clientY, pointerType: event.pointerType, pressure: event.pressure,
      buttons: event.buttons, trusted: event.isTrusted, at: performance.now(),
    }), true);
  }`;

const stroke = (x, y) => [
  { kind: 'press', x, y },
  { kind: 'motion', x: x + 10, y: y + 4 },
  { kind: 'motion', x: x + 20, y: y + 8 },
  { kind: 'release', x: x + 20, y: y + 8 },
];

describe('desktop pen hook', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchProgram();
    session = program.session;
    // A busy machine can take long to load the editor's chunks; the deadline only ends a hung start.
    await session.until(() => session.execute('return typeof window.__tavrinLinuxPen === "function" && !!document.getElementById("drawing-stage")'), 'the editor', 60_000);
    // The editor's start-up work is done before the first contact.
    await pageSettled(session);
  });
  after(async () => {
    await program?.close();
  });

  async function play(tool, events) {
    await session.execute(recordInput);
    const answer = await invoke(session, 'plugin:automation|stylus', { tool, events });
    assert.deepEqual(answer, { ok: null });
    return session.until(async () => {
      const record = await session.execute('return window.__penRecord');
      return record.some((entry) => entry.type === 'pointerup') ? record : null;
    }, 'the stylus contacts to reach the page');
  }

  /**
   * Every event the hook looks at follows a sample of its phase at its place.
   * (How old a sample may be is the hook's own rule, proved by its unit tests;
   * the time between the two here depends on the machine's load.)
   */
  function assertMatchable(record) {
    const phaseOf = (entry) =>
      entry.type === 'pointerdown' ? 'down' : entry.type === 'pointerup' ? 'up' : (entry.buttons & 1) !== 0 ? 'move' : null;
    const events = record.filter((entry) => entry.type && phaseOf(entry));
    assert.ok(events.length >= 3, JSON.stringify(record));
    for (const event of events) {
      assert.equal(event.pointerType, 'mouse', 'the web view reports the stylus as a mouse');
      assert.equal(event.trusted, true);
      const before = record.slice(0, record.indexOf(event)).filter((entry) => entry.pushed);
      const sample = before.findLast((entry) => entry.pushed[0] === phaseOf(event) && Math.abs(entry.pushed[1] - event.x) <= 1 && Math.abs(entry.pushed[2] - event.y) <= 1);
      assert.ok(sample, `no sample before ${event.type} at ${event.x}, ${event.y}: ${JSON.stringify(record)}`);
    }
  }

  it('pushes each eraser contact, marked "eraser", before the mouse event the web view makes of it', async () => {
    const record = await play('eraser', stroke(300, 300));
    assert.deepEqual(
      record.filter((entry) => entry.pushed).map((entry) => entry.pushed),
      [
        ['down', 300, 300, null, 'eraser'],
        ['move', 310, 304, null, 'eraser'],
        ['move', 320, 308, null, 'eraser'],
        ['up', 320, 308, null, 'eraser'],
      ],
    );
    assertMatchable(record);
  });

  it('pushes pen tip contacts without pressure from a device that has no pressure axis', async () => {
    const record = await play('pen', stroke(400, 200));
    assert.deepEqual(
      record.filter((entry) => entry.pushed).map((entry) => entry.pushed),
      [
        ['down', 400, 200, null],
        ['move', 410, 204, null],
        ['move', 420, 208, null],
        ['up', 420, 208, null],
      ],
    );
    assertMatchable(record);
  });

  it('refuses a stylus contact it cannot play', async () => {
    const answer = await invoke(session, 'plugin:automation|stylus', { tool: 'pen', events: [{ kind: 'tap', x: 1, y: 1 }] });
    assert.deepEqual(answer, { error: 'invalid args for command `plugin:automation|stylus`: `kind` must be press, motion or release' });
  });
});

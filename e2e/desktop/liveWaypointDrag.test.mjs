// A live waypoint dragged on the stage through the real window: a recovered
// document whose live tween runs through one saved waypoint, the waypoint
// panel with stage dragging and release authoring on, and a primary-button
// drag of the waypoint 30 screen pixels right; the release records one undo
// step "Edit live waypoint" and the waypoint moves by 30 pixels at the zoom.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fixtureSquare, minimalDocument } from '../browser/recoveredEditor.mjs';
import { dragAlong, launchProgram, openEditorWindow, skipReason } from './harness.mjs';
import { recoverProject, stagePage } from './stagePage.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

/** "Ink" moves a square from x 40 to x 340 over the live span 0–6 through one waypoint 150, 100 from its start, at (190, 140). */
const ink = {
  id: 'ink',
  name: 'Ink',
  visible: true,
  locked: false,
  keys: [
    { frame: 0, shapes: [fixtureSquare('a', 40, 40)] },
    { frame: 6, shapes: [fixtureSquare('a', 340, 40)] },
  ],
  liveMotionSpans: [{ id: 'route', start: 0, end: 6, ease: 'linear', path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 150, y: 100 }] } }],
};

describe('a live waypoint drag in the desktop window', { skip }, () => {
  let program;
  let session;
  // The web view keeps its storage between runs: a fresh data folder keeps the seeded recovery cache this run's own.
  const data = mkdtempSync(join(tmpdir(), 'tavrin-waypoint-data-'));
  before(async () => {
    program = await launchProgram({ environment: { XDG_DATA_HOME: data } });
    session = program.session;
  });
  after(async () => {
    await program?.close();
    rmSync(data, { recursive: true, force: true });
  });

  const undoLabel = () => stagePage(session).undoLabel();
  const savedWaypoint = () =>
    session.execute(`const text = localStorage.getItem('tavrin-recovery-v1'); return text ? JSON.parse(text).project.layers[0].liveMotionSpans[0].path.waypoints[0] : null;`);
  const panelCheckbox = (label) =>
    `[...document.querySelectorAll('[aria-label="Live waypoint positions"] label.check')].find((row) => row.querySelector('input[aria-label="${label}"]') || row.textContent.trim() === '${label}').querySelector('input')`;

  it('moves the saved waypoint by the dragged distance and records one undo step on release', async () => {
    await openEditorWindow(session);
    await recoverProject(session, { ...minimalDocument, duration: 12, layers: [ink] });

    await session.execute(`document.querySelector('.stage-fit').click();`);
    await session.execute(`
      document.querySelector('button[data-application-menu="Control"]').click();
      [...document.querySelectorAll('#application-menu-Control .menu-item')].find((item) => item.querySelector('.menu-label')?.textContent === 'Edit live waypoint positions…').click();`);
    await session.until(
      () => session.execute(`return document.querySelector('[aria-label="Live waypoint status"]')?.textContent?.includes('Original waypoint selected.') ?? false`),
      'the waypoint panel',
    );
    for (const label of ['Drag live waypoints', 'Author live waypoint on release']) {
      await session.execute(`${panelCheckbox(label)}.click();`);
      await session.until(() => session.execute(`return ${panelCheckbox(label)}.checked`), `"${label}" on`);
    }

    // The waypoint (190, 140) on the fitted stage: the document centred in the canvas at the shown zoom.
    const { zoom, x, y } = await session.execute(
      `const [width, height] = arguments;
      const zoom = Number(document.querySelector('.stage-zoom').value);
      const box = document.getElementById('drawing-stage').getBoundingClientRect();
      return { zoom, x: Math.round(box.left + (box.width - zoom * width) / 2 + 190 * zoom), y: Math.round(box.top + (box.height - zoom * height) / 2 + 140 * zoom) };`,
      [minimalDocument.width, minimalDocument.height],
    );
    await dragAlong(session, Array.from({ length: 7 }, (_, step) => ({ x: x + 5 * step, y })), 60);
    await session.until(async () => (await undoLabel()) === 'Undo Edit live waypoint', 'the authored waypoint');
    const saved = await session.until(async () => {
      const waypoint = await savedWaypoint();
      return waypoint && waypoint.x !== 150 ? waypoint : null;
    }, 'the moved waypoint in the recovery cache');
    assert.ok(Math.abs(saved.x - (150 + 30 / zoom)) < 0.01, `waypoint x ${saved.x} at zoom ${zoom}`);
    assert.equal(saved.y, 100);
  });
});

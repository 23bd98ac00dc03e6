// The live route controls of the Control menu on recovered documents with a
// waypoint route, a curved waypoint route with explicit handles, a group's
// own route and a movie clip's nested movie route: the panels open in the
// tween controls section, a numeric commit and an authored drag each record
// one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { afterPaint, chooseMenuItem, startBrowser } from './harness.mjs';
import { fixtureSquare, minimalDocument as minimal, openRecoveredEditor, recoveredProject } from './recoveredEditor.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = (x) => fixtureSquare('a', x, 40);

/** Layer "Ink" whose frame-0 key holds `start`, moved 300 right in the frame-6 key, carrying `spans`; 12 frames in all. */
function inkProject(start, spans, extra = {}) {
  const ink = {
    id: 'ink',
    name: 'Ink',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: start },
      { frame: 6, shapes: start.map((shape) => ({ ...shape, x: shape.x + 300 })) },
    ],
    liveMotionSpans: spans,
  };
  return { ...minimal, duration: 12, ...extra, layers: [ink] };
}

/** "Ink" moves a from x 40 to x 340 over the live span 0–6 through one waypoint 150, 100 from its start. */
function routeProject() {
  const path = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 150, y: 100 }] };
  return inkProject([square(40)], [{ id: 'route', start: 0, end: 6, ease: 'linear', path }]);
}

const waypointOf = (project) => project.layers[0].liveMotionSpans[0].path.waypoints[0];

/** Presses the document point (x, y) of the fitted stage, drags it 30 screen pixels right and releases; returns the stage zoom. */
async function dragFittedRight(page, docX, docY) {
  const zoom = Number(await page.locator('.stage-zoom').inputValue());
  const box = await page.locator('#drawing-stage').boundingBox();
  const x = box.x + (box.width - zoom * minimal.width) / 2 + docX * zoom;
  const y = box.y + (box.height - zoom * minimal.height) / 2 + docY * zoom;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 15, y, { steps: 3 });
  await page.mouse.move(x + 30, y, { steps: 3 });
  // The drag is shown where it ends before the release, as a person sees it.
  await afterPaint(page);
  await page.mouse.up();
  return zoom;
}

async function openWaypoints(page) {
  await chooseMenuItem(page, 'Control', 'Edit live waypoint positions…');
  const panel = page.getByRole('region', { name: 'Live waypoint positions' });
  await page.getByRole('status', { name: 'Live waypoint status' }).getByText('Original waypoint selected. Preview is unapplied; Commit records one edit.').waitFor();
  return panel;
}

describe('live waypoint positions', () => {
  it('commits typed coordinates as one undo step that Undo takes back', async () => {
    const page = await openRecoveredEditor(browser, routeProject());
    const panel = await openWaypoints(page);
    assert.equal(await panel.getByRole('heading').textContent(), 'LIVE WAYPOINT');
    assert.equal(await page.getByLabel('Live waypoint document X').inputValue(), '190');
    await page.getByLabel('Live waypoint document X').fill('200');
    await page.getByLabel('Live waypoint document Y').fill('150');
    await page.getByLabel('Live waypoint document Y').press('Tab');
    await panel.getByRole('button', { name: 'Commit live waypoint' }).click();
    await waitForUndoLabel(page, 'Undo Edit live waypoint');
    assert.equal(await panel.count(), 0);
    assert.deepEqual(waypointOf(await recoveredProject(page, (project) => waypointOf(project).x === 160)), { x: 160, y: 110 });
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    assert.deepEqual(waypointOf(await recoveredProject(page, (project) => waypointOf(project).x === 150)), { x: 150, y: 100 });
  });

  it('authors a waypoint dragged on the stage on release', async () => {
    const page = await openRecoveredEditor(browser, routeProject());
    await page.locator('.stage-fit').click();
    const panel = await openWaypoints(page);
    await panel.getByRole('checkbox', { name: 'Drag live waypoints' }).check();
    await panel.getByRole('checkbox', { name: 'Author live waypoint on release' }).check();
    // The waypoint (190, 140) on the fitted stage: the document centred in the canvas at the shown zoom.
    const zoom = await dragFittedRight(page, 190, 140);
    await waitForUndoLabel(page, 'Undo Edit live waypoint');
    const saved = waypointOf(await recoveredProject(page, (project) => waypointOf(project).x !== 150));
    assert.ok(Math.abs(saved.x - (150 + 30 / zoom)) < 0.01, `${saved.x}`);
    assert.equal(saved.y, 100);
  });
});

/**
 * "Ink" moves a (or, with `grouped`, group g of a at 40 and b at 100 as a
 * rigid group) 300 right over the live span 0–6 along a curved route through
 * one waypoint 150, 100 from its start, whose explicit controls are outgoing
 * (30, 40) and incoming (−30, −40): the waypoint lies at (190, 140), its
 * outgoing handle at (220, 180) and its incoming handle at (160, 100).
 */
function curvedRouteProject(grouped = false) {
  const path = {
    startX: 0,
    startY: 0,
    endX: 0,
    endY: 0,
    waypoints: [{ x: 150, y: 100 }],
    curvedWaypoints: true,
    waypointTangents: [{ x: 20, y: 0 }, { x: 30, y: 40 }, { x: 20, y: 0 }],
    waypointIncoming: [{ x: -30, y: -40 }],
  };
  const start = grouped ? [{ ...square(40), groups: ['g'] }, { ...fixtureSquare('b', 100, 40), groups: ['g'] }] : [square(40)];
  return inkProject(start, [{ id: 'route', start: 0, end: 6, ease: 'linear', path, ...(grouped ? { rotation: { direction: 'shortest', turns: 0, rigidGroups: true } } : {}) }]);
}

const controlsOf = (project) => {
  const path = project.layers[0].liveMotionSpans[0].path;
  return { outgoing: path.waypointTangents[1], incoming: path.waypointIncoming[0] };
};

describe('live waypoint handles', () => {
  it('commits a typed incoming handle with the outgoing one aligned as one undo step', async () => {
    const page = await openRecoveredEditor(browser, curvedRouteProject());
    await chooseMenuItem(page, 'Control', 'Edit live waypoint handles…');
    const panel = page.getByRole('region', { name: 'Live waypoint handle positions' });
    const status = page.getByRole('status', { name: 'Live waypoint handle status' });
    await status.getByText('Original waypoint selected. Preview is unapplied; Commit records one edit.').waitFor();
    assert.equal(await panel.getByRole('heading').textContent(), 'LIVE WAYPOINT HANDLE');
    const point = async () => [await page.getByLabel('Live waypoint handle document X').inputValue(), await page.getByLabel('Live waypoint handle document Y').inputValue()];
    assert.deepEqual(await point(), ['220', '180']);
    await page.getByLabel('Live waypoint handle role').selectOption('incoming');
    assert.deepEqual(await point(), ['160', '100']);
    await page.getByLabel('Live waypoint handle coupling').selectOption('aligned');
    await status.getByText('Coupling changed. Preview or Commit prepares it freshly.').waitFor();
    // A new incoming control (−60, 0) from the waypoint turns the outgoing one to (50, 0), keeping its length 50.
    await page.getByLabel('Live waypoint handle document X').fill('130');
    await page.getByLabel('Live waypoint handle document Y').fill('140');
    await page.getByLabel('Live waypoint handle document Y').press('Tab');
    await panel.getByRole('button', { name: 'Preview live waypoint handle' }).click();
    await status.getByText('Unapplied live waypoint handle preview. Commit records one edit.').waitFor();
    await panel.getByRole('button', { name: 'Commit live waypoint handle' }).click();
    await waitForUndoLabel(page, 'Undo Edit live waypoint handle');
    assert.equal(await panel.count(), 0);
    assert.deepEqual(controlsOf(await recoveredProject(page, (project) => controlsOf(project).incoming.x === -60)), { outgoing: { x: 50, y: 0 }, incoming: { x: -60, y: 0 } });
  });

  it('authors an aligned group handle dragged on the stage on release', async () => {
    const page = await openRecoveredEditor(browser, curvedRouteProject(true));
    await page.locator('.stage-fit').click();
    await chooseMenuItem(page, 'Control', 'Edit live group waypoint handles…');
    const panel = page.getByRole('region', { name: 'Live group waypoint handle positions' });
    await page.getByRole('status', { name: 'Live group waypoint handle status' }).getByText('Original waypoint selected. Preview is unapplied; Commit records one edit.').waitFor();
    assert.equal(await panel.getByText('Group members: 2. Artwork items sharing this path: 2.').count(), 1);
    await page.getByLabel('Live group waypoint handle coupling').selectOption('aligned');
    await panel.getByRole('checkbox', { name: 'Drag aligned live group waypoint handles' }).check();
    await panel.getByRole('checkbox', { name: 'Author aligned live group waypoint handles on release' }).check();
    // The outgoing handle (220, 180) on the fitted stage.
    const zoom = await dragFittedRight(page, 220, 180);
    await waitForUndoLabel(page, 'Undo Edit live group waypoint handle');
    const { outgoing, incoming } = controlsOf(await recoveredProject(page, (project) => controlsOf(project).outgoing.x !== 30));
    assert.ok(Math.abs(outgoing.x - (30 + 30 / zoom)) < 0.01, `${outgoing.x}`);
    assert.equal(outgoing.y, 40);
    // The incoming handle points exactly away from the new outgoing one and keeps its length 50.
    assert.ok(Math.abs(Math.sqrt(incoming.x * incoming.x + incoming.y * incoming.y) - 50) < 1e-9, JSON.stringify(incoming));
    assert.ok(Math.abs(outgoing.x * incoming.y - outgoing.y * incoming.x) < 1e-9 && outgoing.x * incoming.x + outgoing.y * incoming.y < 0, JSON.stringify(incoming));
  });
});

/** "Ink" moves group g (a at 40, b at 100) 300 right over the rigid-group span 0–6 along g's own route, 30 above its ends. */
function ownRouteProject() {
  const member = (id, x) => ({ ...square(x), id, groups: ['g'] });
  const start = [member('a', 40), member('b', 100)];
  return inkProject(start, [
    {
      id: 'route',
      start: 0,
      end: 6,
      ease: 'linear',
      rotation: { direction: 'shortest', turns: 0, rigidGroups: true },
      groupPaths: [{ groupId: 'g', composition: 'additive', path: { startX: 0, startY: -30, endX: 0, endY: -30 } }],
    },
  ]);
}

const ownPathOf = (project) => project.layers[0].liveMotionSpans[0].groupPaths[0].path;

describe('independent group curve controls', () => {
  it("commits a typed start control of the group's own route as one undo step that Undo takes back", async () => {
    const page = await openRecoveredEditor(browser, ownRouteProject());
    await chooseMenuItem(page, 'Control', 'Edit independent group curve controls…');
    const panel = page.getByRole('region', { name: 'Independent group curve controls' });
    await page.getByRole('status', { name: 'Independent group curve status' }).getByText('Original independent control selected. Preview leaves the document unchanged.').waitFor();
    assert.equal(await panel.getByRole('heading').textContent(), 'INDEPENDENT GROUP CURVE CONTROL');
    // The start control sits 30 above a, g's first member.
    assert.deepEqual([await page.getByLabel('Independent group curve document X').inputValue(), await page.getByLabel('Independent group curve document Y').inputValue()], ['40', '10']);
    await page.getByLabel('Independent group curve document X').fill('60');
    await page.getByLabel('Independent group curve document Y').fill('0');
    await page.getByLabel('Independent group curve document Y').press('Tab');
    await panel.getByRole('button', { name: 'Commit independent group curve control' }).click();
    await waitForUndoLabel(page, 'Undo Edit independent group curve control');
    assert.deepEqual(ownPathOf(await recoveredProject(page, (project) => ownPathOf(project).startX === 20)), { startX: 20, startY: -40, endX: 0, endY: -30 });
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    assert.deepEqual(ownPathOf(await recoveredProject(page, (project) => ownPathOf(project).startX === 0)), { startX: 0, startY: -30, endX: 0, endY: -30 });
  });
});

/** "Ink" moves movie clip a (of the 6-frame movie m) and square r 300 right over the "movie-trees" span 0–6, along a route 30 above their ends. */
function nestedMovieProject() {
  const clip = (x) => ({ ...square(x), kind: 'symbol', symbolId: 'm', symbolPlayback: { mode: 'movie', firstFrame: 0 } });
  const start = [clip(40), { ...square(100), id: 'r' }];
  const movie = { id: 'm', name: 'm', width: 40, height: 40, shapes: [{ ...square(0), id: 'm-r' }], timeline: { duration: 6, keys: [] } };
  return inkProject(start, [{ id: 'route', start: 0, end: 6, ease: 'linear', symbolContinuity: 'movie-trees', path: { startX: 0, startY: -30, endX: 0, endY: -30 } }], { symbols: [movie] });
}

const routeOf = (project) => project.layers[0].liveMotionSpans[0].path;

describe('nested movie curve controls', () => {
  it("commits a typed start control of the movie clip's route as one undo step that Undo takes back", async () => {
    const page = await openRecoveredEditor(browser, nestedMovieProject());
    await chooseMenuItem(page, 'Control', 'Edit nested movie curve controls…');
    const panel = page.getByRole('region', { name: 'Nested movie curve controls' });
    await page.getByRole('status', { name: 'Nested movie curve status' }).getByText('Original control selected. Dragging and authoring on release are separate opt-ins.').waitFor();
    assert.equal(await panel.getByRole('heading').textContent(), 'LIVE CURVE CONTROL');
    // Only the movie clip's two controls are offered; the square moves with the shared route.
    assert.deepEqual(await panel.getByRole('combobox', { name: 'Nested movie curve control' }).locator('option').allTextContents(), ['ink / route / a / start', 'ink / route / a / end']);
    assert.deepEqual([await page.getByLabel('Nested movie curve document X').inputValue(), await page.getByLabel('Nested movie curve document Y').inputValue()], ['40', '10']);
    await page.getByLabel('Nested movie curve document X').fill('60');
    await page.getByLabel('Nested movie curve document Y').fill('0');
    await page.getByLabel('Nested movie curve document Y').press('Tab');
    await panel.getByRole('button', { name: 'Commit nested movie curve control' }).click();
    await waitForUndoLabel(page, 'Undo Edit live curve control');
    assert.deepEqual(routeOf(await recoveredProject(page, (project) => routeOf(project).startX === 20)), { startX: 20, startY: -40, endX: 0, endY: -30 });
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+z');
    assert.deepEqual(routeOf(await recoveredProject(page, (project) => routeOf(project).startX === 0)), { startX: 0, startY: -30, endX: 0, endY: -30 });
  });
});

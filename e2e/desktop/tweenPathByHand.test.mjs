// The path of a motion tween walked with real X pointer and key events
// (xdotool) in the desktop window: the document is loaded through the page's
// recovery cache (a graphic symbol instance tweened along a single cubic, as
// "Convert to motion tween" leaves it, and an open path on another layer).
// "Edit live curve controls…" draws the route on the stage, a drag of its
// control bends the route as one undo step and leaves the controls open over
// it, the selected instance shows its route on the stage with the controls
// closed, on a key and between keys, Ctrl+Z takes the bend back, and
// "Edit live tween…" links the tween to the open path, which the instance
// then follows.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { graphicTweenProject } from '../browser/graphicTween.mjs';
import { saveScreenshot } from './harness.mjs';
import { realInputEditor, realInputSkip, recoverProject } from './stagePage.mjs';

const skip = realInputSkip();

/** The point of the cubic from p0 to p3 with controls p1, p2 at t. */
const cubic = (p0, p1, p2, p3, t) => {
  const u = 1 - t;
  const at = (axis) => u * u * u * p0[axis] + 3 * u * u * t * p1[axis] + 3 * u * t * t * p2[axis] + t * t * t * p3[axis];
  return { x: at('x'), y: at('y') };
};

/** The route's marks and dashes: the handle blue. */
const ROUTE_BLUE = [0x00, 0x7e, 0xaa];

describe('the path of a motion tween, shown, bent and linked to a guide by hand', { skip }, () => {
  const held = realInputEditor('tavrin-tween-path-');
  const project = graphicTweenProject();
  const start = { x: 100, y: 300 };
  const end = { x: 500, y: 300 };
  before(async () => {
    await recoverProject(held.session, project);
  });

  /** The page point of a document point: the document centred in the stage canvas at the shown zoom. */
  const onPage = async (point) => {
    const { zoom, left, top } = await held.session.execute(
      `const [width, height] = arguments;
       const zoom = Number(document.querySelector('.stage-zoom').value);
       const box = document.getElementById('drawing-stage').getBoundingClientRect();
       return { zoom, left: box.left + (box.width - zoom * width) / 2, top: box.top + (box.height - zoom * height) / 2 };`,
      [project.width, project.height],
    );
    return { x: left + point.x * zoom, y: top + point.y * zoom, zoom };
  };
  const routeNear = async (point) => {
    const at = await onPage(point);
    return held.page.pixelsNear(at, 3, ROUTE_BLUE, true);
  };
  /** The document points at a quarter, half and three quarters of the route with the tween's path. */
  const routePoints = (path) => {
    const c1 = { x: start.x + path.startX, y: start.y + path.startY };
    const c2 = { x: end.x + path.endX, y: end.y + path.endY };
    return [0.25, 0.5, 0.75].map((t) => cubic(start, c1, c2, end, t));
  };
  const menuItem = async (menu, label) => {
    const { rect, middle, itemPoint } = held.page;
    await held.input.click(middle(await rect(`button[data-application-menu="${menu}"]`)));
    await held.input.click(await itemPoint(`#application-menu-${menu} .menu-item .menu-label`, label));
  };
  /** Clicks the element matching the page expression after scrolling it into view. */
  const clickElement = async (expression, what) => {
    const point = await held.session.until(
      () =>
        held.session.execute(`const element = ${expression};
          if (!element) return null;
          element.scrollIntoView({ block: 'center' });
          const r = element.getBoundingClientRect();
          return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`),
      what,
    );
    await held.input.click(point);
  };
  const spanOf = (saved) => saved.layers[1].liveMotionSpans?.[0];

  const panel = '[aria-label="Live curve controls"]';
  const panelStatus = () => held.session.execute(`return document.querySelector('${panel} [aria-label="Live curve status"]')?.textContent ?? null`);
  /** Opens "Edit live curve controls…" and waits for it to pick a control (or to find none). */
  const openCurveControls = async () => {
    await menuItem('Control', 'Edit live curve controls…');
    await held.session.until(async () => /Original control selected\.|No original/.test((await panelStatus()) ?? ''), 'the curve control panel');
    assert.match(await panelStatus(), /Original control selected\./);
  };
  const closeCurveControls = async () => {
    await clickElement(`[...document.querySelectorAll('${panel} button')].find((button) => button.textContent === 'Close live curve controls')`, 'the close button');
    await held.session.until(async () => (await panelStatus()) === null, 'the panel closed');
  };
  /** Waits until the route shows at each document point, and not at `away`. */
  const routeShown = async (points, away) => {
    for (const point of points) await held.session.until(async () => (await routeNear(point)) > 0, `the route at ${point.x}, ${point.y}`);
    await held.session.until(async () => (await routeNear(away)) === 0, `no route at ${away.x}, ${away.y}`);
  };

  it('draws the route under the curve controls and bends it with a drag of its control, one undo step', async () => {
    const { rect, middle, waitUndo, cachedProject } = held.page;
    const { session, input } = held;
    await input.click(middle(await rect('.stage-fit')));
    await input.click(middle(await rect('.timeline-layers [aria-label="Layer row Ball"] .timeline-layer-name')));
    await openCurveControls();
    // The route bends 75 units above the straight line between the ends, where nothing of it shows.
    const first = spanOf(project).path;
    const firstRoute = routePoints(first);
    await routeShown(firstRoute, { x: 300, y: 300 });

    for (const label of ['Drag live curve controls', 'Author live curve on release']) {
      const box = `document.querySelector('${panel} input[aria-label="${label}"]')`;
      await clickElement(box, `"${label}"`);
      await session.until(() => session.execute(`return ${box}.checked`), `"${label}" on`);
    }
    // The start control sits 100 units above the start; pressed 2 and 1 pixels off it, moved 30 right and 60 down.
    const control = await onPage({ x: start.x + first.startX, y: start.y + first.startY });
    const press = { x: control.x + 2, y: control.y + 1 };
    await input.drag([press, { x: press.x + 18, y: press.y + 39 }, { x: press.x + 30, y: press.y + 60 }], 4);
    await waitUndo('Undo Edit live curve control');
    const saved = await cachedProject((each) => spanOf(each)?.path?.startX !== first.startX, 'the bent path in the recovery cache');
    const bent = spanOf(saved).path;
    const unit = 1 / control.zoom;
    assert.ok(Math.abs(bent.startX - 30 * unit) <= unit && Math.abs(bent.startY - (first.startY + 60 * unit)) <= unit, `the start control moved to ${bent.startX}, ${bent.startY} at zoom ${control.zoom}`);
    assert.deepEqual([bent.endX, bent.endY], [first.endX, first.endY]);
    // The authored release leaves the panel open on its control, drawing the bent route, which has left the first one's middle.
    await session.until(async () => /^Original control selected\./.test((await panelStatus()) ?? ''), 'the panel open after the release');
    await routeShown(routePoints(bent), firstRoute[1]);
    await saveScreenshot(session, 'tween-path-controls-kept.png');
    await closeCurveControls();

    // The release selected the Ball: the stage itself draws its route, on its first frame and between its keys.
    const { cell, readout } = held.page;
    const toFrame = async (frame) => {
      await input.click(await cell(frame, true));
      await session.until(async () => (await readout()).startsWith(`Frame ${frame + 1} /`), `frame ${frame + 1}`);
    };
    await routeShown(routePoints(bent), firstRoute[1]);
    await toFrame(4);
    await routeShown(routePoints(bent), firstRoute[1]);
    await saveScreenshot(session, 'tween-path-on-stage.png');
    // Back on the first key nothing is selected (sampled frames keep no selection) and no route shows, until the Ball is clicked.
    await toFrame(0);
    await session.until(async () => (await routeNear(routePoints(bent)[1])) === 0, 'no route with nothing selected');
    const ball = await session.until(() => held.page.fillBoxOf([0xff, 0, 0]), 'the Ball');
    await input.click({ x: (ball.left + ball.right) / 2, y: (ball.top + ball.bottom) / 2 });
    await routeShown(routePoints(bent), firstRoute[1]);

    // One undo step puts the first route back.
    await input.key('ctrl+z');
    await cachedProject((each) => JSON.stringify(spanOf(each)?.path) === JSON.stringify(first), 'the first path in the recovery cache');
    await openCurveControls();
    await routeShown(firstRoute, { x: 300, y: 300 });
    await closeCurveControls();
  });

  // On the recovered document as the test before left it: its bend undone, its panel closed.
  it('links the tween to the open path from "Edit live tween…", and the instance follows it', async () => {
    const { session, input } = held;
    const { cachedProject, readout, cell } = held.page;
    await menuItem('Control', 'Edit live tween…');
    const dialog = `document.querySelector('dialog.live-tween-dialog')`;
    const labelled = (text) => `[...${dialog}.querySelectorAll('label')].find((label) => label.textContent.trim() === '${text}')?.querySelector('input')`;
    const control = (label) => `${dialog}.querySelector('[aria-label="${label}"]')`;
    /** Clicks a check box until it is checked: the first click into a dialog just opened may not reach it. */
    const check = async (expression, what) => {
      const on = () => session.execute(`return ${expression}?.checked === true`);
      for (let attempt = 1; !(await on()); attempt += 1) {
        await clickElement(expression, what);
        const taken = await session.until(on, what, 2000).catch(() => false);
        if (!taken && attempt === 3) throw new Error(`${what} stays unchecked`);
      }
    };
    await check(labelled('Include graphic symbol recipes'), 'the graphic recipes option');
    await check(control('Edit live tween Ball frames 1–9'), 'the Ball tween');

    // A drop-down is chosen as a hand does: opened with a click, stepped with the arrow keys, taken with Return.
    const choose = async (label, steps, value) => {
      await clickElement(control(label), `"${label}"`);
      await input.list();
      await input.key(...Array(steps).fill('Down'), 'Return');
      await session.until(() => session.execute(`return ${control(label)}?.value === '${value}'`), `"${label}" set to ${value}`);
    };
    await choose('Live trajectory mode', 2, 'guide');
    await choose('Linked stage guide', 1, '0');
    for (const label of ['Guide offset X', 'Guide offset Y']) {
      await clickElement(control(label), `"${label}"`);
      await input.key('ctrl+a');
      await input.type('0');
      await session.until(() => session.execute(`return ${control(label)}.value === '0'`), `"${label}" 0`);
    }
    await clickElement(`${dialog}.querySelector('.live-edit-apply')`, 'the apply button');
    const saved = await cachedProject((each) => spanOf(each)?.guide !== undefined, 'the linked guide in the recovery cache').catch(async (error) => {
      const said = await session.execute(`return [...document.querySelectorAll('dialog [role="status"], dialog [role="alert"], .notice')].map((element) => element.textContent).join(' | ')`);
      throw new Error(`${error.message}: ${said}`);
    });
    assert.deepEqual(spanOf(saved).guide, { layerId: 'rail', frame: 0, shapeId: 'line' });
    assert.equal(spanOf(saved).path, undefined);

    // Halfway through the tween the instance stands on the guide's lowest point, 100 units under the straight line.
    const redBox = () => held.page.fillBoxOf([0xff, 0, 0]);
    const at = async (frame) => {
      await input.click(await cell(frame, true));
      await session.until(async () => (await readout()).startsWith(`Frame ${frame + 1} /`), `frame ${frame + 1}`);
      await session.until(async () => !((await session.execute(`return document.querySelector('.statusbar')?.textContent ?? ''`)) ?? '').includes('Preparing live stage'), 'the live stage');
      return session.until(redBox, 'the instance');
    };
    const first = await at(0);
    const zoom = (await onPage(start)).zoom;
    await session.until(async () => {
      const middle = await at(4);
      return Math.abs(middle.left - first.left - 200 * zoom) <= 2 && Math.abs(middle.top - first.top - 100 * zoom) <= 2;
    }, 'the instance on the guide at frame 5');
  });
});

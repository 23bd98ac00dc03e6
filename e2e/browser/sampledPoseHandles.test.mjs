// Pose handle drags on the sampled motion stage: with its drag option on, the
// scale squares (with Shift in proportion) and skew diamonds of a picked root,
// and the rotation knob, scale squares and skew diamonds of a complete outer
// group, follow the pointer, and the release promotes the pose at the frame
// with the dragged transform as one undo step. The knob follows the pointer
// round more than one turn (counting the turns and leaving a whole turn
// unedited are the drag's own rules, checked by its unit tests); Escape or a
// resized window during a drag puts the drafts back.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { recoveredProject } from './recoveredEditor.mjs';
import { assertNear, drag, escapeMidDrag, loadDragDocuments, pickRootOrGroup, sampledStageOn, spinValue } from './sampledDrags.mjs';
import { undoLabel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
let documents;
before(async () => {
  [browser, documents] = await Promise.all([startBrowser({ oneTab: true }), loadDragDocuments()]);
});
after(() => browser?.close());

const spans = (project) => project.layers[1].motionSpans.map((span) => [span.start, span.end]);
const keyAt = (project, frame) => project.layers[1].keys.find((key) => key.frame === frame);

// At frame 5 (index 4) the root square covers (180–280, 150–250) about (230, 200); the group covers (180–280, 150–400) about (230, 275).
// `placed`: each shape's id, x, y, rotation and affine transform in the promoted key.
const CASES = [
  { name: 'the scale square on the root\'s right edge doubles its width', document: 'rootSquare', option: 'Scale sampled pose with handles', press: { x: 280, y: 200 }, to: { x: 330, y: 200 }, label: 'Undo Promote and scale sampled stage pose', placed: [['s', 130, 150, 0, [2, 0, 0, 1]]] },
  // Shift on a corner gives both axes the larger factor: 2 across rather than 1.4 down.
  { name: 'the root\'s corner scale square with Shift keeps its proportions', document: 'rootSquare', option: 'Scale sampled pose with handles', press: { x: 280, y: 250 }, to: { x: 330, y: 270 }, shift: true, label: 'Undo Promote and scale sampled stage pose', placed: [['s', 130, 100, 0, [2, 0, 0, 2]]] },
  { name: 'the skew diamond on the root\'s bottom edge shears it by 45°', document: 'rootSquare', option: 'Skew sampled pose with handles', press: { x: 230, y: 250 }, to: { x: 280, y: 250 }, label: 'Undo Promote and skew sampled stage pose', placed: [['s', 130, 150, 0, [1, 0, 1, 1]]] },
  { name: 'the group\'s scale square on its right edge doubles its width', document: 'rootGroup', group: true, option: 'Scale group with handles', press: { x: 280, y: 275 }, to: { x: 330, y: 275 }, label: 'Undo Promote and scale sampled group on release', placed: [['m0', 130, 150, 0, [2, 0, 0, 1]], ['m1', 130, 300, 0, [2, 0, 0, 1]]] },
  { name: 'the group\'s skew diamond on its bottom edge shears it by 45°', document: 'rootGroup', group: true, option: 'Skew group with diamond handles', press: { x: 230, y: 400 }, to: { x: 355, y: 400 }, label: 'Undo Promote and skew sampled group on release', placed: [['m0', 55, 150, 0, [1, 0, 1, 1]], ['m1', 205, 300, 0, [1, 0, 1, 1]]] },
  // The knob stands 32 pixels above the group's centre (230, 275); a quarter turn clockwise puts the members' centres at
  // (305, 275) and (155, 275), and a shape turns about its own origin, its centre 50 units right and down before the turn.
  { name: 'the group\'s rotation knob turns it a quarter turn', document: 'rootGroup', group: true, option: 'Rotate group with handle', knob: true, label: 'Undo Promote and rotate sampled group on release', placed: [['m0', 355, 225, 90, null], ['m1', 205, 225, 90, null]] },
];

/** Opens the case's document at frame 5, picks its root or group and turns on its drag option. */
async function poseReady(each) {
  const { page, panel, map } = await sampledStageOn(browser, documents, each.document);
  await pickRootOrGroup(page, panel, map, each.group);
  await panel.getByRole('checkbox', { name: each.option }).check();
  return { page, panel, map };
}

describe('pose handle drags on the sampled stage', () => {
  for (const each of CASES) {
    it(each.name, async () => {
      const { page, panel, map } = await poseReady(each);
      if (each.knob) {
        const centre = map.at({ x: 230, y: 275 });
        await drag(page, { x: centre.x, y: centre.y - 32 }, [{ x: centre.x + 24, y: centre.y - 24 }, { x: centre.x + 32, y: centre.y }]);
      } else {
        await drag(page, map.at(each.press), [map.at(each.to)], { shift: each.shift });
      }
      await waitForUndoLabel(page, each.label);
      const saved = await recoveredProject(page, (project) => spans(project).length === 2);
      assert.deepEqual(spans(saved), [[0, 4], [4, 10]]);
      const placed = keyAt(saved, 4).shapes.map((shape) => [shape.id, shape.x, shape.y, shape.rotation, shape.transform ?? null]);
      assertNear(placed, each.placed);
      assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
    });
  }

  // Compass points 32 pixels around the root's centre, clockwise from the knob above it.
  const around = (centre, eighths) =>
    Array.from({ length: eighths + 1 }, (_, index) => {
      const [dx, dy] = [[0, -1], [Math.SQRT1_2, -Math.SQRT1_2], [1, 0], [Math.SQRT1_2, Math.SQRT1_2], [0, 1], [-Math.SQRT1_2, Math.SQRT1_2], [-1, 0], [-Math.SQRT1_2, -Math.SQRT1_2]][index % 8];
      return { x: centre.x + 32 * dx, y: centre.y + 32 * dy };
    });

  it('the root knob circled one and a half turns reads 540 degrees and authors them', async () => {
    const { page, panel, map } = await poseReady({ document: 'rootSquare', option: 'Rotate sampled pose with handle' });
    const [knob, ...path] = around(map.at({ x: 230, y: 200 }), 12);
    await drag(page, knob, path, { release: false });
    assertNear(await spinValue(panel, 'Rotation degrees', 540), 540);
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Promote and rotate sampled stage pose');
    // Half a turn on top of the whole one about the centre (230, 200) takes the square's origin to its far corner.
    const saved = await recoveredProject(page, (project) => spans(project).length === 2);
    assertNear(keyAt(saved, 4).shapes.map((shape) => [shape.x, shape.y, shape.rotation]), [[280, 250, 540]]);
  });

  it('resizing the window during a scale drag cancels it and puts the scale draft back', async () => {
    const [each] = CASES;
    const { page, panel, map } = await poseReady(each);
    const before = await undoLabel(page);
    await drag(page, map.at(each.press), [map.at(each.to)], { release: false });
    assertNear(await spinValue(panel, 'Scale X %', 200), 200);
    await page.setViewportSize({ width: 1500, height: 1000 });
    assertNear(await spinValue(panel, 'Scale X %', 100), 100);
    await page.mouse.up();
    assert.equal(await undoLabel(page), before);
    assert.deepEqual(spans(await recoveredProject(page, () => true)), [[0, 10]]);
  });

  it('Escape during a scale drag puts the scale draft back and publishes nothing', async () => {
    const [each] = CASES;
    const { page, panel, map } = await poseReady(each);
    const before = await undoLabel(page);
    assertNear(await escapeMidDrag(page, panel, map.at(each.press), map.at(each.to), ['Scale X %', 200, 100]), 100);
    assert.equal(await undoLabel(page), before);
    assert.deepEqual(spans(await recoveredProject(page, () => true)), [[0, 10]]);
  });
});

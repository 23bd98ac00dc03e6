// Route and pivot marker drags on the sampled motion stage: with a route or
// pivot selection open and its drag option on, the saved marker follows the
// pointer (Shift keeps the larger axis); a release with authoring on stores
// the dragged value as one undo step, one without leaves the proposal line
// and the proposed marker at the dragged point;
// Escape during a drag puts the drafts back, and a press on a marker that
// other artwork covers is refused.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { recoveredProject } from './recoveredEditor.mjs';
import { assertNear, colourCentre, drag, escapeMidDrag, loadDragDocuments, pickRootOrGroup, sampledStageOn } from './sampledDrags.mjs';
import { undoLabel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
let documents;
before(async () => {
  [browser, documents] = await Promise.all([startBrowser({ oneTab: true }), loadDragDocuments()]);
});
after(() => browser?.close());

const track = (project) => project.layers[1];
const keyAt = (project, frame) => track(project).keys.find((key) => key.frame === frame);

// At frame 5 (index 4) the root square covers (180–280, 150–250) with its saved pivot at its centre (230, 200); it starts at
// (100, 150) and ends at (300, 150). The group covers (180–280, 150–400) about (230, 275).
const CASES = [
  {
    name: 'the root pivot',
    document: 'rootSquare',
    select: 'Select original sampled pivot',
    options: ['Drag original pivot drafts', 'Author pivot on valid release'],
    press: { x: 230, y: 200 },
    to: { x: 250, y: 210 },
    label: 'Undo Promote and position sampled pivot on release',
    stored: (project) => keyAt(project, 4)?.shapes.map((shape) => [shape.x, shape.y, shape.pivot]),
    // The artwork stays where it was; the pivot, in the square's own units, follows the drag.
    expected: [[180, 150, { x: 70, y: 60 }]],
    proposal: { line: 'Proposed pivot · not applied.', drafts: [['Pivot document X', 250], ['Pivot document Y', 210]], marker: { x: 250, y: 210 } },
  },
  {
    name: 'the group pivot',
    document: 'rootGroup',
    group: true,
    select: 'Select original sampled group pivot',
    options: ['Drag original group pivot drafts', 'Author group pivot on valid release'],
    press: { x: 230, y: 275 },
    to: { x: 250, y: 285 },
    label: 'Undo Promote and position sampled group pivot on release',
    stored: (project) => keyAt(project, 4)?.shapes.map((shape) => [shape.x, shape.y, shape.pivot]),
    // Both members share the dragged pivot (250, 285), each in its own units.
    expected: [[180, 150, { x: 70, y: 135 }], [180, 300, { x: 70, y: -15 }]],
  },
  {
    name: 'a saved root waypoint, Shift keeping the larger axis',
    document: 'waypointSquare',
    select: 'Select original sampled root waypoints',
    waypoint: true,
    options: ['Drag original saved root waypoint drafts', 'Author root waypoint on valid release'],
    press: { x: 200, y: 230 },
    to: { x: 230, y: 240 },
    shift: true,
    label: 'Undo Edit sampled root waypoint on release',
    stored: (project) => track(project).motionSpans.map((span) => [span.start, span.end, span.path]),
    // The marker stands at the start position plus the waypoint offset, (200, 230); Shift drops the 10 units down.
    expected: [[0, 10, { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 130, y: 80 }] }]],
    proposal: { line: 'Proposed root-waypoint · not applied.', drafts: [['Waypoint X offset', 130], ['Waypoint Y offset', 80]], marker: { x: 230, y: 230 } },
  },
  {
    name: 'the root end control',
    document: 'rootSquare',
    select: 'Select original sampled root trajectory',
    control: ['Original cubic control', 'end'],
    options: ['Drag original cubic control drafts', 'Author cubic control on valid release'],
    press: { x: 300, y: 150 },
    to: { x: 300, y: 190 },
    label: 'Undo Edit sampled root cubic control on release',
    stored: (project) => track(project).motionSpans.map((span) => [span.start, span.end, span.path]),
    // The end control hangs from the end position (300, 150) with no saved offset.
    expected: [[0, 10, { startX: 0, startY: 0, endX: 0, endY: 40 }]],
  },
  {
    name: 'the group end control',
    document: 'rootGroup',
    group: true,
    select: 'Select original sampled group trajectory',
    control: ['Original shared cubic control', 'end'],
    options: ['Drag original shared cubic control drafts', 'Author shared cubic control on valid release'],
    press: { x: 300, y: 150 },
    to: { x: 300, y: 190 },
    label: 'Undo Edit sampled group cubic control on release',
    stored: (project) => track(project).motionSpans.map((span) => [span.start, span.end, span.path]),
    // The shared control hangs from the end position of the group's leader, "m0", at (300, 150).
    expected: [[0, 10, { startX: 0, startY: 0, endX: 0, endY: 40 }]],
  },
];

/** Opens the case's document at frame 5, picks its unit, opens its selection and turns on its drag option and, when `author`, its release authoring. */
async function markerReady(each, author) {
  const { page, panel, map } = await sampledStageOn(browser, documents, each.document);
  await pickRootOrGroup(page, panel, map, each.group);
  const select = panel.getByRole('button', { name: each.select, exact: true });
  await select.and(page.locator(':enabled')).waitFor();
  await select.click();
  if (each.waypoint) {
    await panel.getByRole('textbox', { name: 'Saved waypoint number' }).fill('1');
    await panel.getByRole('textbox', { name: 'Saved waypoint number' }).press('Tab');
  }
  if (each.control) {
    const [chooser, control] = each.control;
    await panel.getByRole('combobox', { name: chooser }).selectOption(control);
  }
  const [dragOption, authorOption] = each.options;
  await panel.getByRole('checkbox', { name: dragOption }).check();
  if (author) await panel.getByRole('checkbox', { name: authorOption }).check();
  return { page, panel, map };
}

describe('route and pivot marker drags on the sampled stage', () => {
  for (const each of CASES) {
    it(`drags ${each.name} and authors it on release`, async () => {
      const { page, panel, map } = await markerReady(each, true);
      const before = JSON.stringify(each.stored(await recoveredProject(page, () => true)));
      await drag(page, map.at(each.press), [map.at(each.to)], { shift: each.shift });
      await waitForUndoLabel(page, each.label).catch(async (error) => {
        throw new Error(`${error.message}: ${await page.locator('.statusbar').textContent()} ${await panel.textContent()}`);
      });
      const saved = await recoveredProject(page, (project) => JSON.stringify(each.stored(project)) !== before);
      assertNear(each.stored(saved), each.expected);
      assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
    });
  }

  for (const each of CASES.filter((candidate) => candidate.proposal)) {
    it(`drags ${each.name} without release authoring into an unapplied proposal`, async () => {
      const { page, panel, map } = await markerReady(each, false);
      const before = await undoLabel(page);
      await drag(page, map.at(each.press), [map.at(each.to)], { shift: each.shift });
      await panel.getByText(each.proposal.line, { exact: true }).waitFor();
      for (const [name, value] of each.proposal.drafts) {
        const shown = Number(await panel.getByRole('spinbutton', { name, exact: true }).inputValue());
        assert.ok(Math.abs(shown - value) < 0.01, `${name}: ${shown}`);
      }
      assert.equal(await undoLabel(page), before);
      // The proposed position shows as the small filled marker at the dragged point.
      const expected = map.at(each.proposal.marker);
      let shown = null;
      for (let tries = 0; tries < 100 && !(shown && Math.hypot(shown.x - expected.x, shown.y - expected.y) < 1.5); tries += 1) {
        shown = await colourCentre(page, '#ffbf66');
        await page.waitForTimeout(50);
      }
      assert.ok(shown && Math.hypot(shown.x - expected.x, shown.y - expected.y) < 1.5, `proposed marker at ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
    });
  }

  it('refuses a press on a cubic control that other artwork covers', async () => {
    const each = CASES.find((candidate) => candidate.name === 'the root end control');
    const { page, map } = await markerReady({ ...each, document: 'coveredEnd' }, true);
    const before = await undoLabel(page);
    await drag(page, map.at(each.press), [map.at(each.to)]);
    // The sentence shows on the editor's error line, in its error form; the press started nothing.
    await page.locator('.notice.error').waitFor();
    assert.equal(await page.locator('.notice.error span').textContent(), 'Error: Foreground artwork owns this cubic control position.');
    assert.equal(await undoLabel(page), before);
    assert.deepEqual((await recoveredProject(page, () => true)).layers[1].motionSpans.map((span) => span.path ?? null), [null]);
  });

  it('Escape during a pivot drag puts the pivot drafts back and leaves no proposal', async () => {
    const [each] = CASES;
    const { page, panel, map } = await markerReady(each, true);
    const before = await undoLabel(page);
    assertNear(await escapeMidDrag(page, panel, map.at(each.press), map.at(each.to), ['Pivot document X', 250, 230]), 230);
    assertNear(Number(await panel.getByRole('spinbutton', { name: 'Pivot document Y', exact: true }).inputValue()), 200);
    assert.equal(await panel.getByText('Proposed pivot · not applied.', { exact: true }).count(), 0);
    assert.equal(await undoLabel(page), before);
  });
});

// Handle drags of the sampled selection set: with two units ticked, a mode
// switched on and its drag and release options on, the set's rotation knob,
// scale squares and skew diamonds follow the pointer about the joint pivot,
// and the release promotes both tracks at the frame as one undo step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { recoveredProject } from './recoveredEditor.mjs';
import { assertNear, drag, loadDragDocuments, sampledStageOn } from './sampledDrags.mjs';
import { waitForUndoLabel } from './stageChecks.mjs';

let browser;
let documents;
before(async () => {
  [browser, documents] = await Promise.all([startBrowser({ oneTab: true }), loadDragDocuments()]);
});
after(() => browser?.close());

const spans = (project) => project.layers.slice(1).map((layer) => layer.motionSpans.map((span) => [span.start, span.end]));
const placed = (project) => project.layers.slice(1).map((layer) => layer.keys.find((key) => key.frame === 4).shapes.map((shape) => [shape.id, shape.x, shape.y, shape.rotation, shape.transform ?? null]));

// At frame 5 (index 4) the squares cover (180–280, 100–200) and (180–280, 300–400); the joint pivot is (230, 250).
const CASES = [
  {
    name: 'the rotation knob turns both squares a quarter turn',
    mode: 'Rotate around the original selection pivot',
    options: ['Drag the original rotation handle', 'Author rotation on release'],
    knob: true,
    label: 'Undo Promote and rotate sampled selection',
    // The centres go to (330, 250) and (130, 250); a shape turns about its own origin, its centre 50 right and down before the turn.
    expected: [[['p', 380, 200, 90, [1, 0, 0, 1]]], [['q', 180, 200, 90, [1, 0, 0, 1]]]],
  },
  {
    name: 'the scale square on the right edge doubles both widths',
    mode: 'Scale around the original selection pivot',
    options: ['Drag original scale handles', 'Author scale on release'],
    press: { x: 280, y: 250 },
    to: { x: 330, y: 250 },
    label: 'Undo Promote and scale sampled selection',
    expected: [[['p', 130, 100, 0, [2, 0, 0, 1]]], [['q', 130, 300, 0, [2, 0, 0, 1]]]],
  },
  {
    name: 'the skew diamond on the bottom edge shears both by 45°',
    mode: 'Skew around the original selection pivot',
    options: ['Drag original skew handles', 'Author skew on release'],
    press: { x: 230, y: 400 },
    to: { x: 380, y: 400 },
    label: 'Undo Promote and skew sampled selection',
    expected: [[['p', 30, 100, 0, [1, 0, 1, 1]]], [['q', 230, 300, 0, [1, 0, 1, 1]]]],
  },
];

describe('selection-set handle drags on the sampled stage', () => {
  for (const each of CASES) {
    it(each.name, async () => {
      const { page, panel, map } = await sampledStageOn(browser, documents, 'twoTracks');
      await panel.getByRole('checkbox', { name: 'Select multiple units' }).check();
      await panel.getByRole('checkbox', { name: 'Sampled unit a/p' }).check();
      await panel.getByRole('checkbox', { name: 'Sampled unit b/q' }).check();
      await panel.getByLabel('Sampled selection readout').filter({ hasText: '2 units · 2 tracks · 2 artwork members' }).waitFor();
      await panel.getByRole('checkbox', { name: each.mode }).check();
      for (const option of each.options) await panel.getByRole('checkbox', { name: option }).check();
      if (each.knob) {
        const centre = map.at({ x: 230, y: 250 });
        await drag(page, { x: centre.x, y: centre.y - 32 }, [{ x: centre.x + 24, y: centre.y - 24 }, { x: centre.x + 32, y: centre.y }]);
      } else {
        await drag(page, map.at(each.press), [map.at(each.to)]);
      }
      await waitForUndoLabel(page, each.label).catch(async (error) => {
        throw new Error(`${error.message}: ${await page.locator('.statusbar').textContent()} ${await panel.textContent().catch(() => '')}`);
      });
      const saved = await recoveredProject(page, (project) => spans(project).every((layer) => layer.length === 2));
      assert.deepEqual(spans(saved), [[[0, 4], [4, 10]], [[0, 4], [4, 10]]]);
      assertNear(placed(saved), each.expected);
      assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
    });
  }
});

// Anchor and handle drags on the sampled motion stage: with a point chosen by
// number in its panel section and that section's drag and release options on,
// a Bezier anchor (also under other artwork), a Bezier tangent (alone, or with
// the opposite handle aligned), a compound anchor and a compound tangent
// follow the pointer, and the release promotes the point at the frame as one
// undo step. A first press on another anchor only chooses it; Escape during a
// drag puts the drafts back.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { recoveredProject } from './recoveredEditor.mjs';
import { assertNear, drag, escapeMidDrag, loadDragDocuments, sampledStageOn, spinValue } from './sampledDrags.mjs';
import { undoLabel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
let documents;
before(async () => {
  [browser, documents] = await Promise.all([startBrowser({ oneTab: true }), loadDragDocuments()]);
});
after(() => browser?.close());

const promoted = (project) => project.layers[1].keys.find((key) => key.frame === 4)?.shapes[0];

// At frame 5 (index 4) the path stands at (180, 200): its middle anchor at (280, 200) with the "in" handle at (240, 160)
// and the "out" handle at (320, 240). The polygon stands at (180, 150): its inner ring's first anchor at (220, 190) with
// the "in" handle at (220, 170) and the "out" handle at (220, 210).
// Aligned, the "in" handle turns opposite the dragged "out" offset (60, 50) and keeps its length 40√2.
const ALONG = (40 * Math.SQRT2) / Math.sqrt(60 * 60 + 50 * 50);

const CASES = [
  {
    name: 'a Bezier tangent',
    document: 'bezierPath',
    numbers: [['Tangent node number', '2']],
    handle: ['Existing tangent', 'out'],
    options: ['Pick and drag original tangents', 'Author tangent on release'],
    press: { x: 320, y: 240 },
    to: { x: 340, y: 250 },
    label: 'Undo Promote and position sampled tangent on release',
    stored: (shape) => shape.nodes[1],
    expected: { x: 100, y: 0, in: { x: 60, y: -40 }, out: { x: 160, y: 50 } },
  },
  {
    name: 'a Bezier tangent with the opposite handle aligned',
    document: 'bezierPath',
    numbers: [['Tangent node number', '2']],
    handle: ['Existing tangent', 'out'],
    coupled: true,
    options: ['Pick and drag original tangents', 'Author paired tangent on release'],
    press: { x: 320, y: 240 },
    to: { x: 340, y: 250 },
    label: 'Undo Promote and position paired sampled tangent on release',
    stored: (shape) => shape.nodes[1],
    expected: { x: 100, y: 0, in: { x: 100 - 60 * ALONG, y: -50 * ALONG }, out: { x: 160, y: 50 } },
  },
  {
    name: 'a Bezier anchor under other artwork, with its handles',
    document: 'coveredPath',
    numbers: [['Node number', '2']],
    options: ['Pick and drag original anchors', 'Author node on release'],
    press: { x: 280, y: 200 },
    to: { x: 280, y: 230 },
    label: 'Undo Promote and position sampled node on release',
    stored: (shape) => shape.nodes[1],
    expected: { x: 100, y: 30, in: { x: 60, y: -10 }, out: { x: 140, y: 70 } },
  },
  {
    name: 'a compound anchor, with its handles',
    document: 'compoundPolygon',
    numbers: [['Anchor contour number', '2'], ['Contour anchor number', '1']],
    options: ['Pick and drag original contour anchor drafts', 'Author compound anchor on valid release'],
    press: { x: 220, y: 190 },
    to: { x: 240, y: 200 },
    label: 'Undo Promote and position sampled compound anchor on release',
    stored: (shape) => shape.contours[1][0],
    expected: { x: 60, y: 50, in: { x: 60, y: 30 }, out: { x: 60, y: 70 } },
  },
  {
    name: 'a compound tangent',
    document: 'compoundPolygon',
    numbers: [['Contour number', '2'], ['Contour node number', '1']],
    handle: ['Existing compound tangent', 'out'],
    options: ['Pick and drag original contour handle drafts', 'Author compound tangent on valid release'],
    press: { x: 220, y: 210 },
    to: { x: 230, y: 215 },
    label: 'Undo Promote and position sampled compound tangent on release',
    stored: (shape) => shape.contours[1][0],
    expected: { x: 40, y: 40, in: { x: 40, y: 20 }, out: { x: 50, y: 65 } },
  },
];

/** Opens the case's document at frame 5, picks its artwork, chooses its point in the panel and turns on its options. */
async function pointReady(each) {
  const { page, panel, map } = await sampledStageOn(browser, documents, each.document);
  await panel.getByRole('combobox', { name: 'Sampled stage artwork' }).selectOption({ index: 1 });
  for (const [name, value] of each.numbers) {
    await panel.getByRole('spinbutton', { name, exact: true }).fill(value);
    await panel.getByRole('spinbutton', { name, exact: true }).press('Tab');
  }
  if (each.handle) {
    const [name, part] = each.handle;
    await panel.getByRole('combobox', { name, exact: true }).and(page.locator(':enabled')).waitFor();
    await panel.getByRole('combobox', { name, exact: true }).selectOption(part);
  }
  if (each.coupled) await panel.getByRole('checkbox', { name: 'Align opposite handle, preserving its document-space length' }).check();
  for (const option of each.options) await panel.getByRole('checkbox', { name: option, exact: true }).check();
  return { page, panel, map };
}

describe('anchor and handle drags on the sampled stage', () => {
  for (const each of CASES) {
    it(`drags ${each.name} and authors it on release`, async () => {
      const { page, panel, map } = await pointReady(each);
      const before = JSON.stringify(each.stored(promoted(await recoveredProject(page, () => true))));
      await drag(page, map.at(each.press), [map.at(each.to)]);
      await waitForUndoLabel(page, each.label).catch(async (error) => {
        throw new Error(`${error.message}: ${await page.locator('.statusbar').textContent()} ${await panel.textContent()}`);
      });
      const saved = await recoveredProject(page, (project) => JSON.stringify(each.stored(promoted(project))) !== before);
      assertNear(each.stored(promoted(saved)), each.expected);
      assert.deepEqual(page.messages.filter((message) => message.type === 'pageerror'), []);
    });
  }

  it('a first press on another anchor picks it and moves nothing; the next press drags it', async () => {
    const { page, panel, map } = await pointReady({ document: 'bezierPath', numbers: [['Node number', '2']], options: ['Pick and drag original anchors', 'Author node on release'] });
    const before = await undoLabel(page);
    // The path's last anchor stands at (380, 200) at frame 5.
    const last = map.at({ x: 380, y: 200 });
    await drag(page, last, [{ x: last.x, y: last.y + 20 }]);
    assertNear(await spinValue(panel, 'Node document X', 380), 380);
    assert.equal(await panel.getByRole('spinbutton', { name: 'Node number', exact: true }).inputValue(), '3');
    assert.equal(await panel.getByRole('spinbutton', { name: 'Node document Y', exact: true }).inputValue(), '200');
    assert.equal(await undoLabel(page), before);
    await drag(page, last, [map.at({ x: 380, y: 230 })]);
    await waitForUndoLabel(page, 'Undo Promote and position sampled node on release');
    const saved = await recoveredProject(page, (project) => promoted(project).nodes[2].y !== 0);
    assertNear(promoted(saved).nodes, [{ x: 0, y: 0 }, { x: 100, y: 0, in: { x: 60, y: -40 }, out: { x: 140, y: 40 } }, { x: 200, y: 30 }]);
  });

  it('Escape during a tangent drag puts the tangent drafts back and publishes nothing', async () => {
    const [each] = CASES;
    const { page, panel, map } = await pointReady(each);
    const before = await undoLabel(page);
    assertNear(await escapeMidDrag(page, panel, map.at(each.press), map.at(each.to), ['Tangent document X', 340, 320]), 320);
    assertNear(Number(await panel.getByRole('spinbutton', { name: 'Tangent document Y', exact: true }).inputValue()), 240);
    assert.equal(await undoLabel(page), before);
  });
});

// In-place symbol editing in Chromium on stages with masks: the scene
// around the symbol is drawn dimmed through the masks, an instance on a
// masked layer, inside a mask group, on a mask layer or inside a symbol
// whose timeline has masks is clipped as on the stage, while artwork is
// dragged and Brush strokes are drawn too.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually } from './harness.mjs';
import { stageColourBox, stagePixel, waitForStagePixel, waitForUndoLabel } from './stageChecks.mjs';
import { barInstance, barSymbols, dimmedOver, instance, openedInPlace, openSelectedInPlace, openTab, pagePoints, project, square, stagePoints, startInPlaceBrowser, waitForTones } from './symbolInPlaceEditor.mjs';

startInPlaceBrowser();

describe('in-place editing on a masked stage', () => {
  const blue = { ...square, id: 'blue', x: 0, y: 150, width: 100, height: 40, fill: '#0000ff' };
  const cover = { ...square, id: 'cover', x: 0, y: 140, width: 50, height: 60, fill: '#00ff00' };
  const masked = {
    ...project,
    schemaVersion: 60,
    id: 'masked-in-place',
    layers: [
      project.layers[0],
      { ...project.layers[0], id: 'member', name: 'member', keys: [{ frame: 0, shapes: [blue] }] },
      { ...project.layers[0], id: 'mask', name: 'mask', keys: [{ frame: 0, shapes: [cover] }] },
    ],
    layerMasks: [{ maskLayerId: 'mask', layerIds: ['member'] }],
  };

  /** The CSS box of the stage's pure blue pixels. */
  const blueBox = (page) =>
    page.evaluate(() => {
      const canvas = document.getElementById('drawing-stage');
      const d = window.devicePixelRatio || 1;
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const box = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] !== 0 || data[i + 1] !== 0 || data[i + 2] !== 255) continue;
        const x = (i / 4) % canvas.width;
        const y = Math.floor(i / 4 / canvas.width);
        Object.assign(box, { left: Math.min(box.left, x), right: Math.max(box.right, x), top: Math.min(box.top, y), bottom: Math.max(box.bottom, y) });
      }
      return { left: box.left / d, right: box.right / d, top: box.top / d, bottom: box.bottom / d };
    });


  it('draws the surrounding scene dimmed through the stage masks', async () => {
    const page = await openTab(masked);
    // Only the half of the blue bar inside the mask shows on the stage.
    const shown = await blueBox(page);
    const unit = (shown.right - shown.left) / 50;
    const middleY = (shown.top + shown.bottom) / 2;
    await page.locator('.timeline-layers [aria-label="Layer row art"] .timeline-layer-name').click();
    await openSelectedInPlace(page, 'Box', 'Stage/Box');
    // Inside the mask the blue shows dimmed on white, and the mask layer's own green artwork is not painted.
    const inside = await stagePixel(page, shown.left + 25 * unit, middleY);
    assert.ok(dimmedOver(inside, [0, 0, 255], [255, 255, 255]), `dimmed blue alone inside the mask, saw ${inside}`);
    assert.equal(await stagePixel(page, shown.left + 75 * unit, middleY), '#ffffffff', 'no blue outside the mask');
  });
});

describe('in-place editing of an instance on a masked layer', () => {
  const bar = { ...square, id: 'bar', width: 120, height: 40 };
  const wide = { ...instance, id: 'wide', symbolId: 'bar', width: 120 };
  const leftHalf = { ...square, id: 'left-half', x: 0, y: 0, width: 160, height: 240, fill: '#00ff00' };
  const masked = {
    ...project,
    schemaVersion: 60,
    id: 'masked-instance',
    layers: [
      { ...project.layers[0], keys: [{ frame: 0, shapes: [wide] }] },
      { ...project.layers[0], id: 'mask', name: 'mask', keys: [{ frame: 0, shapes: [leftHalf] }] },
    ],
    layerMasks: [{ maskLayerId: 'mask', layerIds: ['art'] }],
    symbols: [{ id: 'bar', name: 'Bar', width: 120, height: 40, shapes: [bar] }],
  };

  it('shows the symbol only inside the mask while it is edited, and the same picture after leaving', async () => {
    const page = await openTab(masked);
    // Selected as it will be after leaving, so the two pictures carry the same selection box.
    await page.locator('.timeline-layers [aria-label="Layer row art"] .timeline-layer-name').click();
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('v');
    await page.keyboard.press('Control+a');
    // The instance spans stage x 100 to 220; the mask shows its part left of x 160.
    const shown = await stageColourBox(page, [255, 0, 0]);
    const unit = (shown.right - shown.left) / 60;
    const middleY = shown.top + 20 * unit;
    const inside = [shown.left + 30 * unit, middleY];
    const outside = [shown.left + 90 * unit, middleY];
    const before = [await stagePixel(page, ...inside), await stagePixel(page, ...outside)];
    assert.deepEqual(before, ['#ff0000ff', '#ffffffff']);
    const scope = await openSelectedInPlace(page, 'Bar', 'Stage/Bar');
    await waitForStagePixel(page, ...inside, '#ff0000ff');
    await waitForStagePixel(page, ...outside, '#ffffffff');
    // The symbol's red ends at the mask's edge, where the stage showed it end.
    assert.equal((await stageColourBox(page, [255, 0, 0])).right, shown.right);
    await scope.getByRole('button', { name: 'Cancel symbol editing' }).click();
    await scope.waitFor({ state: 'detached' });
    await waitForStagePixel(page, ...outside, '#ffffffff');
    assert.deepEqual(await stageColourBox(page, [255, 0, 0]), shown);
    assert.deepEqual([await stagePixel(page, ...inside), await stagePixel(page, ...outside)], before);
  });

  it('keeps dragged artwork clipped as it was where the drag started, and clips it anew where it is dropped', async () => {
    // The red bar shows from stage x 100 to the mask's edge at 160, from y 60.
    const { page, at } = await openedInPlace(masked, { layer: 'art', name: 'Bar', colour: [255, 0, 0], left: 100, top: 60, width: 60 });
    const onPage = await pagePoints(page, at);
    const points = { movedEdge: at(140, 80), movedBar: at(80, 80) };
    await page.mouse.move(...onPage(130, 80));
    await page.mouse.down();
    await page.mouse.move(...onPage(90, 80), { steps: 8 });
    // Mid-drag the bar moved 40 units left with the edge the mask gave it at the start.
    await waitForTones(page, { points, tones: { movedEdge: 'background', movedBar: 'red' } });
    await page.mouse.up();
    // Dropped, the bar reaches the mask's edge again.
    await waitForTones(page, { points, tones: { movedEdge: 'red', movedBar: 'red' } });
  });

  it('clips a Brush stroke by the mask while it is drawn, as it is once committed', async () => {
    const { page, at } = await openedInPlace(masked, { layer: 'art', name: 'Bar', colour: [255, 0, 0], left: 100, top: 60, width: 60 });
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('b');
    const onPage = await pagePoints(page, at);
    // A stroke above the bar and clear of its stage's shadow, from inside the mask (left of stage x 160) to outside it.
    const points = { inside: at(130, 30), outside: at(190, 30) };
    await page.mouse.move(...onPage(110, 30));
    await page.mouse.down();
    await page.mouse.move(...onPage(210, 30), { steps: 12 });
    await waitForTones(page, { points, tones: { inside: 'blue', outside: 'background' } });
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await waitForTones(page, { points, tones: { inside: 'blue', outside: 'background' } });
  });
});

describe('in-place editing inside a mask group', () => {
  // The blue bar below the instance, in its mask group, reaches under the left end of the red bar.
  const blue = { ...square, id: 'blue', x: 80, y: 70, width: 100, height: 20, fill: '#0000ff' };
  const leftHalf = { ...square, id: 'left-half', x: 0, y: 0, width: 160, height: 240, fill: '#00ff00' };
  const grouped = {
    ...project,
    schemaVersion: 60,
    id: 'mask-group',
    layers: [
      { ...project.layers[0], id: 'member', name: 'member', keys: [{ frame: 0, shapes: [blue] }] },
      { ...project.layers[0], keys: [{ frame: 0, shapes: [barInstance] }] },
      { ...project.layers[0], id: 'mask', name: 'mask', keys: [{ frame: 0, shapes: [leftHalf] }] },
    ],
    layerMasks: [{ maskLayerId: 'mask', layerIds: ['member', 'art'] }],
    symbols: barSymbols,
  };

  it('draws the symbol at full strength over its dimmed mask group, all clipped by the mask layer', async () => {
    const page = await openTab(grouped);
    await page.locator('.timeline-layers [aria-label="Layer row art"] .timeline-layer-name').click();
    // The red bar shows from stage x 100 to the mask's edge at 160, from y 60.
    const at = stagePoints(await stageColourBox(page, [255, 0, 0]), 100, 60, 60);
    const points = { symbolOverBlue: at(130, 80), blueBeside: at(90, 80), outsideMask: at(190, 80) };
    await waitForTones(page, { points, tones: { symbolOverBlue: 'red', blueBeside: 'blue', outsideMask: 'background' } });
    await openSelectedInPlace(page, 'Bar', 'Stage/Bar');
    await waitForTones(page, { points, tones: { symbolOverBlue: 'red', blueBeside: 'blue', outsideMask: 'background' } });
    // The surrounding blue is dimmed; the symbol is not.
    assert.notEqual(await stagePixel(page, ...points.blueBeside), '#0000ffff');
  });
});

describe('in-place editing of an instance on a mask layer', () => {
  // The red bar on the mask layer shows the blue target bar only where it lies, from stage x 100 to 220.
  const target = { ...square, id: 'target', x: 40, y: 70, width: 240, height: 20, fill: '#0000ff' };
  const onMask = {
    ...project,
    schemaVersion: 60,
    id: 'instance-on-mask',
    layers: [
      { ...project.layers[0], id: 'target', name: 'target', keys: [{ frame: 0, shapes: [target] }] },
      { ...project.layers[0], id: 'mask', name: 'mask', keys: [{ frame: 0, shapes: [barInstance] }] },
    ],
    layerMasks: [{ maskLayerId: 'mask', layerIds: ['target'] }],
    symbols: barSymbols,
  };

  it('shows the symbol with the dimmed targets over it, clipped by the artwork being edited', async () => {
    const page = await openTab(onMask);
    await page.locator('.timeline-layers [aria-label="Layer row mask"] .timeline-layer-name').click();
    const at = stagePoints(await stageColourBox(page, [0, 0, 255]), 100, 70, 120);
    // Clear of the selection box's handles, which the instance shows after leaving.
    const points = { overTarget: at(180, 80), symbolAlone: at(180, 65), targetOutside: at(60, 80) };
    const stage = { overTarget: 'blue', symbolAlone: 'background', targetOutside: 'background' };
    await waitForTones(page, { points, tones: stage });
    const scope = await openSelectedInPlace(page, 'Bar', 'Stage/Bar');
    // Left of the symbol's scene the target is not drawn.
    await waitForTones(page, { points, tones: { overTarget: 'red and blue', symbolAlone: 'red', targetOutside: 'background' } });
    await scope.getByRole('button', { name: 'Cancel symbol editing' }).click();
    await scope.waitFor({ state: 'detached' });
    await waitForTones(page, { points, tones: stage });
  });

  it('lets a Brush stroke reveal the dimmed targets as it is drawn, as the committed stroke does', async () => {
    const { page, at } = await openedInPlace(onMask, { layer: 'mask', name: 'Bar', colour: [0, 0, 255], left: 100, top: 70, width: 120 });
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('b');
    const onPage = await pagePoints(page, at);
    // The stroke's violet (#6d5efc) with the target's blue dimmed over it has less red than the violet alone.
    const underTarget = async () => {
      const pixel = await stagePixel(page, ...at(70, 80));
      const [r, g, b] = [1, 3, 5].map((offset) => parseInt(pixel.slice(offset, offset + 2), 16));
      return b > 240 && g < 80 && r < 95 ? 'stroke under the dimmed target' : pixel;
    };
    // Left of the bar, over the target: the stroke joins the mask as it goes.
    await page.mouse.move(...onPage(50, 80));
    await page.mouse.down();
    await page.mouse.move(...onPage(90, 80), { steps: 8 });
    await eventually(underTarget, 'stroke under the dimmed target');
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await eventually(underTarget, 'stroke under the dimmed target');
  });
});

describe('in-place editing inside a symbol whose timeline has masks', () => {
  // "Outer" holds the red box on "held" and a blue bar on "side", both masked by "cover": its left 20 units and x 50 to 80.
  const timelineLayer = (id, shapes) => ({ id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes }] });
  const blueBar = { ...square, id: 'blue', x: 50, y: 10, width: 60, height: 20, fill: '#0000ff' };
  const cover = [
    { ...square, id: 'cover-left', width: 20, fill: '#00ff00' },
    { ...square, id: 'cover-middle', x: 50, width: 30, fill: '#00ff00' },
  ];
  const whole = { ...square, id: 'whole', width: 320, height: 240, fill: '#00ff00' };
  const fixture = {
    ...project,
    schemaVersion: 60,
    id: 'masked-timeline',
    layers: [
      { ...project.layers[0], keys: [{ frame: 0, shapes: [{ ...barInstance, symbolId: 'outer' }] }] },
      { ...project.layers[0], id: 'frame', name: 'frame', keys: [{ frame: 0, shapes: [whole] }] },
    ],
    layerMasks: [{ maskLayerId: 'frame', layerIds: ['art'] }],
    symbols: [
      { id: 'box', name: 'Box', width: 40, height: 40, shapes: [square] },
      {
        id: 'outer',
        name: 'Outer',
        width: 120,
        height: 40,
        shapes: [],
        timeline: {
          duration: 1,
          keys: [],
          layers: [timelineLayer('side', [blueBar]), timelineLayer('held', [{ ...instance, id: 'inner', x: 0, y: 0 }]), timelineLayer('cover', cover)],
          layerMasks: [{ maskLayerId: 'cover', layerIds: ['side', 'held'] }],
        },
      },
    ],
  };

  it("clips the nested symbol and its dimmed neighbours by the enclosing symbol's mask layer", async () => {
    const page = await openTab(fixture);
    await page.locator('.timeline-layers [aria-label="Layer row art"] .timeline-layer-name').click();
    // On the stage the red box shows from x 100 to 120, the blue bar from 150 to 180.
    const at = stagePoints(await stageColourBox(page, [255, 0, 0]), 100, 60, 20);
    const points = { insideCover: at(110, 80), boxOutside: at(130, 80), blueInside: at(165, 80), blueOutside: at(190, 80) };
    await waitForTones(page, { points, tones: { insideCover: 'red', boxOutside: 'background', blueInside: 'blue', blueOutside: 'background' } });
    await openSelectedInPlace(page, 'Outer', 'Stage/Outer');
    await page.locator('.timeline-layers [aria-label="Layer row held"] .timeline-layer-name').click();
    await openSelectedInPlace(page, 'Box', 'Stage/Outer/Box');
    await waitForTones(page, { points, tones: { insideCover: 'red', boxOutside: 'background', blueInside: 'blue', blueOutside: 'background' } });
    assert.notEqual(await stagePixel(page, ...points.blueInside), '#0000ffff');
  });
});

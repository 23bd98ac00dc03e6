// In-place symbol editing in Chromium on a stage without masks: the dimmed
// artwork below the instance is drawn under the symbol and the artwork
// above it over the symbol, on the parent's background, while a Brush
// stroke is drawn and while the symbol's artwork is dragged.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually } from './harness.mjs';
import { stagePixel, waitForStagePixel, waitForUndoLabel } from './stageChecks.mjs';
import { dimmedOver, openedInPlace, pagePoints, project, square, startInPlaceBrowser } from './symbolInPlaceEditor.mjs';

startInPlaceBrowser();

describe('the scene around an in-place symbol on a stage without masks', () => {
  // On an amber stage, a blue square below the instance reaches under its top-left quarter and a green one above covers its bottom-right quarter.
  const blue = { ...square, id: 'blue', x: 80, y: 40, fill: '#0000ff' };
  const green = { ...square, id: 'green', x: 120, y: 80, fill: '#00ff00' };
  const amber = '#ffcc00ff';
  const scene = {
    ...project,
    id: 'scene-around',
    background: '#ffcc00',
    layers: [
      { ...project.layers[0], id: 'below', name: 'below', keys: [{ frame: 0, shapes: [blue] }] },
      project.layers[0],
      { ...project.layers[0], id: 'above', name: 'above', keys: [{ frame: 0, shapes: [green] }] },
    ],
  };
  /** Red with the green dimmed over it, or the pixel seen. */
  const redUnderGreen = async (page, point) => {
    const pixel = await stagePixel(page, ...point);
    return dimmedOver(pixel, [0, 255, 0], [255, 0, 0]) ? 'red under dimmed green' : pixel;
  };

  /** The scene opened in place, with CSS points of stage points. */
  async function openScene() {
    // The red square's top rows show whole, from stage x 100 to 140.
    return openedInPlace(scene, { layer: 'art', name: 'Box', colour: [255, 0, 0], left: 100, top: 60, width: 40 });
  }

  it('draws the dimmed artwork below the instance under the symbol and the artwork above it over the symbol', async () => {
    const { page, at } = await openScene();
    await waitForStagePixel(page, ...at(110, 70), '#ff0000ff');
    await eventually(() => redUnderGreen(page, at(130, 90)), 'red under dimmed green');
    const beside = await stagePixel(page, ...at(90, 50));
    assert.ok(dimmedOver(beside, [0, 0, 255], [255, 204, 0]), `dimmed blue on amber beside the symbol, saw ${beside}`);
  });

  it("fills the parent's stage rectangle with the parent's background", async () => {
    const { page, at } = await openScene();
    for (const point of [at(20, 20), at(300, 220), at(60, 120)]) await waitForStagePixel(page, ...point, amber);
  });

  it('draws a Brush stroke under the artwork above the instance while it is drawn, as the committed stroke is', async () => {
    const { page, at } = await openScene();
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('b');
    const onPage = await pagePoints(page, at);
    // The stroke's violet (#6d5efc) with the green dimmed over it.
    const underGreen = async () => {
      const pixel = await stagePixel(page, ...at(150, 110));
      return dimmedOver(pixel, [0, 255, 0], [0x6d, 0x5e, 0xfc]) ? 'stroke under dimmed green' : pixel;
    };
    await page.mouse.move(...onPage(140, 110));
    await page.mouse.down();
    await page.mouse.move(...onPage(175, 110), { steps: 8 });
    await eventually(underGreen, 'stroke under dimmed green');
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Merge drawing');
    await eventually(underGreen, 'stroke under dimmed green');
  });

  it('keeps the artwork above the instance over the symbol while it is dragged', async () => {
    const { page, at } = await openScene();
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('v');
    const onPage = await pagePoints(page, at);
    await page.mouse.move(...onPage(110, 90));
    await page.mouse.down();
    await page.mouse.move(...onPage(120, 90), { steps: 5 });
    // Mid-drag the red square reaches x 150, still under the dimmed green; where it left, the stage shows.
    await eventually(() => redUnderGreen(page, at(145, 95)), 'red under dimmed green');
    await waitForStagePixel(page, ...at(105, 90), amber);
    await page.mouse.up();
    await waitForUndoLabel(page, 'Undo Move selection');
    await eventually(() => redUnderGreen(page, at(145, 95)), 'red under dimmed green');
  });
});

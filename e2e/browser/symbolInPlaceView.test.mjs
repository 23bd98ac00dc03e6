// In-place symbol editing in Chromium, where the scene shows: a stretched
// instance opens where it stands and fits as it shows, a symbol timeline's
// spans and button states are edited in place, a nested symbol opens inside
// its parent, and the symbol workspace opened from the scene shows the
// symbol where its instance was.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually } from './harness.mjs';
import { loadFrontendModules } from './frontendModules.mjs';
import { recoveredProject as cachedProject } from './recoveredEditor.mjs';
import { stageColourBox, stagePixel, waitForUndoLabel } from './stageChecks.mjs';
import { dimmedOver, duplicateInScene, editInPlace, instance, openSelectedInPlace, openTab, project, square, startInPlaceBrowser } from './symbolInPlaceEditor.mjs';

startInPlaceBrowser();

describe('in-place symbol editing of stretched instances and symbol timelines', () => {
  it('opens a stretched instance where it stands, the square drawn as the stretched rectangle it was', async () => {
    const stretched = structuredClone(project);
    Object.assign(stretched.layers[0].keys[0].shapes[0], { width: 120, height: 40 });
    const page = await openTab(stretched);
    const before = await stageColourBox(page, [0xff, 0x00, 0x00]);
    assert.ok(before.right - before.left > 2.5 * (before.bottom - before.top), `the instance shows stretched: ${JSON.stringify(before)}`);
    const near = async () => {
      const box = await stageColourBox(page, [0xff, 0x00, 0x00]);
      return ['left', 'right', 'top', 'bottom'].every((side) => Math.abs(box[side] - before[side]) <= 1);
    };
    const bar = await editInPlace(page);
    await eventually(near, true, 5000, 'the symbol where its instance was');
    // Back on the stage the view is the stage's own again (the instance is selected now, its outline over the edge pixels).
    await bar.getByRole('button', { name: 'Cancel symbol editing' }).click();
    await bar.waitFor({ state: 'detached' });
    await eventually(near, true, 5000, 'the instance where it was');
  });

  it('fits the scene of a stretched instance as the stretched view shows it', async () => {
    // A 400 × 400 symbol placed three times as tall as it is: its scene shows 400 × 1200.
    const tall = structuredClone(project);
    Object.assign(tall.symbols[0], { width: 400, height: 400 });
    Object.assign(tall.layers[0].keys[0].shapes[0], { x: 0, y: 0, width: 400, height: 1200 });
    const page = await openTab(tall);
    const bar = await editInPlace(page);
    await page.locator('.stage-fit').click();
    const canvas = await page.locator('#drawing-stage').evaluate((element) => ({ width: element.width, height: element.height }));
    const expected = Math.min(1, (canvas.width - 100) / 400, (canvas.height - 90) / 1200);
    await eventually(async () => Math.abs(Number(await page.locator('select.stage-zoom').inputValue()) - expected) < 1e-9, true, 5000, `zoom ${expected}`);
    // The symbol's square is drawn three times as tall as it is wide.
    const box = await stageColourBox(page, [0xff, 0x00, 0x00]);
    assert.ok(Math.abs((box.bottom - box.top) / (box.right - box.left) - 3) < 0.3, JSON.stringify(box));
    await bar.getByRole('button', { name: 'Cancel symbol editing' }).click();
  });

  it('keeps the keys of an automatically refreshed span with their span in the symbol\'s timeline, as a symbol timeline does', async () => {
    // "Walker": its layer "legs" moves a square from x = 20 to 80 over a remembered span, frames 3 to 9, refreshed automatically.
    const [{ createRememberedMotion }] = await loadFrontendModules('motion/rememberedMotion.ts');
    const legs = { id: 'legs', name: 'legs', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }, { frame: 2, shapes: [{ ...square, id: 'a', x: 20 }] }, { frame: 8, shapes: [{ ...square, id: 'a', x: 80 }] }] };
    const motion = { ...structuredClone(project), duration: 12, layers: [legs] };
    createRememberedMotion(motion, ['legs'], 2, 8, 'linear');
    motion.layers[0].motionSpans[0].autoRefresh = true;
    const walking = structuredClone(project);
    walking.symbols[0] = { id: 'walker', name: 'Walker', width: 100, height: 100, shapes: [], timeline: { duration: 12, keys: [], layers: motion.layers } };
    walking.layers[0].keys[0].shapes[0].symbolId = 'walker';
    const page = await openTab(walking);
    const bar = await openSelectedInPlace(page, 'Walker', 'Stage/Walker');
    // Five frames on with the grid's keys, on layer "legs": frame 6, inside the span.
    const grid = await page.locator('canvas.timeline-grid').boundingBox();
    await page.mouse.click(grid.x + 9, grid.y + 25 + 14);
    for (let step = 0; step < 5; step += 1) await page.keyboard.press('ArrowRight');
    await page.locator('.timeline-panel', { hasText: 'Frame 6 / 12' }).waitFor();
    await page.locator('.timeline-panel').getByText('legs', { exact: true }).click();
    const timeline = page.locator('.timeline-panel');
    await timeline.getByRole('button', { name: 'Blank', exact: true }).click();
    await page.locator('.notice.error', { hasText: 'Remove the tween before inserting a blank key inside it.' }).waitFor();
    await timeline.getByRole('button', { name: 'Keyframe', exact: true }).click();
    await waitForUndoLabel(page, 'Undo Insert keyframe');
    await bar.getByRole('button', { name: 'Save and return to scene' }).click();
    await bar.waitFor({ state: 'detached' });
    const saved = await cachedProject(page, (each) => (each.symbols[0].timeline.layers[0].motionSpans ?? []).length === 2);
    assert.deepEqual(
      saved.symbols[0].timeline.layers[0].motionSpans.map((span) => [span.start, span.end, span.autoRefresh]),
      [[2, 5, true], [5, 8, true]],
    );
  });

  it('maps the current frame to a button state as one step of the scene and saves it with the symbol', async () => {
    const face = (fill) => ({ ...square, id: 'face', fill });
    const buttonDocument = structuredClone(project);
    buttonDocument.symbols = [
      {
        id: 'box', name: 'Press', width: 40, height: 40, shapes: [face('#808080')],
        timeline: { duration: 3, keys: [{ frame: 1, shapes: [face('#ffff00')] }, { frame: 2, shapes: [face('#0000ff')] }] },
        buttonStates: { up: 0, over: 1, down: 2, hit: 0 },
      },
    ];
    const page = await openTab(buttonDocument);
    const bar = await openSelectedInPlace(page, 'Press', 'Stage/Press');
    const states = bar.getByRole('group', { name: 'Button states' });
    assert.equal(await states.getByRole('button', { name: 'Hit' }).getAttribute('title'), 'Frame 1');
    await states.getByRole('button', { name: 'Down' }).click();
    const map = states.getByLabel('Map the current frame to a button state');
    await eventually(() => map.locator('option').first().textContent(), 'Map frame 3 to…');
    await map.selectOption('hit');
    await waitForUndoLabel(page, 'Undo Change Button state frame');
    assert.equal(await states.getByRole('button', { name: 'Hit' }).getAttribute('title'), 'Frame 3');
    assert.equal(await map.inputValue(), '');
    await bar.getByRole('button', { name: 'Save and return to scene' }).click();
    await bar.waitFor({ state: 'detached' });
    const saved = await cachedProject(page, (each) => each.symbols[0].buttonStates.hit === 2);
    assert.deepEqual(saved.symbols[0].buttonStates, { up: 0, over: 1, down: 2, hit: 2 });
  });
});

describe('nested in-place symbol editing', () => {
  const blue = { ...square, id: 'blue', x: 20, y: 20, fill: '#0000ff' };
  const nested = {
    ...project,
    id: 'nested-in-place',
    layers: [
      { ...project.layers[0], keys: [{ frame: 0, shapes: [{ ...instance, symbolId: 'outer' }] }] },
      { ...project.layers[0], id: 'over', name: 'over', keys: [{ frame: 0, shapes: [blue] }] },
    ],
    symbols: [
      { id: 'box', name: 'Box', width: 40, height: 40, shapes: [square] },
      { id: 'outer', name: 'Outer', width: 40, height: 40, shapes: [{ ...instance, id: 'inner', x: 0, y: 0 }] },
    ],
  };

  /** The CSS point of the middle of the pure blue pixels on the stage. */
  const bluePoint = (page) =>
    page.evaluate(() => {
      const canvas = document.getElementById('drawing-stage');
      const d = window.devicePixelRatio || 1;
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const found = [];
      for (let i = 0; i < data.length; i += 4) if (data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 255) found.push(i / 4);
      const middle = found[Math.floor(found.length / 2)];
      return { x: (middle % canvas.width) / d, y: Math.floor(middle / canvas.width) / d };
    });

  it('shows the scene dimmed around the symbol, opens the nested symbol and applies its edits to the parent before saving', async () => {
    const page = await openTab(nested);
    const point = await bluePoint(page);
    const bar = await openSelectedInPlace(page, 'Outer', 'Stage/Outer');
    // The blue square of the scene shows through, dimmed over the scene's white stage, where it was.
    const dimmedBlue = async () => {
      const dimmed = await stagePixel(page, point.x, point.y);
      const [r, g, b, a] = [1, 3, 5, 7].map((at) => parseInt(dimmed.slice(at, at + 2), 16));
      return b > r + 40 && b > g + 40 && r > 0x80 && g > 0x80 && a === 0xff ? 'dimmed blue' : dimmed;
    };
    assert.equal(await dimmedBlue(), 'dimmed blue');
    await openSelectedInPlace(page, 'Box', 'Stage/Outer/Box');
    // The nested symbol shows the same stage around it.
    await eventually(dimmedBlue, 'dimmed blue');
    await duplicateInScene(page);
    await bar.getByRole('button', { name: 'Apply child edits and return to parent' }).click();
    await page.locator('.status-text', { hasText: 'Editing Outer' }).waitFor();
    assert.equal(await bar.getByRole('navigation', { name: 'Symbol edit breadcrumbs' }).textContent(), 'Stage/Outer');
    await waitForUndoLabel(page, 'Undo Apply child symbol edits');
    await bar.getByRole('button', { name: 'Save and return to scene' }).click();
    await bar.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit symbol timeline');
    const saved = await cachedProject(page, (each) => each.symbols.find((symbol) => symbol.id === 'box').shapes.length === 2);
    assert.deepEqual(saved.symbols.find((symbol) => symbol.id === 'outer').shapes.map((shape) => shape.id), ['inner']);
  });
});

describe('the symbol workspace after in-place editing', () => {
  /** The CSS offset from a canvas's content box of the first pixel of a colour, or of the middle of those pixels. */
  const colourOffset = (page, selector, rgb, middle = false) =>
    page.evaluate(([query, [r, g, b], wantMiddle]) => {
      const canvas = document.querySelector(query);
      const rx = canvas.width / canvas.clientWidth;
      const ry = canvas.height / canvas.clientHeight;
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const found = [];
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] === r && data[i + 1] === g && data[i + 2] === b) {
          found.push(i / 4);
          if (!wantMiddle) break;
        }
      }
      if (found.length === 0) return null;
      const at = found[wantMiddle ? Math.floor(found.length / 2) : 0];
      return { x: (at % canvas.width) / rx, y: Math.floor(at / canvas.width) / ry };
    }, [selector, rgb, middle]);
  const redOffset = (page, selector) => colourOffset(page, selector, [255, 0, 0]);

  /** A canvas's pixel at a CSS offset from its content box, as #rrggbbaa. */
  const canvasPixel = (page, selector, point) =>
    page.evaluate(([query, { x, y }]) => {
      const canvas = document.querySelector(query);
      const [r, g, b, a] = canvas.getContext('2d').getImageData(Math.round((x * canvas.width) / canvas.clientWidth), Math.round((y * canvas.height) / canvas.clientHeight), 1, 1).data;
      return `#${[r, g, b, a].map((value) => value.toString(16).padStart(2, '0')).join('')}`;
    }, [selector, point]);

  async function openWorkspaceFromScene(page) {
    const bar = await editInPlace(page);
    await bar.getByRole('button', { name: 'Advanced symbol timeline tools…' }).click();
    const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
    await workspace.getByLabel('Symbol artwork canvas').waitFor();
    return workspace;
  }

  it('shows the symbol where its instance was on the stage, at the stage zoom', async () => {
    const page = await openTab();
    const before = await redOffset(page, '#drawing-stage');
    await openWorkspaceFromScene(page);
    // The canvas takes its region's size once laid out; poll until it shows the symbol.
    const near = (seen) => seen !== null && Math.abs(seen.x - before.x) <= 1.5 && Math.abs(seen.y - before.y) <= 1.5;
    let after = await redOffset(page, '.symbol-artwork-canvas');
    for (const deadline = Date.now() + 5000; !near(after) && Date.now() < deadline; after = await redOffset(page, '.symbol-artwork-canvas')) await page.waitForTimeout(25);
    assert.ok(near(after), `from ${JSON.stringify(before)} to ${JSON.stringify(after)}`);
  });

  it('draws the scene above the symbol dimmed as the stage dims it, over the scene\'s white stage', async () => {
    const blue = { ...square, id: 'blue', x: 20, y: 20, fill: '#0000ff' };
    const scene = { ...project, id: 'workspace-scene', layers: [project.layers[0], { ...project.layers[0], id: 'over', name: 'over', keys: [{ frame: 0, shapes: [blue] }] }] };
    const page = await openTab(scene);
    const bluePoint = await colourOffset(page, '#drawing-stage', [0, 0, 255], true);
    await openWorkspaceFromScene(page);
    const seen = async () => {
      const pixel = await canvasPixel(page, '.symbol-artwork-canvas', bluePoint);
      return dimmedOver(pixel, [0, 0, 255], [255, 255, 255]) ? 'blue at 0.3 over white' : pixel;
    };
    await eventually(seen, 'blue at 0.3 over white');
    // The symbol's own square is drawn at full strength.
    assert.notEqual(await redOffset(page, '.symbol-artwork-canvas'), null);
  });
});

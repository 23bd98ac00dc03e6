// In-place symbol editing in Chromium: "Edit symbol in stage context" on a
// placed instance opens the symbol's scene in the main editor; an edit
// there is saved back into the document as one undo step (a button state
// mapped to the current frame too), and a reload in
// the middle of the session recovers the document with the edit applied.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
import { loadFrontendModules } from './frontendModules.mjs';
import { recoverChanges as recover, recoveredProject as cachedProject } from './recoveredEditor.mjs';
import { stageColourBox, stagePixel, undoLabel, waitForStagePixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

const square = { id: 'red', kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] };
const instance = { id: 'placed', kind: 'symbol', symbolId: 'box', x: 100, y: 60, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] };
const project = {
  schemaVersion: 59, id: 'in-place', name: 'Stage', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [instance] }] }],
  assets: [],
  symbols: [{ id: 'box', name: 'Box', width: 40, height: 40, shapes: [square] }],
};

/**
 * The editor with the fixture recovered. The tests take turns on one tab,
 * reopened with the fixture seeded in the recovery cache, so a reload in a
 * test finds what the session wrote.
 */
async function openTab(fixture = project) {
  const page = await browser.openEditor({
    viewport: { width: 1600, height: 1000 },
    seed: (text) => localStorage.setItem('tavrin-recovery-v1', text),
    seedArgument: JSON.stringify({ project: fixture, folder: null, manifest: null }),
  });
  await recover(page);
  return page;
}

async function menu(page, name, item) {
  await page.locator(`button[data-application-menu="${name}"]`).click();
  await page.locator(`#application-menu-${name} .menu-item`, { hasText: item }).first().click();
}

/** Selects the one instance of the current layer and opens its symbol in place; answers the scope bar. */
async function openSelectedInPlace(page, name, crumbs) {
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('v');
  await page.keyboard.press('Control+a');
  await page.locator('.instance-properties').getByRole('button', { name: 'Edit symbol in stage context' }).click();
  const bar = page.getByRole('group', { name: 'Symbol scope' });
  await bar.waitFor();
  await page.locator('.status-text', { hasText: `Editing ${name}` }).waitFor();
  assert.equal(await bar.getByRole('navigation', { name: 'Symbol edit breadcrumbs' }).textContent(), crumbs);
  return bar;
}

/** Selects the placed instance and opens its symbol in place; answers the scope bar. */
async function editInPlace(page) {
  const bar = await openSelectedInPlace(page, 'Box', 'Stage/Box');
  // The scene is the symbol: its one square on the "Artwork" base layer.
  assert.equal(await page.locator('.timeline-panel').getByText('Artwork', { exact: true }).count(), 1);
  return bar;
}

/** Duplicates the scene's artwork, one step of the scene's own history. */
async function duplicateInScene(page) {
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('Control+a');
  await menu(page, 'Edit', 'Duplicate selection');
  await waitForUndoLabel(page, 'Undo Duplicate shapes');
}

describe('in-place symbol editing', () => {
  it('edits the symbol on the main stage and saves it back as one step', async () => {
    const page = await openTab();
    const bar = await editInPlace(page);
    await duplicateInScene(page);
    await bar.getByRole('button', { name: 'Save and return to scene' }).click();
    await bar.waitFor({ state: 'detached' });
    await waitForUndoLabel(page, 'Undo Edit symbol timeline');
    const saved = await cachedProject(page, (each) => each.symbols[0].shapes.length === 2);
    assert.equal(saved.symbols[0].shapes.length, 2);
    assert.deepEqual(saved.layers[0].keys[0].shapes.map((shape) => shape.id), ['placed']);
    assert.equal(saved.name, 'Stage');
  });

  // Save while the symbol is open applies the symbol edit; the document has no folder, so a save of the
  // document itself would open the Save dialog instead.
  for (const [road, save] of [
    ['Ctrl+S', (page) => page.keyboard.press('Control+s')],
    ['File > Save symbol', (page) => menu(page, 'File', 'Save symbol')],
  ]) {
    it(`${road} applies the symbol edit to its document and writes nothing`, async () => {
      const page = await openTab();
      const bar = await editInPlace(page);
      await duplicateInScene(page);
      await save(page);
      await bar.waitFor({ state: 'detached' });
      await waitForUndoLabel(page, 'Undo Edit symbol timeline');
      assert.equal(await page.getByText('Give your project a home').count(), 0);
      const saved = await cachedProject(page, (each) => each.symbols[0].shapes.length === 2);
      assert.equal(saved.symbols[0].shapes.length, 2);
    });
  }

  it('offers only the placing actions in the Library, and pastes SVG from another program into the symbol', async () => {
    const page = await openTab();
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url });
    await editInPlace(page);
    const library = page.getByRole('region', { name: 'Library' });
    await library.locator('.library-row', { has: page.locator('.library-name', { hasText: /^Box$/ }) }).click({ button: 'right' });
    await page.getByRole('menuitem').first().waitFor();
    assert.deepEqual(await page.getByRole('menuitem').allTextContents(), ['Place symbol']);
    await page.keyboard.press('Escape');

    await page.evaluate(() =>
      navigator.clipboard.writeText('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#00ff00"/></svg>'),
    );
    await page.locator('#drawing-stage').focus();
    await page.keyboard.press('Control+v');
    await eventually(() => page.locator('.status-text').textContent(), 'Pasted clipboard SVG');
    await waitForUndoLabel(page, 'Undo Paste clipboard SVG');
    // The green square is part of the symbol being edited, next to its red square.
    assert.equal(await page.locator('.timeline-panel').getByText('Artwork', { exact: true }).count(), 1);
  });

  it('places a Library bitmap into the symbol being edited', async () => {
    const png = readFileSync(new URL('../../frontend/selection/fixtures/python.png', import.meta.url)).toString('base64');
    const bitmap = { id: 'python', path: 'assets/bitmaps/python.json', bitmap: { name: 'python.png', width: 16, height: 16, dataUrl: `data:image/png;base64,${png}` } };
    const page = await openTab({ ...project, assets: [bitmap] });
    const bar = await editInPlace(page);
    const library = page.getByRole('region', { name: 'Library' });
    await library.locator('.library-row', { has: page.locator('.library-name', { hasText: /^python\.png$/ }) }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Place bitmap on stage' }).click();
    await waitForUndoLabel(page, 'Undo Place bitmap');
    await bar.getByRole('button', { name: 'Save and return to scene' }).click();
    await bar.waitFor({ state: 'detached' });
    // The symbol's merge-mode base layer keeps its paint; the bitmap goes on a new object layer "Bitmaps" of the symbol.
    const saved = await cachedProject(page, (document) => document.symbols[0].timeline !== undefined);
    const [layer] = saved.symbols[0].timeline.layers;
    assert.equal(layer.name, 'Bitmaps');
    assert.deepEqual(layer.keys[0].shapes.map((shape) => [shape.kind, shape.width, shape.height, shape.bitmap.assetId]), [['rectangle', 16, 16, 'python']]);
  });

  it('cancels back to the document exactly as it was', async () => {
    const page = await openTab();
    const bar = await editInPlace(page);
    await duplicateInScene(page);
    await bar.getByRole('button', { name: 'Cancel symbol editing' }).click();
    await bar.waitFor({ state: 'detached' });
    // The scene's steps went with it: the document's history is empty again.
    assert.equal(await undoLabel(page), 'Undo');
    const cached = await cachedProject(page, (each) => each.name === 'Stage');
    assert.equal(cached.symbols[0].shapes.length, 1);
  });

  it('keeps the in-place edits across a reload in the middle of the session', async () => {
    const page = await openTab();
    await editInPlace(page);
    await duplicateInScene(page);
    const cached = await cachedProject(page, (each) => each.symbols?.[0]?.shapes.length === 2);
    assert.equal(cached.name, 'Stage', 'the cache holds the parked document, not the scene');
    await page.reload();
    await page.locator('#startup-open').click();
    await page.locator('#startup-screen').waitFor({ state: 'detached' });
    await recover(page);
    const recovered = await cachedProject(page, (each) => each.name === 'Stage');
    assert.equal(recovered.symbols[0].shapes.length, 2);
    assert.deepEqual(recovered.layers[0].keys[0].shapes.map((shape) => shape.id), ['placed']);
    assert.equal(await page.getByRole('group', { name: 'Symbol scope' }).count(), 0);
  });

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

describe('the symbol workspace after in-place editing', () => {
  /** The CSS offset of the first pure red pixel of a canvas from the canvas's content box. */
  const redOffset = (page, selector) =>
    page.evaluate((query) => {
      const canvas = document.querySelector(query);
      const rx = canvas.width / canvas.clientWidth;
      const ry = canvas.height / canvas.clientHeight;
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] === 255 && data[i + 1] === 0 && data[i + 2] === 0) return { x: ((i / 4) % canvas.width) / rx, y: Math.floor(i / 4 / canvas.width) / ry };
      }
      return null;
    }, selector);

  it('shows the symbol where its instance was on the stage, at the stage zoom', async () => {
    const page = await openTab();
    const before = await redOffset(page, '#drawing-stage');
    const bar = await editInPlace(page);
    await bar.getByRole('button', { name: 'Advanced symbol timeline tools…' }).click();
    const workspace = page.getByRole('region', { name: 'Symbol editing workspace' });
    await workspace.getByLabel('Symbol artwork canvas').waitFor();
    // The canvas takes its region's size once laid out; poll until it shows the symbol.
    const near = (seen) => seen !== null && Math.abs(seen.x - before.x) <= 1.5 && Math.abs(seen.y - before.y) <= 1.5;
    let after = await redOffset(page, '.symbol-artwork-canvas');
    for (const deadline = Date.now() + 5000; !near(after) && Date.now() < deadline; after = await redOffset(page, '.symbol-artwork-canvas')) await page.waitForTimeout(25);
    assert.ok(near(after), `from ${JSON.stringify(before)} to ${JSON.stringify(after)}`);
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

const channels = (pixel) => [1, 3, 5, 7].map((at) => parseInt(pixel.slice(at, at + 2), 16));
/**
 * Whether an opaque pixel is `top` at alpha 0.3 over `under`, each channel within 1 of the
 * exact blend: the canvas keeps 8 bits a channel, so the blend is rounded either way.
 */
const dimmedOver = (pixel, top, under) => {
  const seen = channels(pixel);
  return seen[3] === 255 && top.every((value, i) => Math.abs(seen[i] - (0.3 * value + 0.7 * under[i])) <= 1);
};

/** A stage pixel by what it shows: pure red, the white background or nothing painted, blue (dimmed or not), or red with dimmed blue over it. */
async function tone(page, [x, y]) {
  const pixel = await stagePixel(page, x, y);
  const [r, g, b] = [1, 3, 5].map((at) => parseInt(pixel.slice(at, at + 2), 16));
  if (pixel === '#ff0000ff') return 'red';
  if (pixel === '#ffffffff' || pixel === '#00000000') return 'background';
  if (b > r + 40 && b > g + 40) return 'blue';
  if (r > 100 && b > 40 && g < 40) return 'red and blue';
  return pixel;
}

/** Waits until each CSS point shows its tone. */
async function waitForTones(page, expected) {
  await eventually(async () => {
    const seen = {};
    for (const [name, point] of Object.entries(expected.points)) seen[name] = await tone(page, point);
    return seen;
  }, expected.tones);
}

/** CSS points of stage points, given the CSS box of a coloured area and where it starts and how wide it is on the stage. */
const stagePoints = (box, stageLeft, stageTop, stageWidth) => {
  const unit = (box.right - box.left) / stageWidth;
  return (x, y) => [box.left + (x - stageLeft) * unit, box.top + (y - stageTop) * unit];
};

/**
 * `fixture` opened with the one instance on `layer` edited in place as the
 * symbol `name`, its selection then cleared with Escape; `at` answers CSS
 * points of stage points, measured before opening from the area of `colour`
 * that starts at stage (`left`, `top`) and is `width` wide.
 */
async function openedInPlace(fixture, { layer, name, colour, left, top, width }) {
  const page = await openTab(fixture);
  await page.locator(`.timeline-layers [aria-label="Layer row ${layer}"] .timeline-layer-name`).click();
  const at = stagePoints(await stageColourBox(page, colour), left, top, width);
  await openSelectedInPlace(page, name, `Stage/${name}`);
  await page.keyboard.press('Escape');
  return { page, at };
}

/** Page coordinates of stage points, given `at` and where the drawing stage is on the page now. */
async function pagePoints(page, at) {
  const canvas = await page.locator('#drawing-stage').boundingBox();
  return (x, y) => at(x, y).map((value, axis) => value + (axis === 0 ? canvas.x : canvas.y));
}

const redBar = { ...square, id: 'bar', width: 120, height: 40 };
const barInstance = { ...instance, id: 'wide', symbolId: 'bar', width: 120 };
const barSymbols = [{ id: 'bar', name: 'Bar', width: 120, height: 40, shapes: [redBar] }];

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

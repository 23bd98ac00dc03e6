// The in-place symbol editing tests' shared set-up: the placed "Box"
// fixture, the file's browser whose tests take turns on one tab, the editor
// opened on a fixture through the recovery cache, a placed instance opened in
// place, and what the stage shows around it.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
import { recoverChanges as recover } from './recoveredEditor.mjs';
import { stageColourBox, stagePixel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
/** Starts the file's browser before its tests and closes it after them. */
export function startInPlaceBrowser() {
  before(async () => {
    browser = await startBrowser({ oneTab: true });
  });
  after(() => browser?.close());
}

/** The file's browser. */
export const inPlaceBrowser = () => browser;

export const square = { id: 'red', kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] };
export const instance = { id: 'placed', kind: 'symbol', symbolId: 'box', x: 100, y: 60, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] };
export const project = {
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
export async function openTab(fixture = project) {
  const page = await browser.openEditor({
    viewport: { width: 1600, height: 1000 },
    seed: (text) => localStorage.setItem('tavrin-recovery-v1', text),
    seedArgument: JSON.stringify({ project: fixture, folder: null, manifest: null }),
  });
  await recover(page);
  return page;
}

export async function menu(page, name, item) {
  await page.locator(`button[data-application-menu="${name}"]`).click();
  await page.locator(`#application-menu-${name} .menu-item`, { hasText: item }).first().click();
}

/** Selects the one instance of the current layer and opens its symbol in place; answers the scope bar. */
export async function openSelectedInPlace(page, name, crumbs) {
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
export async function editInPlace(page) {
  const bar = await openSelectedInPlace(page, 'Box', 'Stage/Box');
  // The scene is the symbol: its one square on the "Artwork" base layer.
  assert.equal(await page.locator('.timeline-panel').getByText('Artwork', { exact: true }).count(), 1);
  return bar;
}

/** Duplicates the scene's artwork, one step of the scene's own history. */
export async function duplicateInScene(page) {
  await page.locator('#drawing-stage').focus();
  await page.keyboard.press('Control+a');
  await menu(page, 'Edit', 'Duplicate selection');
  await waitForUndoLabel(page, 'Undo Duplicate shapes');
}

export const channels = (pixel) => [1, 3, 5, 7].map((at) => parseInt(pixel.slice(at, at + 2), 16));
/**
 * Whether an opaque pixel is `top` at alpha 0.3 over `under`, each channel within 1 of the
 * exact blend: the canvas keeps 8 bits a channel, so the blend is rounded either way.
 */
export const dimmedOver = (pixel, top, under) => {
  const seen = channels(pixel);
  return seen[3] === 255 && top.every((value, i) => Math.abs(seen[i] - (0.3 * value + 0.7 * under[i])) <= 1);
};

/** A stage pixel by what it shows: pure red, the white background or nothing painted, blue (dimmed or not), or red with dimmed blue over it. */
export async function tone(page, [x, y]) {
  const pixel = await stagePixel(page, x, y);
  const [r, g, b] = [1, 3, 5].map((at) => parseInt(pixel.slice(at, at + 2), 16));
  if (pixel === '#ff0000ff') return 'red';
  if (pixel === '#ffffffff' || pixel === '#00000000') return 'background';
  if (b > r + 40 && b > g + 40) return 'blue';
  if (r > 100 && b > 40 && g < 40) return 'red and blue';
  return pixel;
}

/** Waits until each CSS point shows its tone. */
export async function waitForTones(page, expected) {
  await eventually(async () => {
    const seen = {};
    for (const [name, point] of Object.entries(expected.points)) seen[name] = await tone(page, point);
    return seen;
  }, expected.tones);
}

/** CSS points of stage points, given the CSS box of a coloured area and where it starts and how wide it is on the stage. */
export const stagePoints = (box, stageLeft, stageTop, stageWidth) => {
  const unit = (box.right - box.left) / stageWidth;
  return (x, y) => [box.left + (x - stageLeft) * unit, box.top + (y - stageTop) * unit];
};

/**
 * `fixture` opened with the one instance on `layer` edited in place as the
 * symbol `name`, its selection then cleared with Escape; `at` answers CSS
 * points of stage points, measured before opening from the area of `colour`
 * that starts at stage (`left`, `top`) and is `width` wide.
 */
export async function openedInPlace(fixture, { layer, name, colour, left, top, width }) {
  const page = await openTab(fixture);
  await page.locator(`.timeline-layers [aria-label="Layer row ${layer}"] .timeline-layer-name`).click();
  const at = stagePoints(await stageColourBox(page, colour), left, top, width);
  await openSelectedInPlace(page, name, `Stage/${name}`);
  await page.keyboard.press('Escape');
  return { page, at };
}

/** Page coordinates of stage points, given `at` and where the drawing stage is on the page now. */
export async function pagePoints(page, at) {
  const canvas = await page.locator('#drawing-stage').boundingBox();
  return (x, y) => at(x, y).map((value, axis) => value + (axis === 0 ? canvas.x : canvas.y));
}

export const redBar = { ...square, id: 'bar', width: 120, height: 40 };
export const barInstance = { ...instance, id: 'wide', symbolId: 'bar', width: 120 };
export const barSymbols = [{ id: 'bar', name: 'Bar', width: 120, height: 40, shapes: [redBar] }];

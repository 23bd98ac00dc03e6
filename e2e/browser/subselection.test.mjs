// The Subselection tool on the mounted editing stage: dragging a corner of a
// rectangle on an object-drawing layer turns it into a Bezier path whose
// anchor follows the pointer, as one undo step; the saved document holds the
// edited path.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenuItem, startBrowser } from './harness.mjs';
import { undoLabel, waitForUndoLabel } from './stageChecks.mjs';

let browser;
let root;
before(async () => {
  root = mkdtempSync(join(tmpdir(), 'tavrin-subselection-'));
  browser = await startBrowser({ projectsRoot: root, oneTab: true });
});
after(async () => {
  await browser?.close();
  rmSync(root, { recursive: true, force: true });
});

async function save(page, name) {
  await chooseMenuItem(page, 'File', 'Save');
  const input = page.locator('.file-dialog .name-input');
  if (await input.count()) {
    await input.fill(name);
    await page.locator('.file-dialog button[type="submit"]').click();
    await page.locator('.file-dialog').waitFor({ state: 'detached' });
  }
  await page.locator('.saved-state', { hasText: 'Saved to folder' }).waitFor();
}

/** Every shape record of the saved document's current vectors. */
function savedShapes(folder) {
  const manifest = JSON.parse(readFileSync(join(folder, 'project.json'), 'utf8'));
  const found = [];
  const visit = (value) => {
    if (Array.isArray(value)) value.forEach(visit);
    else if (value && typeof value === 'object') {
      if (typeof value.kind === 'string' && typeof value.id === 'string' && 'strokeWidth' in value) found.push(value);
      else Object.values(value).forEach(visit);
    }
  };
  for (const part of [manifest.vectors, manifest.timeline]) visit(JSON.parse(readFileSync(join(folder, part), 'utf8')));
  return found;
}

/** A node's stage position: its shape's placement applied (these shapes are neither rotated nor transformed). */
const stagePoint = (shape, node) => ({ x: shape.x + node.x, y: shape.y + node.y });

describe('Subselection tool', () => {
  it('drags a rectangle’s corner into a Bezier path as one undo step and saves the edited path', async () => {
    const page = await browser.openEditor({ viewport: { width: 1600, height: 1000 } });
    await page.getByLabel('Drawing mode').selectOption('object');
    await waitForUndoLabel(page, 'Undo Change drawing mode');
    const stage = page.locator('#drawing-stage');
    const box = await stage.boundingBox();
    const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await stage.focus();
    await page.keyboard.press('r');
    await page.mouse.move(centre.x - 80, centre.y - 60);
    await page.mouse.down();
    await page.mouse.move(centre.x + 80, centre.y + 60, { steps: 4 });
    await page.mouse.up();
    const drawn = await undoLabel(page);
    assert.notEqual(drawn, 'Undo Change drawing mode');

    // The Subselection tool; the corner is dragged with Alt held, so that it does not snap.
    await stage.focus();
    await page.keyboard.press('a');
    await page.mouse.move(centre.x + 80, centre.y + 60);
    await page.mouse.down();
    await page.keyboard.down('Alt');
    await page.mouse.move(centre.x + 100, centre.y + 80, { steps: 3 });
    await page.mouse.move(centre.x + 120, centre.y + 100, { steps: 3 });
    await page.mouse.up();
    await page.keyboard.up('Alt');
    await waitForUndoLabel(page, 'Undo Edit vector node');
    assert.equal(await page.locator('.subselection-options output').textContent(), '1 anchor selected');

    await save(page, 'Anchors');
    const folder = join(root, 'Anchors.tvn');
    const [path] = savedShapes(folder);
    assert.equal(path.kind, 'bezier');
    assert.equal(path.closed, true);
    const anchors = path.nodes.map((node) => stagePoint(path, node));
    assert.equal(anchors.length, 4);
    // The three other corners stay; the dragged one moved by a quarter of the rectangle’s width and a third of its height
    // (pointer positions land on whole device pixels).
    const xs = [...new Set(anchors.map((p) => p.x))].sort((a, b) => a - b);
    const ys = [...new Set(anchors.map((p) => p.y))].sort((a, b) => a - b);
    assert.equal(xs.length, 3);
    assert.equal(ys.length, 3);
    const width = xs[1] - xs[0];
    const height = ys[1] - ys[0];
    assert.ok(Math.abs((xs[2] - xs[1]) / width - 40 / 160) < 1e-3, `moved by ${xs[2] - xs[1]} of ${width}`);
    assert.ok(Math.abs((ys[2] - ys[1]) / height - 40 / 120) < 1e-3, `moved by ${ys[2] - ys[1]} of ${height}`);
    assert.deepEqual(anchors.find((p) => p.x === xs[2]), { x: xs[2], y: ys[2] });

    // One step: undo brings the rectangle back.
    await stage.focus();
    await page.keyboard.press('Control+z');
    await waitForUndoLabel(page, drawn);
    await save(page, 'Anchors');
    const [restored] = savedShapes(folder);
    assert.equal(restored.kind, 'rectangle');
  });
});

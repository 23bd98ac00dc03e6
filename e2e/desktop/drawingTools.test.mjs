// Drawing through the real window: a Pencil stroke merged into the first
// layer, a rectangle drawn as an object on a second layer switched to
// object drawing, and the saved document holding both where they were drawn.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, dragAlong, invoke, launchEditor, skipReason, submitFileDialog } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('drawing tools on the desktop', { skip }, () => {
  let program;
  let session;
  let scratch;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-desktop-drawing-'));
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const text = (selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
  const waitText = (selector, expected) => session.until(async () => (await text(selector)) === expected, `${selector} to read ${expected}`);
  const menu = (name, label) => chooseMenu(session, name, label);
  /** A mouse drag through the window's input, in page coordinates. */
  const drag = (points) => dragAlong(session, points, 20);
  const chooseTool = (id) => session.execute(`document.querySelector('[data-drawing-tool="' + arguments[0] + '"]').click();`, [id]);
  /** The document point under the page point (x, y): the stage's view is read from the page. */
  const stage = () =>
    session.execute(
      `const canvas = document.getElementById('drawing-stage');
       const box = canvas.getBoundingClientRect();
       return { x: box.x, y: box.y, width: box.width, height: box.height, zoom: Number(document.querySelector('.stage-zoom').value) };`,
    );

  it('saves a Pencil stroke merged into one layer and a rectangle drawn as an object on another', async () => {
    const view = await stage();
    const centre = { x: Math.round(view.x + view.width / 2), y: Math.round(view.y + view.height / 2) };

    await chooseTool('path');
    const stroke = Array.from({ length: 16 }, (_, i) => ({ x: centre.x - 200 + i * 10, y: centre.y - 80 + Math.round(((i % 4) - 1.5) * 8) }));
    await drag(stroke);
    await waitText('.status-text', 'Merge drawing');

    await menu('Insert', 'Layer');
    await session.until(async () => (await text('.status-text')) !== 'Merge drawing', 'the new layer');
    // With the Pencil chosen the selector is the Pencil's own; the layer's mode is changed with another tool.
    await chooseTool('rectangle');
    await session.execute(
      `const select = [...document.querySelectorAll('.drawing-mode-controls select')][0];
       select.value = 'object';
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await waitText('.status-text', 'Change drawing mode');
    const corner = { x: centre.x + 40, y: centre.y + 20 };
    await drag([corner, { x: corner.x + 60, y: corner.y + 40 }, { x: corner.x + 120, y: corner.y + 80 }]);
    await waitText('.status-text', 'Draw rectangle');

    assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path: scratch }), { ok: null });
    await menu('File', 'Save');
    await submitFileDialog(session, 'Drawn');
    await session.until(async () => (await text('.saved-state')) === 'Saved to folder', 'the save');

    const folder = join(scratch, 'Drawn.tvn');
    const manifest = JSON.parse(readFileSync(join(folder, 'project.json'), 'utf8'));
    const timeline = JSON.parse(readFileSync(join(folder, manifest.timeline), 'utf8'));
    const vectors = JSON.parse(readFileSync(join(folder, manifest.vectors), 'utf8'));
    assert.deepEqual(
      timeline.map((layer) => [layer.name, layer.drawingMode ?? 'object']),
      [
        ['Layer 1', 'merge'],
        ['Layer 2', 'object'],
      ],
    );
    const shapesOf = (index) => vectors[timeline[index].keys[0].ref];
    const pencil = shapesOf(0);
    assert.ok(pencil.length > 0, 'the Pencil stroke is saved');
    assert.ok(pencil.every((shape) => shape.drawingMode === 'merge' && shape.fillEnabled === false), JSON.stringify(pencil.map((shape) => shape.kind)));
    const left = Math.min(...pencil.map((shape) => shape.x));
    const right = Math.max(...pencil.map((shape) => shape.x + shape.width));
    assert.ok(Math.abs(right - left - 150 / view.zoom) < 6 / view.zoom, `the stroke spans ${right - left} document units`);

    const [rectangle, ...others] = shapesOf(1);
    assert.deepEqual(others, []);
    assert.equal(rectangle.kind, 'rectangle');
    assert.ok(Math.abs(rectangle.width - 120 / view.zoom) < 1 / view.zoom, `width ${rectangle.width}`);
    assert.ok(Math.abs(rectangle.height - 80 / view.zoom) < 1 / view.zoom, `height ${rectangle.height}`);
  });
});

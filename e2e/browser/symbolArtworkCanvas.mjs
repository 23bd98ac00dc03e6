// The symbol "Mark" that the artwork editor's paint tools are tried on (an
// unfilled square outline to paint into and a green swatch to sample), a
// project holding it, the editor opened on it, and page points of its
// definition points read from where the swatch is drawn on the canvas.
import { openSymbolWorkspace } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';

const shape = (id, fields) => ({ id, kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...fields });

/** The unfilled square outline, 60 units wide at (10, 10). */
export const outline = shape('outline', { x: 10, y: 10, width: 60, height: 60, fillEnabled: false, strokeWidth: 2, stroke: '#222222', drawingMode: 'object' });

/** The green swatch, 30 units wide at (100, 10). */
export const swatch = shape('swatch', { x: 100, y: 10, width: 30, height: 30, fill: '#00aa00', drawingMode: 'object' });

/** A project with an empty stage whose one symbol "Mark" holds the outline and the swatch. */
export const markProject = (id, name) => ({
  schemaVersion: 59, id, name, width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }],
  assets: [],
  symbols: [{ id: 'mark', name: 'Mark', width: 200, height: 120, shapes: [outline, swatch] }],
});

/** The editor recovered on `project` with the artwork editor of "Mark" open; answers its canvas and tool choice too. */
export async function openMarkArtwork(browser, project) {
  const page = await openRecoveredEditor(browser, project);
  const { workspace, editor } = await openSymbolWorkspace(page, 'Mark');
  return { page, workspace, editor, canvas: editor.getByLabel('Symbol artwork canvas'), tool: editor.getByLabel('Symbol canvas tool') };
}

/** Page point of a definition point: the view is read from where the green swatch is drawn on the canvas. */
export async function definitionToPage(canvas) {
  const view = await canvas.evaluate((element) => {
    const { data, width, height } = element.getContext('2d').getImageData(0, 0, element.width, element.height);
    let left = width;
    let right = -1;
    let top = height;
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        const at = (y * width + x) * 4;
        if (data[at] < 20 && data[at + 1] > 150 && data[at + 1] < 190 && data[at + 2] < 20) {
          left = Math.min(left, x);
          right = Math.max(right, x);
          top = Math.min(top, y);
        }
      }
    }
    const scale = (right + 1 - left) / 30;
    return { scale, x: left - 100 * scale, y: top - 10 * scale };
  });
  return (x, y) =>
    canvas.evaluate((element, { point, view }) => {
      const box = element.getBoundingClientRect();
      const ratio = box.width / element.width;
      return { x: box.left + (view.x + point.x * view.scale) * ratio, y: box.top + (view.y + point.y * view.scale) * ratio };
    }, { point: { x, y }, view });
}

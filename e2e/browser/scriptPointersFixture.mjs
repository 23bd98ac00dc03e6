// The script pointer tests' document: the scripting artwork fixture with its
// button enlarged, a scene script that records the pointers it is given and
// a plain input text box; and the page point over a point of the drawn image.
import { readFileSync } from 'node:fs';
import { TEST_FONT_FAMILY, testFontAsset } from './documentFontAsset.mjs';

// The artwork fixture with its button "go" enlarged to 60 × 60 at (20, 20):
// red when up, green when over, black when down.
const fixture = JSON.parse(readFileSync(new URL('../../frontend/scripting/fixtures/artworkDocument.json', import.meta.url), 'utf8'));
const enlarge = (shape) => ({ ...shape, width: 60, height: 60 });
const RECORD = [
  'timeline.stop();',
  'const { type, x, y, buttonTarget, buttonActivation } = input;',
  'const name = (value: typeof buttonTarget) => (typeof value === "object" && value !== null && "name" in value && typeof value.name === "string" ? value.name : null);',
  'if (typeof type === "string" && typeof x === "number" && typeof y === "number") {',
  '  const count = typeof state.count === "number" ? state.count + 1 : 1;',
  '  state.count = count;',
  '  state[`p${count}`] = { type, x, y, target: name(buttonTarget), activation: name(buttonActivation) };',
  '}',
].join('\n');
// A plain input text box, drawn over the image as a field of its own.
const noteField = {
  id: 'note', kind: 'text', x: 120, y: 70, width: 70, height: 24, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
  text: { content: 'Note', font: TEST_FONT_FAMILY, size: 14, bold: false, italic: false, align: 'left', input: true, dynamicBinding: 'note' },
};
export const project = {
  ...fixture,
  id: 'script-pointers',
  name: 'Script pointers',
  width: 200,
  height: 120,
  layers: [{ ...fixture.layers[0], keys: [{ frame: 0, shapes: [{ ...enlarge(fixture.layers[0].keys[0].shapes[0]), x: 20, y: 20 }, noteField] }] }],
  symbols: fixture.symbols.map((symbol) =>
    symbol.id === 'btn'
      ? { ...enlarge(symbol), shapes: symbol.shapes.map(enlarge), timeline: { ...symbol.timeline, keys: symbol.timeline.keys.map((key) => ({ ...key, shapes: key.shapes.map(enlarge) })) } }
      : symbol,
  ),
  frameScripts: [{ frame: 0, source: RECORD }],
  assets: [...(fixture.assets ?? []), testFontAsset()],
};

/** The page point over a document point of the drawn image in the open panel (inside its one-pixel border). */
export async function imagePoint(panel, x, y) {
  const image = () => panel.getByRole('img', { name: 'Script preview artwork' });
  await image().scrollIntoViewIfNeeded();
  const box = await image().boundingBox();
  return { x: box.x + 1 + (x * (box.width - 2)) / project.width, y: box.y + 1 + (y * (box.height - 2)) / project.height };
}

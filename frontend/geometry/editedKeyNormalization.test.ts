import { describe, expect, it } from 'vitest';
import { keyChange } from '../document/editPipeline';
import type { Shape } from '../document/records';
import { editSeeds, normalizeEditedKey } from './editedKeyNormalization';
import { EDGE_LIMIT } from './planarArrangement';
import { normalizeKey } from './mergedPaintNormalization';
import { multiPolygonArea } from './paintPrecision';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape, paintedPieces, seededRandom } from './testShapes';

const square = (id: string, x: number, y: number, size: number, fill: string): Shape =>
  makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, fill, drawingMode: 'merge' });
const circle = (id: string, cx: number, cy: number, r: number, fill: string): Shape =>
  makeShape({ id, kind: 'ellipse', x: cx - r, y: cy - r, width: 2 * r, height: 2 * r, fill, drawingMode: 'merge' });
const line = (id: string, points: [number, number][]): Shape =>
  makeShape({ id, kind: 'path', strokeWidth: 2, stroke: '#000000', fillEnabled: false, drawingMode: 'merge', points: points.map(([x, y]) => ({ x, y })) });

/** A merged key of squares, circles and strokes in three colours, normalised whole until it holds. */
function mergedKey(seed: number): Shape[] {
  const random = seededRandom(seed);
  const colours = ['#ff0000', '#00ff00', '#0000ff'];
  const shapes: Shape[] = [];
  for (let k = 0; k < 40; k += 1) {
    const fill = colours[Math.floor(random() * 3)];
    const [x, y] = [random() * 300, random() * 300];
    if (k % 7 === 6) shapes.push(line(`l${k}`, [[x, y], [x + random() * 60 - 30, y + random() * 60 - 30], [x + random() * 60 - 30, y + random() * 60 - 30]]));
    else shapes.push(k % 2 ? circle(`c${k}`, x, y, 5 + random() * 20, fill) : square(`s${k}`, x, y, 10 + random() * 30, fill));
  }
  return normalizeKey(shapes);
}

type Edit = (key: Shape[], random: () => number) => Shape[];

const edits: [string, Edit][] = [
  ['a square drawn over the paint', (key, random) => [...key, square('new', random() * 280, random() * 280, 20 + random() * 20, '#00ff00')]],
  ['a stroke drawn across the paint', (key, random) => [...key, line('ink', [[random() * 300, random() * 300], [random() * 300, random() * 300]])]],
  ['a piece moved', (key, random) => key.map((shape, k) => (k === Math.floor(random() * key.length) ? { ...shape, x: shape.x + 15, y: shape.y - 10 } : shape))],
  ['a piece deleted', (key, random) => key.filter((_, k) => k !== Math.floor(random() * key.length))],
  ['every stroke deleted', (key) => key.filter((shape) => shape.fillEnabled !== false)],
  ['a fill recoloured', (key, random) => key.map((shape, k) => (k === Math.floor(random() * key.length) && shape.fillEnabled !== false ? { ...shape, fill: '#ff0000' } : shape))],
];

describe('normalisation of an edited key', () => {
  it.each(edits.flatMap(([name, edit]) => [3, 17].map((seed) => [name, seed, edit] as const)))(
    'paints as the whole-key normalisation does after %s (seed %i)',
    { timeout: 60_000 },
    (_, seed, edit) => {
      const key = mergedKey(seed);
      // The key is merged paint: normalising it whole paints it again as it is.
      expect(paintedPieces(normalizeKey(key))).toEqual(paintedPieces(key));
      const edited = edit(key, seededRandom(seed + 1));
      const local = normalizeEditedKey(edited, keyChange(key, edited));
      expect(paintedPieces(local)).toEqual(paintedPieces(normalizeKey(edited)));
    },
  );

  it('leaves paint away from the edit as the same objects in place', () => {
    const key = mergedKey(3);
    const edited = [...key, square('new', 400, 400, 10, '#ff0000'), square('touching', 405, 405, 10, '#ff0000')];
    const local = normalizeEditedKey(edited, keyChange(key, edited));
    expect(local.slice(0, key.length).every((shape, k) => shape === key[k])).toBe(true);
    expect(local.slice(key.length)).toHaveLength(1);
  });

  it('merges two fills of one paint that a deleted stroke kept apart, under the id of one of them', () => {
    const key = normalizeKey([square('a', 0, 0, 10, '#ff0000'), square('b', 10, 0, 10, '#ff0000'), line('ink', [[10, -5], [10, 15]])]);
    expect(key.filter((shape) => shape.fillEnabled !== false)).toHaveLength(2);
    const edited = key.filter((shape) => shape.fillEnabled !== false);
    const local = normalizeEditedKey(edited, keyChange(key, edited));
    expect(local).toHaveLength(1);
    expect(edited.map((shape) => shape.id)).toContain(local[0].id);
    expect(multiPolygonArea(shapeFillPolygons(local[0], 0.001))).toBeCloseTo(200, 6);
  });

  it('keeps an edited shape that meets no other paint as it is', () => {
    const key = mergedKey(17);
    const ring = { ...makeShape({ kind: 'rectangle', id: 'ring', x: 500, y: 500, width: 20, height: 10, fill: '#ff0000', stroke: '#000000', strokeWidth: 2 }), drawingMode: undefined };
    const edited = [...key, ring];
    expect(normalizeEditedKey(edited, keyChange(key, edited)).at(-1)).toBe(ring);
  });

  it('on a key past the arrangement limit, resolves paint inside a new fill away from its outline and keeps paint in its notch', () => {
    const piece = (id: string, ring: [number, number][], fill: string): Shape =>
      makeShape({ id, kind: 'polygon', fill, fillRule: 'evenodd', closed: true, drawingMode: 'merge', contours: [ring.map(([x, y]) => ({ x, y }))] });
    // Far paint with more edges than the arrangement takes, so the key is resolved around the edit.
    const far = piece('far', Array.from({ length: EDGE_LIMIT + 2 }, (_, k): [number, number] => [2000 + (k % 2) * 0.5, 2000 + k * 0.01]), '#0000ff');
    const inNotch = piece('notch', [[45, 10], [55, 10], [55, 20], [45, 20]], '#00ff00');
    const inside = piece('inside', [[10, 80], [20, 80], [20, 90], [10, 90]], '#00ff00');
    // A U: its notch (40 to 60 across, from the top down to 50) holds no paint of its own.
    const u = piece('u', [[0, 0], [40, 0], [40, 50], [60, 50], [60, 0], [100, 0], [100, 100], [0, 100]], '#ff0000');
    const key = [far, inNotch, inside];
    const edited = [...key, u];
    const local = normalizeEditedKey(edited, keyChange(key, edited));
    expect(local[0]).toBe(far);
    expect(local[1]).toBe(inNotch);
    // The piece under the U is cut away whole: only the U is painted after the untouched paint.
    expect(local).toHaveLength(3);
    expect(local[2].fill).toBe('#ff0000');
    expect(multiPolygonArea(shapeFillPolygons(local[2], 0.001))).toBeCloseTo(100 * 100 - 20 * 50, 6);
  });

  it('normalises the whole key when an edited shape cannot be merged paint', () => {
    const key = [square('a', 0, 0, 10, '#ff0000')];
    const edited = [...key, makeShape({ kind: 'rectangle', id: 'object', x: 5, y: 5, fill: '#00ff00', drawingMode: 'object' })];
    expect(normalizeEditedKey(edited, keyChange(key, edited))).toEqual(normalizeKey(edited));
  });

  it('takes no seed for an edit that changed nothing, and refuses an edited index outside the key', () => {
    const key = mergedKey(3);
    expect(keyChange(key, key)).toEqual({ edited: [], vacated: [] });
    expect(normalizeEditedKey(key, { edited: [], vacated: [] })).toBe(key);
    expect(() => editSeeds(key, { edited: [key.length], vacated: [] })).toThrow('Edited shape index is out of range.');
  });
});

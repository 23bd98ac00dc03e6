import { afterAll, describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { runGeometryRequest } from './geometryClient';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryResponse } from './geometryProtocol';
import { requestBucketFill, requestPaintOperation, setGeometryRunner } from './geometryRequests';
import { flattenShape } from './flattening';
import { bucketFill } from './polygonPaintResolution';
import { openBezierRing } from './bucketProbe';
import { makeShape, properCrossings, ringArea, seededRandom, vertexDrift } from './testShapes';

const paint = makeShape({ kind: 'polygon', id: 'bucket-paint', fill: '#ff0000', fillEnabled: true, width: 0, height: 0 });

const stroke = (id: string, points: { x: number; y: number }[], closed = false): Shape =>
  makeShape({ kind: 'path', id, width: 100, height: 100, points, closed, fillEnabled: false, strokeWidth: 1, drawingMode: 'merge' });
const square = (id: string, x: number, y: number, size: number, fill = '#00aa00'): Shape =>
  makeShape({ kind: 'rectangle', id, x, y, width: size, height: size, fill, drawingMode: 'merge' });

/** Three sides of a 20-unit square with the fourth side left open by `opening` units. */
const openRing = (opening: number) =>
  stroke('ring', [
    { x: 20 - opening, y: 0 },
    { x: 0, y: 0 },
    { x: 0, y: 20 },
    { x: 20, y: 20 },
    { x: 20, y: 0 },
  ]);

/** Area of a piece: its outer ring less its holes. */
const pieceArea = (piece: Shape) => {
  const areas = flattenShape(piece, 0.001).map((ring) => Math.abs(ringArea(ring)));
  return areas.length === 0 ? 0 : areas[0] - areas.slice(1).reduce((a, b) => a + b, 0);
};

describe('bucketFill', () => {
  it.each([
    ['a closed stroke ring', [stroke('ring', [{ x: 0, y: 0 }, { x: 20, y: 0 }, { x: 20, y: 20 }, { x: 0, y: 20 }], true)], 0, 400],
    ['a ring with a 3-unit opening, gap 0', [openRing(3)], 0, 0],
    ['a ring with a 3-unit opening, gap 2.9', [openRing(3)], 2.9, 0],
    ['a ring with a 3-unit opening, gap 3', [openRing(3)], 3, 400],
    ['a ring with a 3-unit opening, gap 40', [openRing(3)], 40, 400],
    ['a fill inside a fill, clicked between them', [square('outer', 0, 0, 20), square('inner', 8, 8, 4, '#0000ff')], 0, 400 - 16],
  ])('%s', (_name, shapes, gap, area) => {
    const pieces = bucketFill(shapes, { paint, point: { x: 4, y: 4 }, gap });
    expect(pieces.length > 0).toBe(area > 0);
    if (area > 0) {
      expect(pieceArea(pieces[0])).toBeCloseTo(area, 6);
      expect(pieces[0]).toMatchObject({ kind: 'polygon', fill: '#ff0000', fillEnabled: true, strokeWidth: 0, fillRule: 'evenodd', drawingMode: 'merge' });
      expect(typeof pieces[0].id).toBe('string');
    }
  });

  it('fills inside a stroked circle along its curves, as one piece with the paint id', () => {
    const circle = makeShape({ kind: 'ellipse', id: 'o', x: -10, y: -10, width: 20, height: 20, strokeWidth: 1, fillEnabled: false, drawingMode: 'merge' });
    const pieces = bucketFill([circle], { paint, point: { x: 0, y: 0 }, gap: 0 });
    expect(pieces).toHaveLength(1);
    expect(pieces[0].id).toBe(paint.id);
    // A polygon flattened at 0.25 would hold about 3 % less.
    expect(Math.abs(pieceArea(pieces[0]) / (Math.PI * 100) - 1)).toBeLessThan(1e-3);
  });

  it('answers nothing for a click outside every closed outline', () => {
    expect(bucketFill([square('a', 0, 0, 20)], { paint, point: { x: 30, y: 30 }, gap: 5 })).toEqual([]);
  });

  it('fills the lens where two circles overlap, and one circle less the lens beside it', () => {
    const circle = (id: string, cx: number) => makeShape({ kind: 'ellipse', id, x: cx - 10, y: -10, width: 20, height: 20, drawingMode: 'merge' });
    const shapes = [circle('a', 0), circle('b', 10)];
    const lens = bucketFill(shapes, { paint, point: { x: 5, y: 0 }, gap: 0 });
    const side = bucketFill(shapes, { paint, point: { x: -5, y: 0 }, gap: 0 });
    // Lens of two radius-10 circles 10 apart: 2r²acos(d/2r) − (d/2)√(4r² − d²).
    // The pieces get the circles' arcs back (inscribed polygons flattened at 0.25 would hold about 1 %
    // less); the Bézier circles themselves are a hair larger than true circles.
    const lensArea = 200 * Math.acos(0.5) - 5 * Math.sqrt(300);
    expect(lens).toHaveLength(1);
    expect(Math.abs(pieceArea(lens[0]) / lensArea - 1)).toBeLessThan(1e-3);
    expect(Math.abs(pieceArea(side[0]) / (Math.PI * 100 - lensArea) - 1)).toBeLessThan(1e-3);
    for (const piece of [lens[0], side[0]]) expect(piece.contours!.flat().some((node) => node.in || node.out)).toBe(true);
  });

  it('fills an open Bézier ring closed across its gap along the curves of the ring', () => {
    const pieces = bucketFill([openBezierRing()], { paint, point: { x: 0, y: 0 }, gap: 5 });
    expect(pieces).toHaveLength(1);
    const nodes = pieces[0].contours!.flat();
    expect(nodes.filter((node) => node.in || node.out).length).toBeGreaterThanOrEqual(4);
    // The ring's own curves, not its flattening at 0.25 (which holds about 1 % less).
    expect(Math.abs(pieceArea(pieces[0]) / pieceArea(makeShape({ ...openBezierRing(), closed: true, fillEnabled: true })) - 1)).toBeLessThan(1e-3);
  });

  it('bridges only the nearest pair of open ends', () => {
    // Ends at (0,0)–(5,0) are 5 apart; a third end at (0,6) is 6 from the first.
    const shapes = [
      stroke('a', [{ x: 0, y: 0 }, { x: -20, y: 0 }]),
      stroke('b', [{ x: 5, y: 0 }, { x: 25, y: 0 }]),
      stroke('c', [{ x: 0, y: 6 }, { x: 0, y: 30 }]),
      stroke('d', [{ x: -20, y: 0 }, { x: -20, y: -20 }, { x: 25, y: -20 }, { x: 25, y: 0 }]),
    ];
    // The 5-unit bridge closes the box above y = 0; the 6-unit bridge to c is never made.
    const pieces = bucketFill(shapes, { paint, point: { x: 0, y: -10 }, gap: 6 });
    expect(pieceArea(pieces[0])).toBeCloseTo(45 * 20, 6);
    expect(bucketFill(shapes, { paint, point: { x: 0, y: -10 }, gap: 4.9 })).toEqual([]);
  });

  it.each([
    [{ gap: 41 }, 'Bucket gap must be between 0 and 40 stage units.'],
    [{ gap: -1 }, 'Bucket gap must be between 0 and 40 stage units.'],
    [{ gap: Number.NaN }, 'Bucket gap must be between 0 and 40 stage units.'],
    [{ point: { x: Number.POSITIVE_INFINITY, y: 0 } }, 'Bucket point must have finite coordinates.'],
  ])('refuses %o', (change, message) => {
    expect(() => bucketFill([openRing(3)], { paint, point: { x: 4, y: 4 }, gap: 3, ...change })).toThrow(message);
  });

  it('refuses a blended shape in the key', () => {
    const blended = { ...square('a', 0, 0, 20), blendMode: 'multiply' } as Shape;
    expect(() => bucketFill([blended], { paint, point: { x: 4, y: 4 }, gap: 0 })).toThrow('Restore Normal blending before converting the object to merged paint.');
  });

  it('ignores a text shape', () => {
    const text = makeShape({ kind: 'text', id: 't', x: 2, y: 2 });
    expect(pieceArea(bucketFill([square('a', 0, 0, 20), text], { paint, point: { x: 4, y: 4 }, gap: 0 })[0])).toBeCloseTo(400, 6);
  });

  it('answers the same pieces for the same drawing, and the cells of a grid meet exactly and add up to its area', () => {
    const random = seededRandom(18);
    const lines: Shape[] = [];
    const ends: Record<string, [number, number, number, number]> = {};
    for (let i = 0; i <= 6; i += 1) {
      const jitter = () => random() * 2 - 1;
      ends[`h${i}`] = [-2, i * 10 + jitter(), 62, i * 10 + jitter()];
      ends[`v${i}`] = [i * 10 + jitter(), -2, i * 10 + jitter(), 62];
    }
    for (const [id, [ax, ay, bx, by]] of Object.entries(ends)) lines.push(stroke(id, [{ x: ax, y: ay }, { x: bx, y: by }]));
    const meet = (h: string, v: string) => {
      const [ax, ay, bx, by] = ends[h];
      const [cx, cy, dx, dy] = ends[v];
      const t = ((cx - ax) * (dy - cy) - (cy - ay) * (dx - cx)) / ((bx - ax) * (dy - cy) - (by - ay) * (dx - cx));
      return { x: ax + t * (bx - ax), y: ay + t * (by - ay) };
    };
    const strip = (pieces: Shape[]) => JSON.stringify(pieces.map(({ id: _id, ...rest }) => rest));
    let total = 0;
    const cells: Shape[] = [];
    for (let cx = 0; cx < 6; cx += 1) {
      for (let cy = 0; cy < 6; cy += 1) {
        const request = { paint, point: { x: cx * 10 + 5, y: cy * 10 + 5 }, gap: 0 };
        const first = bucketFill(lines, request);
        expect(strip(bucketFill(lines, request))).toBe(strip(first));
        expect(first).toHaveLength(1);
        total += pieceArea(first[0]);
        cells.push(first[0]);
      }
    }
    // Neighbouring cells, each filled by its own click, meet exactly: no drift at the corners they share.
    expect(vertexDrift(cells)).toBe(0);
    expect(properCrossings(cells)).toBe(0);
    // The 36 cells partition the quadrilateral bounded by the outermost lines (up to the paint precision).
    const outline = [meet('h0', 'v0'), meet('h0', 'v6'), meet('h6', 'v6'), meet('h6', 'v0')];
    expect(total).toBeCloseTo(Math.abs(ringArea(outline)), 1);
  });

  it('answers through the worker dispatcher', () => {
    const posted: GeometryResponse[] = [];
    handleGeometryRequest({ id: 1, shapes: [openRing(3)], bucket: { paint, point: { x: 4, y: 4 }, gap: 3 } }, (response) => posted.push(response));
    expect('result' in posted[0] && Array.isArray(posted[0].result) && posted[0].result.length).toBe(1);
  });
});

describe('requestBucketFill answer check', () => {
  afterAll(() => setGeometryRunner(runGeometryRequest));
  const key = [square('a', 0, 0, 20)];
  const piece = (fields: Partial<Shape> = {}) =>
    ({ ...paint, id: 'new', contours: [[{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }]], ...fields }) as Shape;
  it.each([
    ['not an array', { shapes: [] }],
    ['a reused id', [piece({ id: 'a' })]],
    ['a piece of another paint', [piece({ fill: '#000000' })]],
    ['a stroked piece', [piece({ strokeWidth: 2 })]],
    ['a non-finite contour point', [piece({ contours: [[{ x: 0, y: 0 }, { x: Number.NaN, y: 0 }, { x: 1, y: 1 }]] })]],
    ['no contours', [piece({ contours: [] })]],
    ['a non-finite curve handle', [piece({ contours: [[{ x: 0, y: 0, out: { x: Number.NaN, y: 0 } }, { x: 1, y: 0 }, { x: 1, y: 1 }]] })]],
  ])('refuses %s', async (_name, answer) => {
    setGeometryRunner(async () => answer);
    await expect(requestBucketFill(key, { paint, point: { x: 1, y: 1 }, gap: 0 })).rejects.toThrow('Geometry worker returned an invalid bucket fill.');
  });
  it('checks a bucket answer sent through the generic paint request too', async () => {
    setGeometryRunner(async () => [piece({ fill: '#000000' })]);
    const bucket = { paint, point: { x: 1, y: 1 }, gap: 0 };
    await expect(requestPaintOperation(key, undefined, undefined, bucket, undefined, undefined, undefined)).rejects.toThrow(
      'Geometry worker returned an invalid bucket fill.',
    );
  });
  it('passes a valid answer, a curved one and an empty one', async () => {
    const curved = bucketFill([openBezierRing()], { paint, point: { x: 0, y: 0 }, gap: 5 });
    setGeometryRunner(async () => curved);
    expect(await requestBucketFill([openBezierRing()], { paint, point: { x: 0, y: 0 }, gap: 5 })).toHaveLength(1);
    setGeometryRunner(async () => [piece()]);
    expect(await requestBucketFill(key, { paint, point: { x: 1, y: 1 }, gap: 0 })).toHaveLength(1);
    setGeometryRunner(async () => []);
    expect(await requestBucketFill(key, { paint, point: { x: 1, y: 1 }, gap: 0 })).toEqual([]);
  });
});

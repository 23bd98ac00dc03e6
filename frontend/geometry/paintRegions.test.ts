import { afterAll, describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { runGeometryRequest } from './geometryClient';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';
import { requestDeleteRegion, requestPaintOperation, requestPaintRegion, requestSplitPaintRegion, setGeometryRunner } from './geometryRequests';
import { paintBoolean } from './paintBooleans';
import { multiPolygonArea, type PaintMultiPolygon } from './paintPrecision';
import { fallbackWork } from './intersectionBudget';
import { chargeIntersectionBudget, clipPaint, selectPaintFootprint, CurveChangeFailure, type ClipOptions, INTERSECTION_BUDGET, intersectionBudgetLeft, combinePaintRegion, deletePaintRegion, isInsideRegion, regionBox, splitPaintRegion, withIntersectionBudget } from './paintRegions';
import { shapeFillPolygons } from './shapeFillRegions';
import { stageStrokeOutline } from './strokeOutline';
import { makeShape, seededRandom } from './testShapes';

const square = (id: string, x: number, y: number, size: number, fields: Partial<Shape> = {}) =>
  makeShape({ kind: 'rectangle', id, x, y, width: size, height: size, drawingMode: 'merge', ...fields });
const circle = (id: string, cx: number, cy: number, r: number) =>
  makeShape({ kind: 'ellipse', id, x: cx - r, y: cy - r, width: 2 * r, height: 2 * r, drawingMode: 'merge' });
const stroke = (id: string, points: { x: number; y: number }[], width = 2) =>
  makeShape({ kind: 'path', id, width: 100, height: 100, points, closed: false, fillEnabled: false, strokeWidth: width, drawingMode: 'merge' });
const rect = (left: number, top: number, right: number, bottom: number): PaintMultiPolygon => [
  [
    [
      [left, top],
      [right, top],
      [right, bottom],
      [left, bottom],
      [left, top],
    ],
  ],
];
const lasso = (left: number, top: number, right: number, bottom: number) => [
  { x: left, y: top },
  { x: right, y: top },
  { x: right, y: bottom },
  { x: left, y: bottom },
];

/** The paint a list of shapes covers: the union of every fill and stroke outline. */
function paintArea(shapes: Shape[]): number {
  const parts = shapes.flatMap((shape) => [...shapeFillPolygons(shape, 0.05), ...stageStrokeOutline(shape)]);
  if (parts.length === 0) return 0;
  return multiPolygonArea(withIntersectionBudget(() => parts.reduce<PaintMultiPolygon>((a, p) => (a.length ? unionOf(a, [p]) : [p]), [])));
}
const unionOf = (a: PaintMultiPolygon, b: PaintMultiPolygon) => paintBoolean('union', a, b);

const dispatch = (request: GeometryRequest) =>
  new Promise<unknown>((resolve, reject) =>
    handleGeometryRequest(request, (response: GeometryResponse) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result))),
  );

describe('combinePaintRegion', () => {
  it.each([
    ['two points', [{ x: 0, y: 0 }, { x: 1, y: 1 }], 'Paint region needs at least three finite points.'],
    ['a non-finite point', [{ x: 0, y: 0 }, { x: 1, y: NaN }, { x: 2, y: 0 }], 'Paint region needs at least three finite points.'],
    ['a figure of zero area', [{ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 2 }], 'Paint region has no area.'],
  ])('refuses %s', (_name, polygon, message) => {
    expect(() => combinePaintRegion({ current: [], polygon, mode: 'replace' })).toThrow(message);
  });

  it('refuses a current region with non-finite coordinates', () => {
    const current = [[[[0, 0], [Infinity, 0], [1, 1], [0, 0]]]] as PaintMultiPolygon;
    expect(() => combinePaintRegion({ current, polygon: lasso(0, 0, 1, 1), mode: 'add' })).toThrow('Paint region requires finite coordinates.');
  });

  it.each([
    ['replace', 100],
    ['add', 100 + 100 - 25],
    ['subtract', 100 - 25],
    ['intersect', 25],
  ] as const)('%s combines the current region with the lasso', (mode, area) => {
    const result = combinePaintRegion({ current: rect(0, 0, 10, 10), polygon: lasso(5, 5, 15, 15), mode });
    expect(multiPolygonArea(result)).toBeCloseTo(area, 6);
  });

  it('subtracting the whole current region leaves an empty region', () => {
    expect(combinePaintRegion({ current: rect(0, 0, 10, 10), polygon: lasso(-1, -1, 11, 11), mode: 'subtract' })).toEqual([]);
  });
});

describe('isInsideRegion', () => {
  const region = rect(0, 0, 10, 10);
  it.each([
    ['well inside a rectangle', { left: 1, top: 1, right: 9, bottom: 9 }, true],
    ['touching the rectangle edge', { left: 0, top: 1, right: 9, bottom: 9 }, false],
    ['reaching out', { left: 5, top: 5, right: 12, bottom: 9 }, false],
  ])('a box %s', (_name, bounds, inside) => expect(isInsideRegion(region, regionBox(region), bounds)).toBe(inside));

  it('a box in the notch of an L-shaped region is not inside', () => {
    const ell = paintBoolean('difference', rect(0, 0, 10, 10), rect(5, 5, 10, 10));
    expect(isInsideRegion(ell, regionBox(ell), { left: 6, top: 6, right: 9, bottom: 9 })).toBe(false);
    expect(isInsideRegion(ell, regionBox(ell), { left: 1, top: 1, right: 4, bottom: 4 })).toBe(true);
  });
});

describe('deletePaintRegion', () => {
  it('answers changed false when the region crosses nothing', () => {
    const key = [square('a', 0, 0, 10)];
    const answer = deletePaintRegion(key, rect(50, 50, 60, 60), ['a']);
    expect(answer).toEqual({ artwork: key, changed: false });
    expect(answer.artwork[0]).toBe(key[0]);
  });

  it.each([
    ['two overlapping circles', [circle('a', 0, 0, 10), circle('b', 12, 0, 10)], rect(-2, -20, 14, 20)],
    ['a stroke crossing a fill', [square('a', 0, 0, 20), stroke('s', [{ x: -10, y: 10 }, { x: 30, y: 10 }])], rect(5, -20, 15, 40)],
    ['a fill inside a fill', [square('a', 0, 0, 30), square('b', 10, 10, 10, { fill: '#ff0000' })], rect(15, -5, 40, 40)],
  ])('removes the paint inside the region from %s and keeps the rest', (_name, key, region) => {
    const before = paintArea(key);
    const answer = deletePaintRegion(key, region, key.map((shape) => shape.id));
    expect(answer.changed).toBe(true);
    const after = paintArea(answer.artwork);
    expect(after).toBeLessThan(before);
    // Nothing of the kept paint lies inside the region.
    const leftInside = answer.artwork.flatMap((s) => [...shapeFillPolygons(s, 0.05), ...stageStrokeOutline(s)]).map((p) => multiPolygonArea(paintBoolean('intersection', [p], region)));
    expect(Math.max(0, ...leftInside)).toBeLessThan(0.05);
    expect(after).toBeGreaterThan(0);
  });

  it('removes a shape wholly inside the region and leaves ineligible shapes alone', () => {
    const key = [square('a', 2, 2, 4), square('b', 3, 3, 2)];
    const answer = deletePaintRegion(key, rect(0, 0, 10, 10), ['a']);
    expect(answer.artwork).toEqual([key[1]]);
    expect(answer.changed).toBe(true);
  });
});

describe('splitPaintRegion', () => {
  const key = [square('a', 0, 0, 20), square('far', 100, 100, 5), stroke('s', [{ x: -10, y: 10 }, { x: 30, y: 10 }])];

  it('conserves area: the inside and outside paint add up to the shape', () => {
    const shapes = [square('a', 0, 0, 20)];
    const answer = splitPaintRegion(shapes, { region: rect(10, -5, 30, 30), eligible: ['a'] });
    const outside = answer.outside.map((entry) => (typeof entry === 'number' ? shapes[entry] : entry));
    expect(paintArea(answer.inside)).toBeCloseTo(200, 6);
    expect(paintArea(outside)).toBeCloseTo(200, 6);
  });

  it('with nothing inside answers every input shape by index', () => {
    expect(splitPaintRegion(key, { region: rect(200, 200, 210, 210), eligible: ['a', 's'] })).toEqual({ inside: [], outside: [0, 1, 2] });
  });

  it('with source slots references every unsent position once, in order', () => {
    const answer = splitPaintRegion([key[0], key[2]], { region: rect(5, -5, 15, 30), eligible: ['a', 's'], sourceSlots: { count: 5, indices: [1, 3] } });
    expect(answer.inside.length).toBeGreaterThan(0);
    const numbers = answer.outside.filter((entry) => typeof entry === 'number');
    expect(numbers).toEqual([0, 2, 4]);
    expect(answer.outside[0]).toBe(0);
    expect(answer.outside[answer.outside.length - 1]).toBe(4);
  });

  it.each([
    ['indices out of order', { count: 3, indices: [1, 0] }],
    ['an index past the count', { count: 2, indices: [0, 2] }],
    ['fewer indices than shapes', { count: 3, indices: [0] }],
  ])('refuses source slots with %s', (_name, sourceSlots) => {
    expect(() => splitPaintRegion(key.slice(0, 2), { region: rect(0, 0, 5, 5), eligible: ['a'], sourceSlots })).toThrow('Paint cut source slots are invalid.');
  });

  it('cuts a stroke crossing the region edge so that no part of its width stays inside', () => {
    const shapes = [stroke('s', [{ x: -10, y: 10 }, { x: 30, y: 10 }], 4)];
    const region = rect(5, 0, 15, 20);
    const answer = splitPaintRegion(shapes, { region, eligible: ['s'] });
    const outside = answer.outside.filter((entry): entry is Shape => typeof entry !== 'number');
    expect(outside.map((s) => s.kind)).toEqual(['path', 'path']);
    const inRegion = outside.flatMap((s) => stageStrokeOutline(s)).map((p) => multiPolygonArea(paintBoolean('intersection', [p], region)));
    expect(Math.max(0, ...inRegion)).toBeLessThan(0.01);
    expect(answer.inside).toHaveLength(1);
    expect(answer.inside[0].points.map((p) => p.x + answer.inside[0].x)).toEqual([5, 15]);
  });

  it('takes the part of a stroke whose width alone reaches into the region, and keeps the rest outside', () => {
    // The centre line runs 1 unit below the region; the stroke is 4 wide.
    const shapes = [stroke('s', [{ x: -10, y: 21 }, { x: 30, y: 21 }], 4)];
    const region = rect(5, 0, 15, 20);
    const answer = splitPaintRegion(shapes, { region, eligible: ['s'] });
    expect(answer.inside).toHaveLength(1);
    const outside = answer.outside.filter((entry): entry is Shape => typeof entry !== 'number');
    expect(outside).toHaveLength(2);
    // The footprint is what the cut takes: the inside part's outline within the region.
    const footprint = selectPaintFootprint(shapes, { current: [], polygon: lasso(5, 0, 15, 20), mode: 'replace' }, ['s'], undefined);
    const taken = paintBoolean('intersection', stageStrokeOutline(answer.inside[0]), region);
    expect(multiPolygonArea(footprint.footprint as PaintMultiPolygon)).toBeCloseTo(multiPolygonArea(taken), 6);
    expect(multiPolygonArea(taken)).toBeGreaterThan(5);
  });

  it.each([
    // An arc the region does not cross keeps the circle's own handle; a crossed arc keeps its node.
    ['a rectangle over its right half', rect(0, -20, 30, 20), 1, { x: -10, y: -5.522847498307936 }],
    ['a rectangle across its middle', rect(-20, -3, 20, 3), 2, { x: 0, y: -10 }],
  ])('splits a circle along %s with the circle\'s own curves on both sides', (_name, region, outsideCount, handle) => {
    const shapes = [circle('c', 0, 0, 10)];
    const answer = splitPaintRegion(shapes, { region, eligible: ['c'] });
    const outside = answer.outside.filter((entry): entry is Shape => typeof entry !== 'number');
    expect(outside).toHaveLength(outsideCount);
    // The pieces' areas add up to the circle's.
    const area = (list: Shape[]) => list.reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape, 0.001)), 0);
    expect(area(answer.inside) + area(outside)).toBeCloseTo(area(shapes), 2);
    // Each side keeps exact pieces of the circle's cubics: curved contours, not flattened polygons.
    for (const piece of [...answer.inside, ...outside]) {
      const nodes = piece.contours!.flat();
      expect(nodes.length).toBeLessThan(12);
      expect(nodes.some((node) => node.in || node.out)).toBe(true);
    }
    const points = outside.flatMap((piece) => piece.contours!.flat().flatMap((node) => [node, node.in, node.out].filter(Boolean).map((h) => ({ x: h!.x + piece.x, y: h!.y + piece.y }))));
    expect(points).toContainEqual({ x: expect.closeTo(handle.x, 12), y: expect.closeTo(handle.y, 12) });
  });

  it.each([
    ['round', {}],
    ['butt', { strokeCap: 'butt' as const }],
    ['square', { strokeCap: 'square' as const }],
  ])('takes a %s-capped stroke whole when the region is exactly its outline', (_name, fields) => {
    const line = { ...stroke('s', [{ x: 0, y: 0 }, { x: 20, y: 5 }, { x: 40, y: 0 }], 4), ...fields };
    const region = withIntersectionBudget(() => stageStrokeOutline(line));
    const answer = splitPaintRegion([line], { region, eligible: ['s'] });
    expect(answer.outside).toEqual([]);
    expect(answer.inside).toHaveLength(1);
    expect(answer.inside[0].points).toEqual(line.points);
    expect(answer.inside[0].id).not.toBe('s');
  });

  it('gives identical output for identical input on seeded random squares', () => {
    const random = seededRandom(127);
    const shapes = Array.from({ length: 12 }, (_, i) => square(`r${i}`, random() * 60, random() * 60, 5 + random() * 20));
    const ids = shapes.map((shape) => shape.id);
    const region = rect(20, 20, 50, 45);
    const strip = (answer: ReturnType<typeof splitPaintRegion>) => JSON.stringify(answer, (k, v) => (k === 'id' ? undefined : v));
    const first = splitPaintRegion(shapes, { region, eligible: ids });
    expect(strip(splitPaintRegion(shapes, { region, eligible: ids }))).toBe(strip(first));
    const outside = first.outside.map((entry) => (typeof entry === 'number' ? shapes[entry] : entry));
    // Area conservation: inside and outside together cover the original paint, and do not overlap.
    expect(paintArea(first.inside) + paintArea(outside)).toBeCloseTo(paintArea(shapes), 3);
  });
});

describe('clipPaint on curved fills', () => {
  const curvedNodes = (piece: Shape) => piece.contours!.flat().filter((node) => node.in || node.out).length;
  const fineArea = (list: Shape[]) => list.reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape, 0.001)), 0);
  const clip = (shape: Shape, keep: 'inside' | 'outside', region: PaintMultiPolygon, options: ClipOptions, onError?: (shape: Shape, error: unknown) => Shape[]) =>
    clipPaint([shape], { keep, eligible: [shape.id], region, preserveStrokes: true }, onError, options)[0];

  it('splits with polygons and gives both sides the curves back when the exact split is not taken', () => {
    // A finely flattened source skips the exact split: the polygon split with restored curves answers.
    const c = circle('c', 50, 50, 50);
    const options: ClipOptions = { fine: new Set([c]) };
    const inside = clip(c, 'inside', rect(50, -10, 120, 110), options);
    const outside = clip(c, 'outside', rect(50, -10, 120, 110), options);
    expect([inside.length, outside.length]).toEqual([1, 1]);
    for (const piece of [...inside, ...outside]) {
      expect(piece.contours!.flat().length).toBeLessThan(8);
      expect(curvedNodes(piece)).toBeGreaterThan(0);
    }
    expect(fineArea(inside)).toBeCloseTo(fineArea([c]) / 2, 1);
    expect(fineArea(inside) + fineArea(outside)).toBeCloseTo(fineArea([c]), 1);
  });

  // A sliver region at the circle's rim: restoring the cut pieces would change the curve there.
  const sliver = rect(99.9, 49, 120, 51);
  it.each([
    ['stays wholly outside', {}, [0, 1], true],
    ['is split with plain polygons when separate pieces are taken', { separate: true }, [1, 1], false],
  ])('a curved fill whose split would change a curve %s', (_name, fields, counts, whole) => {
    const c = circle('c', 50, 50, 50);
    const options: ClipOptions = { fine: new Set([c]), ...fields };
    const inside = clip(c, 'inside', sliver, options);
    const outside = clip(c, 'outside', sliver, options);
    expect([inside.length, outside.length]).toEqual(counts);
    expect(outside[0] === c).toBe(whole);
    if (!whole) expect([...inside, ...outside].map(curvedNodes)).toEqual([0, 0]);
  });

  it('passes a split that would change a curve to the error handler as a precision failure', () => {
    const c = circle('c', 50, 50, 50);
    const errors: unknown[] = [];
    const kept = clip(c, 'outside', sliver, { fine: new Set([c]) }, (shape, error) => (errors.push(error), [shape]));
    expect(kept).toEqual([c]);
    expect(errors).toEqual([expect.objectContaining({ message: 'Could not resolve a shared paint boundary without changing its curve.' })]);
    expect(errors[0]).toBeInstanceOf(CurveChangeFailure);
  });

  it('gives the outside pieces of a stroked circle its curves back away from a deleted region', () => {
    const c = { ...circle('c', 0, 0, 10), strokeWidth: 2 };
    const region = rect(5, -20, 30, 20);
    const answer = deletePaintRegion([c], region, ['c']);
    const fills = answer.artwork.filter((shape) => shape.fill === c.fill && shape.fillEnabled !== false);
    expect(fills).toHaveLength(1);
    expect(curvedNodes(fills[0])).toBeGreaterThan(0);
    // The arcs clear of the region are the circle's own; the cut stays the region's straight edge.
    expect(fineArea(fills)).toBeCloseTo(multiPolygonArea(paintBoolean('difference', shapeFillPolygons(c, 0.001), region)), 0);
  });
});

describe('contour unions inside the intersection budget', () => {
  it('joins a nonzero shape\'s rings exactly when a contour collapses at the paint precision, so the region cut goes through', () => {
    // A sliver hole 0.00001 thick collapses at the fixed paint precision.
    const shape = makeShape({
      kind: 'polygon',
      id: 'p',
      drawingMode: 'merge',
      closed: true,
      contours: [
        [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }],
        [{ x: 20, y: 20 }, { x: 30, y: 20.00001 }, { x: 30, y: 20 }],
      ],
    });
    expect(() => shapeFillPolygons(shape)).toThrow('Nonzero paint contour collapses at the supported precision.');
    const answer = deletePaintRegion([shape], rect(60, -10, 120, 110), ['p']);
    expect(answer.changed).toBe(true);
    expect(answer.preserved).toBeUndefined();
    expect(paintArea(answer.artwork)).toBeCloseTo(6000, 3);
  });
});

describe('withIntersectionBudget', () => {
  it('turns a stack exhaustion into the budget sentence and restores the outer budget', () => {
    const overflow = (): number => overflow() + 1;
    expect(() => withIntersectionBudget(overflow)).toThrow('This paint selection has too many intersecting edges to resolve safely. Try a smaller region.');
    expect(withIntersectionBudget(() => withIntersectionBudget(() => 1) + 1)).toBe(2);
  });
});

describe('region worker operations and wrappers', () => {
  afterAll(() => setGeometryRunner(runGeometryRequest));

  it('the region kind answers the combined region, and with regionPaint the footprint', async () => {
    setGeometryRunner(dispatch);
    const key = [circle('a', 0, 0, 10), circle('b', 12, 0, 10)];
    const request = { current: [], polygon: lasso(-20, -20, 40, 20), mode: 'replace' };
    expect(multiPolygonArea((await requestPaintRegion(key, request, undefined)) as PaintMultiPolygon)).toBeCloseTo(2400, 6);
    const answer = (await requestPaintRegion(key, request, ['a', 'b'])) as { footprint: PaintMultiPolygon; cutCandidates: string[] };
    expect(answer.cutCandidates).toEqual(['a', 'b']);
    const covered = multiPolygonArea(paintBoolean('union', shapeFillPolygons(key[0]), shapeFillPolygons(key[1])));
    expect(multiPolygonArea(answer.footprint)).toBeCloseTo(covered, 6);
  });

  it('copying a region around a whole circle answers a copy of the circle', async () => {
    setGeometryRunner(dispatch);
    const key = [circle('a', 0, 0, 10)];
    const answer = (await requestPaintOperation(key, undefined, undefined, undefined, undefined, undefined, {
      keep: 'inside',
      eligible: ['a'],
      polygon: lasso(-20, -20, 20, 20),
      preserveStrokes: true,
    })) as Shape[];
    expect(answer).toHaveLength(1);
    expect(answer[0].kind).toBe('ellipse');
    expect(answer[0].id).not.toBe('a');
  });

  it.each([
    ['preserveStrokes', { preserveStrokes: 'yes' }, 'Stroke preservation requires an explicit boolean.'],
    ['preserveOutsideFillCurves', { preserveOutsideFillCurves: 1 }, 'Fill curve preservation requires an explicit boolean.'],
  ])('the clip kind refuses a non-boolean %s', async (_name, fields, message) => {
    setGeometryRunner(dispatch);
    const clip = { keep: 'inside', eligible: ['a'], region: rect(0, 0, 5, 5), ...fields };
    await expect(requestPaintOperation([square('a', 0, 0, 10)], undefined, undefined, undefined, undefined, undefined, clip)).rejects.toThrow(message);
  });

  it('the split wrapper sends only the allowed candidates with their key positions', async () => {
    const full = [square('x', 200, 0, 5), square('a', 0, 0, 20), square('y', 300, 0, 5)];
    let sent: GeometryRequest | undefined;
    setGeometryRunner(async (request) => {
      sent = request as GeometryRequest;
      return dispatch(request as GeometryRequest);
    });
    const answer = await requestSplitPaintRegion(full, rect(10, -5, 30, 30), ['x', 'a', 'y'], false, ['a']);
    expect(sent!.shapes!.map((shape) => shape.id)).toEqual(['a']);
    expect(sent!.splitPaintRegion!.sourceSlots).toEqual({ count: 3, indices: [1] });
    expect(answer.outside[0]).toBe(0);
    expect(answer.outside[answer.outside.length - 1]).toBe(2);
    expect(answer.inside.length).toBeGreaterThan(0);
  });

  it.each([
    ['an unsent position left out', { inside: [square('p', 0, 0, 1)], outside: [0] }, 'Geometry worker returned an invalid paint cut reference.'],
    ['a repeated id', { inside: [square('p', 0, 0, 1)], outside: [0, square('p', 0, 0, 1), 2] }, 'Geometry worker returned an invalid paint cut.'],
  ])('the split wrapper refuses %s', async (_name, reply, message) => {
    setGeometryRunner(async () => reply);
    const full = [square('x', 200, 0, 5), square('a', 0, 0, 20), square('y', 300, 0, 5)];
    await expect(requestSplitPaintRegion(full, rect(10, -5, 30, 30), ['a'], false, ['a'])).rejects.toThrow(message);
  });

  it.each([
    ['a region with a non-finite point', [[[[0, 0], [NaN, 0], [1, 1], [0, 0]]]], undefined, 'Geometry worker returned an invalid paint region.'],
    ['a footprint naming an unknown shape', { mask: [], footprint: [], cutCandidates: ['nope'] }, ['a'], 'Geometry worker returned an invalid paint region.'],
  ])('the region wrapper refuses %s', async (_name, reply, regionPaint, message) => {
    setGeometryRunner(async () => reply);
    await expect(requestPaintRegion([square('a', 0, 0, 5)], {}, regionPaint)).rejects.toThrow(message);
  });

  it.each([
    ['changed missing', { artwork: [] }],
    ['a zero preserved count', { artwork: [], changed: true, preserved: 0 }],
    ['a repeated id', { artwork: [square('a', 0, 0, 1), square('a', 0, 0, 1)], changed: true }],
  ])('the delete wrapper refuses %s', async (_name, reply) => {
    setGeometryRunner(async () => reply);
    await expect(requestDeleteRegion([], rect(0, 0, 1, 1), [])).rejects.toThrow('Geometry worker returned an invalid paint deletion.');
  });

  it('the delete wrapper answers the worker deletion', async () => {
    setGeometryRunner(dispatch);
    const answer = await requestDeleteRegion([square('a', 0, 0, 10)], rect(5, -5, 20, 20), ['a']);
    expect(answer.changed).toBe(true);
    expect(paintArea(answer.artwork)).toBeCloseTo(50, 6);
  });
});

describe('intersection budget', () => {
  it.each([
    ['two disjoint segments', [[[[[0, 0], [1, 0]]]], [[[[5, 5], [6, 5]]]]], 2],
    ['a unit square: all pairs but the two opposite sides along each axis', [rect(0, 0, 1, 1)], 4 + 5],
  ])('estimates %s', (_name, regions, work) => expect(fallbackWork(regions as PaintMultiPolygon[])).toBe(work));

  it('runs no fallback that does not fit, and nested budgets restore the outer one', () => {
    withIntersectionBudget(() => {
      expect(chargeIntersectionBudget(INTERSECTION_BUDGET + 1)).toBe(false);
      expect(chargeIntersectionBudget(400_000)).toBe(true);
      withIntersectionBudget(() => expect(intersectionBudgetLeft()).toBe(INTERSECTION_BUDGET));
      expect(intersectionBudgetLeft()).toBe(600_000);
    });
    expect(intersectionBudgetLeft()).toBeUndefined();
  });
});

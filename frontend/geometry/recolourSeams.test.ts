import { describe, expect, it } from 'vitest';
import type { ContourPoint, Shape } from '../document/records';
import { paintIntersection } from './paintBooleans';
import { multiPolygonArea } from './paintPrecision';
import { stagePointsOf } from './paintRings';
import { subCurve } from './curveIntersections';
import type { Cubic } from './geometryTypes';
import { mergeAcrossRemovedInk, mergeSameFillSeams } from './recolourSeams';
import { shapeFillPolygons } from './shapeFillRegions';
import { applyMatrix, shapeMatrix } from './shapeMatrix';
import { makeShape } from './testShapes';

const square = (id: string, x: number, y: number, size: number, fill = '#ff0000'): Shape =>
  makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, fill, drawingMode: 'merge' });
const ink = (id: string, from: [number, number], to: [number, number]): Shape =>
  makeShape({ id, kind: 'path', strokeWidth: 1, fillEnabled: false, drawingMode: 'merge', points: [{ x: from[0], y: from[1] }, { x: to[0], y: to[1] }] });
const area = (shape: Shape) => multiPolygonArea(shapeFillPolygons(shape));

describe('recolour seams', () => {
  it('merges two adjacent red squares into one rectangle whose seam vertices disappear', () => {
    const artwork = [square('a', 0, 0, 10), square('b', 10, 0, 10)];
    const merged = mergeSameFillSeams(artwork, ['b']);
    expect(merged.artwork).toHaveLength(1);
    expect(merged.absorbed).toEqual(new Map([['a', 'b']]));
    const [shape] = merged.artwork;
    expect(shape.id).toBe('b');
    expect(shape.contours).toHaveLength(1);
    expect(shape.contours![0]).toHaveLength(4);
    expect(area(shape)).toBeCloseTo(200, 9);
    expect(stagePointsOf(shape).map((p) => [p.x, p.y]).sort()).toEqual([[0, 0], [0, 10], [20, 0], [20, 10]].sort());
  });

  it('keeps squares apart while an ink line lies on their seam, and merges them once it is deleted', () => {
    const line = ink('line', [10, 0], [10, 10]);
    const artwork = [square('a', 0, 0, 10), square('b', 10, 0, 10), line];
    expect(mergeSameFillSeams(artwork, ['b']).artwork).toBe(artwork);
    const remaining = artwork.slice(0, 2);
    const after = mergeAcrossRemovedInk(remaining, [line]);
    expect(after).toHaveLength(1);
    expect(area(after[0])).toBeCloseTo(200, 9);
  });

  it.each([
    ['a blue square stacked between them that it overlaps', [square('a', 0, 0, 10), square('blue', 5, 2, 10, '#0000ff'), square('b', 10, 0, 10)], 3],
    ['two overlapping same-colour squares', [square('a', 0, 0, 10), square('b', 5, 0, 10)], 2],
    ['squares of different colours', [square('a', 0, 0, 10), square('b', 10, 0, 10, '#00ff00')], 2],
  ])('does not merge %s', (_, artwork, count) => {
    const merged = mergeSameFillSeams(artwork, ['b']);
    expect(merged.artwork).toHaveLength(count);
    expect(merged.absorbed.size).toBe(0);
  });

  // A same-colour even-odd polygon stacked between the partners lets the merge pass it only when it
  // lies outside the merged shape with every unshared edge proved apart from the merged shape's.
  it.each([
    ['touches the merged shape at one corner', true, [{ x: 0, y: 0 }, { x: -10, y: 0 }, { x: -10, y: -10 }]],
    ['has one edge cutting the corner although every edge midpoint lies outside', false, [{ x: -20, y: 22 }, { x: 4, y: -2 }, { x: -20, y: -2 }]],
    ['runs along part of the merged shape\'s edge from a shared corner', false, [{ x: 0, y: 0 }, { x: 5, y: 0 }, { x: 2, y: -5 }]],
  ])('a same-colour polygon between the partners that %s lets them merge: %s', (_name, merges, corners) => {
    const between = makeShape({ id: 'between', kind: 'polygon', fillRule: 'evenodd', closed: true, drawingMode: 'merge', fill: '#ff0000', contours: [corners] });
    const merged = mergeSameFillSeams([square('a', 0, 0, 10), between, square('b', 10, 0, 10)], ['b']);
    expect(merged.absorbed.has('a')).toBe(merges);
    expect(merged.artwork).toHaveLength(merges ? 2 : 3);
  });

  it('fills a square frame whose hole a same-colour square fills exactly', () => {
    const frame = makeShape({
      id: 'frame',
      kind: 'polygon',
      fillRule: 'evenodd',
      drawingMode: 'merge',
      fill: '#ff0000',
      contours: [
        [{ x: 0, y: 0 }, { x: 30, y: 0 }, { x: 30, y: 30 }, { x: 0, y: 30 }],
        [{ x: 10, y: 10 }, { x: 20, y: 10 }, { x: 20, y: 20 }, { x: 10, y: 20 }],
      ],
    });
    const merged = mergeSameFillSeams([frame, square('hole', 10, 10, 10)], ['hole']);
    expect(merged.artwork).toHaveLength(1);
    expect(merged.artwork[0].contours).toHaveLength(1);
    expect(area(merged.artwork[0])).toBeCloseTo(900, 9);
  });

  it('merges a row of three even-odd polygons sharing edges as one cluster', () => {
    const cell = (id: string, x: number) =>
      makeShape({ id, kind: 'polygon', fillRule: 'evenodd', drawingMode: 'merge', fill: '#ff0000', x, y: 0, points: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }] });
    const merged = mergeSameFillSeams([cell('a', 0), cell('b', 10), cell('c', 20)], ['b']);
    expect(merged.artwork).toHaveLength(1);
    expect(merged.artwork[0].id).toBe('b');
    expect(merged.absorbed).toEqual(new Map([['a', 'b'], ['c', 'b']]));
    expect(merged.artwork[0].contours!.map((ring) => ring.length)).toEqual([4]);
    expect(area(merged.artwork[0])).toBeCloseTo(300, 9);
  });

  it('unites an overlapping same-colour neighbour outside the footprint through the shared partition', () => {
    const artwork = [square('a', 0, 0, 10), square('b', 5, 0, 10)];
    const footprint = { box: { left: 12, top: 0, right: 15, bottom: 10 }, budget: { remaining: 200_000 } };
    const merged = mergeSameFillSeams(artwork, ['b'], false, undefined, footprint);
    expect(merged.artwork).toHaveLength(1);
    expect(merged.absorbed).toEqual(new Map([['a', 'b']]));
    expect(area(merged.artwork[0])).toBeCloseTo(150, 9);
    expect(mergeSameFillSeams(artwork, ['b']).artwork).toBe(artwork);
  });

  it.each([
    ['the first half', 0, 0.5],
    ['the last part', 0.3, 1],
  ])('merges a neighbour whose seam is %s of the other shape\'s curve, keeping that curve exact', (_name, from, to) => {
    // A: bounded by one cubic from (0, 0) to (10, 10) and two straight edges; B lies on the curve's
    // other side and shares an exact piece of it.
    const arc: Cubic = [{ x: 0, y: 0 }, { x: 5.5, y: 0 }, { x: 10, y: 4.5 }, { x: 10, y: 10 }];
    const [p, h1, h2, q] = subCurve(arc, from, to);
    const polygon = (id: string, contour: Shape['contours'] extends (infer C)[] | undefined ? C : never) =>
      makeShape({ id, kind: 'polygon', x: 0, y: 0, width: 10, height: 10, fill: '#ff0000', fillRule: 'evenodd', closed: true, drawingMode: 'merge', points: [], contours: [contour] });
    const a = polygon('a', [
      { x: 0, y: 0, out: arc[1] },
      { x: 10, y: 10, in: arc[2] },
      { x: 0, y: 10 },
    ]);
    const b = polygon('b', [
      { ...q, out: h2 },
      { ...p, in: h1 },
      { x: p.x, y: -5 },
      { x: 12, y: -5 },
      { x: 12, y: q.y },
    ]);
    const merged = mergeSameFillSeams([a, b], ['b']);
    expect(merged.artwork).toHaveLength(1);
    expect(merged.absorbed).toEqual(new Map([['a', 'b']]));
    const shape = merged.artwork[0];
    const fine = (piece: Shape) => multiPolygonArea(shapeFillPolygons(piece, 0.0005));
    expect(fine(shape)).toBeCloseTo(fine(a) + fine(b), 2);
    // The part of A's curve that B does not share stays an exact piece of it.
    const rest = from === 0 ? subCurve(arc, to, 1) : subCurve(arc, 0, from);
    const handles = stagePointsOf(shape).map((point) => [point.x, point.y]);
    for (const handle of [rest[1], rest[2]]) expect(handles).toContainEqual([expect.closeTo(handle.x, 9), expect.closeTo(handle.y, 9)]);
  });

  // A: the unit square's right part under the curve y = x² from the junction (0, 0); B: left of
  // their straight seam, reaching over A's curve along y = 2x² up to x = reach. The shapes only
  // touch at the junction, but A's curve flattens to one chord that cuts into B near it.
  it.each([
    ['merges when the flattened sliver lies within 1/64 of the junction', 0.01, true],
    ['stays apart when the sliver reaches further from the junction', 0.05, false],
  ])('%s', (_name, reach, merges) => {
    const polygon = (id: string, contour: ContourPoint[]) =>
      makeShape({ id, kind: 'polygon', fillRule: 'evenodd', closed: true, drawingMode: 'merge', fill: '#ff0000', points: [], contours: [contour] });
    const a = polygon('a', [{ x: 0, y: 0, out: { x: 1 / 3, y: 0 } }, { x: 1, y: 1, in: { x: 2 / 3, y: 1 / 3 } }, { x: 1, y: -1 }, { x: 0, y: -1 }]);
    const b = polygon('b', [
      { x: 0, y: 0, in: { x: reach / 3, y: 0 } },
      { x: 0, y: -1 },
      { x: -1, y: -1 },
      { x: -1, y: 2 },
      { x: reach, y: 2 },
      { x: reach, y: 2 * reach * reach, out: { x: (2 * reach) / 3, y: (2 * reach * reach) / 3 } },
    ]);
    expect(multiPolygonArea(paintIntersection(shapeFillPolygons(a), shapeFillPolygons(b)))).toBeGreaterThan(1e-5);
    const merged = mergeSameFillSeams([a, b], ['b']);
    expect(merged.artwork).toHaveLength(merges ? 1 : 2);
    if (!merges) return;
    // Both curves survive exactly; only the seam's vertex (0, -1) is gone.
    const nodes = merged.artwork[0].contours!.flat();
    expect(nodes).toContainEqual({ x: 0, y: 0, in: { x: reach / 3, y: 0 }, out: { x: 1 / 3, y: 0 } });
    expect(nodes.some((node) => node.x === 0 && node.y === -1)).toBe(false);
  });

  it.each<[string, Partial<Pick<Shape, 'rotation' | 'transform'>>]>([
    ['rotated', { rotation: 30 }],
    ['skewed', { transform: [1, 0, 0.5, 1] }],
    ['rotated and stretched', { rotation: -40, transform: [2, 0, 0, 1] }],
  ])('rebuilds a %s survivor in its own frame, keeping its placement', (_name, placement) => {
    // Both halves share one placement, so their common edge is the same in stage coordinates.
    const half = (id: string, left: number) =>
      makeShape({
        id,
        kind: 'polygon',
        fillRule: 'evenodd',
        closed: true,
        drawingMode: 'merge',
        fill: '#ff0000',
        x: 7,
        y: 3,
        pivot: { x: 4, y: 6 },
        ...placement,
        contours: [[{ x: left, y: 0 }, { x: left + 10, y: 0 }, { x: left + 10, y: 10 }, { x: left, y: 10 }]],
      });
    const a = half('a', 0);
    const b = half('b', 10);
    const merged = mergeSameFillSeams([a, b], ['b']);
    expect(merged.absorbed).toEqual(new Map([['a', 'b']]));
    const [shape] = merged.artwork;
    expect(shape.rotation ?? 0).toBe(placement.rotation ?? 0);
    expect(shape.transform).toEqual(placement.transform);
    expect(shape.width).toBeCloseTo(20, 9);
    expect(shape.height).toBeCloseTo(10, 9);
    const local = shape.contours![0].map((p) => [p.x, p.y]);
    // Seam ends off the stage's exact line may stay as vertices, but only on the outline.
    const onOutline = ([x, y]: number[]) => Math.min(Math.abs(x), Math.abs(x - 20), Math.abs(y), Math.abs(y - 10)) < 1e-9;
    expect(local.every(onOutline)).toBe(true);
    for (const corner of [[0, 0], [20, 0], [20, 10], [0, 10]]) expect(local).toContainEqual([expect.closeTo(corner[0], 9), expect.closeTo(corner[1], 9)]);
    // Same place on the stage: the local origin is the old one and the pivot did not move.
    const stage = (s: Shape, p: { x: number; y: number }) => applyMatrix(shapeMatrix(s), p);
    const origin = stage(shape, { x: 0, y: 0 });
    expect(origin.x).toBeCloseTo(stage(a, { x: 0, y: 0 }).x, 9);
    expect(origin.y).toBeCloseTo(stage(a, { x: 0, y: 0 }).y, 9);
    const pivot = stage(shape, shape.pivot!);
    expect(pivot.x).toBeCloseTo(stage(b, b.pivot!).x, 9);
    expect(pivot.y).toBeCloseTo(stage(b, b.pivot!).y, 9);
    expect(area(shape)).toBeCloseTo(area(a) + area(b), 6);
  });

  it('gives back the unchanged artwork when the work limit is reached or nothing can merge', () => {
    const lone = [square('a', 0, 0, 10)];
    expect(mergeSameFillSeams(lone, ['a'])).toEqual({ artwork: lone, absorbed: new Map(), contained: [] });
  });
});

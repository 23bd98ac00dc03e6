import { describe, expect, it, vi } from 'vitest';
import type { Point, Shape } from '../document/records';
import { paintBoolean } from './paintBooleans';
import { multiPolygonArea, type PaintMultiPolygon } from './paintPrecision';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape } from './testShapes';
import { eraserArea, eraseVectorPaint } from './vectorEraser';
import { clearOfArea, cutStrokeByRegion } from './regionCuts';
// Imported after the eraser: the merge module reaches the eraser through an import cycle, and the
// eraser must be bound to the mocked merge.
import * as droppedPieces from './droppedPieces';

vi.mock('./droppedPieces', async (original) => {
  const actual = await original<typeof import('./droppedPieces')>();
  return { ...actual, mergeNewPaint: vi.fn(actual.mergeNewPaint) };
});

function rect(id: string, x: number, y: number, width: number, height: number, fill: string): Shape {
  return makeShape({ id, kind: 'rectangle', x, y, width, height, fill });
}

function area(shapes: Shape[]): number {
  return shapes.reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape)), 0);
}

// Two abutting red squares with a blue bar across their seam, bitten at the left edge.
const key = [rect('a', 0, 0, 20, 20, '#ff0000'), rect('b', 20, 0, 20, 20, '#ff0000'), rect('c', 10, 5, 20, 10, '#0000ff')];
const bite = { trail: [{ x: 0, y: 10 }], radius: 4, mode: 'all' as const };

describe('erasing on a merge layer', () => {
  it('answers the cut pieces merged into the key', () => {
    const unmerged = eraseVectorPaint(key, { ...bite, merge: false });
    expect(unmerged.artwork.map((shape) => shape.id)).toEqual(['a', 'b', 'c']);

    const merged = eraseVectorPaint(key, { ...bite, merge: true });
    expect(merged.preserved).toBe(0);
    expect(merged.retainedBoundaries).toBeUndefined();
    const red = merged.artwork.filter((shape) => shape.fill === '#ff0000');
    const blue = merged.artwork.filter((shape) => shape.fill === '#0000ff');
    // One red region around the blue bar: the seam between the squares is gone and nothing overlaps.
    expect(red).toHaveLength(1);
    const bitten = multiPolygonArea(paintBoolean('intersection', shapeFillPolygons(key[0]), eraserArea(bite.trail, bite.radius)));
    expect(area(red)).toBeCloseTo(800 - 200 - bitten, 3);
    expect(area(blue)).toBeCloseTo(200, 6);
  });

  it.each([
    ['a Boolean failure keeps the cut boundaries', 'Intersection paint contour collapses at the supported precision.', true],
    ['the intersection budget fails the request', 'This paint selection has too many intersecting edges to resolve safely. Try a smaller region.', false],
  ])('%s', (_name, message, retained) => {
    vi.mocked(droppedPieces.mergeNewPaint).mockImplementationOnce(() => {
      throw new Error(message);
    });
    if (!retained) {
      expect(() => eraseVectorPaint(key, { ...bite, merge: true })).toThrow(message);
      return;
    }
    const answer = eraseVectorPaint(key, { ...bite, merge: true });
    expect(answer.retainedBoundaries).toBe(true);
    expect(answer.artwork.map((shape) => shape.id)).toEqual(eraseVectorPaint(key, { ...bite, merge: false }).artwork.map((shape) => shape.id));
  });
});

describe('a straight stroke along a region edge', () => {
  function ink(from: Point, to: Point): Shape {
    return makeShape({ id: 'ink', kind: 'path', x: 0, y: 0, width: 0, height: 0, stroke: '#000000', strokeWidth: 2, fillEnabled: false, points: [from, to] });
  }
  const square: PaintMultiPolygon = [[[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]]];
  // A square with a square hole: the hole's edges face the other way.
  const frame: PaintMultiPolygon = [[[[0, 0], [30, 0], [30, 30], [0, 30], [0, 0]], [[10, 10], [10, 20], [20, 20], [20, 10], [10, 10]]]];
  const triangle: PaintMultiPolygon = [[[[0, 0], [10, 10], [0, 10], [0, 0]]]];

  it.each([
    ['the top edge', square, { x: 2, y: 0 }, { x: 8, y: 0 }, true],
    ['the left edge, drawn upwards', square, { x: 0, y: 9 }, { x: 0, y: 1 }, true],
    ['the whole bottom edge', square, { x: 0, y: 10 }, { x: 10, y: 10 }, false],
    ['the right edge', square, { x: 10, y: 3 }, { x: 10, y: 7 }, false],
    ["the hole's top edge", frame, { x: 12, y: 10 }, { x: 18, y: 10 }, false],
    ["the hole's bottom edge", frame, { x: 12, y: 20 }, { x: 18, y: 20 }, true],
    ["a slanted edge with the region left of it", triangle, { x: 2, y: 2 }, { x: 7, y: 7 }, false],
  ])('along %s is resolved by its side of the edge', (_name, region, from, to, inside) => {
    const stroke = ink(from, to);
    const cut = cutStrokeByRegion(region);
    expect(cut(stroke, 'inside')).toEqual(inside ? [stroke] : []);
    expect(cut(stroke, 'outside')).toEqual(inside ? [] : [stroke]);
  });

  it('a stroke running past the edge is cut as any other', () => {
    const stroke = ink({ x: -5, y: 0 }, { x: 15, y: 0 });
    expect(cutStrokeByRegion(square)(stroke, 'inside')).toEqual([]);
    expect(cutStrokeByRegion(square)(stroke, 'outside')).toEqual([stroke]);
  });
});

describe('cutting a stroke by a region', () => {
  const band: PaintMultiPolygon = [[[[-100, 4], [100, 4], [100, 6], [-100, 6], [-100, 4]]]];
  const frameStroke = (closed: boolean) =>
    makeShape({ id: 'frame', kind: 'path', x: 0, y: 0, width: 0, height: 0, stroke: '#000000', strokeWidth: 1, fillEnabled: false, closed, points: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }] });
  const runs = (pieces: Shape[]) => pieces.map((piece) => piece.points.map((p) => [p.x + piece.x, p.y + piece.y]));

  it.each([
    // The closed frame's first and last kept runs meet at its first point and are joined round.
    ['a closed stroke, its runs joined round its start', true, [[[10, 6], [10, 10], [0, 10], [0, 6]], [[0, 4], [0, 0], [10, 0], [10, 4]]]],
    ['an open stroke, its runs left apart at its start', false, [[[0, 0], [10, 0], [10, 4]], [[10, 6], [10, 10], [0, 10]]]],
  ])('keeps the parts outside of %s as open strokes with new ids', (_name, closed, expected) => {
    const pieces = cutStrokeByRegion(band)(frameStroke(closed), 'outside');
    expect(runs(pieces).sort()).toEqual([...expected].sort());
    expect(pieces.every((piece) => piece.closed === false && piece.fillEnabled === false && piece.id !== 'frame')).toBe(true);
  });

  // A stroke wholly inside the region is nothing the cut removes: it is kept whole, not dropped.
  it.each([
    ['inside', [[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]], true],
    ['outside', [[[20, 0], [30, 0], [30, 10], [20, 10], [20, 0]]], false],
  ])('with the inside kept, answers a stroke lying wholly %s of the region whole or not at all', (_name, ring, kept) => {
    const stroke = makeShape({ id: 's', kind: 'path', x: 0, y: 0, width: 0, height: 0, strokeWidth: 1, fillEnabled: false, points: [{ x: 2, y: 5 }, { x: 8, y: 5 }] });
    expect(cutStrokeByRegion([ring as PaintMultiPolygon[number]])(stroke, 'inside')).toEqual(kept ? [stroke] : []);
  });

  it('refuses a stroke with a coordinate that is not finite', () => {
    const stroke = makeShape({ id: 's', kind: 'path', x: 0, y: 0, width: 0, height: 0, strokeWidth: 1, points: [{ x: 0, y: 0 }, { x: Number.POSITIVE_INFINITY, y: 5 }] });
    expect(() => cutStrokeByRegion(band)(stroke, 'outside')).toThrow('Stroke cut requires finite geometry.');
  });

  it('stops at a million region-edge lookups', () => {
    // A thousand specks beside the diagonal, and a stroke running up and down the diagonal: the box
    // of every segment holds every speck's edges, though the stroke crosses none of them.
    const specks: PaintMultiPolygon = Array.from({ length: 1000 }, (_, k) => {
      const x = 8 + (k % 40) * 0.04;
      const y = 0.1 + Math.floor(k / 40) * 0.03;
      return [[[x, y], [x + 0.01, y], [x + 0.01, y + 0.01], [x, y + 0.01], [x, y]]];
    });
    const points = Array.from({ length: 300 }, (_, k) => (k % 2 === 0 ? { x: 0, y: 0 } : { x: 10, y: 10 }));
    const diagonal = makeShape({ id: 'd', kind: 'path', x: 0, y: 0, width: 0, height: 0, strokeWidth: 1, points });
    expect(() => cutStrokeByRegion(specks)(diagonal, 'outside')).toThrow('Stroke cut exceeds the supported intersection work.');
    expect(cutStrokeByRegion(specks)({ ...diagonal, points: points.slice(0, 200) }, 'outside')).toEqual([{ ...diagonal, points: points.slice(0, 200) }]);
  });
});

describe('accepting a restored curve patch after erasing', () => {
  const area: PaintMultiPolygon = [[[[0, 0], [100, 0], [100, 100], [0, 100], [0, 0]]]];
  const patch = (left: number, top: number, right: number, bottom: number) => ({ box: { left, top, right, bottom } }) as Parameters<ReturnType<typeof clearOfArea>>[0];

  it.each([
    ['a patch well outside the area', patch(110, 10, 120, 20), 0, true],
    ['a patch within 0.25 of an area edge', patch(100.2, 10, 120, 20), 0, false],
    ['a patch whose top-left corner is inside the area', patch(40, 40, 60, 60), 0, false],
    ['any patch once 200,000 area points were examined', patch(110, 10, 120, 20), 200_000, false],
  ])('%s: accepted %s', (_name, candidate, examined, accepted) => {
    expect(clearOfArea(area, { points: examined })(candidate)).toBe(accepted);
  });
});

import { hypot } from '../base/deterministicMath';
import { describe, expect, it } from 'vitest';
import { boundsIndex } from './boundsIndex';
import { CurveFlattenError, flattenCommands, flattenShape } from './flattening';
import { hitTestShape, hitTestShapePart, insidePolygon, windingNumber } from './hitTesting';
import { regularPolygonPoints, shapePathCommands } from './shapePath';
import { defaultPivot, normalizeShapeBounds, resizeShapeGeometry, stageBounds } from './shapeBounds';
import { bakeShapeMatrix, composeShapeMatrix, multiplyMatrix, pivotMatrix, shapeMatrix } from './shapeMatrix';
import type { Matrix } from '../document/records';
import { makeShape } from './testShapes';

describe('shape matrix', () => {
  it('applies the transform, then the rotation, then the translation', () => {
    const m = shapeMatrix(makeShape({ kind: 'rectangle', x: 5, y: 7, rotation: 90, transform: [2, 0, 0, 1] }));
    expect(m[0]).toBeCloseTo(0, 12);
    expect(m[1]).toBeCloseTo(2, 12);
    expect(m[2]).toBeCloseTo(-1, 12);
    expect(m[3]).toBeCloseTo(0, 12);
    expect(m.slice(4)).toEqual([5, 7]);
  });

  it('multiplies applying the right matrix first and pivots about a point', () => {
    const scale: Matrix = [2, 0, 0, 2, 0, 0];
    const move: Matrix = [1, 0, 0, 1, 10, 0];
    expect(multiplyMatrix(move, scale)).toEqual([2, 0, 0, 2, 10, 0]);
    expect(pivotMatrix({ x: 1, y: 1 }, 2, 0, 0, 2)).toEqual([2, 0, 0, 2, -1, -1]);
  });

  it.each([
    ['beyond the coordinate limit', [1, 0, 0, 1, 100_001, 0]],
    ['nearly singular', [1e-6, 0, 0, 1e-5, 0, 0]],
    ['not finite', [Infinity, 0, 0, 1, 0, 0]],
  ] as [string, Matrix][])('refuses a composed matrix %s', (_, m) => {
    expect(() => composeShapeMatrix(makeShape({ kind: 'line' }), m)).toThrow('Transform exceeds supported geometry limits.');
  });

  it('bakes all shapes or none', () => {
    const a = makeShape({ kind: 'rectangle', x: 1 });
    const b = makeShape({ kind: 'rectangle', x: 99_999 });
    expect(() => bakeShapeMatrix([a, b], [1, 0, 0, 1, 5, 0])).toThrow('Transform exceeds supported geometry limits.');
    expect(a.x).toBe(1);
    bakeShapeMatrix([a], [-1, 0, 0, 1, 0, 0]);
    expect(a).toMatchObject({ x: -1, y: 0, rotation: 0, transform: [-1, 0, 0, 1] });
    expect(Object.is(a.transform![1], -0)).toBe(false);
  });
});

describe('path commands', () => {
  it('clamps a large corner radius into a stadium and keeps degenerate corners at radius 0', () => {
    const stadium = shapePathCommands(makeShape({ kind: 'rectangle', width: 40, height: 10, cornerRadius: 50 }));
    expect(stadium[0]).toEqual(['M', 5, 0]);
    const square = shapePathCommands(makeShape({ kind: 'rectangle', width: 4, height: 2 }));
    expect(square.filter((c) => c[0] === 'C')).toHaveLength(4);
    expect(square[2]).toEqual(['C', 4, 0, 4, 0, 4, 0]);
  });

  it('gives a pointless path the diagonal of its box', () => {
    expect(flattenShape(makeShape({ kind: 'path', width: 3, height: 4 }))).toEqual([[{ x: 0, y: 0 }, { x: 3, y: 4 }]]);
  });

  it('writes a curve for a contour whose only handle is on the closing segment', () => {
    const commands = shapePathCommands(
      makeShape({ kind: 'polygon', contours: [[{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10, out: { x: 5, y: 12 } }]] }),
    );
    expect(commands).toEqual([['M', 0, 0], ['L', 10, 0], ['L', 10, 10], ['C', 5, 12, 0, 0, 0, 0], ['Z']]);
  });

  it('refuses symbol instances', () => {
    expect(() => shapePathCommands(makeShape({ kind: 'symbol' }))).toThrow('Break apart the symbol instance before editing its geometry.');
  });

  it.each([
    [5, 0.01, 10],
    [2.7, 1, 3],
    [40, 1, 32],
  ])('regular polygon with %s sides and ratio %s has %s vertices', (sides, ratio, count) => {
    const points = regularPolygonPoints(100, 100, sides, ratio);
    expect(points).toHaveLength(count);
    expect(points[0].x).toBeCloseTo(50, 12);
    expect(points[0].y).toBeCloseTo(0, 12);
    if (ratio < 1) expect(hypot(points[1].x - 50, points[1].y - 50)).toBeCloseTo(2.5, 9);
  });
});

describe('flattening', () => {
  it('turns a cubic whose controls sit on its ends into exactly one point', () => {
    expect(flattenCommands([['M', 0, 0], ['C', 0, 0, 10, 0, 10, 0]])).toEqual([[{ x: 0, y: 0 }, { x: 10, y: 0 }]]);
  });

  it('stays within the tolerance of a circle and reports curve intervals', () => {
    const pieces: number[] = [];
    const [ring] = flattenShape(makeShape({ kind: 'ellipse', width: 200, height: 200 }), 0.25, (_, piece) => pieces.push(piece.end));
    for (const p of ring) expect(Math.abs(hypot(p.x - 100, p.y - 100) - 100)).toBeLessThan(0.3);
    expect(ring[0]).toEqual(ring[ring.length - 1]);
    expect(pieces).toContain(1);
  });

  it.each([0, -1, NaN, Infinity])('refuses tolerance %s', (tolerance) => {
    expect(() => flattenCommands([], tolerance)).toThrow('Invalid curve tolerance');
  });

  it('throws a recognisable error when the tolerance cannot be met', () => {
    const huge: ['C', number, number, number, number, number, number] = ['C', 1e12, 0, -1e12, 1, 0, 1];
    let error: unknown;
    try {
      flattenCommands([['M', 0, 0], huge], 1e-6);
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(CurveFlattenError);
    expect((error as Error).message).toBe('Curve tolerance cannot be met; split the path.');
  });
});

describe('hit tests', () => {
  const square = makeShape({ kind: 'rectangle', x: 100, y: 100, width: 20, height: 20, strokeWidth: 2 });

  it.each([
    [{ x: 110, y: 110 }, 'fill'],
    [{ x: 100, y: 110 }, 'stroke'],
    [{ x: 94, y: 110 }, 'stroke'],
    [{ x: 93.9, y: 110 }, null],
  ] as const)('a filled square with a stroke at %o reports %s', (point, expected) => {
    expect(hitTestShapePart(square, point, 5)).toBe(expected);
  });

  it('uses the fill rule for insideness', () => {
    const contours = [
      [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }],
      [{ x: 2, y: 2 }, { x: 8, y: 2 }, { x: 8, y: 8 }, { x: 2, y: 8 }],
    ];
    const hole = { x: 5, y: 5 };
    expect(hitTestShapePart(makeShape({ kind: 'polygon', contours, fillRule: 'evenodd' }), hole, 0)).toBeNull();
    expect(hitTestShapePart(makeShape({ kind: 'polygon', contours }), hole, 0)).toBe('fill');
  });

  it('tests text by its box and brush strokes by their stamps', () => {
    expect(hitTestShape(makeShape({ kind: 'text', width: 10, height: 5 }), { x: 10, y: 5 }, 0)).toBe(true);
    const brush = makeShape({ kind: 'brush', strokeWidth: 4, points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] });
    expect(hitTestShapePart(brush, { x: 5, y: 2 + 0.9 }, 1)).toBe('fill');
    expect(hitTestShapePart(brush, { x: 5, y: 3.1 }, 1)).toBeNull();
    expect(hitTestShapePart({ ...brush, fillEnabled: false }, { x: 5, y: 0 }, 1)).toBeNull();
  });

  it('counts crossings and windings', () => {
    const ring = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }];
    expect(insidePolygon(ring, { x: 5, y: 5 })).toBe(true);
    expect(windingNumber(ring, { x: 5, y: 5 })).toBe(1);
    expect(windingNumber([...ring].reverse(), { x: 5, y: 5 })).toBe(-1);
  });
});

describe('bounds', () => {
  it('normalises path points to the origin and moves the shape instead', () => {
    const path = makeShape({ kind: 'path', x: 10, y: 0, points: [{ x: 2, y: 3 }, { x: 6, y: 9 }], pivot: { x: 2, y: 3 } });
    normalizeShapeBounds(path);
    expect(path).toMatchObject({ x: 12, y: 3, width: 4, height: 6, points: [{ x: 0, y: 0 }, { x: 4, y: 6 }], pivot: { x: 0, y: 0 } });
  });

  it('recomputes control bounds after a resize', () => {
    const path = makeShape({ kind: 'path', controlBounds: true, points: [{ x: 1, y: 1 }, { x: 3, y: 5 }] });
    resizeShapeGeometry(path, 2, 0.5);
    expect(path).toMatchObject({ width: 4, height: 2 });
    expect(stageBounds(path)).toEqual({ left: 2, top: 0.5, right: 6, bottom: 2.5 });
  });

  it.each([
    [{ pivot: { x: NaN, y: 0 } }, true, 'Default pivot contains nonfinite original values.'],
    [{}, false, 'Saved artwork pivots must have finite coordinates.'],
    [{ transform: [0, 0, 0, 0] }, true, 'Default pivot requires a finite invertible authoring box.'],
  ] as const)('refuses pivot case %#', (fields, allow, message) => {
    expect(() => defaultPivot(makeShape({ kind: 'rectangle', ...(fields as object) }), allow)).toThrow(message);
  });

  it('puts the default pivot at the centre of the stage bounds', () => {
    expect(defaultPivot(makeShape({ kind: 'rectangle', width: 10, height: 4, rotation: 30 }), true).x).toBeCloseTo(5, 9);
    expect(() => defaultPivot(makeShape({ kind: 'rectangle' }), 'yes' as never)).toThrow('Choose an explicit default pivot policy.');
  });
});

describe('bounds index', () => {
  const boxes = [
    { left: 0, top: 0, right: 1, bottom: 1 },
    { left: 5, top: 5, right: 6, bottom: 6 },
    { left: 2, top: 0, right: 1, bottom: 1 },
    ...Array.from({ length: 40 }, (_, i) => ({ left: 10 + i, top: 0, right: 10.5 + i, bottom: 1 })),
  ];

  it('answers overlapping boxes, touching included, never inverted ones', () => {
    const query = boundsIndex(boxes);
    expect(query({ left: 1, top: 1, right: 4, bottom: 4 }).sort()).toEqual([0]);
    expect(query({ left: 4, top: 4, right: 4, bottom: 4 }, 1).sort()).toEqual([1]);
    expect(query({ left: 20.2, top: 0, right: 20.2, bottom: 0 }).sort((a, b) => a - b)).toEqual([13]);
    expect(query({ left: -100, top: -100, right: 100, bottom: 100 })).toHaveLength(42);
  });

  it('refuses non-finite bounds', () => {
    expect(() => boundsIndex([{ left: 0, top: 0, right: NaN, bottom: 1 }])).toThrow('Paint connectivity requires finite bounds.');
  });
});

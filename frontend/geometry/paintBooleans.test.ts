import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import {
  clipperPaintBoolean,
  evenOddPaintRegion,
  fixedPrecisionBoolean,
  isKnownSweepFailure,
  paintBoolean,
  paintIntersection,
  unionConnectedPaint,
  unionPaintChunks,
} from './paintBooleans';
import {
  insideMultiPolygon,
  multiPolygonArea,
  PaintContourCollapse,
  pairRingArea,
  paintPrecision,
  RetryablePaintCollapse,
  translateMultiPolygon,
  type PaintMultiPolygon,
  type PaintPolygon,
  type PaintRing,
} from './paintPrecision';
import { connectedBoxes, isFilledShape, isInkStroke, replaceSelectedShapes, shapeFillPolygons, strokeOutset, touchesFootprint } from './shapeFillRegions';
import { makeShape, seededRandom, square } from './testShapes';

function randomPolygon(random: () => number, vertices = 10): PaintPolygon {
  const cx = random() * 60;
  const cy = random() * 60;
  const ring: PaintRing = [];
  for (let k = 0; k < vertices; k += 1) {
    const angle = ((k + random() * 0.8) / vertices) * 2 * Math.PI;
    const radius = 5 + random() * 25;
    ring.push([cx + radius * cos(angle), cy + radius * sin(angle)]);
  }
  ring.push([ring[0][0], ring[0][1]]);
  return [ring];
}

const area = (region: PaintMultiPolygon) => multiPolygonArea(region);

describe('paint precision', () => {
  it('accepts coordinates up to 2^50/4096 and refuses one unit more', () => {
    expect(() => paintPrecision([[[[274_877_906_944, 0]]]], [])).not.toThrow();
    expect(() => paintPrecision([[[[274_877_906_945, 0]]]], [])).toThrow('Paint coordinates exceed the supported precision range.');
    expect(() => paintPrecision([[[[NaN, 0]]]], [])).toThrow('Paint coordinates exceed the supported precision range.');
  });

  it('picks 2^18 for artwork 100 units wide, relative to its top-left corner', () => {
    expect(paintPrecision(square(3, 7, 100), [])).toEqual({ scale: 2 ** 18, left: 3, top: 7, span: 100 });
  });

  it('retries a sliver that collapses at 4096 at the finer scale', () => {
    const sliver: PaintPolygon = [
      [
        [0, 0],
        [100, 0],
        [50, 1e-5],
        [0, 0],
      ],
    ];
    expect(() => clipperPaintBoolean('union', sliver, [], true)).toThrow(RetryablePaintCollapse);
    const result = fixedPrecisionBoolean('union', sliver, []);
    expect(result).toHaveLength(1);
    expect(area(result)).toBeGreaterThan(0);
  });

  it('does not retry a ring that lies exactly on one line', () => {
    const flat: PaintPolygon = [
      [
        [0, 0],
        [1, 1],
        [2, 2],
        [0, 0],
      ],
    ];
    let error: unknown;
    try {
      fixedPrecisionBoolean('union', flat, []);
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(PaintContourCollapse);
    expect(error).not.toBeInstanceOf(RetryablePaintCollapse);
    expect((error as Error).message).toBe('Paint contour collapses at the supported precision.');
    expect(() => clipperPaintBoolean('intersection', flat, [square(0, 0, 1)], true)).toThrow(
      'Intersection paint contour collapses at the supported precision.',
    );
  });
});

describe('paint Booleans', () => {
  it('returns the empty region for an intersection with an empty clip', () => {
    expect(paintIntersection(square(0, 0, 1), [])).toEqual([]);
    expect(clipperPaintBoolean('intersection', square(0, 0, 1), [[]], true)).toEqual([]);
  });

  it('orients outer rings positively and holes negatively in both engines', () => {
    const outer = square(0, 0, 10);
    const inner = square(3, 3, 4);
    for (const result of [paintBoolean('difference', outer, inner), clipperPaintBoolean('difference', outer, [inner], true)]) {
      expect(result).toHaveLength(1);
      expect(pairRingArea(result[0][0])).toBeCloseTo(100, 9);
      expect(pairRingArea(result[0][1])).toBeCloseTo(-16, 9);
      expect(insideMultiPolygon(result, { x: 5, y: 5 })).toBe(false);
      expect(insideMultiPolygon(result, { x: 1, y: 1 })).toBe(true);
    }
  });

  it('turns a bow-tie filled even-odd into two triangles', () => {
    const bowTie: PaintRing = [
      [0, 0],
      [10, 10],
      [10, 0],
      [0, 10],
      [0, 0],
    ];
    const result = evenOddPaintRegion([[bowTie]]);
    expect(result).toHaveLength(2);
    expect(area(result)).toBeCloseTo(50, 9);
  });

  it('xors overlapping rings of an even-odd fill', () => {
    expect(area(evenOddPaintRegion([square(0, 0, 10), square(5, 0, 10)]))).toBeCloseTo(100, 9);
  });

  it('unions identical chunks of 64 squares once', () => {
    const squares = Array.from({ length: 64 }, (_, i) => square(i * 2, 0, 1.5));
    const calls: number[] = [];
    const result = unionPaintChunks([...squares, ...squares.map((s) => structuredClone(s))], (op, subject, clips, orient, dedupe) => {
      calls.push((subject as PaintPolygon[]).length);
      return fixedPrecisionBoolean(op, subject, clips, orient, dedupe);
    });
    expect(calls).toEqual([64, 128]);
    expect(area(result)).toBeCloseTo(64 * 2.25, 6);
  });

  it('unions connected rings by their winding and keeps islands apart', () => {
    const ccw = square(0, 0, 10)[0];
    const hole = [...square(2, 2, 2)[0]].reverse();
    const island = square(50, 50, 1)[0];
    const result = unionConnectedPaint([ccw, hole, island]);
    expect(area(result)).toBeCloseTo(100 - 4 + 1, 9);
  });

  it('adds an offset to every point', () => {
    expect(translateMultiPolygon(square(0, 0, 1), 2, 3)[0][0][0]).toEqual([2, 3]);
  });
});

describe('sweep-line failure recognition', () => {
  it.each([
    ['Unable to complete output ring starting at [1, 2]. Last matching segment found ends at [3, 4].', true],
    ['Unable to pop() SweepEvent #3 [1, 2] from queue.', true],
    ['Unable to find segment #4 [0, 0] -> [1, 1] in SweepLine tree.', true],
    ['Infinite loop when passing sweep line over endpoints (too many sweep line segments).', false],
    ['Infinite loop when putting segment endpoints in a priority queue (queue size too big).', false],
    ['Input geometry is not a valid Polygon or MultiPolygon', false],
    ['Tried to create degenerate segment at [1, 1]', false],
  ])('%s → %s', (message, known) => {
    expect(isKnownSweepFailure(new Error(message))).toBe(known);
  });

  it('recognises null dereferences and stack overflows only', () => {
    expect(isKnownSweepFailure(new TypeError("Cannot read properties of null (reading 'isSubject')"))).toBe(true);
    expect(isKnownSweepFailure(new TypeError("null is not an object (evaluating 'a.b')"))).toBe(true);
    expect(isKnownSweepFailure(new RangeError('Maximum call stack size exceeded'))).toBe(true);
    expect(isKnownSweepFailure(new TypeError('x is not a function'))).toBe(false);
  });

  it('matches the ring failure text of the installed library version', () => {
    const require = createRequire(import.meta.url);
    const entry = require.resolve('polyclip-ts');
    const source = readFileSync(entry, 'utf8');
    const pkg = JSON.parse(readFileSync(entry.replace(/dist[\\/].*$/, 'package.json'), 'utf8'));
    expect(pkg.version).toBe('0.16.8');
    expect(source).toContain('Unable to complete output ring starting at [');
    const texts = [...source.matchAll(/throw new Error\(\s*["`]([^"`$]+)/g)].map((match) => match[1]);
    const recognised = texts.filter((text) => isKnownSweepFailure(new Error(text)));
    expect(recognised).toEqual(['Unable to complete output ring starting at [']);
  });
});

describe('paint Boolean properties', () => {
  const random = seededRandom(20240611);
  const pairs = Array.from({ length: 40 }, () => [randomPolygon(random), randomPolygon(random)] as const);

  it.each(['sweep', 'clipper'] as const)('union, intersection and difference keep their area laws (%s)', (engine) => {
    const run = (op: 'union' | 'intersection' | 'difference', a: PaintPolygon, b: PaintPolygon) =>
      engine === 'sweep' ? paintBoolean(op, a, b) : fixedPrecisionBoolean(op, a, [b]);
    const slack = engine === 'sweep' ? 1e-6 : 0.05;
    for (const [a, b] of pairs) {
      const areaA = area([a]);
      const areaB = area([b]);
      const union = run('union', a, b);
      const intersection = run('intersection', a, b);
      const difference = run('difference', a, b);
      expect(area(union)).toBeGreaterThanOrEqual(Math.max(areaA, areaB) - slack);
      expect(area(intersection)).toBeLessThanOrEqual(Math.min(areaA, areaB) + slack);
      expect(area(union)).toBeCloseTo(areaA + areaB - area(intersection), 1);
      expect(area(paintBoolean('intersection', difference, b))).toBeLessThan(slack + 1e-6);
      for (const polygon of union) {
        expect(pairRingArea(polygon[0])).toBeGreaterThan(0);
        for (const hole of polygon.slice(1)) expect(pairRingArea(hole)).toBeLessThan(0);
      }
    }
  });

  it('gives identical results for identical inputs', () => {
    const [a, b] = pairs[0];
    expect(paintBoolean('union', a, b)).toEqual(paintBoolean('union', structuredClone(a), structuredClone(b)));
    expect(fixedPrecisionBoolean('difference', a, [b])).toEqual(fixedPrecisionBoolean('difference', structuredClone(a), [structuredClone(b)]));
  });
});

describe('shape fill regions', () => {
  it.each([
    ['a rectangle', makeShape({ kind: 'rectangle', width: 10, height: 5 }), 50],
    ['an unfilled rectangle', makeShape({ kind: 'rectangle', width: 10, height: 5, fillEnabled: false }), 0],
    ['an open path', makeShape({ kind: 'path', points: [{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 4 }] }), 0],
    ['a closed path', makeShape({ kind: 'path', closed: true, points: [{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 4 }] }), 8],
    [
      'an even-odd frame',
      makeShape({
        kind: 'polygon',
        fillRule: 'evenodd',
        contours: [
          [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }],
          [{ x: 2, y: 2 }, { x: 8, y: 2 }, { x: 8, y: 8 }, { x: 2, y: 8 }],
        ],
      }),
      64,
    ],
  ] as const)('the fill of %s has area %s', (_, shape, expected) => {
    expect(area(shapeFillPolygons(shape))).toBeCloseTo(expected, 6);
  });

  it('unions brush stamps into one region', () => {
    const brush = makeShape({ kind: 'brush', strokeWidth: 4, points: [{ x: 0, y: 0 }, { x: 20, y: 0 }], brush: { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 } });
    const region = shapeFillPolygons(brush);
    expect(region).toHaveLength(1);
    expect(Math.abs(area(region) - (80 + Math.PI * 4))).toBeLessThan(2);
  });

  it('classifies ink strokes and pads their footprint', () => {
    const line = makeShape({ kind: 'line', strokeWidth: 4, strokeCap: 'square', points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] });
    expect(isInkStroke(line)).toBe(true);
    expect(isFilledShape(line)).toBe(false);
    expect(strokeOutset(line)).toBeCloseTo(2 * Math.SQRT2 * Math.SQRT2, 12);
    expect(touchesFootprint(line, { left: 14.01, top: 0, right: 15, bottom: 1 })).toBe(false);
    expect(touchesFootprint(line, { left: 13.9, top: 0, right: 15, bottom: 1 })).toBe(true);
  });
});

describe('paint selections', () => {
  it('follows boxes within the connectivity margin transitively', () => {
    const boxes = [
      { left: 0, top: 0, right: 1, bottom: 1 },
      { left: 1 + 1 / 4096, top: 0, right: 2, bottom: 1 },
      { left: 2 + 1 / 4096, top: 0, right: 3, bottom: 1 },
      { left: 3.01, top: 0, right: 4, bottom: 1 },
    ];
    expect(connectedBoxes(boxes, [0])).toEqual([0, 1, 2]);
  });

  it('puts the combined selection in place of the first selected shape', () => {
    const shapes = ['a', 'b', 'c', 'd'].map((id) => makeShape({ kind: 'rectangle', id }));
    const result = replaceSelectedShapes(shapes, new Set(['b', 'd']), (chosen) => [makeShape({ kind: 'polygon', id: chosen.map((s) => s.id).join('+') })]);
    expect(result.map((s) => s.id)).toEqual(['a', 'b+d', 'c']);
    expect(result[0]).not.toBe(shapes[0]);
  });
});

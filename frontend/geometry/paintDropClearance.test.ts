// A moved fill whose box meets many fills of its paint that lie away from its paint: the drop tells
// them apart without a Boolean of its whole region with each, and flattens its region once.
import { describe, expect, it, vi } from 'vitest';
import type { Shape } from '../document/records';
import { paintBoolean } from './paintBooleans';
import { cutUnderMovedPaint } from './paintDrops';
import type { PaintMultiPolygon } from './paintPrecision';
import { unionSplitTest } from './regionClearance';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape } from './testShapes';

vi.mock('./shapeFillRegions', async (original) => {
  const actual = await original<typeof import('./shapeFillRegions')>();
  return { ...actual, shapeFillPolygons: vi.fn(actual.shapeFillPolygons) };
});

const RED = '#ff0000';
const square = (id: string, x: number, y: number, size: number): Shape => makeShape({ kind: 'rectangle', id, x, y, width: size, height: size, fill: RED, drawingMode: 'merge' });

// A C of red paint, open to the right: its notch spans x 30..100, y 30..70.
const letterC = makeShape({
  kind: 'polygon',
  id: 'c',
  width: 100,
  height: 100,
  fill: RED,
  closed: true,
  drawingMode: 'merge',
  contours: [
    [
      { x: 0, y: 0 },
      { x: 100, y: 0 },
      { x: 100, y: 30 },
      { x: 30, y: 30 },
      { x: 30, y: 70 },
      { x: 100, y: 70 },
      { x: 100, y: 100 },
      { x: 0, y: 100 },
    ],
  ],
});

describe('a moved fill over fills of its paint lying in its box but away from its paint', () => {
  it('keeps them as they are without reading their regions, and reads its own once', () => {
    const inNotch = Array.from({ length: 12 }, (_, k) => square(`s${k}`, 40 + (k % 6) * 8, 40 + Math.floor(k / 6) * 10, 4));
    const shapes = [...inNotch, letterC];
    vi.mocked(shapeFillPolygons).mockClear();
    const cut = cutUnderMovedPaint(shapes, ['c'], inNotch.map((shape) => shape.id), true);
    expect(cut.absorbedFill).toBeUndefined();
    expect(cut.preservedDestination).toBe(false);
    expect(cut.artwork).toEqual(shapes);
    cut.artwork.slice(0, -1).forEach((shape, k) => expect(shape).toBe(inNotch[k]));
    // Each square's region went into a union with the whole C, whose region was read anew each time.
    const reads = vi.mocked(shapeFillPolygons).mock.calls.map(([shape]) => shape.id);
    expect(reads.filter((id) => id !== 'c')).toEqual([]);
    expect(reads.filter((id) => id === 'c')).toHaveLength(1);
  });

  it('still joins a fill of its paint that overlaps an arm', () => {
    const inNotch = Array.from({ length: 4 }, (_, k) => square(`s${k}`, 40 + k * 8, 45, 4));
    const onArm = square('arm', 60, 20, 15);
    const shapes = [...inNotch, onArm, letterC];
    const cut = cutUnderMovedPaint(shapes, ['c'], [...inNotch, onArm].map((shape) => shape.id), true);
    expect(cut.absorbedFill).toEqual({ moving: 'c', into: 'arm' });
    expect(cut.artwork.filter((shape) => inNotch.includes(shape))).toEqual(inNotch);
  });
});

describe('regions whose union with a region has more than one polygon', () => {
  const box = (left: number, top: number, right: number, bottom: number): PaintMultiPolygon => [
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
  const frame: PaintMultiPolygon = [
    [
      [
        [0, 0],
        [100, 0],
        [100, 100],
        [0, 100],
        [0, 0],
      ],
      [
        [20, 20],
        [20, 80],
        [80, 80],
        [80, 20],
        [20, 20],
      ],
    ],
  ];
  const twoParts: PaintMultiPolygon = [...box(0, 0, 10, 10), ...box(50, 0, 60, 10)];
  // Every case is checked against the union itself: told apart, by the region or by its box, only
  // where the union splits.
  it.each([
    ['far from it', box(0, 0, 10, 10), box(30, 30, 40, 40), true],
    ['overlapping', box(0, 0, 10, 10), box(5, 5, 15, 15), false],
    ['sharing an edge', box(0, 0, 10, 10), box(10, 0, 20, 10), false],
    ['a hair away', box(0, 0, 10, 10), box(10.01, 0, 20, 10), false],
    ['in a hole of it', frame, box(40, 40, 60, 60), true],
    ['round a hole, touching it', frame, box(19, 40, 60, 60), false],
    ['holding it', box(40, 40, 60, 60), box(0, 0, 100, 100), false],
    ['overlapping one of two parts', twoParts, box(5, 5, 15, 15), true],
    ['bridging two parts', twoParts, box(5, 5, 55, 8), false],
    ['too small to keep', box(0, 0, 10, 10), box(30, 30, 30.5, 30.5), false],
  ])('%s', (_, region, other, told) => {
    const split = unionSplitTest(region);
    const otherBox = { left: other[0][0][0][0], top: other[0][0][0][1], right: other[0][0][2][0], bottom: other[0][0][2][1] };
    expect(split.region(other)).toBe(told);
    if (told) expect(paintBoolean('union', other, region).length).toBeGreaterThan(1);
    if (split.box(otherBox)) expect(paintBoolean('union', other, region).length).toBeGreaterThan(1);
  });
});

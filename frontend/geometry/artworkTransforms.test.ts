import { describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { paintRegionBounds, transformArtwork, transformInkStroke, transformPaintRegion, transformPaintSelection } from './artworkTransforms';
import type { Matrix } from '../document/records';
import { multiPolygonArea, type PaintMultiPolygon } from './paintPrecision';
import { applyMatrix, shapeMatrix } from './shapeMatrix';
import { makeShape, seededRandom } from './testShapes';

const inkLine = () => makeShape({ kind: 'line', strokeWidth: 4, width: 0, height: 4, points: [{ x: 0, y: 0 }, { x: 0, y: 4 }] });
const stagePoints = (shape: ReturnType<typeof makeShape>) => shape.points.map((p) => applyMatrix(shapeMatrix(shape), p));

describe('ink stroke transforms', () => {
  it('keeps shear out of an ink line while its end points follow the skew', () => {
    const line = inkLine();
    const skew: Matrix = [1, 0, 0.5, 1, 0, 0];
    const result = transformInkStroke(line, skew, [1, 0, 0, 1]);
    expect(result.transform).toBeUndefined();
    const [a, b] = stagePoints(result);
    expect(a).toEqual({ x: 0, y: 0 });
    expect(b.x).toBeCloseTo(2, 12);
    expect(b.y).toBeCloseTo(4, 12);
  });

  it('gives the stroke only the rotation of a rotated skew', () => {
    const rotation: [number, number, number, number] = [0, 1, -1, 0];
    const operation: Matrix = [0, 1, -1, -0.5, 3, 0];
    const shapes = [inkLine(), makeShape({ kind: 'rectangle' })];
    transformArtwork(shapes, operation, rotation);
    expect(shapes[0].transform).toEqual([0, 1, -1, 0]);
    const [a, b] = stagePoints(shapes[0]);
    const expected = applyMatrix(operation, { x: 0, y: 4 });
    expect(a.x).toBeCloseTo(3, 12);
    expect(b.x).toBeCloseTo(expected.x, 12);
    expect(b.y).toBeCloseTo(expected.y, 12);
    expect(shapes[1].transform).toEqual([0, 1, -1, -0.5]);
  });

  it('changes nothing when one shape is refused', () => {
    const shapes = [inkLine(), makeShape({ kind: 'rectangle', x: 99_999 })];
    const before = structuredClone(shapes);
    expect(() => transformArtwork(shapes, [1, 0, 0, 1, 10, 0], [1, 0, 0, 1])).toThrow('Transform exceeds supported geometry limits.');
    expect(shapes).toEqual(before);
  });
});

describe('paint selection transforms', () => {
  const region: PaintMultiPolygon = [
    [
      [
        [0, 0],
        [4, 0],
        [4, 4],
        [0, 0],
      ],
    ],
  ];

  it('refuses a nearly singular operation', () => {
    expect(() => transformPaintRegion(region, [1e-6, 0, 0, 1e-5, 0, 0])).toThrow('Invalid paint selection transform.');
  });

  it('returns an empty region for an empty region and null bounds', () => {
    expect(transformPaintRegion([], [2, 0, 0, 2, 1, 1])).toEqual([]);
    expect(paintRegionBounds([])).toBeNull();
    expect(() => paintRegionBounds([[[[NaN, 0]]]])).toThrow('Paint region requires finite coordinates.');
  });

  it('moves the inside part with the region and keeps the outside part', () => {
    const inside = [makeShape({ kind: 'rectangle', id: 'in' })];
    const outside = [makeShape({ kind: 'rectangle', id: 'out' })];
    const { artwork, selection } = transformPaintSelection(inside, outside, region, [1, 0, 0, 1, 5, 0]);
    expect(artwork.map((s) => [s.id, s.x])).toEqual([
      ['out', 0],
      ['in', 5],
    ]);
    expect(selection[0][0][1]).toEqual([9, 0]);
    expect(inside[0].x).toBe(0);
    expect(() => transformPaintSelection([Object.create({ id: 'x' })], [], region, [1, 0, 0, 1, 0, 0])).toThrow(
      'Live graphics require original plain data records.',
    );
  });

  it('scales areas by the determinant and inverts exactly enough (seeded)', () => {
    const random = seededRandom(7);
    for (let trial = 0; trial < 50; trial += 1) {
      const angle = random() * 6;
      const scale = 0.5 + random() * 2;
      const shear = random() - 0.5;
      const op: Matrix = [scale * cos(angle), scale * sin(angle), shear - scale * sin(angle), scale * cos(angle), random() * 10, random() * 10];
      const det = op[0] * op[3] - op[1] * op[2];
      const moved = transformPaintRegion(region, op);
      expect(Math.abs(multiPolygonArea(moved))).toBeCloseTo(8 * Math.abs(det), 9);
      const inverse: Matrix = [op[3] / det, -op[1] / det, -op[2] / det, op[0] / det, 0, 0];
      inverse[4] = -(inverse[0] * op[4] + inverse[2] * op[5]);
      inverse[5] = -(inverse[1] * op[4] + inverse[3] * op[5]);
      const back = transformPaintRegion(moved, inverse);
      back[0][0].forEach(([x, y], k) => {
        expect(x).toBeCloseTo(region[0][0][k][0], 9);
        expect(y).toBeCloseTo(region[0][0][k][1], 9);
      });
      expect(transformPaintRegion(structuredClone(region), op)).toEqual(moved);
    }
  });
});

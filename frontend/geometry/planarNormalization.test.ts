import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { multiPolygonArea } from './paintPrecision';
import { paintBoolean, unionPaintChunks } from './paintBooleans';
import type { PathCommand } from './pathCommandList';
import { sureEdgeCount } from './planarArrangement';
import { choosePlanarShapes, documentPath, normalizePlanarArtwork } from './planarNormalization';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape, properCrossings, seededRandom, vertexDrift } from './testShapes';

const square = (id: string, x: number, y: number, size: number, fill = '#ff0000', extra: Partial<Shape> = {}): Shape =>
  makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, fill, drawingMode: 'merge', ...extra });
const circle = (id: string, cx: number, cy: number, r: number, fill = '#ff0000'): Shape =>
  makeShape({ id, kind: 'ellipse', x: cx - r, y: cy - r, width: 2 * r, height: 2 * r, fill, drawingMode: 'merge' });
const line = (id: string, points: [number, number][], extra: Partial<Shape> = {}): Shape =>
  makeShape({ id, kind: 'path', strokeWidth: 2, stroke: '#000000', fillEnabled: false, drawingMode: 'merge', points: points.map(([x, y]) => ({ x, y })), ...extra });
const area = (shape: Shape) => multiPolygonArea(shapeFillPolygons(shape, 0.005));
const fills = (shapes: Shape[]) => shapes.filter((s) => s.fillEnabled !== false);
const strokes = (shapes: Shape[]) => shapes.filter((s) => s.fillEnabled === false);

describe('planar paint normalisation', () => {
  it('joins two overlapping same-colour circles into one piece that keeps the upper id and the exact arcs', { timeout: 20_000 }, () => {
    const shapes = [circle('low', 0, 0, 10), circle('high', 12, 0, 10)];
    const seeded = normalizePlanarArtwork(shapes, new Set([0, 1]))!;
    expect(seeded.shapes).toHaveLength(1);
    const [piece] = seeded.shapes;
    expect(piece.id).toBe('high');
    expect(piece.kind).toBe('polygon');
    expect(piece.contours).toHaveLength(1);
    const union = multiPolygonArea(paintBoolean('union', shapeFillPolygons(shapes[0], 0.005), shapeFillPolygons(shapes[1], 0.005)));
    expect(area(piece)).toBeCloseTo(union, 1);
    // The arcs away from the crossing are the circles' own cubics: a handle of the left circle survives exactly.
    const handles = piece.contours![0].flatMap((node) => [node.in, node.out]).filter(Boolean);
    expect(handles).toContainEqual({ x: -10, y: 10 * 0.5522847498307936 });
    const whole = normalizePlanarArtwork(shapes, new Set(), { all: true })!;
    expect(whole.shapes).toHaveLength(1);
    expect(['low', 'high']).not.toContain(whole.shapes[0].id);
  });

  it('cuts a fill crossed by a stroke into two pieces of its paint and keeps the stroke one piece', () => {
    const shapes = [square('fill', 0, 0, 10), line('ink', [[-5, 5], [15, 5]])];
    const result = normalizePlanarArtwork(shapes, new Set([1]))!;
    expect(fills(result.shapes).map(area).sort()).toEqual([expect.closeTo(50, 6), expect.closeTo(50, 6)]);
    expect(strokes(result.shapes)).toHaveLength(1);
    expect(strokes(result.shapes)[0].points).toHaveLength(4);
  });

  it.each([
    ['an opaque fill hides', 1, 2],
    ['a see-through fill keeps', 0.5, 1],
  ])('a stroke under %s the covered stretch', (_, opacity, strokeCount) => {
    const shapes = [line('ink', [[-10, 5], [30, 5]]), square('cover', 0, 0, 10, '#00ff00', { opacity })];
    const result = normalizePlanarArtwork(shapes, new Set([1]))!;
    expect(strokes(result.shapes)).toHaveLength(strokeCount);
  });

  it.each([
    ['a tangent-continuous joint', [[0, 0], [10, 0]], [[10, 0], [20, 0.5]], 1],
    ['a sharp corner', [[0, 0], [10, 0]], [[10, 0], [10, 10]], 2],
  ] as const)('two strokes of one style meeting end to end at %s', (_, first, second, count) => {
    const shapes = [line('a', [...first] as [number, number][]), line('b', [...second] as [number, number][])];
    const result = normalizePlanarArtwork(shapes, new Set([0, 1]))!;
    expect(strokes(result.shapes)).toHaveLength(count);
  });

  it('returns artwork the seeds do not touch as the same objects in place', () => {
    const far = square('far', 100, 100, 10, '#0000ff');
    const shapes = [far, square('a', 0, 0, 10), square('b', 5, 0, 10)];
    const result = normalizePlanarArtwork(shapes, new Set([2]))!;
    expect(result.shapes[0]).toBe(far);
    expect(result.origins[0]).toBe(0);
    expect(result.taken).toEqual([1, 2]);
  });

  it('keeps a fill inside a fill of another colour as a hole and an island', () => {
    const shapes = [square('outer', 0, 0, 30, '#ff0000'), square('inner', 10, 10, 10, '#00ff00')];
    const result = normalizePlanarArtwork(shapes, new Set([1]))!;
    const outer = result.shapes.find((s) => s.fill === '#ff0000')!;
    expect(outer.contours).toHaveLength(2);
    expect(area(outer)).toBeCloseTo(800, 6);
    expect(area(result.shapes.find((s) => s.fill === '#00ff00')!)).toBeCloseTo(100, 6);
  });

  it('declines a figure-eight seed with simpleSeeds and more than 20,000 edges', { timeout: 20_000 }, () => {
    const eight = makeShape({ id: 'eight', kind: 'polygon', drawingMode: 'merge', points: [{ x: 0, y: 0 }, { x: 10, y: 10 }, { x: 10, y: 0 }, { x: 0, y: 10 }] });
    expect(normalizePlanarArtwork([eight], new Set([0]), { simpleSeeds: true })).toBeUndefined();
    const many = makeShape({
      id: 'many',
      kind: 'polygon',
      drawingMode: 'merge',
      points: Array.from({ length: 20_001 }, (_, k) => ({ x: k % 2 === 0 ? k : k + 0.5, y: k % 2 === 0 ? 0 : 1 })),
    });
    expect(normalizePlanarArtwork([many], new Set([0]))).toBeUndefined();
  });

  it('stays planar, conserves painted area and answers the same for the same input (seeded)', { timeout: 20_000 }, () => {
    const random = seededRandom(6121);
    const colours = ['#ff0000', '#00ff00', '#0000ff'];
    for (let trial = 0; trial < 4; trial += 1) {
      const shapes: Shape[] = [];
      for (let k = 0; k < 6; k += 1) {
        const fill = colours[Math.floor(random() * 3)];
        shapes.push(k % 2 ? circle(`c${k}`, random() * 60, random() * 60, 5 + random() * 15, fill) : square(`s${k}`, random() * 60, random() * 60, 10 + random() * 20, fill));
      }
      shapes.push(line('ink', [[random() * 60, random() * 60], [random() * 60, random() * 60], [random() * 60, random() * 60]]));
      const first = normalizePlanarArtwork(shapes, new Set(), { all: true });
      const second = normalizePlanarArtwork(shapes, new Set(), { all: true });
      expect(first).toBeDefined();
      const withoutIds = (list: Shape[]) => JSON.stringify(list.map(({ id: _id, ...rest }) => rest));
      expect(withoutIds(second!.shapes)).toBe(withoutIds(first!.shapes));
      const painted = (list: Shape[]) => multiPolygonArea(unionPaintChunks(fills(list).flatMap((s) => shapeFillPolygons(s, 0.01))));
      expect(Math.abs(painted(first!.shapes) - painted(shapes))).toBeLessThan(0.002 * painted(shapes));
      expect(properCrossings(fills(first!.shapes))).toBe(0);
      expect(vertexDrift(first!.shapes)).toBe(0);
    }
  });

  it.each([11, 42, 907])('answers for the seeds as the arrangement of the whole choice does when the narrowing leaves far paint out (seed %i)', { timeout: 20_000 }, (seed) => {
    // Squares and circles of three colours, touching and overlapping, crossed by a bent band whose box
    // holds them all: every shape is chosen, and the narrowing arranges only those the rebuilt paint can reach.
    const random = seededRandom(seed);
    const colours = ['#ff0000', '#00ff00', '#0000ff'];
    const shapes: Shape[] = [];
    for (let k = 0; k < 80; k += 1) {
      const fill = colours[Math.floor(random() * 3)];
      const [x, y] = [Math.floor(random() * 40) * 10, Math.floor(random() * 40) * 10];
      shapes.push(k % 3 ? square(`s${k}`, x, y, 10 + Math.floor(random() * 3) * 5, fill) : circle(`c${k}`, x, y, 4 + random() * 8, fill));
    }
    // A narrow band in short steps: its segments' boxes keep to the band.
    const side = (offset: number) => Array.from({ length: 201 }, (_, k) => ({ x: 2 * k + 0.5, y: 2 * k + 0.5 + 40 * Math.sin(k / 20) + offset }));
    shapes.push(makeShape({ id: 'band', kind: 'polygon', fill: '#ff0000', drawingMode: 'merge', points: [...side(-2), ...side(2).reverse()] }));
    const seeds = new Set([shapes.length - 1]);
    const narrowed = normalizePlanarArtwork(shapes, seeds)!;
    const whole = normalizePlanarArtwork(shapes, seeds, { all: true })!;
    const withoutIds = (list: Shape[]) => JSON.stringify(list.map(({ id: _id, ...rest }) => rest));
    expect(narrowed.taken).toEqual(whole.taken);
    expect(narrowed.taken.length).toBeLessThan(shapes.length - 1);
    expect(withoutIds(narrowed.shapes)).toBe(withoutIds(whole.shapes));
  });

  it('merges a seed whose box meets a shape of more than 20,000 edges that its paint keeps clear of', { timeout: 30_000 }, () => {
    // An L of 20,000 teeth whose box holds the seed and the square it cuts, while its paint keeps away from both;
    // sixteen small squares under the seed make the choice large enough to narrow.
    const teeth = Array.from({ length: 19_999 }, (_, k) => ({ x: k % 2 === 0 ? 40.5 : 40, y: ((k + 1) * 40) / 20_000 }));
    const comb = makeShape({
      id: 'comb',
      kind: 'polygon',
      fill: '#00ff00',
      drawingMode: 'merge',
      points: [{ x: 30, y: 0 }, { x: 40, y: 0 }, ...teeth, { x: 40, y: 40 }, { x: 0, y: 40 }, { x: 0, y: 30 }, { x: 30, y: 30 }],
    });
    const under = Array.from({ length: 16 }, (_, k) => square(`under${k}`, 0.5 + (k % 4) * 2, 0.5 + Math.floor(k / 4) * 2, 1, '#ffff00'));
    const shapes = [comb, ...under, square('cut', 5, 5, 10, '#0000ff'), square('seed', 0, 0, 10)];
    expect(sureEdgeCount(documentPath(comb))).toBeGreaterThan(20_000);
    const result = normalizePlanarArtwork(shapes, new Set([shapes.length - 1]))!;
    expect(result).toBeDefined();
    expect(result.shapes[0]).toBe(comb);
    const areaOf = (fill: string) => fills(result.shapes).filter((s) => s.fill === fill).reduce((sum, s) => sum + area(s), 0);
    expect(areaOf('#ff0000')).toBeCloseTo(100, 6);
    expect(areaOf('#0000ff')).toBeCloseTo(75, 6);
    expect(areaOf('#ffff00')).toBe(0);
  });

  it('answers the same for a small key before and after a much larger arrangement has grown the working buffers', { timeout: 20_000 }, () => {
    const small = [circle('a', 0, 0, 10), circle('b', 12, 0, 10, '#00ff00'), line('ink', [[-15, 3], [25, -2]])];
    const withoutIds = (list: Shape[]) => JSON.stringify(list.map(({ id: _id, ...rest }) => rest));
    const before = normalizePlanarArtwork(small, new Set(), { all: true })!;
    // Many overlapping circles: thousands of split points and deep curve subdivisions.
    const random = seededRandom(77);
    const large = Array.from({ length: 60 }, (_, k) => circle(`l${k}`, random() * 100, random() * 100, 5 + random() * 30, k % 2 ? '#ff0000' : '#0000ff'));
    expect(normalizePlanarArtwork(large, new Set(), { all: true })).toBeDefined();
    const after = normalizePlanarArtwork(small, new Set(), { all: true })!;
    expect(withoutIds(after.shapes)).toBe(withoutIds(before.shapes));
  });
});

import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { flattenShape } from './flattening';
import { multiPolygonArea } from './paintPrecision';
import { paintBoolean, unionPaintChunks } from './paintBooleans';
import type { PathCommand } from './pathCommandList';
import { sureEdgeCount } from './planarArrangement';
import { choosePlanarShapes, normalizePlanarArtwork } from './planarNormalization';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape, seededRandom } from './testShapes';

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

/** Nearly equal vertices of different pieces (stage coordinates) that are not exactly equal. */
function vertexDrift(shapes: Shape[]): number {
  const points = shapes.map((shape) => [...(shape.contours?.flat() ?? []), ...(shape.nodes ?? []), ...shape.points].map((p) => ({ x: shape.x + p.x, y: shape.y + p.y })));
  let drift = 0;
  points.forEach((list, i) =>
    points.slice(i + 1).forEach((other) => {
      for (const p of list) for (const q of other) {
        const d = Math.max(Math.abs(p.x - q.x), Math.abs(p.y - q.y));
        if (d > 0 && d < 1e-6) drift = Math.max(drift, d);
      }
    }),
  );
  return drift;
}

/** Boundary segments of different pieces that cross properly, away from their end points. */
function properCrossings(shapes: Shape[]): number {
  const segments = shapes.flatMap((shape, s) =>
    flattenShape(shape, 0.1).flatMap((line) => line.slice(1).map((b, i) => ({ s, a: line[i], b }))),
  );
  let count = 0;
  for (let i = 0; i < segments.length; i += 1) {
    for (let j = i + 1; j < segments.length; j += 1) {
      const p = segments[i];
      const q = segments[j];
      if (p.s === q.s) continue;
      const d1 = orient(p.a, p.b, q.a);
      const d2 = orient(p.a, p.b, q.b);
      const d3 = orient(q.a, q.b, p.a);
      const d4 = orient(q.a, q.b, p.b);
      if (d1 * d2 < -1e-6 && d3 * d4 < -1e-6) count += 1;
    }
  }
  return count;
}

function orient(a: { x: number; y: number }, b: { x: number; y: number }, c: { x: number; y: number }): number {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

describe('planar normalisation around seeds', () => {
  // A normalised layer of random fills and lines, and a long thin seed crossing it: the arrangement
  // runs on what can reach the seed, and must answer exactly what an arrangement of the whole
  // choice answers.
  const layer = (seed: number): { key: Shape[]; stroke: Shape } => {
    const random = seededRandom(seed);
    const colours = ['#e63946', '#2a9d8f', '#264653', '#f1a208'];
    const raw: Shape[] = [];
    for (let k = 0; k < 150; k += 1) {
      const x = random() * 300;
      const y = random() * 300;
      const size = 8 + random() * 30;
      const fill = colours[k % 4];
      if (k % 7 === 6) raw.push(line(`l${k}`, [[x, y], [x + size, y + random() * 20], [x + 2 * size, y]]));
      else if (k % 3 === 0) raw.push(circle(`c${k}`, x, y, size / 2, fill));
      else raw.push(square(`s${k}`, x, y, size, fill));
    }
    const whole = normalizePlanarArtwork(raw, new Set(), { all: true });
    const top: [number, number][] = [];
    const bottom: [number, number][] = [];
    let x = 10;
    let y = 50 + random() * 200;
    for (let k = 0; k < 30; k += 1) {
      x += 10;
      y += (random() - 0.5) * 30;
      top.push([x, y]);
      bottom.push([x, y + 3 + random() * 3]);
    }
    const contour = [...top, ...bottom.reverse()].map(([px, py]) => ({ x: px, y: py }));
    const stroke = makeShape({ id: 'new', kind: 'polygon', fillRule: 'evenodd', closed: true, drawingMode: 'merge', fill: colours[seed % 4], contours: [contour] });
    return { key: whole?.shapes ?? raw, stroke };
  };
  const text = (answer: unknown, known: Set<string>) => JSON.stringify(answer, (k, v) => (k === 'id' && !known.has(v) ? 'new id' : v));

  it.each([
    [3, false],
    [3, true],
    [11, false],
    [29, true],
  ])('answers on seeded layer %i (covered lines kept: %s) as the arrangement of the whole choice does', { timeout: 60_000 }, (seed, keepCoveredLines) => {
    const { key, stroke } = layer(seed);
    const list = [...key, stroke];
    const seeds = new Set([key.length]);
    const options = { keepCoveredLines, simpleSeeds: true };
    const choice = choosePlanarShapes(list, seeds, options)!;
    const near = normalizePlanarArtwork(list, seeds, options);
    const whole = normalizePlanarArtwork(list, seeds, { ...options, all: true, eligible: new Set(choice.order) });
    const known = new Set(list.map((shape) => shape.id));
    expect(near).toBeDefined();
    expect(text(near, known)).toBe(text(whole, known));
  });
});

describe('sureEdgeCount', () => {
  it.each<[string, PathCommand[], number]>([
    ['a closed triangle, without its closing edge', [['M', 0, 0], ['L', 10, 0], ['L', 0, 10], ['Z']], 2],
    ['a curve and a line', [['M', 0, 0], ['C', 5, 10, 10, 10, 15, 0], ['L', 20, 0]], 2],
    ['a curve that comes back to its start', [['M', 0, 0], ['C', 10, 10, -10, 10, 0, 0]], 0],
    ['a repeated point and a step below 1e-9', [['M', 0, 0], ['L', 0, 0], ['L', 5e-10, 0], ['L', 1, 0]], 1],
    ['segments before the first move', [['L', 10, 0], ['C', 1, 1, 2, 2, 3, 3], ['M', 0, 0], ['L', 1, 0]], 1],
    ['non-finite ends and controls', [['M', 0, 0], ['L', Infinity, 0], ['L', 1, 0], ['C', NaN, 0, 2, 0, 3, 0], ['L', 4, 0]], 1],
    ['two subpaths, the second after a close', [['M', 0, 0], ['L', 1, 0], ['L', 1, 1], ['Z'], ['L', 2, 2], ['M', 5, 5], ['L', 6, 5]], 4],
  ])('counts %s', (_name, path, expected) => {
    expect(sureEdgeCount(path)).toBe(expected);
  });
});

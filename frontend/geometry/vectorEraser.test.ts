import { describe, expect, it } from 'vitest';
import type { Point, Shape } from '../document/records';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryResponse } from './geometryProtocol';
import { stageStrokeOutline } from './strokeOutline';
import { checkEraseAnswer, checkEraseObjectsAnswer } from './geometryRequests';
import { paintBoolean } from './paintBooleans';
import { multiPolygonArea, type PaintMultiPolygon } from './paintPrecision';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape, properCrossings, seededRandom, vertexDrift } from './testShapes';
import { splitCubic } from './flattening';
import type { Cubic } from './geometryTypes';
import { eraseObjects, eraserArea, eraseVectorPaint, type EraseRequest } from './vectorEraser';

function square(id: string, x: number, y: number, size: number, fields: Partial<Shape> = {}): Shape {
  return makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, ...fields });
}

function ink(id: string, from: Point, to: Point, width = 4): Shape {
  return makeShape({ id, kind: 'path', x: 0, y: 0, width: 0, height: 0, fill: '#000000', stroke: '#aa0000', strokeWidth: width, strokeCap: 'round', points: [from, to] });
}

function circle(id: string, cx: number, cy: number, r: number): Shape {
  return makeShape({ id, kind: 'ellipse', x: cx - r, y: cy - r, width: 2 * r, height: 2 * r });
}

function erase(shapes: Shape[], fields: Partial<EraseRequest>) {
  return eraseVectorPaint(shapes, { trail: [{ x: 0, y: 0 }], radius: 5, mode: 'all', merge: false, ...fields });
}

function area(shapes: Shape[], tolerance = 0.25): number {
  return shapes.reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape, tolerance)), 0);
}

/**
 * The paint left after erasing: between what straight polygons of the shapes would leave and what
 * their exact curves leave (restored curves bring it from the first towards the second).
 */
function expectErasedArea(artwork: Shape[], key: Shape[], eraser: PaintMultiPolygon): void {
  const left = (tolerance: number) =>
    area(key, tolerance) - key.reduce((sum, shape) => sum + multiPolygonArea(paintBoolean('intersection', shapeFillPolygons(shape, tolerance), eraser)), 0);
  const erased = area(artwork, 0.01);
  expect(erased).toBeGreaterThan(left(0.25) - 0.05);
  expect(erased).toBeLessThan(left(0.01) + 0.05);
}

function dispatch(request: object): GeometryResponse {
  let response: GeometryResponse | undefined;
  handleGeometryRequest({ id: 1, ...request } as never, (r) => (response = r));
  return response!;
}

describe('vector eraser: refusals', () => {
  it.each([
    ['radius 0', { radius: 0 }],
    ['radius 101', { radius: 101 }],
    ['radius not finite', { radius: Number.NaN }],
    ['empty trail', { trail: [] }],
    ['unknown mode', { mode: 'objects' as never }],
  ])('%s fails with the eraser sentence', (_name, fields) => {
    expect(() => erase([square('a', 0, 0, 10)], fields)).toThrow('Invalid eraser geometry');
    expect(() => eraseObjects([], { trail: [], radius: 5, eligible: [], ...fields } as never)).toThrow('Invalid eraser geometry');
  });

  it('refuses non-finite trail points with the region sentence', () => {
    expect(() => erase([], { trail: [{ x: Infinity, y: 0 }] })).toThrow('Paint region requires finite coordinates.');
  });

  it('answers through the worker dispatcher for both kinds', () => {
    const key = [square('a', 0, 0, 20)];
    expect(dispatch({ shapes: key, erase: { trail: [{ x: 0, y: 0 }], radius: 0, mode: 'all', merge: false } })).toEqual({ id: 1, error: 'Invalid eraser geometry' });
    expect(dispatch({ shapes: key, eraseObjects: { trail: [{ x: 5, y: 5 }], radius: 2, eligible: ['a'] } })).toEqual({ id: 1, result: [] });
  });
});

describe('vector eraser: modes', () => {
  it('cuts a straight stroke in mode "all" into two strokes of its style clear of the band by half its width', () => {
    const stroke = ink('s', { x: 0, y: 0 }, { x: 100, y: 0 }, 4);
    const answer = erase([stroke], { trail: [{ x: 50, y: -20 }, { x: 50, y: 20 }], radius: 5 });
    expect(answer.preserved).toBe(0);
    expect(answer.artwork).toHaveLength(2);
    const ends = answer.artwork.map((piece) => {
      expect(piece).toMatchObject({ kind: 'path', stroke: '#aa0000', strokeWidth: 4, strokeCap: 'round', closed: false, fillEnabled: false });
      expect(piece.id).not.toBe('s');
      const xs = piece.points.map((p) => p.x + piece.x);
      return [Math.min(...xs), Math.max(...xs)];
    });
    ends.sort((a, b) => a[0] - b[0]);
    expect(ends[0][0]).toBeCloseTo(0, 6);
    expect(ends[0][1]).toBeLessThanOrEqual(45 - 2 + 1e-3);
    expect(ends[1][0]).toBeGreaterThanOrEqual(55 + 2 - 1e-3);
    expect(ends[1][1]).toBeCloseTo(100, 6);
  });

  it('cuts a Bézier stroke into Bézier strokes whose curves are exact pieces of the original', () => {
    const curve: Cubic = [{ x: 0, y: 0 }, { x: 30, y: -40 }, { x: 70, y: 40 }, { x: 100, y: 0 }];
    const stroke = makeShape({
      id: 'b',
      kind: 'bezier',
      width: 100,
      height: 40,
      stroke: '#aa0000',
      strokeWidth: 2,
      fillEnabled: false,
      nodes: [{ ...curve[0], out: curve[1] }, { ...curve[3], in: curve[2] }],
    });
    const answer = erase([stroke], { trail: [{ x: 50, y: -30 }, { x: 50, y: 30 }], radius: 5 });
    expect(answer.artwork).toHaveLength(2);
    for (const piece of answer.artwork) {
      expect(piece).toMatchObject({ kind: 'bezier', stroke: '#aa0000', strokeWidth: 2, closed: false, fillEnabled: false });
      const [a, b] = piece.nodes!.map((node) => ({ x: node.x + piece.x, y: node.y + piece.y, out: node.out, in: node.in }));
      const cubic: Cubic = [a, { x: a.out!.x + piece.x, y: a.out!.y + piece.y }, { x: b.in!.x + piece.x, y: b.in!.y + piece.y }, b];
      // The piece is the original between two parameters: its first handle fixes where it starts.
      const fromStart = Math.abs(a.x) < 1e-9;
      const t = fromStart ? (cubic[1].x - curve[0].x) / (curve[1].x - curve[0].x) : 1 - (curve[3].x - cubic[2].x) / (curve[3].x - curve[2].x);
      const expected = fromStart ? splitCubic(curve, t)[0] : splitCubic(curve, t)[1];
      cubic.forEach((p, k) => {
        expect(p.x).toBeCloseTo(expected[k].x, 9);
        expect(p.y).toBeCloseTo(expected[k].y, 9);
      });
      // Each piece ends clear of the erased band by half the stroke width.
      const end = fromStart ? b : a;
      expect(Math.abs(end.x - 50)).toBeGreaterThanOrEqual(5 + 1 - 1e-3);
    }
  });

  it('mode "strokes" leaves the fill as a copy without stroke and turns the touched outline into pieces of the stroke colour', () => {
    const rect = square('r', 0, 0, 40, { strokeWidth: 2, stroke: '#00aa00' });
    const answer = erase([rect], { mode: 'strokes', trail: [{ x: 20, y: -10 }, { x: 20, y: 10 }], radius: 4 });
    const [fill, ...outline] = answer.artwork;
    expect(fill).toMatchObject({ id: 'r', kind: 'rectangle', strokeWidth: 0, fill: '#336699' });
    expect(outline.length).toBeGreaterThan(0);
    for (const piece of outline) {
      expect(piece).toMatchObject({ kind: 'polygon', fill: '#00aa00', strokeWidth: 0 });
      expect(piece.id).not.toBe('r');
    }
    const stroke = stageStrokeOutline(rect);
    const bitten = multiPolygonArea(paintBoolean('intersection', stroke, eraserArea([{ x: 20, y: -10 }, { x: 20, y: 10 }], 4)));
    expect(bitten).toBeGreaterThan(10);
    expect(area(outline)).toBeCloseTo(multiPolygonArea(stroke) - bitten, 2);
  });

  it('mode "inside" starting on a fill erases only inside that fill', () => {
    const lower = square('lower', 0, 0, 100, { fill: '#111111' });
    const inner = square('inner', 20, 20, 20, { fill: '#222222' });
    const trail = [{ x: 30, y: 30 }, { x: 90, y: 30 }];
    const answer = erase([lower, inner], { mode: 'inside', trail, radius: 4 });
    const lowerPieces = answer.artwork.filter((s) => s.fill === '#111111');
    expect(lowerPieces).toEqual([lower]);
    expect(area(answer.artwork.filter((s) => s.fill === '#222222'))).toBeCloseTo(400 - 80 - 8 * Math.PI, -1);
  });

  it('mode "inside" with no fill under the first trail point answers the key unchanged', () => {
    const key = [square('a', 0, 0, 10)];
    expect(erase(key, { mode: 'inside', trail: [{ x: 50, y: 50 }, { x: 0, y: 5 }] })).toEqual({ artwork: key, preserved: 0 });
  });

  it('mode "fills" never touches ink strokes', () => {
    const fill = square('f', 0, 0, 40);
    const stroke = ink('s', { x: -10, y: 20 }, { x: 50, y: 20 });
    const answer = erase([fill, stroke], { mode: 'fills', trail: [{ x: 20, y: 0 }, { x: 20, y: 40 }], radius: 5 });
    expect(answer.artwork.at(-1)).toBe(stroke);
    expect(area(answer.artwork.slice(0, -1))).toBeCloseTo(1600 - 400, 0);
  });

  it('keeps shapes that are not eligible, text, or far from the trail', () => {
    const key = [square('far', 500, 500, 10), square('kept', 0, 0, 40), makeShape({ id: 't', kind: 'text', width: 40, height: 40 })];
    const answer = erase(key, { trail: [{ x: 20, y: 20 }], radius: 5, eligible: ['far', 't'] });
    expect(answer.artwork).toEqual(key);
  });

  it('a circle bitten at its edge keeps the rest of its paint with the shape id first, its untouched arcs as curves', () => {
    const disc = circle('c', 0, 0, 20);
    const answer = erase([disc], { trail: [{ x: 20, y: 0 }], radius: 5 });
    expect(answer.artwork[0].id).toBe('c');
    const eraser = eraserArea([{ x: 20, y: 0 }], 5);
    expectErasedArea(answer.artwork, [disc], eraser);
    // Curved nodes stay clear of the bite, which stays the eraser's polyline.
    const nodes = answer.artwork[0].contours!.flat().map((node) => ({ ...node, x: node.x + answer.artwork[0].x, y: node.y + answer.artwork[0].y }));
    const curved = nodes.filter((node) => node.in || node.out);
    expect(curved.length).toBeGreaterThan(4);
    for (const node of curved) expect(Math.hypot(node.x - 20, node.y)).toBeGreaterThan(5.25);
    expect(nodes.some((node) => !node.in && !node.out && Math.abs(Math.hypot(node.x - 20, node.y) - 5) < 0.01)).toBe(true);
  });
});

describe('whole-object erasing', () => {
  it('removes a shape touched only between two pointer samples far apart', () => {
    const key = [square('a', 45, -2, 4), square('b', 45, 40, 4), ink('s', { x: 0, y: 100 }, { x: 100, y: 100 })];
    const kept = eraseObjects(key, { trail: [{ x: 0, y: 0 }, { x: 100, y: 0 }], radius: 2, eligible: ['a', 'b', 's'] });
    expect(kept.map((s) => s.id)).toEqual(['b', 's']);
  });

  it('removes only eligible shapes and hits strokes within the radius plus half their width', () => {
    const key = [ink('s', { x: 0, y: 10 }, { x: 100, y: 10 }, 4), square('x', 0, 0, 100)];
    expect(eraseObjects(key, { trail: [{ x: 50, y: 3.5 }], radius: 5, eligible: ['s'] }).map((s) => s.id)).toEqual(['x']);
    expect(eraseObjects(key, { trail: [{ x: 50, y: -20 }], radius: 5, eligible: ['s', 'x'] }).map((s) => s.id)).toEqual(['s', 'x']);
  });
});

describe('eraser answer checks', () => {
  const key = [square('a', 0, 0, 10), square('b', 20, 0, 10)];
  it.each([
    ['not a record', []],
    ['a negative preserved count', { artwork: key, preserved: -1 }],
    ['a fractional preserved count', { artwork: key, preserved: 0.5 }],
    ['repeated ids', { artwork: [key[0], key[0]], preserved: 0 }],
    ['a retained flag that is not true', { artwork: key, preserved: 0, retainedBoundaries: false }],
    ['a changed shape outside the eligible ids', { artwork: [key[0], { ...key[1], fill: '#ffffff' }], preserved: 0 }],
    ['a dropped shape outside the eligible ids', { artwork: [key[0]], preserved: 0 }],
  ])('refuses %s', (_name, answer) => {
    expect(() => checkEraseAnswer(answer, key, ['a'])).toThrow('Geometry worker returned invalid erased artwork.');
  });

  it('accepts a sound answer', () => {
    expect(checkEraseAnswer({ artwork: [key[1]], preserved: 0 }, key, ['a']).artwork).toEqual([key[1]]);
  });

  it.each([
    ['a removed shape that was not eligible', [key[0]]],
    ['reordered shapes', [key[1], key[0]]],
    ['an unknown shape', [square('z', 0, 0, 1)]],
  ])('refuses whole-object answers with %s', (_name, answer) => {
    expect(() => checkEraseObjectsAnswer(answer, key, ['a'])).toThrow('Geometry worker returned invalid erased artwork.');
  });
});

describe('eraser properties (seeded)', () => {
  function randomKey(seed: number): { key: Shape[]; trail: Point[] } {
    const random = seededRandom(seed);
    const key: Shape[] = [];
    for (let i = 0; i < 6; i += 1) key.push(i % 2 ? circle(`c${i}`, random() * 80, random() * 80, 5 + random() * 15) : square(`s${i}`, random() * 80, random() * 80, 5 + random() * 25));
    const trail = Array.from({ length: 8 }, () => ({ x: random() * 100, y: random() * 100 }));
    return { key, trail };
  }

  it.each([1, 2, 3])('conserves area, keeps each shape planar and answers identically (seed %i)', (seed) => {
    const { key, trail } = randomKey(seed);
    const first = erase(key, { trail, radius: 6 });
    const second = erase(key, { trail, radius: 6 });
    const strip = (shapes: Shape[]) => JSON.stringify(shapes.map(({ id: _id, ...rest }) => rest));
    expect(strip(first.artwork)).toBe(strip(second.artwork));
    expect(first.preserved).toBe(0);
    const eraser = eraserArea(trail, 6);
    expectErasedArea(first.artwork, key, eraser);
    // Nothing of a piece lies under the eraser, and no piece ring crosses itself.
    for (const piece of first.artwork) {
      const polygons: PaintMultiPolygon = shapeFillPolygons(piece);
      // Each shape is cut by the area of the trail steps near it, rounded at the paint precision on its own.
      expect(multiPolygonArea(paintBoolean('intersection', polygons, eraser))).toBeLessThan(1e-2);
      for (const polygon of polygons) for (const ring of polygon) expect(selfCrossing(ring)).toBe(false);
    }
  }, 20_000);
});

describe('eraser on merged paint (seeded)', () => {
  // A 4 × 4 grid of touching merged squares in two colours: neighbours share every edge and corner.
  it.each([4, 5, 6])('leaves the pieces sharing their vertices exactly, overlapping nowhere (seed %i)', (seed) => {
    const random = seededRandom(seed);
    const key = Array.from({ length: 16 }, (_, k) =>
      square(`g${k}`, (k % 4) * 10, Math.floor(k / 4) * 10, 10, { fill: k % 2 ? '#aa3300' : '#3366aa', drawingMode: 'merge' }),
    );
    const trail = Array.from({ length: 6 }, () => ({ x: random() * 40, y: random() * 40 }));
    const radius = 3 + random() * 3;
    const { artwork } = erase(key, { trail, radius });
    expect(vertexDrift(artwork)).toBe(0);
    expect(properCrossings(artwork)).toBe(0);
    expectErasedArea(artwork, key, eraserArea(trail, radius));
  }, 20_000);
});

function selfCrossing(ring: [number, number][]): boolean {
  const n = ring.length - 1;
  for (let i = 0; i < n; i += 1) {
    for (let j = i + 2; j < n; j += 1) {
      if (i === 0 && j === n - 1) continue;
      const [a, b, c, d] = [ring[i], ring[i + 1], ring[j], ring[j + 1]];
      const o = (p: number[], q: number[], r: number[]) => Math.sign((q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]));
      if (o(a, b, c) * o(a, b, d) < 0 && o(c, d, a) * o(c, d, b) < 0) return true;
    }
  }
  return false;
}

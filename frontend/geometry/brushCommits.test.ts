import { hypot } from '../base/deterministicMath';
import { describe, expect, it } from 'vitest';
import type { PathPoint, Shape } from '../document/records';
import { brushWorkScale, commitBrushStroke, paintWithBrushMode, thinBrushSmoothing, withThirdNode } from './brushCommits';
import type { BrushCommitRequest, GeometryRequest } from './geometryProtocol';
import { checkBrushAnswer, checkPaintPieces } from './geometryRequests';
import { paintBoolean } from './paintBooleans';
import { insideMultiPolygon, multiPolygonArea } from './paintPrecision';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape, seededRandom } from './testShapes';
import { ask } from './testRequests';

function brush(points: PathPoint[], width = 4, id = 'brush'): Shape {
  return makeShape({
    id,
    kind: 'brush',
    points,
    width: 0,
    height: 0,
    strokeWidth: width,
    fill: '#aa0000',
    stroke: '#aa0000',
    brush: { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 },
  });
}

const line = (x0: number, x1: number, y: number, n = 12): PathPoint[] => Array.from({ length: n }, (_, i) => ({ x: x0 + ((x1 - x0) * i) / (n - 1), y }));
const square = (id: string, x: number, y: number, size: number, fields: Partial<Shape> = {}) =>
  makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, drawingMode: 'merge', ...fields });
const ink = (id: string, x0: number, x1: number, y0: number, y1: number) =>
  makeShape({ id, kind: 'line', x: 0, y: 0, width: 0, height: 0, strokeWidth: 2, fillEnabled: false, points: [{ x: x0, y: y0 }, { x: x1, y: y1 }] });

const request = (fields: Partial<BrushCommitRequest> = {}): BrushCommitRequest => ({
  brush: brush(line(-20, 60, 5)),
  amount: 0,
  merge: true,
  mode: 'normal',
  ...fields,
});


const areaOf = (shapes: Shape[]) => multiPolygonArea(shapes.flatMap((s) => shapeFillPolygons(s)));

describe('brush commit checks', () => {
  it.each<[string, Partial<BrushCommitRequest>]>([
    ['Invalid brush smoothing', { amount: 10.5 }],
    ['Invalid brush opacity', { brush: { ...brush(line(0, 10, 0)), opacity: 1.2 } }],
    ['Invalid brush optimization', { optimize: 'yes' as unknown as boolean }],
    ['Expected a brush stroke.', { brush: { ...brush(line(0, 10, 0)), kind: 'path' } }],
    ['A symbol stroke requires 2-100000 finite samples.', { symbol: true, brush: brush([{ x: Number.NaN, y: 0 }]) }],
    ['Pencil width must be greater than zero and at most 1000.', { symbol: true, brush: brush(line(0, 10, 0), 1001) }],
  ])('refuses with "%s"', (message, fields) => {
    expect(() => commitBrushStroke([], request(fields))).toThrow(message);
  });

  it.each([
    [1 / 8, 8, 0.5],
    [1 / 8, 2, 1],
    [2, 8, 2],
    [2, 2, 2],
    [64, 2, 32],
  ])('works at view scale %d with width %d at scale %d', (view, width, scale) => {
    expect(brushWorkScale(view, width, false)).toBe(scale);
  });
});

describe('symbol editor strokes', () => {
  it.each<[string, PathPoint[], number, PathPoint[]]>([
    ['doubles a single sample', [{ x: 3, y: 4 }], 0, [{ x: 3, y: 4 }, { x: 3, y: 4 }]],
    ['keeps the samples without smoothing', [{ x: 0, y: 0 }, { x: 10, y: 8 }, { x: 20, y: 0 }], 0, [{ x: 0, y: 0 }, { x: 10, y: 8 }, { x: 20, y: 0 }]],
    ['gives the samples one smoothing pass', [{ x: 0, y: 0 }, { x: 10, y: 8 }, { x: 20, y: 0 }], 2, [{ x: 0, y: 0 }, { x: 10, y: 4 }, { x: 20, y: 0 }]],
  ])('keeps the stroke\'s pen settings and %s', (_name, points, amount, expected) => {
    const settings = { pressure: true, tilt: true, twist: true, minimum: 0.2, aspect: 0.3, angle: 30, response: 2 };
    const pressured = { ...brush(points), brush: settings };
    const [stroke] = commitBrushStroke([], request({ symbol: true, merge: false, amount, brush: pressured })).shapes;
    expect(stroke.brush).toEqual(settings);
    expect(stroke.points.map((p) => ({ x: p.x + stroke.x, y: p.y + stroke.y }))).toEqual(expected);
  });

  it('rebuilds a stroke without settings as a plain round Brush', () => {
    const plain = { ...brush(line(0, 40, 0)), brush: undefined };
    const [stroke] = commitBrushStroke([], request({ symbol: true, merge: false, brush: plain })).shapes;
    expect(stroke.brush).toEqual({ pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 });
  });

  it('keeps pressure, tilt and twist on the samples, so that they shape the painted outline', () => {
    // The same drag drawn light and upright, then heavy with the pen tilted: the heavy stroke paints a larger area.
    const samples = (pressure: number, tiltX: number, twist: number): PathPoint[] => line(0, 60, 0).map((p) => ({ ...p, pressure, tiltX, tiltY: 0, twist }));
    const settings = { pressure: true, tilt: true, twist: true, minimum: 0.1, aspect: 0.3, angle: 0 };
    const painted = (points: PathPoint[]) => {
      const answer = commitBrushStroke([], request({ symbol: true, merge: true, brush: { ...brush(points, 20), brush: settings } }));
      return areaOf(answer.shapes);
    };
    expect(painted(samples(1, 60, 90))).toBeGreaterThan(painted(samples(0.2, 0, 0)) * 2);
    const [kept] = commitBrushStroke([], request({ symbol: true, merge: false, brush: { ...brush(samples(0.5, 30, 45), 20), brush: settings } })).shapes;
    expect(kept.points[3]).toMatchObject({ pressure: 0.5, tiltX: 30, tiltY: 0, twist: 45 });
  });
});

describe('thin-brush smoothing', () => {
  const zigzag: PathPoint[] = Array.from({ length: 40 }, (_, i) => ({ x: i * 2, y: i % 2 === 0 ? 0 : 20 }));
  const moves = (after: PathPoint[]) => after.map((p, i) => hypot(p.x - zigzag[i].x, p.y - zigzag[i].y));

  it.each([
    ['a stroke 4 wide or wider', 4, 2],
    ['smoothing 0', 1, 0],
  ])('leaves %s as drawn', (_name, width, amount) => {
    expect(thinBrushSmoothing(zigzag, width, amount)).toEqual(zigzag);
  });

  it('moves inner samples of a thin stroke by at most 1.5 × min(4, amount / 0.5), keeping the ends', () => {
    const after = moves(thinBrushSmoothing(zigzag, 1, 1));
    expect([after[0], after[39]]).toEqual([0, 0]);
    expect(Math.max(...after)).toBeCloseTo(3, 9);
    expect(after.every((distance) => distance <= 3 + 1e-9)).toBe(true);
  });

  it.each([
    ['Invalid brush smoothing', 1, 10.5],
    ['Invalid brush width', -1, 1],
    ['Invalid brush width', Number.NaN, 1],
  ])('refuses with "%s"', (message, width, amount) => {
    expect(() => thinBrushSmoothing(zigzag, width, amount)).toThrow(message);
  });
});

describe('paint modes', () => {
  const fill = square('fill', 0, 0, 40);
  const crossing = ink('ink', 20, 20, -10, 50);

  it('paints only outside every fill in mode "inside" started outside, and never over lines', () => {
    const pieces = paintWithBrushMode([fill, crossing], brush(line(-20, 60, 5)), 'inside');
    const paint = pieces.flatMap((p) => shapeFillPolygons(p));
    expect(insideMultiPolygon(paint, { x: -10, y: 5 })).toBe(true);
    expect(insideMultiPolygon(paint, { x: 10, y: 5 })).toBe(false);
    expect(insideMultiPolygon(paint, { x: 50, y: 5 })).toBe(true);
  });

  it('paints inside the fill it starts in in mode "inside"', () => {
    const paint = paintWithBrushMode([fill, crossing], brush(line(5, 60, 5)), 'inside').flatMap((p) => shapeFillPolygons(p));
    expect(insideMultiPolygon(paint, { x: 10, y: 5 })).toBe(true);
    expect(insideMultiPolygon(paint, { x: 20, y: 5 })).toBe(false);
    expect(insideMultiPolygon(paint, { x: 50, y: 5 })).toBe(false);
  });

  it('keeps the paint whole in mode "fills" but leaves every stroke visible', () => {
    const paint = paintWithBrushMode([fill, crossing], brush(line(-20, 60, 5)), 'fills').flatMap((p) => shapeFillPolygons(p));
    expect(insideMultiPolygon(paint, { x: -10, y: 5 })).toBe(true);
    expect(insideMultiPolygon(paint, { x: 10, y: 5 })).toBe(true);
    expect(insideMultiPolygon(paint, { x: 20, y: 5 })).toBe(false);
  });

  it('paints nothing in mode "selection" with nothing selected, and leaves the key unchanged', () => {
    expect(paintWithBrushMode([fill], brush(line(-20, 60, 5)), 'selection', [])).toEqual([]);
    const key = [fill];
    const answer = commitBrushStroke(key, request({ mode: 'selection', selected: [] }));
    expect(answer.shapes).toEqual(key);
  });

  it('paints only over the selection in mode "selection"', () => {
    const paint = paintWithBrushMode([fill, square('other', 50, 0, 40)], brush(line(-20, 80, 5)), 'selection', ['fill']).flatMap((p) => shapeFillPolygons(p));
    expect(insideMultiPolygon(paint, { x: 10, y: 5 })).toBe(true);
    expect(insideMultiPolygon(paint, { x: 60, y: 5 })).toBe(false);
  });

  it('leaves pieces as they are in modes "normal" and "behind"', () => {
    const b = brush(line(0, 10, 0));
    expect(paintWithBrushMode([fill], b, 'normal')).toEqual([b]);
    expect(paintWithBrushMode([fill], b, 'behind')).toEqual([b]);
  });
});

describe('brush commits', () => {
  it('answers the stroke itself on an object layer, inserted at the requested place', () => {
    const key = [square('a', 0, 0, 10), square('b', 20, 0, 10)];
    const answer = commitBrushStroke(key, request({ merge: false, at: 1 }));
    expect(answer.shapes.map((s) => s.id)).toEqual(['a', 'brush', 'b']);
    expect(answer.shapes[1].kind).toBe('brush');
  });

  it('merges a stroke over a fill of its colour into the fill', () => {
    const key = [square('fill', 0, 0, 40, { fill: '#aa0000' })];
    const answer = commitBrushStroke(key, request({ brush: brush(line(20, 60, 20)) }));
    expect(answer.retainedOverlap).toBeUndefined();
    expect(answer.shapes).toHaveLength(1);
    expect(areaOf(answer.shapes)).toBeGreaterThan(1600 + 20 * 4 - 1);
  });

  it('resolves a stroke far from all artwork alone and answers the old shapes as indices', () => {
    const key = [square('a', 0, 0, 10), square('b', 20, 0, 10)];
    const response = ask({ shapes: key, brushCommit: request({ brush: brush(line(200, 260, 200)) }), brushRetainRoots: true, brushDisplayPadding: 1 });
    expect('result' in response).toBe(true);
    const answer = checkBrushAnswer((response as { result: unknown }).result, key, true);
    expect((response as { result: { shapes: unknown[] } }).result.shapes.slice(0, 2)).toEqual([0, 1]);
    expect(answer.unchangedRoots).toEqual([
      { input: 0, output: 0 },
      { input: 1, output: 1 },
    ]);
    expect(answer.damage).toMatchObject({ bounds: { left: expect.any(Number) } });
  });

  it('answers ink kept under the paint and moved up past an untouched shape whole, the other old shapes as indices', () => {
    const key = [{ ...ink('i', 30, 30, -20, 40), drawingMode: 'merge' as const }, square('x', 15, 16, 5, { fill: '#00aa00' }), square('a', 40, 0, 20)];
    const stroke = request({ brush: brush(line(10, 50, 10)), amount: 0.5, optimize: true, removeCoveredStrokes: false });
    const answerFor = (roots: boolean) => {
      const response = ask({ shapes: key, brushCommit: stroke, brushRetainRoots: roots || undefined, brushDisplayPadding: 2 });
      if ('error' in response) throw new Error(response.error);
      return checkBrushAnswer(response.result, key, roots);
    };
    const answer = answerFor(true);
    expect(answer.unchangedRoots).toEqual([{ input: 1, output: 0 }]);
    expect(answer.shapes.at(-1)).toEqual(key[0]);
    const withoutIds = (shapes: Shape[]) => JSON.stringify(shapes.map(({ id: _id, ...rest }) => rest));
    expect(withoutIds(answer.shapes)).toBe(withoutIds(answerFor(false).shapes));
  });

  // Grouped pieces are not planar paint, so these commits reach the fallback resolution: one opaque
  // piece merges keeping every curve exact (the ink stays whole, under the paint that hides it or
  // above it), translucent paint goes through the polygon resolution and hides covered ink when asked.
  it.each<[string, number, boolean, string[]]>([
    ['opaque paint hiding covered ink', 1, true, ['ink 50', 'fill']],
    ['opaque paint keeping covered ink', 1, false, ['fill', 'ink 50']],
    ['translucent paint hiding covered ink', 0.5, true, ['fill', 'ink 20', 'ink 20']],
    ['translucent paint keeping covered ink', 0.5, false, ['fill', 'fill', 'ink 20', 'ink 10', 'ink 20']],
  ])('merges a stroke drawn inside a group across ink of the group: %s', (_name, opacity, removeCoveredStrokes, expected) => {
    const crossing = { ...ink('ink', 30, 30, -20, 30), drawingMode: 'merge' as const, groups: ['g'], height: 50 };
    const stroke = { ...brush(line(0, 60, 5), 10), groups: ['g'], opacity };
    const answer = commitBrushStroke([crossing], request({ brush: stroke, eligible: ['ink'], removeCoveredStrokes }));
    expect(answer.retainedOverlap).toBeUndefined();
    expect(answer.shapes.map((s) => (s.strokeWidth > 0 ? `ink ${s.height}` : 'fill'))).toEqual(expected);
  });

  it('retries a refused neighbourhood with the shapes touching the stroke, and merges with them', () => {
    // The two ellipses beyond the square cannot be resolved together without changing a curve.
    const grouped = { drawingMode: 'merge' as const, groups: ['g'] };
    const green = makeShape({ id: 'e', kind: 'ellipse', x: 40, y: 0, width: 40, height: 40, fill: '#00aa00', ...grouped });
    const veil = makeShape({ id: 'f', kind: 'ellipse', x: 60, y: 10, width: 40, height: 30, fill: '#0000aa', opacity: 0.5, ...grouped });
    const under = square('a', 0, 0, 45, { fill: '#0000aa', height: 20, groups: ['g'] });
    const stroke = { ...brush(line(-20, 10, 5), 10), groups: ['g'], opacity: 0.5 };
    const answer = commitBrushStroke([green, veil, under], request({ brush: stroke, eligible: ['a', 'e', 'f'] }));
    expect(answer.retainedOverlap).toBeUndefined();
    expect(answer.shapes.slice(0, 2)).toEqual([green, veil]);
    const [cut, paint] = answer.shapes.slice(2);
    expect([cut.fill, paint.fill]).toEqual(['#0000aa', '#aa0000']);
    expect(multiPolygonArea(paintBoolean('intersection', shapeFillPolygons(cut), ...shapeFillPolygons(paint)))).toBeLessThan(1e-6);
  });

  it('keeps the arrangement planar and the output identical for identical input', () => {
    const random = seededRandom(11);
    const colours = ['#aa0000', '#00aa00', '#0000aa'];
    let key: Shape[] = [];
    for (let k = 0; k < 6; k += 1) {
      const y = random() * 60;
      const points = line(random() * 20, 60 + random() * 20, y);
      const stroke = { ...brush(points, 4 + random() * 6, `b${k}`), fill: colours[k % 3], stroke: colours[k % 3] };
      key = commitBrushStroke(key, request({ brush: stroke })).shapes;
    }
    const finalStroke = { ...brush(line(0, 80, 30), 8, 'last'), fill: '#00aa00', stroke: '#00aa00' };
    const first = commitBrushStroke(key, request({ brush: finalStroke }));
    const second = commitBrushStroke(key, request({ brush: finalStroke }));
    const strip = (shapes: Shape[]) => JSON.stringify(shapes.map(({ id: _id, ...rest }) => rest));
    expect(strip(first.shapes)).toBe(strip(second.shapes));
    // Planar: no two fills overlap beyond rounding.
    const regions = first.shapes.map((s) => shapeFillPolygons(s));
    for (let i = 0; i < regions.length; i += 1) {
      for (let j = i + 1; j < regions.length; j += 1) {
        if (regions[i].length && regions[j].length) expect(multiPolygonArea(paintBoolean('intersection', regions[i], ...regions[j]))).toBeLessThan(1e-3);
      }
    }
  }, 20_000);

  it('checks paint pieces before use', () => {
    const key = [square('a', 0, 0, 10)];
    const invalid = 'Geometry worker returned invalid Brush artwork.';
    expect(() => checkPaintPieces([square('a', 0, 0, 1)], key)).toThrow(invalid);
    expect(() => checkPaintPieces({}, key)).toThrow(invalid);
    expect(checkPaintPieces([{ ...square('n', 0, 0, 1), kind: 'polygon' }], key)).toHaveLength(1);
  });
});


describe('stroke optimisation', () => {
  it('thins the samples of a Brush stroke on an object layer', () => {
    const answer = commitBrushStroke([], request({ merge: false, optimize: true, brush: brush(line(0, 100, 10, 50)) }));
    expect(answer.shapes[0].points.length).toBeLessThan(50);
    expect(answer.shapes[0].points.length).toBeGreaterThanOrEqual(2);
  });
});

describe('two-node curved pieces', () => {
  it('get a third node at the middle of the curve, the outline unchanged', () => {
    const lens = makeShape({
      id: 'lens',
      kind: 'polygon',
      fillRule: 'evenodd',
      closed: true,
      contours: [
        [
          { x: 0, y: 0, in: { x: 5, y: -5 }, out: { x: 5, y: 5 } },
          { x: 10, y: 0, in: { x: 5, y: 5 }, out: { x: 5, y: -5 } },
        ],
      ],
    });
    const split = withThirdNode(lens);
    expect(split.contours![0]).toHaveLength(3);
    expect(split.contours![0][1]).toMatchObject({ x: 5, y: 3.75 });
    expect(multiPolygonArea(shapeFillPolygons(split))).toBeCloseTo(multiPolygonArea(shapeFillPolygons(lens)), 2);
  });
});

import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { flattenShape } from './flattening';
import { paintBoolean } from './paintBooleans';
import { multiPolygonArea } from './paintPrecision';
import { paintRings, stagePointsOf } from './paintRings';
import { shapeFillPolygons } from './shapeFillRegions';
import { mergeTouchingPaint, sharedPaintPartition, type PartitionCapture } from './sharedPaintPartition';
import { makeShape, properCrossings, seededRandom, vertexDrift } from './testShapes';
import { subCurve } from './curveIntersections';
import type { Cubic } from './geometryTypes';

const square = (id: string, x: number, y: number, size: number, fill = '#ff0000'): Shape =>
  makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, fill });
const circle = (id: string, cx: number, cy: number, r: number, fill = '#0000ff'): Shape =>
  makeShape({ id, kind: 'ellipse', x: cx - r, y: cy - r, width: 2 * r, height: 2 * r, fill });
const area = (shapes: Shape[]) => shapes.reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape, 0.05)), 0);
const fineArea = (shape: Shape) => multiPolygonArea(shapeFillPolygons(shape, 0.0005));
const fineOverlap = (a: Shape, b: Shape) => multiPolygonArea(paintBoolean('intersection', shapeFillPolygons(a, 0.0005), shapeFillPolygons(b, 0.0005)));
const outlineLength = (shape: Shape) =>
  flattenShape(shape, 0.0005).reduce((sum, ring) => sum + ring.slice(1).reduce((length, p, i) => length + Math.hypot(p.x - ring[i].x, p.y - ring[i].y), 0), 0);
const overlap = (a: Shape, b: Shape) => multiPolygonArea(paintBoolean('intersection', shapeFillPolygons(a, 0.05), shapeFillPolygons(b, 0.05)));

const squareContour = (x: number, y: number, size: number) => [
  { x, y },
  { x: x + size, y },
  { x: x + size, y: y + size },
  { x, y: y + size },
];
const K = 0.5522847498307936;
const circleContour = (cx: number, cy: number, r: number) => [
  { x: cx + r, y: cy, in: { x: cx + r, y: cy - K * r }, out: { x: cx + r, y: cy + K * r } },
  { x: cx, y: cy + r, in: { x: cx + K * r, y: cy + r }, out: { x: cx - K * r, y: cy + r } },
  { x: cx - r, y: cy, in: { x: cx - r, y: cy + K * r }, out: { x: cx - r, y: cy - K * r } },
  { x: cx, y: cy - r, in: { x: cx - K * r, y: cy - r }, out: { x: cx + K * r, y: cy - r } },
];

describe('shared paint partition', () => {
  it('paints a circle over a square: the square keeps a bite whose arc is an exact piece of the circle', () => {
    const lower = square('sq', 0, 0, 100);
    const upper = circle('c', 100, 50, 30);
    const result = sharedPaintPartition([lower], upper, 'paint');
    const [bitten] = result!.background.get(lower)!;
    expect(bitten.id).toBe('sq');
    expect(bitten.kind).toBe('polygon');
    expect(bitten.fillRule).toBe('evenodd');
    expect(area([bitten])).toBeCloseTo(100 * 100 - overlap(lower, upper), 0);
    // The arc of the bite lies on the circle of radius 30 exactly where its ends are.
    const arcEnds = stagePointsOf(bitten).filter((p) => Math.abs(Math.hypot(p.x - 100, p.y - 50) - 30) < 1e-9);
    expect(arcEnds.length).toBeGreaterThanOrEqual(3);
    expect(bitten.contours!.flat().some((node) => node.in || node.out)).toBe(true);
    expect(vertexDrift([bitten, upper])).toBe(0);
  });

  it('unites two touching same-colour squares into one rectangle and empties the lower replacement', () => {
    const lower = square('a', 0, 0, 10);
    const upper = square('b', 10, 0, 10);
    const result = sharedPaintPartition([lower], upper, 'union')!;
    expect(result.background.get(lower)).toEqual([]);
    expect(result.foreground.id).toBe('b');
    expect(area([result.foreground])).toBeCloseTo(200, 9);
  });

  it('rebuilds the upper shape in union mode over several lower shapes, cut where they meet it', () => {
    const own = square('own', 0, 0, 10, '#0000ff');
    const other = square('other', 0, 10, 10, '#00ff00');
    const upper = circle('c', 4, 9, 3);
    const result = sharedPaintPartition([own, other], upper, 'union')!;
    const { foreground } = result;
    expect(foreground).toMatchObject({ id: 'c', kind: 'polygon' });
    expect(area([foreground])).toBeCloseTo(area([upper]), 0);
    // The points where the squares' edges cross the circle are vertices of the rebuilt circle, bit for bit.
    const crossings = stagePointsOf(result.background.get(own)![0]).filter((p) => Math.abs(p.y - 10) < 1e-9 && p.x > 0 && p.x < 10);
    expect(crossings).toHaveLength(2);
    const vertices = stagePointsOf(foreground);
    for (const p of crossings) expect(vertices).toContainEqual(p);
    expect(vertexDrift([foreground, ...result.background.get(own)!, ...result.background.get(other)!])).toBe(0);
  });

  it.each([
    ['union', 0, 0.5],
    ['union', 0.3, 1],
    ['union', 0.25, 0.75],
    ['paint', 0, 0.5],
    ['paint', 0.3, 1],
    ['paint', 0.25, 0.75],
  ] as const)('in %s mode cuts a lower cubic at the ends of the stretch an upper cubic shares with it (%s to %s)', (mode, from, to) => {
    // The lower shape is bounded by one cubic and two straight edges. The upper one runs along an
    // exact piece of that cubic: beside the lower shape for a union, over it for paint.
    const arc: Cubic = [{ x: 0, y: 0 }, { x: 5.5, y: 0 }, { x: 10, y: 4.5 }, { x: 10, y: 10 }];
    const [p, h1, h2, q] = subCurve(arc, from, to);
    const polygon = (id: string, contour: NonNullable<Shape['contours']>[number]) =>
      makeShape({ id, kind: 'polygon', x: 0, y: 0, width: 10, height: 10, fill: '#ff0000', fillRule: 'evenodd', closed: true, points: [], contours: [contour] });
    const lower = polygon('lower', [{ x: 0, y: 0, out: arc[1] }, { x: 10, y: 10, in: arc[2] }, { x: 0, y: 10 }]);
    const upper =
      mode === 'union'
        ? polygon('upper', [{ ...q, out: h2 }, { ...p, in: h1 }, { x: p.x, y: -5 }, { x: 12, y: -5 }, { x: 12, y: q.y }])
        : polygon('upper', [{ ...p, out: h1 }, { ...q, in: h2 }, { x: p.x, y: q.y }]);
    const result = sharedPaintPartition([lower], upper, mode)!;
    const fine = (list: Shape[]) => list.reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape, 0.0005)), 0);
    if (mode === 'union') {
      expect(result.background.get(lower)).toEqual([]);
      expect(fine([result.foreground])).toBeCloseTo(fine([lower, upper]), 2);
    } else {
      expect(fine(result.background.get(lower)!)).toBeCloseTo(fine([lower]) - fine([upper]), 2);
    }
    // What remains of the lower curve beside the shared stretch is an exact piece of it.
    const rest = from > 0 ? subCurve(arc, 0, from) : subCurve(arc, to, 1);
    const points = [result.foreground, ...(result.background.get(lower) ?? [])].flatMap(stagePointsOf).map((point) => [point.x, point.y]);
    expect(points).toContainEqual([expect.closeTo(rest[1].x, 9), expect.closeTo(rest[1].y, 9)]);
  });

  it.each([
    ['a shape the upper one does not touch', square('far', 200, 200, 10)],
    ['a shape touching only at a corner', square('corner', 20, 20, 10)],
  ])('leaves %s out of the replacement map', (_, other) => {
    const lower = square('near', 0, 0, 30);
    const upper = circle('c', 30, 15, 5);
    const result = sharedPaintPartition([lower, other], upper, 'paint')!;
    expect(result.background.has(other)).toBe(false);
    expect(result.background.has(lower)).toBe(true);
  });

  it.each([
    ['two crossing squares', [squareContour(0, 0, 10), squareContour(5, 5, 10)]],
    ['two crossing circles', [circleContour(0, 0, 10), circleContour(10, 0, 10)]],
  ])('paints over an even-odd shape of %s: the rings are uncrossed into the faces they fill', { timeout: 20_000 }, (_name, contours) => {
    const lower = makeShape({ id: 'eo', kind: 'polygon', x: 0, y: 0, width: 20, height: 20, fill: '#ff0000', fillRule: 'evenodd', closed: true, points: [], contours });
    const upper = square('cover', -12, -12, 14);
    const result = sharedPaintPartition([lower], upper, 'paint')!;
    const pieces = result.background.get(lower)!;
    const fine = (shape: Shape) => shapeFillPolygons(shape, 0.001);
    const expected = multiPolygonArea(paintBoolean('difference', fine(lower), fine(upper)));
    expect(pieces.reduce((sum, piece) => sum + multiPolygonArea(fine(piece)), 0)).toBeCloseTo(expected, 1);
    expect(pieces.every((piece) => pieces.every((other) => other === piece || overlap(piece, other) < 1e-6))).toBe(true);
  });

  it('paints a fill inside a fill: the lower one keeps a hole of exactly the upper outline', () => {
    const lower = square('outer', 0, 0, 40);
    const upper = circle('inner', 20, 20, 8);
    const [holed] = sharedPaintPartition([lower], upper, 'paint')!.background.get(lower)!;
    expect(holed.contours).toHaveLength(2);
    expect(area([holed])).toBeCloseTo(1600 - area([upper]), 6);
    expect(vertexDrift([holed, upper])).toBe(0);
  });

  it('nests a hole lying closer to a curved outline than its flattening by the exact edge test', () => {
    // The upper circle runs 1/100 inside the lower one, nearer than the 1/64 flattening of its arc.
    const lower = circle('outer', 20, 20, 10);
    const upper = circle('inner', 20, 20, 9.99, '#ff0000');
    const [ring] = sharedPaintPartition([lower], upper, 'paint')!.background.get(lower)!;
    expect(ring.contours).toHaveLength(2);
    const fine = (shape: Shape) => multiPolygonArea(shapeFillPolygons(shape, 0.0005));
    expect(fine(ring)).toBeCloseTo(fine(lower) - fine(upper), 3);
  });

  it('answers nothing when the budget runs out', () => {
    expect(sharedPaintPartition([square('a', 0, 0, 10)], circle('c', 10, 5, 4), 'paint', undefined, undefined, { remaining: 10 })).toBeUndefined();
  });

  it('splits a lower shape into the parts inside and outside a selection', () => {
    const lower = square('a', 0, 0, 10);
    const result = sharedPaintPartition([lower], square('sel', 5, -5, 20), 'selection')!;
    expect(area(result.selection!.inside)).toBeCloseTo(50, 9);
    expect(area(result.selection!.outside)).toBeCloseTo(50, 9);
    expect(vertexDrift([...result.selection!.inside, ...result.selection!.outside])).toBe(0);
    const whole = sharedPaintPartition([lower], square('all', -5, -5, 20), 'selection')!;
    expect(whole.selection).toEqual({ inside: [lower], outside: [] });
  });

  it('cuts a fill along an ink line crossing it and keeps the line as one stroke piece', () => {
    const fill = square('fill', 0, 0, 10);
    const line = makeShape({ id: 'ink', kind: 'path', strokeWidth: 1, fillEnabled: false, points: [{ x: -5, y: 5 }, { x: 15, y: 5 }], width: 20, height: 0, x: 0, y: 0 });
    const result = sharedPaintPartition([fill], line, 'ink')!;
    const pieces = result.background.get(fill)!;
    expect(pieces).toHaveLength(2);
    expect(pieces.map((piece) => area([piece]))).toEqual([expect.closeTo(50, 9), expect.closeTo(50, 9)]);
    expect(result.strokes.length).toBeGreaterThanOrEqual(1);
    expect(vertexDrift(pieces)).toBe(0);
  });

  describe('a stroked shape painted over fills and ink with the stroke option', () => {
    const under = square('under', 0, 0, 40, '#0000ff');
    const ink = (id: string, points: { x: number; y: number }[], closed = false) =>
      makeShape({ id, kind: 'path', strokeWidth: 1, stroke: '#000000', fillEnabled: false, closed, points, x: 0, y: 0, width: 80, height: 40 });
    const across = ink('across', [{ x: -10, y: 25 }, { x: 70, y: 25 }]);
    const stroked = makeShape({ id: 'new', kind: 'ellipse', x: 20, y: 0, width: 40, height: 40, fill: '#ff0000', stroke: '#00ff00', strokeWidth: 2 });
    const fillsOf = (shapes: Shape[]) => shapes.filter((shape) => shape.kind === 'polygon');
    const linesOf = (shapes: Shape[]) => shapes.filter((shape) => shape.fillEnabled === false);

    it.each([
      ['keeps covered ink as a divider of the new fill', false, 2, 1],
      ['removes covered ink and keeps the new fill whole', true, 1, 0],
    ])('%s', (_name, removeCoveredInk, faces, dividers) => {
      const result = sharedPaintPartition([under, across], stroked, 'paint', { stroke: true, removeCoveredInk })!;
      const artwork = result.upperArtwork!;
      // Stacking order: the new fill's faces, the covered ink kept above them, the new outline on top.
      expect(artwork.map((shape) => (shape.kind === 'polygon' ? 'fill' : shape.stroke === '#00ff00' ? 'outline' : 'divider'))).toEqual([
        ...Array(faces).fill('fill'),
        ...Array(dividers).fill('divider'),
        'outline',
      ]);
      expect(fillsOf(artwork).every((shape) => shape.strokeWidth === 0 && shape.fill === '#ff0000')).toBe(true);
      expect(fillsOf(artwork)[0].id).toBe('new');
      expect(area(fillsOf(artwork))).toBeCloseTo(area([{ ...stroked, strokeWidth: 0 }]), 0);
      const outline = linesOf(artwork).find((shape) => shape.stroke === '#00ff00')!;
      expect(outline).toMatchObject({ kind: 'bezier', closed: true, strokeWidth: 2 });
      // The line keeps its two runs outside the new shape; the square loses what the new fill covers.
      const runs = result.background.get(across)!;
      expect(runs.map((run) => run.id)).toEqual(['across', expect.any(String)]);
      expect(runs.every((run) => run.kind === 'path' && run.points.length === 2)).toBe(true);
      expect(area(result.background.get(under)!)).toBeCloseTo(1600 - overlap(under, { ...stroked, strokeWidth: 0 }), 0);
      expect(vertexDrift([...artwork, ...runs])).toBe(0);
    });

    it.each([
      ['covered ink stays without the stroke option to divide the fill', { removeCoveredInk: false }, [across]],
      ['a covered ink ring closes on itself', { stroke: true }, [ink('ring', [{ x: 35, y: 15 }, { x: 45, y: 15 }, { x: 40, y: 25 }], true)]],
    ])('answers nothing when %s', (_name, options, lines) => {
      expect(sharedPaintPartition([under, ...lines], stroked, 'paint', options)).toBeUndefined();
    });

    it('removes ink lying wholly under the new fill', () => {
      const inside = ink('inside', [{ x: 35, y: 15 }, { x: 45, y: 22 }]);
      const result = sharedPaintPartition([inside], stroked, 'paint', { stroke: true, removeCoveredInk: true })!;
      expect(result.background.get(inside)).toEqual([]);
      expect(result.upperArtwork!.map((shape) => shape.kind)).toEqual(['polygon', 'bezier']);
    });
  });

  // The line crosses the circle along the chord y = 25: about 2·√(20² − 5²) of it lies under the
  // circle (the Bézier circle bulges past the true one by up to 0.03 % of its radius).
  it.each(['paint', 'union', 'selection'] as const)('removes the covered runs of ink in mode "%s" when asked, and answers nothing otherwise', (mode) => {
    const under = square('under', 0, 0, 40, '#0000ff');
    const across = makeShape({ id: 'across', kind: 'path', strokeWidth: 1, fillEnabled: false, points: [{ x: -10, y: 25 }, { x: 70, y: 25 }], width: 80, height: 0 });
    const upper = circle('new', 40, 20, 20, '#0000ff');
    const runs = sharedPaintPartition([under, across], upper, mode, { removeCoveredInk: true })!.background.get(across)!;
    expect(runs.map((run) => run.id)).toEqual(['across', expect.any(String)]);
    expect(runs.reduce((sum, run) => sum + run.width, 0)).toBeCloseTo(80 - 2 * Math.sqrt(375), 1);
    expect(runs.flatMap(stagePointsOf).every((p) => Math.hypot(p.x - 40, p.y - 20) >= 20 - 1e-9)).toBe(true);
    expect(sharedPaintPartition([under, across], upper, mode, { removeCoveredInk: false })).toBeUndefined();
  });

  describe('ink passing a junction of lower fills too closely to be cut in order', () => {
    // The line misses the corner that two squares share, and the corner of the right square, by
    // 2e-13: more than the vertex tolerance, less than 128 machine epsilons along the edges it crosses.
    const left = square('left', 0, 0, 10, '#0000ff');
    const right = square('right', 10, 0, 10, '#0000ff');
    const d = 2e-13;
    const line = makeShape({ id: 'ink', kind: 'path', strokeWidth: 1, fillEnabled: false, points: [{ x: 0, y: 20 + d }, { x: 30, y: -10 + d }], width: 30, height: 30 });
    it.each<[string, { replay?: boolean; requireRefinement?: boolean; far?: boolean }, number | undefined]>([
      ['reports the junctions and answers nothing without the replay', {}, undefined],
      ['cuts the ink at the junctions on the replay', { replay: true }, 2],
      ['answers nothing on a replay required to refine when nothing is close', { replay: true, requireRefinement: true, far: true }, undefined],
    ])('%s', (_name, { far, ...replay }, pieces) => {
      const capture: PartitionCapture = { candidates: [], refined: 0 };
      const ink = far ? { ...line, points: [{ x: 0, y: 21 }, { x: 30, y: -9 }] } : line;
      const result = sharedPaintPartition([left, right], ink, 'ink', undefined, undefined, undefined, { ...replay, capture });
      expect(result?.background.get(right)?.length).toBe(pieces);
      if (far) return;
      expect(capture.candidates).toEqual(expect.arrayContaining([{ x: 10, y: 10 }, { x: 20, y: 0 }]));
      if (!result) return;
      // The ink runs through both corners exactly, and the square it left alone stays as it was.
      expect(result.strokes.flatMap(stagePointsOf)).toEqual(expect.arrayContaining([{ x: 10, y: 10 }, { x: 20, y: 0 }]));
      expect(result.background.has(left)).toBe(false);
      expect(capture.ink).toBe(result.strokes);
      expect(area(capture.fills!)).toBeCloseTo(100, 9);
    });
  });

  it('cuts an axis-parallel ink line in exact order where its crossings are too close to order by parameter', () => {
    // Two fills 1e-12 apart: along a line 200 long their edges are 5e-15 apart in parameter.
    const a = square('a', 0, 0, 10, '#0000ff');
    const b = makeShape({ id: 'b', kind: 'rectangle', x: 10 + 1e-12, y: 0, width: 10, height: 10, fill: '#0000ff' });
    const line = makeShape({ id: 'ink', kind: 'path', strokeWidth: 1, fillEnabled: false, points: [{ x: -90, y: 5 }, { x: 110, y: 5 }], width: 200, height: 0 });
    const result = sharedPaintPartition([a, b], line, 'ink')!;
    expect(result.background.get(a)!.map((piece) => area([piece]))).toEqual([expect.closeTo(50, 9), expect.closeTo(50, 9)]);
    expect(result.background.get(b)!.map((piece) => area([piece]))).toEqual([expect.closeTo(50, 9), expect.closeTo(50, 9)]);
    const xs = result.strokes.flatMap(stagePointsOf).map((p) => p.x);
    expect(xs).toEqual(expect.arrayContaining([10, 10 + 1e-12]));
  });

  it('cuts a slanted ink line in exact order where its crossings with two curved edges are too close to order by parameter', () => {
    // Two fills whose facing edges are the same cubic, 1e-12 apart: along a line 200 long the
    // crossings are about 5e-15 apart in parameter.
    const d = 1e-12;
    const polygon = (id: string, contour: Shape['contours'] extends (infer C)[] | undefined ? C : never) =>
      makeShape({ id, kind: 'polygon', fillRule: 'evenodd', closed: true, fill: '#0000ff', points: [], contours: [contour] });
    const a = polygon('a', [{ x: 0, y: 0 }, { x: 10, y: 0, out: { x: 10.5, y: 3 } }, { x: 10, y: 10, in: { x: 10.5, y: 7 } }, { x: 0, y: 10 }]);
    const b = polygon('b', [{ x: 10 + d, y: 10, out: { x: 10.5 + d, y: 7 } }, { x: 10 + d, y: 0, in: { x: 10.5 + d, y: 3 } }, { x: 20, y: 0 }, { x: 20, y: 10 }]);
    const line = makeShape({ id: 'ink', kind: 'path', strokeWidth: 1, fillEnabled: false, points: [{ x: -90, y: 4 }, { x: 110, y: 6 }], width: 200, height: 2 });
    const result = sharedPaintPartition([a, b], line, 'ink')!;
    expect(result.background.get(a)).toHaveLength(2);
    expect(result.background.get(b)).toHaveLength(2);
    // The line's stops run in order along it, and it meets each fill's curve where the fill's pieces end.
    const xs = result.strokes.flatMap(stagePointsOf).map((p) => p.x);
    const inner = [...new Set(xs.filter((x) => x > 10 && x < 11))].sort((m, n) => m - n);
    expect(inner).toHaveLength(2);
    expect(inner[1] - inner[0]).toBeCloseTo(d, 15);
    for (const [shape, x] of [[a, inner[0]], [b, inner[1]]] as const) {
      expect(result.background.get(shape)!.flatMap(stagePointsOf).some((p) => p.x === x)).toBe(true);
    }
  });

  it.each([
    ['keeps one line where ink is drawn along ink already there', undefined, true],
    ['refuses ink drawn along ink already there when coincident ink is refused', { rejectCoincidentInk: true }, false],
  ])('%s', (_name, options, answers) => {
    const fill = square('fill', 0, 0, 10);
    const along = (id: string, from: number, to: number) =>
      makeShape({ id, kind: 'path', strokeWidth: 1, fillEnabled: false, points: [{ x: from, y: 5 }, { x: to, y: 5 }], width: to - from, height: 0 });
    const lower = along('old', -5, 15);
    const result = sharedPaintPartition([fill, lower], along('new', 0, 20), 'ink', options);
    expect(result !== undefined).toBe(answers);
    if (!result) return;
    // The stretch both lines cover is drawn once: by the old line's runs or by the new one's.
    const covered = [...result.strokes, ...(result.background.get(lower) ?? [lower])].map((line) => line.width);
    expect(covered.reduce((sum, width) => sum + width, 0)).toBeCloseTo(25, 9);
    expect(result.background.get(fill)).toHaveLength(2);
  });

  it('refuses what it cannot partition: strokes on fills and nonzero compounds', () => {
    expect(() => paintRings(makeShape({ kind: 'rectangle', strokeWidth: 2 }))).toThrow('Unsupported paint contour');
    const compound = makeShape({ kind: 'polygon', contours: [[{ x: 0, y: 0 }, { x: 9, y: 0 }, { x: 9, y: 9 }], [{ x: 1, y: 1 }, { x: 2, y: 1 }, { x: 2, y: 2 }]] });
    expect(() => paintRings(compound)).toThrow('Unsupported compound winding');
  });

  it('merges touching paint only when one shape reaches into the other', () => {
    const [a, c] = [square('a', 0, 0, 10), circle('c', 10, 5, 4, '#ff0000')];
    const merged = mergeTouchingPaint(a, c, { remaining: 200_000 });
    expect(merged && area([merged])).toBeCloseTo(area([a, c]) - overlap(a, c), 1);
    expect(mergeTouchingPaint(square('a', 0, 0, 10), square('b', 50, 0, 10), { remaining: 200_000 })).toBeUndefined();
  });

  // In "union" mode the upper shape has the lower shapes' paint: it is rebuilt, cut where they meet it.
  it.each(['paint', 'union'] as const)('conserves area, stays planar, keeps shared vertices identical and answers the same for the same input in mode "%s" (seeded)', { timeout: 20_000 }, (mode) => {
    const random = seededRandom(1811);
    let answered = 0;
    for (let trial = 0; trial < 12; trial += 1) {
      const lowers = [0, 1, 2].map((k) => square(`l${k}`, random() * 60, random() * 60, 20 + random() * 30));
      const paint = mode === 'union' ? '#ff0000' : '#0000ff';
      const upper = trial % 2 === 0 ? circle('u', 30 + random() * 40, 30 + random() * 40, 10 + random() * 20, paint) : square('u', random() * 60, random() * 60, 25, paint);
      const first = sharedPaintPartition(lowers, upper, mode);
      const second = sharedPaintPartition(lowers, upper, mode);
      expect(JSON.stringify(first && [first.foreground, ...first.background.values()])).toBe(JSON.stringify(second && [second.foreground, ...second.background.values()]));
      if (!first) continue;
      answered += 1;
      expect(fineArea(first.foreground)).toBeCloseTo(fineArea(upper), 1);
      for (const [shape, pieces] of first.background) {
        expect(area(pieces)).toBeCloseTo(area([shape]) - overlap(shape, upper), 0);
        // Planar: what is left of a lower shape meets the upper shape only along its outline (up to
        // the sliver that flattening both outlines at 0.0005 can leave along it).
        for (const piece of pieces) expect(fineOverlap(piece, upper)).toBeLessThan(0.0005 * outlineLength(upper));
        expect(properCrossings(pieces)).toBe(0);
      }
      expect(vertexDrift([first.foreground, ...[...first.background.values()].flat()])).toBe(0);
    }
    expect(answered).toBeGreaterThanOrEqual(9);
  });
});

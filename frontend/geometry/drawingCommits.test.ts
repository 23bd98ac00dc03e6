import { describe, expect, it } from 'vitest';
import type { PathPoint, Shape } from '../document/records';
import { fitSelectedContours } from './contourFitting';
import { commitPencilStroke, commitShapeDrawing, type PencilRequest } from './drawingCommits';
import type { GeometryRequest } from './geometryProtocol';
import { checkContourFitAnswer, checkShapeDrawingAnswer } from './geometryRequests';
import { smoothPencilStroke } from './pencilFinishing';
import { shapeFillPolygons } from './shapeFillRegions';
import { multiPolygonArea } from './paintPrecision';
import { makeShape, seededRandom } from './testShapes';
import { normalizeMergedPaint } from './polygonPaintResolution';
import { cloneJson } from '../base/plainData';
import { ask } from './testRequests';

function stroke(points: PathPoint[], id = 'pencil'): Shape {
  return makeShape({ id, kind: 'path', points, width: 0, height: 0, strokeWidth: 2, fillEnabled: false });
}

function wave(n: number, scale = 1): PathPoint[] {
  const random = seededRandom(7);
  return Array.from({ length: n }, (_, i) => ({ x: i * 3 * scale, y: (10 * Math.sign(((i / 10) | 0) % 2 - 0.5) + random()) * scale }));
}


const square = (id: string, x: number, y: number, size: number, fill = '#336699') =>
  makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, fill, drawingMode: 'merge' });

describe('Pencil commits', () => {
  const base = (fields: Partial<PencilRequest> = {}): PencilRequest => ({ stroke: stroke(wave(40)), mode: 'smooth', merge: false, ...fields });

  it.each<[string, Partial<PencilRequest>]>([
    ['smoothing above 200', { smoothing: 201 }],
    ['an unknown mode', { mode: 'brush' }],
    ['a closed stroke', { stroke: { ...stroke(wave(4)), closed: true } }],
    ['a stroke without points', { stroke: stroke([]) }],
    ['a non-finite point', { stroke: stroke([{ x: 0, y: Number.NaN }]) }],
    ['a non-boolean optimise flag', { optimize: 1 as unknown as boolean }],
  ])('refuses %s', (_, fields) => {
    expect(() => commitPencilStroke([], base(fields))).toThrow('Invalid incoming Pencil stroke.');
  });

  it('refuses a bad view scale', () => {
    expect(() => commitPencilStroke([], base({ viewScale: 0 }))).toThrow('Invalid stroke view scale.');
  });

  it('answers a one-point stroke on a merge layer unmerged', () => {
    const key = [square('a', 0, 0, 10)];
    const answer = commitPencilStroke(key, base({ stroke: stroke([{ x: 5, y: 5 }]), merge: true }));
    expect(answer).toMatchObject({ shape: { id: 'pencil', drawingMode: 'merge', fillEnabled: false } });
    expect('shapes' in answer && answer.shapes).toEqual(key);
  });

  it('turns any stroke into its chord in straight mode', () => {
    const answer = commitPencilStroke([], base({ mode: 'straight' }));
    expect(answer.shape.kind).toBe('path');
    expect(answer.shape.points).toHaveLength(2);
  });

  it('keeps the samples with smoothing 0', () => {
    const answer = commitPencilStroke([], base({ smoothing: 0 }));
    expect(answer.shape.kind).toBe('path');
    expect(answer.shape.points).toHaveLength(40);
  });

  it('smooths into a fitted Bézier with fewer nodes than samples', () => {
    const answer = commitPencilStroke([], base({ smoothing: 50 }));
    expect(answer.shape.kind).toBe('bezier');
    expect(answer.shape.nodes!.length).toBeLessThan(40);
  });

  it('smooths a stroke at view scale 4 as one four times larger at scale 1', () => {
    const small = commitPencilStroke([], base({ stroke: stroke(wave(60, 0.25)), viewScale: 4 })).shape;
    const large = smoothPencilStroke(stroke(wave(60)), 50);
    expect(small.nodes!.length).toBe(large.nodes!.length);
    small.nodes!.forEach((node, i) => {
      expect(node.x * 4).toBeCloseTo(large.nodes![i].x + large.x - small.x * 4, 6);
    });
  });

  it('merges a long stroke on a merge layer through the worker', () => {
    const response = ask({ shapes: [square('a', 0, -20, 40)], pencil: { ...base({ merge: true, mode: 'ink' }) } });
    expect('result' in response).toBe(true);
    const result = (response as { result: { shape: Shape; shapes?: Shape[]; retainedOverlap?: true } }).result;
    expect(result.shape.id).toBe('pencil');
  });
});

describe('shape drawing commits', () => {
  it('answers the new shape alone off a merge layer', () => {
    const shape = square('new', 0, 0, 10);
    expect(commitShapeDrawing([square('a', 5, 5, 10)], { shape, merge: false, removeCoveredStrokes: true })).toEqual({ shapes: [shape] });
  });

  it('merges a rectangle over a fill of the same colour into one fill', () => {
    const key = [square('a', 0, 0, 10)];
    const answer = commitShapeDrawing(key, { shape: square('new', 5, 5, 10), merge: true, removeCoveredStrokes: true });
    expect('retainedOverlap' in answer).toBe(false);
    expect(answer.shapes).toHaveLength(1);
    const area = multiPolygonArea(answer.shapes.flatMap((s) => shapeFillPolygons(s)));
    expect(area).toBeCloseTo(175, 6);
  });

  it('cuts a differently coloured fill beneath the new shape', () => {
    const key = [square('a', 0, 0, 10, '#ff0000')];
    const answer = commitShapeDrawing(key, { shape: square('new', 5, 5, 10), merge: true, removeCoveredStrokes: true });
    const areas = answer.shapes.map((s) => multiPolygonArea(shapeFillPolygons(s)));
    expect(areas.reduce((a, b) => a + b, 0)).toBeCloseTo(175, 6);
    expect(answer.shapes.map((s) => s.fill).sort()).toEqual(['#336699', '#ff0000']);
  });

  // Grouped shapes are not planar paint, so the commit reaches the polygon resolution.
  it.each([
    ['hides the ink it covers when covered strokes are removed', true, ['g'], [10, 10], 1],
    ['keeps the covered ink when covered strokes stay', false, ['g'], [10, 20, 10], 2],
    ['keeps ink of another group', true, ['h'], [10, 20, 10], 2],
  ])('a fill drawn over a line of ink %s', (_name, removeCoveredStrokes, inkGroups, inkLengths, fillPieces) => {
    const ink = makeShape({ id: 'ink', kind: 'path', x: 0, y: 0, width: 0, height: 0, strokeWidth: 2, fillEnabled: false, drawingMode: 'merge', groups: inkGroups, points: [{ x: -10, y: 10 }, { x: 30, y: 10 }] });
    const cover = makeShape({ id: 'new', kind: 'rectangle', x: 0, y: 0, width: 20, height: 20, fill: '#00ff00', groups: ['g'] });
    const answer = commitShapeDrawing([ink], { shape: cover, merge: true, removeCoveredStrokes });
    expect('retainedOverlap' in answer).toBe(false);
    const strokes = answer.shapes.filter((shape) => shape.strokeWidth > 0);
    expect(strokes.map((shape) => shape.width).sort()).toEqual([...inkLengths].sort());
    const fills = answer.shapes.filter((shape) => shape.fill === '#00ff00' && shape.strokeWidth === 0);
    expect(fills).toHaveLength(fillPieces);
    expect(fills.reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape)), 0)).toBeCloseTo(400, 6);
  });

  // An empty group path is not planar paint: the commit reaches the painted-over step.
  it.each([
    ['keeps the covered ink above the new fill, dividing it', false, ['fill', 'fill', 'ink', 'outline']],
    ['removes the covered ink', true, ['fill', 'outline']],
  ])('paints a stroked ellipse over a square and a line of ink and %s', (_name, removeCoveredStrokes, top) => {
    const under = square('under', 0, 0, 40, '#0000ff');
    const ink = makeShape({ id: 'ink', kind: 'path', x: 0, y: 0, width: 80, height: 0, strokeWidth: 1, fillEnabled: false, drawingMode: 'merge', points: [{ x: -10, y: 25 }, { x: 70, y: 25 }] });
    const shape = makeShape({ id: 'new', kind: 'ellipse', x: 20, y: 0, width: 40, height: 40, fill: '#ff0000', stroke: '#00ff00', strokeWidth: 2, groups: [] });
    const drawing = { shape, merge: true, removeCoveredStrokes };
    const answer = commitShapeDrawing([under, ink], drawing);
    expect('retainedOverlap' in answer).toBe(false);
    const kinds = answer.shapes.map((s) => (s.fill === '#ff0000' && s.strokeWidth === 0 ? 'fill' : s.stroke === '#00ff00' ? 'outline' : s.strokeWidth > 0 ? 'ink' : 'under'));
    // The old shapes keep their places (the square's piece, the two runs of ink outside); the new artwork follows.
    expect(kinds).toEqual(['under', 'ink', 'ink', ...top]);
    expect(answer.shapes.find((s) => s.fill === '#ff0000')!.id).toBe('new');
    expect(() => checkShapeDrawingAnswer(answer, [under, ink], drawing)).not.toThrow();
  });

  // Painting over needs opaque seam paint and effect-free ink beneath; otherwise the stroked ellipse
  // (curved, so the polygon resolution refuses to straighten it) stays on top, unmerged.
  it.each<[string, Partial<Shape>, Partial<Shape>, boolean]>([
    ['a translucent fill', { opacity: 0.5 }, {}, false],
    ['ink with a blend mode', {}, { blendMode: 'multiply' }, false],
    ['a translucent fill, answered alone when standalone', { opacity: 0.5 }, {}, true],
  ])('keeps a stroked ellipse drawn over %s on top, unmerged', (_name, underFields, inkFields, standalone) => {
    const under = square('under', 0, 0, 40, '#0000ff');
    Object.assign(under, underFields);
    const ink = makeShape({ id: 'ink', kind: 'path', x: 0, y: 0, width: 80, height: 0, strokeWidth: 1, fillEnabled: false, drawingMode: 'merge', points: [{ x: -10, y: 25 }, { x: 70, y: 25 }], ...inkFields });
    const shape = makeShape({ id: 'new', kind: 'ellipse', x: 20, y: 0, width: 40, height: 40, fill: '#ff0000', stroke: '#00ff00', strokeWidth: 2, groups: [] });
    const drawing = { shape, merge: true, removeCoveredStrokes: true };
    const answer = commitShapeDrawing([under, ink], drawing, standalone);
    expect(answer).toMatchObject({ retainedOverlap: true });
    const kept = { ...shape, drawingMode: 'merge' };
    expect(answer.shapes).toEqual(standalone ? [kept] : [under, ink, kept]);
    if (!standalone) expect(() => checkShapeDrawingAnswer(answer, [under, ink], drawing)).not.toThrow();
  });

  it('gives identical output for identical input, apart from new ids', () => {
    const random = seededRandom(3);
    const key = Array.from({ length: 12 }, (_, i) => square(`s${i}`, random() * 50, random() * 50, 5 + random() * 20, i % 2 ? '#ff0000' : '#00ff00'));
    const run = () => commitShapeDrawing(key, { shape: square('new', 20, 20, 25), merge: true, removeCoveredStrokes: true });
    const strip = (shapes: Shape[]) => JSON.stringify(shapes.map(({ id: _id, ...rest }) => rest));
    expect(strip(run().shapes)).toBe(strip(run().shapes));
  });

  it('checks the worker answer before use', () => {
    const drawing = { shape: square('new', 0, 0, 10), merge: true, removeCoveredStrokes: true };
    const key = [square('a', 0, 0, 10)];
    const invalid = 'Geometry worker returned invalid drawing artwork.';
    expect(() => checkShapeDrawingAnswer({ shapes: [key[0], key[0]] }, key, drawing)).toThrow(invalid);
    expect(() => checkShapeDrawingAnswer({ shapes: [square('x', 0, 0, 1)], retainedOverlap: true }, key, drawing)).toThrow(invalid);
    expect(() => checkShapeDrawingAnswer({ shapes: [key[0], { ...drawing.shape, drawingMode: 'merge' }], retainedOverlap: true }, key, drawing)).not.toThrow();
    expect(() => checkShapeDrawingAnswer({ shapes: [square('x', 0, 0, 1)] }, key, { ...drawing, merge: false })).toThrow(invalid);
  });
});

describe('contour fitting', () => {
  const octagon = (id: string, r: number) =>
    makeShape({
      id,
      kind: 'polygon',
      fillRule: 'evenodd',
      closed: true,
      contours: [
        Array.from({ length: 32 }, (_, k) => ({ x: 50 + r * Math.cos((k * Math.PI) / 16), y: 50 + r * Math.sin((k * Math.PI) / 16) })),
        Array.from({ length: 32 }, (_, k) => ({ x: 50 + (r / 2) * Math.cos((-k * Math.PI) / 16), y: 50 + (r / 2) * Math.sin((-k * Math.PI) / 16) })),
      ],
    });

  it('fits a ring with a hole and reports its nesting', () => {
    const key = [octagon('ring', 40), square('other', 200, 0, 5)];
    const answer = fitSelectedContours(key, ['ring'], 0.25);
    expect(answer.fits).toHaveLength(1);
    const [fit] = answer.fits;
    expect(fit.fittedAnchors).toBeLessThan(fit.sourceAnchors);
    expect(fit.depths).toEqual([0, 1]);
    expect(answer.shapes[1]).toEqual(key[1]);
    expect(() => checkContourFitAnswer(answer, key, ['ring'])).not.toThrow();
    expect(() => checkContourFitAnswer({ ...answer, fits: [] }, key, ['ring'])).toThrow('Geometry worker returned an invalid contour fit.');
  });

  it.each<[string, () => unknown]>([
    ['Invalid contour-fit selection', () => fitSelectedContours([octagon('a', 5)], ['a', 'a'])],
    ['Invalid contour-fit selection', () => fitSelectedContours([octagon('a', 5)], [])],
    ['Contour-fit selection is missing artwork', () => fitSelectedContours([octagon('a', 5)], ['b'])],
    [
      'Contour-fit selection exceeds work limits',
      () => {
        const many = Array.from({ length: 65 }, (_, i) => ({ ...octagon(`o${i}`, 5), contours: [octagon('', 5).contours![0].slice(0, 3)] }));
        return fitSelectedContours(many, many.map((s) => s.id));
      },
    ],
    ['Contour fitting requires straight, fill-only even-odd polygon contours', () => fitSelectedContours([square('a', 0, 0, 5)], ['a'])],
    ['Contour fitting requires straight, fill-only even-odd polygon contours', () => fitSelectedContours([{ ...octagon('a', 5), strokeWidth: 1 }], ['a'])],
    ['Contour fitting requires an invertible transform', () => fitSelectedContours([{ ...octagon('a', 5), transform: [1, 2, 2, 4] }], ['a'])],
  ])('refuses with "%s"', (message, run) => {
    expect(run).toThrow(message);
  });

  it('answers through the worker, fit chosen over a bucket', () => {
    const response = ask({ shapes: [octagon('ring', 40)], fit: { selected: ['ring'], tolerance: 0.25 }, bucket: { paint: {}, point: { x: 0, y: 0 }, gap: 0 } });
    expect('result' in response && (response.result as { fits: unknown[] }).fits).toHaveLength(1);
  });
});

describe('Merging a drawn shape against the shapes it meets', () => {
  // Pieces of a normalised merge key: unstroked even-odd polygons of merged paint.
  const piece = (id: string, x: number, y: number, width: number, height: number, fill: string): Shape =>
    makeShape({
      id,
      kind: 'polygon',
      width,
      height,
      fill,
      closed: true,
      fillRule: 'evenodd',
      drawingMode: 'merge',
      contours: [[{ x, y }, { x: x + width, y }, { x: x + width, y: y + height }, { x, y: y + height }]],
    });
  // A key of pieces apart from one another: two below, two beside and one far away.
  const key = [
    piece('red', 0, 0, 20, 20, '#ff0000'),
    piece('green', 30, 0, 20, 20, '#00ff00'),
    piece('blue', 60, 0, 20, 20, '#0000ff'),
    piece('big', 0, 40, 60, 40, '#ff0000'),
    piece('far', 200, 200, 10, 10, '#00ff00'),
  ];
  // Grouped shapes are not planar paint: these commits are answered by the polygon resolution.
  const drawn = (fields: Partial<Shape> & Pick<Shape, 'kind'>): Shape => makeShape({ id: 'new', groups: ['g'], ...fields });
  const line = (points: PathPoint[]) => drawn({ kind: 'path', width: 0, height: 0, strokeWidth: 2, stroke: '#222222', fillEnabled: false, points });
  const box = (x: number, y: number, size: number, fill = '#336699') => drawn({ kind: 'rectangle', x, y, width: size, height: size, fill });
  // The shapes as a list that ignores stacking among disjoint paint and the ids of new pieces.
  const canonical = (shapes: Shape[]) => shapes.map(({ id, ...rest }) => JSON.stringify(key.some((k) => k.id === id) ? { id, ...rest } : rest)).sort();

  it.each<[string, Shape, string[]]>([
    ['a square meeting none', box(120, 120, 10), ['red', 'green', 'blue', 'big', 'far']],
    ['a square meeting one', box(10, 10, 15), ['green', 'blue', 'big', 'far']],
    ['a square meeting many', box(15, 15, 30), ['blue', 'far']],
    ['a square inside a fill', box(20, 50, 10), ['red', 'green', 'blue', 'far']],
    ['a square of a colour it overlaps', box(10, 10, 25, '#00ff00'), ['blue', 'big', 'far']],
    ['a line meeting two fills', line([{ x: -5, y: 10 }, { x: 40, y: 10 }]), ['blue', 'big', 'far']],
  ])('%s leaves the rest of the key as it was and paints what the whole key resolved would', (_name, shape, untouched) => {
    const answer = commitShapeDrawing(key, { shape, merge: true, removeCoveredStrokes: true });
    expect('retainedOverlap' in answer).toBe(false);
    // The shapes the new one does not meet are the key's own records, in their places.
    expect(answer.shapes.filter((s) => key.includes(s)).map((s) => s.id)).toEqual(untouched);
    const keyed = [...key, { ...cloneJson(shape), drawingMode: 'merge' as const }];
    const whole = normalizeMergedPaint(keyed, undefined, true, undefined, new Set([keyed[keyed.length - 1]]));
    expect(canonical(answer.shapes)).toEqual(canonical(whole));
  });

  // The key is checked where the answer replaces it; the records it leaves alone go back as they came.
  it.each<[string, Shape, boolean]>([
    ['refuses a key record with a non-finite number that the new shape meets', box(10, 10, 15), true],
    ['passes a record it does not meet through as it came', box(120, 120, 10), false],
  ])('%s', (_name, shape, refused) => {
    const broken = [{ ...key[0], opacity: NaN }, ...key.slice(1)];
    const commit = () => commitShapeDrawing(broken, { shape, merge: true, removeCoveredStrokes: true });
    if (refused) expect(commit).toThrow('Live motion requires finite original values.');
    else expect(commit().shapes[0]).toBe(broken[0]);
  });
});

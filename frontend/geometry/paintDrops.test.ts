import { afterAll, describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { runGeometryRequest } from './geometryClient';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';
import { setGeometryRunner } from './geometryRequests';
import { cutInkStroke, joinPaintInk } from './inkCuts';
import { findStrokeMerges } from './strokeMerges';
import { multiPolygonArea } from './paintPrecision';
import { paintBoolean, paintIntersection } from './paintBooleans';
import { planarDrop } from './droppedPieces';
import { cutUnderMovedPaint, dropPaint, mergeFillCurves } from './paintDrops';
import { resolvePaintDrop } from './paintDropResolution';
import { normalizeMergedPaint } from './polygonPaintResolution';
import { shapeFillPolygons } from './shapeFillRegions';
import { applyMatrix, shapeMatrix } from './shapeMatrix';
import { verifyCurvedSeams } from './curvedSeams';
import { makeShape, seededRandom } from './testShapes';

// The editor's requests run through the worker's dispatcher in this thread, as structured clones.
let requests: GeometryRequest[] = [];
setGeometryRunner(async (request) => {
  requests.push(request);
  let response: GeometryResponse | undefined;
  handleGeometryRequest(structuredClone(request), (answer) => (response = structuredClone(answer)));
  if (!response || 'error' in response) throw new Error(response ? response.error : 'no answer');
  return response.result;
});
afterAll(() => setGeometryRunner(runGeometryRequest));

const RED = '#ff0000';
const BLUE = '#0000ff';
const circle = (id: string, fill: string, x = 0, y = 0, size = 20): Shape => makeShape({ kind: 'ellipse', id, x, y, width: size, height: size, fill, drawingMode: 'merge' });
const square = (id: string, fill: string, x: number, y: number, size = 10): Shape => makeShape({ kind: 'rectangle', id, x, y, width: size, height: size, fill, drawingMode: 'merge' });
const line = (id: string, from: [number, number], to: [number, number], fields: Partial<Shape> = {}): Shape =>
  makeShape({
    kind: 'path',
    id,
    x: from[0],
    y: from[1],
    width: Math.abs(to[0] - from[0]),
    height: Math.abs(to[1] - from[1]),
    points: [
      { x: 0, y: 0 },
      { x: to[0] - from[0], y: to[1] - from[1] },
    ],
    strokeWidth: 1,
    stroke: '#000000',
    fillEnabled: false,
    drawingMode: 'merge',
    ...fields,
  });

const curved = (shape: Shape) => (shape.contours ?? []).some((contour) => contour.some((node) => node.in || node.out)) || shape.kind === 'ellipse';
const area = (shapes: Shape[]) => multiPolygonArea(shapes.flatMap((shape) => shapeFillPolygons(shape, 0.005)));
const coveredArea = (shapes: Shape[]) => {
  const regions = shapes.map((shape) => shapeFillPolygons(shape, 0.005)).filter((region) => region.length > 0);
  return multiPolygonArea(regions.length === 1 ? regions[0] : paintBoolean('union', regions[0], ...regions.slice(1)));
};

const paintOverlap = (a: Shape, b: Shape) => multiPolygonArea(paintIntersection(shapeFillPolygons(a, 0.005), shapeFillPolygons(b, 0.005)));
const stagePoints = (shape: Shape) => (shape.contours ?? []).flat().map((node) => ({ x: shape.x + node.x, y: shape.y + node.y }));

describe('dropping paint', () => {
  it('joins a red square into the red circle it overlaps, the circle keeping its id and arc', async () => {
    const key = [circle('circle', RED), square('square', RED, 15, 5)];
    const drop = await resolvePaintDrop(key, ['square'], [], ['circle']);
    expect(drop.absorbedFills).toEqual([{ moving: 'square', into: 'circle' }]);
    expect(drop.replacements.get('square')).toEqual(['circle']);
    expect(drop.artwork.map((shape) => shape.id)).toEqual(['circle']);
    expect(curved(drop.artwork[0])).toBe(true);
    expect(area(drop.artwork)).toBeCloseTo(coveredArea(key), 0);
  });

  it('keeps fill ids when asked: the red circle is cut under the red square, not joined', async () => {
    const key = [circle('circle', RED), square('square', RED, 15, 5)];
    const drop = await resolvePaintDrop(key, ['square'], [], ['circle'], { keepFillIds: ['circle'] });
    expect(drop.absorbedFills).toEqual([]);
    expect(drop.artwork.map((shape) => shape.id)).toEqual(['circle', 'square']);
    expect(area(drop.artwork)).toBeCloseTo(coveredArea(key), 0);
  });

  it('cuts a blue circle under a red square without joining them', async () => {
    const key = [circle('circle', BLUE), square('square', RED, 15, 5)];
    const drop = await resolvePaintDrop(key, ['square'], [], ['circle']);
    expect(drop.absorbedFills).toEqual([]);
    expect(drop.artwork.map((shape) => shape.id)).toEqual(['circle', 'square']);
    const [cut] = drop.artwork;
    expect(curved(cut)).toBe(true);
    // The blue paint under the square is gone; together they cover what they covered before.
    expect(area(drop.artwork)).toBeCloseTo(coveredArea(key), 0);
  });

  it('joins each of several moved fills into the fill of its paint it touches', async () => {
    const key = [square('a', RED, 0, 0), square('b', BLUE, 40, 0), square('m1', RED, 8, 2), square('m2', BLUE, 48, 2), square('m3', RED, 100, 100)];
    const drop = await resolvePaintDrop(key, ['m1', 'm2', 'm3'], [], ['a', 'b']);
    expect(drop.absorbedFills).toEqual([
      { moving: 'm1', into: 'a' },
      { moving: 'm2', into: 'b' },
    ]);
    expect(drop.artwork.map((shape) => shape.id)).toEqual(['a', 'b', 'm3']);
    expect(area(drop.artwork)).toBeCloseTo(coveredArea(key), 0);
  });

  it('keeps two red fills apart when a text shape lies between them', () => {
    const text = makeShape({ kind: 'text', id: 'text', x: 100, y: 100 });
    const key = [square('a', RED, 0, 0), text, square('c', RED, 20, 0), square('moved', RED, 8, 2, 14)];
    const drop = dropPaint(key, ['moved'], ['a', 'c'], true);
    expect(drop.absorbedFill).toBeUndefined();
    // Both fills are cut under the moved one and stay separate pieces on their own sides of the text.
    expect(drop.artwork).toHaveLength(4);
    expect(drop.artwork.map((shape) => shape.id)[1]).toBe('text');
    expect(drop.artwork[3].id).toBe('moved');
    expect(area(drop.artwork)).toBeCloseTo(coveredArea(key), 0);
  });

  it('covers the same area after a drop and answers the same geometry for the same input', () => {
    const random = seededRandom(11);
    for (let run = 0; run < 4; run += 1) {
      // A planar sheet of tiles of two colours and a circle dropped somewhere on it.
      const tiles = Array.from({ length: 9 }, (_, k) => square(`t${k}`, random() < 0.5 ? RED : BLUE, (k % 3) * 10, Math.floor(k / 3) * 10));
      const moved = circle('moved', random() < 0.5 ? RED : BLUE, Math.floor(random() * 25), Math.floor(random() * 25), 12);
      const key = [...tiles, moved];
      const eligible = tiles.map((shape) => shape.id);
      const first = dropPaint(key, ['moved'], eligible, true);
      expect(first.preservedDestination).toBe(false);
      expect(area(first.artwork)).toBeCloseTo(coveredArea(key), 0);
      const geometry = (shapes: Shape[]) => JSON.stringify(shapes.map(({ id: _id, ...rest }) => rest));
      expect(geometry(dropPaint(structuredClone(key), ['moved'], eligible, true).artwork)).toBe(geometry(first.artwork));
    }
  });

  it('goes on without the planar drop when the planar drop declines', async () => {
    requests = [];
    const text = makeShape({ kind: 'text', id: 'label', x: 0, y: 0 });
    const key = [square('a', BLUE, 0, 0), text, square('moved', RED, 5, 5)];
    const drop = await resolvePaintDrop(key, ['moved', 'label'], [], ['a'], { planar: true });
    expect(requests.map((request) => Object.keys(request).find((key) => key === 'planarDrop' || key === 'editedPieces'))).toEqual(['planarDrop', 'editedPieces']);
    expect(drop.artwork.map((shape) => shape.id)).toContain('moved');
    expect(planarDrop(key, { moved: ['label'], eligible: ['a'] })).toBeNull();
  });

  // A moved fill over a same-paint fill and a fill of another paint: one shared partition cuts
  // both, and the top fill of the moved paint takes the joined shape.
  it.each([
    ['a square over two circles', circle('b', BLUE, 0, 0, 10), circle('r', RED, 10, 0, 10), square('m', RED, 7, 2, 6)],
    ['a circle over two squares', square('b', BLUE, 0, 0), square('r', RED, 10, 0), circle('m', RED, 7, 2, 6)],
    ['a square over a square and a circle', square('b', BLUE, 0, 0), circle('r', RED, 10, 0, 10), square('m', RED, 7, 2, 6)],
  ])('joins %s into the fill of its paint, which keeps its id and its pivot on the stage', (_name, other, own, moving) => {
    const key = [other, { ...own, pivot: { x: 5, y: 5 } }, moving];
    const drop = dropPaint(structuredClone(key), ['m'], ['b', 'r'], true);
    expect(drop).toMatchObject({ absorbedFill: { moving: 'm', into: 'r' }, preservedDestination: false });
    expect(drop.artwork.map((shape) => shape.id)).toEqual(['b', 'r']);
    const joined = drop.artwork[1];
    expect(joined.fill).toBe(RED);
    expect(applyMatrix(shapeMatrix(joined), joined.pivot!)).toEqual({ x: 15, y: 5 });
    expect(area(drop.artwork)).toBeCloseTo(coveredArea(key), 1);
    expect(area([drop.artwork[0]])).toBeCloseTo(area([other]) - paintOverlap(other, moving), 1);
    expect(() => verifyCurvedSeams(key, drop.artwork)).not.toThrow();
  });

  it('removes the merged ink a dropped fill covers and ends the ink it crosses on its outline', () => {
    const key = [square('b', BLUE, 0, 0, 20), line('covered', [3, 10], [6, 10]), line('crossing', [8, 12], [18, 12]), circle('m', RED, 1, 5, 10)];
    const drop = dropPaint(key, ['m'], ['b', 'covered', 'crossing'], true);
    expect(drop.artwork.map((shape) => shape.id)).toEqual(['b', 'crossing', 'm']);
    const [holed, crossing] = drop.artwork;
    const start = { x: crossing.x + crossing.points[0].x, y: crossing.y + crossing.points[0].y };
    expect(start.x).toBeGreaterThan(10.5);
    // The ink's new end is a vertex of the hole the drop cut: the same point in both, bit for bit.
    expect(stagePoints(holed)).toContainEqual(start);
    expect(area([holed])).toBeCloseTo(400 - area([circle('m', RED, 1, 5, 10)]), 1);
  });

  it('retries the join with seam healing when the first union of a curved drop would straighten a curve', () => {
    const key = [square('t1', RED, 10, 0), circle('t3', BLUE, 10, 10, 10), circle('m', BLUE, 19, 8, 8)];
    const drop = dropPaint(key, ['m'], ['t1', 't3'], true);
    expect(drop).toMatchObject({ absorbedFill: { moving: 'm', into: 't3' }, preservedDestination: false });
    expect(drop.artwork.map((shape) => shape.id)).toEqual(['t1', 't3']);
    expect(curved(drop.artwork[1])).toBe(true);
    expect(area(drop.artwork)).toBeCloseTo(coveredArea(key), 1);
    expect(() => verifyCurvedSeams(key, drop.artwork)).not.toThrow();
  });

  it('cuts each destination shape under the moved fill on its own when cutting them together would straighten a curve', () => {
    // The circle touches the red square's right edge at one point: that square stays whole, the blue one is cut.
    const key = [square('a', BLUE, 0, 0), square('b', RED, 0, 10), circle('m', '#00ff00', 4, 9, 6)];
    const drop = dropPaint(key, ['m'], ['a', 'b'], false);
    expect(drop.preservedDestination).toBe(true);
    expect(drop.artwork.map((shape) => [shape.id, shape.kind])).toEqual([
      ['a', 'polygon'],
      ['b', 'rectangle'],
      ['m', 'ellipse'],
    ]);
    expect(curved(drop.artwork[0])).toBe(true);
    expect(area([drop.artwork[0]])).toBeCloseTo(100 - paintOverlap(key[0], key[2]), 1);
  });

  it('joins a moved fill touching a fill of its paint from inside, the polygon union getting its curves back', () => {
    // The circles touch at one point, where the exact union declines; the flattened union is restored.
    const key = [circle('a', BLUE, 0, 0, 10), circle('m', BLUE, 1, 2, 8)];
    const cut = cutUnderMovedPaint(key, ['m'], ['a'], true);
    expect(cut.absorbedFill).toEqual({ moving: 'm', into: 'a' });
    expect(cut.artwork.map((shape) => shape.id)).toEqual(['a']);
    expect(curved(cut.artwork[0])).toBe(true);
    expect(area(cut.artwork)).toBeCloseTo(area([key[0]]), 1);
    expect(() => verifyCurvedSeams(key, cut.artwork)).not.toThrow();
  });

  it('refuses a moved id that is not in the key exactly once', () => {
    expect(() => dropPaint([square('a', RED, 0, 0)], ['gone'], ['a'], true)).toThrow('The original moved artwork changed.');
  });
});

describe('vacated ink', () => {
  it('heals a fill the moved line used to divide in two', async () => {
    const divider = line('line', [10, 0], [10, 10]);
    const moved = { ...divider, x: 50 };
    const key = [square('left', RED, 0, 0), square('right', RED, 10, 0), moved];
    const drop = await resolvePaintDrop(key, ['line'], [], ['left', 'right'], { vacatedInk: [divider] });
    expect(drop.fillReplacements.get('right')).toEqual(['left']);
    expect(drop.artwork.map((shape) => shape.id)).toEqual(['left', 'line']);
    expect(area(drop.artwork)).toBeCloseTo(200, 3);
  });
});

describe('ink cuts', () => {
  const ring = circle('circle', RED);
  const across = line('ink', [-5, 10], [25, 10]);

  it('cuts a fill the ink crosses, keeping the curves of both halves', () => {
    const cut = cutInkStroke([ring], across);
    expect(cut).toBeDefined();
    const halves = cut!.background.get(ring)!;
    expect(halves).toHaveLength(2);
    expect(halves[0].id).toBe('circle');
    expect(halves.every(curved)).toBe(true);
    expect(area(halves)).toBeCloseTo(area([ring]), 1);
  });

  it('cuts a line of ink lying on top of the key into the paint when the key is resolved', () => {
    const resolved = normalizeMergedPaint([ring, across]);
    const fills = resolved.filter((shape) => shape.fill === RED && shape.kind === 'polygon');
    expect(fills).toHaveLength(2);
    expect(fills.every(curved)).toBe(true);
    expect(resolved.filter((shape) => shape.fillEnabled === false).length).toBeGreaterThan(0);
  });

  it('replays a cut that passes the corner two fills share too closely, cutting the ink at that corner', () => {
    const left = square('left', BLUE, 0, 0);
    const right = square('right', BLUE, 10, 0);
    const d = 2e-13;
    const grazing = line('ink', [0, 20 + d], [30, -10 + d]);
    const cut = cutInkStroke([left, right], grazing, undefined, undefined, true)!;
    expect(cut.background.get(right)).toHaveLength(2);
    expect(cut.background.has(left)).toBe(false);
    expect(cut.strokes.map((stroke) => stroke.points.map((p) => [stroke.x + p.x, stroke.y + p.y]))).toContainEqual([
      [10, 10],
      [20, 0],
    ]);
  });

  it('declines a straight cut unless forced, and answers pieces per source when joining', () => {
    const plain = square('sq', RED, 0, 0, 20);
    expect(cutInkStroke([plain], across)).toBeUndefined();
    const joined = joinPaintInk([plain, across], ['ink']);
    expect(joined.map((entry) => entry.source)).toEqual([0, 1]);
    expect(joined[0].pieces.map((piece) => piece.id)[0]).toBe('sq');
    expect(joined[0].pieces).toHaveLength(2);
  });

  it('answers the ink cut of one edited line over drop-eligible paint', async () => {
    const drop = await resolvePaintDrop([ring, across], ['ink'], [], ['circle']);
    const halves = drop.fillReplacements.get('circle')!;
    expect(halves).toHaveLength(2);
    expect(drop.artwork.filter((shape) => shape.kind === 'polygon')).toHaveLength(2);
  });

  it('cuts fills with placed ink that moved together with other pieces', async () => {
    const blue = square('sq', BLUE, 100, 100);
    const drop = await resolvePaintDrop([ring, blue, across], ['sq', 'ink'], [], ['circle'], { cutPlacedInk: true });
    expect(drop.fillReplacements.get('circle')).toHaveLength(2);
    expect(drop.strokeReplacements.get('ink')!.length).toBeGreaterThan(1);
    expect(drop.artwork.map((shape) => shape.id)).toContain('sq');
    expect(area(drop.artwork.filter((shape) => shape.fill === RED))).toBeCloseTo(area([ring]), 0);
  });

  it('joins an edited stroke with the destination stroke it meets end to end', () => {
    const a = line('a', [0, 0], [10, 0]);
    const b = line('b', [10, 0], [10, 10]);
    const other = line('c', [10, 10], [30, 10], { stroke: '#00ff00' });
    const merges = findStrokeMerges([a, b, other], ['b'], ['a', 'c']);
    expect(merges).toHaveLength(1);
    expect(merges[0].sources).toEqual([0, 1]);
    expect(merges[0].strokes[0].points).toHaveLength(3);
  });
});

describe('stroke merges re-cut as moved ink', () => {
  const arc = (id: string, from: [number, number], to: [number, number]): Shape =>
    makeShape({
      kind: 'bezier',
      id,
      x: 0,
      y: 0,
      width: 20,
      height: 10,
      nodes: [
        { x: from[0], y: from[1], out: { x: from[0] + 3, y: from[1] + 5 } },
        { x: to[0], y: to[1], in: { x: to[0] - 3, y: to[1] + 5 } },
      ],
      strokeWidth: 1,
      stroke: '#000000',
      fillEnabled: false,
      drawingMode: 'merge',
    });
  it.each([
    ['two Bézier strokes meeting end to end become one Bézier stroke', [arc('a', [0, 0], [10, 0]), arc('b', [10, 0], [20, 0])], ['bezier']],
    ['a default cap and an explicit round cap join', [line('a', [0, 0], [10, 0], { strokeCap: 'round' }), line('b', [10, 0], [20, 5])], ['path']],
    ['a stroke crossing another is cut where they cross', [line('a', [0, 5], [20, 5]), line('b', [10, 0], [10, 10])], ['path', 'path', 'path', 'path']],
  ])('%s', (_name, key, kinds) => {
    const [merge] = findStrokeMerges(key, ['b'], ['a']);
    expect(merge.sources).toEqual([0, 1]);
    expect(merge.strokes.map((stroke) => stroke.kind)).toEqual(kinds);
    expect(merge.strokes.every((stroke) => stroke.drawingMode === 'merge' && stroke.fillEnabled === false && !['a', 'b'].includes(stroke.id))).toBe(true);
  });

  it('leaves strokes that do not meet apart', () => {
    expect(findStrokeMerges([line('a', [0, 0], [10, 0]), line('b', [0, 5], [10, 5])], ['b'], ['a'])).toEqual([]);
  });
});

describe('new fills with exact curves', () => {
  it('joins a new circle into a touching fill of its paint and cuts a fill of another', () => {
    const red = circle('new', RED);
    const fill = square('a', RED, 15, 5);
    const joined = mergeFillCurves([fill, red], red);
    // The shared partition's foreground takes the new fill's place: one piece covering both.
    expect(joined?.map((shape) => shape.id)).toEqual(['new']);
    expect(area(joined!)).toBeCloseTo(coveredArea([fill, red]), 0);
    expect(curved(joined![0])).toBe(true);
    const blue = square('b', BLUE, 15, 5);
    const newFill = circle('new', RED);
    const cut = mergeFillCurves([blue, newFill], newFill);
    expect(cut?.map((shape) => shape.id)).toEqual(['b', 'new']);
  });

  it('removes the ink a new curved fill covers when asked, and keeps it above the fill otherwise', () => {
    const ink = line('ink', [4, 10], [16, 10]);
    const blue = circle('b', BLUE, 10, 0);
    const painted = circle('new', RED);
    const removed = mergeFillCurves([blue, ink, painted], painted, { removeCoveredInk: true });
    expect(removed?.some((shape) => shape.id === 'ink')).toBe(false);
    expect(removed?.[removed.length - 1].id).toBe('new');
    expect(area(removed!.filter((shape) => shape.fill === BLUE))).toBeCloseTo(coveredArea([blue, circle('new', RED)]) - area([circle('new', RED)]), 0);
    const newFill = circle('new', RED);
    const kept = mergeFillCurves([blue, ink, newFill], newFill, {});
    expect(kept?.map((shape) => shape.id).slice(-2)).toEqual(['new', 'ink']);
  });

  it('answers only the new ellipse when it covers two overlapping rectangles of its paint', () => {
    const ellipse = circle('new', RED, -10, -10, 60);
    expect(mergeFillCurves([square('a', RED, 5, 5, 12), square('b', RED, 12, 12, 12), ellipse], ellipse)?.map((shape) => shape.id)).toEqual(['new']);
  });

  it('gives a rectangle that holds the new fill strictly inside a hole with the fill’s curves', () => {
    const sheet = square('sheet', BLUE, 0, 0, 100);
    const newFill = circle('new', RED, 40, 40, 20);
    const result = mergeFillCurves([sheet, newFill], newFill)!;
    expect(result).toHaveLength(2);
    const [holed] = result;
    expect(holed).toMatchObject({ kind: 'polygon', fillRule: 'evenodd' });
    expect(holed.contours).toHaveLength(2);
    expect(curved({ ...holed, contours: [holed.contours![1]] })).toBe(true);
    expect(area([holed])).toBeCloseTo(10000 - area([newFill]), 0);
  });
});

describe('new fills that the exact overlay does not place', () => {
  // A closed Bézier contour: a lens with curved sides.
  const lens = (id: string, fill: string, x: number, y: number): Shape =>
    makeShape({
      kind: 'polygon',
      id,
      x,
      y,
      width: 20,
      height: 10,
      fill,
      fillRule: 'evenodd',
      closed: true,
      drawingMode: 'merge',
      contours: [
        [
          { x: 0, y: 5, in: { x: 6, y: 12 }, out: { x: 6, y: -2 } },
          { x: 20, y: 5, in: { x: 14, y: -2 }, out: { x: 14, y: 12 } },
        ],
      ],
    });

  it('cuts a rectangle of another paint along the outline of a contoured fill lying inside it, keeping the rectangle', () => {
    const sheet = square('sheet', BLUE, 0, 0, 100);
    const newFill = lens('new', RED, 40, 40);
    const result = mergeFillCurves([sheet, newFill], newFill)!;
    expect(result.map((shape) => shape.id)).toEqual(['sheet', 'new']);
    const [holed] = result;
    expect(holed).toMatchObject({ kind: 'polygon', fillRule: 'evenodd' });
    expect(holed.contours).toHaveLength(2);
    expect(area([holed])).toBeCloseTo(10000 - area([newFill]), 1);
    expect(() => verifyCurvedSeams([sheet, newFill], result)).not.toThrow();
  });

  it('joins a new fill with an overlapping fill of its paint, the short arcs of the union counting as curves', () => {
    const below = circle('below', BLUE, 0, 0, 10);
    const newFill = circle('new', BLUE, 4, 4, 12);
    const result = mergeFillCurves([below, newFill], newFill)!;
    expect(result.map((shape) => shape.id)).toEqual(['new']);
    expect(result.every(curved)).toBe(true);
    expect(area(result)).toBeCloseTo(coveredArea([below, newFill]), 1);
    expect(() => verifyCurvedSeams([below, newFill], result)).not.toThrow();
  });
});

describe('selected artwork', () => {
  it('carries the selection on to the pieces made from selected shapes', async () => {
    const { requestSelectedArtwork } = await import('./geometryRequests');
    const key = [square('a', BLUE, 0, 0), square('b', RED, 5, 5)];
    const answer = await requestSelectedArtwork(key, ['b'], true);
    expect(answer.selected.length).toBeGreaterThan(0);
    const selected = answer.artwork.filter((shape) => answer.selected.includes(shape.id));
    expect(selected.every((shape) => shape.fill === RED)).toBe(true);
    expect(area(answer.artwork)).toBeCloseTo(coveredArea(key), 0);
  });

  // Grouped shapes are not planar paint: the selection is carried through the polygon resolution.
  it.each([
    ['a fill merged with an unselected one of its colour', ['b'], (shape: Shape) => shape.fill === RED && shape.strokeWidth === 0, 1],
    ['a line of ink cutting a fill', ['ink'], (shape: Shape) => shape.strokeWidth > 0, 3],
  ])('selects the pieces made from %s and no others', (_name, selected, isFromSelection, count) => {
    const grouped = (shape: Shape): Shape => ({ ...shape, groups: ['g'] });
    const key = [
      grouped(square('a', RED, 0, 0)),
      grouped(square('b', RED, 5, 5)),
      grouped(square('apart', BLUE, 50, 50)),
      grouped(square('c', BLUE, 30, 0)),
      grouped(line('ink', [25, 5], [45, 5], { stroke: '#000000', strokeWidth: 1, fillEnabled: false })),
    ];
    const posted: GeometryResponse[] = [];
    handleGeometryRequest({ id: 1, shapes: key, selectedArtwork: selected, preserveStrokeCurves: false }, (response) => posted.push(response));
    const answer = (posted[0] as { result: { artwork: Shape[]; selected: string[] } }).result;
    const chosen = answer.artwork.filter((shape) => answer.selected.includes(shape.id));
    expect(chosen).toHaveLength(count);
    expect(chosen.every(isFromSelection)).toBe(true);
    expect(answer.artwork.filter(isFromSelection)).toHaveLength(count);
  });

  it('drops the selection onto drop-eligible paint', async () => {
    const { requestSelectedArtwork } = await import('./geometryRequests');
    const key = [circle('circle', RED), square('square', RED, 15, 5)];
    const answer = await requestSelectedArtwork(key, ['square'], false, undefined, undefined, ['circle']);
    expect(answer).toMatchObject({ selected: ['circle'], absorbedFill: { moving: 'square', into: 'circle' } });
  });

  const key = [square('a', BLUE, 0, 0)];
  it.each([
    ['a repeated selected id', ['a', 'a'], undefined, 'Invalid original artwork selection.'],
    ['a selected id that is gone', ['z'], undefined, 'The original selected artwork changed.'],
    ['moved artwork without the selection', ['a'], [], 'The original moved artwork changed.'],
  ])('refuses %s', (_name, selected, movedArtwork, message) => {
    const posted: GeometryResponse[] = [];
    handleGeometryRequest({ id: 1, shapes: key, selectedArtwork: selected, preserveStrokeCurves: true, movedArtwork }, (response) => posted.push(response));
    expect(posted).toEqual([{ id: 1, error: message }]);
  });

  it('merges edited pieces into the key when nothing is drop-eligible', async () => {
    const { requestEditedPieces } = await import('./geometryRequests');
    const key = [square('a', RED, 0, 0), square('b', RED, 5, 0)];
    const answer = await requestEditedPieces(key, ['b'], {});
    expect(answer.clearMargin).toBe(true);
    expect(area(answer.artwork)).toBeCloseTo(150, 0);
  });
});

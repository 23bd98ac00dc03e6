import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';
import { checkLayerArtwork } from './geometryRequests';
import { normalizeMergedPaint } from './polygonPaintResolution';
import { paintBoolean } from './paintBooleans';
import { multiPolygonArea, pairRingArea } from './paintPrecision';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape } from './testShapes';

const circle = (id: string, cx: number, cy: number, r: number, fill = '#ff0000'): Shape =>
  makeShape({ id, kind: 'ellipse', x: cx - r, y: cy - r, width: 2 * r, height: 2 * r, fill, drawingMode: 'merge' });

function normalize(shapes: Shape[]): GeometryResponse {
  let response: GeometryResponse | undefined;
  handleGeometryRequest({ id: 1, shapes, preserveStrokeCurves: true } as GeometryRequest, (answer) => (response = answer));
  return structuredClone(response!);
}

describe('the worker normalisation of a whole key', () => {
  it('answers two overlapping circles as one piece and a shape they do not meet by its index', () => {
    const far = circle('far', 100, 100, 5, '#0000ff');
    const shapes = [far, circle('a', 0, 0, 10), circle('b', 12, 0, 10)];
    const response = normalize(shapes);
    expect('result' in response).toBe(true);
    const artwork = checkLayerArtwork((response as { result: unknown }).result, shapes);
    expect(artwork).toHaveLength(2);
    expect(artwork[0]).toBe(far);
    expect(artwork[1].kind).toBe('polygon');
  });

  it("resolves fills by painter's subtraction in the fallback", () => {
    const under = circle('under', 50, 50, 40);
    const cover = makeShape({ id: 'cover', kind: 'rectangle', x: 40, y: 30, width: 20, height: 20, fill: '#00ff00', drawingMode: 'merge' });
    const artwork = normalizeMergedPaint([under, cover]);
    const area = (fill: string) => artwork.filter((s) => s.fill === fill).reduce((sum, s) => sum + multiPolygonArea(shapeFillPolygons(s)), 0);
    expect(area('#00ff00')).toBeCloseTo(400, 3);
    expect(area('#ff0000')).toBeCloseTo(multiPolygonArea(shapeFillPolygons(under)) - 400, 1);
    expect(artwork.map((s) => s.fill)).toEqual(['#ff0000', '#00ff00']);
    expect(() => normalizeMergedPaint([under, makeShape({ id: 't', kind: 'text' })])).toThrow('Text must stay on an object-drawing layer.');
  });

  it('refuses a blended shape in the fallback with its sentence', { timeout: 20_000 }, () => {
    const many = makeShape({ id: 'many', kind: 'polygon', drawingMode: 'merge', points: Array.from({ length: 20_001 }, (_, k) => ({ x: k, y: k % 2 })) });
    const blended = makeShape({ id: 'b', kind: 'rectangle', blendMode: 'multiply', drawingMode: 'merge' });
    expect(normalize([many, blended])).toEqual({ id: 1, error: 'Restore Normal blending before converting the object to merged paint.' });
  });
});

describe('a piece whose self-touching outline the sweep cannot xor', () => {
  // The outline of a merged piece from a Brush layer: one ring of 1,435 edges that touches itself, filled
  // even-odd, whose triangle fans fail the sweep and hold slivers that round to a line at paint precision.
  const ring = JSON.parse(readFileSync(new URL('./fixtures/selfTouchingPaintRing.json', import.meta.url), 'utf8')) as [number, number][];
  const piece = makeShape({
    id: 'piece',
    kind: 'polygon',
    fillRule: 'evenodd',
    closed: true,
    fill: '#2a9d8f',
    drawingMode: 'merge',
    contours: [ring.map(([x, y]) => ({ x, y }))],
  });
  const ringArea = Math.abs(pairRingArea([...ring, ring[0]]));

  it('has the paint its ring encloses', () => {
    expect(multiPolygonArea(shapeFillPolygons(piece))).toBeCloseTo(ringArea, 6);
  });

  it('keeps a rectangle drawn over it when the key is normalised', () => {
    const rectangle = makeShape({ id: 'drawn', kind: 'rectangle', x: 1100, y: 900, width: 60, height: 40, fill: '#6d5efc', drawingMode: 'merge' });
    const shapes = [piece, rectangle];
    const response = normalize(shapes);
    expect('error' in response ? response.error : '').toBe('');
    const artwork = checkLayerArtwork((response as { result: unknown }).result, shapes);
    const paintOf = (fill: string) => artwork.filter((shape) => shape.fill === fill).reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape)), 0);
    expect(paintOf('#6d5efc')).toBeCloseTo(2400, 6);
    const both = paintBoolean('union', shapeFillPolygons(piece), shapeFillPolygons(rectangle));
    expect(paintOf('#2a9d8f') + paintOf('#6d5efc')).toBeCloseTo(multiPolygonArea(both), 2);
  });
});

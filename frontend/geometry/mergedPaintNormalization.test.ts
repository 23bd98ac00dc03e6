import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';
import { checkLayerArtwork } from './geometryRequests';
import { normalizeMergedPaint } from './polygonPaintResolution';
import { multiPolygonArea } from './paintPrecision';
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

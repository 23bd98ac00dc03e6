import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryResponse } from './geometryProtocol';
import { convertStrokeToFill } from './strokeConversion';
import { makeShape, ringArea } from './testShapes';

const outlineArea = (pieces: Shape[]) =>
  pieces.reduce((sum, piece) => sum + (piece.contours ?? []).reduce((inner, contour) => inner + Math.abs(ringArea(contour)), 0), 0);

describe('stroke to fill', () => {
  it('gives an unfilled stroke pieces that keep its id on the first one', () => {
    const stroke = makeShape({ kind: 'path', id: 's', width: 20, height: 0, strokeWidth: 2, stroke: '#ff0000', fillEnabled: false, points: [{ x: 0, y: 0 }, { x: 20, y: 0 }] });
    const pieces = convertStrokeToFill(stroke);
    expect(pieces).toHaveLength(1);
    expect(pieces[0]).toMatchObject({ id: 's', kind: 'polygon', fill: '#ff0000', fillEnabled: true, strokeWidth: 0 });
    // A 20 × 2 band with round caps of radius 1.
    expect(outlineArea(pieces)).toBeGreaterThan(40);
    expect(outlineArea(pieces)).toBeLessThan(40 + Math.PI + 0.1);
  });

  it('keeps a filled, stroked rectangle without stroke and adds its outline with new ids', () => {
    const rectangle = makeShape({ kind: 'rectangle', id: 'r', width: 10, height: 10, strokeWidth: 2, stroke: '#00ff00', fill: '#0000ff' });
    const [kept, ...outline] = convertStrokeToFill(rectangle);
    expect(kept).toEqual({ ...rectangle, strokeWidth: 0 });
    expect(outline.length).toBeGreaterThan(0);
    for (const piece of outline) expect(piece).toMatchObject({ kind: 'polygon', fill: '#00ff00', strokeWidth: 0 });
    expect(new Set(outline.map((piece) => piece.id)).size).toBe(outline.length);
    expect(outline.some((piece) => piece.id === 'r')).toBe(false);
    // The ring of the outline has a hole where the fill stays.
    expect(outline[0].contours!.length).toBe(2);
  });

  it('replaces only the listed shapes in the worker answer', () => {
    const fill = makeShape({ kind: 'rectangle', id: 'fill', x: 50 });
    const stroke = makeShape({ kind: 'path', id: 's', strokeWidth: 2, fillEnabled: false, points: [{ x: 0, y: 0 }, { x: 20, y: 0 }] });
    const posted: GeometryResponse[] = [];
    handleGeometryRequest({ id: 1, shapes: [stroke, fill], convert: ['s'] }, (response) => posted.push(response));
    const answer = (posted[0] as { result: Shape[] }).result;
    expect(answer.map((shape) => shape.id)).toEqual(['s', 'fill']);
    expect(answer[0].kind).toBe('polygon');
    expect(answer[1]).toBe(fill);
  });
});

import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Point, Shape } from '../document/records';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { splitInkEdge } from './bucketTool';

const stagePoints = (shape: Shape): Point[] => (shape.nodes ?? []).map((node) => applyMatrix(shapeMatrix(shape), node));
const near = (a: Point, b: Point) => Math.abs(a.x - b.x) < 1e-6 && Math.abs(a.y - b.y) < 1e-6;

describe('the Ink bottle on one edge of a primitive', () => {
  const box = rectangle('box', { x: 100, y: 50, width: 40, height: 20, stroke: '#111111', strokeWidth: 2, fill: '#ff0000' });
  const oval = rectangle('oval', { kind: 'ellipse', x: 100, y: 50, width: 40, height: 20, stroke: '#111111', strokeWidth: 2, fill: '#ff0000' });
  it.each([
    // The rectangle's left side, between its two left corners.
    ['rectangle', box, { x: 100.5, y: 61 }, [{ x: 100, y: 70 }, { x: 100, y: 50 }]],
    // The oval's right quarter below its widest point, between the right and the bottom anchors.
    ['oval', oval, { x: 137.3, y: 67.2 }, [{ x: 140, y: 60 }, { x: 120, y: 70 }]],
  ])('splits the clicked %s edge out with the new stroke and keeps the fill and the rest', (_, shape, point, ends) => {
    const pieces = splitInkEdge(shape, point, 4, '#00ff00', 5)!;
    expect(pieces).toBeDefined();
    const [fill, rest, edge] = pieces;
    expect(pieces).toHaveLength(3);
    // The fill stays the primitive, without its stroke.
    expect(fill).toMatchObject({ id: shape.id, kind: shape.kind, strokeWidth: 0, fill: '#ff0000' });
    // The rest of the outline is one open stroke in the old paint, from one end of the edge round to the other.
    expect(rest).toMatchObject({ kind: 'bezier', stroke: '#111111', strokeWidth: 2, fillEnabled: false });
    expect(rest.closed).toBeFalsy();
    expect(rest.nodes).toHaveLength(4);
    // The clicked edge is the last piece: an open stroke between the two anchors in the new paint.
    expect(edge).toMatchObject({ kind: 'bezier', stroke: '#00ff00', strokeWidth: 5, fillEnabled: false });
    expect(edge.closed).toBeFalsy();
    const got = stagePoints(edge);
    expect(got).toHaveLength(2);
    expect(ends.every((end) => got.some((p) => near(p, end)))).toBe(true);
    expect(new Set(pieces.map((piece) => piece.id)).size).toBe(3);
  });

  it('does nothing when the click misses every edge', () => {
    expect(splitInkEdge(box, { x: 120, y: 60 }, 4, '#00ff00', 5)).toBeUndefined();
    expect(splitInkEdge(oval, { x: 101, y: 51 }, 1, '#00ff00', 5)).toBeUndefined();
  });
});

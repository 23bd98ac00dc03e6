import { describe, expect, it } from 'vitest';
import { hypot } from '../base/deterministicMath';
import type { Point, Shape } from '../document/records';
import { verifyCurvedSeams } from './curvedSeams';
import { cubicPoint, splitCubic } from './flattening';
import type { Cubic } from './geometryTypes';
import { dropPaint } from './paintDrops';
import type { PaintEdge } from './paintEdges';
import { fillShapeFromRings, paintRings } from './paintRings';
import { makeShape } from './testShapes';

const BLUE = '#0000ff';
const circle = (id: string, x: number, y: number, size: number): Shape => makeShape({ kind: 'ellipse', id, x, y, width: size, height: size, fill: BLUE, drawingMode: 'merge' });

const key = () => [circle('a', 0, 0, 10), circle('m', 4, 4, 12)];
const joined = dropPaint(key(), ['m'], ['a'], true).artwork;

const line = (a: Point, b: Point): PaintEdge => ({ curve: [a, a, b, b], cubic: false });
const chordCubic = (a: Point, b: Point): PaintEdge => ({ curve: [a, cubicPoint([a, a, b, b], 1 / 3), cubicPoint([a, a, b, b], 2 / 3), b], cubic: true });
const length = ([a, , , b]: Cubic) => hypot(b.x - a.x, b.y - a.y);

/** The joined fill with the first `arc` units of its first curved edge (all of it when longer) replaced by `head`. */
function withHead(arc: number, head: (piece: Cubic) => PaintEdge[]): Shape[] {
  const rings = paintRings(joined[0]);
  const ring = rings[0];
  const at = ring.findIndex((edge) => edge.cubic);
  const whole = ring[at].curve;
  if (arc >= length(whole)) ring.splice(at, 1, ...head(whole));
  else {
    const [first, rest] = splitCubic(whole, arc / length(whole));
    ring.splice(at, 1, ...head(first), { curve: rest, cubic: true });
  }
  return [fillShapeFromRings(joined[0], rings)];
}

describe('the curved-seam proof', () => {
  it('joins a circle dropped onto an overlapping circle of its paint into one curved fill that passes the proof', () => {
    expect(joined.map((shape) => shape.id)).toEqual(['a']);
    expect(joined[0].contours!.flat().some((node) => node.in || node.out)).toBe(true);
    expect(() => verifyCurvedSeams(key(), joined)).not.toThrow();
  });

  // A piece a tenth of a unit long looks straight at paint precision, yet it is a piece of the arc.
  it.each([
    ['the short arc piece itself', (piece: Cubic) => [{ curve: piece, cubic: true }]],
    ['the short arc piece as a cubic on its chord', (piece: Cubic) => [chordCubic(piece[0], piece[3])]],
    ['the short arc piece as a line', (piece: Cubic) => [line(piece[0], piece[3])]],
  ])('accepts %s as a piece of the original curve', (_name, head) => {
    expect(() => verifyCurvedSeams(key(), withHead(0.1, head))).not.toThrow();
  });

  it.each([
    ['a whole arc as a line', Infinity, (piece: Cubic) => [line(piece[0], piece[3])]],
    ['a whole arc as a cubic on its chord', Infinity, (piece: Cubic) => [chordCubic(piece[0], piece[3])]],
    ['a one-unit arc as a line', 1, (piece: Cubic) => [line(piece[0], piece[3])]],
    ['a one-unit arc as a cubic on its chord', 1, (piece: Cubic) => [chordCubic(piece[0], piece[3])]],
    ['an arc as a polyline of short chords', 2, (piece: Cubic) => [0, 1, 2, 3].map((k) => line(cubicPoint(piece, k / 4), cubicPoint(piece, (k + 1) / 4)))],
    ['a short arc bent outwards by a tenth', 0.1, ([a, , , b]: Cubic) => [line(a, { x: (a.x + b.x) / 2 + 0.1, y: (a.y + b.y) / 2 + 0.1 }), line({ x: (a.x + b.x) / 2 + 0.1, y: (a.y + b.y) / 2 + 0.1 }, b)]],
  ])('refuses %s', (_name, arc, head) => {
    expect(() => verifyCurvedSeams(key(), withHead(arc, head))).toThrow('Could not resolve a shared paint boundary without changing its curve.');
  });
});

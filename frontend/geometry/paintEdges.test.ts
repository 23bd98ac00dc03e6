import { describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { bernsteinRoots, curveIntersections, curveOnCurve, monotoneAxis, subCurve, tangentPoints } from './curveIntersections';
import { exactQuotient, exactValue } from './exactArithmetic';
import { exactSegmentCubicCrossing, exactSegmentIntersection } from './exactSegments';
import type { Point } from '../document/records';
import type { Cubic } from './geometryTypes';
import { assemblePaintFaces, edgeKey, edgeRingInsideTest, isRectilinearRing, paintRingNesting, reverseEdge, straightEdge, type PaintEdge } from './paintEdges';
import { strokeSnapIndex } from './strokeSnapping';
import { makeShape } from './testShapes';

const ringOf = (points: Point[]): PaintEdge[] => points.map((p, i) => straightEdge(p, points[(i + 1) % points.length]));
const work = () => ({ remaining: 100_000 });

describe('exact numbers', () => {
  it('turns doubles into exact integers and rounds quotients to nearest, ties to even', () => {
    expect(exactValue(0.5)).toBe(1n << 1073n);
    expect(exactValue(-Number.MIN_VALUE)).toBe(-1n);
    expect(exactQuotient(1n, 3n)).toBe(1 / 3);
    expect(exactQuotient(exactValue(0.1), exactValue(0.3))).toBe(0.1 / 0.3);
    expect(exactQuotient((1n << 60n) + 1n, 1n << 60n)).toBe(1);
    expect(exactQuotient((1n << 53n) + 1n, 1n)).toBe(2 ** 53);
    expect(exactQuotient((1n << 53n) + 3n, 1n)).toBe(2 ** 53 + 4);
    expect(exactQuotient(1n, 1n, -1074)).toBe(Number.MIN_VALUE);
  });
});

describe('exact segment tests', () => {
  it('reports both ends of a collinear overlap as existing input points', () => {
    const hits = exactSegmentIntersection({ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 4, y: 0 }, { x: 14, y: 0 });
    expect(hits).toEqual([
      { t: 0.4, u: 0, point: { x: 4, y: 0 } },
      { t: 1, u: 0.6, point: { x: 10, y: 0 } },
    ]);
  });

  it('rounds a proper crossing exactly and keeps exact end hits', () => {
    const [hit] = exactSegmentIntersection({ x: 0.1, y: 0 }, { x: 0.1, y: 1 }, { x: 0, y: 0.3 }, { x: 1, y: 0.3 });
    expect(hit.point).toEqual({ x: 0.1, y: 0.3 });
    expect(exactSegmentIntersection({ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 1, y: 1 }, { x: 2, y: 0 })[0].point).toEqual({ x: 1, y: 1 });
    expect(exactSegmentIntersection({ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 2 }, { x: 3, y: 0 })).toEqual([]);
  });

  it('finds a segment–cubic crossing that rounds to single doubles', () => {
    const cubic: Cubic = [{ x: 5, y: -5 }, { x: 5, y: -2 }, { x: 5, y: 2 }, { x: 5, y: 5 }];
    expect(exactSegmentCubicCrossing({ x: 0, y: 0 }, { x: 10, y: 0 }, cubic, { remaining: 200 })).toEqual({ u: 0.5, point: { x: 5, y: 0 } });
    expect(exactSegmentCubicCrossing({ x: 0, y: 0 }, { x: 4, y: 0 }, cubic, { remaining: 200 })).toBeUndefined();
  });
});

describe('curve intersections', () => {
  const arch: Cubic = [{ x: 0, y: 0 }, { x: 3, y: 10 }, { x: 7, y: 10 }, { x: 10, y: 0 }];

  it('finds the crossings of two cubics in order', () => {
    const line: Cubic = [{ x: 0, y: 5 }, { x: 3, y: 5 }, { x: 7, y: 5 }, { x: 10, y: 5 }];
    const hits = curveIntersections(arch, line, { remaining: 4096 }, true)!;
    expect(hits).toHaveLength(2);
    for (const hit of hits) expect(hit.point.y).toBeCloseTo(5, 9);
    expect(hits[0].t).toBeLessThan(hits[1].t);
  });

  it('answers null in certify mode for cubics that touch tangentially', () => {
    const top: Cubic = [{ x: 0, y: 7.5 }, { x: 3, y: 7.5 }, { x: 7, y: 7.5 }, { x: 10, y: 7.5 }];
    expect(curveIntersections(arch, top, { remaining: 4096 }, true)).toBeNull();
  });

  it('cuts sub-curves, finds monotone axes and curves lying on curves', () => {
    const piece = subCurve(arch, 0.25, 0.5);
    expect(monotoneAxis(piece)).toBe('x');
    expect(monotoneAxis(arch)).toBe('x');
    const equal = (a: Point, b: Point) => Math.abs(a.x - b.x) < 1e-9 && Math.abs(a.y - b.y) < 1e-9;
    const on = curveOnCurve(arch, piece, equal, { remaining: 1000 })!;
    expect(on.start).toBeCloseTo(0.25, 9);
    expect(on.end).toBeCloseTo(0.5, 9);
    expect(subCurve(arch, 0.5, 0.25)[0]).toEqual(piece[3]);
  });

  it('solves Bernstein roots and tangent points', () => {
    expect(bernsteinRoots([-0.5, 0.5])[0]).toBeCloseTo(0.5, 15);
    expect(bernsteinRoots([1, 2, 3])).toEqual([]);
    const k = 0.5522847498307936 * 10;
    const quarter: Cubic = [{ x: 10, y: 0 }, { x: 10, y: k }, { x: k, y: 10 }, { x: 0, y: 10 }];
    const [p] = tangentPoints({ x: 20, y: 0 }, quarter);
    expect(p.x).toBeCloseTo(10 * cos(Math.PI / 3), 1);
    expect(p.y).toBeCloseTo(10 * sin(Math.PI / 3), 1);
  });
});

describe('rings of paint edges', () => {
  const probe = straightEdge({ x: 4, y: 5 }, { x: 6, y: 5 });

  it('counts one crossing where the ring passes the probe level at a vertex', () => {
    const ring = ringOf([{ x: 2, y: 0 }, { x: 10, y: 0 }, { x: 12, y: 5 }, { x: 10, y: 10 }, { x: 2, y: 10 }]);
    expect(edgeRingInsideTest(ring, work())(probe)).toBe(true);
  });

  it('counts none at a vertex where both edges rise', () => {
    const ring = ringOf([{ x: 0, y: 8 }, { x: 12, y: 5 }, { x: 14, y: 8 }, { x: 14, y: 10 }, { x: 0, y: 10 }]);
    expect(edgeRingInsideTest(ring, work())(probe)).toBe(false);
  });

  it('keys edges by their points and reverses them', () => {
    const edge = straightEdge({ x: 0, y: 0 }, { x: 1, y: 2 });
    expect(edgeKey(edge)).toBe('0,0:1,2');
    expect(edgeKey(reverseEdge(edge))).toBe('1,2:0,0');
  });

  it('nests a ring inside another at a shared vertex and refuses rings crossing there', () => {
    const outer = ringOf([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }]);
    const inner = ringOf([{ x: 0, y: 0 }, { x: 5, y: 2 }, { x: 2, y: 5 }]);
    expect(paintRingNesting([outer, inner], [false, false], work())).toEqual({ parents: [-1, 0], depths: [0, 1] });
    const crossing = ringOf([{ x: 0, y: 0 }, { x: 5, y: -2 }, { x: 2, y: 5 }]);
    expect(() => paintRingNesting([outer, crossing], [false, false], work())).toThrow('Paint rings cross at a junction');
    const apart = ringOf([{ x: 20, y: 20 }, { x: 25, y: 20 }, { x: 25, y: 25 }]);
    expect(paintRingNesting([outer, apart], [false, false], work())).toBeUndefined();
  });

  it('recognises rectilinear rings', () => {
    expect(isRectilinearRing(ringOf([{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 4 }, { x: 0, y: 4 }]), work())).toBe(true);
    expect(isRectilinearRing(ringOf([{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 4 }]), work())).toBe(false);
    expect(isRectilinearRing(ringOf([{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 2, y: 0 }, { x: 2, y: 4 }, { x: 0, y: 4 }]), work())).toBe(false);
  });

  it('assembles the faces of a ring split by a diagonal and drops spikes', () => {
    const square = ringOf([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }]);
    const diagonal = straightEdge({ x: 0, y: 0 }, { x: 10, y: 10 });
    const faces = assemblePaintFaces([square], [diagonal, straightEdge({ x: 10, y: 0 }, { x: 7, y: 3 })], work())!;
    expect(faces.map((face) => face.length)).toEqual([3, 3]);
    expect(assemblePaintFaces([square], [diagonal, straightEdge({ x: 10, y: 10 }, { x: 14, y: 14 })], work())).toBeUndefined();
    expect(() => assemblePaintFaces([[straightEdge({ x: 1, y: 1 }, { x: 1, y: 1 })]], [], work())).toThrow('Degenerate ink boundary');
  });
});

describe('stroke snapping', () => {
  const circle = makeShape({ kind: 'ellipse', width: 20, height: 20, strokeWidth: 1 });
  const line = makeShape({ kind: 'line', strokeWidth: 1, points: [{ x: 10, y: -5 }, { x: 10, y: 25 }] });

  it('snaps to the nearest crossing of a stroke with a curve', () => {
    const snap = strokeSnapIndex([circle, line])({ x: 10.5, y: 1 }, 3)!;
    expect(snap.kind).toBe('crossing');
    expect(snap.point.x).toBeCloseTo(10, 9);
    expect(snap.point.y).toBeCloseTo(0, 2);
  });

  it('snaps to a tangent point from an origin when nothing crosses', () => {
    const snap = strokeSnapIndex([circle])({ x: 13, y: 1 }, 2, { x: 40, y: 10 });
    expect(snap?.kind).toBe('tangent');
    expect(snap!.point.x).toBeCloseTo(10 + 10 / 3, 1);
    expect(strokeSnapIndex([circle])({ x: 50, y: 50 }, 2)).toBeUndefined();
  });
});

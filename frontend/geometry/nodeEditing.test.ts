import { describe, expect, it } from 'vitest';
import { alignShapes, distributeShapes, spaceShapes } from './arrangeShapes';
import type { ContourPoint, Shape } from '../document/records';
import {
  deleteNodes,
  dissolveNode,
  insertNode,
  moveNodes,
  nodesInMarquee,
  setNodeHandle,
  setNodeKind,
  smoothOrStraighten,
} from './nodeEditing';
import { continuePathFrom, cutPathAt, joinPaths } from './pathCutting';
import { simplifyPath } from './pathSimplification';
import { dissolveRedundantFillNode, dissolveRedundantStrokeNode } from './redundantAnchors';
import { makeShape } from './testShapes';

const bezier = (nodes: ContourPoint[], fields: Partial<Shape> = {}) => makeShape({ kind: 'bezier', nodes, strokeWidth: 1, ...fields });
const curve = () =>
  bezier([
    { x: 0, y: 0, out: { x: 0, y: 30 } },
    { x: 60, y: 0, in: { x: 60, y: 30 } },
  ]);

describe('moving and shaping nodes', () => {
  it('moves from the drag start so repeated moves do not accumulate', () => {
    const source = curve();
    const target = structuredClone(source);
    moveNodes(target, source, [1, 1], 5, 0);
    moveNodes(target, source, [1], 10, 0);
    expect(target.nodes![1]).toEqual({ x: 70, y: 0, in: { x: 70, y: 30 } });
  });

  it('mirrors the opposite handle in stage space unless independent', () => {
    const source = bezier([{ x: 0, y: 0 }, { x: 10, y: 0, in: { x: 5, y: 0 }, out: { x: 20, y: 0 } }], { transform: [2, 0, 0, 1] });
    const target = structuredClone(source);
    setNodeHandle(target, source, 1, 'in', { x: 10, y: -5 });
    expect(target.nodes![1].in).toEqual({ x: 10, y: -5 });
    expect(target.nodes![1].out!.x).toBeCloseTo(10, 12);
    expect(target.nodes![1].out!.y).toBeCloseTo(20, 12);
    setNodeHandle(target, source, 1, 'in', { x: 10, y: -5 }, true);
    expect(target.nodes![1].out).toEqual({ x: 20, y: 0 });
  });

  it('does not delete two of three nodes of a closed triangle', () => {
    const triangle = makeShape({ kind: 'polygon', contours: [[{ x: 0, y: 0 }, { x: 9, y: 0 }, { x: 0, y: 9 }]] });
    expect(deleteNodes(triangle, [0, 1])).toBe(false);
    expect(triangle.contours![0]).toHaveLength(3);
    const square = makeShape({ kind: 'polygon', contours: [[{ x: 0, y: 0 }, { x: 9, y: 0 }, { x: 9, y: 9 }, { x: 0, y: 9 }]] });
    expect(deleteNodes(square, [2])).toBe(true);
    expect(square.contours![0]).toHaveLength(3);
  });

  it('finds nodes inside a marquee by their stage position, edges included', () => {
    expect(nodesInMarquee(makeShape({ kind: 'path', x: 10, points: [{ x: 0, y: 0 }, { x: 5, y: 5 }] }), { x: 15, y: 5 }, { x: 20, y: 9 })).toEqual([1]);
  });

  it('makes smooth handles along the neighbours and corners without handles', () => {
    const path = bezier([{ x: 0, y: 0 }, { x: 3, y: 3 }, { x: 6, y: 0 }]);
    setNodeKind(path, [1], 'smooth');
    expect(path.nodes![1].in!.x).toBeCloseTo(3 - Math.sqrt(2), 12);
    expect(path.nodes![1].out).toEqual({ x: expect.closeTo(3 + Math.sqrt(2), 12), y: 3 });
    setNodeKind(path, [1], 'corner');
    expect(path.nodes![1]).toEqual({ x: 3, y: 3 });
  });
});

describe('inserting and dissolving anchors', () => {
  it('inserts a midpoint into a straight segment and dissolves it back', () => {
    const line = bezier([{ x: 0, y: 0 }, { x: 8, y: 0 }]);
    expect(insertNode(line, 0)).toBe(1);
    expect(line.nodes).toEqual([
      { x: 0, y: 0, out: { x: 0, y: 0 } },
      { x: 4, y: 0, in: { x: 2, y: 0 }, out: { x: 6, y: 0 } },
      { x: 8, y: 0, in: { x: 8, y: 0 } },
    ]);
    expect(dissolveNode(line, 1)).toBe(true);
    expect(line.nodes).toEqual([
      { x: 0, y: 0, out: { x: 0, y: 0 } },
      { x: 8, y: 0, in: { x: 8, y: 0 } },
    ]);
  });

  it('refuses to dissolve a node dragged after insertion', () => {
    const path = curve();
    insertNode(path, 0, 0.3);
    const dragged = structuredClone(path);
    moveNodes(dragged, path, [1], 0, 2);
    expect(dissolveNode(dragged, 1)).toBe(false);
    expect(dissolveNode(path, 1)).toBe(true);
    expect(path.nodes![0].out!.y).toBeCloseTo(30, 9);
  });

  it('refuses inserting after the last node of an open path or outside (0, 1)', () => {
    const path = curve();
    expect(insertNode(path, 1)).toBeUndefined();
    expect(insertNode(path, 0, 1)).toBeUndefined();
    expect(insertNode(makeShape({ kind: 'path', points: [{ x: 0, y: 0 }, { x: 1, y: 1 }] }), 0)).toBeUndefined();
  });

  it('dissolves a redundant stroke anchor and keeps a dragged one', () => {
    const path = bezier([
      { x: 0, y: 0, out: { x: 20, y: 30 } },
      { x: 60, y: 0, in: { x: 40, y: 30 } },
    ]);
    insertNode(path, 0, 0.4);
    expect(dissolveRedundantStrokeNode(structuredClone(path), 1)).toBe(true);
    const bent = structuredClone(path);
    moveNodes(bent, path, [1], 0, 3);
    expect(dissolveRedundantStrokeNode(bent, 1)).toBe(false);
  });

  it('dissolves a redundant fill anchor of a closed curve and names the node before it', () => {
    const k = 0.5522847498307936 * 10;
    const circle = bezier(
      [
        { x: 10, y: 0, in: { x: 10, y: -k }, out: { x: 10, y: k } },
        { x: 0, y: 10, in: { x: k, y: 10 }, out: { x: -k, y: 10 } },
        { x: -10, y: 0, in: { x: -10, y: k }, out: { x: -10, y: -k } },
        { x: 0, y: -10, in: { x: -k, y: -10 }, out: { x: k, y: -10 } },
      ],
      { closed: true, strokeWidth: 0 },
    );
    insertNode(circle, 1, 0.5);
    const result = dissolveRedundantFillNode(circle, 2);
    expect(result?.selected).toBe(1);
    expect(result?.artwork.nodes).toHaveLength(4);
    expect(circle.nodes).toHaveLength(5);
  });
});

describe('cutting, joining and continuing paths', () => {
  const open = (shift = 0) => bezier([{ x: 0, y: 0 }, { x: 5, y: 0, in: { x: 4, y: 0 }, out: { x: 6, y: 0 } }, { x: 10 + shift, y: 0 }]);

  it('refuses to cut at an end and opens a closed path with one extra node', () => {
    expect(cutPathAt(open(), 0)).toBeUndefined();
    const [a, b] = cutPathAt(open(), 1)!;
    expect(a.nodes!.map((n) => n.x)).toEqual([0, 5]);
    expect(a.nodes![1].out).toBeUndefined();
    expect(b.nodes![0].in).toBeUndefined();
    expect(b.id).not.toBe(a.id);
    const closed = bezier([{ x: 0, y: 0 }, { x: 5, y: 0 }, { x: 5, y: 5 }], { closed: true });
    const [opened] = cutPathAt(closed, 1)!;
    expect(opened.nodes!.map((n) => [n.x, n.y])).toEqual([[5, 0], [5, 5], [0, 0], [5, 0]]);
    expect(opened.closed).toBeUndefined();
  });

  it.each([
    [2e-6, false],
    [5e-7, true],
  ])('joins paths whose ends are %s apart: %s', (gap, joins) => {
    const second = bezier([{ x: 10 + gap, y: 0 }, { x: 20, y: 0 }]);
    const joined = joinPaths(open(), second);
    expect(joined !== undefined).toBe(joins);
    if (joined) expect(joined.nodes!.map((n) => n.x)).toEqual([0, 5, 10, 20]);
  });

  it('refuses joining paths of a different appearance and reverses to join first ends', () => {
    expect(joinPaths(open(), bezier([{ x: 10, y: 0 }, { x: 20, y: 0 }], { stroke: '#ff0000' }))).toBeUndefined();
    const joined = joinPaths(open(), bezier([{ x: -5, y: 0 }, { x: 0, y: 0 }]))!;
    expect(joined.nodes!.map((n) => n.x)).toEqual([10, 5, 0, -5]);
  });

  it('continues from either end only', () => {
    expect(continuePathFrom(open(), 0)!.nodes!.map((n) => n.x)).toEqual([10, 5, 0]);
    expect(continuePathFrom(open(), 0)!.nodes![1]).toEqual({ x: 5, y: 0, in: { x: 6, y: 0 }, out: { x: 4, y: 0 } });
    expect(continuePathFrom(open(), 1)).toBeUndefined();
  });
});

describe('pencil paths', () => {
  it('simplifies within the tolerance in stage units', () => {
    const path = makeShape({ kind: 'path', points: Array.from({ length: 11 }, (_, i) => ({ x: i, y: i === 5 ? 0.2 : 0 })) });
    expect(simplifyPath(structuredClone(path), 0.5)).toBe(9);
    expect(simplifyPath(structuredClone(path), 0.1)).toBe(6);
    expect(() => simplifyPath(path, 0)).toThrow('Simplification tolerance must be greater than zero and at most 100 stage units.');
  });

  it('smooths interior points and straightens open paths to their ends', () => {
    const path = makeShape({ kind: 'path', points: [{ x: 0, y: 0 }, { x: 1, y: 4 }, { x: 2, y: 0 }] });
    smoothOrStraighten(path);
    expect(path.points[1]).toEqual({ x: 1, y: 2 });
    smoothOrStraighten(path, true);
    expect(path.points).toEqual([{ x: 0, y: 0 }, { x: 2, y: 0 }]);
  });
});

describe('arranging shapes', () => {
  const box = (id: string, x: number, width: number, groups?: string[]) => makeShape({ kind: 'rectangle', id, x, width, height: 10, groups });

  it('does nothing when distributing two shapes', () => {
    const shapes = [box('a', 0, 10), box('b', 50, 10)];
    distributeShapes(shapes, 'x');
    expect(shapes.map((s) => s.x)).toEqual([0, 50]);
  });

  it('distributes centres and spaces gaps evenly, moving groups together', () => {
    const shapes = [box('a', 0, 10), box('b', 12, 10, ['g']), box('c', 22, 4, ['g']), box('d', 90, 10)];
    distributeShapes(shapes, 'x');
    expect(shapes.map((s) => s.x)).toEqual([0, 43, 53, 90]);
    const row = [box('a', 0, 10), box('b', 20, 10), box('c', 70, 10), box('d', 90, 10)];
    spaceShapes(row, 'x');
    expect(row.map((s) => s.x)).toEqual([0, 30, 60, 90]);
  });

  it('aligns to the union of the selection or to a reference box', () => {
    const shapes = [box('a', 0, 10), box('b', 40, 20)];
    alignShapes(shapes, 'right');
    expect(shapes.map((s) => s.x)).toEqual([50, 40]);
    alignShapes(shapes, 'center', { left: 0, top: 0, right: 100, bottom: 100 });
    expect(shapes.map((s) => s.x)).toEqual([45, 40]);
  });
});

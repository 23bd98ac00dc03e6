import { describe, expect, it } from 'vitest';
import type { Shape, ShapeKind } from '../../document/records';
import { hitTestShapePart } from '../hitTesting';
import { makeShape } from '../testShapes';
import { fillsOutline, isVectorDrawing, kindOutline, kindRules, outlineFromBox, ownRingsClose, paintsFill, ringsClose, SHAPE_KIND_TABLE, strokesOutline } from './shapeKindTable';

const ring = [
  { x: 0, y: 0 },
  { x: 10, y: 0 },
  { x: 10, y: 10 },
];
const line = [
  { x: 0, y: 0 },
  { x: 10, y: 10 },
];

describe('the shape kind table', () => {
  it('holds one module per kind, each naming its own kind', () => {
    for (const [kind, rules] of Object.entries(SHAPE_KIND_TABLE)) expect(rules.kind).toBe(kind);
    expect(Object.keys(SHAPE_KIND_TABLE).sort()).toEqual(['bezier', 'brush', 'ellipse', 'line', 'path', 'polygon', 'rectangle', 'symbol', 'text']);
  });

  it('reads a record of an unknown kind as a path of points', () => {
    expect(kindRules('hexagon' as ShapeKind)).toBe(SHAPE_KIND_TABLE.path);
    expect(kindRules('constructor' as ShapeKind)).toBe(SHAPE_KIND_TABLE.path);
  });

  // kind, record fields, fills outline, anchor rings close, own anchor rings close, outline from box, strokes outline (stroke width 2)
  it.each<[ShapeKind, Partial<Shape>, boolean, boolean, boolean, boolean, boolean]>([
    ['rectangle', {}, true, true, false, true, true],
    ['rectangle', { closed: true }, true, true, true, true, true],
    ['rectangle', { contours: [ring] }, true, true, true, false, true],
    ['ellipse', {}, true, true, false, true, true],
    ['ellipse', { contours: [] }, true, true, true, false, true],
    ['polygon', {}, true, true, true, false, true],
    ['brush', {}, true, false, false, false, false],
    ['brush', { closed: true }, true, true, true, false, false],
    ['line', {}, false, false, false, false, true],
    ['line', { closed: true }, true, true, true, false, true],
    ['path', {}, false, false, false, false, true],
    ['path', { closed: true }, true, true, true, false, true],
    ['path', { contours: [ring] }, false, true, true, false, true],
    ['path', { contours: [] }, false, false, false, false, true],
    ['bezier', {}, false, false, false, false, true],
    ['bezier', { closed: true }, true, true, true, false, true],
    ['text', {}, false, false, false, false, false],
    ['symbol', {}, false, false, false, false, true],
  ])('%s %j: fills %s, rings close %s, own rings close %s, from box %s, stroked %s', (kind, fields, fills, rings, ownRings, box, stroked) => {
    const shape = makeShape({ kind, strokeWidth: 2, ...fields });
    expect(fillsOutline(shape)).toBe(fills);
    expect(ringsClose(shape)).toBe(rings);
    expect(ownRingsClose(shape)).toBe(ownRings);
    expect(outlineFromBox(shape)).toBe(box);
    expect(strokesOutline(shape)).toBe(stroked);
  });

  it('paints a fill only when the outline is an area and the fill is on', () => {
    expect(paintsFill(makeShape({ kind: 'rectangle' }))).toBe(true);
    expect(paintsFill(makeShape({ kind: 'rectangle', fillEnabled: false }))).toBe(false);
    expect(paintsFill(makeShape({ kind: 'path', points: line }))).toBe(false);
    expect(paintsFill(makeShape({ kind: 'path', points: line, closed: true }))).toBe(true);
  });

  it('counts every kind but text fields and symbol instances as vector drawing', () => {
    const kinds = Object.keys(SHAPE_KIND_TABLE) as ShapeKind[];
    expect(kinds.filter((kind) => !isVectorDrawing(makeShape({ kind })))).toEqual(['text', 'symbol']);
  });

  it('strokes nothing without a stroke width', () => {
    expect(strokesOutline(makeShape({ kind: 'rectangle', strokeWidth: 0 }))).toBe(false);
  });
});

describe('kind outlines', () => {
  it.each<[string, Partial<Shape> & Pick<Shape, 'kind'>, string]>([
    ['a rectangle from its box', { kind: 'rectangle', width: 4, height: 2 }, 'M0,0 L4,0 C4,0,4,0,4,0 L4,2 C4,2,4,2,4,2 L0,2 C0,2,0,2,0,2 L0,0 C0,0,0,0,0,0 Z'],
    ['an open line through its points', { kind: 'line', points: line }, 'M0,0 L10,10'],
    ['a closed path through its points', { kind: 'path', points: ring, closed: true }, 'M0,0 L10,0 L10,10 Z'],
    ['a polygon, always closed', { kind: 'polygon', points: ring }, 'M0,0 L10,0 L10,10 Z'],
    ['a line without points along its box diagonal', { kind: 'line', width: 3, height: 4 }, 'M0,0 L3,4'],
    ['an open Bezier through its nodes', { kind: 'bezier', nodes: [{ x: 0, y: 0, out: { x: 1, y: 0 } }, { x: 2, y: 2 }] }, 'M0,0 C1,0,2,2,2,2'],
    ['a closed Bezier back to its first node', { kind: 'bezier', closed: true, nodes: [{ x: 0, y: 0 }, { x: 2, y: 0 }] }, 'M0,0 C0,0,2,0,2,0 C2,0,0,0,0,0 Z'],
    ['contours before the kind, each ring closed', { kind: 'rectangle', contours: [ring, []] }, 'M0,0 L10,0 L10,10 Z'],
    ['curved contour segments as cubics', { kind: 'polygon', contours: [[{ x: 0, y: 0, out: { x: 1, y: -1 } }, { x: 2, y: 0 }, { x: 1, y: 2 }]] }, 'M0,0 C1,-1,2,0,2,0 L1,2 Z'],
  ])('draws %s', (_, fields, expected) => {
    const text = kindOutline(makeShape(fields))
      .map(([op, ...values]) => (values.length > 0 ? `${op}${values.join(',')}` : op))
      .join(' ');
    expect(text).toBe(expected);
  });

  it('draws a brush as the closed pieces its tips cover', () => {
    const outline = kindOutline(makeShape({ kind: 'brush', strokeWidth: 4, points: line, brush: { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 } }));
    expect(outline[0][0]).toBe('M');
    expect(outline.at(-1)).toEqual(['Z']);
  });

  it('refuses the outline of a symbol instance, contours or not', () => {
    for (const fields of [{}, { contours: [ring] }]) {
      expect(() => kindOutline(makeShape({ kind: 'symbol', symbolId: 's', ...fields }))).toThrow('Break apart the symbol instance before editing its geometry.');
    }
  });
});

describe('hit tests by kind', () => {
  const brush = { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 };
  it.each<[string, Partial<Shape> & Pick<Shape, 'kind'>, { x: number; y: number }, 'fill' | 'stroke' | null]>([
    ['a text field inside its box', { kind: 'text', width: 20, height: 10 }, { x: 15, y: 5 }, 'fill'],
    ['a symbol instance outside its box', { kind: 'symbol', symbolId: 's', width: 20, height: 10 }, { x: 25, y: 5 }, null],
    ['a brush under a tip', { kind: 'brush', strokeWidth: 4, points: line, brush }, { x: 5, y: 5 }, 'fill'],
    ['a brush with its fill off', { kind: 'brush', strokeWidth: 4, points: line, brush, fillEnabled: false }, { x: 5, y: 5 }, null],
    ['a rectangle inside', { kind: 'rectangle', width: 20, height: 10 }, { x: 10, y: 5 }, 'fill'],
    ['an open path inside its bend', { kind: 'path', points: ring }, { x: 8, y: 3 }, null],
    ['a closed path inside its bend', { kind: 'path', points: ring, closed: true }, { x: 8, y: 3 }, 'fill'],
    ['a stroked line on its stroke', { kind: 'line', points: line, strokeWidth: 2 }, { x: 5, y: 5 }, 'stroke'],
  ])('finds %s', (_, fields, point, part) => {
    expect(hitTestShapePart(makeShape(fields), point, 0.5)).toBe(part);
  });
});

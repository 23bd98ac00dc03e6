import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { pickStrokeNetwork, recolourStrokeNetwork, selectConnectedPaint } from './connectedPaint';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryResponse } from './geometryProtocol';
import { makeShape } from './testShapes';

const square = (id: string, x: number, y: number, size = 10, fields: Partial<Shape> = {}): Shape =>
  makeShape({ kind: 'rectangle', id, x, y, width: size, height: size, ...fields });

const line = (id: string, from: [number, number], to: [number, number], fields: Partial<Shape> = {}): Shape =>
  makeShape({
    kind: 'path',
    id,
    x: 0,
    y: 0,
    width: Math.abs(to[0] - from[0]),
    height: Math.abs(to[1] - from[1]),
    points: [
      { x: from[0], y: from[1] },
      { x: to[0], y: to[1] },
    ],
    strokeWidth: 2,
    fillEnabled: false,
    ...fields,
  });

const ring = (left: number, top: number, size: number) => [
  { x: left, y: top },
  { x: left + size, y: top },
  { x: left + size, y: top + size },
  { x: left, y: top + size },
];

/** A stroked frame: an outer square contour from 0 to 40 and an inner one from 10 to 30. */
const frame = makeShape({
  kind: 'polygon',
  id: 'frame',
  width: 40,
  height: 40,
  strokeWidth: 1,
  fillEnabled: false,
  closed: true,
  contours: [ring(0, 0, 40), ring(10, 10, 20)],
});

const ids = (shapes: Shape[]) => shapes.map((shape) => shape.id);

describe('connected paint', () => {
  it.each([
    ['fills touching only at one corner', [square('a', 0, 0), square('b', 10, 10)], ['a', 'b']],
    ['fills 0.01 apart', [square('a', 0, 0), square('b', 10.01, 0)], ['a']],
    ['a fill inside a fill', [square('outer', 0, 0, 30), square('a', 10, 10, 5)], ['outer', 'a']],
    ['a stroke crossing a fill, reaching a fill beyond', [square('a', 0, 0), line('s', [5, 5], [30, 5]), square('far', 28, 0), square('c', 60, 0)], ['a', 's', 'far']],
    ['a chain through a middle fill', [square('a', 0, 0), square('c', 40, 0), square('b', 10, 0, 30)], ['a', 'c', 'b']],
    [
      'fills beside a text and an instance, which hold no paint of their own',
      [square('a', 0, 0), makeShape({ kind: 'text', id: 't', x: 5, y: 5, width: 40, height: 12 }), makeShape({ kind: 'symbol', id: 'i', x: 0, y: 0, width: 10, height: 10 }), square('b', 10, 0)],
      ['a', 'b'],
    ],
  ])('%s', (_name, key, expected) => {
    expect(ids(selectConnectedPaint(key, 'a'))).toEqual(expected);
  });

  it('answers nothing for an unknown seed, through the worker too', () => {
    const posted: GeometryResponse[] = [];
    handleGeometryRequest({ id: 1, shapes: [square('a', 0, 0)], connected: 'missing' }, (response) => posted.push(response));
    expect(posted).toEqual([{ id: 1, result: [] }]);
  });
});

describe('stroke networks', () => {
  const touchingInner = line('inner-spoke', [20, 20], [20, 30]);
  const touchingOuter = line('outer-spoke', [40, 20], [60, 20]);
  const apart = line('apart', [100, 0], [120, 0]);
  const key = [frame, touchingInner, touchingOuter, apart];

  it.each([
    ['the inner contour', { x: 20, y: 10 }, ['frame', 'inner-spoke']],
    ['the outer contour', { x: 0, y: 20 }, ['frame', 'outer-spoke']],
    ['no contour', { x: 5, y: 5 }, []],
  ])('a pick on %s reaches only the strokes touching it', (_name, point, expected) => {
    expect(pickStrokeNetwork(key, 'frame', point, 2)).toEqual(expected);
  });

  it('follows touching strokes and stops at a text shape in the stack', () => {
    const a = line('a', [0, 0], [10, 0]);
    const b = line('b', [10, 0], [10, 10]);
    const text = makeShape({ kind: 'text', id: 't' });
    const c = line('c', [10, 10], [0, 10]);
    expect(pickStrokeNetwork([a, b, c], 'a', { x: 5, y: 0 })).toEqual(['a', 'b', 'c']);
    expect(pickStrokeNetwork([a, b, text, c], 'a', { x: 5, y: 0 })).toEqual(['a', 'b']);
  });

  it('answers nothing for a seed inside a group', () => {
    const grouped = line('g', [0, 0], [10, 0], { groups: ['group-1'] });
    expect(pickStrokeNetwork([grouped, line('b', [10, 0], [10, 10])], 'g', { x: 5, y: 0 })).toEqual([]);
  });

  const a = line('a', [0, 0], [10, 0]);
  it.each([
    ['an empty seed', [a], '', { x: 0, y: 0 }, 2, 'Invalid connected stroke pick.'],
    ['a negative tolerance', [a], 'a', { x: 0, y: 0 }, -1, 'Invalid connected stroke pick.'],
    ['a point off the number line', [a], 'a', { x: Number.NaN, y: 0 }, 2, 'Invalid connected stroke pick.'],
    ['artwork with an infinite number', [{ ...a, x: Infinity }], 'a', { x: 0, y: 0 }, 2, 'Connected stroke selection requires finite artwork.'],
    ['a repeated id', [a, { ...a }], 'a', { x: 0, y: 0 }, 2, 'Stroke artwork identities must be distinct.'],
  ])('refuses %s', (_name, shapes, seed, point, tolerance, message) => {
    expect(() => pickStrokeNetwork(shapes as Shape[], seed, point, tolerance)).toThrow(message);
  });
});

describe('recolouring a stroke network', () => {
  const filledFrame: Shape = { ...frame, fillEnabled: true };
  const spoke = line('spoke', [20, 20], [20, 30]);

  it('splits a shape only partly in the network into its fill, its other contours and the reached ones', () => {
    const result = recolourStrokeNetwork([filledFrame, spoke], 'frame', { x: 20, y: 10 }, 2, '#ff0000', 3);
    expect(result.map((shape) => [shape.fillEnabled !== false, shape.strokeWidth, shape.stroke, shape.contours?.length])).toEqual([
      [true, 0, frame.stroke, 2],
      [false, 1, frame.stroke, 1],
      [false, 3, '#ff0000', 1],
      [false, 3, '#ff0000', undefined],
    ]);
    expect(result[0].id).toBe('frame');
    expect(new Set(result.map((shape) => shape.id)).size).toBe(4);
  });

  it('restrokes whole shapes in place, the unfilled frame’s first piece keeping its id', () => {
    const whole = recolourStrokeNetwork([line('a', [0, 0], [10, 0]), line('b', [10, 0], [10, 10])], 'a', { x: 5, y: 0 }, 2, '#00ff00', 4);
    expect(whole.map((shape) => [shape.id, shape.stroke, shape.strokeWidth])).toEqual([
      ['a', '#00ff00', 4],
      ['b', '#00ff00', 4],
    ]);
    const [outer] = recolourStrokeNetwork([frame], 'frame', { x: 0, y: 20 }, 2, '#00ff00', 4);
    expect(outer).toMatchObject({ id: 'frame', fillEnabled: false, contours: [frame.contours![1]] });
  });
});

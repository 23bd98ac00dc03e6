import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { multiPolygonArea } from './paintPrecision';
import { stageStrokeOutline, strokeOutline } from './strokeOutline';
import { makeShape } from './testShapes';

const path = (points: { x: number; y: number }[], fields: Partial<Shape> = {}): Shape =>
  makeShape({ kind: 'path', id: 'p', width: 10, height: 10, points, strokeWidth: 2, fillEnabled: false, ...fields });
const straight = [{ x: 0, y: 0 }, { x: 10, y: 0 }];
// A unit disc is a 16-corner polygon at the 0.1 tolerance.
const DISC = 8 * Math.sin(Math.PI / 8);
const corner = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }];

describe('strokeOutline', () => {
  it.each([
    ['butt caps', path(straight, { strokeCap: 'butt' }), 20],
    ['square caps reach half the width past both ends', path(straight, { strokeCap: 'square' }), 24],
    ['round caps', path(straight), 20 + DISC],
    ['a miter join fills the outer corner square', path(corner, { strokeCap: 'butt', strokeJoin: 'miter' }), 40],
    ['a bevel join fills half of it', path(corner, { strokeCap: 'butt', strokeJoin: 'bevel' }), 39.5],
    ['a round join fills a quarter disc', path(corner, { strokeCap: 'butt' }), 39 + DISC / 4],
    ['a closed square ring', path([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }], { closed: true, strokeJoin: 'miter' }), 144 - 64],
    ['a zero-length round-capped path is a dot', path([{ x: 5, y: 5 }, { x: 5, y: 5 + 1e-9 }]), DISC],
    ['a zero-length butt-capped path is nothing', path([{ x: 5, y: 5 }, { x: 5, y: 5 + 1e-9 }], { strokeCap: 'butt' }), 0],
    ['a shape without stroke width', path(straight, { strokeWidth: 0 }), 0],
    ['a text', makeShape({ kind: 'text', id: 't', strokeWidth: 2 }), 0],
  ])('%s', (_name, shape, area) => {
    // The union runs at the paint precision, so corners move by up to 1/8192.
    expect(multiPolygonArea(strokeOutline(shape))).toBeCloseTo(area, 2);
  });

  it('is made in local coordinates and mapped by the shape matrix to the stage', () => {
    const shape = path(straight, { strokeCap: 'butt', x: 100, y: 50, transform: [2, 0, 0, 1] });
    const local = strokeOutline(shape);
    expect(multiPolygonArea(local)).toBeCloseTo(20, 6);
    const stage = stageStrokeOutline(shape);
    expect(multiPolygonArea(stage)).toBeCloseTo(40, 6);
    const xs = stage.flat(2).map(([x]) => x);
    expect(Math.min(...xs)).toBeGreaterThanOrEqual(99);
  });

  it('refuses caps that would need more than 2,048 corners', () => {
    expect(() => strokeOutline(path(straight, { strokeWidth: 1e6 }))).toThrow('Stroke cap tolerance is too complex; reduce the transform.');
  });
});

import { describe, expect, it } from 'vitest';
import {
  advanceRotation,
  constrainDisplacement,
  nearestHandle,
  preferEdgeHandle,
  rotationDegrees,
  rotationKnob,
  scaleFactors,
  scaleHandles,
  skewDegrees,
  skewHandles,
  type PlacedHandle,
} from './sampledHandleGeometry';

const at = (id: string, x: number, y: number): PlacedHandle => ({ id, point: { x, y } });

describe('which handle a press hits', () => {
  it.each<[string, PlacedHandle[], { x: number; y: number }, boolean, string | null]>([
    ['9 pixels away hits', [at('a', 0, 0)], { x: 9, y: 0 }, false, 'a'],
    ['9.5 pixels away misses', [at('a', 0, 0)], { x: 9.5, y: 0 }, false, null],
    ['the distance is Euclidean', [at('a', 0, 0)], { x: 6.5, y: 6.5 }, false, null],
    ['the nearest wins', [at('far', 0, 0), at('near', 10, 0)], { x: 6, y: 0 }, false, 'near'],
    ['a tie goes to the earlier handle', [at('first', 0, 0), at('second', 10, 0)], { x: 5, y: 0 }, false, 'first'],
    ['a tie among scale handles goes to an edge handle', [at('se', 0, 10), at('scale-e', 0, 0)], { x: 0, y: 5 }, true, 'scale-e'],
    ['an edge handle does not beat a nearer corner', [at('se', 0, 6), at('scale-e', 0, 0)], { x: 0, y: 4 }, true, 'se'],
  ])('%s', (_name, handles, press, edges, expected) => {
    expect(nearestHandle(handles, press, edges ? preferEdgeHandle : undefined)?.id ?? null).toBe(expected);
  });
});

describe('Shift on a displacement', () => {
  it.each<[{ x: number; y: number }, boolean, { x: number; y: number }]>([
    [{ x: 5, y: -3 }, false, { x: 5, y: -3 }],
    [{ x: 5, y: -3 }, true, { x: 5, y: 0 }],
    [{ x: 2, y: -7 }, true, { x: 0, y: -7 }],
    [{ x: -4, y: 4 }, true, { x: -4, y: 0 }],
  ])('%o with Shift %s becomes %o', (d, shift, expected) => {
    expect(constrainDisplacement(d, shift)).toEqual(expected);
  });
});

describe('a rotation drag', () => {
  /** The degrees after the pointer circles the pivot through the given angles (degrees, starting at 0). */
  const circle = (angles: number[], shift = false, snap = 0) => {
    let track = { last: 0, total: 0 };
    for (const angle of angles) track = advanceRotation(track, (angle * Math.PI) / 180);
    return rotationDegrees(track.total, shift, snap);
  };
  const turn = (until: number, step = 30) => Array.from({ length: Math.round(until / step) }, (_, index) => (((index + 1) * step + 180) % 360) - 180);

  it.each<[string, number[], boolean, number, number]>([
    ['one and a half turns read 540 degrees', turn(540), false, 0, 540],
    ['one exact turn reads 360', turn(360), false, 0, 360],
    ['backwards past half a turn keeps counting', turn(270).map((angle) => -angle), false, 0, -270],
    ['Shift snaps to 15° when the preference is 0', [37], true, 0, 30],
    ['Shift snaps to the preference', [37], true, 45, 45],
  ])('%s', (_name, angles, shift, snap, degrees) => {
    expect(circle(angles, shift, snap)).toBeCloseTo(degrees, 9);
  });
});

describe('scale handles and factors', () => {
  const box = { left: 0, top: 0, right: 100, bottom: 50 };

  it('offers every corner and edge, and none whose relevant coordinate lies on the pivot', () => {
    expect(scaleHandles(box, { x: 50, y: 25 }, { x: 1, y: 1 }).map((handle) => handle.id)).toEqual(['nw', 'ne', 'se', 'sw', 'scale-n', 'scale-e', 'scale-s', 'scale-w']);
    expect(scaleHandles(box, { x: 100, y: 25 }, { x: 2, y: 1 }).map((handle) => [handle.id, handle.point])).toEqual([
      ['nw', { x: -100, y: 0 }],
      ['sw', { x: -100, y: 50 }],
      ['scale-n', { x: 0, y: 0 }],
      ['scale-s', { x: 0, y: 50 }],
      ['scale-w', { x: -100, y: 25 }],
    ]);
  });

  it.each<[string, 'se' | 'scale-e' | 'scale-s', { x: number; y: number }, boolean, { x: number; y: number }]>([
    ['a corner scales both axes', 'se', { x: 150, y: 62.5 }, false, { x: 2, y: 1.5 }],
    ['Shift on a corner gives both the larger magnitude with their own signs', 'se', { x: 150, y: -75 }, true, { x: 4, y: -4 }],
    ['an edge changes only its axis', 'scale-e', { x: 150, y: 50 }, true, { x: 2, y: 1 }],
    ['a factor keeps at least 1e-4 in magnitude', 'scale-s', { x: 90, y: 25 }, false, { x: 1, y: 1e-4 }],
  ])('%s', (_name, id, pointer, shift, factors) => {
    const pivot = { x: 50, y: 25 };
    const press = { x: 100, y: 50 };
    expect(scaleFactors(id, pivot, id === 'scale-s' ? { x: 50, y: 50 } : press, pointer, shift)).toEqual(factors);
  });
});

describe('skew handles and angles', () => {
  const box = { left: 0, top: 0, right: 100, bottom: 50 };

  it('offers the four edge diamonds, sheared along the chosen axis, and none on the pivot', () => {
    const handles = skewHandles(box, { x: 50, y: 0 }, 'x', 45);
    expect(handles.map((handle) => [handle.id, handle.point.x, handle.point.y])).toEqual([
      ['skew-e', 100, 25],
      ['skew-s', expect.closeTo(100, 9), 50],
      ['skew-w', 0, 25],
    ]);
  });

  it.each<[string, 'skew-s' | 'skew-e', { x: number; y: number }, boolean, number]>([
    ['a bottom handle shears along x', 'skew-s', { x: 75, y: 60 }, false, 45],
    ['a side handle shears along y', 'skew-e', { x: 130, y: -25 }, false, -45],
    ['Shift rounds to 15°', 'skew-s', { x: 70, y: 50 }, true, 45],
  ])('%s', (_name, id, pointer, shift, degrees) => {
    const press = id === 'skew-s' ? { x: 50, y: 50 } : { x: 100, y: 25 };
    expect(skewDegrees(id, { x: 50, y: 25 }, press, pointer, shift)).toBeCloseTo(degrees, 9);
  });

  it('refuses an edge through the pivot', () => {
    expect(() => skewDegrees('skew-s', { x: 50, y: 50 }, { x: 50, y: 50 }, { x: 60, y: 50 }, false)).toThrow('Choose a pivot away from the skew handle edge.');
  });
});

describe('the rotation knob', () => {
  it.each<[string, { x: number; y: number }, number, { x: number; y: number }]>([
    ['sits 32 pixels above the pivot', { x: 100, y: 100 }, 0, { x: 100, y: 68 }],
    ['sits below a pivot near the top edge', { x: 100, y: 30 }, 0, { x: 100, y: 62 }],
    ['turns with the pose', { x: 100, y: 100 }, 90, { x: 132, y: 100 }],
    ['stays inside the canvas when the pivot lies outside', { x: -50, y: 300 }, 0, { x: 12, y: 188 }],
  ])('%s', (_name, center, degrees, knob) => {
    const point = rotationKnob(center, { width: 200, height: 200 }, degrees);
    expect(point.x).toBeCloseTo(knob.x, 9);
    expect(point.y).toBeCloseTo(knob.y, 9);
  });
});

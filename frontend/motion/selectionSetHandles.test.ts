import { describe, expect, it } from 'vitest';
import type { StageView } from './sampledStageView';
import {
  dragOffset,
  dragScaleFactors,
  dragSkewDegrees,
  rotationDegrees,
  rotationHandles,
  rotationIsNone,
  rotationStep,
  scaleHandles,
  skewHandles,
  type ScaleHandleId,
} from './selectionSetHandles';

/** A 200 × 100 canvas shown at its own size, document origin at the canvas's top left, zoom 1. */
const view: StageView = { origin: { x: 0, y: 0 }, zoom: 1, width: 200, height: 100, left: 0, top: 0, cssWidth: 200, cssHeight: 100 };
const box = { left: 20, top: 20, right: 80, bottom: 60 };
const round = (point: { x: number; y: number }) => ({ x: Math.round(point.x * 1e6) / 1e6, y: Math.round(point.y * 1e6) / 1e6 });

describe('the rotation knob', () => {
  it.each([
    ['32 pixels above the pivot', { x: 100, y: 60 }, 0, { x: 100, y: 28 }],
    ['below the pivot near the top edge', { x: 100, y: 30 }, 0, { x: 100, y: 62 }],
    ['turned about the pivot by the pose degrees', { x: 100, y: 60 }, 90, { x: 132, y: 60 }],
    ['kept 12 pixels inside the canvas when the pivot lies outside it', { x: -50, y: 300 }, 0, { x: 12, y: 88 }],
  ])('sits %s', (_name, pivot, degrees, knob) => {
    expect(round(rotationHandles(view, pivot, degrees).knob)).toEqual(knob);
  });

  it.each([
    ['a view without size', { ...view, cssWidth: 0 }, { x: 0, y: 0 }, 'Invalid rotation view.'],
    ['a non-finite pivot', view, { x: NaN, y: 0 }, 'Invalid rotation pivot.'],
  ])('refuses %s', (_name, shown, pivot, message) => {
    expect(() => rotationHandles(shown, pivot, 0)).toThrow(message);
  });
});

describe('the scale handles', () => {
  it('sit at the box corners and edge midpoints, scaled about the pivot', () => {
    const handles = scaleHandles(view, { x: 20, y: 20 }, box, { x: 2, y: 1 }).handles;
    // The pivot is the north-west corner: every handle on its row or column has no lever there.
    expect(handles.map((handle) => [handle.id, handle.point])).toEqual([
      ['se', { x: 140, y: 60 }],
      ['scale-e', { x: 140, y: 40 }],
      ['scale-s', { x: 80, y: 60 }],
    ]);
  });

  it('leave out an edge handle whose edge passes through the pivot', () => {
    const ids = scaleHandles(view, { x: 50, y: 20 }, box, { x: 1, y: 1 }).handles.map((handle) => handle.id);
    expect(ids).toEqual(['se', 'sw', 'scale-e', 'scale-s', 'scale-w']);
  });

  it.each([
    ['non-finite factors', box, { x: Infinity, y: 1 }, 'Enter finite scale factors.'],
    ['no members', null, { x: 1, y: 1 }, 'Choose original selection members.'],
    ['an inverted box', { ...box, right: 0 }, { x: 1, y: 1 }, 'Invalid selection scaling bounds.'],
    ['factors past finite coordinates', box, { x: 1e308, y: 1 }, 'Scale handle exceeds finite coordinates.'],
  ])('refuse %s', (_name, bounds, factors, message) => {
    expect(() => scaleHandles(view, { x: 50, y: 40 }, bounds, factors)).toThrow(message);
  });
});

describe('the skew handles', () => {
  it('shear the diamonds and the outline along the axis about the pivot', () => {
    const set = skewHandles(view, { x: 50, y: 40 }, box, 'x', 45);
    expect(set.handles.map((handle) => [handle.id, handle.axis, round(handle.point)])).toEqual([
      ['skew-n', 'x', { x: 30, y: 20 }],
      ['skew-e', 'y', { x: 80, y: 40 }],
      ['skew-s', 'x', { x: 70, y: 60 }],
      ['skew-w', 'y', { x: 20, y: 40 }],
    ]);
    expect(set.outline.map(round)).toEqual([
      { x: 0, y: 20 },
      { x: 60, y: 20 },
      { x: 100, y: 60 },
      { x: 40, y: 60 },
    ]);
  });

  it.each([
    ['an unknown axis', 'z', 10, 'Invalid skew angle.'],
    ['a right angle', 'x', 90, 'Invalid skew angle.'],
    ['an angle past the right angle', 'y', 135, 'Invalid skew angle.'],
  ])('refuse %s', (_name, axis, degrees, message) => {
    expect(() => skewHandles(view, { x: 50, y: 40 }, box, axis as 'x', degrees)).toThrow(message);
  });
});

describe('dragging values', () => {
  it.each([
    ['adds the displacement to the offset at the press', { x: 5, y: 0 }, { x: 13, y: 4 }, false, { x: 8, y: 4 }],
    ['keeps only the larger axis with Shift', { x: 0, y: 0 }, { x: 16, y: 4 }, true, { x: 6, y: 0 }],
    ['makes nothing of a drag back to its start', { x: 5, y: 0 }, { x: 10, y: 0 }, false, null],
    ['makes nothing of a total offset of zero', { x: -3, y: 0 }, { x: 13, y: 0 }, false, null],
  ])('a move %s', (_name, atPress, pointer, shift, expected) => {
    expect(dragOffset(atPress, { x: 10, y: 0 }, pointer, shift)).toEqual(expected);
  });

  it('accumulates rotation samples over more than one turn and snaps the change with Shift', () => {
    const pivot = { x: 0, y: 0 };
    const path = Array.from({ length: 10 }, (_, index) => [{ x: 10, y: 0 }, { x: 0, y: 10 }, { x: -10, y: 0 }, { x: 0, y: -10 }][index % 4]);
    let change = 0;
    for (let index = 1; index < path.length; index++) change += rotationStep(pivot, path[index - 1], path[index]);
    expect(change).toBeCloseTo(810, 9);
    expect(rotationDegrees(10, 37, true)).toBe(40);
    expect(rotationDegrees(10, 37, false)).toBe(47);
    expect(() => rotationStep(pivot, { x: 1, y: 0 }, { x: 1e-7, y: 0 })).toThrow('Keep the rotation pointer away from the original pivot.');
  });

  it.each([
    ['no change', 0, 0, true],
    ['a whole turn', 360, 360, true],
    ['a turn and a bit', 361, 361, false],
  ])('a rotation of %s shows as no turn or not', (_name, change, proposed, none) => {
    expect(rotationIsNone(0, change, proposed, 1e-12)).toBe(none);
  });

  it.each<[string, ScaleHandleId, { x: number; y: number }, boolean, { x: number; y: number }]>([
    ['a corner scales both axes', 'se', { x: 80, y: 60 }, false, { x: 1.5, y: 2 }],
    ['Shift keeps the corner proportions with their own signs', 'se', { x: 80, y: 0 }, true, { x: 1.5, y: -1.5 }],
    ['an edge handle changes only its axis', 'scale-e', { x: 80, y: 60 }, false, { x: 1.5, y: 0.5 }],
    ['a factor keeps a least magnitude', 'scale-s', { x: 0, y: 20 }, false, { x: 0.25, y: 1e-4 }],
  ])('%s', (_name, id, pointer, shift, factors) => {
    expect(dragScaleFactors(id, { x: 20, y: 20 }, { x: 60, y: 40 }, pointer, { x: 0.25, y: 0.5 }, shift)).toEqual(factors);
  });

  it('refuses a scale handle level with the pivot', () => {
    expect(() => dragScaleFactors('scale-s', { x: 20, y: 40 }, { x: 60, y: 40 }, { x: 0, y: 50 }, { x: 1, y: 1 }, false)).toThrow('Choose a pivot away from the scaling handle.');
  });

  it.each([
    ['a top handle shears along x', 'x', { x: 60, y: 20 }, false, -45],
    ['a side handle shears along y', 'y', { x: 80, y: 60 }, false, 45],
    ['Shift snaps the angle to 15°', 'x', { x: 52.5, y: 20 }, true, -15],
  ] as const)('%s', (_name, axis, pointer, shift, degrees) => {
    const press = axis === 'x' ? { x: 50, y: 20 } : { x: 80, y: 30 };
    expect(dragSkewDegrees(axis, { x: 50, y: 30 }, press, pointer, shift)).toBeCloseTo(degrees, 9);
  });

  it.each([
    ['a press level with the pivot', { x: 50, y: 30 }, { x: 60, y: 30 }, false, 'Choose a pivot away from the skew handle edge.'],
    ['Shift reaching 90 degrees', { x: 50, y: 29 }, { x: 1e9, y: 29 }, true, 'Skew cannot reach 90 degrees.'],
  ])('a skew refuses %s', (_name, press, pointer, shift, message) => {
    expect(() => dragSkewDegrees('x', { x: 50, y: 30 }, press, pointer, shift)).toThrow(message);
  });
});

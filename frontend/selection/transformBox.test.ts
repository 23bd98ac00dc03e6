import { describe, expect, it } from 'vitest';
import type { Matrix, Point, Shape } from '../document/records';
import { applyMatrix } from '../geometry/shapeMatrix';
import {
  dragTransformHandle,
  flipMatrix,
  hitTestTransformHandle,
  numericTransform,
  selectionFrame,
  selectionPivot,
  transformCursor,
  withPrimaryModifier,
  type SelectionFrame,
  type TransformHit,
} from './transformBox';

const rect = (id: string, x: number, y: number, width: number, height: number, extra: Partial<Shape> = {}): Shape =>
  ({ id, kind: 'rectangle', x, y, width, height, rotation: 0, fill: '#ff0000', stroke: '#000000', strokeWidth: 1, points: [], ...extra }) as Shape;

/** A 100 × 100 box at the origin, unrotated. */
const square: SelectionFrame = { basis: [1, 0, 0, 1, 0, 0], box: { left: 0, top: 0, right: 100, bottom: 100 } };
const centre = { x: 50, y: 50 };
const unit = { x: 1, y: 1 };

const close = (actual: Matrix, expected: Matrix) => actual.forEach((value, index) => expect(value).toBeCloseTo(expected[index], 9));

describe('the selection frame', () => {
  it('keeps a single rotated shape oriented and joins later shapes in its coordinates', () => {
    const turned = rect('a', 10, 20, 40, 30, { rotation: 90 });
    const frame = selectionFrame([turned])!;
    expect(frame.box).toEqual({ left: 0, top: 0, right: 40, bottom: 30 });
    close(frame.basis, [0, 1, -1, 0, 10, 20]);
    const both = selectionFrame([rect('a', 0, 0, 10, 10), rect('b', 50, 20, 10, 10)])!;
    expect(both.box).toEqual({ left: 0, top: 0, right: 60, bottom: 30 });
  });

  it('is missing for a degenerate first shape', () => {
    expect(selectionFrame([rect('a', 0, 0, 10, 10, { transform: [0, 0, 0, 1] })])).toBeNull();
    expect(selectionFrame([])).toBeNull();
  });
});

describe('the handle hit test', () => {
  const cases: { name: string; point: Point; mode?: 'free' | 'rotate-skew'; pivot?: Point; scale?: Point; hit: TransformHit | null }[] = [
    { name: 'the pivot within 7 pixels', point: { x: 55, y: 53 }, hit: { kind: 'pivot', handle: 'pivot' } },
    { name: 'a corner handle scales', point: { x: 103, y: 102 }, hit: { kind: 'scale', handle: 'se' } },
    { name: 'a side handle scales', point: { x: 100, y: 55 }, hit: { kind: 'scale', handle: 'e' } },
    { name: 'the rotate handle 24 pixels above "n"', point: { x: 50, y: -24 }, hit: { kind: 'rotate', handle: 'rotate' } },
    { name: 'outside a corner within 19 pixels rotates', point: { x: 112, y: 112 }, hit: { kind: 'rotate', handle: 'se' } },
    { name: 'inside the box near a corner is no rotation zone', point: { x: 88, y: 88 }, hit: null },
    { name: 'along an edge within 4 pixels skews', point: { x: 25, y: 103 }, hit: { kind: 'skew', handle: 's' } },
    { name: 'far from everything', point: { x: 30, y: 30 }, hit: null },
    { name: 'rotate-skew mode: a corner rotates', point: { x: 0, y: 0 }, mode: 'rotate-skew', hit: { kind: 'rotate', handle: 'nw' } },
    { name: 'rotate-skew mode: a side skews', point: { x: 0, y: 50 }, mode: 'rotate-skew', hit: { kind: 'skew', handle: 'w' } },
    { name: 'rotate-skew mode has no rotation zones', point: { x: 112, y: 112 }, mode: 'rotate-skew', hit: null },
    // At zoom 4 a document distance of 2 is 8 screen pixels: beyond the handle radius, inside the rotation zone.
    { name: 'distances are screen pixels', point: { x: 102, y: 102 }, scale: { x: 4, y: 4 }, hit: { kind: 'rotate', handle: 'se' } },
  ];
  it.each(cases)('$name', ({ point, mode = 'free', pivot = centre, scale = unit, hit }) => {
    expect(hitTestTransformHandle(square, pivot, point, scale, mode)).toEqual(hit);
  });

  it('turns a side handle into a skew with Ctrl/Cmd, never a corner', () => {
    expect(withPrimaryModifier({ kind: 'scale', handle: 'n' })).toEqual({ kind: 'skew', handle: 'n' });
    expect(withPrimaryModifier({ kind: 'scale', handle: 'ne' })).toEqual({ kind: 'scale', handle: 'ne' });
  });

  it('picks resize cursors from the screen direction of the handle', () => {
    expect(transformCursor(square, { kind: 'scale', handle: 'e' }, unit)).toBe('ew-resize');
    expect(transformCursor(square, { kind: 'scale', handle: 'se' }, unit)).toBe('nwse-resize');
    expect(transformCursor(square, { kind: 'scale', handle: 'n' }, unit)).toBe('ns-resize');
    expect(transformCursor(square, { kind: 'scale', handle: 'ne' }, unit)).toBe('nesw-resize');
    const turned: SelectionFrame = { basis: [0, 1, -1, 0, 100, 0], box: square.box };
    expect(transformCursor(turned, { kind: 'scale', handle: 'e' }, unit)).toBe('ns-resize');
    expect(transformCursor(square, { kind: 'pivot', handle: 'pivot' }, unit)).toBe('move');
  });
});

describe('handle drags', () => {
  const drag = (hit: TransformHit, start: Point, current: Point, options: { shift?: boolean; alt?: boolean; increment?: number; pivot?: Point; frame?: SelectionFrame } = {}) =>
    dragTransformHandle(options.frame ?? square, hit, options.pivot ?? centre, start, current, options.shift ?? false, options.alt ?? false, options.increment ?? 0);

  const cases: { name: string; hit: TransformHit; start: Point; current: Point; shift?: boolean; alt?: boolean; increment?: number; matrix: Matrix; degrees?: number }[] = [
    { name: '"e" from 100 to 150 scales x by 1.5 about the "w" side', hit: { kind: 'scale', handle: 'e' }, start: { x: 100, y: 50 }, current: { x: 150, y: 70 }, matrix: [1.5, 0, 0, 1, 0, 0] },
    { name: '"n" scales y about the bottom', hit: { kind: 'scale', handle: 'n' }, start: { x: 50, y: 0 }, current: { x: 50, y: 50 }, matrix: [1, 0, 0, 0.5, 0, 50] },
    { name: 'a corner scales both axes about the opposite corner', hit: { kind: 'scale', handle: 'se' }, start: { x: 100, y: 100 }, current: { x: 200, y: 150 }, matrix: [2, 0, 0, 1.5, 0, 0] },
    { name: 'Shift on a corner keeps the aspect with the larger factor', hit: { kind: 'scale', handle: 'se' }, start: { x: 100, y: 100 }, current: { x: 300, y: 110 }, shift: true, matrix: [3, 0, 0, 3, 0, 0] },
    { name: 'Shift keeps each axis\u2019s sign', hit: { kind: 'scale', handle: 'se' }, start: { x: 100, y: 100 }, current: { x: -300, y: 110 }, shift: true, matrix: [-3, 0, 0, 3, 0, 0] },
    { name: 'Alt scales about the pivot', hit: { kind: 'scale', handle: 'e' }, start: { x: 100, y: 50 }, current: { x: 150, y: 50 }, alt: true, matrix: [2, 0, 0, 1, -50, 0] },
    { name: 'a collapsed axis keeps a factor of 0.0001', hit: { kind: 'scale', handle: 'e' }, start: { x: 100, y: 50 }, current: { x: 0, y: 50 }, matrix: [0.0001, 0, 0, 1, 0, 0] },
    { name: 'no movement gives the identity', hit: { kind: 'scale', handle: 'nw' }, start: { x: 0, y: 0 }, current: { x: 0, y: 0 }, matrix: [1, 0, 0, 1, 0, 0] },
    { name: 'skewing "s" shears x by y about the top edge', hit: { kind: 'skew', handle: 's' }, start: { x: 50, y: 100 }, current: { x: 100, y: 100 }, matrix: [1, 0, 0.5, 1, 0, 0], degrees: 26.56505117707799 },
    { name: 'skewing "e" shears y by x about the left edge', hit: { kind: 'skew', handle: 'e' }, start: { x: 100, y: 50 }, current: { x: 100, y: 150 }, matrix: [1, 1, 0, 1, 0, 0], degrees: 45 },
    { name: 'Shift rounds the skew to 15°', hit: { kind: 'skew', handle: 's' }, start: { x: 50, y: 100 }, current: { x: 80, y: 100 }, shift: true, matrix: [1, 0, 0.2679491924311227, 1, 0, 0], degrees: 15 },
    { name: 'Shift rounds the skew to the chosen increment', hit: { kind: 'skew', handle: 's' }, start: { x: 50, y: 100 }, current: { x: 80, y: 100 }, shift: true, increment: 30, matrix: [1, 0, 0.5773502691896257, 1, 0, 0], degrees: 30 },
    { name: 'rotation turns about the pivot', hit: { kind: 'rotate', handle: 'rotate' }, start: { x: 100, y: 50 }, current: { x: 50, y: 100 }, matrix: [0, 1, -1, 0, 100, 0], degrees: 90 },
    { name: 'Shift turns by multiples of 45° with the defaults', hit: { kind: 'rotate', handle: 'ne' }, start: { x: 100, y: 50 }, current: { x: 100, y: 80 }, shift: true, matrix: [Math.SQRT1_2, Math.SQRT1_2, -Math.SQRT1_2, Math.SQRT1_2, 50, -20.710678118654755], degrees: 45 },
    { name: 'Alt on a corner turns about the opposite corner', hit: { kind: 'rotate', handle: 'se' }, start: { x: 100, y: 0 }, current: { x: 0, y: 100 }, alt: true, matrix: [0, 1, -1, 0, 0, 0], degrees: 90 },
  ];
  it.each(cases)('$name', ({ hit, start, current, shift, alt, increment, matrix, degrees }) => {
    const result = drag(hit, start, current, { shift, alt, increment });
    close(result.operation, matrix);
    if (degrees === undefined) expect(result.degrees).toBeUndefined();
    else expect(result.degrees).toBeCloseTo(degrees, 9);
  });

  it('works in the frame of a rotated shape', () => {
    // The box of a shape turned a quarter: its "e" handle points down on the stage.
    const frame: SelectionFrame = { basis: [0, 1, -1, 0, 100, 0], box: square.box };
    const result = drag({ kind: 'scale', handle: 'e' }, { x: 50, y: 100 }, { x: 50, y: 200 }, { frame });
    expect(applyMatrix(result.operation, { x: 50, y: 100 })).toEqual({ x: 50, y: 200 });
    expect(applyMatrix(result.operation, { x: 50, y: 0 })).toEqual({ x: 50, y: 0 });
  });

  it.each([
    { name: 'a non-finite pointer', hit: { kind: 'scale', handle: 'e' } as TransformHit, current: { x: NaN, y: 0 }, pivot: centre, message: 'Invalid selection transform pointer.' },
    { name: 'a pivot hit', hit: { kind: 'pivot', handle: 'pivot' } as TransformHit, current: { x: 0, y: 0 }, pivot: centre, message: 'Pivot movement edits metadata separately.' },
    { name: 'an Alt skew with the pivot on the edge', hit: { kind: 'skew', handle: 's' } as TransformHit, current: { x: 60, y: 100 }, pivot: { x: 50, y: 100 }, alt: true, message: 'Move the transformation point away from the dragged edge.' },
    { name: 'a Shift skew rounded to 90°', hit: { kind: 'skew', handle: 's' } as TransformHit, current: { x: 1e9, y: 100 }, pivot: centre, shift: true, message: 'Skew cannot reach 90 degrees.' },
  ])('refuses $name', ({ hit, current, pivot, alt, shift, message }) => {
    expect(() => drag(hit, { x: 50, y: 100 }, current, { pivot, alt, shift, increment: 0 })).toThrow(message);
  });
});

describe('the selection pivot', () => {
  it('is the saved pivot all shapes share, else the centre of their bounds', () => {
    const a = rect('a', 0, 0, 10, 10, { pivot: { x: 5, y: 5 } });
    const b = rect('b', 5, 5, 10, 10, { pivot: { x: 0, y: 0 } });
    expect(selectionPivot([a, b])).toEqual({ x: 5, y: 5 });
    expect(selectionPivot([a, rect('c', 20, 0, 10, 10)])).toEqual({ x: 15, y: 5 });
    expect(selectionPivot([])).toBeNull();
  });
});

describe('numeric transforms', () => {
  it('composes rotation, skews and scale about the pivot', () => {
    const { matrix, distorts } = numericTransform({ scaleX: 200, scaleY: 50, rotation: 90, skewX: 0, skewY: 0 }, { x: 10, y: 10 });
    close(matrix, [0, 2, -0.5, 0, 15, -10]);
    expect(applyMatrix(matrix, { x: 10, y: 10 })).toEqual({ x: 10, y: 10 });
    expect(distorts).toBe(true);
    expect(numericTransform({ scaleX: 100, scaleY: 100, rotation: 30, skewX: 0, skewY: 0 }, centre).distorts).toBe(false);
  });

  it('mirrors about the pivot', () => {
    expect(flipMatrix('horizontal', { x: 10, y: 0 })).toEqual([-1, 0, 0, 1, 20, 0]);
    expect(flipMatrix('vertical', { x: 0, y: 10 })).toEqual([1, 0, 0, -1, 0, 20]);
  });
});

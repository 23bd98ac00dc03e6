import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import { LASSO_POINTS, areaSelectionMode, previewPointAt, rangeGesturePreview, rangeGestureRelease, rangeGestureStart, rangeGestureTo, rangePress, type RangeGesture } from './symbolRangeGesture';

const p = (x: number, y: number) => ({ x, y });

describe('range gestures over the symbol preview', () => {
  it('maps a pointer on a canvas shown at half size to symbol units past the margin', () => {
    const rect = { left: 100, top: 50, width: 270, height: 165 };
    expect(previewPointAt(rect, { width: 540, height: 330 }, 2, 100 + 10, 50 + 10)).toEqual(p(0, 0));
    expect(previewPointAt(rect, { width: 540, height: 330 }, 2, 100 + 60, 50 + 35)).toEqual(p(50, 25));
  });

  it.each([
    [false, false, 'replace'],
    [true, false, 'add'],
    [false, true, 'subtract'],
    [true, true, 'intersect'],
  ] as const)('an area with Shift %s and Alt %s selects by %s', (shift, alt, mode) => {
    expect(areaSelectionMode(shift, alt)).toBe(mode);
    expect(rangeGestureStart('lasso', p(1, 2), shift, alt)).toEqual({ kind: 'area', points: [p(1, 2)], marquee: false, mode });
  });

  // At scale 2 a handle reaches 4 units: (43, 22) is near the south-east corner, (50, 30) far from every handle.
  const shown = { box: { left: 0, top: 0, right: 40, bottom: 20 }, pivot: p(20, 10) };
  it.each<[string, 'move' | 'pick' | 'marquee' | 'lasso', typeof shown | undefined, { x: number; y: number }, ReturnType<typeof rangePress>]>([
    ['a press on a shown corner handle drags it, whatever the action', 'pick', shown, p(43, 22), { kind: 'handle', handle: 'se', from: p(43, 22), to: p(43, 22), shift: true, alt: false }],
    ['a press beyond the handles’ reach picks with the pick action', 'pick', shown, p(50, 30), 'pick'],
    ['a press with the handles hidden starts the action', 'move', undefined, p(43, 22), { kind: 'move', from: p(43, 22), to: p(43, 22), shift: true }],
    ['a marquee with Shift adds to the selection', 'marquee', shown, p(50, 30), { kind: 'area', points: [p(50, 30)], marquee: true, mode: 'add' }],
  ])('%s', (_name, action, handles, point, expected) => {
    expect(rangePress(action, handles, 2, point, true, false)).toEqual(expected);
  });

  type Of<K> = Extract<RangeGesture, { kind: K }>;
  const move = rangeGestureStart('move', p(10, 10), false, false) as Of<'move'>;
  const marquee = rangeGestureStart('marquee', p(10, 10), false, false);
  const lasso = rangeGestureStart('lasso', p(10, 10), false, false) as Of<'area'>;
  const handle: Of<'handle'> = { kind: 'handle', handle: 'se', from: p(10, 10), to: p(10, 10), shift: false, alt: false };

  it.each<[string, RangeGesture, boolean, boolean, RangeGesture]>([
    ['a move follows the pointer', move, false, false, { kind: 'move', from: p(10, 10), to: p(40, 15), shift: false }],
    ['Shift keeps a move on the axis of the larger movement', move, true, false, { kind: 'move', from: p(10, 10), to: p(40, 10), shift: false }],
    ['a marquee spans the press and the pointer', marquee, false, false, { kind: 'area', points: [p(10, 10), p(40, 10), p(40, 15), p(10, 15)], marquee: true, mode: 'replace' }],
    ['a lasso adds the pointer', lasso, false, false, { kind: 'area', points: [p(10, 10), p(40, 15)], marquee: false, mode: 'replace' }],
    ['a handle follows the pointer with the current modifiers', handle, true, true, { ...handle, to: p(40, 15), shift: true, alt: true }],
  ])('%s', (_name, gesture, shift, alt, expected) => {
    expect(rangeGestureTo(gesture, p(40, 15), shift, alt)).toEqual(expected);
  });

  it('a full lasso takes no more points', () => {
    const full: RangeGesture = { kind: 'area', points: Array.from({ length: LASSO_POINTS }, (_, i) => p(i, 0)), marquee: false, mode: 'add' };
    expect(rangeGestureTo(full, p(5, 5), false, false)).toBe(full);
  });

  const box = { left: 0, top: 0, right: 20, bottom: 20 };
  it.each<[string, RangeGesture, unknown]>([
    ['a move that went nowhere edits nothing', move, null],
    ['a move edits by its offset', { ...move, to: p(13, 6) }, { kind: 'edit', edit: { kind: 'move', dx: 3, dy: -4 } }],
    ['a pivot drag places the pivot', { ...handle, handle: 'pivot', to: p(13, 16) }, { kind: 'pivot', pivot: p(8, 11) }],
    ['Shift keeps a pivot drag on one axis', { ...handle, handle: 'pivot', to: p(13, 16), shift: true }, { kind: 'pivot', pivot: p(5, 11) }],
    ['a handle that did not move edits nothing', handle, null],
    ['an area selects with its points and mode', { ...lasso, points: [p(0, 0), p(5, 5)], mode: 'subtract' }, { kind: 'select', points: [p(0, 0), p(5, 5)], mode: 'subtract' }],
  ])('%s', (_name, gesture, expected) => {
    expect(rangeGestureRelease(gesture, box, p(5, 5))).toEqual(expected);
  });

  it('a corner handle drag edits by the scale about the pivot, and nothing without a selection box', () => {
    const drag: RangeGesture = { ...handle, from: p(20, 20), to: p(40, 40) };
    expect(rangeGestureRelease(drag, box, p(0, 0))).toEqual({ kind: 'edit', edit: { kind: 'matrix', matrix: [2, 0, 0, 2, 0, 0] } });
    expect(rangeGestureRelease(drag, null, p(0, 0))).toBeNull();
  });

  it.each<[string, RangeGesture | null, { xs: number[]; widths: number[]; pivot: { x: number; y: number } }]>([
    ['no gesture shows the selection where it is', null, { xs: [0, 10], widths: [10, 10], pivot: p(5, 5) }],
    ['a move shows it at its offset', { ...move, to: p(13, 6) }, { xs: [3, 13], widths: [10, 10], pivot: p(5, 5) }],
    ['a pivot drag shows the pivot where it goes', { ...handle, handle: 'pivot', to: p(13, 16) }, { xs: [0, 10], widths: [10, 10], pivot: p(8, 11) }],
    ['a corner drag shows the selection scaled from the opposite corner', { ...handle, from: p(20, 20), to: p(35, 35) }, { xs: [0, 17.5], widths: [10, 10], pivot: p(5, 5) }],
    ['a corner dragged onto the opposite corner leaves the selection as it was', { ...handle, from: p(20, 20), to: p(0, 0) }, { xs: [0, 10], widths: [10, 10], pivot: p(5, 5) }],
  ])('%s', (_name, gesture, expected) => {
    const shown = rangeGesturePreview([rectangle('a'), rectangle('b', { x: 10 })], box, p(5, 5), gesture);
    expect({ xs: shown.selection.map((shape) => shape.x), widths: shown.selection.map((shape) => shape.width), pivot: shown.pivot }).toEqual(expected);
  });
});

import { describe, expect, it } from 'vitest';
import type { PathPoint } from '../document/records';
import {
  appendPathPoint,
  samplePointerInput,
  stabilizeStrokePoint,
  stabilizeStrokePointInView,
  stagePointSample,
  STROKE_POINT_CAPACITY,
  type PenReadingLike,
  type PointerSampleEvent,
} from './pointerInput';

const at = { x: 3, y: 4 };
const pen = (type: string, fields: Partial<PointerSampleEvent> = {}): PointerSampleEvent => ({ type, pointerType: 'pen', ...fields });

describe('samplePointerInput', () => {
  it.each<[string, PointerSampleEvent, PathPoint | undefined, Partial<PathPoint>]>([
    ['a mouse move draws at full pressure, upright', { type: 'pointermove', pointerType: 'mouse', pressure: 0.5, tiltX: 30 }, undefined, { pressure: 1, tiltX: 0, tiltY: 0, twist: 0 }],
    ['a touch draws at full pressure', { type: 'pointerdown', pointerType: 'touch', pressure: 0.2 }, undefined, { pressure: 1, tiltX: 0, tiltY: 0, twist: 0 }],
    ['a pen move keeps its readings', pen('pointermove', { pressure: 0.4, tiltX: 20, tiltY: -30, twist: 90 }), undefined, { pressure: 0.4, tiltX: 20, tiltY: -30, twist: 90 }],
    ['pen readings out of range are clamped', pen('pointermove', { pressure: 1.7, tiltX: 120, tiltY: -95, twist: 400 }), undefined, { pressure: 1, tiltX: 90, tiltY: -90, twist: 359 }],
    ['missing pen angles count as 0', pen('pointerdown', { pressure: 0.25 }), undefined, { pressure: 0.25, tiltX: 0, tiltY: 0, twist: 0 }],
    ['a negative pen pressure is 0', pen('pointermove', { pressure: -1 }), undefined, { pressure: 0, tiltX: 0, tiltY: 0, twist: 0 }],
    ['a pen release without an earlier sample has pressure 0.5', pen('pointerup', { pressure: 0, tiltX: 10 }), undefined, { pressure: 0.5, tiltX: 10, tiltY: 0, twist: 0 }],
    [
      'a pen release takes the earlier sample’s pressure and angles',
      pen('pointerup', { pressure: 0, tiltX: 80, tiltY: 80, twist: 80 }),
      { x: 0, y: 0, pressure: 0.3, tiltX: 5, tiltY: 6, twist: 7 },
      { pressure: 0.3, tiltX: 5, tiltY: 6, twist: 7 },
    ],
    ['an earlier sample without pressure counts as 1 on release', pen('pointerup'), { x: 0, y: 0 }, { pressure: 1, tiltX: 0, tiltY: 0, twist: 0 }],
  ])('%s', (_name, event, previous, expected) => {
    expect(samplePointerInput(event, { ...at }, previous)).toEqual({ ...at, ...expected });
  });
});

describe('appendPathPoint', () => {
  const point = (x: number, fields: Partial<PathPoint> = {}): PathPoint => ({ x, y: 0, pressure: 1, tiltX: 0, tiltY: 0, twist: 0, ...fields });

  it.each<[string, PathPoint, boolean, number | undefined, number]>([
    ['a point 0.1 away with the same readings is a repeat', point(0.1), false, undefined, 1],
    ['a point 0.1 away with a pressure change of 0.01 is kept', point(0.1, { pressure: 0.99 }), false, undefined, 2],
    ['a point 0.1 away with a pressure change under 0.01 is a repeat', point(0.1, { pressure: 0.995 }), false, undefined, 1],
    ['a point 0.1 away with another tilt is kept', point(0.1, { tiltX: 1 }), false, undefined, 2],
    ['a point 0.3 away is kept', point(0.3), false, undefined, 2],
    ['with a minimum distance of 1, 0.5 away is a repeat', point(0.5), false, 1, 1],
    ['exact: 0.1 away is kept', point(0.1), true, undefined, 2],
    ['exact: the same place is a repeat', point(0), true, undefined, 1],
  ])('%s', (_name, next, exact, minimum, length) => {
    const points = [point(0)];
    expect(appendPathPoint(points, next, exact, minimum)).toBe(true);
    expect(points).toHaveLength(length);
  });

  it('refuses the 100,001st distinct point and leaves the list as it was', () => {
    const points = Array.from({ length: STROKE_POINT_CAPACITY }, (_, index) => point(index));
    expect(appendPathPoint(points, point(STROKE_POINT_CAPACITY - 1))).toBe(true);
    expect(appendPathPoint(points, point(STROKE_POINT_CAPACITY + 5))).toBe(false);
    expect(points).toHaveLength(STROKE_POINT_CAPACITY);
  });
});

describe('stabilizeStrokePoint', () => {
  const previous = { x: 0, y: 0 };
  it.each<[string, { x: number; y: number } | undefined, number, { x: number; y: number }]>([
    ['distance 10, pointer 4 away: the point stays', previous, 10, { x: 0, y: 0 }],
    ['distance 10, pointer exactly 10 away: the point stays', previous, 10, { x: 0, y: 0 }],
    ['distance 0: the target', previous, 0, { x: 4, y: 0 }],
    ['no previous point: the target', undefined, 10, { x: 4, y: 0 }],
  ])('%s', (_name, from, distance, expected) => {
    const target = { x: distance === 10 && _name.includes('exactly') ? 10 : 4, y: 0, pressure: 0.3 };
    expect(stabilizeStrokePoint(from, target, distance)).toEqual({ ...expected, pressure: 0.3 });
  });

  it('moves 4 towards a pointer 14 away with distance 10, keeping the target’s other fields', () => {
    expect(stabilizeStrokePoint(previous, { x: 0, y: 14, pressure: 0.7 }, 10)).toEqual({ x: 0, y: 4, pressure: 0.7 });
  });

  it.each([Number.NaN, -1, 100.5, Infinity])('refuses the distance %s', (distance) => {
    expect(() => stabilizeStrokePoint(previous, { x: 1, y: 1 }, distance)).toThrow('Invalid stabilization distance');
  });

  it('measures the trailing distance in screen pixels at the view scale', () => {
    // At view scale 2 a distance of 10 screen pixels is 5 document units.
    expect(stabilizeStrokePointInView(previous, { x: 7, y: 0 }, 10, 2)).toEqual({ x: 2, y: 0 });
    expect(stabilizeStrokePointInView(previous, { x: 4, y: 0 }, 10, 2)).toEqual({ x: 0, y: 0 });
    expect(stabilizeStrokePointInView(previous, { x: 14, y: 0 }, 10, 1)).toEqual({ x: 4, y: 0 });
  });

  it.each([0, -1, Number.NaN, Infinity])('refuses the view scale %s', (scale) => {
    expect(() => stabilizeStrokePointInView(previous, { x: 1, y: 1 }, 10, scale)).toThrow('Invalid stabilization view scale');
  });
});

describe('stagePointSample', () => {
  const previous: PathPoint = { x: 0, y: 0, pressure: 0.3, tiltX: 0, tiltY: 0, twist: 0 };
  const mouse = (type: string): PointerSampleEvent => ({ type, pointerType: 'mouse', pressure: 0.5 });
  const hook = (reading: Partial<PenReadingLike>) => (event: PointerSampleEvent): PenReadingLike => ({ ...event, pointerType: 'pen', ...reading });

  it.each<[string, PointerSampleEvent, PathPoint | undefined, ((event: PointerSampleEvent) => PenReadingLike) | undefined, number]>([
    ['a mouse move without the hook draws at full pressure', mouse('pointermove'), previous, undefined, 1],
    ['a hook reading gives the pen pressure', mouse('pointermove'), previous, hook({ pressure: 0.6 }), 0.6],
    ['a hook reading without pressure keeps the previous pressure', mouse('pointermove'), previous, hook({ pressure: 1, missingPressure: true }), 0.3],
    ['a plain mouse release after a lighter sample is a pen release', mouse('pointerup'), previous, undefined, 0.3],
    ['a plain mouse release after a full-pressure sample stays a mouse release', mouse('pointerup'), { ...previous, pressure: 1 }, undefined, 1],
  ])('%s', (_name, event, before, readPen, pressure) => {
    expect(stagePointSample(event, { x: 1, y: 2 }, before, readPen).pressure).toBe(pressure);
  });
});

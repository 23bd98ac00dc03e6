import { describe, expect, it } from 'vitest';
import {
  applyMotionEasing,
  checkPaintEasing,
  normalizeMotionEasing,
  reverseMotionEasing,
  sampleChannelKeys,
  splitMotionEasing,
  validateMotionEasing,
  type MotionEasing,
} from './easing';
import { nearlyEqual } from '../base/nearlyEqual';

const cubic = (x1: number, y1: number, x2: number, y2: number) => ({ kind: 'cubic' as const, x1, y1, x2, y2 });

describe('applyMotionEasing', () => {
  it.each([
    [0.25, 'in', 0.0625],
    [0.25, 'out', 0.4375],
    [0.25, 'in-out', 0.125],
    [0.75, 'in-out', 0.875],
    [0.5, 'in-out', 0.5],
    [0.3, 'linear', 0.3],
  ] as [number, MotionEasing, number][])('(%f, %s) = %f', (r, easing, expected) => {
    expect(applyMotionEasing(r, easing)).toBe(expected);
  });

  it('a diagonal cubic returns r unchanged and every cubic is exact at 0 and 1', () => {
    expect(applyMotionEasing(0.37, cubic(0.2, 0.2, 0.8, 0.8))).toBe(0.37);
    for (const easing of [cubic(0.42, 0, 0.58, 1), cubic(0, 1, 1, 0)]) {
      expect(applyMotionEasing(0, easing)).toBe(0);
      expect(applyMotionEasing(1, easing)).toBe(1);
    }
  });

  // With x controls 1/3 and 2/3 a cubic's time is its parameter, so y follows
  // in closed form; the other curve's parameter is found here by Newton steps.
  const newtonEasing = (r: number, x1: number, y1: number, x2: number, y2: number) => {
    const at = (s: number, a: number, b: number) => 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
    const slope = (s: number, a: number, b: number) => 3 * (1 - s) * (1 - s) * a + 6 * (1 - s) * s * (b - a) + 3 * s * s * (1 - b);
    let s = r;
    for (let step = 0; step < 50; step += 1) s -= (at(s, x1, x2) - r) / slope(s, x1, x2);
    return at(s, y1, y2);
  };
  it.each([
    ['the symmetric curve at its middle', 0.5, cubic(0.42, 0, 0.58, 1), 0.5],
    ['a curve whose time is its parameter', 0.25, cubic(1 / 3, 0, 2 / 3, 1), 3 * 0.75 * 0.75 * 0.25 * 0 + 3 * 0.75 * 0.0625 + 0.015625],
    ['an overshooting curve whose time is its parameter', 0.6, cubic(1 / 3, 1, 2 / 3, 1), 3 * 0.16 * 0.6 + 3 * 0.4 * 0.36 + 0.216],
    ['an ease-in curve', 0.25, cubic(0.42, 0, 1, 1), newtonEasing(0.25, 0.42, 0, 1, 1)],
    ['an ease-out curve', 0.8, cubic(0, 0, 0.58, 1), newtonEasing(0.8, 0, 0, 0.58, 1)],
  ])('a cubic finds its point on the curve: %s', (_name, r, easing, expected) => {
    expect(applyMotionEasing(r, easing)).toBeCloseTo(expected, 14);
  });

  it('refuses a progress outside [0, 1] for a cubic and unknown easings', () => {
    expect(() => applyMotionEasing(1.5, cubic(0.1, 0.2, 0.3, 0.4))).toThrow('Motion progress must be between 0 and 1.');
    expect(() => applyMotionEasing(0.5, 'ease')).toThrow('Choose a supported motion easing.');
  });
});

describe('validateMotionEasing', () => {
  it.each([
    [cubic(0.1, 1.2, 0.3, 0.4), 'Custom motion easing controls must be between 0 and 1.'],
    [{ kind: 'cubic' }, 'Custom motion easing controls must be between 0 and 1.'],
    [cubic(0.1, NaN, 0.3, 0.4), 'Custom motion easing controls must be between 0 and 1.'],
    ['ease', 'Choose a supported motion easing.'],
    [undefined, 'Choose a supported motion easing.'],
    [{ kind: 'bezier', x1: 0, y1: 0, x2: 1, y2: 1 }, 'Choose a supported motion easing.'],
  ])('refuses %j', (easing, message) => {
    expect(() => validateMotionEasing(easing)).toThrow(message);
  });

  it('normalises a cubic to its five fields', () => {
    expect(normalizeMotionEasing({ ...cubic(0, 0, 1, 1), note: 'x' })).toEqual(cubic(0, 0, 1, 1));
    expect(normalizeMotionEasing(undefined)).toBeUndefined();
    expect(() => checkPaintEasing('in', false)).toThrow('Independent paint easing requires paint interpolation.');
    expect(checkPaintEasing('in', true)).toBe('in');
  });
});

describe('reverse and split', () => {
  it('reverses named and cubic easings', () => {
    expect(['in', 'out', 'linear', 'in-out'].map((e) => reverseMotionEasing(e as MotionEasing))).toEqual(['out', 'in', 'linear', 'in-out']);
    const reversed = reverseMotionEasing(cubic(0.1, 0.2, 0.3, 0.4)) as ReturnType<typeof cubic>;
    expect(nearlyEqual(reversed, cubic(0.7, 0.6, 0.9, 0.8))).toBe(true);
  });

  it('splits "in" at 0.5 into "in" and the quadratic remainder', () => {
    const [first, second] = splitMotionEasing('in', 0.5);
    expect(first).toBe('in');
    expect(nearlyEqual(second, cubic(1 / 3, 2 / 9, 2 / 3, 5 / 9))).toBe(true);
    expect(splitMotionEasing('in-out', 0.5)).toEqual(['in', 'out']);
    expect(splitMotionEasing('linear', 0.3)).toEqual(['linear', 'linear']);
    expect(() => splitMotionEasing('in-out', 0.4)).toThrow('Preserved splits support Linear, Ease in, Ease out, the midpoint of Ease in-out, or representable custom cubic curves.');
    expect(() => splitMotionEasing('in', 1)).toThrow('Choose an interior split fraction.');
  });

  it('splits a cubic into halves that replay it', () => {
    const easing = cubic(0.3, 0.1, 0.7, 0.9);
    const t = 0.4;
    const [left, right] = splitMotionEasing(easing, t);
    const at = applyMotionEasing(t, easing);
    for (const r of [0.1, 0.25, 0.35]) {
      expect(applyMotionEasing(r / t, left) * at).toBeCloseTo(applyMotionEasing(r, easing), 9);
    }
    for (const r of [0.5, 0.8, 0.95]) {
      expect(at + applyMotionEasing((r - t) / (1 - t), right) * (1 - at)).toBeCloseTo(applyMotionEasing(r, easing), 9);
    }
  });

  it('splitting "out" replays it', () => {
    const [left, right] = splitMotionEasing('out', 0.4);
    expect(right).toBe('out');
    const at = applyMotionEasing(0.4, 'out');
    expect(applyMotionEasing(0.5, left) * at).toBeCloseTo(applyMotionEasing(0.2, 'out'), 9);
  });
});

describe('sampleChannelKeys', () => {
  const keys = [{ offset: 0, value: 10 }, { offset: 4, value: 20 }, { offset: 10, value: 0 }];
  it('answers key values exactly and interpolates between them', () => {
    expect(sampleChannelKeys(keys, 4, false)).toBe(20);
    expect(sampleChannelKeys(keys, 7, false)).toBe(10);
    expect(sampleChannelKeys(keys, 0, false)).toBe(10);
    expect(sampleChannelKeys(keys, 10, true)).toBe(0);
    expect(sampleChannelKeys(keys, 2, true, ['in', 'linear'])).toBe(12.5);
  });
});

describe('nearlyEqual', () => {
  it('allows 32 machine epsilons of the larger magnitude', () => {
    expect(nearlyEqual(1, 1 + 16 * Number.EPSILON)).toBe(true);
    expect(nearlyEqual(1, 1 + 64 * Number.EPSILON)).toBe(false);
    expect(nearlyEqual({ a: [1, 2] }, { a: [1, 2 + 1e-15] })).toBe(true);
    expect(nearlyEqual(NaN, NaN)).toBe(false);
  });
});

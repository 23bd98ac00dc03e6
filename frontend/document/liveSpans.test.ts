import { describe, expect, it } from 'vitest';
import { rectangle } from './fixtures/fixtures';
import { validateLiveMotionSpans } from './liveSpans';
import type { Layer, OpacityBinding } from './records';

const OVERLAP = 'Live and baked motion ownership overlaps.';
const BINDING = 'Live motion and opacity binding ownership overlaps.';
const ENDPOINTS = 'Live motion requires two nonempty authored endpoints without interior keys.';

type Interval = [number, number];

function layer(keys: number[], spans: Interval[], remembered: Interval[] = []): Layer {
  return {
    id: 'track',
    name: 'Track',
    visible: true,
    locked: false,
    keys: keys.map((frame) => ({ frame, shapes: [rectangle('a')] })),
    liveMotionSpans: spans.map(([start, end], index) => ({ id: `live-${index}`, start, end, ease: 'linear' })),
    ...(remembered.length > 0 ? { motionSpans: remembered.map(([start, end], index) => ({ id: `m-${index}`, start, end, baseline: '[]', ease: 'linear' })) } : {}),
  } as Layer;
}

const bindings = (layerId: string, intervals: Interval[]) =>
  intervals.map(([start, end], index) => ({ id: `b-${layerId}-${index}`, layerId, start, end })) as unknown as OpacityBinding[];

function outcome(subject: Layer, opacity?: OpacityBinding[]): string | null {
  try {
    validateLiveMotionSpans(subject, 100, opacity);
    return null;
  } catch (error) {
    return (error as Error).message;
  }
}

describe('live spans against the layer', () => {
  it.each([
    ['a long chain of spans between neighbouring keys', layer([0, 1, 2, 3, 4, 5, 6], [[0, 1], [1, 2], [2, 3], [3, 4], [4, 5], [5, 6]]), undefined, null],
    ['a long remembered span reaching a late live span past a shorter one', layer([0, 20, 30, 40], [[20, 30], [30, 40]], [[1, 35], [8, 9]]), undefined, OVERLAP],
    ['remembered spans listed out of order that end before the live span', layer([0, 20, 30], [[20, 30]], [[10, 20], [2, 5]]), undefined, null],
    ['a remembered span starting at the live span end', layer([0, 20, 30], [[20, 30]], [[30, 40]]), undefined, null],
    ['a remembered span sharing a live span id', { ...layer([0, 20, 30], [[20, 30]], [[50, 60]]), motionSpans: [{ id: 'live-0', start: 50, end: 60, baseline: '[]', ease: 'linear' }] } as Layer, undefined, OVERLAP],
    ['an opacity binding over the last span', layer([0, 10, 20, 30], [[0, 10], [10, 20], [20, 30]]), bindings('track', [[25, 26]]), BINDING],
    ['an opacity binding over a span on another layer', layer([0, 10, 20, 30], [[0, 10], [10, 20], [20, 30]]), bindings('other', [[0, 30]]), null],
    ['an opacity binding between spans that touch it only at their ends', layer([0, 10, 20, 30], [[0, 10], [20, 30]]), bindings('track', [[10, 20]]), null],
    ['a key inside the last of many spans', layer([0, 10, 20, 25, 30], [[0, 10], [10, 20], [20, 30]]), undefined, ENDPOINTS],
    ['keys listed out of order around the spans', layer([20, 0, 10], [[0, 10], [10, 20]]), undefined, null],
    ['two keys on one endpoint frame', layer([0, 10, 10], [[0, 10]]), undefined, ENDPOINTS],
    ['an endpoint key at negative zero', layer([-0, 10], [[0, 10]]), undefined, null],
    ['a key at no frame between ascending endpoint keys', layer([0, NaN, 10], [[0, 10]]), undefined, null],
    ['a span whose end key is missing after a valid chain', layer([0, 10, 20], [[0, 10], [10, 20], [20, 30]]), undefined, ENDPOINTS],
  ] as [string, Layer, OpacityBinding[] | undefined, string | null][])('%s', (_name, subject, opacity, error) => {
    expect(outcome(subject, opacity)).toBe(error);
  });

  it('answers as a scan of every key, remembered span and binding does, for each small layer', () => {
    // Every way of keying frames 0–5, with spans between neighbouring keys and intervals owned elsewhere.
    const scanned = (keys: number[], spans: Interval[], remembered: Interval[], bound: Interval[]): string | null => {
      const meets = ([start, end]: Interval, [s, e]: Interval) => start < e && end > s;
      for (const span of spans) {
        if (remembered.some((other) => meets(other, span))) return OVERLAP;
        if (bound.some((other) => meets(other, span))) return BINDING;
        const at = (frame: number) => keys.filter((key) => key === frame).length;
        if (at(span[0]) !== 1 || at(span[1]) !== 1 || keys.some((key) => key > span[0] && key < span[1])) return ENDPOINTS;
      }
      return null;
    };
    const owned: Interval[][] = [[], [[2, 3]], [[0, 1], [4, 6]], [[1, 5], [2, 3]]];
    let compared = 0;
    for (let mask = 1; mask < 64; mask += 1) {
      const keys = [0, 1, 2, 3, 4, 5].filter((frame) => mask & (1 << frame));
      const spanSets: Interval[][] = [[[0, 5]], [[1, 3], [3, 5]], [[0, 2], [2, 4]]];
      for (const spans of spanSets) {
        for (const remembered of owned) {
          for (const bound of owned) {
            // Keys in ascending frames are searched in place, others through an index: both answer as the scan.
            for (const order of [keys, [...keys].reverse()]) {
              const subject = layer(order, spans, remembered);
              expect(outcome(subject, bindings('track', bound))).toBe(scanned(keys, spans, remembered, bound));
              compared += 1;
            }
          }
        }
      }
    }
    expect(compared).toBe(63 * 3 * 16 * 2);
  });
});

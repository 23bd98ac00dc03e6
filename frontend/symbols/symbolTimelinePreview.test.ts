import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import { defaultSymbolOnionSettings, previewFrameAt, previewRange, previewStart, symbolOnionFrames } from './symbolTimelinePreview';

const rect = (id: string, x: number): Shape => ({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] });

/** Five frames: base keys at 0 and 2, a layer "top" with a key at 3. */
const walk: SymbolDefinition = {
  id: 'walk',
  name: 'Walk',
  width: 40,
  height: 40,
  shapes: [rect('a', 0)],
  timeline: {
    duration: 5,
    keys: [{ frame: 2, shapes: [rect('b', 10)] }],
    layers: [{ id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('t', 20)] }, { frame: 3, shapes: [rect('u', 30)] }] }],
  },
};

describe('preview playback runs', () => {
  it.each([
    ['the whole timeline', 10, 1, 1, false, [0, 9]],
    ['the selected range', 10, 3, 6, true, [2, 5]],
  ] as const)('plays %s', (_name, duration, from, through, selected, range) => {
    expect(previewRange(duration, from, through, selected)).toEqual(range);
  });

  it.each([
    [0, 1],
    [3, 2],
    [2, 11],
    [1.5, 2],
  ])('refuses From %s and Through %s on a 10-frame symbol when only the range plays', (from, through) => {
    expect(() => previewRange(10, from, through, true)).toThrow('Choose a valid frame range inside the symbol duration.');
  });

  it.each([
    ['inside the range', 4, true, 4],
    ['before the range', 0, true, 2],
    ['on the last frame with loop', 5, true, 5],
    ['on the last frame without loop', 5, false, 2],
  ] as const)('starts at the current frame unless it lies %s', (_name, current, loop, start) => {
    expect(previewStart([2, 5], current, loop)).toBe(start);
  });

  it('wraps inside the range with loop and stops on its last frame without', () => {
    const fps = 10;
    expect([0, 100, 250, 400].map((ms) => previewFrameAt([2, 5], 4, ms, fps, true).frame)).toEqual([4, 5, 2, 4]);
    const once = [0, 100, 200, 900].map((ms) => previewFrameAt([2, 5], 2, ms, fps, false));
    expect(once.map((sample) => [sample.frame, sample.ended])).toEqual([[2, false], [3, false], [4, false], [5, true]]);
    expect(once[3].seconds).toBeCloseTo(0.3);
  });
});

describe('symbol onion skins', () => {
  const on = { ...defaultSymbolOnionSettings, enabled: true, before: 2, after: 2, fade: false };

  it('ghosts neighbouring frames without wrapping around the ends', () => {
    expect(symbolOnionFrames(walk, [walk], [], 0, on, '@base').map((entry) => [entry.frame, entry.side])).toEqual([[2, 'future'], [1, 'future']]);
    expect(symbolOnionFrames(walk, [walk], [], 4, on, '@base').map((entry) => entry.frame)).toEqual([2, 3]);
    expect(symbolOnionFrames(walk, [walk], [], 2, { ...on, enabled: false }, '@base')).toEqual([]);
  });

  it('shows only the active layer, emptying the base artwork for an additional layer', () => {
    const frames = symbolOnionFrames(walk, [walk], [], 2, { ...on, activeLayerOnly: true, before: 1, after: 1 }, 'top');
    expect(frames.map((entry) => [entry.frame, entry.shapes.map((shape) => shape.id)])).toEqual([
      [1, ['t']],
      [3, ['u']],
    ]);
  });
});

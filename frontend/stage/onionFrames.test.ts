import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Layer, Project } from '../document/records';
import { defaultOnionSkinSettings, onionFrames, type OnionSkinSettings } from './onionFrames';

function layer(id: string, keyFrames: number[], extra: Partial<Layer> = {}): Layer {
  return {
    id,
    name: id,
    visible: true,
    locked: false,
    keys: keyFrames.map((frame) => ({ frame, shapes: [rectangle(`${id}-${frame}`)] })),
    ...extra,
  };
}

function project(layers: Layer[], duration = 24): Project {
  return { schemaVersion: 60, id: 'p', name: 'p', width: 100, height: 100, fps: 24, background: '#ffffff', duration, layers, assets: [] };
}

const settings = (changes: Partial<OnionSkinSettings>): OnionSkinSettings => ({ ...defaultOnionSkinSettings, enabled: true, ...changes });
const summary = (list: ReturnType<typeof onionFrames>) => list.map((entry) => [entry.frame, entry.side, +entry.opacity.toFixed(4)]);

describe('onion frames', () => {
  it.each([
    ['defaults: one frame before', settings({}), 5, [[4, 'past', 0.18]]],
    ['before 2, after 1, fading', settings({ before: 2, after: 1, opacity: 0.4 }), 5, [[3, 'past', 0.2], [4, 'past', 0.4], [6, 'future', 0.4]]],
    ['no fading', settings({ before: 2, after: 0, opacity: 0.4, fade: false }), 5, [[3, 'past', 0.4], [4, 'past', 0.4]]],
    ['clipped at the first frame', settings({ before: 3 }), 1, [[0, 'past', 0.18]]],
    ['clipped at the last frame', settings({ before: 0, after: 3 }), 22, [[23, 'future', 0.18]]],
    ['counts above 12 and opacity above 80 % are clamped', settings({ before: 40, opacity: 3 }), 20, null],
    ['opacity 0 gives nothing', settings({ opacity: 0 }), 5, []],
    ['fractional counts are floored', settings({ before: 1.9, after: 0 }), 5, [[4, 'past', 0.18]]],
  ])('%s', (_name, onion, frame, expected) => {
    const list = onionFrames(project([layer('a', [0])]), frame, onion);
    if (expected === null) {
      expect(list).toHaveLength(12);
      expect(list[11]).toMatchObject({ frame: 19, opacity: 0.8 });
      expect(list[0]).toMatchObject({ frame: 8 });
      expect(list[0].opacity).toBeCloseTo(0.8 / 12, 12);
    } else {
      expect(summary(list)).toEqual(expected);
    }
  });

  it('12 before and after at 80 % with fading: nearest at 0.8, farthest at 0.8 ÷ 12, farthest first', () => {
    const list = onionFrames(project([layer('a', [0])], 48), 20, settings({ before: 12, after: 12, opacity: 0.8 }));
    expect(list.map((entry) => entry.frame)).toEqual([8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21]);
    expect(list[11].opacity).toBe(0.8);
    expect(list[12].opacity).toBeCloseTo(0.8 / 12, 12);
  });

  it('key exposures only: frame 4 shows the same key as frame 5 and is skipped', () => {
    const list = onionFrames(project([layer('a', [0, 4, 8])]), 5, settings({ before: 1, after: 1, keyExposuresOnly: true }));
    expect(list.map((entry) => entry.frame)).toEqual([0, 8]);
    expect(list[0].shapes.map((shape) => shape.id)).toEqual(['a-0']);
  });

  it('key exposures count distinct boundaries across layers', () => {
    const list = onionFrames(project([layer('a', [0, 4]), layer('b', [0, 2, 6])]), 5, settings({ before: 2, after: 1, keyExposuresOnly: true }));
    expect(list.map((entry) => entry.frame)).toEqual([0, 2, 6]);
  });

  it.each([
    ['hidden layers are left out', [layer('a', [0]), layer('b', [0], { visible: false })], {}, ['a-0']],
    ['active layer only', [layer('a', [0]), layer('b', [0])], { activeLayerOnly: true }, ['b-0']],
  ])('%s', (_name, layers, changes, ids) => {
    const list = onionFrames(project(layers), 3, settings(changes), 'b');
    expect(list[0].shapes.map((shape) => shape.id)).toEqual(ids);
  });

  it('frames inside a live tween show its in-between artwork', () => {
    const track: Layer = {
      ...layer('track', []),
      keys: [
        { frame: 0, shapes: [rectangle('a', { x: 0 })] },
        { frame: 4, shapes: [rectangle('a', { x: 40 })] },
      ],
      liveMotionSpans: [{ id: 'tween', start: 0, end: 4, ease: 'linear' }],
    };
    const list = onionFrames(project([track]), 3, settings({ before: 2, after: 1, fade: false }));
    expect(list.map((entry) => [entry.frame, entry.shapes.map((shape) => shape.x)])).toEqual([
      [1, [10]],
      [2, [20]],
      [4, [40]],
    ]);
  });
});

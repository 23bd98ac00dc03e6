import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { needsCanvasCompositing } from './testMovieRenderer';

function project(shapes: Shape[], extra: Partial<Project> = {}): Project {
  return {
    schemaVersion: 60, id: 'p', name: 'p', width: 100, height: 100, fps: 24, background: '#ffffff', duration: 1,
    layers: [{ id: 'a', name: 'a', visible: true, locked: false, keys: [{ frame: 0, shapes }] }], assets: [], ...extra,
  };
}

describe('Test Movie renderer choice', () => {
  it.each<[string, Project, boolean]>([
    ['plain shapes play on the GPU', project([rectangle('a')]), false],
    ['a tint with amount 0 plays on the GPU', project([rectangle('a', { tint: { color: '#ff0000', amount: 0 } })]), false],
    ['a tint plays in Canvas 2D', project([rectangle('a', { tint: { color: '#ff0000', amount: 0.2 } })]), true],
    ['a blur plays in Canvas 2D', project([rectangle('a', { blurRadius: 2 })]), true],
    ['a blend mode plays in Canvas 2D', project([rectangle('a', { blendMode: 'screen' })]), true],
    ['a group effect plays in Canvas 2D', project([rectangle('a', { groups: ['g'], groupBlur: { group: 'g', radius: 2 } })]), true],
    ['a masked layer plays in Canvas 2D', project([rectangle('a')], { layerMasks: [{ maskLayerId: 'a', layerIds: [] }] }), true],
    [
      'a symbol with its own masks plays in Canvas 2D',
      project([rectangle('a')], { symbols: [{ id: 's', name: 's', width: 1, height: 1, shapes: [], timeline: { duration: 1, keys: [], layerMasks: [{ maskLayerId: 'x', layerIds: ['y'] }] } }] }),
      true,
    ],
    [
      'an instance effect plays in Canvas 2D',
      project([rectangle('i', { kind: 'symbol', symbolId: 's', instanceBlur: 2 })], { symbols: [{ id: 's', name: 's', width: 1, height: 1, shapes: [] }] }),
      true,
    ],
    [
      'a blurred shape inside a symbol plays in Canvas 2D',
      project([rectangle('a')], { symbols: [{ id: 's', name: 's', width: 1, height: 1, shapes: [rectangle('b', { blurRadius: 1 })] }] }),
      true,
    ],
  ])('%s', (_name, document, expected) => {
    expect(needsCanvasCompositing(document)).toBe(expected);
  });
});

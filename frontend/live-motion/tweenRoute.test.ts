import { describe, expect, it } from 'vitest';
import { symbolsProject } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { sampledTweenRoute } from './tweenRoute';

/** The fixture's graphic instance tweened from (100, 50) to (300, 50) over frames 0–4 along `path`. */
function tween(path?: { startX: number; startY: number; endX: number; endY: number }): Project {
  const project = symbolsProject();
  const layer = project.layers[0];
  layer.keys.push({ frame: 4, shapes: [{ ...structuredClone(layer.keys[0].shapes[0]), x: 300, symbolPlayback: { mode: 'loop', firstFrame: 7 } }] });
  layer.liveMotionSpans = [{ id: 'walk', start: 0, end: 4, ease: 'linear', symbolContinuity: 'graphics', ...(path ? { path } : {}) }];
  return project;
}

describe('the sampled route of a live tween', () => {
  it.each([
    ['a straight tween', undefined, [50, 50, 50, 50, 50]],
    ['a route bent 80 units down', { startX: 0, startY: 80, endX: 0, endY: 80 }, [50, 95, 110, 95, 50]],
  ])('runs through the artwork’s position at every frame of %s', (_name, path, ys) => {
    const route = sampledTweenRoute(tween(path), 'root', 'walk');
    expect(route.map((point) => point.y)).toEqual(ys);
    expect([route[0].x, route[4].x]).toEqual([100, 300]);
  });

  it('is empty for a span that is gone', () => {
    expect(sampledTweenRoute(tween(), 'root', 'other')).toEqual([]);
  });
});

import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { captureLiveGroupCubic, prepareLiveGroupCubicControls } from './liveGroupCubic';

/** Group g (a at 10, b at 30), group h (c at 60, e at 70) and loose d moving 100 right over a rigid-group span 0–10 with a shared route. */
function groupRoute(start: Shape[] = [rectangle('a', { x: 10, groups: ['g'] }), rectangle('b', { x: 30, groups: ['g'] }), rectangle('c', { x: 60, groups: ['h'] }), rectangle('e', { x: 70, groups: ['h'] }), rectangle('d', { x: 90 })]): Project {
  const document = minimalProject();
  document.layers = [
    {
      id: 'track',
      name: 'Track',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: start },
        { frame: 10, shapes: start.map((shape) => ({ ...shape, x: shape.x + 100 })) },
      ],
      liveMotionSpans: [{ id: 's', start: 0, end: 10, ease: 'linear', rotation: { direction: 'shortest', turns: 0, rigidGroups: true }, path: { startX: 0, startY: -40, endX: 0, endY: -40 } }],
    },
  ];
  validateProject(document);
  return document;
}

const sourceOf = (project: Project) => () => ({ project, revision: 0, frame: 4 });

describe('live group curve controls', () => {
  it('offers both controls of every outer group, measured from its first member', () => {
    expect(captureLiveGroupCubic(sourceOf(groupRoute())).choices).toEqual([
      { layerId: 'track', spanId: 's', groupId: 'g', shapeId: 'a', role: 'start', point: { x: 10, y: -40 } },
      { layerId: 'track', spanId: 's', groupId: 'g', shapeId: 'a', role: 'end', point: { x: 110, y: -40 } },
      { layerId: 'track', spanId: 's', groupId: 'h', shapeId: 'c', role: 'start', point: { x: 60, y: -40 } },
      { layerId: 'track', spanId: 's', groupId: 'h', shapeId: 'c', role: 'end', point: { x: 160, y: -40 } },
    ]);
  });

  it('moves the shared start control of every group and loose item by the offset from the reference item', () => {
    const owner = captureLiveGroupCubic(sourceOf(groupRoute())).resolve('track', 's', 'h', 'start');
    expect([owner.shapeId, owner.groupShapeIds]).toEqual(['c', ['c', 'e']]);
    const candidate = prepareLiveGroupCubicControls([{ owner, target: { x: 75, y: -10 } }], {});
    expect(candidate.layers[0].liveMotionSpans![0].path).toEqual({ startX: 15, startY: -10, endX: 0, endY: -40 });
  });

  it.each([
    ['an unknown group', () => captureLiveGroupCubic(sourceOf(groupRoute())).resolve('track', 's', 'd', 'start'), 'Choose an existing original single-cubic control on a visible unlocked complete-group track.'],
    ['an unchanged target', () => {
      const owner = captureLiveGroupCubic(sourceOf(groupRoute())).resolve('track', 's', 'g', 'end');
      prepareLiveGroupCubicControls([{ owner, target: { x: 110, y: -40 } }], {});
    }, 'Live group cubic control target is unchanged.'],
  ])('refuses %s', (_name, act, message) => {
    expect(act).toThrow(message);
  });
});

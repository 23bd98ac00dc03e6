import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { ownRoutes, wholeArch } from './fixtures/independentRoutes';
import { captureIndependentGroupCubic, captureLiveGroupCubic, prepareIndependentGroupCubicControls, prepareLiveGroupCubicControls } from './liveGroupCubic';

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


describe('independent group curve controls', () => {
  it("offers both controls of each group's own single-cubic route, measured from its first member", () => {
    expect(captureIndependentGroupCubic(sourceOf(ownRoutes())).choices).toEqual([
      { layerId: 'track', spanId: 's', groupId: 'g', shapeId: 'a', role: 'start', point: { x: 0, y: -30 } },
      { layerId: 'track', spanId: 's', groupId: 'g', shapeId: 'a', role: 'end', point: { x: 40, y: -30 } },
      { layerId: 'track', spanId: 's', groupId: 'h', shapeId: 'c', role: 'start', point: { x: 60, y: -30 } },
      { layerId: 'track', spanId: 's', groupId: 'h', shapeId: 'c', role: 'end', point: { x: 100, y: -30 } },
    ]);
  });

  it("rewrites only the chosen groups' bindings, dropping their restricted arcs, in one list", () => {
    const project = ownRoutes();
    const capture = captureIndependentGroupCubic(sourceOf(project));
    const g = capture.resolve('track', 's', 'g', 'start');
    expect([g.shapeId, g.groupShapeIds]).toEqual(['a', ['a', 'b']]);
    const candidate = prepareIndependentGroupCubicControls([{ owner: g, target: { x: 5, y: -20 } }], {});
    const span = candidate.layers[0].liveMotionSpans![0];
    expect(span.path).toBeUndefined();
    expect(span.groupPaths).toEqual([
      { groupId: 'g', composition: 'additive', path: { startX: 5, startY: -20, endX: 0, endY: -30, distance: true } },
      { groupId: 'h', composition: 'additive', path: { startX: 0, startY: -30, endX: 0, endY: -30, distance: true }, restrictedArc: wholeArch() },
      { groupId: 'k', composition: 'additive', path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: -10 }] } },
    ]);
    // The capture's snapshot and the source stay as they were.
    expect(project.layers[0].liveMotionSpans![0].groupPaths![0].restrictedArc).toEqual(wholeArch());

    const both = captureIndependentGroupCubic(sourceOf(ownRoutes()));
    const edited = prepareIndependentGroupCubicControls(
      [
        { owner: both.resolve('track', 's', 'g', 'start'), target: { x: 5, y: -20 } },
        { owner: both.resolve('track', 's', 'h', 'end'), target: { x: 110, y: -50 } },
      ],
      { validate: () => undefined },
    );
    expect(edited.layers[0].liveMotionSpans![0].groupPaths!.map((binding) => [binding.path.startX, binding.path.startY, binding.path.endX, binding.path.endY, 'restrictedArc' in binding])).toEqual([
      [5, -20, 0, -30, false],
      [0, -30, 10, -50, false],
      [0, 0, 0, 0, false],
    ]);
  });

  it('offers no control on a locked track', () => {
    expect(captureIndependentGroupCubic(sourceOf(ownRoutes({ locked: true }))).choices).toEqual([]);
  });

  const owner = (group = 'g', role = 'start') => captureIndependentGroupCubic(sourceOf(ownRoutes())).resolve('track', 's', group, role);
  it.each<[string, () => unknown, string]>([
    ['a group whose own route has waypoints', () => owner('k'), 'Choose an existing original single-cubic control on a visible unlocked complete-group track.'],
    ['a source read that re-enters', () => {
      const project = ownRoutes();
      let depth = 0;
      const reader = (): unknown => {
        depth += 1;
        if (depth === 1) captureIndependentGroupCubic(reader);
        return { project, revision: 0, frame: 4 };
      };
      captureIndependentGroupCubic(reader);
    }, 'Independent group cubic source cannot reenter.'],
    ['an unchanged target', () => prepareIndependentGroupCubicControls([{ owner: owner('h', 'end'), target: { x: 100, y: -30 } }], {}), 'Independent group cubic control target is unchanged.'],
    ['both controls of one group in one edit', () => {
      const capture = captureIndependentGroupCubic(sourceOf(ownRoutes()));
      prepareIndependentGroupCubicControls([
        { owner: capture.resolve('track', 's', 'g', 'start'), target: { x: 1, y: 1 } },
        { owner: capture.resolve('track', 's', 'g', 'end'), target: { x: 2, y: 2 } },
      ]);
    }, 'Choose each complete original live trajectory once.'],
    ['admission options with another field', () => prepareIndependentGroupCubicControls([{ owner: owner(), target: { x: 1, y: 1 } }], { coupling: 'aligned' }), 'Invalid independent group cubic control admission.'],
    ['an admission callback behind a getter', () => prepareIndependentGroupCubicControls([{ owner: owner(), target: { x: 1, y: 1 } }], { get validate() { return () => undefined; } }), 'Choose an original admission callback data field.'],
  ])('refuses %s', (_name, act, message) => {
    expect(act).toThrow(message);
  });
});

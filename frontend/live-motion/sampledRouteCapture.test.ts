import { describe, expect, it } from 'vitest';
import type { MotionPath } from '../document/motionPath';
import type { Project } from '../document/records';
import { PIVOT_OPTIONS, pivotedGroup, routedSquare, WAYPOINT_ROUTE } from './fixtures/sampledRoutes';
import { captureSampledGroups } from '../motion/sampledCapture';
import { captureSampledGroupPivot, captureSampledRootPivot, captureSampledRootRoutes } from './sampledRouteCapture';
import { shapesAt } from './fixtures/promotionTracks';

const source = (project: Project, frame = 5) => () => ({ project, revision: 1, frame });
const at = (project: Project, frame: number) => shapesAt(project, 'track', frame).map((shape) => [shape.id, shape.x, shape.y]);
const spans = (project: Project) => project.layers[0].motionSpans!.map((span) => [span.start, span.end]);

describe('replacing the route of a sampled root or group', () => {
  it('moves a saved waypoint: the whole span is regenerated along the new point and nothing promotes', () => {
    const project = routedSquare(WAYPOINT_ROUTE);
    const before = structuredClone(project);
    // Equal time per leg: frame 5 sits on the waypoint, frame 2 halfway to it.
    expect([at(project, 5), at(project, 2)]).toEqual([[['s', 50, 40]], [['s', 20, 16]]]);
    const capture = captureSampledRootRoutes(source(project));
    const candidate = capture.prepareTrajectory('track', 's', { ...WAYPOINT_ROUTE, waypoints: [{ x: 50, y: -20 }] });
    expect([at(candidate, 5), at(candidate, 2), spans(candidate)]).toEqual([[['s', 50, -20]], [['s', 20, -8]], [[0, 10]]]);
    expect(candidate.layers[0].motionSpans![0].path).toEqual({ ...WAYPOINT_ROUTE, waypoints: [{ x: 50, y: -20 }] });
    expect(project).toEqual(before);
  });

  it.each<[string, () => Project, string, MotionPath, [string, number, number][]]>([
    // Controls (0, 30) from each end: B(½) = (0 + 3·0 + 3·100 + 100, 0 + 3·30 + 3·30 + 0) / 8.
    ['a root without a path', () => routedSquare(), 's', { startX: 0, startY: 30, endX: 0, endY: 30 }, [['s', 50, 22.5]]],
    ['a complete group', () => pivotedGroup(), 'm1', { startX: 0, startY: 30, endX: 0, endY: 30 }, [['m0', 50, 22.5], ['m1', 70, 22.5]]],
  ])('replaces the cubic controls of %s', (_name, make, shapeId, path, expected) => {
    const project = make();
    const candidate = shapeId === 's' ? captureSampledRootRoutes(source(project)).prepareTrajectory('track', 's', path) : captureSampledGroups(source(project)).prepareGroupTrajectory('track', shapeId, path);
    expect(at(candidate, 5)).toEqual(expected);
    expect(candidate.layers[0].motionSpans![0].path).toEqual(path);
  });

  it.each<[string, () => Project, 'root' | 'group', string, unknown, string]>([
    ['a grouped item as a root', () => pivotedGroup(), 'root', 'm0', undefined, 'Choose one original ungrouped root on a single-root recipe. Shared trajectories require complete-group admission.'],
    ['a root on an oriented path', () => routedSquare({ ...WAYPOINT_ROUTE, tangent: true }), 'root', 's', undefined, 'Root tangent or custom-pivot trajectories require separate orbit admission.'],
    ['a root that turns', () => routedSquare(undefined, { rotation: 90 }), 'root', 's', undefined, 'Root translation trajectories require finite displacement and no orbit rotation.'],
    ['an unchanged root route', () => routedSquare(WAYPOINT_ROUTE), 'root', 's', WAYPOINT_ROUTE, 'Root trajectory does not change the original recipe.'],
    ['a group on an oriented path', () => pivotedGroup({}, { ...WAYPOINT_ROUTE, tangent: true }), 'group', 'm0', WAYPOINT_ROUTE, 'Group tangent or custom-pivot trajectories require separate orbit admission.'],
    ['an unchanged group route', () => pivotedGroup({}, WAYPOINT_ROUTE), 'group', 'm0', WAYPOINT_ROUTE, 'Group trajectory does not change the original recipe.'],
    ['a root with a requested tangent', () => routedSquare(), 'root', 's', { ...WAYPOINT_ROUTE, tangent: true }, 'Root tangent trajectories require separate orbit admission.'],
  ])('refuses %s', (_name, make, kind, shapeId, path, message) => {
    const project = make();
    const run = () => {
      if (kind === 'group') return captureSampledGroups(source(project)).prepareGroupTrajectory('track', shapeId, path ?? { startX: 1, startY: 1, endX: 1, endY: 1 });
      const capture = captureSampledRootRoutes(source(project));
      return path === undefined ? capture.resolve('track', shapeId) : capture.prepareTrajectory('track', shapeId, path);
    };
    expect(run).toThrow(message);
  });

  it('refuses a group whose members move by different amounts', () => {
    const project = pivotedGroup({}, undefined, undefined, 50);
    expect(() => captureSampledGroups(source(project)).prepareGroupTrajectory('track', 'm0', WAYPOINT_ROUTE)).toThrow(
      'Group translation trajectories require equal endpoint displacement and no orbit rotation.',
    );
  });

  it('offers only roots alone on their key, and refuses work once the source moved', () => {
    const project = routedSquare(WAYPOINT_ROUTE);
    let current = project;
    const capture = captureSampledRootRoutes(() => ({ project: current, revision: 1, frame: 5 }));
    expect(capture.choices).toEqual([{ layerId: 'track', shapeId: 's' }]);
    expect(captureSampledRootRoutes(source(pivotedGroup())).choices).toEqual([]);
    current = structuredClone(project);
    expect(() => capture.resolve('track', 's')).toThrow('Sampled trajectory source changed. Sample the frame again.');
    expect(() => capture.resolve('track', 's')).toThrow('Sampled root trajectory capture is disposed or invalidated.');
  });
});

describe('positioning a sampled pivot', () => {
  it('promotes the root at the frame and saves the point in its own coordinates', () => {
    const candidate = captureSampledRootPivot(source(routedSquare(undefined, {}, PIVOT_OPTIONS))).preparePivotPosition('track', 's', { x: 60, y: 10 });
    expect(spans(candidate)).toEqual([[0, 5], [5, 10]]);
    expect(shapesAt(candidate, 'track', 5).map((shape) => [shape.x, shape.pivot])).toEqual([[50, { x: 10, y: 10 }]]);
  });

  it.each<[string, Record<string, { x: number; y: number }>, Record<string, { x: number; y: number } | undefined>]>([
    ['members without pivots', {}, { m0: { x: 15, y: 5 }, m1: { x: -5, y: 5 } }],
    ['a member already at the point', { m0: { x: 15, y: 5 } }, { m0: { x: 15, y: 5 }, m1: { x: -5, y: 5 } }],
  ])('gives the group one shared pivot: %s', (_name, pivots, expected) => {
    const candidate = captureSampledGroupPivot(source(pivotedGroup(pivots))).prepareGroupPivotPosition('track', 'm0', { x: 65, y: 5 });
    expect(Object.fromEntries(shapesAt(candidate, 'track', 5).map((shape) => [shape.id, shape.pivot]))).toEqual(expected);
    expect(spans(candidate)).toEqual([[0, 5], [5, 10]]);
  });

  it.each<[string, () => Project, (project: Project) => unknown, string]>([
    ['every member already at the point', () => pivotedGroup({ m0: { x: 15, y: 5 }, m1: { x: -5, y: 5 } }), (p) => captureSampledGroupPivot(source(p)).prepareGroupPivotPosition('track', 'm0', { x: 65, y: 5 }), 'Group pivot position does not change any original member.'],
    ['a nonfinite group point', () => pivotedGroup(), (p) => captureSampledGroupPivot(source(p)).prepareGroupPivotPosition('track', 'm0', { x: NaN, y: 5 }), 'Enter finite document group pivot coordinates.'],
    ['a nonfinite root point', () => routedSquare(), (p) => captureSampledRootPivot(source(p)).preparePivotPosition('track', 's', { x: 1, y: Infinity }), 'Enter finite document pivot coordinates.'],
    ['the saved pivot again', () => routedSquare(undefined, {}, PIVOT_OPTIONS, { pivot: { x: 5, y: 5 } }), (p) => captureSampledRootPivot(source(p)).preparePivotPosition('track', 's', { x: 55, y: 5 }), 'Pivot position does not change the saved pivot.'],
  ])('refuses %s', (_name, make, run, message) => {
    expect(() => run(make())).toThrow(message);
  });
});

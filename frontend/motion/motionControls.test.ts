import { describe, expect, it } from 'vitest';
import type { MotionPath } from '../document/motionPath';
import { validateMotionPath } from '../document/motionPath';
import type { MotionRotation } from '../document/rotation';
import { validateMotionRotation } from '../document/rotation';
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape } from '../document/records';
import { hypot } from '../base/deterministicMath';
import {
  addWaypoint,
  alignJoins,
  copyStageGuide,
  editNodePairs,
  fitWaypointCurves,
  formatNodePairs,
  FreehandCapture,
  groupPreviewRoute,
  hitPathHandle,
  hitPreviewAnchor,
  stagePressOwner,
  pathCurveText,
  stagePathRadii,
  groupPreviewSamples,
  moveHandle,
  nodePairPreview,
  NEW_POSITION_PATH,
  pathHandles,
  removeWaypoint,
  rigidGroupsLabel,
  setPathSwitch,
  setRotationDirection,
  setRotationSwitch,
} from './motionControls';

const start = { x: 0, y: 0 };
const end = { x: 100, y: 0 };

describe('rotation controls', () => {
  it('stores no extra turns when switching to the shortest direction', () => {
    expect(setRotationDirection({ direction: 'clockwise', turns: 2 }, 'shortest')).toEqual({ direction: 'shortest', turns: 0 });
    expect(setRotationDirection({ direction: 'clockwise', turns: 2 }, 'counterclockwise')).toEqual({ direction: 'counterclockwise', turns: 2 });
  });

  const rigid: MotionRotation = { direction: 'shortest', turns: 0, rigidGroups: true, groupDepth: 1, axisGroupScale: true, axisGroupShear: true, savedGroupPivots: true };
  it.each<[string, Parameters<typeof setRotationSwitch>[1], boolean, MotionRotation]>([
    ['uniform scale on leaves only uniformGroupScale', 'uniformGroupScale', true, { direction: 'shortest', turns: 0, rigidGroups: true, groupDepth: 1, savedGroupPivots: true, uniformGroupScale: true }],
    ['axis scale off drops the shear too', 'axisGroupScale', false, { direction: 'shortest', turns: 0, rigidGroups: true, groupDepth: 1, savedGroupPivots: true }],
    ['a custom pivot replaces saved pivots', 'customPivot', true, { direction: 'shortest', turns: 0, rigidGroups: true, groupDepth: 1, axisGroupScale: true, axisGroupShear: true, rigidPivot: { x: 0, y: 0 } }],
    ['rigid groups off drops every group field', 'rigidGroups', false, { direction: 'shortest', turns: 0 }],
  ])('%s', (_name, control, on, expected) => {
    const next = setRotationSwitch(rigid, control, on);
    expect(next).toEqual(expected);
    expect(() => validateMotionRotation(next)).not.toThrow();
  });

  it('names nested groups when a nesting level is set', () => {
    expect(rigidGroupsLabel({ direction: 'shortest', turns: 0, rigidGroups: true })).toBe('Move outer groups rigidly');
    expect(rigidGroupsLabel(rigid)).toBe('Move nested groups rigidly');
  });
});

describe('path controls', () => {
  it('starts a position path with control offsets (0, −100) at both ends', () => {
    expect(NEW_POSITION_PATH).toEqual({ startX: 0, startY: -100, endX: 0, endY: -100 });
  });

  it('adds and removes waypoints with their handles, keeping a valid path', () => {
    let path: MotionPath = setPathSwitch({ ...NEW_POSITION_PATH }, 'waypoints', true, start, end);
    expect(path.waypoints).toEqual([{ x: 50, y: 0 }]);
    path = setPathSwitch(setPathSwitch(path, 'curvedWaypoints', true, start, end), 'waypointTangents', true, start, end);
    path = setPathSwitch(path, 'waypointIncoming', true, start, end);
    path = addWaypoint(path, start, end);
    expect(path.waypoints).toEqual([{ x: 50, y: 0 }, { x: 75, y: 0 }]);
    expect(path.waypointTangents).toHaveLength(4);
    expect(path.waypointIncoming).toHaveLength(2);
    expect(() => validateMotionPath(path)).not.toThrow();
    path = removeWaypoint(removeWaypoint(path));
    expect(path).toEqual({ ...NEW_POSITION_PATH });
  });

  it('matches a join to its outgoing handle, or aligns it keeping its own length', () => {
    const path: MotionPath = { startX: 10, startY: 0, endX: -10, endY: 0, waypoints: [{ x: 50, y: 20 }], curvedWaypoints: true, waypointTangents: [{ x: 10, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 0 }], waypointIncoming: [{ x: 0, y: 5 }] };
    expect(alignJoins(path, 'match', start, end).waypointIncoming).toEqual([{ x: -10, y: 0 }]);
    const aligned = alignJoins(path, 'tangent', start, end);
    expect(aligned.waypointIncoming).toEqual([{ x: -5, y: 0 }]);
    expect(aligned.tangent).toBe(true);
  });

  it.each<[string, () => unknown, string]>([
    ['aligning without tween endpoints', () => alignJoins({ ...NEW_POSITION_PATH }, 'match', undefined, end), 'Choose matching tween endpoints.'],
    ['aligning without independent incoming handles', () => alignJoins({ ...NEW_POSITION_PATH }, 'match', start, end), 'Choose independent incoming curve handles to align joins.'],
    [
      'aligning a zero-length incoming handle',
      () => alignJoins({ ...NEW_POSITION_PATH, waypoints: [{ x: 50, y: 0 }], curvedWaypoints: true, waypointTangents: [{ x: 1, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 0 }], waypointIncoming: [{ x: 0, y: 0 }] }, 'tangent', start, end),
      'Join alignment requires nonzero finite incoming and outgoing handle lengths.',
    ],
    ['fitting a path without waypoints', () => fitWaypointCurves({ ...NEW_POSITION_PATH }, start, end), 'Choose a straight waypoint path to fit.'],
    ['fitting at a zero tolerance', () => fitWaypointCurves({ ...NEW_POSITION_PATH, waypoints: [{ x: 50, y: 10 }] }, start, end, 0), 'Invalid curve-fit tolerance'],
    ['copying a guide without one', () => copyStageGuide(undefined, undefined, start, end), 'Choose a guide and matching tween endpoints.'],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  it('fits a straight polyline as one curve, and a corner as two joined curves', () => {
    const straight = fitWaypointCurves({ ...NEW_POSITION_PATH, tangent: true, waypoints: [{ x: 50, y: 0 }] }, start, end);
    expect(straight.waypoints).toBeUndefined();
    expect(straight.tangent).toBeUndefined();
    const corner = fitWaypointCurves({ ...NEW_POSITION_PATH, waypoints: [{ x: 50, y: 50 }] }, start, end);
    expect(corner.waypoints).toEqual([{ x: 50, y: 50 }]);
    expect(corner.curvedWaypoints).toBe(true);
    expect(corner.waypointTangents).toHaveLength(3);
    expect(corner.waypointIncoming).toHaveLength(1);
  });

  it('copies an open guide that runs between the tween endpoints, without tangent heading', () => {
    const guide = { ...rectangle('g', { kind: 'path' }), points: [{ x: 0, y: 0 }, { x: 50, y: 40 }, { x: 100, y: 0 }] };
    const path = copyStageGuide({ ...NEW_POSITION_PATH, tangent: true }, guide, start, end);
    expect(path.waypoints).toEqual([{ x: 50, y: 40 }]);
    expect(path.tangent).toBeUndefined();
    expect(() => copyStageGuide(undefined, guide, start, { x: 90, y: 0 })).toThrow('Guide endpoints must match the active tween endpoint origins.');
  });
});

describe('the path canvas', () => {
  const curved: MotionPath = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 50, y: 20 }], curvedWaypoints: true, waypointTangents: [{ x: 10, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 0 }], waypointIncoming: [{ x: -5, y: 0 }] };

  it('names each handle after its role and number', () => {
    expect(pathHandles({ ...NEW_POSITION_PATH }, start, end).map((handle) => [handle.name, handle.point])).toEqual([
      ['start handle', { x: 0, y: -100 }],
      ['end handle', { x: 100, y: -100 }],
    ]);
    expect(pathHandles(curved, start, end).map((handle) => [handle.name, handle.point])).toEqual([
      ['waypoint 1 handle', { x: 50, y: 20 }],
      ['curve handle 1 handle', { x: 10, y: 0 }],
      ['curve handle 2 handle', { x: 60, y: 20 }],
      ['curve handle 3 handle', { x: 90, y: 0 }],
      ['incoming 1 handle', { x: 45, y: 20 }],
    ]);
  });

  it('moves a handle by the drag offset and ignores a move to a non-finite value', () => {
    expect(moveHandle(curved, { role: 'curve handle', index: 2 }, 5, 0).waypointTangents![2]).toEqual({ x: 5, y: 0 });
    expect(moveHandle(curved, { role: 'waypoint', index: 0 }, 1, 1).waypoints).toEqual([{ x: 51, y: 21 }]);
    expect(moveHandle(curved, { role: 'waypoint', index: 0 }, Infinity, 0)).toBe(curved);
  });

  it('turns a freehand capture into straight waypoints and refuses fewer than two distinct points', () => {
    const capture = new FreehandCapture();
    for (const point of [{ x: 10, y: 5 }, { x: 10, y: 5 }, { x: 20, y: 8 }]) capture.add(point);
    expect(capture.finish(curved, start)).toEqual({ startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 10, y: 5 }, { x: 20, y: 8 }], curvedWaypoints: false });
    const single = new FreehandCapture();
    single.add({ x: 1, y: 1 });
    single.add({ x: 1, y: 1 });
    expect(() => single.finish(curved, start)).toThrow('Draw at least two distinct points. Previous settings kept.');
    expect(() => single.add({ x: NaN, y: 0 })).toThrow('Path capture contains unresolved coordinates. Previous settings kept.');
  });

  it('refuses a capture point seen after the view changed', () => {
    const capture = new FreehandCapture('zoom 1');
    capture.add({ x: 1, y: 1 }, 'zoom 1');
    expect(() => capture.add({ x: 2, y: 2 }, 'zoom 2')).toThrow('View changed during capture. Previous settings kept.');
    expect(capture.points).toEqual([{ x: 1, y: 1 }]);
  });
});

describe('interior node pairs', () => {
  it('writes contours separated by "; " and nothing once every pair is gone', () => {
    let hints = editNodePairs([[], []], 0, { add: [3, 4] });
    hints = editNodePairs(hints, 0, { add: [1, 2] });
    expect(formatNodePairs(hints)).toBe('1:2, 3:4; ');
    hints = editNodePairs(editNodePairs(hints, 0, { remove: [1, 2] }), 0, { remove: [3, 4] });
    expect(formatNodePairs(hints)).toBe('');
  });

  it('updates a pair in place of the one being edited, and refuses a pair or contour that is gone', () => {
    const hints = editNodePairs([[[1, 2], [3, 4]]], 0, { update: [3, 4], to: [0, 1] });
    expect(hints).toEqual([[[0, 1], [1, 2]]]);
    expect(() => editNodePairs(hints, 0, { update: [3, 4], to: [5, 5] })).toThrow('The selected node pair has changed.');
    expect(() => editNodePairs(hints, 1, { add: [1, 1] })).toThrow('Choose a contour.');
    expect(() => editNodePairs(hints, 0, { add: [9, 9] }, () => { throw new Error('Node hints must increase.'); })).toThrow('Node hints must increase.');
  });
});

describe('the node pair preview', () => {
  const path = (id: string, nodes: { x: number; y: number }[]) => ({ ...rectangle(id, { kind: 'bezier' }), nodes });
  const start = path('s', [{ x: 0, y: 0 }, { x: 50, y: 0 }, { x: 100, y: 0 }]);
  const end = path('e', [{ x: 0, y: 0 }, { x: 0, y: 50 }, { x: 0, y: 100 }]);

  it("checks a shape tween's hints by pairing its artwork", () => {
    const hinted = { curved: false, distance: false, shapes: true, artworkHints: [{ sourceId: 's', targetId: 'e', hints: [[[1, 1]]] as [number, number][][] }] };
    expect(nodePairPreview(start, end, {}, hinted, [], 0).source.anchors).toHaveLength(3);
  });

  it('fits each side into the 200 × 200 view and numbers only its interior anchors', () => {
    const preview = nodePairPreview(start, end, {}, { curved: false, distance: false }, [], 0);
    expect(preview.source.outline).toBe('M20 20 L100 20 L180 20');
    expect(preview.target.anchors.filter((anchor) => anchor.interior).map((anchor) => [anchor.index, anchor.x, anchor.y])).toEqual([[1, 20, 100]]);
  });

  it.each<[string, () => unknown, string]>([
    ['a blank endpoint', () => nodePairPreview(undefined, end, {}, { curved: false, distance: false }, [], 0), 'Choose nonblank endpoint keys to preview node hints.'],
    ['no node matching', () => nodePairPreview(start, end, {}, undefined, [], 0), 'Enable straight or curved node matching to preview hints.'],
    ['a contour past the last', () => nodePairPreview(start, end, {}, { curved: false, distance: false }, [], 1), 'Choose a contour.'],
    [
      "a shape tween's artwork hint for items that are gone",
      () => nodePairPreview(start, end, {}, { curved: false, distance: false, shapes: true, artworkHints: [{ sourceId: 's', targetId: 'x', hints: null }] }, [], 0),
      'Update shape hints for the changed artwork topology.',
    ],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});

describe('the node pair editor over the stage', () => {
  const path = (id: string, nodes: { x: number; y: number }[], placement: Partial<Shape> = {}): Shape => ({ ...rectangle(id, { kind: 'bezier', ...placement }), nodes });
  const nodes = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 20, y: 0 }];
  const matching = { curved: false, distance: false };
  const view = { width: 800, height: 600, scale: 2 };
  const anchors = (side: { anchors: { index: number; x: number; y: number; interior: boolean }[] }) => side.anchors.map((anchor) => [anchor.index, anchor.x, anchor.y, anchor.interior]);

  it.each<[string, Partial<Shape>, string, (number | boolean)[][]]>([
    ['moves an item by its origin', { x: 100, y: 50 }, 'M100 50 L110 50 L120 50', [[0, 100, 50, false], [1, 110, 50, true], [2, 120, 50, false]]],
    ['turns an item about its origin', { x: 100, y: 50, rotation: 90 }, 'M100 50 L100 60 L100 70', [[0, 100, 50, false], [1, 100, 60, true], [2, 100, 70, false]]],
    ['scales and shears through the transform', { x: 0, y: 0, transform: [2, 0, 1, 3] }, 'M0 0 L20 0 L40 0', [[0, 0, 0, false], [1, 20, 0, true], [2, 40, 0, false]]],
  ])('maps the source with its matrix: %s', (_name, placement, outline, expected) => {
    const preview = nodePairPreview(path('s', nodes, placement), path('e', nodes), {}, matching, [], 0, view);
    expect(preview.source.outline).toBe(outline);
    expect(anchors(preview.source)).toEqual(expected);
  });

  it('maps the target after its contour alignment, at the end item\'s own pose', () => {
    const preview = nodePairPreview(path('s', nodes), path('e', nodes, { x: 5, y: 7 }), { reverse: true }, matching, [], 0, view);
    expect(preview.target.outline).toBe('M25 7 L15 7 L5 7');
    expect(anchors(preview.target)).toEqual([[0, 25, 7, false], [1, 15, 7, true], [2, 5, 7, false]]);
  });

  it.each<[string, Partial<Shape>, { width: number; height: number; scale: number }, string]>([
    ['a stage box without width', {}, { width: 0, height: 600, scale: 1 }, 'Stage hint view is unresolved.'],
    ['an unresolved stage box', {}, { width: 800, height: NaN, scale: 1 }, 'Stage hint view is unresolved.'],
    ['a non-positive stage scale', {}, { width: 800, height: 600, scale: -1 }, 'Stage hint view is unresolved.'],
    ['an unresolved item transform', { transform: [NaN, 0, 0, 1] }, view, 'Stage hint transform is unresolved.'],
    ['coordinates past the number range', { transform: [1e308, 0, 0, 1] }, view, 'Stage hint coordinates are unresolved.'],
  ])('refuses %s', (_name, placement, stage, message) => {
    expect(() => nodePairPreview(path('s', nodes, placement), path('e', nodes), {}, matching, [], 0, stage)).toThrow(message);
  });

  it('picks only interior anchors within the radius, the last drawn first', () => {
    const side = {
      outline: '',
      anchors: [
        { index: 0, x: 0, y: 0, interior: false },
        { index: 1, x: 4, y: 0, interior: true },
        { index: 2, x: 8, y: 0, interior: true },
      ],
    };
    expect(hitPreviewAnchor(side, { x: 6, y: 0 }, 3.5)).toBe(2);
    expect(hitPreviewAnchor(side, { x: 3, y: 1 }, 3.5)).toBe(1);
    expect(hitPreviewAnchor(side, { x: -1, y: 0 }, 3.5)).toBeUndefined();
    expect(hitPreviewAnchor(side, { x: 20, y: 0 }, 3.5)).toBeUndefined();
  });

  it.each<[boolean, boolean, boolean, ReturnType<typeof stagePressOwner>]>([
    [true, true, true, 'hints'],
    [true, false, true, 'hints'],
    [true, false, false, 'hints'],
    [false, true, true, 'capture'],
    [false, true, false, 'capture'],
    [false, false, true, 'handle'],
    [false, false, false, 'tools'],
  ])('hint mode %s, capturing %s, on a handle %s: the press goes to %s', (hintMode, capturing, onHandle, owner) => {
    expect(stagePressOwner({ hintMode, capturing, onHandle })).toBe(owner);
  });
});

describe('the rigid-group preview', () => {
  it.each([
    [0, 64],
    [720, 144],
    [-10_240, 2_048],
  ])('samples a group turning by %i degrees %i times', (degrees, samples) => {
    expect(groupPreviewSamples(3, 3, degrees)).toBe(samples);
  });

  it('refuses a group turning by 10,300 degrees and mismatched endpoints', () => {
    expect(() => groupPreviewSamples(3, 3, 10_300)).toThrow('Group preview exceeds its rotation sampling limit.');
    expect(() => groupPreviewSamples(3, 4, 0)).toThrow('Group preview requires matching endpoints with at most 10000 artwork objects.');
  });
});

describe('the drawn rigid-group route', () => {
  const member = (id: string, x: number, y: number, rotation = 0): Shape => rectangle(id, { x, y, rotation, groups: ['g'] });
  const rigid = (extra: Partial<MotionRotation> = {}): MotionRotation => ({ direction: 'clockwise', turns: 0, rigidGroups: true, ...extra });

  it('runs from the start origin through the leader at uniform progress to the end origin', () => {
    // A half turn about the pivot (5, 0): the leader circles the pivot, so every point keeps 5 units from it.
    const route = groupPreviewRoute([member('a', 0, 0), member('b', 10, 0)], [member('a', 10, 0, 180), member('b', 0, 0, 180)], rigid({ rigidPivot: { x: 5, y: 0 } }))!;
    expect(route).toHaveLength(65);
    expect(route[0]).toEqual({ x: 0, y: 0 });
    expect(route[64]).toEqual({ x: 10, y: 0 });
    for (const point of route) expect(hypot(point.x - 5, point.y)).toBeCloseTo(5, 9);
    // Progress 1/2 is a quarter turn about the pivot.
    expect(route[32].x).toBeCloseTo(5, 9);
    expect(Math.abs(route[32].y)).toBeCloseTo(5, 9);
  });

  it('takes one point per 5 degrees past 64 samples: two full turns give 144 samples', () => {
    const route = groupPreviewRoute([member('a', 0, 0), member('b', 10, 0)], [member('a', 50, 0), member('b', 60, 0)], rigid({ turns: 2 }))!;
    expect(route).toHaveLength(145);
    expect(route[72]).toEqual({ x: 25, y: 0 });
  });

  it('draws nothing when the first item leads no group', () => {
    const start = [rectangle('loose'), member('a', 0, 0), member('b', 10, 0)];
    expect(groupPreviewRoute(start, start, rigid())).toBeUndefined();
  });

  it.each<[string, Shape[], Shape[], MotionRotation, string]>([
    ['a route past the largest number', [member('a', 0, 0), member('b', 10, 0)], [member('a', 0, 0, 180), member('b', -10, 0, 180)], rigid({ rigidPivot: { x: 1.7e308, y: 1.7e308 } }), 'Group preview exceeds numeric limits.'],
    ['endpoint lists of different lengths', [member('a', 0, 0), member('b', 10, 0)], [member('a', 0, 0)], rigid(), 'Group preview requires matching endpoints with at most 10000 artwork objects.'],
    ['a group turning by 10,300 degrees', [member('a', 0, 0), member('b', 0, 0)], [member('a', 0, 0, 220), member('b', 0, 0, 220)], rigid({ turns: 28 }), 'Group preview exceeds its rotation sampling limit.'],
  ])('refuses %s', (_name, start, end, rotation, message) => {
    expect(() => groupPreviewRoute(start, end, rotation)).toThrow(message);
  });
});

describe('the path drawn over the stage', () => {
  it.each<[string, MotionPath, string]>([
    ['the single cubic through its control points', { startX: 0, startY: -100, endX: 0, endY: -100 }, 'M0 0 C0 -100 100 -100 100 0'],
    ['straight lines through straight waypoints', { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 50, y: 20 }] }, 'M0 0 L50 20 L100 0'],
    [
      'cubic pieces through curved waypoints',
      { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 50, y: 20 }], curvedWaypoints: true, waypointTangents: [{ x: 10, y: 0 }, { x: 20, y: 0 }, { x: 5, y: 5 }], waypointIncoming: [{ x: -3, y: 0 }] },
      'M0 0 C10 0 47 20 50 20 C70 20 95 -5 100 0',
    ],
  ])('draws %s', (_name, path, text) => {
    expect(pathCurveText(path, start, end)).toBe(text);
  });

  it.each([
    [1, 3, 6],
    [2, 1.5, 3],
    [0.5, 6, 12],
  ])('at stage scale %d draws dots of radius %d and handles of %d units', (scale, dot, handle) => {
    expect(stagePathRadii(scale)).toEqual({ dot, handle });
  });

  it('picks the handle under the pointer within the handle radius, the last drawn first', () => {
    const path: MotionPath = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 50, y: 0 }], curvedWaypoints: true, waypointTangents: [{ x: 50, y: 0 }, { x: 10, y: 0 }, { x: 5, y: 5 }] };
    const handles = pathHandles(path, start, end);
    // The waypoint and the start's curve handle share (50, 0); the curve handle is drawn later.
    expect(hitPathHandle(handles, { x: 52, y: 3 }, 6)?.name).toBe('curve handle 1 handle');
    expect(hitPathHandle(handles, { x: 95, y: -5 }, 6)?.name).toBe('curve handle 3 handle');
    expect(hitPathHandle(handles, { x: 50, y: 7 }, 6)).toBeUndefined();
  });
});

import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import {
  captureLiveGroupWaypoints,
  captureLiveWaypoints,
  captureNestedMovieWaypoints,
  prepareLiveGroupWaypointControls,
  prepareLiveWaypointControls,
  prepareNestedMovieWaypointControls,
} from './liveWaypoints';
import { liveTrackDocument } from './fixtures/curvedWaypointRoutes';

/**
 * Layer "track", span "s" over frames 0–10 with two waypoints (offsets
 * (30, −20) and (60, 10)) shared by the start-key items; `shapes` gives the
 * start key, moved 100 right in the end key.
 */
function waypointDocument(shapes: Shape[], extra: Partial<LiveMotionSpan> = {}, symbols?: Project['symbols']): Project {
  return liveTrackDocument(
    shapes,
    { id: 's', start: 0, end: 10, ease: 'linear', path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 30, y: -20 }, { x: 60, y: 10 }], distance: true }, ...extra },
    symbols,
  );
}

const threeRoots = () => waypointDocument([rectangle('a'), rectangle('b', { x: 20, y: 5 }), rectangle('c', { x: 40 })]);
const rigid = { rotation: { direction: 'shortest' as const, turns: 0, rigidGroups: true } };
const groups = () => waypointDocument([rectangle('a', { x: 10, groups: ['g'] }), rectangle('b', { x: 30, groups: ['g'] }), rectangle('loose', { x: 90 })], rigid);
const movieInstance = (id: string, x: number): Shape => ({ ...rectangle(id, { x }), kind: 'symbol', symbolId: 'm', symbolPlayback: { mode: 'movie', firstFrame: 0 } });
const nested = (shapes: Shape[]) =>
  waypointDocument(shapes, { symbolContinuity: 'movie-trees' }, [{ id: 'm', name: 'm', width: 10, height: 10, shapes: [rectangle('m-r')], timeline: { duration: 6, keys: [] } }]);

const sourceOf = (project: Project, frame = 4) => () => ({ project, revision: 0, frame });
const waypointsOf = (project: Project) => project.layers[0].liveMotionSpans![0].path!.waypoints;

describe('live waypoint positions', () => {
  it.each([
    ['root', () => captureLiveWaypoints(sourceOf(threeRoots())), ['a', 'b', 'c'].map((shapeId) => ({ layerId: 'track', spanId: 's', shapeId, waypointCount: 2 }))],
    ['group', () => captureLiveGroupWaypoints(sourceOf(groups())), [{ layerId: 'track', spanId: 's', shapeId: 'a', groupId: 'g', waypointCount: 2 }]],
    ['nested movie', () => captureNestedMovieWaypoints(sourceOf(nested([movieInstance('i', 0), rectangle('plain', { x: 5 })]))), [{ layerId: 'track', spanId: 's', shapeId: 'i', waypointCount: 2 }]],
    ['root on a rigid-group span', () => captureLiveWaypoints(sourceOf(groups())), []],
    ['root past the span', () => captureLiveWaypoints(sourceOf(threeRoots(), 11)), []],
  ])('offers one choice per %s owner', (_name, capture, choices) => {
    expect(capture().choices).toEqual(choices);
  });

  it('moves waypoint 2 by the offset from the chosen item, so every root sees the same change', () => {
    const capture = captureLiveWaypoints(sourceOf(threeRoots()));
    const owner = capture.resolve('track', 's', 'b', 1);
    expect([owner.point, owner.shapeIds]).toEqual([{ x: 80, y: 15 }, ['a', 'b', 'c']]);
    const candidate = prepareLiveWaypointControls([{ owner, target: { x: 85, y: 20 } }], {});
    // B starts at (20, 5): the stored offset is (65, 15) and waypoint 1 is untouched.
    expect(waypointsOf(candidate)).toEqual([{ x: 30, y: -20 }, { x: 65, y: 15 }]);
    const untouched = { ...candidate.layers[0].liveMotionSpans![0].path, waypoints: undefined };
    expect(untouched).toEqual({ startX: 0, startY: 0, endX: 0, endY: 0, waypoints: undefined, distance: true });
  });

  it('changes two waypoints of one span in one preparation and refuses one slot named twice', () => {
    const capture = captureLiveWaypoints(sourceOf(threeRoots()));
    const first = capture.resolve('track', 's', 'a', 0);
    const second = capture.resolve('track', 's', 'c', 1);
    expect(waypointsOf(prepareLiveWaypointControls([{ owner: first, target: { x: 0, y: 0 } }, { owner: second, target: { x: 40, y: 0 } }], {}))).toEqual([{ x: 0, y: 0 }, { x: 0, y: 0 }]);
    const again = capture.resolve('track', 's', 'b', 0);
    expect(() => prepareLiveWaypointControls([{ owner: first, target: { x: 1, y: 1 } }, { owner: again, target: { x: 2, y: 2 } }], {})).toThrow('Choose each original shared waypoint slot once.');
  });

  it('measures a group waypoint from the group’s first member and hands out its members', () => {
    const capture = captureLiveGroupWaypoints(sourceOf(groups()));
    const owner = capture.resolve('track', 's', 'g', 0);
    expect([owner.point, owner.groupShapeIds]).toEqual([{ x: 40, y: -20 }, ['a', 'b']]);
    expect(waypointsOf(prepareLiveGroupWaypointControls([{ owner, target: { x: 50, y: -25 } }], {}))).toEqual([{ x: 40, y: -25 }, { x: 60, y: 10 }]);
  });

  it('moves a nested movie waypoint and keeps the clock topology', () => {
    const capture = captureNestedMovieWaypoints(sourceOf(nested([movieInstance('i', 10)])));
    const owner = capture.resolve('track', 's', 'i', 1);
    expect(waypointsOf(prepareNestedMovieWaypointControls([{ owner, target: { x: 0, y: 0 } }], {}))).toEqual([{ x: 30, y: -20 }, { x: -10, y: 0 }]);
  });

  it.each([
    ['a waypoint number past the route', () => captureLiveWaypoints(sourceOf(threeRoots())).resolve('track', 's', 'a', 2), 'Choose an existing original waypoint on a visible unlocked root track.'],
    ['a fractional index', () => captureLiveWaypoints(sourceOf(threeRoots())).resolve('track', 's', 'a', 0.5), 'Choose original string identities and an existing stored waypoint index.'],
    ['an unknown group', () => captureLiveGroupWaypoints(sourceOf(groups())).resolve('track', 's', 'loose', 0), 'Choose an existing original waypoint on a visible unlocked outer group.'],
    ['a plain item of a nested movie span', () => captureNestedMovieWaypoints(sourceOf(nested([movieInstance('i', 0), rectangle('plain')]))).resolve('track', 's', 'plain', 0), 'Choose an existing original waypoint on a visible unlocked nested movie root.'],
    ['an unchanged target', () => {
      const owner = captureLiveWaypoints(sourceOf(threeRoots())).resolve('track', 's', 'a', 0);
      prepareLiveWaypointControls([{ owner, target: { x: 30, y: -20 } }], {});
    }, 'Live waypoint target is unchanged.'],
    ['a document that changed after the capture', () => {
      let project = threeRoots();
      const owner = captureLiveWaypoints(() => ({ project, revision: 0, frame: 4 })).resolve('track', 's', 'a', 0);
      project = threeRoots();
      prepareLiveWaypointControls([{ owner, target: { x: 1, y: 1 } }], {});
    }, 'Live waypoint original source changed.'],
  ])('refuses %s', (_name, act, message) => {
    expect(act).toThrow(message);
  });
});

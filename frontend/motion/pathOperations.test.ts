import { describe, expect, it } from 'vitest';
import type { MotionPath } from '../document/motionPath';
import { evaluateMotionPath, type PathPoint } from './motionPathSampler';
import {
  correctPathForPivot,
  pathFromPolyline,
  pathFromSegments,
  reverseMotionPath,
  reverseTangentMotionPath,
  splitCubicPath,
  splitEqualTimeWaypoints,
  splitMotionPath,
} from './pathOperations';

const p = (x: number, y: number): PathPoint => ({ x, y });
const path = (startX: number, startY: number, endX: number, endY: number, extra: Partial<MotionPath> = {}): MotionPath => ({
  startX,
  startY,
  endX,
  endY,
  ...extra,
});

const S = p(0, 0);
const E = p(100, 20);
const routes: [string, MotionPath][] = [
  ['a curved cubic', path(30, -80, -20, 60)],
  ['a curved cubic by distance', path(30, -80, -20, 60, { distance: true })],
  ['straight waypoints', path(0, 0, 0, 0, { waypoints: [p(20, 40), p(60, -30)] })],
  ['straight waypoints by distance', path(0, 0, 0, 0, { waypoints: [p(20, 40), p(60, -30)], distance: true })],
  ['curved waypoints', path(0, 0, 0, 0, { waypoints: [p(20, 40), p(60, -30)], curvedWaypoints: true })],
  ['curved waypoints by distance', path(0, 0, 0, 0, { waypoints: [p(20, 40), p(60, -30)], curvedWaypoints: true, distance: true })],
  ['a tangent cubic with a running correction', path(40, -60, -40, -60, { tangent: true, headingOffset: 10, headingOffsetEnd: -30 })],
  ['tangent straight waypoints', path(0, 0, 0, 0, { waypoints: [p(20, 40), p(60, -30)], tangent: true })],
  ['tangent curved waypoints', path(0, 0, 0, 0, { waypoints: [p(30, 30), p(70, 30)], curvedWaypoints: true, tangent: true, headingOffset: 5 })],
];

/** The halves, sampled on their own clocks, must replay the whole path's positions and headings. */
function expectReplay(whole: MotionPath, i: number): void {
  const full = evaluateMotionPath(S, E, whole);
  const middle = full(i);
  const [first, second] = splitMotionPath(S, E, whole, i);
  const left = evaluateMotionPath(S, middle, first);
  const right = evaluateMotionPath(middle, E, second);
  for (const q of [0.1, 0.35, 0.5, 0.8, 0.97]) {
    for (const [half, progress] of [
      [left, i * q],
      [right, i + (1 - i) * q],
    ] as const) {
      const expected = full(progress);
      const actual = half(q);
      const tolerance = whole.distance === true ? 0.02 : 1e-9;
      expect(Math.abs(actual.x - expected.x)).toBeLessThan(tolerance);
      expect(Math.abs(actual.y - expected.y)).toBeLessThan(tolerance);
      if (whole.tangent === true) expect(Math.abs((actual.tangentAngle as number) - (expected.tangentAngle as number))).toBeLessThan(1e-7);
    }
  }
}

describe('splitting a path', () => {
  it.each(routes)('the halves of %s replay it', (_name, whole) => {
    expectReplay(whole, 0.5);
    expectReplay(whole, 0.3);
  });

  it('a single cubic splits by de Casteljau', () => {
    // Controls relative to the start: (0,0), (30,-80), (80,80), (100,20). At 0.5 the first level is
    // (15,-40), (55,0), (90,50), the second (35,-20), (72.5,25), and the split point (53.75,2.5).
    const [first, second] = splitCubicPath(S, E, path(30, -80, -20, 60), 0.5);
    expect(first).toEqual({ startX: 15, startY: -40, endX: -18.75, endY: -22.5 });
    expect(second).toEqual({ startX: 18.75, startY: 22.5, endX: -10, endY: 30 });
  });

  it('three equal-time segments split at half into two pieces each, cut after the third', () => {
    const [first, second] = splitEqualTimeWaypoints(S, E, routes[2][1], 0.5);
    expect(first.waypoints).toHaveLength(2);
    expect(second.waypoints).toHaveLength(2);
    expect(first.curvedWaypoints).toBe(true);
    // The cut lies halfway along the middle segment, from (20, 40) to (60, -30).
    const middle = evaluateMotionPath(S, E, routes[2][1])(0.5);
    expect(middle).toEqual({ x: 40, y: 5 });
  });

  it('a distance-timed straight waypoint path splits at the cut distance', () => {
    // 10 of 40 units lie before the waypoint; half the length ends at x = 20.
    const [first, second] = splitMotionPath(p(0, 0), p(40, 0), path(0, 0, 0, 0, { waypoints: [p(10, 0)], distance: true }), 0.5);
    expect(first.waypoints).toEqual([p(10, 0)]);
    expect(first.distance).toBe(true);
    expect(first.endX).toBe(0);
    expect(second.waypoints).toBeUndefined();
    expect(second.distance).toBe(true);
    expect(second.startX).toBeCloseTo(20 / 3, 12);
    expect(second.endX).toBeCloseTo(-20 / 3, 12);
  });

  const refusals: [string, () => unknown, string][] = [
    ['a cubic at 0', () => splitMotionPath(S, E, path(1, 2, 3, 4), 0), 'Preserved path split has an unresolved progress interval.'],
    ['a cubic at 1', () => splitMotionPath(S, E, path(1, 2, 3, 4), 1), 'Preserved path split has an unresolved progress interval.'],
    ['a tangent path at 1', () => splitMotionPath(S, E, path(40, 0, -40, 0, { tangent: true }), 1), 'Choose an interior tangent split progress.'],
    ['a distance cubic through splitCubicPath', () => splitCubicPath(S, E, path(1, 2, 3, 4, { distance: true }), 0.5), 'Preserved path splits require a single cubic without distance timing or tangent rotation.'],
    [
      'equal time beyond the subdivision budget',
      () => splitEqualTimeWaypoints(S, E, routes[2][1], 0.001),
      'Preserved equal-time split exceeds the resolved subdivision budget.',
    ],
    [
      'distance waypoints with a segment without travel',
      () => splitMotionPath(S, E, path(0, 0, 0, 0, { waypoints: [p(0, 0)], distance: true }), 0.5),
      'Preserved waypoint splits require resolved nonzero segments.',
    ],
  ];
  it.each(refusals)('refuses %s', (_name, split, message) => {
    expect(split).toThrow(message);
  });
});

describe('reversing a path', () => {
  it('re-bases straight waypoints on the new start', () => {
    const reversed = reverseMotionPath(p(0, 0), p(10, 0), path(0, 0, 0, 0, { waypoints: [p(2, 5)] }));
    expect(reversed.waypoints).toEqual([p(-8, 5)]);
  });

  it('swaps the controls of a cubic', () => {
    expect(reverseMotionPath(S, E, path(1, 2, 3, 4, { distance: true }))).toEqual(path(3, 4, 1, 2, { distance: true }));
  });

  it.each(routes.filter(([, route]) => route.tangent !== true))('%s reversed runs backwards', (_name, route) => {
    const forward = evaluateMotionPath(S, E, route);
    const backward = evaluateMotionPath(E, S, reverseMotionPath(S, E, route));
    for (const q of [0, 0.2, 0.5, 0.9, 1]) {
      const tolerance = route.distance === true ? 0.02 : 1e-9;
      expect(Math.abs(backward(q).x - forward(1 - q).x)).toBeLessThan(tolerance);
      expect(Math.abs(backward(q).y - forward(1 - q).y)).toBeLessThan(tolerance);
    }
  });

  it.each(routes.filter(([, route]) => route.tangent === true))('%s reversed keeps the artwork orientation of each pose', (_name, route) => {
    const forward = evaluateMotionPath(S, E, route);
    const backward = evaluateMotionPath(E, S, reverseTangentMotionPath(S, E, route));
    for (const q of [0.1, 0.5, 0.9]) {
      const difference = (backward(q).tangentAngle as number) - (forward(1 - q).tangentAngle as number);
      expect(Math.abs(difference - 360 * Math.round(difference / 360))).toBeLessThan(1e-9);
    }
  });

  it('corrects a straight tangent cubic by a half turn and swaps its running correction', () => {
    // Forward heading 0, reversed route heading 180: h = 180 + 360 × round(−360 / 360) = −180.
    const reversed = reverseTangentMotionPath(p(0, 0), p(30, 0), path(10, 0, -10, 0, { tangent: true, headingOffset: 10, headingOffsetEnd: 30 }));
    expect(reversed).toEqual(path(-10, 0, 10, 0, { tangent: true, headingOffset: -150, headingOffsetEnd: -170 }));
  });

  it.each([
    ['a tangent path without correction', () => reverseMotionPath(S, E, path(1, 0, -1, 0, { tangent: true })), 'Tangent path reversal requires angular correction.'],
    ['a plain path with correction', () => reverseTangentMotionPath(S, E, path(1, 0, -1, 0)), 'Choose a tangent cubic or waypoint path.'],
    ['unbounded endpoints', () => reverseTangentMotionPath(p(Infinity, 0), E, path(1, 0, -1, 0, { tangent: true })), 'Tangent reversal endpoints must be finite.'],
  ])('refuses %s', (_name, reverse, message) => {
    expect(reverse).toThrow(message);
  });
});

describe('building paths', () => {
  it('a two-point polyline is a cubic with controls at the thirds', () => {
    expect(pathFromPolyline([p(0, 0), p(30, -6)], true)).toEqual(path(10, -2, -10, 2, { distance: true }));
    expect(pathFromPolyline([p(5, 5), p(10, 5), p(10, 0)])).toEqual(path(0, 0, 0, 0, { waypoints: [p(5, 0)] }));
    expect(() => pathFromPolyline([p(0, 0), p(5e-324, 0)])).toThrow('Preserved straight segment controls are unresolved.');
  });

  it('a chain of cubics keeps every handle', () => {
    const built = pathFromSegments([
      [p(0, 0), p(5, -5), p(15, -5), p(20, 0)],
      [p(20, 0), p(25, 5), p(35, 5), p(40, 0)],
    ]);
    expect(built).toEqual({
      ...path(0, 0, 0, 0),
      waypoints: [p(20, 0)],
      curvedWaypoints: true,
      waypointTangents: [p(5, -5), p(5, 5), p(5, -5)],
      waypointIncoming: [p(-5, -5)],
    });
  });

  it('moves controls for a pivot that travels over the span', () => {
    expect(correctPathForPivot(path(0, 0, 0, 0), p(3, 6))).toEqual(path(1, 2, -1, -2));
    // Two segments: the waypoint moves by half the pivot travel, handles by a sixth.
    const curved = path(0, 0, 0, 0, { waypoints: [p(10, 0)], curvedWaypoints: true, waypointTangents: [p(1, 1), p(1, 1), p(1, 1)], waypointIncoming: [p(-1, -1)] });
    expect(correctPathForPivot(curved, p(6, 12))).toEqual({
      ...curved,
      waypoints: [p(13, 6)],
      waypointTangents: [p(2, 3), p(2, 3), p(2, 3)],
      waypointIncoming: [p(-2, -3)],
    });
    expect(() => correctPathForPivot(path(0, 0, 0, 0, { distance: true }), p(1, 1))).toThrow('Pivot path correction requires equal-time segments.');
    expect(() => correctPathForPivot(path(0, 0, 0, 0, { waypoints: [p(1, 1)], curvedWaypoints: true }), p(1, 1))).toThrow(
      'Pivot waypoint correction requires explicit controls.',
    );
  });
});

import { describe, expect, it } from 'vitest';
import type { MotionPath } from '../document/motionPath';
import { evaluateMotionPath, type PathPoint } from './motionPathSampler';

const p = (x: number, y: number): PathPoint => ({ x, y });
const cubic = (startX: number, startY: number, endX: number, endY: number, extra: Partial<MotionPath> = {}): MotionPath => ({
  startX,
  startY,
  endX,
  endY,
  ...extra,
});
const ATAN_4_3 = 53.13010235415598; // degrees whose tangent is 4/3

describe('positions along a path', () => {
  // [name, start, end, path, progress, expected point]
  const cases: [string, PathPoint, PathPoint, MotionPath, number, PathPoint][] = [
    // Controls at the thirds make the cubic linear in its parameter.
    ['a straight cubic at a quarter', p(0, 0), p(30, 0), cubic(10, 0, -10, 0), 0.25, p(7.5, 0)],
    // Bernstein weights 1/8, 3/8, 3/8, 1/8 of (0,0), (0,100), (100,100), (100,0).
    ['an arch at its middle', p(0, 0), p(100, 0), cubic(0, 100, 0, 100), 0.5, p(50, 75)],
    ['an arch at its start', p(0, 0), p(100, 0), cubic(0, 100, 0, 100), 0, p(0, 0)],
    ['an arch at its end', p(0, 0), p(100, 0), cubic(0, 100, 0, 100), 1, p(100, 0)],
    ['a midpoint waypoint at half time', p(0, 0), p(20, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 5)] }), 0.5, p(10, 5)],
    ['an equal-time quarter inside the first segment', p(0, 0), p(20, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 5)] }), 0.25, p(5, 2.5)],
    // The waypoint lies after 10 of 40 units: a quarter of the length.
    ['an off-centre waypoint by distance', p(0, 0), p(40, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 0)], distance: true }), 0.25, p(10, 0)],
    ['half the distance past an off-centre waypoint', p(0, 0), p(40, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 0)], distance: true }), 0.5, p(20, 0)],
    ['a curved waypoint at half time', p(0, 0), p(20, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 10)], curvedWaypoints: true }), 0.5, p(10, 10)],
  ];
  it.each(cases)('%s', (_name, start, end, path, progress, expected) => {
    const sample = evaluateMotionPath(start, end, path)(progress);
    expect(sample.x).toBeCloseTo(expected.x, 12);
    expect(sample.y).toBeCloseTo(expected.y, 12);
    expect(sample.tangentAngle).toBeUndefined();
  });

  it('distance timing on an eased cubic reaches half the length at half the progress', () => {
    // Controls on the endpoints: x = 30(3u² − 2u³), slow at both ends.
    const sampler = evaluateMotionPath(p(0, 0), p(30, 0), cubic(0, 0, 0, 0, { distance: true }));
    expect(sampler(0.5).x).toBeCloseTo(15, 2);
    expect(sampler(0.1).x).toBeCloseTo(3, 2);
    expect(evaluateMotionPath(p(0, 0), p(30, 0), cubic(0, 0, 0, 0))(0.1).x).toBeCloseTo(0.84, 12);
  });
});

describe('headings along a tangent path', () => {
  const cases: [string, PathPoint, PathPoint, MotionPath, number, number][] = [
    // The arch's direction is (50, 0) at its middle and (37.5, 50) at a quarter.
    ['an arch at its middle', p(0, 0), p(100, 0), cubic(0, 100, 0, 100, { tangent: true }), 0.5, 0],
    ['an arch at a quarter', p(0, 0), p(100, 0), cubic(0, 100, 0, 100, { tangent: true }), 0.25, ATAN_4_3],
    // Direction (50, 25) at the middle when the first control sits on the start.
    ['an arch whose first control is its start', p(0, 0), p(100, 0), cubic(0, 0, 0, 100, { tangent: true }), 0.5, 26.56505117707799],
    ['a constant heading correction', p(0, 0), p(30, 0), cubic(10, 0, -10, 0, { tangent: true, headingOffset: 15 }), 0.4, 15],
    ['a correction running from 10 to 30', p(0, 0), p(30, 0), cubic(10, 0, -10, 0, { tangent: true, headingOffset: 10, headingOffsetEnd: 30 }), 0.5, 20],
    // East, north (−90 on the stage), then west and on to south-west: no jump of a whole turn.
    ['a hook past the half turn', p(0, 0), p(-100, -50), cubic(100, 0, 100, -50, { tangent: true }), 1, 153.43494882292202 - 360],
    ['a corner of straight waypoints, second segment', p(0, 0), p(10, 10), cubic(0, 0, 0, 0, { waypoints: [p(10, 0)], tangent: true }), 0.75, 90],
    ['a corner of straight waypoints at its start', p(0, 0), p(10, 10), cubic(0, 0, 0, 0, { waypoints: [p(10, 0)], tangent: true }), 0, 0],
    ['a corner of straight waypoints at its end', p(0, 0), p(10, 10), cubic(0, 0, 0, 0, { waypoints: [p(10, 0)], tangent: true }), 1, 90],
    // Smooth curve through (10, 10): the handles at the waypoint are horizontal.
    ['a smooth curved waypoint', p(0, 0), p(20, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 10)], curvedWaypoints: true, tangent: true }), 0.5, 0],
  ];
  it.each(cases)('%s', (_name, start, end, path, progress, heading) => {
    expect(evaluateMotionPath(start, end, path)(progress).tangentAngle).toBeCloseTo(heading, 9);
  });

  it('a straight waypoint heading turns by the nearest whole turn from the previous segment', () => {
    // East, then up-left, then down-left: the last heading is −225 rather than 135.
    const sampler = evaluateMotionPath(p(0, 0), p(-10, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 0), p(0, -10)], tangent: true }));
    expect(sampler(0.1).tangentAngle).toBeCloseTo(0, 12);
    expect(sampler(0.5).tangentAngle).toBeCloseTo(-135, 12);
    expect(sampler(0.9).tangentAngle).toBeCloseTo(-225, 12);
  });
});

describe('paths that are refused', () => {
  const cases: [string, PathPoint, PathPoint, MotionPath, string][] = [
    // Out to x = 20 and back to 10: the direction vanishes at u = 0.5.
    ['a tangent cubic that retraces', p(0, 0), p(10, 0), cubic(20, 0, 0, 0, { tangent: true }), 'Motion path tangent is stationary or unresolved inside the path. Adjust the path or disable tangent rotation.'],
    ['a tangent cubic without travel', p(5, 5), p(5, 5), cubic(0, 0, 0, 0, { tangent: true }), 'Motion path tangent is stationary or unresolved inside the path. Adjust the path or disable tangent rotation.'],
    ['straight waypoints that turn back exactly', p(0, 0), p(5, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 0)], tangent: true }), 'Straight waypoint tangent reversal is ambiguous or unresolved.'],
    ['a tangent waypoint segment without travel', p(0, 0), p(10, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 0)], tangent: true }), 'Straight waypoint tangent requires nonzero travel on every segment.'],
    [
      'incoming handles that break a curved tangent join',
      p(0, 0),
      p(20, 0),
      cubic(0, 0, 0, 0, { waypoints: [p(10, 10)], curvedWaypoints: true, waypointTangents: [p(1, 1), p(2, 0), p(1, -1)], waypointIncoming: [p(-1, -1)], tangent: true }),
      'Curved waypoint tangent join is numerically unresolved.',
    ],
    ['an unbounded start', p(Infinity, 0), p(1, 0), cubic(0, 0, 0, 0), 'Motion path control positions exceed numeric limits.'],
    ['waypoints beyond the number range', p(1.7e308, 0), p(0, 0), cubic(0, 0, 0, 0, { waypoints: [p(1.7e308, 0)] }), 'Waypoint positions exceed numeric limits.'],
    ['curved waypoints beyond the number range', p(1.7e308, 0), p(0, 0), cubic(0, 0, 0, 0, { waypoints: [p(1.7e308, 0)], curvedWaypoints: true }), 'Curved waypoint positions exceed numeric limits.'],
    ['a restricted arc on a span path', p(0, 0), p(1, 0), { ...cubic(0, 0, 0, 0), restrictedArc: {} } as MotionPath, 'Restricted arc timing belongs only to an independent group binding.'],
  ];
  it.each(cases)('%s', (_name, start, end, path, message) => {
    expect(() => evaluateMotionPath(start, end, path)).toThrow(message);
  });

  it('refuses a progress outside zero and one only when it is asked for', () => {
    const waypoints = evaluateMotionPath(p(0, 0), p(20, 0), cubic(0, 0, 0, 0, { waypoints: [p(10, 5)] }));
    expect(() => waypoints(1.5)).toThrow('Waypoint progress must be between zero and one.');
    expect(() => waypoints(Number.NaN)).toThrow('Waypoint progress must be between zero and one.');
    expect(() => evaluateMotionPath(p(0, 0), p(20, 0), cubic(0, 0, 0, 0))(-0.1)).toThrow('Motion progress must be between 0 and 1.');
  });

  it('samples a tangent cubic whose first control is its start everywhere but at that start', () => {
    const sampler = evaluateMotionPath(p(0, 0), p(100, 0), cubic(0, 0, 0, 100, { tangent: true }));
    expect(sampler(0.001).tangentAngle).toBeCloseTo(45, 1);
    expect(() => sampler(0)).toThrow('Motion path tangent is undefined at a generated pose. Adjust the path or disable tangent rotation.');
  });
});

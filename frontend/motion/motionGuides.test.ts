import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape } from '../document/records';
import { pathFromGuide, sampleGuideInterval } from './motionGuides';
import { evaluateMotionPath, type PathPoint } from './motionPathSampler';

const p = (x: number, y: number): PathPoint => ({ x, y });

function bezierGuide(extra: Partial<Shape> = {}): Shape {
  return rectangle('guide', {
    kind: 'bezier',
    x: 100,
    y: 50,
    nodes: [
      { x: 0, y: 0, out: { x: 10, y: -20 } },
      { x: 50, y: 0, in: { x: 40, y: -20 }, out: { x: 60, y: 20 } },
      { x: 100, y: 0, in: { x: 90, y: 20 } },
    ],
    ...extra,
  });
}

function pathGuide(points: PathPoint[], extra: Partial<Shape> = {}): Shape {
  return rectangle('guide', { kind: 'path', points, ...extra });
}

describe('a guide as the span path', () => {
  it('a Bezier guide gives a curved waypoint path through its nodes with its own handles', () => {
    const path = pathFromGuide(p(100, 50), p(200, 50), bezierGuide(), { distance: true }, { tangent: true });
    expect(path).toEqual({
      startX: 10,
      startY: -20,
      endX: -10,
      endY: 20,
      distance: true,
      tangent: true,
      waypoints: [p(50, 0)],
      curvedWaypoints: true,
      waypointTangents: [p(10, -20), p(10, 20), p(10, -20)],
      waypointIncoming: [p(-10, -20)],
    });
    // The waypoint is reached when half the length is travelled: the two halves mirror each other.
    const sample = evaluateMotionPath(p(100, 50), p(200, 50), path)(0.5);
    expect(sample.x).toBeCloseTo(150, 6);
    expect(sample.y).toBeCloseTo(50, 6);
  });

  it('a path guide of two points is a straight cubic, moved by the guide offset', () => {
    const guide = pathGuide([p(0, 0), p(30, 0)], { x: 5, y: 5 });
    expect(pathFromGuide(p(6, 8), p(36, 8), guide, {}, { offset: p(1, 3) })).toEqual({ startX: 10, startY: 0, endX: -10, endY: 0 });
  });

  it('a path guide of three points is a straight waypoint path', () => {
    const guide = pathGuide([p(0, 0), p(10, 10), p(20, 0)]);
    expect(pathFromGuide(p(0, 0), p(20, 0), guide, {}, {})).toMatchObject({ waypoints: [p(10, 10)], curvedWaypoints: false });
  });

  it('the guide is turned with its shape', () => {
    // Turned a quarter clockwise about its origin: (30, 0) lands on (0, 30).
    const guide = pathGuide([p(0, 0), p(30, 0)], { rotation: 90 });
    const path = pathFromGuide(p(0, 0), p(0, 30), guide, {}, {});
    expect(path.startX).toBeCloseTo(0, 12);
    expect(path.startY).toBeCloseTo(10, 12);
  });

  const refusals: [string, PathPoint, Shape, string][] = [
    ['a start 2e-6 away from the first node', p(100 + 2e-6, 50), bezierGuide(), 'Guide endpoints must match the active tween endpoint origins.'],
    ['a closed guide', p(100, 50), bezierGuide({ closed: true }), 'Choose an open path or Bezier guide.'],
    ['a rectangle', p(100, 50), rectangle('r'), 'Choose an open path or Bezier guide.'],
    ['a guide of one node', p(100, 50), bezierGuide({ nodes: [{ x: 0, y: 0 }] }), 'Guide requires two or more supported path nodes.'],
    ['a guide beyond the number range', p(100, 50), bezierGuide({ transform: [1e308, 0, 0, 1] }), 'Guide coordinates must be finite.'],
    ['an unbounded start', p(Number.NaN, 50), bezierGuide(), 'Tween endpoints must be finite.'],
  ];
  it.each(refusals)('refuses %s', (_name, start, guide, message) => {
    expect(() => pathFromGuide(start, p(200, 50), guide, {}, {})).toThrow(message);
  });

  it('a guide of 100,000 nodes becomes a waypoint path that samples', () => {
    const points = Array.from({ length: 100_000 }, (_, i) => p(i, i % 2));
    const path = pathFromGuide(p(0, 0), p(99_999, 1), pathGuide(points), { distance: true }, {});
    expect(path.waypoints).toHaveLength(99_998);
    const sample = evaluateMotionPath(p(0, 0), p(99_999, 1), path)(0.5);
    expect(sample.x).toBeCloseTo(49_999.5, 6);
    expect(() => pathFromGuide(p(0, 0), p(100_000, 0), pathGuide([...points, p(100_000, 0)]), {}, {})).toThrow('Guide requires two or more supported path nodes.');
  });

  it('accepts a start 5e-7 away from the first node', () => {
    expect(() => pathFromGuide(p(100 + 5e-7, 50), p(200, 50), bezierGuide(), {}, {})).not.toThrow();
  });
});

describe('a travel interval of a guide', () => {
  const line = pathGuide([p(0, 0), p(100, 0)]);

  it('follows the middle half of a straight guide, bent onto the tween endpoints', () => {
    // The guide points at 0.25 and 0.75 are (25, 0) and (75, 0); the endpoints sit 10 below them.
    const sample = sampleGuideInterval(line, { interval: { start: 0.25, end: 0.75 } }, p(25, 10), p(75, 10));
    for (const [w, x] of [
      [0, 25],
      [0.5, 50],
      [1, 75],
    ]) {
      const { x: sx, y: sy, heading } = sample(w);
      expect(sx).toBeCloseTo(x, 12);
      expect(sy).toBeCloseTo(10, 12);
      expect(heading).toBe(0);
    }
  });

  it('measures the heading from the interval start on a tangent guide', () => {
    // A tent of two straight segments heading −45° then 45°: the heading at the interval start is subtracted at w = 0.
    const arch = pathGuide([p(0, 0), p(50, -50), p(100, 0)]);
    const sample = sampleGuideInterval(arch, { tangent: true, interval: { start: 0.25, end: 1 } }, p(25, -25), p(100, 0));
    expect(sample(0).heading).toBeCloseTo(0, 12);
    // At its end the interval reaches the guide's end, whose heading (45° downwards) is kept whole.
    expect(sample(1).heading).toBeCloseTo(45, 9);
  });

  it('refuses an interval that starts at the guide start away from the tween start', () => {
    expect(() => sampleGuideInterval(line, { interval: { start: 0, end: 0.5 } }, p(1, 0), p(50, 0))).toThrow(
      'Guide endpoints must match the active tween endpoint origins.',
    );
    expect(() => sampleGuideInterval(line, {}, p(0, 0), p(50, 0))).toThrow('Missing guide interval or artwork.');
  });
});

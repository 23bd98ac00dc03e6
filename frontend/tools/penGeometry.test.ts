import { describe, expect, it } from 'vitest';
import type { ContourPoint, Shape } from '../document/records';
import { applyPenAnchorAction, draggedHandles, penAnchorAction, penPathHit, penSnapPoint, reversedAnchors } from './penGeometry';

function bezier(nodes: ContourPoint[], extra: Partial<Shape> = {}): Shape {
  return { id: 'b', kind: 'bezier', x: 0, y: 0, width: 0, height: 0, rotation: 0, strokeWidth: 1, fill: '#000000', stroke: '#000000', points: [], nodes, closed: false, ...extra };
}

const three = bezier([
  { x: 0, y: 0 },
  { x: 100, y: 0 },
  { x: 200, y: 0 },
]);

describe('penPathHit', () => {
  it.each([
    ['a press within 9/zoom of the last anchor is a corner', three, { x: 195, y: 4 }, 1, 0, { kind: 'corner' }],
    ['the first anchor of a three-anchor path closes it', three, { x: 3, y: 3 }, 1, 0, { kind: 'close', target: { x: 0, y: 0 } }],
    ['the radius shrinks with zoom: 9 units away at zoom 2 is a new segment', three, { x: 9, y: 0 }, 2, 0, { kind: 'segment', target: { x: 9, y: 0 } }],
    [
      'the first anchor of a two-anchor path adds an anchor there instead of closing',
      bezier([{ x: 0, y: 0 }, { x: 100, y: 0 }]),
      { x: 1, y: 0 },
      1,
      0,
      { kind: 'segment', target: { x: 1, y: 0 } },
    ],
  ])('%s', (_name, path, point, zoom, increment, expected) => {
    expect(penPathHit(path, point, zoom, increment)).toEqual(expected);
  });

  it('rounds the direction of a Shift segment from the last anchor to the increment, keeping its length', () => {
    const hit = penPathHit(three, { x: 300, y: 10 }, 1, 45);
    expect(hit.kind).toBe('segment');
    if (hit.kind !== 'segment') return;
    expect(hit.target.y).toBeCloseTo(0);
    expect(hit.target.x).toBeCloseTo(200 + Math.hypot(100, 10));
  });

  it('measures against the anchors in document space, through the shape position', () => {
    expect(penPathHit({ ...three, x: 50, y: 50 }, { x: 250, y: 50 }, 1, 0)).toEqual({ kind: 'corner' });
  });
});

describe('penAnchorAction', () => {
  const curved = bezier([
    { x: 0, y: 0 },
    { x: 100, y: 0, in: { x: 80, y: -20 }, out: { x: 120, y: 20 } },
    { x: 200, y: 0 },
  ]);
  it.each([
    ['an anchor with handles becomes a corner', curved, { x: 101, y: 2 }, { kind: 'corner', index: 1 }],
    ['a plain middle anchor of a three-anchor open path is removed', three, { x: 100, y: 3 }, { kind: 'remove', index: 1 }],
    ['a point on a segment adds an anchor there', three, { x: 50, y: 5 }, { kind: 'add', segment: 0, t: expect.closeTo(0.5, 3) }],
    ['a point near an endpoint of an open path is left to continuing', three, { x: 2, y: 0 }, null],
    ['a point away from the path does nothing', three, { x: 50, y: 40 }, null],
    ['a merge paint path is not edited', { ...three, drawingMode: 'merge' as const }, { x: 100, y: 0 }, null],
    ['a shape with contours is not edited', { ...three, contours: [[]] }, { x: 100, y: 0 }, null],
  ])('%s', (_name, shape, point, expected) => {
    expect(penAnchorAction(shape, point, 1)).toEqual(expected);
  });

  it('blocks removing from a closed three-anchor path; an endpoint of an open path is left to continuing', () => {
    const closed = bezier([{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 50, y: 80 }], { closed: true });
    expect(penAnchorAction(closed, { x: 100, y: 2 }, 1)).toEqual({ kind: 'blocked' });
    const open = bezier([{ x: 0, y: 0 }, { x: 100, y: 0 }]);
    expect(penAnchorAction(open, { x: 100, y: 2 }, 1)).toBeNull();
  });

  it('applies each action to the shape', () => {
    const added = structuredClone(three);
    expect(applyPenAnchorAction(added, { kind: 'add', segment: 1, t: 0.5 })).toBe(true);
    expect(added.nodes!.map((node) => node.x)).toEqual([0, 100, 150, 200]);
    const removed = structuredClone(three);
    applyPenAnchorAction(removed, { kind: 'remove', index: 1 });
    expect(removed.nodes).toEqual([{ x: 0, y: 0 }, { x: 200, y: 0 }]);
    const cornered = structuredClone(curved);
    applyPenAnchorAction(cornered, { kind: 'corner', index: 1 });
    expect(cornered.nodes![1]).toEqual({ x: 100, y: 0 });
  });
});

describe('Pen handles and continuation', () => {
  it.each([
    ['the incoming handle mirrors the outgoing one through the anchor', false, 0, { x: 30, y: 10 }, { out: { x: 30, y: 10 }, in: { x: -30, y: -10 } }],
    ['Alt moves only the outgoing handle', true, 0, { x: 30, y: 10 }, { out: { x: 30, y: 10 } }],
  ])('%s', (_name, alt, increment, pointer, expected) => {
    expect(draggedHandles({ x: 0, y: 0 }, pointer, increment, alt)).toEqual(expected);
  });

  it('Shift rounds the handle direction to the increment', () => {
    const handles = draggedHandles({ x: 0, y: 0 }, { x: 40, y: 5 }, 45, false);
    expect(handles.out!.y).toBeCloseTo(0);
    expect(handles.in!.x).toBeCloseTo(-Math.hypot(40, 5));
  });

  it('reverses the anchor order and swaps each anchor’s handles', () => {
    expect(reversedAnchors([{ x: 0, y: 0, out: { x: 1, y: 1 } }, { x: 5, y: 0, in: { x: 4, y: 1 } }])).toEqual([
      { x: 5, y: 0, out: { x: 4, y: 1 } },
      { x: 0, y: 0, in: { x: 1, y: 1 } },
    ]);
  });
});

describe('penSnapPoint', () => {
  const circle = (x: number, y: number, r: number): Shape => ({ ...bezier([]), id: `c${x}`, kind: 'ellipse', x: x - r, y: y - r, width: 2 * r, height: 2 * r, nodes: undefined });
  const line = (a: { x: number; y: number }, b: { x: number; y: number }): Shape => ({
    ...bezier([]),
    id: `l${a.x}${a.y}`,
    kind: 'line',
    x: a.x,
    y: a.y,
    width: b.x - a.x,
    height: b.y - a.y,
    points: [{ x: 0, y: 0 }, { x: b.x - a.x, y: b.y - a.y }],
    nodes: undefined,
  });

  it('snaps to the crossing of a straight segment with a curve within the radius', () => {
    // A vertical line through the circle's centre meets it at (0, -50) and (0, 50).
    const snapped = penSnapPoint([circle(0, 0, 50), line({ x: 0, y: -100 }, { x: 0, y: 100 })], { x: 3, y: 47 }, 6);
    expect(snapped!.x).toBeCloseTo(0, 6);
    expect(snapped!.y).toBeCloseTo(50, 6);
  });

  it.each([
    ['two straight segments', [line({ x: -10, y: 0 }, { x: 10, y: 0 }), line({ x: 0, y: -10 }, { x: 0, y: 10 })], { x: 1, y: 1 }],
    ['a crossing beyond the radius', [circle(0, 0, 50), line({ x: 0, y: -100 }, { x: 0, y: 100 })], { x: 10, y: 40 }],
  ])('does not snap to %s', (_name, shapes, point) => {
    expect(penSnapPoint(shapes, point, 6)).toBeUndefined();
  });

  it('prefers the crossing with the smaller x between two at the same distance', () => {
    // Circles of radius 50 centred at −60, 0 and 60 cross at (±30, 40) and (±30, −40): the point is as far from (−30, 40) as from (30, 40).
    const snapped = penSnapPoint([circle(0, 0, 50), circle(60, 0, 50), circle(-60, 0, 50)], { x: 0, y: 40 }, 40);
    expect(snapped!.x).toBeCloseTo(-30, 6);
    // The circles are drawn as cubic arcs, a little off the true circle.
    expect(snapped!.y).toBeCloseTo(40, 1);
  });

  it('falls back to the point where a line from the last anchor touches a curve', () => {
    // From (100, 0) the tangents to the unit-50 circle touch it at (25, ±43.3).
    const snapped = penSnapPoint([circle(0, 0, 50)], { x: 27, y: 41 }, 6, { x: 100, y: 0 });
    expect(snapped!.x).toBeCloseTo(25, 1);
    expect(snapped!.y).toBeCloseTo(Math.sqrt(50 ** 2 - 25 ** 2), 1);
  });

  it('gives up when more than 4,096 segment pairs lie near the point', () => {
    const many = Array.from({ length: 40 }, (_, i) => circle(0, 0, 20 + i * 0.1));
    expect(penSnapPoint(many, { x: 20, y: 0 }, 10)).toBeUndefined();
  });
});

import { describe, expect, it } from 'vitest';
import { checkContourContacts, checkCurveContacts, checkCurveSelfContacts, checkCurveTangents } from './contourMotionProofs';
import type { ContourPoint } from '../document/records';
import { makeShape } from './testShapes';

const polygon = (...rings: ContourPoint[][]) => makeShape({ kind: 'polygon', fillRule: 'evenodd', contours: rings });
const bezier = (nodes: ContourPoint[], closed = false) => makeShape({ kind: 'bezier', nodes, closed });
const square = (size: number, x = 0): ContourPoint[] => [
  { x, y: 0 },
  { x: x + size, y: 0 },
  { x: x + size, y: size },
  { x, y: size },
];

/** A circle of four cubics. */
function circle(r: number, cx = 0, cy = 0): ContourPoint[] {
  const k = 0.5522847498307936 * r;
  return [
    { x: cx + r, y: cy, in: { x: cx + r, y: cy - k }, out: { x: cx + r, y: cy + k } },
    { x: cx, y: cy + r, in: { x: cx + k, y: cy + r }, out: { x: cx - k, y: cy + r } },
    { x: cx - r, y: cy, in: { x: cx - r, y: cy + k }, out: { x: cx - r, y: cy - k } },
    { x: cx, y: cy - r, in: { x: cx - k, y: cy - r }, out: { x: cx + k, y: cy - r } },
  ];
}

describe('straight contact proof', () => {
  it('passes two squares of different sizes with the same vertex order', () => {
    expect(() => checkContourContacts(polygon(square(10)), polygon(square(20)))).not.toThrow();
  });

  it('refuses a square morphing into its mirror image', () => {
    const mirrored = square(10).map((p) => ({ x: 10 - p.x, y: p.y }));
    expect(() => checkContourContacts(polygon(square(10)), polygon(mirrored))).toThrow(/contour edges/);
  });

  it('refuses neighbouring edges that fold onto each other', () => {
    const start = bezier([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 5, y: 5 }]);
    const end = bezier([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 5, y: -5 }]);
    expect(() => checkContourContacts(start, end)).toThrow('Adjacent straight contour edges retrace during motion.');
  });

  it('refuses a hole that moves across its outer ring', () => {
    const start = polygon(square(10), square(2, 4));
    const end = polygon(square(10), square(2, 14));
    expect(() => checkContourContacts(start, end)).toThrow('Nonadjacent straight contour edges touch or cross during motion.');
  });

  it.each([
    [makeShape({ kind: 'path' }), makeShape({ kind: 'path' }), 'Contact checking requires plain straight Bezier or polygon contours without handles.'],
    [polygon(square(10)), polygon(square(10).slice(0, 3)), 'Contact checking requires matching straight contours.'],
  ])('refuses unsuitable input %#', (start, end, message) => {
    expect(() => checkContourContacts(start, end)).toThrow(message);
  });
});

describe('curved contact proof', () => {
  it('passes a circle growing into a larger circle', () => {
    const start = bezier(circle(10), true);
    const end = bezier(circle(20, 5, 0), true);
    expect(() => checkContourContacts(start, end)).not.toThrow();
  });

  it('refuses identical shapes whose outline touches itself', () => {
    const touching = [
      { x: 0, y: 0, out: { x: 3, y: 0 } },
      { x: 10, y: 0, in: { x: 7, y: 0 } },
      { x: 10, y: 10 },
      { x: 5, y: 0 },
      { x: 0, y: 10 },
    ];
    expect(() => checkCurveContacts(bezier(touching, true), bezier(touching, true))).toThrow('Curve segments touch or are numerically unresolved.');
  });

  it.each([
    [polygon(circle(10)), bezier(circle(10), true), 'Curve contact checking requires matching compound contours.'],
    [bezier(circle(10), true), bezier(circle(10), false), 'Curve contact checking requires matching Bezier contours.'],
    [bezier([{ x: 0, y: 0, in: { x: NaN, y: 0 } }, { x: 1, y: 1 }]), bezier([{ x: 0, y: 0 }, { x: 1, y: 1 }]), 'Curve contact coordinates must be finite.'],
    [bezier([{ x: 0, y: 0, pressure: 1 } as ContourPoint, { x: 1, y: 1 }]), bezier([{ x: 0, y: 0 }, { x: 1, y: 1 }]), 'Curve contact checking requires plain Bezier nodes.'],
  ])('refuses unsuitable input %#', (start, end, message) => {
    expect(() => checkCurveContacts(start, end)).toThrow(message);
  });
});

describe('self-contact and tangent proofs', () => {
  const chord = bezier([
    { x: 0, y: 0, out: { x: 10, y: 0 } },
    { x: 30, y: 0, in: { x: 20, y: 0 } },
  ]);
  const loop = bezier([
    { x: 0, y: 0, out: { x: 30, y: 20 } },
    { x: 10, y: 0, in: { x: -20, y: 20 } },
  ]);

  it('passes a straight cubic with handles on its chord and refuses one that ends in a loop', () => {
    expect(() => checkCurveSelfContacts(chord, chord)).not.toThrow();
    expect(() => checkCurveSelfContacts(chord, loop)).toThrow(/Curve self-contact/);
  });

  it('passes smooth joins and refuses a join without a handle on one side', () => {
    expect(() => checkCurveTangents(bezier(circle(10), true), bezier(circle(15), true))).not.toThrow();
    const missing = circle(10);
    delete missing[1].in;
    expect(() => checkCurveTangents(bezier(missing, true), bezier(missing, true))).toThrow(
      'Curve join tangents may reverse direction or are numerically unresolved.',
    );
  });

  it('refuses a tangent that vanishes', () => {
    const still = bezier([{ x: 0, y: 0 }, { x: 0, y: 0 }]);
    expect(() => checkCurveTangents(still, still)).toThrow('Curve tangent is stationary.');
  });
});

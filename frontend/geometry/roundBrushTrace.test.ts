import { describe, expect, it } from 'vitest';
import type { BrushSettings, PathPoint, Shape } from '../document/records';
import { commitBrushStroke } from './brushCommits';
import { fixedPrecisionBoolean } from './paintBooleans';
import { multiPolygonArea } from './paintPrecision';
import { makePolygonPieces } from './polygonPaintResolution';
import { traceRoundBrushOutline } from './roundBrushTrace';
import { shapeFillPolygons } from './shapeFillRegions';
import { makeShape } from './testShapes';

const ROUND: BrushSettings = { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 };
const brush = (points: PathPoint[], width = 6): Shape =>
  makeShape({ id: 'b', kind: 'brush', points, width: 0, height: 0, strokeWidth: width, fill: '#aa0000', stroke: '#aa0000', brush: ROUND });

/** A closed loop of 400 samples round a circle of radius 20 (ending where it starts). */
const loop = Array.from({ length: 401 }, (_, i) => ({ x: 20 * Math.cos((2 * Math.PI * i) / 400), y: 20 * Math.sin((2 * Math.PI * i) / 400) }));

describe('traceRoundBrushOutline', () => {
  it('traces a ring stroke into two fitted contours that match its plain outline with far fewer nodes', () => {
    const stroke = brush(loop);
    const [plain] = makePolygonPieces(stroke, shapeFillPolygons(stroke), false);
    expect(plain.contours).toHaveLength(2);
    // Amount 0.2 fits at 0.4; much looser fits stray beyond the 0.5 match.
    const traced = traceRoundBrushOutline(plain, loop, 3, 0.2)!;
    expect(traced.contours).toHaveLength(2);
    const nodes = traced.contours!.flat();
    expect(nodes.length).toBeLessThan(0.2 * plain.contours!.flat().length);
    expect(nodes.every((node) => node.in && node.out)).toBe(true);
    // Annulus between radii 17 and 23 (fitted within its tolerance).
    const plainPaint = shapeFillPolygons(plain);
    const tracedPaint = shapeFillPolygons(traced);
    expect(Math.abs(multiPolygonArea(tracedPaint) / (Math.PI * (23 * 23 - 17 * 17)) - 1)).toBeLessThan(0.02);
    const apart = (a: typeof plainPaint, b: typeof plainPaint) => multiPolygonArea(fixedPrecisionBoolean('difference', a, [b]));
    expect(apart(tracedPaint, plainPaint) + apart(plainPaint, tracedPaint)).toBeLessThan(
      2 * Math.PI * 40 * 0.5,
    );
  }, 20_000);

  it('is refused when fitting loosely strays more than half a unit from the plain outline', () => {
    // Tolerance min(1.25, 2 × amount): a square-ish loop with sharp corners cannot be fitted that loosely.
    const square = [
      ...Array.from({ length: 100 }, (_, i) => ({ x: i / 2, y: 0 })),
      ...Array.from({ length: 100 }, (_, i) => ({ x: 50, y: i / 2 })),
      ...Array.from({ length: 100 }, (_, i) => ({ x: 50 - i / 2, y: 50 })),
      ...Array.from({ length: 101 }, (_, i) => ({ x: 0, y: 50 - i / 2 })),
    ];
    const stroke = brush(square);
    const [plain] = makePolygonPieces(stroke, shapeFillPolygons(stroke), false);
    expect(traceRoundBrushOutline(plain, square, 3, 10)).toBeUndefined();
  });

  it.each([
    ['a lattice of more than 4,000,000 cells', [{ x: 0, y: 0 }, { x: 5000, y: 5000 }], 1, 'Invalid round Brush trace dimensions.'],
    ['coordinates beyond 1e12', [{ x: 0, y: 0 }, { x: 2e12, y: 0 }], 3, 'Round Brush trace coordinates exceed the supported range.'],
  ])('refuses %s', (_name, centre, r, message) => {
    expect(() => traceRoundBrushOutline(brush(centre), centre, r, 1)).toThrow(message);
  });

  it('serves an optimised merge of a looping round stroke', () => {
    const answer = commitBrushStroke([], { brush: brush(loop), amount: 0.2, optimize: true, merge: true, mode: 'normal' });
    expect(answer.shapes).toHaveLength(1);
    const contours = answer.shapes[0].contours!;
    expect(contours).toHaveLength(2);
    // Traced and fitted: a few curved nodes per contour, not hundreds of points.
    expect(contours.flat().length).toBeLessThan(60);
    expect(contours.flat().every((node) => node.in && node.out)).toBe(true);
  }, 20_000);
});

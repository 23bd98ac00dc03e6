import { describe, expect, it } from 'vitest';
import {
  brushOpacity,
  brushOutlinePieces,
  brushOutlineSamples,
  brushPressurePaint,
  brushStamps,
  brushTip,
  dragPressureHandle,
  editableBrushStroke,
  pressureCurve,
  rampPressure,
  reversePressureProfile,
  setSamplePressure,
  smoothBrushSamples,
} from './brushGeometry';
import type { BrushSettings, PathPoint } from '../document/records';
import { makeShape } from './testShapes';

const brush = (points: PathPoint[], settings: Partial<BrushSettings> = {}, strokeWidth = 10) =>
  makeShape({
    kind: 'brush',
    strokeWidth,
    points,
    brush: { pressure: true, tilt: false, minimum: 0.2, aspect: 1, angle: 0, ...settings },
  });

describe('pressure and tips', () => {
  it.each([
    [0.5, 2, false, 0.25],
    [0.25, 2, true, 0.5],
    [1.5, 1, false, 1],
    [-1, 1, false, 0],
  ])('pressure %s with response %s (inverse %s) gives %s', (p, r, inverse, value) => {
    expect(pressureCurve(p, r, inverse)).toBeCloseTo(value, 12);
  });

  it.each([
    [() => pressureCurve(NaN), 'Pressure must be finite'],
    [() => pressureCurve(0.5, 5), 'Pressure response must be between 0.25 and 4'],
    [() => brushOpacity(0.5, 2, 1), 'Minimum brush opacity must be between 0 and 1'],
    [() => brushOpacity(0.5, 0.5, NaN), 'Opacity response must be between 0.25 and 4'],
  ])('refuses bad input %#', (run, message) => {
    expect(run).toThrow(message);
  });

  it('narrows the tip with pressure and tilt', () => {
    const shape = brush([], { tilt: true, aspect: 0.5 });
    const tip = brushTip(shape, { x: 0, y: 0, pressure: 0.5, tiltX: 0, tiltY: 90 });
    expect(tip.rx).toBeCloseTo(5 * (0.2 + 0.8 * 0.5), 12);
    expect(tip.ry).toBeCloseTo(tip.rx * 0.5 * 0.25, 12);
    expect(tip.angle).toBeCloseTo(Math.PI / 2, 12);
  });
});

describe('stamps and outlines', () => {
  it('emits one stamp for two samples with identical tips', () => {
    const stamps = [...brushStamps(brush([{ x: 1, y: 1, pressure: 0.5 }, { x: 1, y: 1, pressure: 0.5 }]))];
    expect(stamps).toHaveLength(1);
  });

  it('spaces stamps along a segment and ends on the sample', () => {
    const stamps = [...brushStamps(brush([{ x: 0, y: 0 }, { x: 10, y: 0 }], { pressure: false }, 2))];
    expect(stamps.length).toBe(1 + Math.ceil(10 / 0.35));
    expect(stamps[stamps.length - 1].x).toBe(10);
  });

  it('uses the tip chain only without tilt and twist', () => {
    const points = [{ x: 0, y: 0 }, { x: 5, y: 0 }, { x: 10, y: 0 }];
    expect(brushOutlineSamples(brush(points, { tilt: true }))).toBeUndefined();
    expect(brushOutlineSamples(brush(points, { twist: true }))).toBeUndefined();
    expect(brushOutlineSamples(brush(points, { response: 1 }))).toEqual([points[0], points[2]]);
  });

  it('refines a curved pressure response between samples', () => {
    const samples = brushOutlineSamples(brush([{ x: 0, y: 0, pressure: 0 }, { x: 100, y: 0, pressure: 1 }], { response: 3 }, 100))!;
    expect(samples.length).toBeGreaterThan(2);
    for (let i = 1; i < samples.length; i += 1) expect(samples[i].x).toBeGreaterThan(samples[i - 1].x);
  });

  it('bridges two tips with tangent quadrilaterals, but not a tip inside the previous one', () => {
    const pieces = brushOutlinePieces(brush([{ x: 0, y: 0, pressure: 1 }, { x: 20, y: 0, pressure: 1 }], { pressure: false }));
    expect(pieces).toHaveLength(3);
    const bridge = pieces.find((piece) => piece.length === 5)!;
    expect(bridge[0]).toEqual(['M', expect.closeTo(0, 9), expect.closeTo(-5, 9)]);
    expect(bridge[1]).toEqual(['L', expect.closeTo(20, 9), expect.closeTo(-5, 9)]);
    const nested = brushOutlinePieces(brush([{ x: 0, y: 0, pressure: 1 }, { x: 1, y: 0, pressure: 0 }], { response: 1 }));
    expect(nested.map((piece) => piece.length)).toEqual([6, 6]);
  });

  it('paints opacity per sample for an opacity profile', () => {
    const shape = brush([{ x: 0, y: 0, pressure: 0 }, { x: 10, y: 0, pressure: 1 }], { opacityProfile: { minimum: 0.5, response: 1 } });
    const paint = brushPressurePaint(shape)!;
    expect(paint.map((s) => [s.from[2], s.to[2]])).toEqual([
      [0.5, 0.5],
      [0.5, 1],
    ]);
    expect(brushPressurePaint(brush([{ x: 0, y: 0 }]))).toBeUndefined();
  });
});

describe('pressure edits', () => {
  const straight = brush(Array.from({ length: 11 }, (_, i) => ({ x: i, y: 0, pressure: 0.5 })));

  it('ramps 0, 1, 0 to a peak at half the length', () => {
    const ramped = rampPressure(straight, 0, 1, 0);
    const pressures = ramped.points.map((p) => p.pressure!);
    expect(pressures.indexOf(Math.max(...pressures))).toBe(5);
    expect(pressures[0]).toBe(0);
    expect(straight.points[0].pressure).toBe(0.5);
  });

  it('mirrors the pressure profile while samples stay in place', () => {
    const ramp = rampPressure(straight, 0, 0.5, 1);
    const reversed = reversePressureProfile(ramp);
    expect(reversed.points[0].pressure).toBeCloseTo(1, 12);
    expect(reversed.points[10].pressure).toBeCloseTo(0, 12);
    expect(reversed.points[3].x).toBe(3);
  });

  it('drags a pressure handle through the inverse curve, and not when the minimum is 1', () => {
    const dragged = dragPressureHandle(straight, 2, { x: 2, y: 0 + 0 });
    expect(dragged.points[2].pressure).toBe(0);
    const out = dragPressureHandle(straight, 2, { x: 2 + 5, y: 0 });
    expect(out.points[2].pressure).toBeCloseTo(1, 12);
    const fixed = brush(straight.points, { minimum: 1 });
    expect(dragPressureHandle(fixed, 2, { x: 4, y: 0 }).points.map((p) => p.pressure)).toEqual(fixed.points.map((p) => p.pressure));
  });

  it('refuses unknown samples and non-brush shapes', () => {
    expect(() => setSamplePressure(straight, 11, 1)).toThrow('Unknown brush sample');
    expect(() => editableBrushStroke(makeShape({ kind: 'path' }))).toThrow('Select a brush stroke with editable samples');
    expect(editableBrushStroke(brush([{ x: 0, y: 0 }], { pressure: false })).brush!.pressure).toBe(true);
  });

  it('smooths interior samples and keeps the ends', () => {
    const zigzag = [{ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 0 }];
    expect(smoothBrushSamples(zigzag, 1)).toEqual([{ x: 0, y: 0 }, { x: 1, y: 0.5 }, { x: 2, y: 0 }]);
    expect(() => smoothBrushSamples(zigzag, 11)).toThrow('Invalid brush smoothing');
  });
});

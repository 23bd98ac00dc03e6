// Brush strokes: sample tips, stamped and chained outlines, pressure paint and pressure edits.
import { atan2, cos, hypot, pow, radians, sin } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import type { BrushSettings, PathPoint, Point, Shape } from '../document/records';
import { appendEllipse, type PathCommand } from './pathCommandList';
import { linearNorm, shapeMatrix } from './shapeMatrix';

export interface BrushTip {
  x: number;
  y: number;
  rx: number;
  ry: number;
  angle: number;
  pressure?: number;
}

export interface PressurePaintSegment {
  from: [number, number, number];
  to: [number, number, number];
  commands: PathCommand[];
}

const DEFAULT_BRUSH: BrushSettings = { pressure: true, minimum: 0.1, tilt: false, aspect: 1, angle: 0 };
const STAMP_LIMIT = 200_000;

export function brushSettings(shape: Shape): BrushSettings {
  return shape.brush ?? DEFAULT_BRUSH;
}

export function pressureCurve(pressure: number, response = 1, inverse = false): number {
  if (!Number.isFinite(pressure)) throw new Error('Pressure must be finite');
  if (!Number.isFinite(response) || response < 0.25 || response > 4) {
    throw new Error('Pressure response must be between 0.25 and 4');
  }
  const p = Math.min(1, Math.max(0, pressure));
  if (response === 1) return p;
  return pow(p, inverse ? 1 / response : response);
}

export function brushOpacity(pressure: number, minimum: number, response: number): number {
  if (!Number.isFinite(minimum) || minimum < 0 || minimum > 1) throw new Error('Minimum brush opacity must be between 0 and 1');
  if (!Number.isFinite(response) || response < 0.25 || response > 4) throw new Error('Opacity response must be between 0.25 and 4');
  return minimum + (1 - minimum) * pressureCurve(pressure, response);
}

export function brushTip(shape: Shape, sample: PathPoint): { rx: number; ry: number; angle: number } {
  const brush = brushSettings(shape);
  const tiltX = sample.tiltX ?? 0;
  const tiltY = sample.tiltY ?? 0;
  const t = brush.tilt ? Math.min(1, hypot(tiltX, tiltY) / 90) : 0;
  const half = shape.strokeWidth / 2;
  const rx = brush.pressure
    ? half * (brush.minimum + (1 - brush.minimum) * pressureCurve(sample.pressure ?? 1, brush.response ?? 1))
    : half;
  const ry = rx * brush.aspect * (1 - 0.75 * t);
  let angle = radians(brush.angle);
  if (t !== 0) angle += atan2(tiltY, tiltX);
  if (brush.twist) angle += radians(sample.twist ?? 0);
  return { rx, ry, angle };
}

function distance(a: Point, b: Point): number {
  return hypot(b.x - a.x, b.y - a.y);
}

/** Shortest angular difference in degrees. */
function angleDifference(a: number, b: number): number {
  const d = (((b - a) % 360) + 540) % 360 - 180;
  return Math.abs(d);
}

function tiltDirection(sample: PathPoint): number {
  return (atan2(sample.tiltY ?? 0, sample.tiltX ?? 0) * 180) / Math.PI;
}

/** The stamped tips along the stroke, produced lazily. */
export function* brushStamps(shape: Shape, withPressure = false): Generator<BrushTip> {
  const samples = shape.points;
  if (samples.length === 0) return;
  const brush = brushSettings(shape);
  let total = 0;
  for (let i = 1; i < samples.length; i += 1) total += distance(samples[i - 1], samples[i]);
  const spacing = Math.max(0.35, shape.strokeWidth * brush.minimum * brush.aspect * 0.2, total / 50_000);
  const round = !(brush.aspect < 1 || brush.tilt);
  let emitted = 0;
  let previous: BrushTip | null = null;
  const tipAt = (sample: PathPoint): BrushTip => {
    const tip: BrushTip = { x: sample.x, y: sample.y, ...brushTip(shape, sample) };
    if (withPressure) tip.pressure = sample.pressure ?? 1;
    return tip;
  };
  const same = (a: BrushTip, b: BrushTip) =>
    a.x === b.x && a.y === b.y && a.rx === b.rx && a.ry === b.ry && a.angle === b.angle && (!withPressure || a.pressure === b.pressure);
  const emit = (tip: BrushTip): boolean => {
    if (previous && same(previous, tip)) return false;
    if (emitted >= STAMP_LIMIT) throw new Error('Brush geometry exceeds safe rendering limit; split the stroke.');
    emitted += 1;
    previous = tip;
    return true;
  };
  const first = tipAt(samples[0]);
  if (emit(first)) yield first;
  for (let i = 1; i < samples.length; i += 1) {
    const a = samples[i - 1];
    const b = samples[i];
    const twistDelta = brush.twist && !round ? angleDifference(a.twist ?? 0, b.twist ?? 0) : 0;
    const tiltDelta = brush.tilt ? angleDifference(tiltDirection(a), tiltDirection(b)) : 0;
    const steps = Math.min(4000, Math.max(1, Math.ceil(distance(a, b) / spacing), Math.ceil((twistDelta + tiltDelta) / 3)));
    const twistA = a.twist ?? 0;
    const twistStep = ((((b.twist ?? 0) - twistA) % 360) + 540) % 360 - 180;
    for (let k = 1; k <= steps; k += 1) {
      const f = k / steps;
      const sample: PathPoint = {
        x: a.x + (b.x - a.x) * f,
        y: a.y + (b.y - a.y) * f,
        pressure: (a.pressure ?? 1) + ((b.pressure ?? 1) - (a.pressure ?? 1)) * f,
        tiltX: (a.tiltX ?? 0) + ((b.tiltX ?? 0) - (a.tiltX ?? 0)) * f,
        tiltY: (a.tiltY ?? 0) + ((b.tiltY ?? 0) - (a.tiltY ?? 0)) * f,
        twist: ((((twistA + twistStep * f) % 360) + 360) % 360),
      };
      if (k === steps) {
        // The last step lands exactly on the sample.
        Object.assign(sample, { x: b.x, y: b.y, pressure: b.pressure ?? 1, tiltX: b.tiltX ?? 0, tiltY: b.tiltY ?? 0 });
      }
      const tip = tipAt(sample);
      if (emit(tip)) yield tip;
    }
  }
}

/** Samples reduced for the tip chain, or undefined when the stamps must be used. */
export function brushOutlineSamples(shape: Shape): PathPoint[] | undefined {
  const brush = brushSettings(shape);
  if (brush.tilt || brush.twist) return undefined;
  const samples = shape.points;
  const tolerance = 0.025 / Math.max(1, linearNorm(shapeMatrix(shape)));
  const radius = (sample: PathPoint) => brushTip(shape, sample).rx;
  const response = brush.response ?? 1;
  if (brush.pressure && response !== 1) {
    if (samples.length < 2) return samples;
    return refineCurvedRadius(samples, response, tolerance, radius);
  }
  if (samples.length < 3) return samples;
  return reduceSamples(samples, tolerance, radius);
}

/** The Brush sample reduction at a given tolerance: samples whose position and radius lie within it of the chord are dropped. */
export function reduceBrushSamples(shape: Shape, tolerance: number): PathPoint[] {
  if (shape.points.length < 3) return shape.points;
  return reduceSamples(shape.points, tolerance, (sample) => brushTip(shape, sample).rx);
}

function refineCurvedRadius(
  samples: PathPoint[],
  r: number,
  tolerance: number,
  radius: (sample: PathPoint) => number,
): PathPoint[] | undefined {
  const output: PathPoint[] = [samples[0]];
  let steps = 0;
  for (let i = 1; i < samples.length; i += 1) {
    const stack: [PathPoint, PathPoint][] = [[samples[i - 1], samples[i]]];
    while (stack.length > 0) {
      steps += 1;
      if (steps > 50_000) return undefined;
      const [a, b] = stack.pop()!;
      const m = a.pressure ?? 1;
      const v = b.pressure ?? 1;
      if (m < 0 || m > 1 || v < 0 || v > 1) return undefined;
      if (m !== v) {
        const k = pow((pow(v, r) - pow(m, r)) / ((v - m) * r), 1 / (r - 1));
        const f = (k - m) / (v - m);
        if (f > 0 && f < 1) {
          const mid: PathPoint = { ...a, x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f, pressure: k };
          const linear = radius(a) + (radius(b) - radius(a)) * f;
          if (Math.abs(radius(mid) - linear) > tolerance) {
            stack.push([mid, b], [a, mid]);
            continue;
          }
        }
      }
      output.push(b);
    }
  }
  return output;
}

function reduceSamples(samples: PathPoint[], tolerance: number, radius: (sample: PathPoint) => number): PathPoint[] {
  const keep = new Uint8Array(samples.length);
  keep[0] = 1;
  keep[samples.length - 1] = 1;
  const radii = samples.map(radius);
  let visits = 0;
  const stack: [number, number][] = [[0, samples.length - 1]];
  while (stack.length > 0) {
    const [first, last] = stack.pop()!;
    const a = samples[first];
    const b = samples[last];
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const length2 = dx * dx + dy * dy;
    let worst = -1;
    let worstError = tolerance;
    for (let i = first + 1; i < last; i += 1) {
      visits += 1;
      if (visits > 1_000_000) return samples;
      const s = samples[i];
      const t = length2 > 0 ? Math.min(1, Math.max(0, ((s.x - a.x) * dx + (s.y - a.y) * dy) / length2)) : 0;
      const error =
        hypot(s.x - (a.x + dx * t), s.y - (a.y + dy * t)) + Math.abs(radii[i] - (radii[first] + (radii[last] - radii[first]) * t));
      if (error > worstError) {
        worstError = error;
        worst = i;
      }
    }
    if (worst >= 0) {
      keep[worst] = 1;
      stack.push([worst, last], [first, worst]);
    }
  }
  return samples.filter((_, i) => keep[i] === 1);
}

function tipChainPieces(shape: Shape, samples: PathPoint[]): PathCommand[][] {
  const brush = brushSettings(shape);
  const aspect = brush.aspect;
  const pieces: PathCommand[][] = [];
  let previous: (BrushTip & { cx: number; cy: number }) | null = null;
  for (const sample of samples) {
    const tip = brushTip(shape, sample);
    const ellipse: PathCommand[] = [];
    appendEllipse(ellipse, sample.x, sample.y, tip.rx, tip.ry, tip.angle);
    pieces.push(ellipse);
    const ca = cos(tip.angle);
    const sa = sin(tip.angle);
    // Centre in the frame where the tip is a circle of radius rx.
    const cx = sample.x * ca + sample.y * sa;
    const cy = (-sample.x * sa + sample.y * ca) / aspect;
    const current = { x: sample.x, y: sample.y, ...tip, cx, cy };
    if (previous) {
      const dx = cx - previous.cx;
      const dy = cy - previous.cy;
      const d = hypot(dx, dy);
      if (d > Math.abs(previous.rx - tip.rx)) {
        const P = dx / d;
        const E = dy / d;
        const x = (previous.rx - tip.rx) / d;
        const C = Math.sqrt(Math.max(0, 1 - x * x));
        const back = (u: number, v: number): Point => {
          const w = v * aspect;
          return { x: u * ca - w * sa, y: u * sa + w * ca };
        };
        const M = back(P * x - E * C, E * x + P * C);
        const I = back(P * x + E * C, E * x - P * C);
        const m = previous;
        pieces.push([
          ['M', m.x + I.x * m.rx, m.y + I.y * m.rx],
          ['L', current.x + I.x * current.rx, current.y + I.y * current.rx],
          ['L', current.x + M.x * current.rx, current.y + M.y * current.rx],
          ['L', m.x + M.x * m.rx, m.y + M.y * m.rx],
          ['Z'],
        ]);
      }
    }
    previous = current;
  }
  return pieces;
}

/** The outline of a brush stroke as pieces meant to be filled together. */
export function brushOutlinePieces(shape: Shape): PathCommand[][] {
  const reduced = brushOutlineSamples(shape);
  if (reduced) return tipChainPieces(shape, reduced);
  const pieces: PathCommand[][] = [];
  for (const tip of brushStamps(shape)) {
    const ellipse: PathCommand[] = [];
    appendEllipse(ellipse, tip.x, tip.y, tip.rx, tip.ry, tip.angle);
    pieces.push(ellipse);
  }
  return pieces;
}

export function brushPressurePaint(shape: Shape): PressurePaintSegment[] | undefined {
  if (shape.kind !== 'brush' || !shape.brush?.opacityProfile) return undefined;
  const { minimum, response } = shape.brush.opacityProfile;
  const opacity = (pressure: number | undefined) => brushOpacity(pressure ?? 1, minimum, response);
  const segments: PressurePaintSegment[] = [];
  if (shape.brush.tilt || shape.brush.twist) {
    for (const tip of brushStamps(shape, true)) {
      const commands: PathCommand[] = [];
      appendEllipse(commands, tip.x, tip.y, tip.rx, tip.ry, tip.angle);
      const value = opacity(tip.pressure);
      segments.push({ from: [tip.x, tip.y, value], to: [tip.x, tip.y, value], commands });
    }
    return segments;
  }
  shape.points.forEach((sample, index) => {
    const previous = index > 0 ? shape.points[index - 1] : sample;
    const part: Shape = { ...shape, points: index > 0 ? [previous, sample] : [sample] };
    segments.push({
      from: [previous.x, previous.y, opacity(previous.pressure)],
      to: [sample.x, sample.y, opacity(sample.pressure)],
      commands: brushOutlinePieces(part).flat(),
    });
  });
  return segments;
}

function requireSamples(shape: Shape): void {
  if (shape.kind !== 'brush' || !Array.isArray(shape.points) || shape.points.length === 0) {
    throw new Error('Select a brush stroke with editable samples');
  }
}

export function editableBrushStroke(shape: Shape): Shape {
  requireSamples(shape);
  const copy = cloneJson(shape);
  copy.brush = { ...DEFAULT_BRUSH, ...(copy.brush ?? {}), pressure: true };
  return copy;
}

function clampPressure(pressure: number): number {
  if (!Number.isFinite(pressure)) throw new Error('Pressure must be finite');
  return Math.min(1, Math.max(0, pressure));
}

export function setSamplePressure(shape: Shape, index: number, pressure: number): Shape {
  if (!Number.isInteger(index) || index < 0 || index >= (shape.points?.length ?? 0)) throw new Error('Unknown brush sample');
  const copy = cloneJson(shape);
  copy.points[index].pressure = clampPressure(pressure);
  return copy;
}

function arcLengths(points: PathPoint[]): number[] {
  const lengths = [0];
  for (let i = 1; i < points.length; i += 1) lengths.push(lengths[i - 1] + distance(points[i - 1], points[i]));
  return lengths;
}

export function rampPressure(shape: Shape, start: number, middle: number, end: number): Shape {
  requireSamples(shape);
  const [s, m, e] = [clampPressure(start), clampPressure(middle), clampPressure(end)];
  const copy = cloneJson(shape);
  const lengths = arcLengths(copy.points);
  const total = lengths[lengths.length - 1];
  copy.points.forEach((point, i) => {
    const f = total > 0 ? lengths[i] / total : 0;
    point.pressure = f <= 0.5 ? s + (m - s) * 2 * f : m + (e - m) * 2 * (f - 0.5);
  });
  return copy;
}

export function reversePressureProfile(shape: Shape): Shape {
  requireSamples(shape);
  const copy = cloneJson(shape);
  const lengths = arcLengths(shape.points);
  const total = lengths[lengths.length - 1];
  const pressures = shape.points.map((p) => p.pressure ?? 1);
  copy.points.forEach((point, i) => {
    const target = total - lengths[i];
    let j = pressures.length - 1;
    while (j > 0 && lengths[j - 1] > target) j -= 1;
    if (j === 0) {
      point.pressure = pressures[0];
      return;
    }
    const a = lengths[j - 1];
    const b = lengths[j];
    const f = b > a ? Math.min(1, Math.max(0, (target - a) / (b - a))) : 1;
    point.pressure = pressures[j - 1] + (pressures[j] - pressures[j - 1]) * f;
  });
  return copy;
}

export function pressureHandle(shape: Shape, index: number): { x: number; y: number; angle: number } {
  const sample = shape.kind === 'brush' && Number.isInteger(index) ? shape.points?.[index] : undefined;
  if (!sample) throw new Error('Unknown brush sample');
  const tip = brushTip(shape, sample);
  return { x: sample.x + tip.rx * cos(tip.angle), y: sample.y + tip.rx * sin(tip.angle), angle: tip.angle };
}

export function dragPressureHandle(shape: Shape, index: number, pointer: Point): Shape {
  const handle = pressureHandle(shape, index);
  const sample = shape.points[index];
  const brush = brushSettings(shape);
  const l = (pointer.x - sample.x) * cos(handle.angle) + (pointer.y - sample.y) * sin(handle.angle);
  if (shape.strokeWidth <= 0 || brush.minimum >= 1) return cloneJson(shape);
  const relative = (l / (shape.strokeWidth / 2) - brush.minimum) / (1 - brush.minimum);
  return setSamplePressure(shape, index, pressureCurve(relative, brush.response ?? 1, true));
}

export function smoothBrushSamples(samples: PathPoint[], amount: number): PathPoint[] {
  if (!Number.isFinite(amount) || amount < 0 || amount > 10) throw new Error('Invalid brush smoothing');
  let current = samples.map((s) => ({ ...s }));
  const passes = amount > 1 ? Math.ceil(amount) : 1;
  for (let k = 0; k < passes; k += 1) {
    const strength = amount > 1 ? Math.min(1, amount - k) : amount;
    current = smoothingPass(current, strength);
  }
  return current;
}

function smoothingPass(samples: PathPoint[], amount: number): PathPoint[] {
  return samples.map((s, i) => {
    if (i === 0 || i === samples.length - 1) return s;
    const prev = samples[i - 1];
    const next = samples[i + 1];
    if ((prev.x === s.x && prev.y === s.y) || (next.x === s.x && next.y === s.y)) return s;
    const a = distance(prev, s);
    const f = a / (a + distance(s, next));
    return {
      ...s,
      x: s.x + ((prev.x - s.x) * (1 - f) + (next.x - s.x) * f) * (amount / 2),
      y: s.y + ((prev.y - s.y) * (1 - f) + (next.y - s.y) * f) * (amount / 2),
    };
  });
}

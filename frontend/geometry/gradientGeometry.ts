// Gradient paint geometry: basis, stops, axis and the edits of the gradient tool.
import { cos, radians, sin, tan } from '../base/deterministicMath';
import type { Gradient, GradientStop, Matrix2, Point } from '../document/records';

const BASIS_LIMIT = 100;
const COORDINATE_LIMIT = 100_000;

function basisOf(gradient: Gradient): Matrix2 {
  return gradient.transform ?? [1, 0, 0, 1];
}

function basisValid(t: Matrix2): boolean {
  return t.every((v) => Number.isFinite(v) && Math.abs(v) <= BASIS_LIMIT) && Math.abs(t[0] * t[3] - t[1] * t[2]) >= 1e-6;
}

function pointValid(p: Point): boolean {
  return Number.isFinite(p.x) && Number.isFinite(p.y) && Math.abs(p.x) <= COORDINATE_LIMIT && Math.abs(p.y) <= COORDINATE_LIMIT;
}

function copyGradient(gradient: Gradient): Gradient {
  const copy: Gradient = {
    ...gradient,
    from: { ...gradient.from },
    to: { ...gradient.to },
    stops: gradient.stops.map((stop) => ({ ...stop })),
  };
  if (gradient.transform) copy.transform = [...gradient.transform];
  return copy;
}

/** from + T·(p − from), or with inverse from + T⁻¹·(p − from). */
export function gradientBasisPoint(gradient: Gradient, point: Point, inverse = false): Point {
  const [a, b, c, d] = basisOf(gradient);
  const x = point.x - gradient.from.x;
  const y = point.y - gradient.from.y;
  if (!inverse) return { x: gradient.from.x + a * x + c * y, y: gradient.from.y + b * x + d * y };
  const det = a * d - b * c;
  return { x: gradient.from.x + (d * x - c * y) / det, y: gradient.from.y + (a * y - b * x) / det };
}

function sortStops(stops: GradientStop[]): GradientStop[] {
  return stops
    .map((stop, index) => ({ stop, index }))
    .sort((p, q) => p.stop.offset - q.stop.offset || p.index - q.index)
    .map((entry) => entry.stop);
}

export function updateGradientStop(
  gradient: Gradient,
  index: number,
  change: { offset?: number; color?: string; opacity?: number },
): Gradient {
  if (!Number.isInteger(index) || index < 0 || index >= gradient.stops.length) throw new Error('Unknown gradient stop');
  if (change.offset !== undefined && !Number.isFinite(change.offset)) throw new Error('Invalid gradient position');
  if (change.color !== undefined && !/^#[0-9a-f]{6}$/i.test(change.color)) throw new Error('Invalid gradient color');
  if (change.opacity !== undefined && !Number.isFinite(change.opacity)) throw new Error('Invalid gradient opacity');
  const copy = copyGradient(gradient);
  const stop = copy.stops[index];
  if (change.offset !== undefined) stop.offset = Math.min(1, Math.max(0, change.offset));
  if (change.color !== undefined) stop.color = change.color;
  if (change.opacity !== undefined) stop.opacity = Math.min(1, Math.max(0, change.opacity));
  copy.stops = sortStops(copy.stops);
  return copy;
}

function channel(color: string, at: number): number {
  return parseInt(color.slice(1 + at * 2, 3 + at * 2), 16);
}

export function addGradientStop(gradient: Gradient): Gradient {
  if (gradient.stops.length >= 32) throw new Error('A gradient supports up to 32 stops');
  const marks = [0, ...gradient.stops.map((stop) => stop.offset), 1];
  let best = 0;
  for (let i = 1; i < marks.length - 1; i += 1) if (marks[i + 1] - marks[i] > marks[best + 1] - marks[best]) best = i;
  const m = (marks[best] + marks[best + 1]) / 2;
  const stops = gradient.stops;
  let left = stops[0];
  for (let i = stops.length - 1; i >= 0; i -= 1) {
    if (stops[i].offset <= m) {
      left = stops[i];
      break;
    }
  }
  const right = stops.find((stop) => stop.offset >= m) ?? stops[stops.length - 1];
  const span = right.offset - left.offset;
  const d = span === 0 ? 0 : Math.min(1, Math.max(0, (m - left.offset) / span));
  let color = '#';
  for (let k = 0; k < 3; k += 1) {
    const value = Math.round(channel(left.color, k) * (1 - d) + channel(right.color, k) * d);
    color += value.toString(16).padStart(2, '0');
  }
  const stop: GradientStop = { offset: m, color };
  if (left.opacity !== undefined || right.opacity !== undefined) {
    stop.opacity = (left.opacity ?? 1) * (1 - d) + (right.opacity ?? 1) * d;
  }
  const copy = copyGradient(gradient);
  copy.stops = sortStops([...copy.stops, stop]);
  return copy;
}

export function removeGradientStop(gradient: Gradient, index: number): Gradient {
  if (gradient.stops.length <= 2) throw new Error('A gradient needs at least two stops');
  if (!Number.isInteger(index) || index < 0 || index >= gradient.stops.length) throw new Error('Unknown gradient stop');
  const copy = copyGradient(gradient);
  copy.stops.splice(index, 1);
  return copy;
}

export function moveGradient(gradient: Gradient, dx: number, dy: number, angle: number, scale: number): Gradient {
  if (![dx, dy, angle, scale].every(Number.isFinite) || scale <= 0 || scale > 100) throw new Error('Invalid gradient transform');
  const theta = radians(angle);
  const c = cos(theta);
  const s = sin(theta);
  const copy = copyGradient(gradient);
  const ux = (gradient.to.x - gradient.from.x) * scale;
  const uy = (gradient.to.y - gradient.from.y) * scale;
  copy.from = { x: gradient.from.x + dx, y: gradient.from.y + dy };
  copy.to = { x: copy.from.x + ux * c - uy * s, y: copy.from.y + ux * s + uy * c };
  if (gradient.transform) {
    // R·T·Rᵀ
    const [a, b, cc, d] = gradient.transform;
    const rt: Matrix2 = [c * a - s * b, s * a + c * b, c * cc - s * d, s * cc + c * d];
    copy.transform = [rt[0] * c - rt[2] * s, rt[1] * c - rt[3] * s, rt[0] * s + rt[2] * c, rt[1] * s + rt[3] * c];
    if (!copy.transform.every((v) => Number.isFinite(v) && Math.abs(v) <= BASIS_LIMIT)) {
      throw new Error('Gradient transform exceeds basis limits');
    }
  }
  if (!pointValid(copy.from) || !pointValid(copy.to)) throw new Error('Gradient transform exceeds coordinate limits');
  return copy;
}

export function setGradientShape(gradient: Gradient, aspect: number, skew: number): Gradient {
  if (!Number.isFinite(aspect) || aspect < 0.01 || aspect > 100 || !Number.isFinite(skew) || Math.abs(skew) > 80) {
    throw new Error('Invalid gradient shape');
  }
  const copy = copyGradient(gradient);
  copy.transform = [1, 0, tan(radians(skew)), aspect];
  return copy;
}

export function resizeGradient(gradient: Gradient, sx: number, sy: number): Gradient {
  if (!Number.isFinite(sx) || !Number.isFinite(sy) || sx === 0 || sy === 0) {
    throw new Error('Gradient artwork needs nonzero dimensions');
  }
  const ux = gradient.to.x - gradient.from.x;
  const uy = gradient.to.y - gradient.from.y;
  const l = ux * ux + uy * uy;
  const c = l === 0 ? 1 : (sx * ux * ux + sy * uy * uy) / l;
  const d = l === 0 ? 0 : ((sy - sx) * ux * uy) / l;
  // Q = [[c, −d], [d, c]] as [a, b, c, d] column order: [c, d, −d, c]; its inverse is [c, −d, d, c]/(c² + d²).
  const q = c * c + d * d;
  const qi: Matrix2 = [c / q, -d / q, d / q, c / q];
  const [t0, t1, t2, t3] = basisOf(gradient);
  // S·T
  const st: Matrix2 = [sx * t0, sy * t1, sx * t2, sy * t3];
  const basis: Matrix2 = [
    st[0] * qi[0] + st[2] * qi[1],
    st[1] * qi[0] + st[3] * qi[1],
    st[0] * qi[2] + st[2] * qi[3],
    st[1] * qi[2] + st[3] * qi[3],
  ];
  if (!basisValid(basis)) throw new Error('Resize exceeds gradient transform limits');
  const copy = copyGradient(gradient);
  copy.transform = basis.map((v) => (Object.is(v, -0) ? 0 : v)) as Matrix2;
  copy.from = { x: gradient.from.x * sx, y: gradient.from.y * sy };
  copy.to = { x: gradient.to.x * sx, y: gradient.to.y * sy };
  if (!pointValid(copy.from) || !pointValid(copy.to)) throw new Error('Resize exceeds gradient coordinate limits');
  return copy;
}

export function secondaryAxisHandle(gradient: Gradient): Point {
  const ux = gradient.to.x - gradient.from.x;
  const uy = gradient.to.y - gradient.from.y;
  return gradientBasisPoint(gradient, { x: gradient.from.x - uy, y: gradient.from.y + ux });
}

export function dragSecondaryAxis(gradient: Gradient, pointer: Point): Gradient {
  const ux = gradient.to.x - gradient.from.x;
  const uy = gradient.to.y - gradient.from.y;
  const l = ux * ux + uy * uy;
  if (!(l >= 1e-10)) throw new Error('Set a gradient radius before editing its secondary axis');
  const shown = gradientBasisPoint(gradient, gradient.to);
  const ax = shown.x - gradient.from.x;
  const ay = shown.y - gradient.from.y;
  const cx = pointer.x - gradient.from.x;
  const cy = pointer.y - gradient.from.y;
  const basis: Matrix2 = [(ax * ux - cx * uy) / l, (ay * ux - cy * uy) / l, (ax * uy + cx * ux) / l, (ay * uy + cy * ux) / l];
  if (!basisValid(basis)) throw new Error('Gradient axis must remain nondegenerate and within transform limits');
  const copy = copyGradient(gradient);
  copy.transform = basis;
  return copy;
}

export function gradientStopHandle(gradient: Gradient, index: number): Point {
  const offset = gradient.stops[index]?.offset ?? 0;
  return gradientBasisPoint(gradient, {
    x: gradient.from.x + (gradient.to.x - gradient.from.x) * offset,
    y: gradient.from.y + (gradient.to.y - gradient.from.y) * offset,
  });
}

export function dragGradientStop(gradient: Gradient, index: number, pointer: Point): Gradient {
  const ux = gradient.to.x - gradient.from.x;
  const uy = gradient.to.y - gradient.from.y;
  const l = ux * ux + uy * uy;
  if (l < 1e-10) return copyGradient(gradient);
  const p = gradientBasisPoint(gradient, pointer, true);
  const offset = ((p.x - gradient.from.x) * ux + (p.y - gradient.from.y) * uy) / l;
  return updateGradientStop(gradient, index, { offset });
}

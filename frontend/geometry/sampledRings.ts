// A closed chain of cubics read at eight evenly spaced parameters of each curve, kept as flat
// coordinates (x0, y0, x1, y1, …). Its area and point-in-ring test are those of the same points as
// objects (`cubicSamples`, `signedArea`, `insidePolygon`), number for number: a step of the Brush's
// simplification samples every fitted contour, and objects per sample cost most of that check.
import type { Cubic } from './geometryTypes';

// The Bernstein weights of t = k / 8, as cubicPoint computes them.
const WEIGHTS = new Float64Array(32);
for (let k = 0; k < 8; k += 1) {
  const t = k / 8;
  const u = 1 - t;
  WEIGHTS[4 * k] = u * u * u;
  WEIGHTS[4 * k + 1] = 3 * u * u * t;
  WEIGHTS[4 * k + 2] = 3 * u * t * t;
  WEIGHTS[4 * k + 3] = t * t * t;
}

/** The samples of `cubicSamples(curves)` as flat coordinates. */
export function sampledRing(curves: readonly Cubic[]): Float64Array {
  const ring = new Float64Array(16 * curves.length);
  let at = 0;
  for (let n = 0; n < curves.length; n += 1) {
    const curve = curves[n];
    const p0 = curve[0];
    const p1 = curve[1];
    const p2 = curve[2];
    const p3 = curve[3];
    for (let k = 0; k < 32; k += 4) {
      const a = WEIGHTS[k];
      const b = WEIGHTS[k + 1];
      const c = WEIGHTS[k + 2];
      const d = WEIGHTS[k + 3];
      ring[at] = a * p0.x + b * p1.x + c * p2.x + d * p3.x;
      ring[at + 1] = a * p0.y + b * p1.y + c * p2.y + d * p3.y;
      at += 2;
    }
  }
  return ring;
}

/** The shoelace area of the ring, relative to its first point, as `signedArea` sums it. */
export function sampledRingArea(ring: Float64Array): number {
  if (ring.length === 0) return 0;
  const ox = ring[0];
  const oy = ring[1];
  let sum = 0;
  for (let i = 2; i + 2 < ring.length; i += 2) {
    sum += (ring[i] - ox) * (ring[i + 3] - oy) - (ring[i + 1] - oy) * (ring[i + 2] - ox);
  }
  return sum / 2;
}

/** Crossing parity of the point against the ring, as `insidePolygon` counts it. */
export function insideSampledRing(ring: Float64Array, x: number, y: number): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 2; i < ring.length; j = i, i += 2) {
    const ax = ring[j];
    const ay = ring[j + 1];
    const bx = ring[i];
    const by = ring[i + 1];
    if (ay > y !== by > y && x < ((bx - ax) * (y - ay)) / (by - ay) + ax) inside = !inside;
  }
  return inside;
}

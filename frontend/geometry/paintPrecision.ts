// The paint polygon format, the fixed-precision rule and the collapse errors of paint Booleans.
import { log2, pow } from '../base/deterministicMath';
import type { Box } from './geometryTypes';

export type PaintPair = [number, number];
export type PaintRing = PaintPair[];
export type PaintPolygon = PaintRing[];
export type PaintMultiPolygon = PaintPolygon[];

/** The box of some rings, read without making a point record per vertex. */
export function paintRingsBox(rings: readonly PaintRing[]): Box {
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const ring of rings) {
    for (let i = 0; i < ring.length; i += 1) {
      const x = ring[i][0];
      const y = ring[i][1];
      if (x < box.left) box.left = x;
      if (y < box.top) box.top = y;
      if (x > box.right) box.right = x;
      if (y > box.bottom) box.bottom = y;
    }
  }
  return box;
}

export const BASE_SCALE = 4096;
export const CONNECTIVITY_MARGIN = 2 / 4096;
export const PRECISION_LIMIT = 2 ** 50;

export const PRECISION_MESSAGE = 'Paint coordinates exceed the supported precision range.';

/** A ring that cannot be represented at the supported precision; not retried. */
export class PaintContourCollapse extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PaintContourCollapse';
  }
}

/** A collapse that a finer scale may resolve. */
export class RetryablePaintCollapse extends PaintContourCollapse {
  constructor(message: string) {
    super(message);
    this.name = 'RetryablePaintCollapse';
  }
}

export class IntersectionPaintCollapse extends RetryablePaintCollapse {
  constructor(message: string) {
    super(message);
    this.name = 'IntersectionPaintCollapse';
  }
}

/** A single polygon is wrapped; a multipolygon is returned as it is. */
export function asMultiPolygon(value: PaintMultiPolygon | PaintPolygon): PaintMultiPolygon {
  if (!Array.isArray(value) || value.length === 0) return [];
  const first = value[0] as unknown[];
  if (Array.isArray(first) && first.length > 0 && Array.isArray(first[0]) && typeof (first[0] as unknown[])[0] === 'number') {
    return [value as PaintPolygon];
  }
  return value as PaintMultiPolygon;
}

export interface PaintPrecision {
  scale: number;
  left: number;
  top: number;
  span: number;
}

export function paintPrecision(subject: PaintMultiPolygon | PaintPolygon, clips: (PaintMultiPolygon | PaintPolygon)[]): PaintPrecision {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const region of [subject, ...clips]) {
    for (const polygon of asMultiPolygon(region)) {
      for (const ring of polygon) {
        for (const [x, y] of ring) {
          if (!Number.isFinite(x) || !Number.isFinite(y) || Math.abs(x) * BASE_SCALE > PRECISION_LIMIT || Math.abs(y) * BASE_SCALE > PRECISION_LIMIT) {
            throw new Error(PRECISION_MESSAGE);
          }
          if (x < left) left = x;
          if (y < top) top = y;
          if (x > right) right = x;
          if (y > bottom) bottom = y;
        }
      }
    }
  }
  if (left > right) return { scale: BASE_SCALE, left: 0, top: 0, span: 0 };
  const span = Math.max(right - left, bottom - top);
  const scale = span > 0 ? pow(2, Math.min(1023, 25 - Math.ceil(log2(span)))) : BASE_SCALE;
  return { scale, left, top, span };
}

export function translateMultiPolygon(region: PaintMultiPolygon | PaintPolygon, dx: number, dy: number): PaintMultiPolygon {
  return asMultiPolygon(region).map((polygon) => polygon.map((ring) => ring.map(([x, y]): PaintPair => [x + dx, y + dy])));
}

/** Whether the point lies inside the ring (crossing parity; closed whether or not its first point repeats). */
export function ringContains(ring: PaintRing, x: number, y: number): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
    const [ax, ay] = ring[j];
    const [bx, by] = ring[i];
    if (ay > y !== by > y && x < ((bx - ax) * (y - ay)) / (by - ay) + ax) inside = !inside;
  }
  return inside;
}

/** Inside the outer ring of some polygon and inside none of its holes. */
export function insideMultiPolygon(region: PaintMultiPolygon | PaintPolygon, point: { x: number; y: number }): boolean {
  return asMultiPolygon(region).some(
    (polygon) => polygon.length > 0 && ringContains(polygon[0], point.x, point.y) && !polygon.slice(1).some((hole) => ringContains(hole, point.x, point.y)),
  );
}

/** Shoelace area of a ring of pairs. */
export function pairRingArea(ring: PaintRing): number {
  let sum = 0;
  for (let i = 0; i < ring.length; i += 1) {
    const [ax, ay] = ring[i];
    const [bx, by] = ring[(i + 1) % ring.length];
    sum += ax * by - bx * ay;
  }
  return sum / 2;
}

/** The signed area of a region: outer rings count positive, holes negative, when oriented. */
export function multiPolygonArea(region: PaintMultiPolygon): number {
  let area = 0;
  for (const polygon of region) polygon.forEach((ring, index) => (area += index === 0 ? Math.abs(pairRingArea(ring)) : -Math.abs(pairRingArea(ring))));
  return area;
}

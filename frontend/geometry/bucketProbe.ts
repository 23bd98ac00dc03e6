// Fixed bucket fills answered as JSON text (piece ids left out, as they are random), so that two
// JavaScript engines can be compared byte for byte, and the timing of a bucket fill with gap
// closing on a generated drawing of many strokes.
import type { Shape } from '../document/records';
import { seededRandom } from '../base/seededRandom';
import { bucketFill, type BucketRequest } from './polygonPaintResolution';

const paint: Shape = {
  id: 'bucket-paint',
  kind: 'polygon',
  x: 0,
  y: 0,
  width: 0,
  height: 0,
  rotation: 0,
  fill: '#cc3300',
  stroke: '#000000',
  strokeWidth: 0,
  points: [],
  fillEnabled: true,
};

function stroke(id: string, points: { x: number; y: number }[]): Shape {
  return { id, kind: 'path', x: 0, y: 0, width: 0, height: 0, rotation: 0, fill: '#000000', stroke: '#000000', strokeWidth: 2, points, fillEnabled: false, drawingMode: 'merge' };
}

/**
 * A frame of four strokes around a 1000-unit square, each corner left open by 3 units along each
 * side (4.24 units across), with `count − 4` short wavy strokes scattered over it.
 */
export function strokeDrawing(count: number, seed: number): Shape[] {
  const random = seededRandom(seed);
  const shapes = [
    stroke('top', [{ x: 3, y: 0 }, { x: 997, y: 0 }]),
    stroke('right', [{ x: 1000, y: 3 }, { x: 1000, y: 997 }]),
    stroke('bottom', [{ x: 997, y: 1000 }, { x: 3, y: 1000 }]),
    stroke('left', [{ x: 0, y: 997 }, { x: 0, y: 3 }]),
  ];
  for (let i = 4; i < count; i += 1) {
    let x = 20 + random() * 960;
    let y = 20 + random() * 960;
    const points = [{ x, y }];
    for (let k = 0; k < 3; k += 1) {
      x += random() * 40 - 20;
      y += random() * 40 - 20;
      points.push({ x, y });
    }
    shapes.push(stroke(`s${i}`, points));
  }
  return shapes;
}

const K = 20 * 0.5522847498307936;

/** A Bézier stroke round a radius-20 circle, its ends 3 units apart at the top. */
export function openBezierRing(): Shape {
  const nodes = [
    { x: 3, y: -19.8, out: { x: -8, y: -20 } },
    { x: -20, y: 0, in: { x: -20, y: -K }, out: { x: -20, y: K } },
    { x: 0, y: 20, in: { x: -K, y: 20 }, out: { x: K, y: 20 } },
    { x: 20, y: 0, in: { x: 20, y: K }, out: { x: 20, y: -K } },
    { x: 0, y: -20, in: { x: K, y: -20 } },
  ];
  return { ...stroke('arc', []), kind: 'bezier', nodes };
}

function fillText(shapes: Shape[], request: BucketRequest): string {
  return JSON.stringify(bucketFill(shapes, request).map(({ id: _id, ...rest }) => rest));
}

/** Named bucket answers as JSON text. */
export function runBucketProbe(): [string, string][] {
  const ring = strokeDrawing(4, 1);
  const drawing = strokeDrawing(500, 18);
  const circles: Shape[] = [0, 13].map((cx, i) => ({ ...paint, id: `c${i}`, kind: 'ellipse', x: cx, y: 0, width: 20.5, height: 19.25, fill: '#3366aa', drawingMode: 'merge' }));
  return [
    ['open Bézier ring closed across its gap', fillText([openBezierRing()], { paint, point: { x: 0, y: 0 }, gap: 5 })],
    ['frame closed across its corners', fillText(ring, { paint, point: { x: 500, y: 500 }, gap: 5 })],
    ['500-stroke drawing with gap closing', fillText(drawing, { paint, point: { x: 500, y: 500 }, gap: 5 })],
    ['lens of two ellipses', fillText(circles, { paint, point: { x: 16.5, y: 9.5 }, gap: 0 })],
  ];
}

/** Median milliseconds of `runs` calls of `run`. */
export function medianMilliseconds(run: () => unknown, runs: number): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

/** Median milliseconds of a bucket fill with gap closing on the generated 500-stroke drawing. */
export function measureBucket(runs: number): { medianMs: number; runs: number; pieces: number } {
  const drawing = strokeDrawing(500, 18);
  let pieces = 0;
  const medianMs = medianMilliseconds(() => {
    pieces = bucketFill(drawing, { paint, point: { x: 500, y: 500 }, gap: 5 }).length;
  }, runs);
  return { medianMs, runs, pieces };
}

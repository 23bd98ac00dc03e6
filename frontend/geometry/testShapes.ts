// Small shape records for the geometry tests, and the checks their seeded property tests share.
import type { Point, Shape } from '../document/records';
import { flattenCommands, flattenShape } from './flattening';
import type { PaintPolygon } from './paintPrecision';
import { stagePointsOf } from './paintRings';
import type { PathCommand } from './pathCommandList';
import { documentPath, fillKey, strokeKey } from './planarNormalization';
import { paddedStageBounds } from './shapeFillRegions';

/** An axis-aligned square of paint, closed, from its top-left corner. */
export const square = (x: number, y: number, size: number): PaintPolygon => [
  [
    [x, y],
    [x + size, y],
    [x + size, y + size],
    [x, y + size],
    [x, y],
  ],
];

export function makeShape(fields: Partial<Shape> & Pick<Shape, 'kind'>): Shape {
  return {
    id: 'shape-1',
    x: 0,
    y: 0,
    width: 10,
    height: 10,
    rotation: 0,
    fill: '#336699',
    stroke: '#000000',
    strokeWidth: 0,
    points: [],
    ...fields,
  };
}

/** Shoelace area of a closed or open ring of points. */
export function ringArea(ring: readonly { x: number; y: number }[]): number {
  let sum = 0;
  for (let i = 0; i < ring.length; i += 1) {
    const a = ring[i];
    const b = ring[(i + 1) % ring.length];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

/**
 * The largest distance between nearly equal stage vertices (closer than 1e-6) of different shapes
 * that are not exactly equal: 0 when every vertex two shapes share is bit-identical in both.
 */
export function vertexDrift(shapes: readonly Shape[]): number {
  const points = shapes.map(stagePointsOf);
  let drift = 0;
  points.forEach((list, i) =>
    points.slice(i + 1).forEach((other) => {
      for (const p of list) {
        for (const q of other) {
          const d = Math.max(Math.abs(p.x - q.x), Math.abs(p.y - q.y));
          if (d > 0 && d < 1e-6) drift = Math.max(drift, d);
        }
      }
    }),
  );
  return drift;
}

function orient(a: Point, b: Point, c: Point): number {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/** Outline segments (flattened at 0.1) of different shapes that cross properly, away from their ends. */
export function properCrossings(shapes: readonly Shape[]): number {
  const segments = shapes.flatMap((shape, s) => flattenShape(shape, 0.1).flatMap((line) => line.slice(1).map((b, i) => ({ s, a: line[i], b }))));
  let count = 0;
  for (let i = 0; i < segments.length; i += 1) {
    for (let j = i + 1; j < segments.length; j += 1) {
      const p = segments[i];
      const q = segments[j];
      if (p.s === q.s) continue;
      if (orient(p.a, p.b, q.a) * orient(p.a, p.b, q.b) < -1e-6 && orient(q.a, q.b, p.a) * orient(q.a, q.b, p.b) < -1e-6) count += 1;
    }
  }
  return count;
}

/** The areas enclosed by the subpaths of a document path, exact for lines and cubics (Green's theorem with 3-point Gauss). */
function subpathAreas(path: PathCommand[]): number[] {
  const areas: number[] = [];
  let start = { x: 0, y: 0 };
  let cursor = start;
  let sum = 0;
  const gauss = [
    [0.5 - Math.sqrt(0.15), 5 / 18],
    [0.5, 8 / 18],
    [0.5 + Math.sqrt(0.15), 5 / 18],
  ];
  const cubic = (a: number, b: number, c: number, d: number, t: number) => (1 - t) ** 3 * a + 3 * (1 - t) ** 2 * t * b + 3 * (1 - t) * t * t * c + t ** 3 * d;
  const slope = (a: number, b: number, c: number, d: number, t: number) => 3 * ((1 - t) ** 2 * (b - a) + 2 * (1 - t) * t * (c - b) + t * t * (d - c));
  const lineTo = (p: { x: number; y: number }) => {
    sum += (cursor.x * p.y - p.x * cursor.y) / 2;
    cursor = p;
  };
  const close = () => {
    lineTo(start);
    if (sum !== 0) areas.push(Math.abs(sum));
    sum = 0;
  };
  for (const command of path) {
    if (command[0] === 'M') {
      close();
      start = cursor = { x: command[1], y: command[2] };
    } else if (command[0] === 'L') {
      lineTo({ x: command[1], y: command[2] });
    } else if (command[0] === 'C') {
      const xs = [cursor.x, command[1], command[3], command[5]] as const;
      const ys = [cursor.y, command[2], command[4], command[6]] as const;
      for (const [t, w] of gauss) sum += (w * (cubic(...xs, t) * slope(...ys, t) - cubic(...ys, t) * slope(...xs, t))) / 2;
      cursor = { x: command[5], y: command[6] };
    } else {
      close();
    }
  }
  close();
  return areas.sort((a, b) => a - b);
}

/**
 * What a merged key paints, piece by piece, beside the way each piece is written down (ids, where a
 * contour starts, nodes that split a straight or curved run): each fill's paint, area and box, each
 * stroke's style, length and box, and which of a stroke and a fill whose boxes meet lies above.
 */
export function paintedPieces(shapes: Shape[]): { pieces: string[]; order: string[] } {
  const r = (v: number) => Math.round(v * 1e4) / 1e4;
  const signature = (shape: Shape) => {
    const box = paddedStageBounds(shape);
    const place = [box.left, box.top, box.right, box.bottom].map(r);
    if (shape.fillEnabled !== false) return JSON.stringify(['fill', fillKey(shape), subpathAreas(documentPath(shape)).map(r), place]);
    const length = flattenCommands(documentPath(shape), 0.0005).reduce((sum, run) => sum + run.slice(1).reduce((s, p, k) => s + Math.sqrt((p.x - run[k].x) ** 2 + (p.y - run[k].y) ** 2), 0), 0);
    return JSON.stringify(['stroke', strokeKey(shape), r(length), place]);
  };
  const pieces = shapes.map(signature);
  const boxes = shapes.map(paddedStageBounds);
  const order: string[] = [];
  shapes.forEach((low, i) =>
    shapes.forEach((high, j) => {
      if (j <= i || (low.fillEnabled === false) === (high.fillEnabled === false)) return;
      const [a, b] = [boxes[i], boxes[j]];
      if (a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top) return;
      order.push(`${pieces[i]} below ${pieces[j]}`);
    }),
  );
  return { pieces: pieces.sort(), order: order.sort() };
}

export { seededRandom } from '../base/seededRandom';

// The region a shape's stroke covers: bands along the flattened centre line, with the shape's caps
// and joins, united into polygons in the shape's local coordinates (or mapped to the stage).
import { acos, cos, sin } from '../base/deterministicMath';
import type { Point, Shape } from '../document/records';
import { flattenCommands } from './flattening';
import { fixedPrecisionBoolean } from './paintBooleans';
import type { PaintMultiPolygon, PaintPair, PaintPolygon, PaintRing } from './paintPrecision';
import { strokesOutline } from './shapeKinds/shapeKindTable';
import { shapePathCommands } from './shapePath';
import { linearNorm, shapeMatrix } from './shapeMatrix';

export const CAP_COMPLEXITY_MESSAGE = 'Stroke cap tolerance is too complex; reduce the transform.';

const NEAR = 1e-8;
const MITER_REACH = 4;
const DISC_CORNER_LIMIT = 2048;
const UNION_CHUNK = 128;

const sub = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });
const length = (v: Point) => Math.sqrt(v.x * v.x + v.y * v.y);
const cross = (a: Point, b: Point) => a.x * b.y - a.y * b.x;

/** A regular polygon around a point, fine enough that its corners stay within the tolerance of the circle. */
function disc(center: Point, r: number, tolerance: number): PaintRing {
  const corners = Math.max(16, Math.ceil(Math.PI / acos(Math.max(-1, 1 - tolerance / r))));
  if (!(corners <= DISC_CORNER_LIMIT)) throw new Error(CAP_COMPLEXITY_MESSAGE);
  const ring: PaintRing = [];
  for (let k = 0; k < corners; k += 1) {
    const angle = (2 * Math.PI * k) / corners;
    ring.push([center.x + r * cos(angle), center.y + r * sin(angle)]);
  }
  return ring;
}

/** The polyline without points that repeat their predecessor; closed when its ends meet. */
function cleanPolyline(line: Point[]): { points: Point[]; closed: boolean } {
  const points: Point[] = [];
  for (const p of line) {
    const last = points[points.length - 1];
    if (!last || length(sub(p, last)) > NEAR) points.push(p);
  }
  const closed = points.length > 2 && length(sub(points[0], points[points.length - 1])) <= NEAR;
  if (closed) points.pop();
  return { points, closed };
}

/** The offset of a segment's ends by r to its left (+) and right (−). */
function offsets(a: Point, b: Point, r: number): { nx: number; ny: number } {
  const d = sub(b, a);
  const l = length(d);
  return { nx: (-d.y / l) * r, ny: (d.x / l) * r };
}

function lineIntersection(p: Point, d: Point, q: Point, e: Point): Point | undefined {
  const denominator = cross(d, e);
  if (denominator === 0) return undefined;
  const t = cross(sub(q, p), e) / denominator;
  return { x: p.x + d.x * t, y: p.y + d.y * t };
}

/** The join pieces at vertex b between segments a–b and b–c. */
function joinPieces(a: Point, b: Point, c: Point, r: number, join: Shape['strokeJoin'], tolerance: number): PaintRing[] {
  if (join === undefined || join === 'round') return [disc(b, r, tolerance)];
  const d1 = sub(b, a);
  const d2 = sub(c, b);
  const turn = cross(d1, d2);
  const o1 = offsets(a, b, r);
  const o2 = offsets(b, c, r);
  const pieces: PaintRing[] = [];
  for (const side of [1, -1]) {
    const p1 = { x: b.x + side * o1.nx, y: b.y + side * o1.ny };
    const p2 = { x: b.x + side * o2.nx, y: b.y + side * o2.ny };
    if (p1.x === p2.x && p1.y === p2.y) continue;
    // Parallel or opposite segments have no corner to fill.
    if (turn === 0) continue;
    if (join === 'miter' && Math.abs(turn) > NEAR) {
      const miter = lineIntersection(p1, d1, p2, d2);
      if (miter && length(sub(miter, b)) <= MITER_REACH * r) {
        pieces.push([[b.x, b.y], [p1.x, p1.y], [miter.x, miter.y], [p2.x, p2.y]]);
        continue;
      }
    }
    pieces.push([[b.x, b.y], [p1.x, p1.y], [p2.x, p2.y]]);
  }
  return pieces;
}

/** Points rounded to 1e-8, unless rounding would leave the polygon without area. */
function rounded(ring: PaintRing): PaintRing {
  const snapped = ring.map(([x, y]): PaintPair => [Math.round(x / NEAR) * NEAR, Math.round(y / NEAR) * NEAR]);
  let area = 0;
  for (let i = 0; i < snapped.length; i += 1) {
    const [x0, y0] = snapped[i];
    const [x1, y1] = snapped[(i + 1) % snapped.length];
    area += x0 * y1 - x1 * y0;
  }
  return area === 0 ? ring : snapped;
}

/** The stroke's flattening tolerance in local units: 0.1 stage units, finer for enlarging transforms. */
function localTolerance(shape: Shape): number {
  const m = shapeMatrix(shape);
  return 0.1 / Math.max(1, linearNorm(m), Math.sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]));
}

/** The region covered by a shape's stroke, as polygons in the shape's local coordinates. */
export function strokeOutline(shape: Shape): PaintMultiPolygon {
  if (!strokesOutline(shape)) return [];
  const tolerance = localTolerance(shape);
  const r = shape.strokeWidth / 2;
  const cap = shape.strokeCap ?? 'round';
  const parts: PaintRing[] = [];
  for (const line of flattenCommands(shapePathCommands(shape), tolerance)) {
    const { points, closed } = cleanPolyline(line);
    if (points.length < 2) {
      const open = (shape.kind === 'path' || shape.kind === 'line') && shape.closed !== true;
      const differ = line.length >= 2 && line.some((p) => p.x !== line[0].x || p.y !== line[0].y);
      if (points.length === 1 && open && cap === 'round' && differ) parts.push(disc(points[0], r, tolerance));
      continue;
    }
    const count = closed ? points.length : points.length - 1;
    for (let i = 0; i < count; i += 1) {
      let a = points[i];
      let b = points[(i + 1) % points.length];
      if (!closed && cap === 'square') {
        const d = sub(b, a);
        const l = length(d);
        if (i === 0) a = { x: a.x - (d.x / l) * r, y: a.y - (d.y / l) * r };
        if (i === count - 1) b = { x: b.x + (d.x / l) * r, y: b.y + (d.y / l) * r };
      }
      const { nx, ny } = offsets(a, b, r);
      parts.push([
        [a.x + nx, a.y + ny],
        [a.x - nx, a.y - ny],
        [b.x - nx, b.y - ny],
        [b.x + nx, b.y + ny],
      ]);
    }
    if (!closed && cap === 'round') parts.push(disc(points[0], r, tolerance), disc(points[points.length - 1], r, tolerance));
    const n = points.length;
    for (let i = closed ? 0 : 1; i < (closed ? n : n - 1); i += 1) {
      parts.push(...joinPieces(points[(i - 1 + n) % n], points[i], points[(i + 1) % n], r, shape.strokeJoin, tolerance));
    }
  }
  const polygons: PaintPolygon[] = parts.map((ring) => {
    const closedRing = rounded(ring);
    return [[...closedRing, closedRing[0]]];
  });
  if (polygons.length === 0) return [];
  const chunks: PaintMultiPolygon = [];
  for (let i = 0; i < polygons.length; i += UNION_CHUNK) chunks.push(...fixedPrecisionBoolean('union', polygons.slice(i, i + UNION_CHUNK), []));
  return polygons.length <= UNION_CHUNK ? chunks : fixedPrecisionBoolean('union', chunks, []);
}

/** The stroke outline mapped to stage coordinates. */
export function stageStrokeOutline(shape: Shape): PaintMultiPolygon {
  const outline = strokeOutline(shape);
  const [a, b, c, d, e, f] = shapeMatrix(shape);
  if (a === 1 && b === 0 && c === 0 && d === 1 && e === 0 && f === 0) return outline;
  return outline.map((polygon) => polygon.map((ring) => ring.map(([x, y]): PaintPair => [a * x + c * y + e, b * x + d * y + f])));
}

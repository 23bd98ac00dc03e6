// The anchors of vector artwork as the Subselection tool sees them: the
// stage positions of a shape's vertices, the nearest anchor,
// handle or segment under a screen point, and the bend of one segment.
import { atan2, cos, sin } from '../base/deterministicMath';
import type { Matrix, Point, Shape } from '../document/records';
import { cubicPoint } from '../geometry/flattening';
import type { Cubic } from '../geometry/geometryTypes';
import { editableRings } from '../geometry/nodeEditing';
import { ringsClose } from '../geometry/shapeKinds/shapeKindTable';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { vertexSource } from '../geometry/vertexSource';
import { snapAngle } from '../tools/snapping';

/** Anchor and handle hit radius, in screen pixels. */
export const ANCHOR_RADIUS = 9;
/** Segment hit radius, in screen pixels. */
export const SEGMENT_RADIUS = 7;

export type AnchorPart = 'anchor' | 'in' | 'out';

/** Maps a stage point to the screen. */
export type ToScreen = (point: Point) => Point;

export interface StageVertex {
  index: number;
  anchor: Point;
  in?: Point;
  out?: Point;
}

/** The vertices of a shape (flattened over its rings) with their handles, in stage space. */
export function stageVertices(shape: Shape): StageVertex[] {
  const source = vertexSource(shape);
  if (!source) return [];
  const m = shapeMatrix(source);
  const result: StageVertex[] = [];
  for (const ring of editableRings(source)) {
    for (const vertex of ring) {
      const entry: StageVertex = { index: result.length, anchor: applyMatrix(m, vertex) };
      if (vertex.in) entry.in = applyMatrix(m, vertex.in);
      if (vertex.out) entry.out = applyMatrix(m, vertex.out);
      result.push(entry);
    }
  }
  return result;
}

/** The number of vertices of a shape. */
export function vertexCount(shape: Shape): number {
  const source = vertexSource(shape);
  return source ? editableRings(source).reduce((sum, ring) => sum + ring.length, 0) : 0;
}

export interface AnchorHit {
  shapeId: string;
  index: number;
  part: AnchorPart;
  /** The hit point in stage space. */
  point: Point;
}

const distance = (a: Point, b: Point) => Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2);

/**
 * The nearest anchor closer than the radius (screen pixels) among the shapes,
 * given from the top down; the focused shape's handles count too. Of equally
 * near anchors the topmost wins.
 */
export function hitAnchor(shapes: readonly Shape[], toScreen: ToScreen, q: Point, focusedId?: string, radius = ANCHOR_RADIUS): AnchorHit | undefined {
  let best: AnchorHit | undefined;
  let bestDistance = radius;
  const consider = (shape: Shape, index: number, part: AnchorPart, point: Point | undefined) => {
    if (!point) return;
    const d = distance(toScreen(point), q);
    if (d < bestDistance) {
      bestDistance = d;
      best = { shapeId: shape.id, index, part, point };
    }
  };
  for (const shape of shapes) {
    for (const vertex of stageVertices(shape)) {
      consider(shape, vertex.index, 'anchor', vertex.anchor);
      if (shape.id === focusedId) {
        consider(shape, vertex.index, 'in', vertex.in);
        consider(shape, vertex.index, 'out', vertex.out);
      }
    }
  }
  return best;
}

export interface Segment {
  /** The flattened index of the segment's first vertex and of its last. */
  from: number;
  to: number;
  /** The segment as a cubic in the shape's own frame. */
  cubic: Cubic;
}

const copy = (p: Point): Point => ({ x: p.x, y: p.y });

/** The segments of a shape's vertex rings (a straight segment is a cubic with its controls on its ends). */
export function shapeSegments(shape: Shape): Segment[] {
  const closed = ringsClose(shape);
  const segments: Segment[] = [];
  let offset = 0;
  for (const ring of editableRings(shape)) {
    const n = ring.length;
    const count = closed ? (n > 2 ? n : n - 1) : n - 1;
    for (let i = 0; i < count; i += 1) {
      const a = ring[i];
      const b = ring[(i + 1) % n];
      segments.push({ from: offset + i, to: offset + ((i + 1) % n), cubic: [copy(a), copy(a.out ?? a), copy(b.in ?? b), copy(b)] });
    }
    offset += n;
  }
  return segments;
}

export interface SegmentHit {
  from: number;
  to: number;
  /** The parameter on the segment of the nearest point. */
  t: number;
  /** The nearest point, in stage space. */
  point: Point;
}

const SAMPLES = 48;

/** The segment of the shape nearest to the screen point within the radius, with the parameter of the nearest point. */
export function hitSegment(shape: Shape, toScreen: ToScreen, q: Point, radius = SEGMENT_RADIUS): SegmentHit | undefined {
  const source = vertexSource(shape);
  if (!source) return undefined;
  const m = shapeMatrix(source);
  let best: SegmentHit | undefined;
  let bestDistance = radius;
  for (const segment of shapeSegments(source)) {
    const screenAt = (t: number) => toScreen(applyMatrix(m, cubicPoint(segment.cubic, t)));
    let bestT = 0;
    let near = Infinity;
    for (let k = 0; k <= SAMPLES; k += 1) {
      const d = distance(screenAt(k / SAMPLES), q);
      if (d < near) {
        near = d;
        bestT = k / SAMPLES;
      }
    }
    // Refine by halving the bracket around the best sample.
    let step = 1 / SAMPLES;
    for (let round = 0; round < 20; round += 1) {
      step /= 2;
      for (const t of [bestT - step, bestT + step]) {
        if (t < 0 || t > 1) continue;
        const d = distance(screenAt(t), q);
        if (d < near) {
          near = d;
          bestT = t;
        }
      }
    }
    if (near <= bestDistance) {
      bestDistance = near;
      best = { from: segment.from, to: segment.to, t: bestT, point: applyMatrix(m, cubicPoint(segment.cubic, bestT)) };
    }
  }
  return best;
}

/**
 * Bends one cubic so that its point at parameter t moves by d (both in the
 * shape's frame): both inner controls move, the near one more, so the curve
 * keeps its ends and follows the pointer at the grabbed point.
 */
export function bendCubic(cubic: Cubic, t: number, d: Point): [Point, Point] {
  const u = Math.min(0.99, Math.max(0.01, t));
  let weight: number;
  if (u <= 1 / 6) weight = 0;
  else if (u <= 0.5) weight = ((6 * u - 1) / 2) ** 3 / 2;
  else if (u <= 5 / 6) weight = (1 - ((6 * (1 - u) - 1) / 2) ** 3) / 2 + 0.5;
  else weight = 1;
  const f1 = (1 - weight) / (3 * u * (1 - u) * (1 - u));
  const f2 = weight / (3 * u * u * (1 - u));
  return [
    { x: cubic[1].x + d.x * f1, y: cubic[1].y + d.y * f1 },
    { x: cubic[2].x + d.x * f2, y: cubic[2].y + d.y * f2 },
  ];
}

/** A stage displacement in a shape's own frame. */
export function localDisplacement(m: Matrix, d: Point): Point {
  const origin = applyInverseMatrix(m, { x: 0, y: 0 });
  const moved = applyInverseMatrix(m, d);
  return { x: moved.x - origin.x, y: moved.y - origin.y };
}

/** The displacement locked to the axis of its larger component. */
export function axisLocked(d: Point): Point {
  return Math.abs(d.x) >= Math.abs(d.y) ? { x: d.x, y: 0 } : { x: 0, y: d.y };
}

/** The handle point with its direction from the anchor rounded to the increment (degrees), keeping its length. */
export function roundedHandle(anchor: Point, handle: Point, degrees: number): { point: Point; degrees: number } {
  const dx = handle.x - anchor.x;
  const dy = handle.y - anchor.y;
  const length = Math.sqrt(dx * dx + dy * dy);
  if (!(length > 0)) return { point: copy(handle), degrees: 0 };
  const angle = snapAngle(atan2(dy, dx), degrees);
  const shown = (angle * 180) / Math.PI;
  return { point: { x: anchor.x + length * cos(angle), y: anchor.y + length * sin(angle) }, degrees: Object.is(shown, -0) ? 0 : shown };
}

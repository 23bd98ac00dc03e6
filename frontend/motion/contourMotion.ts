// Contours under motion: the correspondence that rotates, reverses or reorders
// the contours of an endpoint before node interpolation, and the checks that a
// contour keeps its area's sign and no segment collapses while the nodes move.
import type { ContourAlignment } from '../document/motionRecords';
import type { ContourPoint, Point, Shape } from '../document/records';

const EPSILON = Number.EPSILON;

/** The contours of a Bezier path (its one node list) or a polygon, and whether they are closed. */
export function contoursOf(shape: Shape): { contours: ContourPoint[][]; closed: boolean } | undefined {
  if (shape.kind === 'polygon' && shape.contours) return { contours: shape.contours, closed: true };
  if (shape.kind === 'bezier' && shape.nodes) return { contours: [shape.nodes], closed: shape.closed === true };
  return undefined;
}

function withContours(shape: Shape, contours: ContourPoint[][]): Shape {
  return shape.kind === 'polygon' ? { ...shape, contours } : { ...shape, nodes: contours[0] };
}

function perContour<T>(value: T | T[] | undefined, count: number, message: string): (T | undefined)[] {
  if (value === undefined) return new Array<T | undefined>(count).fill(undefined);
  if (!Array.isArray(value)) return new Array<T>(count).fill(value);
  if (value.length !== count) throw new Error(message);
  return value;
}

function swapHandles(node: ContourPoint): ContourPoint {
  const out: ContourPoint = { ...node };
  delete out.in;
  delete out.out;
  if (node.out) out.in = node.out;
  if (node.in) out.out = node.in;
  return out;
}

/**
 * Applies contour start offsets, directions and order to a Bezier path or a
 * polygon: the contours are reordered first, then each begins at its offset
 * or is walked backwards from it with its handles swapped.
 */
export function alignContours(shape: Shape, alignment: ContourAlignment): Shape {
  const own = contoursOf(shape);
  if (!own || (alignment.start === undefined && alignment.reverse === undefined && alignment.order === undefined)) return shape;
  const count = own.contours.length;
  if (alignment.order !== undefined && alignment.order.length !== count) {
    throw new Error('Contour order count must match every selected path contour count.');
  }
  const offsets = perContour(alignment.start, count, 'Contour offset count must match every selected path contour count.');
  const reversals = perContour(alignment.reverse, count, 'Contour direction count must match every selected path contour count.');
  const ordered = alignment.order ? alignment.order.map((index) => own.contours[index]) : own.contours;
  const contours = ordered.map((contour, index) => {
    const n = contour.length;
    if (n === 0) throw new Error('Contour start matching requires nonempty contours.');
    const first = contour[0];
    const last = contour[n - 1];
    if (own.closed && n > 1 && first.x === last.x && first.y === last.y) {
      throw new Error('Contour start matching requires no repeated closing anchor.');
    }
    const offset = (offsets[index] ?? 0) % n;
    if (reversals[index] === true) {
      if (!own.closed) {
        if (offset !== 0) throw new Error('Open path reversal requires a zero contour start offset.');
        return [...contour].reverse().map(swapHandles);
      }
      return contour.map((_, step) => swapHandles(contour[(offset - step + n) % n]));
    }
    return contour.map((_, step) => contour[(offset + step) % n]);
  });
  return withContours(shape, contours);
}

function isOffset(value: unknown): boolean {
  return Number.isSafeInteger(value) && (value as number) >= 0;
}

/** Start offsets, directions and order of a contour alignment, each well formed. */
export function checkContourAlignment(alignment: ContourAlignment): void {
  const start = alignment.start as unknown;
  if (start !== undefined && !(isOffset(start) || (Array.isArray(start) && start.length > 0 && start.every(isOffset)))) {
    throw new Error('Contour start offsets must be nonnegative safe integers.');
  }
  const reverse = alignment.reverse as unknown;
  if (
    reverse !== undefined &&
    !(typeof reverse === 'boolean' || (Array.isArray(reverse) && reverse.length > 0 && reverse.every((entry) => typeof entry === 'boolean')))
  ) {
    throw new Error('Contour directions must be a nonempty list of forward or reverse choices.');
  }
  const order = alignment.order as unknown;
  if (order !== undefined) {
    const list = Array.isArray(order) ? order : [];
    const seen = new Set(list);
    if (list.length === 0 || seen.size !== list.length || !list.every((entry) => isOffset(entry) && (entry as number) < list.length)) {
      throw new Error('Contour order must include each index exactly once, starting at zero.');
    }
  }
}

function typedList(text: string, entry: RegExp, message: string): string[] {
  const parts = text.split(',').map((part) => part.trim());
  if (parts.some((part) => !entry.test(part))) throw new Error(message);
  return parts;
}

/** Offsets typed as comma-separated whole numbers. */
export function parseContourOffsets(text: string): number[] {
  const message = 'Enter comma-separated nonnegative contour offsets.';
  const values = typedList(text, /^\d+$/, message).map(Number);
  if (!values.every(Number.isSafeInteger)) throw new Error(message);
  return values;
}

/** Order indices typed as comma-separated whole numbers. */
export function parseContourOrder(text: string): number[] {
  const message = 'Enter comma-separated nonnegative contour order indices.';
  const values = typedList(text, /^\d+$/, message).map(Number);
  if (!values.every(Number.isSafeInteger)) throw new Error(message);
  return values;
}

/** Directions typed as comma-separated "forward" or "reverse"; true means reversed. */
export function parseContourDirections(text: string): boolean[] {
  return typedList(text, /^(forward|reverse)$/, 'Enter comma-separated forward or reverse contour directions.').map((part) => part === 'reverse');
}

function cross(a: Point, b: Point): number {
  return a.x * b.y - a.y * b.x;
}

type Moving = { a: Point; d: Point };

/** Adds the quadratic (in motion progress t) of k × (P(t) × Q(t)) to the coefficients. */
function addCross(c: number[], k: number, p: Moving, q: Moving): void {
  c[0] += k * cross(p.a, q.a);
  c[1] += k * (cross(p.a, q.d) + cross(p.d, q.a));
  c[2] += k * cross(p.d, q.d);
}

function moving(a: Point, b: Point): Moving {
  return { a, d: { x: b.x - a.x, y: b.y - a.y } };
}

/** Coefficients of the signed area of a closed contour as its nodes move linearly from `a` to `b`. */
function areaQuadratic(a: ContourPoint[], b: ContourPoint[], curved: boolean): number[] {
  const c = [0, 0, 0];
  const n = a.length;
  for (let index = 0; index < n; index += 1) {
    const next = (index + 1) % n;
    const p0 = moving(a[index], b[index]);
    const p3 = moving(a[next], b[next]);
    const handles = curved && (a[index].out || a[next].in || b[index].out || b[next].in);
    if (!handles) {
      addCross(c, 0.5, p0, p3);
      continue;
    }
    const p1 = moving(a[index].out ?? a[index], b[index].out ?? b[index]);
    const p2 = moving(a[next].in ?? a[next], b[next].in ?? b[next]);
    addCross(c, 3 / 10, p0, p1);
    addCross(c, 3 / 20, p0, p2);
    addCross(c, 1 / 20, p0, p3);
    addCross(c, 3 / 20, p1, p2);
    addCross(c, 3 / 20, p1, p3);
    addCross(c, 3 / 10, p2, p3);
  }
  return c;
}

const AREA_MESSAGE = 'Contour area collapses, reverses or is numerically unresolved during motion.';

/** Every closed contour keeps the sign of its start area, with a margin, at every motion progress. */
export function checkContourAreas(start: Shape, end: Shape): void {
  const a = contoursOf(start);
  const b = contoursOf(end);
  if (!a || !b || !a.closed) return;
  const minimum = start.kind === 'polygon' ? 3 : 2;
  if (a.contours.length !== b.contours.length) throw new Error(AREA_MESSAGE);
  a.contours.forEach((contour, index) => {
    const other = b.contours[index];
    if (contour.length !== other.length || contour.length < minimum) throw new Error(AREA_MESSAGE);
    const [c0, c1, c2] = areaQuadratic(contour, other, start.kind === 'bezier');
    const margin = Math.max(2e-7, 64 * EPSILON * (Math.abs(c0) + Math.abs(c1) + Math.abs(c2)));
    const sign = Math.sign(c0);
    const values = [c0, c0 + c1 + c2];
    if (c2 !== 0) {
      const vertex = -c1 / (2 * c2);
      if (vertex > 0 && vertex < 1) values.push(c0 + c1 * vertex + c2 * vertex * vertex);
    }
    if (sign === 0 || !values.every((value) => Number.isFinite(value) && sign * value > margin)) throw new Error(AREA_MESSAGE);
  });
}

/** The differences from a segment's first node, as one flat vector. */
function segmentVector(from: ContourPoint, to: ContourPoint, handles: boolean): number[] {
  if (!handles) return [to.x - from.x, to.y - from.y];
  const out = from.out ?? from;
  const into = to.in ?? to;
  return [out.x - from.x, out.y - from.y, into.x - from.x, into.y - from.y, to.x - from.x, to.y - from.y];
}

const SEGMENT_MESSAGE = 'Contour segment collapses or is numerically unresolved during motion.';

/** No segment of a Bezier path or polygon shrinks to a point while the nodes move. */
export function checkSegmentCollapse(start: Shape, end: Shape): void {
  const a = contoursOf(start);
  const b = contoursOf(end);
  if (!a || !b) return;
  if (a.contours.length !== b.contours.length) throw new Error('Segment validation requires matching contours.');
  a.contours.forEach((contour, index) => {
    const other = b.contours[index];
    if (contour.length !== other.length || contour.length < 2) throw new Error('Segment validation requires matching contour nodes.');
    const n = contour.length;
    const segments = a.closed ? n : n - 1;
    for (let s = 0; s < segments; s += 1) {
      const next = (s + 1) % n;
      const handles = [contour[s].out, contour[next].in, other[s].out, other[next].in].some((handle) => handle !== undefined);
      const u = segmentVector(contour[s], contour[next], handles);
      const v = segmentVector(other[s], other[next], handles);
      const scale = Math.max(...u.map(Math.abs), ...v.map(Math.abs));
      if (!Number.isFinite(scale) || scale === 0) throw new Error(SEGMENT_MESSAGE);
      const p = u.map((value) => value / scale);
      const q = v.map((value) => value / scale);
      // Closest approach to zero of (1 − t)p + tq over t in [0, 1].
      let dd = 0;
      let pd = 0;
      for (let k = 0; k < p.length; k += 1) {
        const d = q[k] - p[k];
        dd += d * d;
        pd += p[k] * d;
      }
      const t = dd === 0 ? 0 : Math.min(1, Math.max(0, -pd / dd));
      let length = 0;
      for (let k = 0; k < p.length; k += 1) {
        const value = p[k] + (q[k] - p[k]) * t;
        length += value * value;
      }
      if (!(Math.sqrt(length) > 64 * EPSILON)) throw new Error(SEGMENT_MESSAGE);
    }
  });
}

// Whether two path segments can come within a distance of each other. A segment is eight numbers
// from an offset: its start, two controls and its end (a line's controls sit on its ends). A cubic
// lies within its controls' box and within the larger distance of its controls from its chord, so a
// pair whose boxes or whose chords keep clear by more than that keeps clear; otherwise the curved one
// is halved and its halves are looked at in turn.

/** A little more than the distance asked for, so that rounding never tells a pair apart that comes within it. */
const SLACK = 1.01;
const DEPTH = 10;
const WORK = 256;

function pointSegmentDistance(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.min(1, Math.max(0, ((px - ax) * dx + (py - ay) * dy) / l2)) : 0;
  const x = px - ax - dx * t;
  const y = py - ay - dy * t;
  return Math.sqrt(x * x + y * y);
}

/** The distance between the chords of two segments; 0 when they cross. */
function chordDistance(a: ArrayLike<number>, i: number, b: ArrayLike<number>, j: number): number {
  const ax = a[i];
  const ay = a[i + 1];
  const bx = a[i + 6];
  const by = a[i + 7];
  const cx = b[j];
  const cy = b[j + 1];
  const dx = b[j + 6];
  const dy = b[j + 7];
  const o1 = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  const o2 = (bx - ax) * (dy - ay) - (by - ay) * (dx - ax);
  const o3 = (dx - cx) * (ay - cy) - (dy - cy) * (ax - cx);
  const o4 = (dx - cx) * (by - cy) - (dy - cy) * (bx - cx);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return 0;
  return Math.min(
    pointSegmentDistance(ax, ay, cx, cy, dx, dy),
    pointSegmentDistance(bx, by, cx, cy, dx, dy),
    pointSegmentDistance(cx, cy, ax, ay, bx, by),
    pointSegmentDistance(dx, dy, ax, ay, bx, by),
  );
}

/** How far the segment's controls lie from its chord (0 for a line). */
function flatness(c: ArrayLike<number>, i: number): number {
  return Math.max(pointSegmentDistance(c[i + 2], c[i + 3], c[i], c[i + 1], c[i + 6], c[i + 7]), pointSegmentDistance(c[i + 4], c[i + 5], c[i], c[i + 1], c[i + 6], c[i + 7]));
}

function boxesApart(a: ArrayLike<number>, i: number, b: ArrayLike<number>, j: number, distance: number): boolean {
  const aLeft = Math.min(a[i], a[i + 2], a[i + 4], a[i + 6]);
  const aRight = Math.max(a[i], a[i + 2], a[i + 4], a[i + 6]);
  const aTop = Math.min(a[i + 1], a[i + 3], a[i + 5], a[i + 7]);
  const aBottom = Math.max(a[i + 1], a[i + 3], a[i + 5], a[i + 7]);
  const bLeft = Math.min(b[j], b[j + 2], b[j + 4], b[j + 6]);
  const bRight = Math.max(b[j], b[j + 2], b[j + 4], b[j + 6]);
  const bTop = Math.min(b[j + 1], b[j + 3], b[j + 5], b[j + 7]);
  const bBottom = Math.max(b[j + 1], b[j + 3], b[j + 5], b[j + 7]);
  return aLeft > bRight + distance || bLeft > aRight + distance || aTop > bBottom + distance || bTop > aBottom + distance;
}

/** The two halves of the segment at `i`, one after the other. */
function halves(c: ArrayLike<number>, i: number): Float64Array {
  const out = new Float64Array(16);
  for (let axis = 0; axis < 2; axis += 1) {
    const p0 = c[i + axis];
    const p1 = c[i + 2 + axis];
    const p2 = c[i + 4 + axis];
    const p3 = c[i + 6 + axis];
    const a = (p0 + p1) / 2;
    const b = (p1 + p2) / 2;
    const d = (p2 + p3) / 2;
    const e = (a + b) / 2;
    const f = (b + d) / 2;
    const m = (e + f) / 2;
    out[axis] = p0;
    out[2 + axis] = a;
    out[4 + axis] = e;
    out[6 + axis] = m;
    out[8 + axis] = m;
    out[10 + axis] = f;
    out[12 + axis] = d;
    out[14 + axis] = p3;
  }
  return out;
}

/**
 * Whether the segments can come within `distance` of each other: false only when they keep clear by
 * more than that; true as well when telling them apart would take too many halvings.
 */
export function segmentsWithin(a: ArrayLike<number>, i: number, b: ArrayLike<number>, j: number, distance: number): boolean {
  const work = { left: WORK };
  return within(a, i, b, j, distance * SLACK, DEPTH, work);
}

function within(a: ArrayLike<number>, i: number, b: ArrayLike<number>, j: number, distance: number, depth: number, work: { left: number }): boolean {
  if (boxesApart(a, i, b, j, distance)) return false;
  const fa = flatness(a, i);
  const fb = flatness(b, j);
  if (!(chordDistance(a, i, b, j) - fa - fb <= distance)) return !Number.isFinite(fa + fb);
  if (fa + fb <= distance / 8 || depth === 0 || (work.left -= 1) < 0) return true;
  if (fa >= fb) {
    const h = halves(a, i);
    return within(h, 0, b, j, distance, depth - 1, work) || within(h, 8, b, j, distance, depth - 1, work);
  }
  const h = halves(b, j);
  return within(a, i, h, 0, distance, depth - 1, work) || within(a, i, h, 8, distance, depth - 1, work);
}

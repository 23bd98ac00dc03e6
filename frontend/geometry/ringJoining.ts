// The exact joining of a shape's contour rings into polygons, for when the fixed-precision union
// collapses a contour: every test runs on the coordinates as exact integers, and the work is charged
// to the running intersection budget.
import { exactOrientation, exactValue } from './exactArithmetic';
import { chargeIntersectionBudget } from './intersectionBudget';
import type { PaintMultiPolygon, PaintPair, PaintPolygon, PaintRing } from './paintPrecision';

interface Vertex {
  x: bigint;
  y: bigint;
  pair: PaintPair;
}

type Ring = Vertex[];

class OutOfBudget extends Error {}

function charge(units: number): void {
  if (!chargeIntersectionBudget(units)) throw new OutOfBudget();
}

const same = (p: Vertex, q: Vertex) => p.x === q.x && p.y === q.y;
const orient = (a: Vertex, b: Vertex, c: Vertex) => exactOrientation(a.x, a.y, b.x, b.y, c.x, c.y);

/** Whether p, known to lie on the line through a and b, lies on the closed segment ab. */
function within(a: Vertex, b: Vertex, p: Vertex): boolean {
  const inRange = (u: bigint, v: bigint, w: bigint) => (u <= v ? u <= w && w <= v : v <= w && w <= u);
  return inRange(a.x, b.x, p.x) && inRange(a.y, b.y, p.y);
}

function onSegment(a: Vertex, b: Vertex, p: Vertex): boolean {
  return orient(a, b, p) === 0 && within(a, b, p);
}

/** How two segments meet: not at all, by crossing, by overlapping along a stretch, or at one point. */
function meeting(a: Vertex, b: Vertex, c: Vertex, d: Vertex): 'none' | 'cross' | 'overlap' | Vertex {
  const o1 = orient(a, b, c);
  const o2 = orient(a, b, d);
  const o3 = orient(c, d, a);
  const o4 = orient(c, d, b);
  if (o1 === 0 && o2 === 0) {
    const ends = [c, d].filter((p) => within(a, b, p)).concat([a, b].filter((p) => within(c, d, p)));
    const distinct = ends.filter((p, i) => ends.findIndex((q) => same(p, q)) === i);
    if (distinct.length === 0) return 'none';
    return distinct.length === 1 ? distinct[0] : 'overlap';
  }
  if (o1 * o2 < 0 && o3 * o4 < 0) return 'cross';
  if (o1 === 0 && within(a, b, c)) return c;
  if (o2 === 0 && within(a, b, d)) return d;
  if (o3 === 0 && within(c, d, a)) return a;
  if (o4 === 0 && within(c, d, b)) return b;
  return 'none';
}

/** Twice the signed area, exactly. */
function doubleArea(ring: Ring): bigint {
  let sum = 0n;
  for (let i = 0; i < ring.length; i += 1) {
    const p = ring[i];
    const q = ring[(i + 1) % ring.length];
    sum += p.x * q.y - q.x * p.y;
  }
  return sum;
}

/** A ring of at least three points with non-zero area, no edge turning back on the previous one, and no two other edges meeting. */
function isSimple(ring: Ring): boolean {
  const n = ring.length;
  if (n < 3 || doubleArea(ring) === 0n) return false;
  for (let i = 0; i < n; i += 1) {
    const [u, v, w] = [ring[i], ring[(i + 1) % n], ring[(i + 2) % n]];
    if (orient(u, v, w) === 0 && (v.x - u.x) * (w.x - v.x) + (v.y - u.y) * (w.y - v.y) < 0n) return false;
  }
  for (let i = 0; i < n; i += 1) {
    for (let j = i + 2; j < n; j += 1) {
      if (i === 0 && j === n - 1) continue;
      if (meeting(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n]) !== 'none') return false;
    }
  }
  return true;
}

/** Whether two rings meet in at most one point, without crossing or sharing a stretch. */
function touchAtMostOnce(a: Ring, b: Ring): boolean {
  let contact: Vertex | undefined;
  for (let i = 0; i < a.length; i += 1) {
    for (let j = 0; j < b.length; j += 1) {
      const met = meeting(a[i], a[(i + 1) % a.length], b[j], b[(j + 1) % b.length]);
      if (met === 'none') continue;
      if (met === 'cross' || met === 'overlap') return false;
      if (contact && !same(contact, met)) return false;
      contact = met;
    }
  }
  return true;
}

/** Even-odd crossing parity of a point that is not on the ring. */
function insideRing(ring: Ring, p: Vertex): boolean {
  let inside = false;
  for (let i = 0; i < ring.length; i += 1) {
    const a = ring[i];
    const b = ring[(i + 1) % ring.length];
    if (a.y > p.y === b.y > p.y) continue;
    const side = (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
    if (b.y > a.y ? side < 0n : side > 0n) inside = !inside;
  }
  return inside;
}

function contains(outer: Ring, inner: Ring): boolean {
  const probe = inner.find((p) => !outer.some((q, i) => onSegment(q, outer[(i + 1) % outer.length], p)));
  return probe !== undefined && insideRing(outer, probe);
}

function toPaintRing(ring: Ring, positive: boolean): PaintRing {
  const ordered = doubleArea(ring) > 0n === positive ? ring : [...ring].reverse();
  const pairs = ordered.map((p): PaintPair => [p.pair[0], p.pair[1]]);
  pairs.push([pairs[0][0], pairs[0][1]]);
  return pairs;
}

/**
 * Rings that neither cross nor touch in more than one point, nested by decreasing area: a ring where
 * the winding number turns from zero to non-zero is an outer ring, one where it turns back is a hole
 * of the nearest outer ring around it, and any other ring bounds nothing.
 */
function nest(rings: Ring[]): PaintMultiPolygon {
  const areas = rings.map(doubleArea);
  const magnitude = (k: number) => (areas[k] < 0n ? -areas[k] : areas[k]);
  const order = rings.map((_, k) => k).sort((p, q) => (magnitude(q) > magnitude(p) ? 1 : magnitude(q) < magnitude(p) ? -1 : p - q));
  const windingIn = new Map<number, number>();
  const outerOf = new Map<number, number>();
  const polygons = new Map<number, PaintPolygon>();
  const placed: number[] = [];
  for (const k of order) {
    let parent: number | undefined;
    for (let p = placed.length - 1; p >= 0 && parent === undefined; p -= 1) if (contains(rings[placed[p]], rings[k])) parent = placed[p];
    const outside = parent === undefined ? 0 : windingIn.get(parent)!;
    const inside = outside + (areas[k] > 0n ? 1 : -1);
    windingIn.set(k, inside);
    placed.push(k);
    if (outside === 0 && inside !== 0) {
      polygons.set(k, [toPaintRing(rings[k], true)]);
      outerOf.set(k, k);
    } else if (outside !== 0 && inside === 0) {
      const owner = outerOf.get(parent!)!;
      polygons.get(owner)!.push(toPaintRing(rings[k], false));
    } else if (parent !== undefined) outerOf.set(k, outerOf.get(parent)!);
  }
  return [...polygons.values()];
}

/** The ring with every vertex of `other` that lies inside one of its edges inserted there. */
function splitAtVertices(ring: Ring, other: Ring): Ring {
  const result: Ring = [];
  for (let i = 0; i < ring.length; i += 1) {
    const a = ring[i];
    const b = ring[(i + 1) % ring.length];
    result.push(a);
    const on = other.filter((p) => !same(p, a) && !same(p, b) && onSegment(a, b, p));
    const length = (p: Vertex) => (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
    on.sort((p, q) => (length(p) < length(q) ? -1 : length(p) > length(q) ? 1 : 0));
    for (const p of on) if (!same(p, result[result.length - 1])) result.push(p);
  }
  return result;
}

/**
 * Two rings that share exactly one collinear stretch of boundary, traversed in opposite directions,
 * joined into one ring that runs round both without it; nothing when they share no such stretch.
 */
function joinPair(first: Ring, second: Ring): Ring | undefined {
  const a = splitAtVertices(first, second);
  const b = splitAtVertices(second, first);
  const key = (p: Vertex, q: Vertex) => `${p.x},${p.y}:${q.x},${q.y}`;
  const reversedInB = new Set(b.map((p, j) => key(b[(j + 1) % b.length], p)));
  const shared = a.map((p, i) => reversedInB.has(key(p, a[(i + 1) % a.length])));
  const count = shared.filter(Boolean).length;
  if (count === 0 || count === a.length) return undefined;
  // The shared edges must form one run; it starts after an unshared edge.
  const start = shared.findIndex((s, i) => s && !shared[(i - 1 + a.length) % a.length]);
  for (let k = 0; k < count; k += 1) if (!shared[(start + k) % a.length]) return undefined;
  const stretch = Array.from({ length: count + 1 }, (_, k) => a[(start + k) % a.length]);
  if (stretch.some((p) => orient(stretch[0], stretch[stretch.length - 1], p) !== 0)) return undefined;
  const from = stretch[0];
  const to = stretch[stretch.length - 1];
  // The rest of A runs from the stretch's end round to its start; the rest of B from its start round to its end.
  const restA = Array.from({ length: a.length - count + 1 }, (_, k) => a[(start + count + k) % a.length]);
  const t = b.findIndex((p) => same(p, to));
  if (t < 0 || !same(b[(t + count) % b.length], from)) return undefined;
  const restB = Array.from({ length: b.length - count - 1 }, (_, k) => b[(t + count + 1 + k) % b.length]);
  return [...restA, ...restB];
}

/**
 * The union of a shape's contour rings (nonzero rule) built exactly from the rings themselves:
 * accepted when every ring is simple and no two cross or touch in more than one point, else after
 * joining rings that share one collinear stretch. Nothing when the rings cannot be joined or the
 * intersection budget runs out.
 */
export function joinPaintRings(paintRings: PaintRing[]): PaintMultiPolygon | undefined {
  let rings: Ring[] = paintRings.map((ring) => {
    const closed = ring.length > 1 && ring[0][0] === ring[ring.length - 1][0] && ring[0][1] === ring[ring.length - 1][1];
    const open = closed ? ring.slice(0, -1) : ring;
    const vertices = open.map((pair): Vertex => ({ x: exactValue(pair[0]), y: exactValue(pair[1]), pair }));
    return vertices.filter((p, i) => !same(p, vertices[(i + 1) % vertices.length]) || vertices.length === 1);
  });
  try {
    for (;;) {
      const n = rings.reduce((sum, ring) => sum + ring.length, 0);
      charge(n + (n * (n - 1)) / 2 + rings.length * n);
      if (rings.every(isSimple) && rings.every((ring, i) => rings.slice(i + 1).every((other) => touchAtMostOnce(ring, other)))) return nest(rings);
      let joined = false;
      for (let i = 0; i < rings.length && !joined; i += 1) {
        for (let j = i + 1; j < rings.length && !joined; j += 1) {
          const size = rings[i].length + rings[j].length;
          charge((size + 2) ** 2 + 2 * (size + 2));
          const ring = joinPair(rings[i], rings[j]);
          if (!ring) continue;
          rings = [...rings.slice(0, i), ring, ...rings.slice(i + 1, j), ...rings.slice(j + 1)];
          joined = true;
        }
      }
      if (!joined) return undefined;
    }
  } catch (error) {
    if (error instanceof OutOfBudget) return undefined;
    throw error;
  }
}

// The part of a long clip outline that can meet a subject. Cutting a small polygon by a long outline
// (a new stroke of a thousand points against each piece it crosses) hands Clipper the whole outline
// for every piece, though only the edges near the piece can change it. A clip ring is replaced by a
// ring with the same winding everywhere in a box around the subject: its edges that meet the box are
// kept as they are (the same end points, so the same crossings with the subject), and each stretch
// of edges that stays outside the box is replaced by a detour around the box that winds the same way.
import type { Box } from './geometryTypes';
import { BASE_SCALE, pairRingArea, type PaintPair, type PaintPolygon, type PaintRing } from './paintPrecision';

/** Rings of at most this many points are always kept whole. */
const LONG_RING = 64;
/** How far the box around the subject reaches beyond the subject's own box. */
const WINDOW_MARGIN = 1 / 16;
/** The distance between the box and the first detour, and between the detours of one ring. */
const DETOUR_STEP = 1;
/** A replacement ring and the ring it replaces have this much area at least, of the same sign. */
const SURE_AREA = 1;

/** The winding contribution of the edge a → b about the point (x, y): signed crossings of the ray to the right. */
function crossing(ax: number, ay: number, bx: number, by: number, x: number, y: number): number {
  if (ay <= y) {
    if (by > y && (bx - ax) * (y - ay) - (x - ax) * (by - ay) > 0) return 1;
  } else if (by <= y && (bx - ax) * (y - ay) - (x - ax) * (by - ay) < 0) {
    return -1;
  }
  return 0;
}

function pathWinding(path: readonly PaintPair[], x: number, y: number): number {
  let winding = 0;
  for (let i = 1; i < path.length; i += 1) winding += crossing(path[i - 1][0], path[i - 1][1], path[i][0], path[i][1], x, y);
  return winding;
}

function padded(box: Box, pad: number): Box {
  return { left: box.left - pad, top: box.top - pad, right: box.right + pad, bottom: box.bottom + pad };
}

/** The box's corners in perimeter order: along the top, down the right side, back along the bottom, up the left side. */
function corners(box: Box): PaintPair[] {
  return [
    [box.left, box.top],
    [box.right, box.top],
    [box.right, box.bottom],
    [box.left, box.bottom],
  ];
}

/**
 * Where a point outside the window meets the detour box by a segment that stays outside the window:
 * straight away from the window's side when the point lies inside the detour box, its nearest point
 * on the detour box when outside. Also the point's place along the detour box's perimeter (0 to 4).
 */
function landing(p: PaintPair, window: Box, detour: Box): { point: PaintPair; at: number } {
  const [x, y] = p;
  let point: PaintPair;
  if (x <= detour.left || x >= detour.right || y <= detour.top || y >= detour.bottom) {
    point = [Math.min(detour.right, Math.max(detour.left, x)), Math.min(detour.bottom, Math.max(detour.top, y))];
  } else if (x < window.left) point = [detour.left, y];
  else if (x > window.right) point = [detour.right, y];
  else if (y < window.top) point = [x, detour.top];
  else point = [x, detour.bottom];
  const width = detour.right - detour.left;
  const height = detour.bottom - detour.top;
  const [px, py] = point;
  const at =
    py === detour.top ? (px - detour.left) / width : px === detour.right ? 1 + (py - detour.top) / height : py === detour.bottom ? 2 + (detour.right - px) / width : 3 + (detour.bottom - py) / height;
  return { point, at };
}

/**
 * A path from u to w outside the window, along the detour box, whose winding contribution about the
 * window's centre equals the stretch's (so the closed loop of the stretch and the detour back winds
 * nowhere in the window); none when neither way round the box does.
 */
function detourPath(u: PaintPair, w: PaintPair, stretchWinding: number, window: Box, detour: Box, cx: number, cy: number): PaintPair[] | undefined {
  const from = landing(u, window, detour);
  const to = landing(w, window, detour);
  const boxCorners = corners(detour);
  const ahead = (((to.at - from.at) % 4) + 4) % 4;
  // Forwards the corners passed going round from u's landing to w's; backwards the others, the
  // other way round (a whole turn when both land on one place).
  const forward: PaintPair[] = [];
  const backward: PaintPair[] = [];
  for (let c = Math.floor(from.at) + 1; c < from.at + ahead; c += 1) forward.push(boxCorners[c % 4]);
  for (let c = Math.ceil(from.at) - 1; c > from.at - (4 - ahead); c -= 1) backward.push(boxCorners[(c + 4) % 4]);
  for (const corners of [forward, backward]) {
    const path = [u, from.point, ...corners, to.point, w];
    if (pathWinding(path, cx, cy) === stretchWinding) return path.slice(1, -1);
  }
  return undefined;
}

/** What a long ring's windows are made from, once per ring: its edges' boxes, its area, and the heights Clipper sweeps at. */
interface RingFacts {
  /** The number of points without the closing repeat. */
  m: number;
  area: number;
  /** Left, top, right and bottom of each edge's box. */
  boxes: Float64Array;
  /** The heights of the points Clipper keeps as it reads the ring, ascending, one per height at the paint precision. */
  heights: Float64Array;
}

const ringFacts = new WeakMap<PaintRing, RingFacts>();

function factsOf(ring: PaintRing): RingFacts {
  let facts = ringFacts.get(ring);
  if (facts) return facts;
  const closed = ring.length > 1 && ring[0][0] === ring[ring.length - 1][0] && ring[0][1] === ring[ring.length - 1][1];
  const m = closed ? ring.length - 1 : ring.length;
  const boxes = new Float64Array(4 * m);
  const kept: number[] = [];
  const r = (v: number) => Math.round(v * BASE_SCALE);
  for (let i = 0; i < m; i += 1) {
    const [ax, ay] = ring[i];
    const [bx, by] = ring[i + 1 < m ? i + 1 : 0];
    boxes[4 * i] = Math.min(ax, bx);
    boxes[4 * i + 1] = Math.min(ay, by);
    boxes[4 * i + 2] = Math.max(ax, bx);
    boxes[4 * i + 3] = Math.max(ay, by);
    // A repeated point, or one on the line through its neighbours, is dropped by Clipper as it reads the ring.
    const [px, py] = ring[(i + m - 1) % m];
    const [x0, y0, x1, y1, x2, y2] = [r(px), r(py), r(ax), r(ay), r(bx), r(by)];
    if (!((x0 === x1 && y0 === y1) || (x1 === x2 && y1 === y2) || (y1 - y0) * (x2 - x1) === (x1 - x0) * (y2 - y1))) kept.push(ay);
  }
  kept.sort((p, q) => p - q);
  const heights = kept.filter((y, k) => k === 0 || r(y) !== r(kept[k - 1]));
  facts = { m, area: pairRingArea(ring), boxes, heights: Float64Array.from(heights) };
  ringFacts.set(ring, facts);
  return facts;
}

/**
 * A ring with the same winding as `ring` everywhere in the window, its edges that meet the window
 * kept as they are; null when the ring neither meets nor surrounds the window; the ring itself when
 * no shorter replacement is sure.
 */
function ringInWindow(ring: PaintRing, window: Box, detours: Detours): PaintRing | null {
  const { m, area, boxes } = factsOf(ring);
  const meets = new Uint8Array(m);
  let met = 0;
  for (let i = 0; i < m; i += 1) {
    if (boxes[4 * i + 2] >= window.left && boxes[4 * i] <= window.right && boxes[4 * i + 3] >= window.top && boxes[4 * i + 1] <= window.bottom) {
      meets[i] = 1;
      met += 1;
    }
  }
  if (met === m || Math.abs(area) < SURE_AREA) return ring;
  const cx = (window.left + window.right) / 2;
  const cy = (window.top + window.bottom) / 2;
  if (met === 0) {
    let winding = 0;
    for (let i = 0; i < m; i += 1) winding += crossing(ring[i][0], ring[i][1], ring[i + 1 < m ? i + 1 : 0][0], ring[i + 1 < m ? i + 1 : 0][1], cx, cy);
    if (winding !== 0 && winding !== Math.sign(area)) return ring;
    detours.keepHeights(ring);
    if (winding === 0) return null;
    // The ring holds the whole window: a box around it, turning the same way.
    const box = corners(padded(window, DETOUR_STEP * ++detours.count));
    const turned = Math.sign(pairRingArea([...box, box[0]])) === Math.sign(area) ? box : box.reverse();
    return [...turned, turned[0]];
  }
  // Start where a stretch outside the window begins.
  let first = 0;
  while (!(meets[(first + m - 1) % m] === 1 && meets[first] === 0)) first += 1;
  const out: PaintPair[] = [];
  let count = detours.count;
  for (let i = first, steps = 0; steps < m; ) {
    if (meets[i]) {
      out.push(ring[i]);
      i = (i + 1) % m;
      steps += 1;
      continue;
    }
    // Edges i … j − 1 stay outside the window: u = point i and w = point j lie outside it.
    let j = i;
    let stretchWinding = 0;
    do {
      const next = j + 1 < m ? j + 1 : 0;
      stretchWinding += crossing(ring[j][0], ring[j][1], ring[next][0], ring[next][1], cx, cy);
      j = next;
      steps += 1;
    } while (!meets[j]);
    count += 1;
    const detour = detourPath(ring[i], ring[j], stretchWinding, window, padded(window, DETOUR_STEP * count), cx, cy);
    if (!detour) return ring;
    out.push(ring[i], ...detour);
    i = j;
  }
  out.push(out[0]);
  const outArea = pairRingArea(out);
  if (Math.abs(outArea) < SURE_AREA || Math.sign(outArea) !== Math.sign(area) || out.length >= m) return ring;
  detours.count = count;
  detours.keepHeights(ring);
  return out;
}

/**
 * The detours made so far around one window (each the next box out, so that no two run along one
 * line), and the heights of the points they stand in for. Clipper sweeps the plane in bands between
 * the heights of all points it is given, and where two nearly parallel edges cross it places the
 * crossing by its band; so that the cut comes out as with the clips whole (all but a rare crossing of
 * nearly parallel edges, which Clipper's order of work still moves), every height a left-out ring had
 * within the window is given back, by a comb of points beside the detours (the heights of its kept
 * points are Clipper's anyway).
 */
class Detours {
  count = 0;
  private readonly heights: number[] = [];

  constructor(private readonly window: Box) {}

  /** Keeps the heights of the ring's points that lie within the window's heights. */
  keepHeights(ring: PaintRing): void {
    const { heights } = factsOf(ring);
    let low = 0;
    let high = heights.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (heights[mid] < this.window.top) low = mid + 1;
      else high = mid;
    }
    for (let k = low; k < heights.length && heights[k] <= this.window.bottom; k += 1) this.heights.push(heights[k]);
  }

  /** A polygon outside every detour with a point at each kept height, or none when no height was kept. */
  comb(): PaintPolygon | undefined {
    if (this.heights.length === 0) return undefined;
    const outer = padded(this.window, DETOUR_STEP * (this.count + 1));
    // The kept heights are finite: a typed list sorts them by value without a comparison call each
    // (it puts −0 before 0, which the paint precision rounds alike).
    const sorted = Float64Array.from(this.heights).sort();
    const heights: number[] = [];
    for (let k = 0, last = NaN; k < sorted.length; k += 1) {
      const rounded = Math.round(sorted[k] * BASE_SCALE);
      if (rounded !== last) heights.push(sorted[k]);
      last = rounded;
    }
    const x = outer.left;
    // Down one side through every height, the points alternately set in so that none is on a line with its neighbours; up the other side.
    const ring: PaintRing = [[x, outer.top], ...heights.map((y, k): PaintPair => [k % 2 === 0 ? x - DETOUR_STEP / 2 : x, y]), [x, outer.bottom], [x - DETOUR_STEP * 2, outer.bottom], [x - DETOUR_STEP * 2, outer.top]];
    ring.push(ring[0]);
    return [ring];
  }
}

/**
 * The clips as Clipper needs them to cut a subject whose box is given: long rings replaced by their
 * part near the subject (see above). Each replacement turns the same way as its ring, so the rings
 * keep their roles when Clipper orients outer rings and holes; a polygon whose outer ring does not
 * reach the subject is kept whole.
 */
export function clipsNearSubject(clips: readonly PaintPolygon[], subject: Box): PaintPolygon[] {
  const window = padded(subject, WINDOW_MARGIN);
  const detours = new Detours(window);
  const near = clips.map((polygon) => {
    if (polygon.every((ring) => ring.length <= LONG_RING)) return polygon;
    const rings = polygon.map((ring) => (ring.length <= LONG_RING ? ring : ringInWindow(ring, window, detours)));
    // A polygon whose outer ring keeps clear of the window is left whole (its heights are Clipper's anyway).
    if (rings[0] === null) return polygon;
    return rings.filter((ring): ring is PaintRing => ring !== null);
  });
  const comb = detours.comb();
  return comb ? [...near, comb] : near;
}

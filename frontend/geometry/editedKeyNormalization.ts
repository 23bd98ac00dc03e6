// Normalisation of a merge-layer key after an edit, limited to the part of the key the edit reached.
// The shapes the edit added or changed are resolved as seeds, together with the shapes that lay next
// to what the edit moved away or removed (two fills of one paint that a removed stroke kept apart
// now touch and become one piece). Paint that keeps clear of all of them stays as it is.
import type { Point, Shape } from '../document/records';
import { boundsIndex } from './boundsIndex';
import { checkedShapes, plainMergedFill, resolveInPlace, segmentBoxes } from './drawingCommits';
import { flattenShape } from './flattening';
import type { Box } from './geometryTypes';
import { boxesTouch, NEAR, safeBounds } from './inkCuts';
import { normalizeKey } from './mergedPaintNormalization';
import { EDGE_LIMIT, sureEdgeCount } from './planarArrangement';
import { documentPath, fillRuleOf, hasPaintStroke, isPlanarPaint, normalizePlanarArtwork } from './planarNormalization';
import { isFilledShape, paddedStageBounds, strokeOutset } from './shapeFillRegions';

/** What an edit changed in a key: the indices of the added or changed shapes, and the removed or changed shapes as they were. */
export interface KeyEdit {
  edited: number[];
  vacated: Shape[];
}

const MARGIN = 2 / 1024;

function finiteBounds(shape: Shape): Box | undefined {
  try {
    const box = paddedStageBounds(shape);
    return Number.isFinite(box.left) && Number.isFinite(box.top) && Number.isFinite(box.right) && Number.isFinite(box.bottom) ? box : undefined;
  } catch {
    return undefined;
  }
}

/** The seeds of the local normalisation: the edited paint and the paint next to what was vacated. */
export function editSeeds(shapes: Shape[], edit: KeyEdit): Set<number> {
  const seeds = new Set<number>();
  for (const i of edit.edited) {
    if (!Number.isSafeInteger(i) || i < 0 || i >= shapes.length) throw new Error('Edited shape index is out of range.');
    if (isPlanarPaint(shapes[i]) && finiteBounds(shapes[i])) seeds.add(i);
  }
  const vacated = edit.vacated.filter(isPlanarPaint).flatMap((shape) => finiteBounds(shape) ?? []);
  if (vacated.length === 0) return seeds;
  const query = boundsIndex(vacated);
  shapes.forEach((shape, i) => {
    if (seeds.has(i) || !isPlanarPaint(shape)) return;
    const box = finiteBounds(shape);
    if (box && query(box, MARGIN).length > 0) seeds.add(i);
  });
  return seeds;
}

/**
 * Whether the whole key would go to the planar arrangement: the edges its paint makes at least stay
 * within the arrangement's limit. Merged pieces are counted from their contours, one edge per node
 * beside the closing one, without writing their paths.
 */
function wholeKeyArranges(shapes: Shape[]): boolean {
  let edges = 0;
  for (const shape of shapes) {
    if (!isPlanarPaint(shape)) continue;
    if (shape.contours) for (const contour of shape.contours) edges += Math.max(0, contour.length - 1);
    else edges += sureEdgeCount(documentPath(shape));
    if (edges > EDGE_LIMIT) return false;
  }
  return true;
}

/** The boxes of the segments of a shape's outline (with each subpath's closing segment), widened by its stroke's reach. */
function outlineBoxes(shape: Shape): Box[] {
  return segmentBoxes(shape, hasPaintStroke(shape) ? strokeOutset(shape) : 0, true);
}

/**
 * Whether a point lies inside the rings under the fill rule (crossing parity, or a winding number
 * other than 0). Only an edge whose ends lie on either side of the point's height can cross the ray
 * to its right, so the edges are filed in bands of height once and a point reads those of its band:
 * a long stroke's outline is tested against every piece its bounds meet.
 */
function insideRingsTest(rings: Point[][], rule: 'evenodd' | 'nonzero'): (p: Point) => boolean {
  const edges: [Point, Point][] = [];
  let low = Infinity;
  let high = -Infinity;
  for (const ring of rings) {
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
      const [a, b] = [ring[j], ring[i]];
      // An edge with a height that is not a number never crosses the ray.
      if (Number.isNaN(a.y) || Number.isNaN(b.y)) continue;
      edges.push([a, b]);
      low = Math.min(low, a.y, b.y);
      high = Math.max(high, a.y, b.y);
    }
  }
  const count = Math.max(1, Math.ceil(Math.sqrt(edges.length)));
  const span = high - low;
  // Monotone in the height, so an edge filed from its lower end's band to its higher end's holds every height between.
  const band = (y: number) => (span > 0 && Number.isFinite(span) ? Math.min(count - 1, Math.max(0, Math.floor(((y - low) / span) * count))) : 0);
  const bands: [Point, Point][][] = Array.from({ length: count }, () => []);
  for (const edge of edges) {
    const [a, b] = edge;
    for (let k = band(Math.min(a.y, b.y)); k <= band(Math.max(a.y, b.y)); k += 1) bands[k].push(edge);
  }
  return (p) => {
    if (!(p.y >= low && p.y <= high)) return false;
    let winding = 0;
    for (const [a, b] of bands[band(p.y)]) {
      if (a.y > p.y === b.y > p.y) continue;
      if (p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x) winding += b.y > a.y ? 1 : -1;
    }
    return rule === 'evenodd' ? winding % 2 !== 0 : winding !== 0;
  };
}

/**
 * The seeds and the shapes their paint can meet, in key order, when resolving only them keeps the
 * stacking of the rest; nothing otherwise. A shape is taken when its bounds meet a box of a seed's
 * outline, or lie inside a seed's fill: a box that no outline box meets is wholly inside or wholly
 * outside the seed's paint, and one of its corners tells which. Resolving only these keeps the
 * stacking when no shape left out lies between them in the key with bounds meeting one of theirs,
 * unless it is a plain merged fill (merged fills do not overlap one another).
 */
function seedNeighbourhood(shapes: Shape[], seeds: ReadonlySet<number>): number[] | undefined {
  const boxes = shapes.map(safeBounds);
  const chosen = new Set(seeds);
  for (const seed of seeds) {
    const box = boxes[seed];
    if (!box) return undefined;
    const shape = shapes[seed];
    const outline = boundsIndex(outlineBoxes(shape));
    let inside: ((p: Point) => boolean) | undefined;
    // The few seeds against every box: a plain pass costs less than an index of the whole key.
    for (let i = 0; i < shapes.length; i += 1) {
      const other = boxes[i];
      if (!other || chosen.has(i) || !boxesTouch(other, box, NEAR)) continue;
      if (outline(other, NEAR).length > 0) chosen.add(i);
      else if (isFilledShape(shape) && (inside ??= insideRingsTest(flattenShape(shape), fillRuleOf(shape)))({ x: other.left, y: other.top })) chosen.add(i);
    }
  }
  const list = [...chosen].sort((a, b) => a - b);
  const between: number[] = [];
  for (let i = list[0] + 1; i < list[list.length - 1]; i += 1) if (!chosen.has(i) && !plainMergedFill(shapes[i])) between.push(i);
  if (between.length === 0) return list;
  if (between.some((i) => !boxes[i])) return undefined;
  const betweenQuery = boundsIndex(between.map((i) => boxes[i]!));
  return list.some((i) => boxes[i] && betweenQuery(boxes[i]!, NEAR).length > 0) ? undefined : list;
}

/**
 * The key normalised around an edit, by the way the whole key would be normalised: a key within the
 * planar arrangement's limit by the seeded planar normalisation of the edited paint and its
 * neighbourhood; a larger key, or one whose local arrangement declines, by the polygon resolution of
 * the shapes the seeds meet, spliced back in place. The whole key is normalised when neither answers.
 */
export function normalizeEditedKey(shapes: Shape[], edit: KeyEdit): Shape[] {
  const seeds = editSeeds(shapes, edit);
  // An edited shape that cannot be merged paint is left to the whole key's normalisation, as before.
  if (edit.edited.some((i) => !seeds.has(i))) return normalizeKey(shapes);
  if (seeds.size === 0) return shapes;
  if (wholeKeyArranges(shapes)) {
    try {
      const planar = normalizePlanarArtwork(shapes, seeds, { isolatedSeedsStay: true });
      // Shapes passed through from the key are checked where their data went into new pieces.
      if (planar && checkedShapes(planar.shapes, shapes, true)) return planar.shapes;
    } catch {
      // A failed check moves on to the polygon resolution, as the arrangement's declining does.
    }
  }
  const near = seedNeighbourhood(shapes, seeds);
  if (near && near.length < shapes.length) {
    try {
      // The edited key answers as the whole key's normalisation paints, not byte for byte, so a new
      // stroke's long outline cuts each piece it crosses by its part near that piece.
      const spliced = resolveInPlace(shapes, near, undefined, true);
      if (checkedShapes(spliced, shapes, true)) return spliced;
    } catch {
      // The whole key below.
    }
  }
  return normalizeKey(shapes);
}

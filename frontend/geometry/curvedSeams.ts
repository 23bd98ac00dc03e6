// The proof that a merge kept every curve: each new straight boundary of a fill must lie on a
// straight boundary the artwork already had, or be so short a piece of one of its curves that it
// only looks straight at paint precision.
import { hypot } from '../base/deterministicMath';
import type { Point, Shape } from '../document/records';
import { boundsIndex, pointsBox, type BoundsQuery } from './boundsIndex';
import { pointSegmentDistance } from './compoundFitProofs';
import { cubicPoint, splitCubic } from './flattening';
import type { Cubic } from './geometryTypes';
import { paintRingSet } from './paintRings';
import { isFilledShape } from './shapeFillRegions';

export const CURVE_REFUSAL = 'Could not resolve a shared paint boundary without changing its curve.';

const COVER = Math.SQRT2 / 4096;
const WORK_LIMIT = 200_000;

function hasHandles(shape: Shape): boolean {
  const curvedNode = (node: { in?: Point; out?: Point }) => node.in !== undefined || node.out !== undefined;
  return (shape.contours ?? []).some((contour) => contour.some(curvedNode)) || (shape.nodes ?? []).some(curvedNode);
}

/** An ellipse, a rounded rectangle, or an outline with Bézier handles. */
export function hasCurves(shape: Shape): boolean {
  return shape.kind === 'ellipse' || (shape.kind === 'rectangle' && (shape.cornerRadius ?? 0) > 0) || hasHandles(shape);
}

function collinear(a: Point, b: Point, p: Point): boolean {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length = hypot(dx, dy);
  if (length === 0) return hypot(p.x - a.x, p.y - a.y) <= COVER;
  return Math.abs(dx * (p.y - a.y) - dy * (p.x - a.x)) / length <= COVER;
}

interface OutlineEdges {
  /** Lines, and cubics whose handles lie on their chord, as [start, c1, c2, end]. */
  straight: Cubic[];
  curved: Cubic[];
}

/** A shape's outline edges in stage coordinates, parted into straight and curved ones. */
function outlineEdges(shape: Shape): OutlineEdges {
  const edges: OutlineEdges = { straight: [], curved: [] };
  let rings;
  try {
    rings = paintRingSet(shape, true).rings;
  } catch {
    return edges;
  }
  for (const ring of rings) {
    for (const edge of ring) {
      const [a, c1, c2, b] = edge.curve;
      if (!edge.cubic || (collinear(a, b, c1) && collinear(a, b, c2))) edges.straight.push(edge.curve);
      else edges.curved.push(edge.curve);
    }
  }
  return edges;
}

interface SeamWork {
  steps: number;
}

function spend(work: SeamWork): void {
  work.steps += 1;
  if (work.steps > WORK_LIMIT) throw new Error(CURVE_REFUSAL);
}

/** Whether p lies within the tolerance of the cubic, by subdividing it down to flat spans. */
function nearCubic(p: Point, curve: Cubic, work: SeamWork): boolean {
  spend(work);
  const box = pointsBox(curve);
  if (p.x < box.left - COVER || p.x > box.right + COVER || p.y < box.top - COVER || p.y > box.bottom + COVER) return false;
  const [a, c1, c2, b] = curve;
  const flatness = Math.max(pointSegmentDistance(c1, a, b), pointSegmentDistance(c2, a, b));
  // The cubic lies within 3/4 of its handles' distance from its chord.
  if (flatness <= COVER / 64) return pointSegmentDistance(p, a, b) + 0.75 * flatness <= COVER;
  const [head, tail] = splitCubic(curve, 0.5);
  return nearCubic(p, head, work) || nearCubic(p, tail, work);
}

/**
 * Whether a straight-looking edge is a piece of an original curve: its ends, its handles and its
 * points at quarter parameters all lie within the tolerance of curved original edges.
 */
function onOriginalCurve(edge: Cubic, curved: readonly Cubic[], query: BoundsQuery, work: SeamWork): boolean {
  const points = [...edge, cubicPoint(edge, 0.25), cubicPoint(edge, 0.5), cubicPoint(edge, 0.75)];
  const nearby = query(pointsBox(edge), COVER);
  if (nearby.length === 0) return false;
  return points.every((point) => nearby.some((index) => nearCubic(point, curved[index], work)));
}

/**
 * Refuses the results when an original has curves and some new straight fill edge is not covered,
 * along its whole length, by straight edges of the originals. A straight-looking edge that lies on
 * a curve of the originals within the same tolerance is a piece of that curve and needs no cover.
 */
export function verifyCurvedSeams(originals: readonly Shape[], results: readonly Shape[]): void {
  seamVerifier(originals)(results);
}

/**
 * The check of `verifyCurvedSeams` against the originals, for results handed over in parts: parts
 * checked in turn spend one work count, so they are refused where the whole list would be.
 */
export function seamVerifier(originals: readonly Shape[]): (results: readonly Shape[]) => void {
  const curved = originals.some((shape) => (isFilledShape(shape) && hasCurves(shape)) || (shape.kind === 'bezier' && shape.fillEnabled === false && hasHandles(shape)));
  if (!curved) return () => undefined;
  const known = new Set(originals);
  const outlines = originals.map(outlineEdges);
  const straight = outlines.flatMap((outline) => outline.straight);
  const curves = outlines.flatMap((outline) => outline.curved);
  const query = boundsIndex(straight.map(([p, , , q]) => pointsBox([p, q])));
  const curveQuery = boundsIndex(curves.map((curve) => pointsBox(curve)));
  const work: SeamWork = { steps: 0 };
  return (results) => {
    for (const result of results) {
      if (known.has(result) || !isFilledShape(result)) continue;
      for (const edge of outlineEdges(result).straight) {
        const [a, , , b] = edge;
        const length = hypot(b.x - a.x, b.y - a.y);
        if (length <= COVER) continue;
        const ux = (b.x - a.x) / length;
        const uy = (b.y - a.y) / length;
        const spans: [number, number][] = [];
        for (const index of query(pointsBox([a, b]), COVER)) {
          spend(work);
          const [p, , , q] = straight[index];
          if (!collinear(a, b, p) || !collinear(a, b, q)) continue;
          const s = (p.x - a.x) * ux + (p.y - a.y) * uy;
          const t = (q.x - a.x) * ux + (q.y - a.y) * uy;
          spans.push([Math.min(s, t), Math.max(s, t)]);
        }
        spans.sort((x, y) => x[0] - y[0]);
        let reach = 0;
        for (const [from, to] of spans) {
          if (from > reach + COVER) break;
          reach = Math.max(reach, to);
        }
        if (reach < length - COVER && !onOriginalCurve(edge, curves, curveQuery, work)) throw new Error(CURVE_REFUSAL);
      }
    }
  };
}

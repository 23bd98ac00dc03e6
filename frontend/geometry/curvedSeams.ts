// The proof that a merge kept every curve: each new straight boundary of a fill must lie on a
// straight boundary the artwork already had.
import { hypot } from '../base/deterministicMath';
import type { Point, Shape } from '../document/records';
import { boundsIndex } from './boundsIndex';
import type { Box } from './geometryTypes';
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

/** The straight edges of a shape's outline in stage coordinates (cubics whose handles lie on their chord count). */
function straightEdges(shape: Shape): [Point, Point][] {
  let rings;
  try {
    rings = paintRingSet(shape, true).rings;
  } catch {
    return [];
  }
  const edges: [Point, Point][] = [];
  for (const ring of rings) {
    for (const edge of ring) {
      const [a, c1, c2, b] = edge.curve;
      if (!edge.cubic || (collinear(a, b, c1) && collinear(a, b, c2))) edges.push([a, b]);
    }
  }
  return edges;
}

function edgeBox([a, b]: [Point, Point]): Box {
  return { left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), right: Math.max(a.x, b.x), bottom: Math.max(a.y, b.y) };
}

/**
 * Refuses the results when an original has curves and some new straight fill edge is not covered,
 * along its whole length, by straight edges of the originals.
 */
export function verifyCurvedSeams(originals: readonly Shape[], results: readonly Shape[]): void {
  const curved = originals.some((shape) => (isFilledShape(shape) && hasCurves(shape)) || (shape.kind === 'bezier' && shape.fillEnabled === false && hasHandles(shape)));
  if (!curved) return;
  const known = new Set(originals);
  const straight = originals.flatMap(straightEdges);
  const query = boundsIndex(straight.map(edgeBox));
  let work = 0;
  for (const result of results) {
    if (known.has(result) || !isFilledShape(result)) continue;
    for (const [a, b] of straightEdges(result)) {
      const length = hypot(b.x - a.x, b.y - a.y);
      if (length <= COVER) continue;
      const ux = (b.x - a.x) / length;
      const uy = (b.y - a.y) / length;
      const spans: [number, number][] = [];
      for (const index of query(edgeBox([a, b]), COVER)) {
        work += 1;
        if (work > WORK_LIMIT) throw new Error(CURVE_REFUSAL);
        const [p, q] = straight[index];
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
      if (reach < length - COVER) throw new Error(CURVE_REFUSAL);
    }
  }
}

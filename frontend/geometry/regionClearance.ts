// Paint lying well clear of a region: told apart from it without a Boolean. A long Brush stroke's
// box meets hundreds of the shapes on a merged layer; a Boolean of its whole region with each of
// them costs a tenth of a second or more, while most of them lie nowhere near its paint.
import { boundsIndex, type BoundsQuery } from './boundsIndex';
import { segmentDistance } from './compoundFitProofs';
import type { Point } from '../document/records';
import type { Box } from './geometryTypes';
import { pairRingArea, ringContains, type PaintMultiPolygon, type PaintRing } from './paintPrecision';

/** A region keeps a ring of at least this area through any Boolean: it cannot round away. */
const KEPT_AREA = 1;
/** Paint this far from a region is apart from it for the Booleans, far beyond their rounding. */
export const CLEAR = 1 / 16;

export interface RegionClearance {
  /** Whether everything within the box lies at least `CLEAR` outside the region. */
  box(box: Box | undefined): boolean;
  /**
   * Whether the other region, which keeps a ring of its own, lies at least `CLEAR` outside this
   * one: a union of the two then has a polygon of each.
   */
  region(other: PaintMultiPolygon): boolean;
}

interface Edge {
  a: Point;
  b: Point;
}

function ringEdges(rings: readonly PaintRing[]): Edge[] {
  const edges: Edge[] = [];
  for (const ring of rings) {
    // The closing edge too, which a ring that repeats its first point gives as a point.
    for (let i = 0; i < ring.length; i += 1) {
      const [ax, ay] = ring[i];
      const [bx, by] = ring[(i + 1) % ring.length];
      edges.push({ a: { x: ax, y: ay }, b: { x: bx, y: by } });
    }
  }
  return edges;
}

const edgeBox = ({ a, b }: Edge): Box => ({ left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), right: Math.max(a.x, b.x), bottom: Math.max(a.y, b.y) });

/** Even-odd membership over all the rings (closed, first point repeated last or not). */
const insideRings = (rings: readonly PaintRing[], x: number, y: number): boolean => rings.reduce((inside, ring) => ringContains(ring, x, y) !== inside, false);

const kept = (rings: readonly PaintRing[]) => rings.some((ring) => Math.abs(pairRingArea(ring)) >= KEPT_AREA);

/**
 * The clearance of a region given as Boolean output (rings that do not cross, membership by the
 * even-odd rule). A region without a ring that no Boolean can round away calls nothing clear.
 */
export function regionClearance(region: PaintMultiPolygon): RegionClearance {
  const rings = region.flat();
  if (!kept(rings)) return { box: () => false, region: () => false };
  const edges = ringEdges(rings);
  let index: BoundsQuery | undefined;
  const near = (box: Box) => (index ??= boundsIndex(edges.map(edgeBox)))(box, CLEAR);
  return {
    // No edge of the region comes near the box, so the box lies wholly inside or wholly outside it:
    // its corner tells which.
    box: (box) => box !== undefined && near(box).length === 0 && !insideRings(rings, box.left, box.top),
    region(other) {
      const otherRings = other.flat();
      if (!kept(otherRings)) return false;
      // No two edges come within the clearance, so no ring of either crosses the other's boundary;
      // a ring with a vertex outside the other region lies wholly outside it, and when every ring
      // of each lies outside the other, the regions are apart.
      for (const edge of ringEdges(otherRings)) {
        for (const k of near(edgeBox(edge))) if (!(segmentDistance(edge.a, edge.b, edges[k].a, edges[k].b) > CLEAR)) return false;
      }
      if (otherRings.some((ring) => ring.length > 0 && insideRings(rings, ring[0][0], ring[0][1]))) return false;
      return !rings.some((ring) => ring.length > 0 && insideRings(otherRings, ring[0][0], ring[0][1]));
    },
  };
}

/**
 * Tells regions (or boxes holding them) whose union with this one has more than one polygon, without
 * a Boolean: they lie clear of it, or of a polygon of it that lies clear of the rest of it and so
 * stays a polygon of its own. False tells nothing.
 */
export function unionSplitTest(region: PaintMultiPolygon): RegionClearance {
  const whole = regionClearance(region);
  const apart: RegionClearance[] = [];
  if (region.length > 1) {
    region.forEach((polygon, k) => {
      const part = regionClearance([polygon]);
      if (part.region(region.filter((_, j) => j !== k))) apart.push(part);
    });
  }
  const tests = [whole, ...apart];
  return { box: (box) => tests.some((test) => test.box(box)), region: (other) => tests.some((test) => test.region(other)) };
}

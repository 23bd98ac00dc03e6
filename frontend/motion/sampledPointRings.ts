// Where the editable points of a sampled path lie: the rings of a Bezier path
// (its one node list) or of an even-odd compound polygon (its contours), and
// an anchor or handle of a ring in document coordinates, and the points of
// every ring a stage offers to press. Sampled point editors on the main stage
// and on the symbol stage address points this way.
import type { ContourPoint, Point, Shape } from '../document/records';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';

/** The rings of a shape seen as a compound polygon (`compound`) or as a single-contour Bezier path; none for any other shape. */
export function sampledPointRings(shape: Shape | undefined, compound: boolean): ContourPoint[][] | undefined {
  if (shape === undefined) return undefined;
  if (compound) {
    if (shape.kind !== 'polygon' || shape.fillRule !== 'evenodd' || !shape.contours || shape.contours.length === 0) return undefined;
    return shape.contours;
  }
  if (shape.kind !== 'bezier' || !shape.nodes || shape.contours) return undefined;
  return [shape.nodes];
}

/** A point of the shape's own coordinates (an anchor or a handle) in document coordinates. */
export function sampledDocumentPoint(shape: Shape, local: Point): Point {
  return applyMatrix(shapeMatrix(shape), local);
}

/** An anchor of a ring, or a handle with the anchor it hangs from, in document coordinates; 0-based numbers. */
export interface SampledRingPoint {
  contour: number;
  node: number;
  part?: 'in' | 'out';
  point: Point;
  anchor?: Point;
}

/** Every anchor of every ring, or (`handles`) every existing handle, ring by ring, node by node, "in" before "out". */
export function sampledRingPoints(shape: Shape | undefined, compound: boolean, handles: boolean): SampledRingPoint[] {
  const rings = sampledPointRings(shape, compound);
  if (shape === undefined || rings === undefined) return [];
  return rings.flatMap((ring, contour) =>
    ring.flatMap((node, index): SampledRingPoint[] => {
      const anchor = sampledDocumentPoint(shape, node);
      if (!handles) return [{ contour, node: index, point: anchor }];
      return (['in', 'out'] as const).flatMap((part) => (node[part] === undefined ? [] : [{ contour, node: index, part, point: sampledDocumentPoint(shape, node[part]!), anchor }]));
    }),
  );
}

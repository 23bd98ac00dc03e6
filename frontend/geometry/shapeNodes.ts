// How many nodes a shape's outline is stored with.
import type { Shape } from '../document/records';

/** Contour points, else Bézier nodes, else points. */
export function nodeCount(shape: Shape): number {
  if (shape.contours) return shape.contours.reduce((sum, contour) => sum + contour.length, 0);
  if (shape.nodes) return shape.nodes.length;
  return shape.points?.length ?? 0;
}

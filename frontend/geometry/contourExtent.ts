// The box and subpath starts of an unstroked contour shape, read straight from its contours: merged
// keys hold thousands of such pieces, every normalisation needs all their boxes, and most pieces
// near the new paint are ruled out by their extent alone, before any path of theirs is made.
import type { Point, Shape } from '../document/records';
import type { Box } from './geometryTypes';
import type { PathExtent } from './pathExtent';
import { shapeMatrix } from './shapeMatrix';

/** Whether the shape's bounds are those of its contours' nodes and handles. */
export function boundedByContours(shape: Shape): boolean {
  return !!shape.contours && (shape.strokeWidth === 0 || shape.kind === 'brush');
}

/** The padded stage bounds of an unstroked contour shape: the box of its nodes and handles, mapped. */
export function contourBounds(shape: Shape): Box | undefined {
  const contours = shape.contours;
  if (!contours || !boundedByContours(shape)) return undefined;
  const m = shapeMatrix(shape);
  // One box written in place: no point or closure is made per node.
  const box: Box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (let k = 0; k < contours.length; k += 1) {
    const contour = contours[k];
    for (let n = 0; n < contour.length; n += 1) {
      const node = contour[n];
      extendMapped(box, m, node.x, node.y);
      if (node.in) extendMapped(box, m, node.in.x, node.in.y);
      if (node.out) extendMapped(box, m, node.out.x, node.out.y);
    }
  }
  return box;
}

/**
 * The extent of the shape's document path (`pathExtent(documentPath(shape))`) without making the
 * path, given the shape's `contourBounds`: every contour is closed, so its path passes through every
 * node and handle, each mapped as contourBounds maps it, and the box around them is the box around
 * the path's coordinates; each contour with nodes starts a subpath at its first node.
 */
export function contourExtent(shape: Shape, bounds: Box): PathExtent {
  const [a, b, c, d, e, f] = shapeMatrix(shape);
  const starts: Point[] = [];
  for (const contour of shape.contours ?? []) {
    if (contour.length > 0) starts.push({ x: a * contour[0].x + c * contour[0].y + e, y: b * contour[0].x + d * contour[0].y + f });
  }
  return { box: bounds, starts };
}

/** The box widened to hold the point mapped by the matrix. */
function extendMapped(box: Box, m: readonly number[], px: number, py: number): void {
  const x = m[0] * px + m[2] * py + m[4];
  const y = m[1] * px + m[3] * py + m[5];
  if (x < box.left) box.left = x;
  if (x > box.right) box.right = x;
  if (y < box.top) box.top = y;
  if (y > box.bottom) box.bottom = y;
}

// Copies of selected artwork under a move or a matrix, leaving the originals
// as they are: the drags, the numeric transforms and the paint-region
// operations all build their results from such copies.
import { cloneJson } from '../base/plainData';
import type { Matrix, Matrix2, Shape } from '../document/records';
import { transformArtwork } from '../geometry/artworkTransforms';

/** Copies of shapes under a matrix; the ink-stroke rule applies when `strokeMatrix` is given. */
export function transformedCopies(shapes: readonly Shape[], matrix: Matrix, strokeMatrix?: Matrix2): Shape[] {
  const copies = cloneJson(shapes as Shape[]);
  transformArtwork(copies, matrix, strokeMatrix);
  return copies;
}

/** Copies of shapes moved by (dx, dy). */
export function movedCopies(shapes: readonly Shape[], dx: number, dy: number): Shape[] {
  return (shapes as Shape[]).map((shape) => ({ ...cloneJson(shape), x: shape.x + dx, y: shape.y + dy }));
}

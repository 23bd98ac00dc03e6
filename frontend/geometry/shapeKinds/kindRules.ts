// What one kind of shape record answers for itself: how its outline is made,
// whether that outline is filled, stroked and closed, and how a point finds it.
// Each kind's module fills one record; the kind table collects them.
import type { Shape, ShapeKind } from '../../document/records';
import type { PathCommand } from '../pathCommandList';

/** How a point finds a shape: inside its box, under one of its brush tips, or on its outline's stroke and fill. */
export type KindHit = 'box' | 'tips' | 'outline';

export interface ShapeKindRules {
  readonly kind: ShapeKind;
  /** Vector drawing: geometry of its own that paint, anchors and merges work on (text and instances are drawn by other machinery). */
  readonly vectorDrawing: boolean;
  /** The outline is made from the box (width, height, corner radius), not from the record's anchors. */
  readonly outlineFromBox: boolean;
  /** The painter fills the outline whatever the record's `closed` flag says (an area, or the area a brush covers). */
  readonly fillsOutline: boolean;
  /** The anchor rings run back to their start whatever the record's `closed` flag says. */
  readonly ringsClose: boolean;
  /** `strokeWidth` strokes the outline (a brush's outline is its paint; text strokes its glyphs). */
  readonly strokesOutline: boolean;
  readonly hit: KindHit;
  /**
   * The outline in the shape's own frame when it has no contours; none for a
   * kind without geometry of its own.
   */
  readonly outline?: (shape: Shape) => PathCommand[];
  /** The sentence a request for the outline of a kind without one reads. */
  readonly noOutline?: string;
}

/** A drawn outline that is an area only when the record's `closed` flag says so (lines, paths, beziers). */
export function openOutlineKind(kind: ShapeKind, outline: (shape: Shape) => PathCommand[]): ShapeKindRules {
  return { kind, vectorDrawing: true, outlineFromBox: false, fillsOutline: false, ringsClose: false, strokesOutline: true, hit: 'outline', outline };
}

/** A closed area whose outline is made from the box until its anchors are edited into contours (rectangles, ellipses). */
export function boxAreaKind(kind: ShapeKind, outline: (shape: Shape) => PathCommand[]): ShapeKindRules {
  return { kind, vectorDrawing: true, outlineFromBox: true, fillsOutline: true, ringsClose: true, strokesOutline: true, hit: 'outline', outline };
}

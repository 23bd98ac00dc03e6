// Text fields: glyphs painted inside the box, which is what a point finds;
// the painter strokes the glyphs itself. The glyph shapes come from the text
// machinery; as vector geometry a field is a polyline through its points.
import type { ShapeKindRules } from './kindRules';
import { pointOutline } from './pointOutline';

export const textKind: ShapeKindRules = {
  kind: 'text',
  vectorDrawing: false,
  outlineFromBox: false,
  fillsOutline: false,
  ringsClose: false,
  strokesOutline: false,
  hit: 'box',
  outline: (shape) => pointOutline(shape, shape.closed === true),
};

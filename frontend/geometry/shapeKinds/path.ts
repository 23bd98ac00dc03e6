// Pencil and pen paths: a polyline through the points, an area only when the record says it is closed.
import type { ShapeKindRules } from './kindRules';
import { pointOutline } from './pointOutline';

export const pathKind: ShapeKindRules = {
  kind: 'path',
  vectorDrawing: true,
  outlineFromBox: false,
  fillsOutline: false,
  ringsClose: false,
  strokesOutline: true,
  hit: 'outline',
  outline: (shape) => pointOutline(shape, shape.closed === true),
};
